#include "images/GifDecoder.h"

#include <QIODevice>
#include <QList>
#include <QRect>

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

namespace Model {

namespace {

enum Block : int { Extension = 0x21, Image = 0x2c, Trailer = 0x3b };
constexpr int controlLabel = 0xf9;
enum Disposal : int { Keep = 1, Background = 2, Previous = 3 };

constexpr int maximumCodeBits = 12;
constexpr int tableSize = 1 << maximumCodeBits;

int word(uchar const* at)
{
    return int(at[0]) | (int(at[1]) << 8);
}

// The palette indices of one frame's LZW data, handed to the sink as they
// come; false at the first code the data cannot have, after every pixel
// before it. A code's whole string that the sink would not draw (a frame
// reaching outside the picture) is passed over by its length, never spelt
// out: a few bytes of codes may stand for gigabytes of pixels. The sink
// gives hidden() (pixels ahead it would not draw, at least), skip(n) and
// put(indices, n), the last two false once it wants no more.
template <typename Sink>
bool decodeLzw(QByteArray const& data, int minimumBits, Sink& sink)
{
    int const clear = 1 << minimumBits;
    int const end = clear + 1;
    std::array<quint16, tableSize> prefix{};
    std::array<uchar, tableSize> suffix{};
    // Each code's string: its length and its first index.
    std::array<quint16, tableSize> length{};
    std::array<uchar, tableSize> head{};
    for (int code = 0; code < clear; ++code) {
        length[code] = 1;
        head[code] = uchar(code);
    }
    std::array<uchar, tableSize + 1> stack{};
    int bits = minimumBits + 1;
    int next = clear + 2;
    int previous = -1;
    quint32 held = 0;
    int heldBits = 0;
    qsizetype at = 0;
    for (;;) {
        while (heldBits < bits) {
            if (at == data.size())
                return true; // the data ends without an end code, as many do
            held |= quint32(uchar(data.at(at++))) << heldBits;
            heldBits += 8;
        }
        int code = int(held & ((1u << bits) - 1));
        held >>= bits;
        heldBits -= bits;
        if (code == clear) {
            bits = minimumBits + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end)
            return true;
        if (previous < 0) {
            if (code > clear)
                return false;
            previous = code;
            uchar const index = uchar(code);
            if (!sink.put(&index, 1))
                return true;
            continue;
        }
        if (code > next || (code == next && next == tableSize))
            return false;
        int const read = code;
        // A code one past the table is the previous string and its own
        // first index: the entry made now.
        int const start = code == next ? head[previous] : head[code];
        if (next < tableSize) {
            prefix[next] = quint16(previous);
            suffix[next] = uchar(start);
            length[next] = quint16(length[previous] + 1);
            head[next] = head[previous];
            ++next;
            if (next == (1 << bits) && bits < maximumCodeBits)
                ++bits;
        }
        previous = read;
        int const count = length[code];
        if (sink.hidden() >= count) {
            if (!sink.skip(count))
                return true;
            continue;
        }
        // The string spelt out last index first, from its end, so that it
        // is handed on whole in its order.
        int depth = count;
        while (code > end && depth > 1) {
            stack[size_t(--depth)] = suffix[code];
            code = prefix[code];
        }
        if (code > end || depth != 1)
            return false;
        stack[0] = uchar(code);
        if (!sink.put(stack.data(), count))
            return true;
    }
}

// Where a frame's pixels go, as decodeLzw hands them on: rows one after
// another or, interlaced, every eighth from the first, every eighth from
// the fifth, every fourth from the third, then every other one. Pixels
// outside the picture are counted and dropped; those on it are counted,
// and where they are drawn (not transparent), the area they reach. For a
// frame disposed of to what it covered, a row of the picture is copied aside
// before the frame first draws on it.
struct FrameSink
{
    static constexpr int passStart[] = {0, 4, 2, 1};
    static constexpr int passStep[] = {8, 8, 4, 2};

    QImage& canvas;
    QRect const rect;
    bool const interlaced;
    int const transparent;
    // Where rows go aside, the visible part of each by its row within the
    // visible area, and which went; none for other frames.
    QImage* const aside;
    QRect const visible;
    std::vector<bool>& asideRows;
    qint64 const pixels;
    bool const anyShown;
    // Read for every pixel, so kept at hand.
    QRgb const* const colours;
    int const colourCount;
    int const canvasWidth;
    int const width;
    qint64 drawn = 0;
    qint64 onPicture = 0;
    qint64 setAside = 0;
    int written[4] = {INT_MAX, INT_MAX, -1, -1}; // left, top, right, bottom
    int pass = 0;
    int x = 0;
    int y = 0;
    QRgb* row = nullptr;
    bool rowDrawn = false; // on the row now

    FrameSink(QImage& canvas, QRect const& rect, bool interlaced, QList<QRgb> const& colours,
              int transparent, QImage* aside, std::vector<bool>& asideRows)
        : canvas(canvas)
        , rect(rect)
        , interlaced(interlaced)
        , transparent(transparent)
        , aside(aside)
        , visible(rect & canvas.rect())
        , asideRows(asideRows)
        , pixels(qint64(rect.width()) * rect.height())
        , anyShown(rect.intersects(canvas.rect()))
        , colours(colours.constData())
        , colourCount(int(colours.size()))
        , canvasWidth(canvas.width())
        , width(rect.width())
    {
        if (pixels > 0)
            rowAt();
    }

    void rowAt()
    {
        int const top = rect.top() + y;
        row = top < canvas.height() ? reinterpret_cast<QRgb*>(canvas.scanLine(top)) : nullptr;
    }

    // To the start of the next row; false after the last.
    bool nextRow()
    {
        x = 0;
        rowDrawn = false;
        y += interlaced ? passStep[pass] : 1;
        while (interlaced && y >= rect.height() && pass < 3)
            y = passStart[++pass];
        // Rows below the picture would only be decoded to be dropped.
        if (drawn >= pixels || (!interlaced && rect.top() + y >= canvas.height()))
            return false;
        rowAt();
        return true;
    }

    qint64 hidden() const
    {
        if (!anyShown)
            return pixels - drawn;
        if (!row) {
            // The rest of this pass lies below the picture too.
            if (!interlaced)
                return pixels - drawn;
            return rect.width() - x + qint64((rect.height() - 1 - y) / passStep[pass]) * rect.width();
        }
        return rect.left() + x >= canvas.width() ? rect.width() - x : 0;
    }

    bool skip(qint64 count)
    {
        drawn += count;
        qint64 along = x + count;
        while (along >= rect.width()) {
            along -= rect.width();
            if (!nextRow())
                return false;
        }
        x = int(along);
        return drawn < pixels;
    }

    // The pixels drawn: none when every one was transparent.
    QRect writtenArea() const
    {
        return written[2] < 0 ? QRect() : QRect(QPoint(written[0], written[1]), QPoint(written[2], written[3]));
    }

    // The row now is drawn on: it goes aside first where it is to, and
    // counts in the area drawn.
    void drawRow()
    {
        rowDrawn = true;
        int const top = rect.top() + y;
        if (aside && !asideRows[size_t(top - visible.top())]) {
            asideRows[size_t(top - visible.top())] = true;
            std::copy_n(row + visible.left(), visible.width(),
                        reinterpret_cast<QRgb*>(aside->scanLine(top - visible.top())));
            setAside += visible.width();
        }
        written[1] = std::min(written[1], top);
        written[3] = std::max(written[3], top);
    }

    // Whether a pixel of that index is drawn: of the palette, not the
    // transparent one.
    bool draws(uchar index) const { return index != transparent && index < colourCount; }

    // The indices in their order, a row's part at a time.
    bool put(uchar const* indices, int count)
    {
        while (count > 0) {
            int const run = std::min(count, width - x);
            int const left = rect.left() + x;
            int const shown = row ? std::clamp(canvasWidth - left, 0, run) : 0;
            onPicture += shown;
            int first = 0;
            while (first < shown && !draws(indices[first]))
                ++first;
            if (first < shown) {
                if (!rowDrawn)
                    drawRow();
                int last = shown - 1;
                while (!draws(indices[last]))
                    --last;
                QRgb* const out = row + left;
                for (int i = first; i <= last; ++i)
                    if (draws(indices[i]))
                        out[i] = colours[indices[i]];
                written[0] = std::min(written[0], left + first);
                written[2] = std::max(written[2], left + last);
            }
            drawn += run;
            x += run;
            indices += run;
            count -= run;
            if (x < width) {
                if (drawn >= pixels)
                    return false;
            } else if (!nextRow()) {
                return false;
            }
        }
        return true;
    }
};

} // namespace

struct GifDecoder::Data
{
    QIODevice* device = nullptr;
    QSize size;
    QList<QRgb> globalPalette;
    QImage canvas;
    QImage beforeFrame; // what a frame disposed of to what it covered covers
    QRect beforeArea;   // where that lies
    std::vector<bool> asideRows; // the rows of it copied aside
    QRect changed;      // what the last frame changed of the picture
    QRect written;      // where the last frame drew
    qint64 passedOver = 0; // bytes of the picture the last frame went over
    int disposal = 0;   // the last frame's, applied before the next
    QRect area;         // the last frame's
    QRgb cleared = 0;   // what the last frame's area becomes restored to the background
    int nextDisposal = 0;
    int nextTransparent = -1;
    bool open = false;
    bool done = false;
    bool cut = false;

    int byte();
    bool skipBlocks();
    QList<QRgb> palette(int flags);
    QRect reach();
    bool readControl();
    QImage frame();
};

int GifDecoder::Data::byte()
{
    char c = 0;
    return device->getChar(&c) ? int(uchar(c)) : -1;
}

bool GifDecoder::Data::skipBlocks()
{
    for (;;) {
        int const length = byte();
        if (length <= 0)
            return length == 0;
        if (device->skip(length) != length)
            return false;
    }
}

QList<QRgb> GifDecoder::Data::palette(int flags)
{
    if (!(flags & 0x80))
        return {};
    int const count = 2 << (flags & 7);
    QByteArray const bytes = device->read(count * 3);
    if (bytes.size() != count * 3)
        return {};
    QList<QRgb> colours(count);
    auto const* rgb = reinterpret_cast<uchar const*>(bytes.constData());
    for (int i = 0; i < count; ++i, rgb += 3)
        colours[i] = qRgb(rgb[0], rgb[1], rgb[2]);
    return colours;
}

// How far the frames reach, for a header that gives no size; the device is
// left where it was.
QRect GifDecoder::Data::reach()
{
    qint64 const start = device->pos();
    QRect reached;
    for (bool more = true; more;) {
        switch (byte()) {
        case Extension:
            more = byte() >= 0 && skipBlocks();
            break;
        case Image: {
            QByteArray const descriptor = device->read(9);
            if (descriptor.size() != 9) {
                more = false;
                break;
            }
            auto const* at = reinterpret_cast<uchar const*>(descriptor.constData());
            reached |= QRect(0, 0, word(at) + word(at + 4), word(at + 2) + word(at + 6));
            int const flags = at[8];
            more = (!(flags & 0x80) || device->skip(3 * (2 << (flags & 7))) == 3 * (2 << (flags & 7)))
                   && byte() >= 0 && skipBlocks();
            break;
        }
        default:
            more = false;
        }
    }
    device->seek(start);
    return reached;
}

bool GifDecoder::Data::readControl()
{
    int const length = byte();
    if (length < 0)
        return false;
    QByteArray const fields = device->read(length);
    if (fields.size() != length)
        return false;
    if (length >= 4) {
        int const flags = uchar(fields.at(0));
        nextDisposal = (flags >> 2) & 7;
        nextTransparent = (flags & 1) ? int(uchar(fields.at(3))) : -1;
    }
    return length == 0 || skipBlocks();
}

QImage GifDecoder::Data::frame()
{
    QByteArray const descriptor = device->read(9);
    cut = descriptor.size() != 9;
    if (cut)
        return QImage();
    auto const* at = reinterpret_cast<uchar const*>(descriptor.constData());
    QRect const rect(word(at), word(at + 2), word(at + 4), word(at + 6));
    int const flags = at[8];
    QList<QRgb> const local = palette(flags);
    // (A palette read whole holds two colours at least.)
    cut = (flags & 0x80) && local.isEmpty();
    if (cut)
        return QImage();
    QList<QRgb> const& colours = (flags & 0x80) ? local : globalPalette;
    int const minimumBits = byte();
    cut = minimumBits < 0;
    if (colours.isEmpty() || minimumBits < 1 || minimumBits > 8)
        return QImage();
    // The whole of the frame's data is read before a pixel is drawn: the
    // device then stands at the next block whatever the data holds.
    QByteArray data;
    bool whole = true;
    for (int length = byte(); length != 0; length = byte()) {
        QByteArray const block = length > 0 ? device->read(length) : QByteArray();
        data += block;
        if (length < 0 || block.size() != length) {
            whole = false;
            break;
        }
    }
    // A file that ends inside a frame was cut short: what it drew would
    // show a part of a picture for the whole.
    cut = !whole;
    if (cut)
        return QImage();

    int const disposal = nextDisposal;
    int const transparent = nextTransparent;
    nextDisposal = 0;
    nextTransparent = -1;

    // Transparent pixels keep the colour of the frame's transparent entry,
    // as pictures of GIFs have always been stored; without one they are
    // transparent black.
    QRgb const none = transparent >= 0 && transparent < colours.size()
                          ? colours.at(transparent) & RGB_MASK
                          : QRgb(0);
    qint64 const pixelBytes = 4;
    passedOver = 0;
    if (canvas.isNull()) {
        canvas = QImage(size, QImage::Format_ARGB32);
        if (canvas.isNull())
            return QImage();
        canvas.fill(none);
        changed = canvas.rect();
    } else {
        changed = QRect();
    }
    // The last frame goes as it said, now that another follows it: only its
    // own area changes, whatever the size of the picture, and of that what
    // it drew when it goes back to what it covered.
    if (this->disposal == Background) {
        QRect const restored = area & canvas.rect();
        for (int y = restored.top(); y <= restored.bottom(); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(canvas.scanLine(y)) + restored.left(),
                        restored.width(), cleared);
        changed |= restored;
    } else if (this->disposal == Previous && !beforeArea.isEmpty() && !written.isEmpty()) {
        // (Rows it did not draw on were not copied aside.)
        for (int y = written.top(); y <= written.bottom(); ++y) {
            if (!asideRows[size_t(y - beforeArea.top())])
                continue;
            std::copy_n(reinterpret_cast<QRgb const*>(beforeFrame.constScanLine(y - beforeArea.top()))
                            + (written.left() - beforeArea.left()),
                        written.width(), reinterpret_cast<QRgb*>(canvas.scanLine(y)) + written.left());
            passedOver += written.width() * pixelBytes;
        }
        changed |= written;
    }
    QRect const visible = rect & canvas.rect();
    beforeArea = QRect();
    if (disposal == Previous && !visible.isEmpty()) {
        // Room for what it covers, in the memory of the room before when
        // that is as large; only what the frame draws on is copied there.
        if (beforeFrame.width() < visible.width() || beforeFrame.height() < visible.height())
            beforeFrame = QImage(visible.size(), QImage::Format_ARGB32);
        if (beforeFrame.isNull())
            return QImage();
        beforeArea = visible;
        asideRows.assign(size_t(visible.height()), false);
    }
    this->disposal = disposal;
    area = rect;
    cleared = none;

    FrameSink sink(canvas, rect, flags & 0x40, colours, transparent, beforeArea.isEmpty() ? nullptr : &beforeFrame,
                   asideRows);
    bool const decoded = sink.pixels == 0 || decodeLzw(data, minimumBits, sink);
    // Codes past which nothing can be read still show what they drew, as
    // browsers show them; a frame that draws nothing at all is no frame.
    if (!decoded && sink.drawn == 0 && sink.pixels > 0)
        return QImage();
    // Transparent pixels change nothing: a frame as large as the picture
    // that draws none changes none of it.
    written = sink.writtenArea();
    changed |= written;
    passedOver += (sink.onPicture + sink.setAside) * pixelBytes;
    return canvas;
}

GifDecoder::GifDecoder(QIODevice* device)
    : d(std::make_unique<Data>())
{
    d->device = device;
}

GifDecoder::~GifDecoder() = default;

bool GifDecoder::open()
{
    d->open = false;
    QByteArray const header = d->device->read(13);
    if (header.size() != 13 || !(header.startsWith("GIF87a") || header.startsWith("GIF89a")))
        return false;
    auto const* at = reinterpret_cast<uchar const*>(header.constData()) + 6;
    int const flags = at[4];
    d->globalPalette = d->palette(flags);
    if ((flags & 0x80) && d->globalPalette.isEmpty())
        return false;
    d->size = QSize(word(at), word(at + 2));
    if (d->size.isEmpty()) {
        QRect const reached = d->reach();
        d->size = QSize(d->size.width() > 0 ? d->size.width() : reached.right() + 1,
                        d->size.height() > 0 ? d->size.height() : reached.bottom() + 1);
    }
    d->open = !d->size.isEmpty();
    d->done = false;
    d->cut = false;
    return d->open;
}

QSize GifDecoder::size() const
{
    return d->size;
}

QRect GifDecoder::changed() const
{
    return d->changed;
}

qint64 GifDecoder::passedOver() const
{
    return d->passedOver;
}

bool GifDecoder::isCut() const
{
    return d->cut;
}

QImage GifDecoder::nextFrame()
{
    if (!d->open || d->done)
        return QImage();
    for (;;) {
        int const block = d->byte();
        if (block == Extension) {
            int const label = d->byte();
            bool const read = label == controlLabel ? d->readControl() : label >= 0 && d->skipBlocks();
            if (read)
                continue;
            // Only the end of the file stops the reading of an extension.
            d->cut = true;
        } else if (block == Image) {
            QImage image = d->frame();
            if (!image.isNull())
                return image;
        }
        d->done = true;
        return QImage();
    }
}

} // namespace Model
