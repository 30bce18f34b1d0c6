#include "images/PngReduction.h"

#include "images/PictureBuffers.h"
#include "images/PngChunks.h"
#include "rendering/AreaReduction.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace Model {

namespace {

struct Input
{
    uchar const* data = nullptr;
    size_t size = 0;
    size_t at = 0;
};

void readBytes(png_structp png, png_bytep out, size_t length)
{
    auto* const input = static_cast<Input*>(png_get_io_ptr(png));
    if (length > input->size - input->at)
        png_error(png, "truncated");
    std::memcpy(out, input->data + input->at, length);
    input->at += length;
}

// Faults are told by a null picture, not on the console.
[[noreturn]] void fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignore(png_structp, png_const_charp) {}

// The functions that libpng may leave by longjmp hold nothing that needs
// destroying.

// True when the picture is of the form read straight, of size, its rows
// then set to come as Format_RGB32's pixels.
bool readHeader(png_structp png, png_infop info, QSize const& size)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (depth != 8 || colour != PNG_COLOR_TYPE_RGB || interlace != PNG_INTERLACE_NONE
        || png_get_valid(png, info, PNG_INFO_tRNS) != 0
        || QSize(int(width), int(height)) != size)
        return false;
    // Blue, green, red and a filler byte: a pixel of Format_RGB32 in memory.
    png_set_bgr(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    return true;
}

bool readRows(png_structp png, int height, quint32* row, AreaReduction::Rows* rows, QImage* image)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    int by = 0;
    for (int y = 0; y < height; ++y) {
        png_read_row(png, reinterpret_cast<png_bytep>(row), nullptr);
        if (rows->add(row, reinterpret_cast<quint32*>(image->scanLine(by))))
            ++by;
    }
    if (by < image->height())
        rows->finish(reinterpret_cast<quint32*>(image->scanLine(by)));
    return true;
}

// The picture's format once the 16-bit picture's rows are set to come in
// it; Format_Invalid when it is not of that form or not of size.
QImage::Format readSixteenBitHeader(png_structp png, png_infop info, QSize const& size)
{
    if (setjmp(png_jmpbuf(png)))
        return QImage::Format_Invalid;
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (depth != 16 || png_get_valid(png, info, PNG_INFO_tRNS) != 0
        || QSize(int(width), int(height)) != size)
        return QImage::Format_Invalid;
    QImage::Format format = QImage::Format_Invalid;
    switch (colour) {
    case PNG_COLOR_TYPE_GRAY:
        format = QImage::Format_Grayscale8;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_gray_to_rgb(png);
        format = QImage::Format_ARGB32;
        break;
    case PNG_COLOR_TYPE_RGB:
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
        format = QImage::Format_RGB32;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        format = QImage::Format_ARGB32;
        break;
    default:
        return QImage::Format_Invalid;
    }
    // Rounded, as a 16-bit picture's conversion to 8 bits rounds.
    png_set_scale_16(png);
    // Blue, green, red, alpha: a pixel of Format_ARGB32 in memory.
    if (format != QImage::Format_Grayscale8)
        png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return format;
}

bool readWholeRows(png_structp png, QImage* image)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    int const passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < image->height(); ++y)
            png_read_row(png, image->scanLine(y), nullptr);
    png_read_end(png, nullptr);
    return true;
}

// Runs read on a libpng reader of the bytes, no larger than size; null when
// the bytes are no PNG or the reader cannot be made.
template<typename Read>
QImage withReader(QByteArrayView bytes, QSize const& size, Read const& read, qsizetype* used = nullptr,
                  PngRows::Sums sums = PngRows::Sums::Taken)
{
    // libpng allocates what a chunk claims before it finds the file shorter:
    // a few bytes would cost gigabytes. Their checksums held when the
    // picture was first checked.
    PngChunks::Header header;
    if (size.isEmpty() || !PngChunks::check(bytes, &header, PngChunks::LengthsOnly) || header.size != size)
        return QImage();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignore);
    if (!png)
        return QImage();
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return QImage();
    }
    Input input{reinterpret_cast<uchar const*>(bytes.data()), size_t(bytes.size()), 0};
    png_set_read_fn(png, &input, readBytes);
    if (sums == PngRows::Sums::Skipped) {
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
        png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    }
    // No larger than the picture claimed and checked against the limit.
    png_set_user_limits(png, png_uint_32(size.width()), png_uint_32(size.height()));
    QImage picture = read(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    if (used)
        *used = qsizetype(input.at);
    return picture;
}

} // namespace

QImage PngReduction::readEightBits(QByteArrayView bytes, QSize const& size, qsizetype* used)
{
    return withReader(bytes, size, [&size](png_structp png, png_infop info) {
        QImage::Format const format = readSixteenBitHeader(png, info, size);
        if (format == QImage::Format_Invalid)
            return QImage();
        QImage picture = PictureBuffers::image(size, format);
        size_t const rowBytes = size_t(size.width()) * (format == QImage::Format_Grayscale8 ? 1 : 4);
        if (picture.isNull() || png_get_rowbytes(png, info) != rowBytes || !readWholeRows(png, &picture))
            return QImage();
        // In place: the form it is drawn and reduced in, which would
        // otherwise be made as a copy each time.
        if (format == QImage::Format_ARGB32)
            picture.convertTo(QImage::Format_ARGB32_Premultiplied);
        return picture;
    }, used);
}

QImage PngReduction::read(QByteArrayView bytes, QSize const& size, int level, PngRows::Sums sums)
{
    if (level < 2 || level > 256)
        return QImage();
    if (QImage reduced = PngRows::reduce(bytes, size, level, sums); !reduced.isNull())
        return reduced;
    return withReader(bytes, size, [&size, level](png_structp png, png_infop info) {
        if (!readHeader(png, info, size) || png_get_rowbytes(png, info) != size_t(size.width()) * 4)
            return QImage();
        QImage reduced = PictureBuffers::image(QSize((size.width() + level - 1) / level,
                                                     (size.height() + level - 1) / level),
                                               QImage::Format_ARGB32_Premultiplied);
        std::vector<quint32> row(size_t(size.width()));
        AreaReduction::Rows rows(size.width(), level, true);
        if (!reduced.isNull() && !readRows(png, size.height(), row.data(), &rows, &reduced))
            return QImage();
        return reduced;
    }, nullptr, sums);
}

} // namespace Model
