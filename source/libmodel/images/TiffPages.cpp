#include "images/TiffPages.h"

#include "images/PictureLimit.h"

#include <QColorSpace>
#include <QTransform>

#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace Model {

namespace {

// The bytes the library reads, as it would read a file.
struct Source
{
    QByteArray bytes;
    toff_t at = 0;
};

tmsize_t readBytes(thandle_t handle, void* into, tmsize_t size)
{
    auto* source = static_cast<Source*>(handle);
    toff_t const length = toff_t(source->bytes.size());
    if (size <= 0 || source->at >= length)
        return 0;
    tmsize_t const count = tmsize_t(std::min<toff_t>(toff_t(size), length - source->at));
    std::memcpy(into, source->bytes.constData() + source->at, size_t(count));
    source->at += toff_t(count);
    return count;
}

tmsize_t writeNothing(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t seekBytes(thandle_t handle, toff_t offset, int whence)
{
    auto* source = static_cast<Source*>(handle);
    toff_t const base = whence == SEEK_CUR ? source->at : whence == SEEK_END ? toff_t(source->bytes.size()) : 0;
    // Offsets are unsigned: one "before" the start wraps past any file.
    if (offset > std::numeric_limits<toff_t>::max() - base)
        return toff_t(-1);
    source->at = base + offset;
    return source->at;
}

int closeNothing(thandle_t)
{
    return 0;
}

toff_t sizeOf(thandle_t handle)
{
    return toff_t(static_cast<Source*>(handle)->bytes.size());
}

// The bytes as mapped: the library then takes uncompressed data where it
// lies rather than copying it.
int mapBytes(thandle_t handle, void** base, toff_t* size)
{
    auto* source = static_cast<Source*>(handle);
    *base = const_cast<char*>(source->bytes.constData());
    *size = toff_t(source->bytes.size());
    return 1;
}

void unmapNothing(thandle_t, void*, toff_t)
{
}

// The library's own handlers write to the standard error: the reader's is
// the program's to use, and each file's complaints go to its own handlers.
void silenceLibrary()
{
    static std::once_flag silenced;
    std::call_once(silenced, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

int complained(TIFF*, void* failed, char const*, char const*, va_list)
{
    *static_cast<bool*>(failed) = true;
    return 1;
}

int ignored(TIFF*, void*, char const*, char const*, va_list)
{
    return 1;
}

// The form a page is decoded into, as Qt's reader of TIFF chooses it.
struct Layout
{
    QImage::Format format = QImage::Format_Invalid;
    // Decoded by the library's RGBA rendering rather than sample by sample.
    bool rendered = false;
    // Alpha that the file says is not premultiplied, which the rendering
    // premultiplies.
    bool unassociated = false;
    int photometric = 0;
    int bits = 0;
    int samples = 0;
    bool separate = false;
};

Layout layoutOf(TIFF* tiff)
{
    uint16_t photometric = 0;
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    Layout layout;
    layout.photometric = photometric;
    layout.bits = bits;
    layout.samples = samples;
    layout.separate = planar == PLANARCONFIG_SEPARATE;
    bool const grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    bool const floating = sampleFormat == SAMPLEFORMAT_IEEEFP;
    bool const rgb = photometric == PHOTOMETRIC_RGB;
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    bool const alphaTold = TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0;
    if (grey && bits == 1 && samples == 1)
        layout.format = QImage::Format_Mono;
    else if (photometric == PHOTOMETRIC_MINISBLACK && bits == 8 && samples == 1)
        layout.format = QImage::Format_Grayscale8;
    else if (photometric == PHOTOMETRIC_MINISBLACK && bits == 16 && samples == 1 && !floating)
        layout.format = QImage::Format_Grayscale16;
    else if ((grey || photometric == PHOTOMETRIC_PALETTE) && bits == 8 && samples == 1)
        layout.format = QImage::Format_Indexed8;
    else if (rgb && samples == 3 && bits == 16)
        layout.format = floating ? QImage::Format_RGBX16FPx4 : QImage::Format_RGBX64;
    else if (rgb && samples == 3 && bits == 32 && floating)
        layout.format = QImage::Format_RGBX32FPx4;
    else if (rgb && samples == 4 && (bits == 16 || (bits == 32 && floating))) {
        // Alpha the file says is associated is premultiplied; unassociated
        // or unspecified alpha is taken as it is.
        bool const premultiplied = alphaTold && extra[0] == EXTRASAMPLE_ASSOCALPHA;
        if (bits == 32)
            layout.format = premultiplied ? QImage::Format_RGBA32FPx4_Premultiplied : QImage::Format_RGBA32FPx4;
        else if (floating)
            layout.format = premultiplied ? QImage::Format_RGBA16FPx4_Premultiplied : QImage::Format_RGBA16FPx4;
        else
            layout.format = premultiplied ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA64;
    } else {
        // 8-bit RGB is read as the rendering reads it, without what the
        // rendering sets up for each page (tables of a few hundred
        // kilobytes): a file of many small pages would cost those each.
        layout.rendered = !(rgb && bits == 8 && (samples == 3 || samples == 4));
        layout.unassociated = alphaTold && extra[0] == EXTRASAMPLE_UNASSALPHA;
        // The rendering premultiplies whatever alpha the file tells of, and
        // passes an unspecified one as it is.
        bool const premultiplied = alphaTold && extra[0] != EXTRASAMPLE_UNSPECIFIED;
        layout.format = samples < 4      ? QImage::Format_RGB32
                        : premultiplied ? QImage::Format_ARGB32_Premultiplied
                                        : QImage::Format_ARGB32;
    }
    return layout;
}

// What the orientation tag asks of the picture as stored, as Qt's readers
// turn a picture.
QImage turned(QImage image, int orientation)
{
    switch (orientation) {
    case ORIENTATION_TOPRIGHT:
        return std::move(image).mirrored(true, false);
    case ORIENTATION_BOTRIGHT:
        return std::move(image).mirrored(true, true);
    case ORIENTATION_BOTLEFT:
        return std::move(image).mirrored(false, true);
    case ORIENTATION_LEFTTOP:
        return std::move(image).mirrored(false, true).transformed(QTransform().rotate(90));
    case ORIENTATION_RIGHTTOP:
        return image.transformed(QTransform().rotate(90));
    case ORIENTATION_RIGHTBOT:
        return std::move(image).mirrored(true, false).transformed(QTransform().rotate(90));
    case ORIENTATION_LEFTBOT:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

// The most bytes of a strip or tile held while a page is decoded: a page's
// rows as wide as the largest picture's, in its widest samples.
qint64 mostBufferBytes()
{
    return 2 * PictureLimit::maximumBytes();
}

} // namespace

struct TiffPages::Data
{
    Source source;
    TIFF* tiff = nullptr;
    bool failed = false;
    bool started = false;

    bool rows(int plane, int pixelBits, std::function<void(int, uchar const*)> const& take);
    bool samples(QImage& image, Layout const& layout);
    bool eightBitColour(QImage& image, Layout const& layout, int planes, int perPixel);
    bool rendered(QImage& image, Layout const& layout);
};

TiffPages::TiffPages(QByteArray bytes)
    : d(std::make_unique<Data>())
{
    silenceLibrary();
    d->source.bytes = std::move(bytes);
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return;
    TIFFOpenOptionsSetErrorHandlerExtR(options, complained, &d->failed);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignored, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(mostBufferBytes()));
    d->tiff = TIFFClientOpenExt("TIFF", "r", &d->source, readBytes, writeNothing, seekBytes, closeNothing, sizeOf,
                                mapBytes, unmapNothing, options);
    TIFFOpenOptionsFree(options);
}

TiffPages::~TiffPages()
{
    if (d->tiff)
        TIFFClose(d->tiff);
}

bool TiffPages::nextPage()
{
    if (!d->tiff)
        return false;
    // The first directory is read as the file is opened.
    if (!std::exchange(d->started, true))
        return !d->failed;
    d->failed = false;
    return TIFFReadDirectory(d->tiff) == 1 && !d->failed;
}

qint64 TiffPages::directory() const
{
    return d->tiff ? qint64(TIFFCurrentDirOffset(d->tiff)) : -1;
}

QSize TiffPages::size() const
{
    uint32_t width = 0;
    uint32_t height = 0;
    if (!d->tiff || !TIFFGetField(d->tiff, TIFFTAG_IMAGEWIDTH, &width)
        || !TIFFGetField(d->tiff, TIFFTAG_IMAGELENGTH, &height))
        return QSize();
    return QSize(int(std::min<uint32_t>(width, INT_MAX)), int(std::min<uint32_t>(height, INT_MAX)));
}

// Each row of the plane (0 for samples stored together) of pixels of
// that many bits in turn, from strips or tiles; false when the data does
// not decode.
bool TiffPages::Data::rows(int plane, int pixelBits, std::function<void(int, uchar const*)> const& take)
{
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    qint64 const rowBytes = (qint64(width) * pixelBits + 7) / 8;
    if (!TIFFIsTiled(tiff)) {
        if (TIFFScanlineSize64(tiff) != uint64_t(rowBytes))
            return false;
        std::vector<uchar> row(static_cast<size_t>(rowBytes));
        for (uint32_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(tiff, row.data(), y, uint16_t(plane)) != 1 || failed)
                return false;
            take(int(y), row.data());
        }
        return true;
    }
    uint32_t tileWidth = 0;
    uint32_t tileHeight = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    uint64_t const tileRowBytes = TIFFTileRowSize64(tiff);
    uint64_t const tileBytes = TIFFTileSize64(tiff);
    // Tiles are 16 pixels wide at least, and so start at a byte.
    if (tileWidth == 0 || tileHeight == 0 || tileWidth % 16 != 0 || tileBytes == 0
        || tileBytes > uint64_t(mostBufferBytes()) || qint64(tileHeight) * rowBytes > mostBufferBytes()
        || tileRowBytes * tileHeight > tileBytes)
        return false;
    std::vector<uchar> tile(static_cast<size_t>(tileBytes));
    std::vector<uchar> band(static_cast<size_t>(qint64(tileHeight) * rowBytes));
    for (uint32_t top = 0; top < height; top += tileHeight) {
        uint32_t const rows = std::min(tileHeight, height - top);
        for (uint32_t left = 0; left < width; left += tileWidth) {
            tmsize_t const read = TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, left, top, 0, uint16_t(plane)),
                                                      tile.data(), tmsize_t(tileBytes));
            if (read < tmsize_t(tileRowBytes * rows) || failed)
                return false;
            qint64 const from = qint64(left) * pixelBits / 8;
            qint64 const count = std::min<qint64>(qint64(tileRowBytes), rowBytes - from);
            for (uint32_t y = 0; y < rows; ++y)
                std::memcpy(band.data() + y * rowBytes + from, tile.data() + y * tileRowBytes, size_t(count));
        }
        for (uint32_t y = 0; y < rows; ++y)
            take(int(top + y), band.data() + y * rowBytes);
    }
    return true;
}

namespace {

// Copies samples of that many bytes into pixels of four of them, from rows
// of that many samples a pixel, into the pixels' samples from the first.
template<int bytes>
void spread(uchar* into, uchar const* from, int width, int perPixel, int first)
{
    for (int x = 0; x < width; ++x)
        std::memcpy(into + (x * 4 + first) * bytes, from + x * perPixel * bytes, size_t(bytes * perPixel));
}

} // namespace

// A page of grey, palette or 16-bit or floating point samples, taken as
// they are stored.
bool TiffPages::Data::samples(QImage& image, Layout const& layout)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_Indexed8: {
        size_t const rowBytes = (size_t(image.width()) * size_t(layout.bits) + 7) / 8;
        return rows(0, layout.bits, [&image, rowBytes](int y, uchar const* row) {
            std::memcpy(image.scanLine(y), row, rowBytes);
        });
    }
    default:
        break;
    }
    int const planes = layout.separate ? layout.samples : 1;
    int const perPixel = layout.separate ? 1 : layout.samples;
    int const width = image.width();
    if (layout.bits == 8)
        return eightBitColour(image, layout, planes, perPixel);
    // Four samples a pixel, of 2 or 4 bytes: three of colour, the fourth
    // opaque unless the file gives it.
    int const bytes = layout.bits / 8;
    if (layout.samples == 3)
        image.fill(Qt::black);
    for (int plane = 0; plane < planes; ++plane) {
        bool const sound = rows(plane, perPixel * layout.bits, [&](int y, uchar const* row) {
            if (bytes == 2)
                spread<2>(image.scanLine(y), row, width, perPixel, plane);
            else
                spread<4>(image.scanLine(y), row, width, perPixel, plane);
        });
        if (!sound)
            return false;
    }
    return true;
}

// A sample times alpha, rounded as the rendering rounds it, by alpha and
// sample.
uchar const* premultiplied()
{
    static std::vector<uchar> const table = [] {
        std::vector<uchar> made(256 * 256);
        for (uint alpha = 0; alpha < 256; ++alpha)
            for (uint value = 0; value < 256; ++value)
                made[alpha << 8 | value] = uchar((value * alpha + 127) / 255);
        return made;
    }();
    return table.data();
}

// A page of 8-bit RGB or RGBA, its pixels as the rendering gives them.
bool TiffPages::Data::eightBitColour(QImage& image, Layout const& layout, int planes, int perPixel)
{
    int const width = image.width();
    uchar const* const times = layout.unassociated ? premultiplied() : nullptr;
    if (planes == 1) {
        return rows(0, perPixel * 8, [&](int y, uchar const* row) {
            auto* const pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x, row += perPixel) {
                uint const alpha = perPixel == 4 ? row[3] : 255;
                if (times) {
                    uchar const* const by = times + (alpha << 8);
                    pixels[x] = alpha << 24 | uint(by[row[0]]) << 16 | uint(by[row[1]]) << 8 | by[row[2]];
                } else {
                    pixels[x] = alpha << 24 | uint(row[0]) << 16 | uint(row[1]) << 8 | row[2];
                }
            }
        });
    }
    // Where red, green, blue and alpha lie in a pixel.
    static constexpr int shifts[4] = {16, 8, 0, 24};
    image.fill(0xff000000u);
    for (int plane = 0; plane < planes; ++plane) {
        bool const sound = rows(plane, 8, [&](int y, uchar const* row) {
            auto* const pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
            uint const keep = ~(0xffu << shifts[plane]);
            for (int x = 0; x < width; ++x)
                pixels[x] = (pixels[x] & keep) | uint(row[x]) << shifts[plane];
        });
        if (!sound)
            return false;
    }
    if (!times)
        return true;
    for (int y = 0; y < image.height(); ++y) {
        auto* const pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            uint const alpha = uint(qAlpha(pixels[x]));
            uchar const* const by = times + (alpha << 8);
            pixels[x] = alpha << 24 | uint(by[qRed(pixels[x])]) << 16 | uint(by[qGreen(pixels[x])]) << 8
                        | by[qBlue(pixels[x])];
        }
    }
    return true;
}

// A page rendered as RGBA by the library, its rows as stored.
bool TiffPages::Data::rendered(QImage& image, Layout const& layout)
{
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    // Its pixels are red, green, blue and alpha in the order of the bytes.
    QImage rgba(image.size(), layout.format == QImage::Format_RGB32                  ? QImage::Format_RGBX8888
                              : layout.format == QImage::Format_ARGB32_Premultiplied ? QImage::Format_RGBA8888_Premultiplied
                                                                                     : QImage::Format_RGBA8888);
    if (rgba.isNull() || rgba.bytesPerLine() != qsizetype(rgba.width()) * 4)
        return false;
    if (TIFFReadRGBAImageOriented(tiff, uint32_t(rgba.width()), uint32_t(rgba.height()),
                                  reinterpret_cast<uint32_t*>(rgba.bits()), orientation, 1)
            != 1
        || failed)
        return false;
    image = std::move(rgba);
    image.convertTo(layout.format);
    if (image.isNull())
        return false;
    // An alpha of the file's beside fewer than three colours (grey) is
    // dropped, not applied.
    if (layout.format == QImage::Format_RGB32) {
        for (int y = 0; y < image.height(); ++y) {
            auto* const row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] |= 0xff000000u;
        }
    }
    return true;
}

QImage TiffPages::read()
{
    QSize const size = this->size();
    if (!d->tiff || d->failed || !PictureLimit::admits(size))
        return QImage();
    Layout const layout = layoutOf(d->tiff);
    QImage image(size, layout.format);
    if (image.isNull())
        return QImage();
    if (layout.format == QImage::Format_Mono || layout.format == QImage::Format_Indexed8) {
        QList<QRgb> table;
        if (layout.photometric == PHOTOMETRIC_PALETTE) {
            uint16_t* red = nullptr;
            uint16_t* green = nullptr;
            uint16_t* blue = nullptr;
            if (!TIFFGetField(d->tiff, TIFFTAG_COLORMAP, &red, &green, &blue))
                return QImage();
            for (int i = 0; i < 256; ++i)
                table << qRgb(red[i] >> 8, green[i] >> 8, blue[i] >> 8);
        } else {
            int const colours = layout.format == QImage::Format_Mono ? 2 : 256;
            for (int i = 0; i < colours; ++i) {
                int const grey = i * 255 / (colours - 1);
                int const shown = layout.photometric == PHOTOMETRIC_MINISWHITE ? 255 - grey : grey;
                table << qRgb(shown, shown, shown);
            }
        }
        image.setColorTable(table);
    }
    if (!(layout.rendered ? d->rendered(image, layout) : d->samples(image, layout)) || d->failed)
        return QImage();

    uint16_t unit = RESUNIT_INCH;
    float across = 0;
    float down = 0;
    TIFFGetFieldDefaulted(d->tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER) {
        double const perMetre = unit == RESUNIT_INCH ? 100 / 2.54 : 100;
        if (TIFFGetField(d->tiff, TIFFTAG_XRESOLUTION, &across) && across > 0 && across < 1e7)
            image.setDotsPerMeterX(qRound(across * perMetre));
        if (TIFFGetField(d->tiff, TIFFTAG_YRESOLUTION, &down) && down > 0 && down < 1e7)
            image.setDotsPerMeterY(qRound(down * perMetre));
    }
    uint32_t profileBytes = 0;
    void* profile = nullptr;
    if (TIFFGetField(d->tiff, TIFFTAG_ICCPROFILE, &profileBytes, &profile) && profile && profileBytes > 0) {
        QColorSpace const space =
            QColorSpace::fromIccProfile(QByteArray(static_cast<char const*>(profile), qsizetype(profileBytes)));
        if (space.isValid())
            image.setColorSpace(space);
    }
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(d->tiff, TIFFTAG_ORIENTATION, &orientation);
    return turned(std::move(image), orientation);
}

} // namespace Model
