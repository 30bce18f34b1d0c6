#pragma once

#include <QImage>

#include <functional>
#include <memory>

class QDataStream;

namespace Model {

// Compact stored form of an 8-bit coverage image, most of whose pixels are 0:
// zero runs are skipped, other runs are copied, empty rows are folded into the
// row step before the next row with content. Used wherever an annotation image
// or a stroke buffer goes into a scene file or onto the clipboard.
class RleImage
{
public:
    RleImage();
    // The image should have one byte per pixel (Format_Alpha8 or another 8-bit
    // format); each row's first width bytes are taken as they stand. Images of
    // any other depth are first converted to Format_Alpha8.
    explicit RleImage(const QImage& image);
    RleImage(const RleImage& other);
    RleImage& operator=(const RleImage& other);
    virtual ~RleImage();

    // A Format_Alpha8 image of the stored size, or a null image when the stored
    // form is damaged, has no end code, or its size is not within
    // 1..maxSide on each side.
    QImage toQImage() const;
    // The part area of the image alone, as an image of that part's size; a
    // null image when the stored form is damaged (all of it is checked).
    QImage toQImage(const QRect& area) const;
    // Hands the runs of non-blank bytes inside area, row by row downwards,
    // to run(row, x, bytes, count) with row and x from area's top left, as
    // toQImage(area) would copy them; false, after handing over some, when
    // the stored form is damaged.
    using Run = std::function<void(int row, int x, uchar const* bytes, int count)>;
    bool walkRuns(const QRect& area, const Run& run) const;
    // Puts rows (one byte per pixel, the stored width) in place of the
    // stored rows from top down, encoding those rows alone and keeping the
    // rest of the stored form as it stands: a change over a few rows of a
    // large image costs those rows and a copy of the stored bytes, never
    // the whole image. A canonical stored form stays canonical. False,
    // nothing changed, when the rows do not fit or the stored form is
    // damaged before their end. With replaced, also the stored form of the
    // rows replaced, which putBackRows puts back.
    bool replaceRows(int top, const QImage& rows, QByteArray* replaced = nullptr);
    // Puts back what replaceRows replaced over those rows, count from top:
    // the stored form is then byte for byte what it was, where nothing but
    // those rows changed since.
    bool putBackRows(int top, int count, const QByteArray& replaced);
    // Whether toQImage would give an image, found without making it; with
    // inked, also the smallest rectangle holding every non-zero pixel.
    bool isDecodable(QRect* inked = nullptr) const;
    // Whether the stored form is exactly what encoding its image would give,
    // checked without decoding it: then it may be kept and written again as
    // it is. With inked, also the smallest rectangle holding every non-zero
    // pixel.
    bool isCanonical(QRect* inked = nullptr) const;
    // The stored size, known before decoding, so that a reader can refuse an
    // image it has no room for without allocating it.
    QSize size() const;
    // The bytes the stored form takes.
    qsizetype storedBytes() const;

    // Largest width or height that decoding accepts; anything beyond is damage.
    static constexpr int maxSide = 16384;

private:
    bool hasDecodableSize() const;
    // Where the stored form of rows top to bottom lies: from headEnd (the
    // stored form before reaching the rows, standing at headRow) to
    // tailFrom (after the row step that first goes past them, to tailRow;
    // -1 when none does and tailFrom is the end code). False when damaged
    // before.
    struct RowCut
    {
        qsizetype headEnd = -1;
        qint64 headRow = 0;
        qsizetype tailFrom = -1;
        qint64 tailRow = -1;
    };
    bool findRows(int top, int bottom, RowCut* cut) const;

    struct Data;
    std::unique_ptr<Data> d;

    friend QDataStream& operator<<(QDataStream& stream, const RleImage& image);
    friend QDataStream& operator>>(QDataStream& stream, RleImage& image);
};

// Both set the stream's version to 19 and leave it there.
QDataStream& operator<<(QDataStream& stream, const RleImage& image);
QDataStream& operator>>(QDataStream& stream, RleImage& image);

} // namespace Model
