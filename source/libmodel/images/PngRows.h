#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>

#include <memory>
#include <vector>

namespace Model {

// The rows of a PNG of 8-bit samples, RGB with alpha or without or grey, not
// interlaced, with no chunk that changes what its samples mean or that the
// picture would carry (a palette, a transparent colour, a colour space,
// gamma, text): the form the program writes, and most pictures have. Its
// data is inflated by the storage library's inflate, several times zlib's
// speed, through a window of a few hundred kilobytes kept by each thread
// (never the whole inflated data at once), and unfiltered row by row
// straight into the pixels wanted. Any other form, and any fault, leaves it
// to the caller's usual decoder.
class PngRows
{
public:
    // Whether the checksums are taken: every chunk's and the inflated
    // data's. Skipped only for bytes whose checksums held when they were
    // checked before (PngChunks) and that are those very bytes still.
    enum class Sums { Taken, Skipped };

    // The rows of png, which must claim size; isOpen() tells whether it is
    // of the form read here.
    PngRows(QByteArrayView png, QSize const& size, Sums sums);
    ~PngRows();
    PngRows(PngRows const&) = delete;
    PngRows& operator=(PngRows const&) = delete;

    bool isOpen() const;
    // The format the program's whole decoder gives the picture in:
    // Format_RGB32, Format_ARGB32 or Format_Grayscale8.
    QImage::Format format() const;
    // The next row's pixels in format() into out (a row of the picture's
    // width); false on damage.
    bool next(uchar* out);
    // The next row as premultiplied 32-bit pixels, as converting a row of
    // format() gives them; false on damage.
    bool nextPremultiplied(quint32* out);
    // After the last row: whether the data ends as it should, its checksum
    // holding, when sums are taken.
    bool finish();
    // The bytes the PNG takes, to the end of its end chunk.
    qsizetype used() const;
    // Dots per metre the PNG tells, or 0.
    QSize dotsPerMeter() const;

    // The whole picture in format(); null for another form or a fault.
    static QImage decode(QByteArrayView png, QSize const& size, Sums sums, qsizetype* used = nullptr);
    // The picture at 1/level of its size (premultiplied) as
    // AreaReduction::reduce() makes it of decode()'s; null likewise.
    static QImage reduce(QByteArrayView png, QSize const& size, int level, Sums sums);

private:
    bool unfiltered();
    bool fill(size_t count);

    // What inflating takes besides the rows, kept by each thread for its
    // next picture: no fresh pages for each.
    struct Scratch;
    static std::unique_ptr<Scratch>& spare();
    std::unique_ptr<Scratch> m_scratch;
    bool m_open = false;
    Sums m_sums;
    QSize m_size;
    int m_channels = 0;
    size_t m_rowBytes = 0;
    qsizetype m_end = 0;
    QSize m_dotsPerMeter;
    // The data chunks' contents, in order, and the next to inflate.
    std::vector<QByteArrayView> m_data;
    size_t m_nextData = 0;
    // The window's inflated bytes: [m_read, m_filled) not yet taken.
    size_t m_read = 0;
    size_t m_filled = 0;
    // Unfiltered rows: the last one and the one before it.
    std::vector<uchar> m_row;
    std::vector<uchar> m_prior;
};

} // namespace Model
