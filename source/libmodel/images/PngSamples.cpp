/*
 * Prepares a picture for the program's own PNG writer. of() accepts only grey, RGB32 and ARGB32
 * pictures (premultiplied ones are first turned to straight alpha) that carry no colour space,
 * text or offset. row() unpacks one row into PNG's sample order, and appendHead() writes the
 * leading word, the header and any resolution.
 */
#include "images/PngSamples.h"

#include "images/PngChunkWriter.h"

#include <QColorSpace>

#include <algorithm>
#include <cstring>

namespace Model {

std::optional<PngSamples> PngSamples::of(QImage const& image)
{
    // These carry data the generic writer would keep, so such pictures are left to it.
    if (image.isNull() || image.colorSpace().isValid() || !image.textKeys().isEmpty() || !image.offset().isNull())
        return std::nullopt;
    PngSamples made;
    made.m_picture = image;
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        // The defaults, colour type 0 and one sample, already describe grey.
        break;
    case QImage::Format_RGB32:
        made.m_colourType = 2;
        made.m_samples = 3;
        break;
    case QImage::Format_ARGB32_Premultiplied:
        // Where memory runs out the conversion is empty: the generic writer
        // then has its turn, as for any picture this one does not write.
        made.m_picture = image.convertToFormat(QImage::Format_ARGB32);
        if (made.m_picture.isNull())
            return std::nullopt;
        [[fallthrough]];
    case QImage::Format_ARGB32:
        made.m_colourType = 6;
        made.m_samples = 4;
        break;
    default:
        return std::nullopt;
    }
    return made;
}

void PngSamples::row(int y, uchar* into) const
{
    int const width = m_picture.width();
    if (m_samples == 1) {
        // Grey rows are already one byte a sample.
        std::memcpy(into, m_picture.constScanLine(y), size_t(width));
        return;
    }
    auto const* pixels = reinterpret_cast<QRgb const*>(m_picture.constScanLine(y));
    for (int x = 0; x < width; ++x) {
        *into++ = uchar(qRed(pixels[x]));
        *into++ = uchar(qGreen(pixels[x]));
        *into++ = uchar(qBlue(pixels[x]));
        if (m_samples == 4)
            *into++ = uchar(qAlpha(pixels[x]));
    }
}

void PngSamples::appendHead(QByteArray* out) const
{
    PngChunkWriter::appendWord(out, 1);
    PngChunkWriter::begin(out, m_picture.size(), m_colourType);
    // pHYs is written when either resolution is positive; a negative one is written as 0.
    if (m_picture.dotsPerMeterX() > 0 || m_picture.dotsPerMeterY() > 0) {
        qsizetype const physical = PngChunkWriter::start(out, "pHYs", 9);
        PngChunkWriter::appendWord(out, quint32(std::max(0, m_picture.dotsPerMeterX())));
        PngChunkWriter::appendWord(out, quint32(std::max(0, m_picture.dotsPerMeterY())));
        out->append(char(1)); // per metre
        PngChunkWriter::finish(out, physical);
    }
}

} // namespace Model
