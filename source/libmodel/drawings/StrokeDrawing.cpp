#include "drawings/StrokeDrawing.h"

#include "drawings/ColouredInk.h"
#include "drawings/ColouredInkCache.h"
#include "drawings/CrossedPlaceholder.h"
#include "drawings/FrameFit.h"
#include "drawings/ImageDrawing.h"
#include "drawings/OwedInk.h"
#include "drawings/PackedCoverage.h"
#include "drawings/StrokeUnpack.h"
#include "drawings/ThumbnailMaker.h"
#include "images/BlankCoverage.h"
#include "images/PictureCache.h"
#include "images/RleImage.h"
#include "rendering/AreaReduction.h"
#include "strokes/Blending.h"
#include "strokes/CompoundStroke.h"
#include "strokes/SingleStroke.h"

#include <QDataStream>
#include <QIODevice>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>
#include <QtDebug>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace Model {

namespace {

// Anti-aliased rims reach a little beyond the rectangles strokes report
// (compound strokes allow two pixels for them), so partial redraws and
// strokes drawn on their own cover that much more: otherwise a redraw of
// the whole drawing would differ from the buffer at the rims.
constexpr int RimMargin = 2;

QRect withRim(QRect const& rect)
{
    if (rect.isEmpty())
        return QRect();
    return rect.adjusted(-RimMargin, -RimMargin, RimMargin, RimMargin);
}

QImage blankCoverage(QSize const& size)
{
    QImage image = BlankCoverage::make(size);
    if (image.isNull())
        qWarning("StrokeDrawing: no memory for a %dx%d coverage image", size.width(),
                 size.height());
    return image;
}

using ColourTable = ColouredInk::Table;

// Paints the part of the coverage image inside area (which must lie inside
// it) in the table's colours, with its top left corner at target.
void paintCoverage(QPainter* painter, QImage const& coverage, QRect const& area, QPoint target,
                   ColourTable const& table, bool premultiplied)
{
    if (area.isEmpty())
        return;
    QRect const placed(target, area.size());
    ColouredInk::make(coverage, area, table, premultiplied).paint(painter, placed, placed);
}

// The smallest rectangle holding every non-zero byte of an 8-bit image; empty
// when all bytes are zero.
QRect inkBoundsOf(QImage const& image)
{
    int const width = image.width();
    int left = width;
    int right = -1;
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        uchar const* line = image.constScanLine(y);
        int first = 0;
        // Most of a drawing is blank; whole words of zeros are skipped.
        while (first + 8 <= width) {
            quint64 word;
            std::memcpy(&word, line + first, sizeof word);
            if (word != 0)
                break;
            first += 8;
        }
        while (first < width && line[first] == 0)
            ++first;
        if (first == width)
            continue;
        int last = width - 1;
        while (last > first && line[last] == 0)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0)
            top = y;
        bottom = y;
    }
    if (top < 0)
        return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Whether the strokes under root stay within what a drawing may hold. Walked
// without recursion: compounds nest thousands deep.
bool isWithinBudget(CompoundStroke const& root)
{
    qint64 strokes = 0;
    qint64 segments = 0;
    QList<CompoundStroke const*> pending{&root};
    while (!pending.isEmpty()) {
        CompoundStroke const* const compound = pending.takeLast();
        for (int i = 0; i < compound->numStrokes(); ++i) {
            Stroke const* const child = compound->strokeAt(i);
            if (++strokes > StrokeDrawing::maximumStrokes)
                return false;
            if (child->type() == 0) {
                segments += static_cast<SingleStroke const*>(child)->segmentCount();
                if (segments > StrokeDrawing::maximumSegments)
                    return false;
            } else if (child->type() == 1) {
                pending.append(static_cast<CompoundStroke const*>(child));
            }
        }
    }
    return true;
}

// Reads the root stroke as a drawing's stream holds it and returns the
// first stroke kind it did not know; more strokes or segments than a
// drawing may hold leave it empty, the stream damaged. Checked before
// anything is drawn: redrawing is what such a drawing would cost most.
int readRoot(QDataStream& stream, std::unique_ptr<CompoundStroke>& root)
{
    stream >> *root;
    int const unknownKind = root->unknownKind();
    if (!isWithinBudget(*root)) {
        root = std::make_unique<CompoundStroke>();
        stream.setStatus(QDataStream::ReadCorruptData);
    }
    return unknownKind;
}

// Workers unpack while a test swaps the hook: each call keeps the hook it
// found alive, and the swap is atomic, or a worker called a function being
// destroyed.
std::shared_ptr<std::function<void()> const>& unpackHook()
{
    static std::shared_ptr<std::function<void()> const> hook;
    return hook;
}

void noteUnpack()
{
    if (auto const hook = std::atomic_load(&unpackHook()))
        (*hook)();
}

// The strokes of a drawing in its stored form, read on the calling thread as
// StrokeDrawing::ensureStrokes reads them; null where they no longer read
// as they were checked.
std::unique_ptr<CompoundStroke> readStoredRoot(StoredStrokes const& stored)
{
    if (stored.isDamaged())
        return nullptr;
    QByteArray const bytes = stored.bytes();
    QDataStream in(bytes);
    in.setFloatingPointPrecision(QDataStream::SinglePrecision);
    QSize size;
    in >> size;
    auto root = std::make_unique<CompoundStroke>();
    readRoot(in, root);
    if (in.status() != QDataStream::Ok || root->isEmpty() != !stored.check().hasStrokes)
        return nullptr;
    return root;
}

// What an edit of a drawing in its stored form needs, read on the calling
// thread as StrokeDrawing::ensureStrokes reads it and with the coverage
// unpacked whole; not made where the stored form has no coverage to unpack
// (drawn from the strokes, which the GUI thread's renderer does) or does
// not read.
StrokeUnpack::Content unpackStored(StoredStrokes const& stored)
{
    noteUnpack();
    StrokeUnpack::Content content;
    if (stored.isDamaged() || !stored.hasStoredCoverage())
        return content;
    std::unique_ptr<CompoundStroke> root = readStoredRoot(stored);
    if (!root)
        return content;
    if (!root->isEmpty()) {
        content.coverage = stored.coverage(QRect(QPoint(0, 0), stored.size()));
        if (content.coverage.isNull())
            return content;
    }
    content.root = std::move(root);
    content.made = true;
    return content;
}

// What a worker reads of a drawing's stored form for an edit of part of
// its coverage, or for a stroke landed on it: the strokes alone, the
// coverage staying as stored.
StrokeUnpack::Content readStrokes(StoredStrokes const& stored)
{
    StrokeUnpack::Content content;
    content.root = readStoredRoot(stored);
    content.made = content.root != nullptr;
    return content;
}

// The part of image inside rect (which must lie inside it), sharing memory.
QImage constView(QImage const& image, QRect const& rect)
{
    uchar const* first = image.constScanLine(rect.top()) + rect.left();
    return QImage(first, rect.width(), rect.height(), image.bytesPerLine(), image.format());
}

} // namespace

class StrokeDrawing::StrokeDrawingPrivate
{
public:
    QSize size;
    // The coverage is in one of two forms: the draw buffer, or, for a drawing
    // read from a file and not edited since, the run-length form it was
    // stored in. A scene of a thousand drawings then takes memory in
    // proportion to its ink; the buffer is made when something needs all of
    // its pixels, and saving writes the stored form back as it is.
    mutable QImage drawBuffer;
    mutable PackedCoverage packed;
    mutable QMap<uint, QImage> thumbnails;
    // The thumbnails before the last change, shown while the new ones are
    // made away from a view that does not wait for them: the cell then
    // changes once, not to blank and back.
    mutable QMap<uint, QImage> standIns;
    mutable QSize thumbnailSize = QSize(-1, -1);
    // Null while the content is stored: strokes, coverage and all come from
    // the stored payload until an edit needs the strokes.
    std::shared_ptr<StoredStrokes const> stored;
    std::unique_ptr<CompoundStroke> root;
    int unknownStrokeKind = -1;
    // Where the draw buffer has any coverage; found when first needed after
    // the buffer changed, so painting touches only that part.
    mutable QRect inkBounds;
    mutable bool inkBoundsKnown = false;
    // Names the drawing and the state of its buffer in the cache of
    // coloured coverage.
    quint64 number = ColouredInkCache::newNumber();
    quint64 version = ColouredInkCache::newNumber();
    // What an edit needs, made by a worker since a stroke began on the
    // drawing (prepareEdit), while the coverage is as it was then.
    mutable std::unique_ptr<StrokeUnpack> unpacking;
    // Strokes landed on a drawing in its stored form before its strokes
    // were read: the coverage is then the drawing's own (root null), the
    // strokes those stored and the landed ones on top, read by a worker
    // (strokesReading) and taken when first needed. Never without a landed
    // stroke.
    mutable std::shared_ptr<StoredStrokes const> strokesStored;
    mutable std::vector<std::unique_ptr<Stroke>> landed;
    mutable std::unique_ptr<StrokeUnpack> strokesReading;
    // What the last stroke landed changed, as it was before, for its undo
    // to put back: the rows of area in the packed form's own bytes, or the
    // pixels of area of the buffer packed. Forgotten at any other change.
    struct Landing
    {
        Stroke const* stroke = nullptr;
        QRect area;
        bool packed = false;
        QByteArray rows;
        RleImage pixels;
    };
    Landing lastLanding;
    OwedInk owedInk;
    // The copy the drawing was cut from as it was just before (its number)
    // and the cut's extent; forgotten at any other change.
    quint64 cutFrom = 0;
    QRect cutExtent;

    ~StrokeDrawingPrivate()
    {
        ColouredInkCache::remove(number);
        ThumbnailMaker::forget(number);
        PictureCache::remove(number);
    }

    // Every change of the draw buffer goes through here.
    void bufferChanged()
    {
        // What a worker unpacked for an edit is of the coverage before.
        unpacking.reset();
        lastLanding = Landing();
        cutFrom = 0;
        cutExtent = QRect();
        inkBoundsKnown = false;
        version = ColouredInkCache::newNumber();
    }

    bool hasCoverage() const
    {
        if (stored)
            return stored->check().hasStrokes;
        return packed.isHeld() || !drawBuffer.isNull();
    }

    bool hasStrokes() const
    {
        if (stored)
            return stored->check().hasStrokes;
        return strokesStored || !root->isEmpty();
    }

    void forgetLanded()
    {
        strokesStored.reset();
        landed.clear();
        strokesReading.reset();
    }

    // Whether a stroke lands without the strokes read: on a drawing in its
    // stored form, whose coverage then becomes its own, packed as it was
    // stored, while a worker reads the strokes. Not where the worker
    // unpacked the drawing for the edit already, nor where the stored form
    // is damaged or its coverage not as this program packs it.
    bool landsOnUnreadStrokes()
    {
        if (strokesStored)
            return true;
        if (!stored || takeUnpacked() || stored->isDamaged() || !stored->check().hasStrokes)
            return false;
        std::shared_ptr<RleImage const> const runs = stored->runs();
        if (!runs || !runs->isCanonical())
            return false;
        strokesStored = std::move(stored);
        stored.reset();
        packed.hold(*runs);
        drawBuffer = QImage();
        inkBounds = strokesStored->check().inkBounds;
        inkBoundsKnown = true;
        unknownStrokeKind = strokesStored->check().unknownKind;
        // The worker a stroke's start had read the stored form goes on
        // reading it; its coverage goes unused.
        strokesReading = std::move(unpacking);
        if (!strokesReading)
            strokesReading =
                std::make_unique<StrokeUnpack>(version, [read = strokesStored] { return readStrokes(*read); });
        return true;
    }

    // The strokes of a drawing that strokes landed on before its strokes
    // were read: taken from the worker where it is done, else read here.
    void readLanded()
    {
        std::unique_ptr<CompoundStroke> read;
        if (strokesReading && strokesReading->isDone())
            read = strokesReading->take().root;
        strokesReading.reset();
        if (!read) {
            noteUnpack();
            read = readStoredRoot(*strokesStored);
        }
        if (!read) {
            qWarning("StrokeDrawing: stored strokes no longer read; the scene file changed meanwhile");
            read = std::make_unique<CompoundStroke>();
        }
        for (std::unique_ptr<Stroke>& stroke : landed)
            read->appendStroke(std::move(stroke));
        landed.clear();
        strokesStored.reset();
        root = std::move(read);
    }

    // Back to the stored form the only stroke landed on it came to.
    void backToStored()
    {
        stored = std::move(strokesStored);
        forgetLanded();
        root.reset();
        drawBuffer = QImage();
        packed.drop();
    }

    // A buffer another holds too (a copy of the drawing kept for an undo, a
    // source a worker reads) is packed rather than written over part of it:
    // written, it was copied whole first, a 4K drawing's 8 MB on the GUI
    // thread at a cut's, a stamp's or an undo's first write. Packing reads
    // it but copies nothing of it, and the edit then changes the rows of
    // its extent alone. The coverage is the same: its version stays.
    void packIfShared()
    {
        if (packed.isHeld() || drawBuffer.isNull() || drawBuffer.isDetached() || drawBuffer.size() != size)
            return;
        packed.hold(RleImage(drawBuffer));
        drawBuffer = QImage();
    }

    // The draw buffer, made from the stored form when there is one.
    QImage const& unpacked()
    {
        if (packed.isHeld() && !takeUnpacked()) {
            unpacking.reset();
            noteUnpack();
            drawBuffer = packed.runs().toQImage();
            packed.drop();
        }
        return drawBuffer;
    }

    // Takes what the worker made for an edit where it is done and the
    // coverage is still what it read: true then, the drawing unpacked.
    bool takeUnpacked()
    {
        if (!unpacking || !unpacking->isDone())
            return false;
        bool const current = unpacking->version() == version && (stored || packed.isHeld());
        StrokeUnpack::Content content = unpacking->take();
        unpacking.reset();
        if (!current || !content.made)
            return false;
        if (stored) {
            if (!content.root || stored->isDamaged())
                return false;
            // The same coverage as the stored form's: the version and the
            // thumbnails stay.
            inkBounds = stored->check().inkBounds;
            inkBoundsKnown = true;
            unknownStrokeKind = stored->check().unknownKind;
            // The strokes read alone: the coverage stays as stored.
            std::shared_ptr<RleImage const> const runs =
                content.coverage.isNull() && !content.root->isEmpty() ? stored->runs() : nullptr;
            if (content.coverage.isNull() && !content.root->isEmpty() && !runs)
                return false;
            stored.reset();
            root = std::move(content.root);
            if (runs) {
                drawBuffer = QImage();
                packed.hold(*runs);
                return true;
            }
        }
        drawBuffer = std::move(content.coverage);
        packed.drop();
        return true;
    }

    // Blends coverage (of the drawing's size) into the packed form over
    // area alone, as blending it into the whole buffer would. False, the
    // packed form as it was, where that cannot be done. landing gets what
    // the rows were.
    bool blendIntoPacked(QImage const& coverage, QRect const& area, bool pen, Landing* landing)
    {
        if (!packed.blend(coverage, area, pen, &landing->rows))
            return false;
        landing->area = area;
        landing->packed = true;
        return true;
    }

    // The same into the buffer.
    void blendIntoBuffer(QImage const& coverage, QRect const& area, bool pen, Landing* landing)
    {
        if (area.isEmpty())
            return;
        landing->pixels = RleImage(constView(drawBuffer, area));
        landing->area = area;
        Blending::blendImages(drawBuffer, coverage, area, pen);
    }

    // Blends a single stroke's coverage in, as its landing does: its own
    // buffer where it is of the drawing's size, else drawn here. bare: no
    // stroke lies under it, so that its coverage becomes the drawing's.
    void landCoverage(SingleStroke* single, bool bare, Landing* landing)
    {
        bool const pen = single->isPen();
        if (StrokeDrawing::isUsableSize(size)) {
            // A live stroke brings its coverage along at the drawing's size;
            // any other is drawn here, so that it never blends misaligned.
            QImage coverage = single->buffer();
            if (coverage.isNull() || coverage.size() != size) {
                coverage = blankCoverage(size);
                if (!coverage.isNull())
                    single->draw(coverage, withRim(single->boundingRect()), QTransform(),
                                 QPoint(0, 0), 1.0);
            }
            // Blank beyond the stroke's rim: blending a 4K frame's
            // whole took a good part of the landing of a short stroke.
            // Packed coverage stays packed: unpacked whole, a 4K drawing
            // held the landing on a crowded machine.
            QRect const area = withRim(single->boundingRect()) & coverage.rect();
            bool const blended = packed.isHeld() && !coverage.isNull()
                                 && (area.isEmpty() || blendIntoPacked(coverage, area, pen, landing));
            if (!blended) {
                if (!unpacked().isNull())
                    blendIntoBuffer(coverage, area, pen, landing);
                else if (pen && bare)
                    drawBuffer = coverage;
            }
        }
        single->releaseBuffer();
    }

    // The strokes whose ink is owed, bottom first: the topmost of those
    // landed on the stored form, or of the root.
    std::vector<SingleStroke*> owedStrokes() const
    {
        std::vector<SingleStroke*> owed;
        int const inkOwed = owedInk.strokes();
        if (strokesStored) {
            for (std::size_t i = landed.size() - std::min<std::size_t>(inkOwed, landed.size());
                 i < landed.size(); ++i)
                owed.push_back(static_cast<SingleStroke*>(landed[i].get()));
            return owed;
        }
        int const count = root ? root->numStrokes() : 0;
        for (int i = std::max(0, count - inkOwed); i < count; ++i)
            owed.push_back(const_cast<SingleStroke*>(static_cast<SingleStroke const*>(root->strokeAt(i))));
        return owed;
    }

    // Puts back what the landing of stroke changed, where it was the last
    // change: false where it was not, or cannot be put back.
    bool putBackLanding(Stroke const* stroke)
    {
        Landing const& landing = lastLanding;
        if (!stroke || landing.stroke != stroke || landing.area.isEmpty())
            return false;
        QRect const& area = landing.area;
        if (landing.packed)
            return packed.putBack(area.top(), area.height(), landing.rows);
        packIfShared();
        if (!packed.isHeld() && drawBuffer.size() != size)
            return false;
        QImage const before = landing.pixels.toQImage();
        if (before.size() != area.size())
            return false;
        // Into the rows of the area alone where packed.
        if (packed.isHeld())
            return packed.putBackPixels(area, before);
        for (int y = 0; y < area.height(); ++y)
            std::memcpy(drawBuffer.scanLine(area.top() + y) + area.left(), before.constScanLine(y),
                        size_t(area.width()));
        return true;
    }

    // The coverage inside area (which must lie inside the drawing), without
    // making the whole buffer.
    QImage coverageIn(QRect const& area) const
    {
        if (stored)
            return stored->coverage(area);
        if (packed.isHeld())
            return packed.runs().toQImage(area);
        return constView(drawBuffer, area);
    }

    QRect const& bufferInkBounds() const
    {
        if (stored)
            return stored->check().inkBounds;
        if (!inkBoundsKnown) {
            // The packed form tells its ink from its runs, unpacking nothing.
            inkBounds = QRect();
            if (packed.isHeld())
                packed.runs().isDecodable(&inkBounds);
            else if (!drawBuffer.isNull())
                inkBounds = inkBoundsOf(drawBuffer);
            inkBoundsKnown = true;
        }
        return inkBounds;
    }
};

StrokeDrawing::StrokeDrawing(QSize const& size)
    : d(std::make_unique<StrokeDrawingPrivate>())
{
    d->size = size;
    d->root = std::make_unique<CompoundStroke>();
}

StrokeDrawing::StrokeDrawing(StrokeDrawing const& other)
    : Drawing(other)
    , d(std::make_unique<StrokeDrawingPrivate>())
{
    d->size = other.d->size;
    d->stored = other.d->stored;
    d->unknownStrokeKind = other.d->unknownStrokeKind;
    d->drawBuffer = other.d->drawBuffer;
    d->packed = other.d->packed;
    d->thumbnails = other.d->thumbnails;
    d->thumbnailSize = other.d->thumbnailSize;
    if (other.d->root)
        d->root = std::make_unique<CompoundStroke>(*other.d->root);
    d->strokesStored = other.d->strokesStored;
    for (std::unique_ptr<Stroke> const& stroke : other.d->landed)
        d->landed.push_back(stroke->clone());
    d->inkBounds = other.d->inkBounds;
    d->inkBoundsKnown = other.d->inkBoundsKnown;
    // The copies of the strokes whose ink is owed keep what they need to
    // draw it in.
    d->owedInk = other.d->owedInk;
}

StrokeDrawing::~StrokeDrawing() = default;

int StrokeDrawing::type() const
{
    return StrokeDrawingType;
}

StrokeDrawing* StrokeDrawing::clone() const
{
    return new StrokeDrawing(*this);
}

QSize StrokeDrawing::size() const
{
    return d->size;
}

bool StrokeDrawing::isUsableSize(QSize const& size)
{
    return size.width() >= 1 && size.height() >= 1 && size.width() <= maximumSide
           && size.height() <= maximumSide;
}

QImage const& StrokeDrawing::buffer() const
{
    landOwedInkIfReady();
    ensureStrokes();
    return d->unpacked();
}

QRect StrokeDrawing::inkBounds() const
{
    landOwedInkIfReady();
    if (!d->hasCoverage())
        return QRect();
    return d->bufferInkBounds();
}

void StrokeDrawing::setSaved(PayloadText payload)
{
    d->stored = d->stored ? std::make_shared<StoredStrokes>(std::move(payload), d->size, d->stored->check())
                          : std::make_shared<StoredStrokes>(std::move(payload), d->size);
    d->forgetLanded();
    d->lastLanding = {};
    d->owedInk.clear();
    d->root.reset();
    d->drawBuffer = QImage();
    d->packed.drop();
    d->inkBoundsKnown = false;
}

std::shared_ptr<StoredStrokes const> const& StrokeDrawing::stored() const
{
    return d->stored;
}

void StrokeDrawing::setStored(std::shared_ptr<StoredStrokes const> stored)
{
    d->stored = std::move(stored);
    d->forgetLanded();
    d->owedInk.clear();
    d->root.reset();
    d->drawBuffer = QImage();
    d->packed.drop();
    d->inkBoundsKnown = false;
    d->unknownStrokeKind = -1;
    if (!d->stored)
        d->root = std::make_unique<CompoundStroke>();
    d->bufferChanged();
    invalidateThumbnail();
}

void StrokeDrawing::showAsDamaged()
{
    if (!d->stored)
        return;
    d->stored->markChanged();
    d->bufferChanged();
    invalidateThumbnail();
}

bool StrokeDrawing::isDamaged() const
{
    return d->stored && d->stored->isDamaged();
}

PictureSource StrokeDrawing::placeholder() const
{
    return isDamaged() ? CrossedPlaceholder::source(d->size, d->number) : PictureSource();
}

bool StrokeDrawing::coverageKnown() const
{
    return !d->stored || d->stored->checked();
}

bool StrokeDrawing::hasCoverage() const
{
    return d->hasCoverage();
}

bool StrokeDrawing::hasStrokes() const
{
    return d->hasStrokes();
}

CoverageSource StrokeDrawing::coverageSource() const
{
    landOwedInkIfReady();
    if (d->stored) {
        if (!d->stored->check().hasStrokes)
            return CoverageSource();
        return CoverageSource::fromMaker(
            d->size, d->stored->check().inkBounds, d->number, d->version,
            [stored = d->stored](QRect const& area) { return stored->coverage(area); },
            [stored = d->stored](QRect const& area, int level) {
                return stored->reducedCoverage(area, level);
            });
    }
    if (d->packed.isHeld()) {
        return CoverageSource::fromMaker(
            d->size, d->bufferInkBounds(), d->number, d->version,
            [packed = d->packed.runs()](QRect const& area) { return packed.toQImage(area); },
            [packed = d->packed.runs()](QRect const& area, int level) {
                return AreaReduction::reduceRuns(area.size(), level, [&](auto const& run) {
                    return packed.walkRuns(area, run);
                });
            });
    }
    if (d->drawBuffer.isNull())
        return CoverageSource();
    return CoverageSource::fromBuffer(d->drawBuffer, d->bufferInkBounds(), d->number, d->version);
}

CompoundStroke const* StrokeDrawing::rootStroke() const
{
    ensureStrokes();
    return d->root.get();
}

int StrokeDrawing::numTotalStrokes() const
{
    ensureStrokes();
    return d->root->numTotalStrokes();
}

void StrokeDrawing::contentChanged()
{
    d->bufferChanged();
    invalidateThumbnail();
    setCopyId(QUuid());
}

void StrokeDrawing::updateDrawbuffer()
{
    updateDrawbuffer(QRect(QPoint(0, 0), d->size));
}

void StrokeDrawing::updateDrawbuffer(QRect const& rect)
{
    landOwedInkNow();
    ensureStrokes();
    d->bufferChanged();
    // A redraw of the whole drawing needs nothing of the old coverage.
    if (d->packed.isHeld() && rect.contains(QRect(QPoint(0, 0), d->size)))
        d->packed.drop();
    // Packed coverage stays packed where only part of it is drawn again:
    // unpacked whole, a 4K drawing held a cut or a stamp of a small piece
    // on the GUI thread.
    if (!rect.contains(QRect(QPoint(0, 0), d->size)))
        d->packIfShared();
    if (d->packed.isHeld() && !d->root->isEmpty() && isUsableSize(d->size)) {
        QRect const area = rect & QRect(QPoint(0, 0), d->size);
        if (area.isEmpty() || d->packed.draw(*d->root, area, true))
            return;
    }
    d->unpacked();
    if (d->root->isEmpty() || !isUsableSize(d->size)) {
        d->drawBuffer = QImage();
        return;
    }
    QRect area = rect;
    if (d->drawBuffer.isNull() || d->drawBuffer.size() != d->size) {
        d->drawBuffer = QImage(d->size, QImage::Format_Alpha8);
        if (d->drawBuffer.isNull()) {
            qWarning("StrokeDrawing: no memory for a %dx%d draw buffer", d->size.width(),
                     d->size.height());
            return;
        }
        area = d->drawBuffer.rect();
    }
    area &= d->drawBuffer.rect();
    if (area.isEmpty())
        return;
    Blending::fillImage(d->drawBuffer, area, 0);
    d->root->draw(d->drawBuffer, area, QTransform(), QPoint(0, 0), 1.0);
}

void StrokeDrawing::prepareEdit() const
{
    if (d->unpacking || (!d->stored && !d->packed.isHeld()) || (d->stored && d->stored->checked() && isDamaged()))
        return;
    if (d->stored) {
        d->unpacking = std::make_unique<StrokeUnpack>(
            d->version, [stored = d->stored] { return unpackStored(*stored); });
        return;
    }
    d->unpacking = std::make_unique<StrokeUnpack>(d->version, [packed = d->packed.runs()] {
        noteUnpack();
        StrokeUnpack::Content content;
        content.coverage = packed.toQImage();
        content.made = !content.coverage.isNull();
        return content;
    });
}

void StrokeDrawing::preparePartEdit() const
{
    if (d->unpacking || !d->stored || (d->stored->checked() && isDamaged()))
        return;
    std::shared_ptr<RleImage const> const runs = d->stored->runs();
    if (!runs || !runs->isCanonical()) {
        prepareEdit();
        return;
    }
    d->unpacking = std::make_unique<StrokeUnpack>(d->version, [stored = d->stored] {
        noteUnpack();
        return readStrokes(*stored);
    });
}

bool StrokeDrawing::isReadyForEdit() const
{
    return (!d->stored && !d->packed.isHeld()) || (d->unpacking && d->unpacking->isDone());
}

bool StrokeDrawing::strokesBeingRead() const
{
    if (d->strokesStored)
        return d->strokesReading && !d->strokesReading->isDone();
    return d->stored && d->unpacking && !d->unpacking->isDone();
}

void StrokeDrawing::setUnpackHookForTesting(std::function<void()> hook)
{
    std::atomic_store(&unpackHook(),
                      hook ? std::make_shared<std::function<void()> const>(std::move(hook))
                           : std::shared_ptr<std::function<void()> const>());
}

bool StrokeDrawing::appendStroke(std::unique_ptr<Stroke> stroke)
{
    if (!stroke)
        return false;

    bool const usable = isUsableSize(d->size);
    // A stroke on strokes not read yet lands on the coverage alone, the
    // strokes read by a worker meanwhile: read here, a 4K drawing's stored
    // form held the landing on a crowded machine.
    bool const unread = stroke->type() == 0 && usable && d->landsOnUnreadStrokes();
    if (!unread)
        ensureStrokes();
    d->takeUnpacked();
    StrokeDrawingPrivate::Landing landing;
    bool owed = false;
    if (stroke->type() != 0) {
        landOwedInkNow();
        d->packIfShared();
        // Onto packed coverage over the stroke's extent alone, as a stroke's
        // landing.
        QRect const area = withRim(stroke->boundingRect()) & QRect(QPoint(0, 0), d->size);
        bool const packed = usable && d->packed.isHeld() && !d->takeUnpacked()
                            && (area.isEmpty() || d->packed.draw(*stroke, area, false));
        if (!packed)
            d->unpacked();
        if (usable && !packed) {
            if (d->drawBuffer.isNull())
                d->drawBuffer = blankCoverage(d->size);
            if (!d->drawBuffer.isNull())
                stroke->draw(d->drawBuffer, withRim(stroke->boundingRect()), QTransform(),
                             QPoint(0, 0), 1.0);
        }
    } else {
        auto* single = static_cast<SingleStroke*>(stroke.get());
        if (!single->isPen() && !d->hasStrokes())
            return false;
        landOwedInk(nullptr);
        // A stroke finished while the renderer was still starting lands
        // without its ink, which follows once the renderer stands.
        owed = d->owedInk.owes(*single, usable);
        if (!owed)
            d->landCoverage(single, !d->hasStrokes(), &landing);
    }

    Stroke const* const added = stroke.get();
    if (unread)
        d->landed.push_back(std::move(stroke));
    else
        d->root->appendStroke(std::move(stroke));
    // A buffer that could not be made earlier is made from all strokes now.
    if (usable && !owed && !d->hasCoverage())
        updateDrawbuffer();
    contentChanged();
    if (!landing.area.isEmpty()) {
        landing.stroke = added;
        d->lastLanding = std::move(landing);
    }
    return true;
}

bool StrokeDrawing::owesInk() const
{
    return d->owedInk.any();
}

bool StrokeDrawing::landOwedInk(QRect* bounds)
{
    if (!d->owedInk.landable())
        return false;
    std::vector<SingleStroke*> const owed = d->owedStrokes();
    // Bare: nothing under the lowest of them.
    bool bare = d->strokesStored ? false
                                 : d->root->numStrokes() == int(owed.size());
    d->takeUnpacked();
    StrokeDrawingPrivate::Landing landing;
    QRect const changed = d->owedInk.land(owed, [&](SingleStroke* single) {
        landing = {};
        d->landCoverage(single, std::exchange(bare, false), &landing);
    });
    if (isUsableSize(d->size) && !d->hasCoverage())
        updateDrawbuffer();
    // The strokes are as they were: only the coverage caught up with them,
    // and the copy keeps its identifier.
    d->bufferChanged();
    invalidateThumbnail();
    // The last of them is undone as any stroke landed last.
    if (!landing.area.isEmpty() && !owed.empty()) {
        landing.stroke = owed.back();
        d->lastLanding = std::move(landing);
    }
    if (bounds)
        *bounds = changed;
    return true;
}

void StrokeDrawing::landOwedInkNow() const
{
    if (!d->owedInk.any())
        return;
    d->owedInk.awaitRenderer();
    const_cast<StrokeDrawing*>(this)->landOwedInk(nullptr);
}

void StrokeDrawing::landOwedInkIfReady() const
{
    if (d->owedInk.landsOnRead())
        const_cast<StrokeDrawing*>(this)->landOwedInk(nullptr);
}

std::unique_ptr<Stroke> StrokeDrawing::removeLastStroke()
{
    // The undo of a stroke's landing puts back what it changed, with no
    // strokes read and nothing redrawn; that of the only one landed on the
    // stored form goes back to the stored form. One whose ink is still owed
    // changed no coverage.
    if (d->owedInk.removeTop()) {
        std::unique_ptr<Stroke> last;
        if (d->strokesStored) {
            last = std::move(d->landed.back());
            d->landed.pop_back();
        } else {
            last = d->root->removeLastStroke();
        }
        if (d->strokesStored && d->landed.empty())
            d->backToStored();
        contentChanged();
        return last;
    }
    if (d->strokesStored) {
        Stroke const* const top = d->landed.back().get();
        if (d->landed.size() == 1 || d->putBackLanding(top)) {
            std::unique_ptr<Stroke> last = std::move(d->landed.back());
            d->landed.pop_back();
            if (d->landed.empty())
                d->backToStored();
            contentChanged();
            return last;
        }
    }
    ensureStrokes();
    int const count = d->root->numStrokes();
    if (count > 0 && d->putBackLanding(d->root->strokeAt(count - 1))) {
        std::unique_ptr<Stroke> last = d->root->removeLastStroke();
        contentChanged();
        return last;
    }
    std::unique_ptr<Stroke> last = d->root->removeLastStroke();
    if (!last)
        return nullptr;
    // Right after a refit the root still places its children.
    updateDrawbuffer(withRim(d->root->transform().mapRect(last->boundingRect())));
    contentChanged();
    return last;
}

QRect StrokeDrawing::topStrokeExtent() const
{
    if (d->strokesStored)
        return d->landed.empty() ? QRect() : withRim(d->landed.back()->boundingRect());
    ensureStrokes();
    int const count = d->root->numStrokes();
    if (count == 0)
        return QRect();
    return withRim(d->root->transform().mapRect(d->root->strokeAt(count - 1)->boundingRect()));
}

bool StrokeDrawing::appendCut(QPainterPath const& path)
{
    QRect const area = path.boundingRect().toAlignedRect();
    landOwedInkNow();
    ensureStrokes();
    d->root->ensureIdentityTransform();
    bool const changed = d->root->appendCut(path);
    if (changed) {
        updateDrawbuffer(withRim(area));
        contentChanged();
    }
    return changed;
}

void StrokeDrawing::setCutFrom(StrokeDrawing const& before, QRect const& extent)
{
    d->cutFrom = before.d->number;
    d->cutExtent = extent;
}

QRect StrokeDrawing::cutExtentFrom(StrokeDrawing const& other) const
{
    if (d->cutFrom != 0 && d->cutFrom == other.d->number)
        return d->cutExtent;
    if (other.d->cutFrom != 0 && other.d->cutFrom == d->number)
        return other.d->cutExtent;
    return QRect();
}

bool StrokeDrawing::collapseVectorData(int ratio, QRect clip, QProgressDialog* progress)
{
    landOwedInkNow();
    ensureStrokes();
    // Nothing to collapse; collapsing would leave an empty bitmap behind
    // that counts as a stroke.
    if (d->root->isEmpty())
        return true;
    if (!d->root->collapseVectorData(ratio, clip, progress))
        return false;
    updateDrawbuffer();
    contentChanged();
    return true;
}

std::unique_ptr<Stroke> StrokeDrawing::createNewFloatingSelection(QPainterPath const& lasso) const
{
    ensureStrokes();
    // Only the strokes that may show within the lasso are copied, and then
    // clipped: copied all, a small piece of a drawing of 3,000 strokes took
    // the GUI thread 46 ms on a crowded machine.
    std::unique_ptr<CompoundStroke> lifted = lasso.isEmpty()
                                                 ? std::make_unique<CompoundStroke>(*d->root)
                                                 : d->root->copyWithin(lasso.controlPointRect());
    lifted->ensureIdentityTransform();
    lifted->setBoundingPath(lasso);
    return lifted;
}

void StrokeDrawing::draw(QPainter* painter, QList<unsigned int> const& colors,
                         QRect const& rect) const
{
    landOwedInkIfReady();
    if (painter && isDamaged()) {
        ImageDrawing::drawPicture(painter, placeholder().picture(), d->size, rect);
        return;
    }
    if (!painter || !d->hasCoverage() || colors.isEmpty())
        return;
    // Blank coverage shows nothing unless the table gives it a colour.
    QRect const area = rect & (qAlpha(colors.constFirst()) == 0 ? d->bufferInkBounds()
                                                                 : QRect(QPoint(0, 0), d->size));
    if (area.isEmpty())
        return;
    bool const premultiplied = ColouredInk::paintsPremultiplied(painter);
    ColourTable const table = ColouredInk::tableOf(colors, painter->opacity(), premultiplied);
    if (table[0] != 0u) {
        QImage const coverage = d->coverageIn(area);
        if (!coverage.isNull())
            paintCoverage(painter, coverage, coverage.rect(), area.topLeft(), table, premultiplied);
        return;
    }
    // The ink in these colours is kept for the next paint: a composite then
    // only blends.
    QRect const& ink = d->bufferInkBounds();
    ColouredInk coloured = ColouredInkCache::find(d->number, d->version, table, premultiplied);
    if (coloured.isNull()) {
        QImage const coverage = d->coverageIn(ink);
        if (!coverage.isNull())
            coloured = ColouredInk::make(coverage, coverage.rect(), table, premultiplied);
        ColouredInkCache::insert(d->number, d->version, table, premultiplied, coloured);
    }
    coloured.paint(painter, ink, area);
}

void StrokeDrawing::draw(QPainter* painter, QList<unsigned int> const& colors, QRect const& rect,
                         SingleStroke const* liveStroke) const
{
    if (!painter || !liveStroke || colors.isEmpty())
        return;
    landOwedInkIfReady();
    QImage const& strokeBuffer = liveStroke->buffer();
    if (strokeBuffer.isNull() || strokeBuffer.depth() != 8)
        return;
    bool const premultiplied = ColouredInk::paintsPremultiplied(painter);
    ColourTable const table = ColouredInk::tableOf(colors, painter->opacity(), premultiplied);

    // A drawing in its stored form is read only where painted while a worker
    // unpacks it whole for the stroke's landing: unpacked here, a 4K
    // drawing held the stroke's first repaint. One damaged, or stored
    // without its coverage (drawn from its strokes by the GUI thread's
    // renderer), is read as an edit reads it.
    if (d->stored && (isDamaged() || !d->stored->hasStoredCoverage()))
        ensureStrokes();
    d->takeUnpacked();
    prepareEdit();
    bool const whole = !d->stored && !d->packed.isHeld();
    if (!d->hasCoverage()) {
        if (!liveStroke->isPen())
            return;
        QRect const area = rect & strokeBuffer.rect();
        paintCoverage(painter, strokeBuffer, area, area.topLeft(), table, premultiplied);
        return;
    }

    // Both images are read only where they overlap; should the stroke's
    // buffer be smaller than the drawing, the rest shows the drawing alone.
    QRect const visible = rect & (whole ? d->drawBuffer.rect() : QRect(QPoint(0, 0), d->size));
    QRect const area = visible & strokeBuffer.rect();
    if (!area.isEmpty()) {
        QImage combined = whole ? d->drawBuffer.copy(area) : d->coverageIn(area);
        if (!combined.isNull()) {
            Blending::blendImages(combined, constView(strokeBuffer, area), combined.rect(),
                                  liveStroke->isPen());
            paintCoverage(painter, combined, combined.rect(), area.topLeft(), table, premultiplied);
        }
    }
    QRect const inked = qAlpha(colors.constFirst()) == 0 ? visible & inkBounds() : visible;
    QRegion const rest = QRegion(inked).subtracted(QRegion(area));
    for (QRect const& part : rest) {
        QImage const coverage = d->coverageIn(part);
        if (!coverage.isNull())
            paintCoverage(painter, coverage, coverage.rect(), part.topLeft(), table, premultiplied);
    }
}

QImage StrokeDrawing::thumbnail(QSize const& size, QList<unsigned int> const& colors) const
{
    if (size.width() < 0 || size.height() < 0 || colors.isEmpty())
        return QImage();
    landOwedInkIfReady();
    if (size != d->thumbnailSize) {
        d->thumbnailSize = size;
        d->thumbnails.clear();
        d->standIns.clear();
        ThumbnailMaker::forget(d->number);
    }
    uint const key = colors.constFirst();
    auto const cached = d->thumbnails.constFind(key);
    if (cached != d->thumbnails.constEnd())
        return cached.value();
    // Checked already: a cell's thumbnail never waits for the check.
    if (d->stored && d->stored->checked() && isDamaged()) {
        QImage thumb(size, QImage::Format_ARGB32_Premultiplied);
        QImage const cross = CrossedPlaceholder::image(d->size.scaled(size, Qt::KeepAspectRatio));
        if (thumb.isNull() || cross.isNull())
            return QImage();
        thumb.fill(Qt::transparent);
        QPainter(&thumb).drawImage((size.width() - cross.width()) / 2, (size.height() - cross.height()) / 2,
                                   cross);
        d->thumbnails.insert(key, thumb);
        return thumb;
    }
    // A stored form not checked yet (a scene just opened, whose checks go
    // on) is checked by the thumbnail's worker, not by the thread that
    // paints the cells.
    bool const checkedLater = d->stored && !d->stored->checked() && ThumbnailMaker::isDeferring();
    if (!checkedLater && !d->hasCoverage())
        return QImage();

    // The stored form is decoded for the moment only: thumbnails of every
    // cell must not bring every buffer back.
    QImage image;
    if (ThumbnailMaker::isDeferring()) {
        // Copies that share the pixels: an edit meanwhile detaches the
        // drawing's own.
        auto coverage = [stored = d->stored, size = d->size, packed = d->packed, buffer = d->drawBuffer] {
            if (stored) {
                return stored->check().hasStrokes ? stored->coverage(QRect(QPoint(0, 0), size))
                                                  : QImage();
            }
            return packed.isHeld() ? packed.runs().toQImage() : buffer;
        };
        image = ThumbnailMaker::instance()->take(d->number, d->version, size, colors, coverage);
        if (image.isNull())
            return d->standIns.value(key);
    } else {
        image = ThumbnailMaker::make(d->coverageIn(QRect(QPoint(0, 0), d->size)), size, colors);
    }
    if (image.isNull())
        return QImage();
    d->thumbnails.insert(key, image);
    d->standIns.remove(key);
    return image;
}

void StrokeDrawing::invalidateThumbnail()
{
    if (!d->thumbnails.isEmpty())
        d->standIns = d->thumbnails;
    d->thumbnails.clear();
    ThumbnailMaker::forget(d->number);
}

void StrokeDrawing::changeFrameSize(QSize const& newSize, KW::FitMode fitMode)
{
    if (!isUsableSize(newSize)) {
        qWarning("StrokeDrawing: frame size %dx%d refused", newSize.width(), newSize.height());
        return;
    }
    landOwedInkNow();
    ensureStrokes();
    if (d->size.width() > 0 && d->size.height() > 0)
        d->root->setTransform(d->root->transform() * frameFitTransform(d->size, newSize, fitMode));
    d->size = newSize;
    d->thumbnails.clear();
    updateDrawbuffer();
}

void StrokeDrawing::add(Drawing const* other)
{
    auto const* strokes = dynamic_cast<StrokeDrawing const*>(other);
    if (!strokes || strokes->rootStroke()->isEmpty())
        return;
    auto copy = std::make_unique<CompoundStroke>(*strokes->d->root);
    copy->ensureIdentityTransform();
    appendStroke(std::move(copy));
}

QDataStream& operator<<(QDataStream& stream, StrokeDrawing const& drawing)
{
    drawing.landOwedInkNow();
    if (std::shared_ptr<StoredStrokes const> const& stored = drawing.d->stored) {
        // The stored form as it is, but for the size the drawing has now.
        QByteArray const bytes = stored->bytes();
        constexpr int sizeBytes = 8;
        if (bytes.size() >= sizeBytes) {
            stream << drawing.d->size;
            stream.writeRawData(bytes.constData() + sizeBytes, int(bytes.size() - sizeBytes));
            return stream;
        }
    }
    drawing.ensureStrokes();
    stream << drawing.d->size;
    drawing.d->root->serialize(stream);
    if (drawing.d->packed.isHeld())
        stream << StrokeDrawing::BufferFollows << drawing.d->packed.runs();
    else if (drawing.d->drawBuffer.isNull())
        stream << StrokeDrawing::NoBuffer;
    else
        stream << StrokeDrawing::BufferFollows << RleImage(drawing.d->drawBuffer);
    return stream;
}

std::function<QByteArray()> StrokeDrawing::storedTextJob() const
{
    QByteArray head;
    QDataStream out(&head, QIODevice::WriteOnly);
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    // Strokes landed on the stored form before its strokes were read are
    // written with them, and with their ink.
    landOwedInkNow();
    ensureLanded();
    if (d->stored || d->packed.isHeld() || d->drawBuffer.isNull()) {
        out << *this;
        return [head] { return head.toBase64(); };
    }
    // Encoding a whole buffer is the most of a save's work on the GUI thread
    // between two turns of its loop; the buffer is shared until the next
    // edit, which detaches it.
    out << d->size;
    d->root->serialize(out);
    out << BufferFollows;
    return [head, buffer = d->drawBuffer] {
        QByteArray bytes = head;
        QDataStream out(&bytes, QIODevice::WriteOnly | QIODevice::Append);
        out << RleImage(buffer);
        return bytes.toBase64();
    };
}

int StrokeDrawing::unknownStrokeKind() const
{
    if (d->stored)
        return d->stored->check().unknownKind;
    return d->unknownStrokeKind;
}

StoredStrokes::Check StrokeDrawing::check(QByteArray const& bytes, QSize const& size)
{
    StoredStrokes::Check found;
    QDataStream stream(bytes);
    stream.setFloatingPointPrecision(QDataStream::SinglePrecision);
    QSize stored;
    stream >> stored;
    found.storedSize = stored;
    if (stream.status() != QDataStream::Ok || !isUsableSize(stored))
        return found;
    QSize const drawingSize = isUsableSize(size) ? size : stored;
    CompoundStroke root;
    root.read(stream, false);
    found.unknownKind = root.unknownKind();
    if (!isWithinBudget(root))
        return found;
    found.hasStrokes = !root.isEmpty();
    if (stream.status() == QDataStream::Ok && !stream.atEnd()) {
        qint64 const tagAt = stream.device()->pos();
        qint32 tag = 0;
        stream >> tag;
        if (stream.status() == QDataStream::Ok && tag == BufferFollows) {
            RleImage rle;
            stream >> rle;
            QRect ink;
            if (stream.status() == QDataStream::Ok && rle.size() == drawingSize && found.hasStrokes
                && rle.isDecodable(&ink)) {
                found.coverageOffset = qsizetype(tagAt) + 4;
                found.inkBounds = ink;
            }
        }
    }
    if (stream.status() == QDataStream::Ok)
        found.outcome = StoredStrokes::Check::Read;
    return found;
}

void StrokeDrawing::ensureLanded() const
{
    if (d->strokesStored)
        d->readLanded();
}

void StrokeDrawing::ensureStrokes() const
{
    if (d->strokesStored) {
        d->readLanded();
        return;
    }
    if (!d->stored || d->takeUnpacked())
        return;
    d->unpacking.reset();
    noteUnpack();
    std::shared_ptr<StoredStrokes const> const stored = std::move(d->stored);
    d->stored.reset();
    quint64 const version = d->version;
    QMap<uint, QImage> const thumbnails = d->thumbnails;
    QByteArray const bytes = stored->bytes();
    QDataStream in(bytes);
    in.setFloatingPointPrecision(QDataStream::SinglePrecision);
    in >> const_cast<StrokeDrawing&>(*this);
    if (in.status() != QDataStream::Ok)
        qWarning("StrokeDrawing: stored strokes no longer read; the scene file changed meanwhile");
    // The same coverage as before, from the same stored form.
    if (stored->hasStoredCoverage() && in.status() == QDataStream::Ok) {
        d->version = version;
        d->thumbnails = thumbnails;
    }
}

QDataStream& operator>>(QDataStream& stream, StrokeDrawing& drawing)
{
    StrokeDrawing::StrokeDrawingPrivate& d = *drawing.d;
    d.stored.reset();
    d.forgetLanded();
    d.owedInk.clear();
    d.root = std::make_unique<CompoundStroke>();
    d.drawBuffer = QImage();
    d.packed.drop();
    d.bufferChanged();
    drawing.invalidateThumbnail();

    d.unknownStrokeKind = -1;

    QSize stored;
    stream >> stored;
    if (stream.status() != QDataStream::Ok)
        return stream;
    if (!StrokeDrawing::isUsableSize(stored)) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    // The cell's layer decides the size; the stream only fills in a drawing
    // that has none, such as a placeholder.
    if (!StrokeDrawing::isUsableSize(d.size))
        d.size = stored;

    d.unknownStrokeKind = readRoot(stream, d.root);
    if (stream.status() == QDataStream::Ok && !stream.atEnd()) {
        qint32 tag = 0;
        stream >> tag;
        if (stream.status() == QDataStream::Ok && tag == StrokeDrawing::BufferFollows) {
            RleImage rle;
            stream >> rle;
            // Only a buffer of the drawing's own size is taken: the stored
            // size alone must not decide how much memory a few bytes take.
            // It stays in its stored form when writing it again gives the
            // same bytes, else it is decoded as any other.
            if (stream.status() == QDataStream::Ok && rle.size() == d.size && !d.root->isEmpty()) {
                QRect ink;
                if (rle.isCanonical(&ink)) {
                    d.packed.hold(std::move(rle));
                    d.inkBounds = ink;
                    d.inkBoundsKnown = true;
                } else {
                    d.drawBuffer = rle.toQImage();
                }
            }
        }
    }
    if (!d.hasCoverage())
        drawing.updateDrawbuffer();
    drawing.invalidateThumbnail();
    return stream;
}

} // namespace Model
