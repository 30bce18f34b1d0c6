#pragma once

#include "drawings/CoverageSource.h"
#include "drawings/Drawing.h"
#include "drawings/PictureSource.h"
#include "drawings/StoredStrokes.h"

#include <QRect>

#include <functional>
#include <memory>

class QDataStream;
class QPainter;
class QPainterPath;
class QProgressDialog;

namespace Model {

class CompoundStroke;
class SingleStroke;
class Stroke;

// The drawing of a stroke layer's cell: the strokes of one frame, kept in one
// root compound stroke, together with their combined 8-bit coverage (the
// draw buffer). Every edit brings the buffer up to date, so painting a frame
// never rasterises strokes; colour comes in only when painting, through a
// 256-entry table supplied by the layer.
//
// The buffer always has the drawing's size and equals what a redraw of all
// strokes would give; it is null when there are no strokes, and also when
// the drawing has no usable size (a placeholder waiting for its content).
class StrokeDrawing : public Drawing
{
public:
    // Largest width or height a drawing accepts, from a caller or a stream;
    // the stored buffer cannot be larger either.
    static constexpr int maximumSide = 16384;

    // Most strokes (compound wrappers and bitmaps included) and segments a
    // drawing read from a stream may hold. Pen input gives a segment or two
    // per pen event that moved at least a pixel, so a million segments is
    // hours of drawing on one frame; a drawing made by hand holds a few
    // hundred strokes of some thousands of segments.
    static constexpr qint64 maximumStrokes = 100000;
    static constexpr qint64 maximumSegments = 1000000;

    // Codes of the stream form that tell whether a draw buffer follows.
    static constexpr qint32 BufferFollows = 2;
    static constexpr qint32 NoBuffer = -1;

    explicit StrokeDrawing(QSize const& size);
    // Size, buffer, thumbnails and a deep copy of the strokes; not the copy
    // identifier nor the name.
    StrokeDrawing(StrokeDrawing const& other);
    StrokeDrawing& operator=(StrokeDrawing const&) = delete;
    ~StrokeDrawing() override;

    int type() const override;
    StrokeDrawing* clone() const override;
    // The buffer through the colour table, fitted into size and with faint
    // coverage boosted so that thin lines stay visible; cached per size and
    // per colour (the table's first entry). Null without strokes.
    QImage thumbnail(QSize const& size, QList<unsigned int> const& colors) const override;
    void invalidateThumbnail() override;
    // Places the strokes in a frame of the new size as the fit mode says and
    // redraws the buffer at that size.
    void changeFrameSize(QSize const& newSize, KW::FitMode fitMode) override;
    // Puts the whole content of another stroke drawing on top, as one stroke.
    void add(Drawing const* other) override;

    QSize size() const;
    static bool isUsableSize(QSize const& size);

    // Reads the stream form of a drawing of the given size as operator>>
    // does, keeping nothing of it: whether it reads, and where its stored
    // coverage lies. Safe on any thread.
    static StoredStrokes::Check check(QByteArray const& bytes, QSize const& size);
    // Keeps the drawing's content as stored (which must check as read, for
    // a drawing of this size) until an edit needs its strokes. Stored content
    // without coverage of the drawing's size gets it drawn from its strokes
    // by updateDrawbuffer(), on the GUI thread.
    void setStored(std::shared_ptr<StoredStrokes const> stored);
    // Keeps the content as the payload a save just wrote of it, which holds
    // exactly what the drawing holds now: the coverage stays as it is.
    void setSaved(PayloadText payload);
    // The stored content, or null once the strokes were read or edited.
    std::shared_ptr<StoredStrokes const> const& stored() const;
    // For a save, on any thread: the base64 text of the stream form
    // (operator<<), the strokes written now and an edited buffer's
    // run-length form made only when the text is.
    std::function<QByteArray()> storedTextJob() const;
    // The smallest rectangle holding all coverage; empty without any.
    QRect inkBounds() const;
    // Shows the drawing as the crossed-out placeholder a picture that cannot
    // be shown shows as, from now on and in every copy, until an edit
    // replaces its stored content: its payload changed in the file since it
    // was checked. It is kept, and saved, as it lies there.
    void showAsDamaged();
    // Whether the drawing shows as that placeholder: its stored content does
    // not check (a damaged drawing in a scene kept for the user's work), or
    // showAsDamaged().
    bool isDamaged() const;
    // The placeholder it shows as, at its size; null when not isDamaged().
    PictureSource placeholder() const;
    // The first stroke kind this version does not know that the last read
    // from a stream met, or -1 (CompoundStroke::unknownKind()).
    int unknownStrokeKind() const;

    // Adds a stroke on top. A null stroke, and an eraser on a drawing without
    // strokes, are refused (false) and destroyed.
    bool appendStroke(std::unique_ptr<Stroke> stroke);
    // The topmost stroke, or null when there is none.
    std::unique_ptr<Stroke> removeLastStroke();
    // The part of the drawing that removeLastStroke may change now: the
    // topmost stroke's extent with its rim; empty without strokes.
    QRect topStrokeExtent() const;
    // A single stroke appended while the stroke renderer is still starting
    // (its segments not yet rasterised), and any appended on top of it, is
    // in the drawing at once but its ink is not in the coverage yet: the
    // drawing shows as it did meanwhile, as the stroke in progress showed.
    bool owesInk() const;
    // Draws that ink in, in order, once the renderer stands: false, nothing
    // done, while it is starting or where nothing is owed. bounds gets the
    // strokes' rectangle. Reads of the coverage on the GUI thread do so by
    // themselves; edits that redraw the coverage, and saves, wait for the
    // start where it still runs.
    bool landOwedInk(QRect* bounds);
    // Cuts the path's area out of the drawing; false when nothing changed.
    bool appendCut(QPainterPath const& path);
    // The drawing was just cut over extent (frame pixels) from before, a
    // copy of it as it was (the cut's undo's): until its next change,
    // cutExtentFrom tells where the two differ.
    void setCutFrom(StrokeDrawing const& before, QRect const& extent);
    // Where this drawing and other alone differ, where one is the other cut
    // (setCutFrom); null where they may differ anywhere.
    QRect cutExtentFrom(StrokeDrawing const& other) const;
    // Replaces the strokes by one bitmap at ratio times the frame's
    // resolution, within clip when it is valid. False, with the drawing
    // unchanged, when cancelled or when no bitmap could be made.
    bool collapseVectorData(int ratio, QRect clip, QProgressDialog* progress);
    int numTotalStrokes() const;
    // A copy of all strokes bounded by the lasso; the drawing is unchanged.
    std::unique_ptr<Stroke> createNewFloatingSelection(QPainterPath const& lasso) const;

    // Paints the part of the buffer inside rect through the colour table.
    void draw(QPainter* painter, QList<unsigned int> const& colors, QRect const& rect) const;
    // As above, with an unfinished stroke's own buffer combined in.
    void draw(QPainter* painter, QList<unsigned int> const& colors, QRect const& rect,
              SingleStroke const* liveStroke) const;

    // The draw buffer: Format_Alpha8 of the drawing's size, or null. A
    // drawing read from a stream keeps its coverage in the compact stored
    // form until this is first asked for.
    QImage const& buffer() const;
    // Whether there is any coverage (buffer() is not null), without making
    // the buffer.
    bool hasCoverage() const;
    // Whether there are strokes, without reading them.
    bool hasStrokes() const;
    // Whether hasCoverage() and coverageSource() answer without reading the
    // stored strokes: work ahead of the playhead leaves a drawing that no
    // thread has checked yet to the reader's helpers, off the GUI thread.
    bool coverageKnown() const;
    // The coverage as it stands now, for reading on other threads; null
    // without coverage. Taken on the drawing's own thread.
    CoverageSource coverageSource() const;
    CompoundStroke const* rootStroke() const;

    // Redraws the buffer from the strokes, over the whole drawing or over
    // rect only.
    void updateDrawbuffer();
    void updateDrawbuffer(QRect const& rect);

    // Has a worker read the stored strokes and unpack the coverage that an
    // edit needs (a stroke begun on the drawing), which the edit then takes
    // rather than make them; nothing to do where they are at hand. A live
    // stroke's paint asks for it.
    void prepareEdit() const;
    // The same for an edit of part of the coverage (a lasso's cut, lift or
    // stamp): the worker reads the stored strokes alone, the coverage
    // staying packed as stored, which the edit then changes over its
    // extent alone.
    void preparePartEdit() const;
    // Whether an edit finds the strokes and coverage at hand (read, or made
    // by the worker): it then unpacks nothing.
    bool isReadyForEdit() const;
    // Whether a worker reads the stored strokes an edit needs (for either
    // of the above, or for a stroke landed on the stored form) and is not
    // done: an edit now would read them itself. False where none does.
    bool strokesBeingRead() const;
    // For tests: called before each whole unpack of a drawing's stored or
    // packed form, on the thread that does it; an empty one restores none.
    static void setUnpackHookForTesting(std::function<void()> hook);

private:
    void contentChanged();
    // Reads the stored content into strokes and coverage, once an edit (or
    // a caller of rootStroke) needs them.
    void ensureStrokes() const;
    // Reads the strokes under those landed on the stored form, where any
    // did, keeping the drawing otherwise as it is.
    void ensureLanded() const;
    void landOwedInkNow() const;
    void landOwedInkIfReady() const;

    class StrokeDrawingPrivate;
    std::unique_ptr<StrokeDrawingPrivate> d;

    friend QDataStream& operator<<(QDataStream& stream, StrokeDrawing const& drawing);
    friend QDataStream& operator>>(QDataStream& stream, StrokeDrawing& drawing);
};

// Size, root compound stroke, buffer code and, after BufferFollows, the
// buffer as a run-length image (which leaves the stream at its own version).
// The caller sets version, byte order and floating-point precision.
QDataStream& operator<<(QDataStream& stream, StrokeDrawing const& drawing);

// Replaces the drawing's content. A drawing made with a usable size (a cell
// of a layer) keeps that size whatever the stream says, and only a drawing
// without one takes the stream's size; a stored size outside 1..maximumSide
// is damage. A stored buffer is kept only when it has the drawing's size and
// there are strokes; otherwise the buffer is rebuilt from the strokes. Damage
// leaves the stream's status other than Ok and the drawing with what was read
// before it, its buffer consistent with its strokes. More strokes or segments
// than maximumStrokes and maximumSegments are damage too, and leave the
// drawing without strokes.
QDataStream& operator>>(QDataStream& stream, StrokeDrawing& drawing);

} // namespace Model
