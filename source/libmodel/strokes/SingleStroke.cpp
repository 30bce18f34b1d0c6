#include "strokes/SingleStroke.h"

#include "images/BlankCoverage.h"
#include "rendering/OffscreenRenderer.h"
#include "strokes/ArcSegment.h"
#include "strokes/Blending.h"
#include "strokes/Circle.h"
#include "strokes/LineSegment.h"
#include "strokes/PointSegment.h"
#include "strokes/Segment.h"
#include "tools/DrawingTool.h"
#include "tools/EraserTool.h"
#include "tools/PenTool.h"

#include <QBuffer>
#include <QColor>
#include <QtEndian>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygon>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace Model {

namespace {

double distance(const QPointF& a, const QPointF& b)
{
    return QLineF(a, b).length();
}

// The clone belongs to the stroke and its copies alone. Left with the
// original's parent it would pile up there, one per stroke ever drawn.
std::shared_ptr<Tool> cloneTool(Tool* tool)
{
    if (!tool)
        return nullptr;
    Tool* copy = tool->clone();
    if (!copy)
        return nullptr;
    copy->setParent(nullptr);
    return std::shared_ptr<Tool>(copy);
}

bool isPlausibleRect(const QRect& rect)
{
    return Stroke::isPlausibleCoordinate(rect.left()) && Stroke::isPlausibleCoordinate(rect.top())
           && Stroke::isPlausibleCoordinate(rect.right())
           && Stroke::isPlausibleCoordinate(rect.bottom());
}

void collectVertices(const Segment& segment, QList<float>& positions, QList<float>& colours,
                     QList<float>& types)
{
    segment.addRoundCapBeginToGLVectors(positions, colours, types);
    segment.addToGLVectors(positions, colours, types);
    segment.addRoundCapEndToGLVectors(positions, colours, types);
}

// A stroke's triangles for the renderer in parts of about this many
// vertices (some 1.2 MB of floats): a stroke of any length is drawn in
// memory that does not grow with it.
constexpr qsizetype PartVertices = 32768;

// The vertices of the segments whose mapped bounds meet rect, part by part.
class SegmentVertices : public OffscreenRenderer::VertexSource
{
public:
    SegmentVertices(const QList<std::shared_ptr<Segment>>& segments, const QTransform& transform,
                    const QRect& rect)
        : m_segments(segments), m_transform(transform), m_rect(rect)
    {
    }

    void rewind() override { m_next = 0; }

    const OffscreenRenderer::Vertices* next() override
    {
        m_part.positions.clear();
        m_part.colours.clear();
        m_part.types.clear();
        while (m_next < m_segments.size() && m_part.positions.size() / 4 < PartVertices) {
            const Segment& segment = *m_segments.at(m_next++);
            if (m_transform.mapRect(segment.boundingRect()).intersects(m_rect))
                collectVertices(segment, m_part.positions, m_part.colours, m_part.types);
        }
        return m_part.positions.isEmpty() ? nullptr : &m_part;
    }

private:
    const QList<std::shared_ptr<Segment>>& m_segments;
    const QTransform m_transform;
    const QRect m_rect;
    qsizetype m_next = 0;
    OffscreenRenderer::Vertices m_part;
};

} // namespace

class SingleStroke::SingleStrokePrivate
{
public:
    QList<GuidePoint> guidePoints;
    QList<ResultPoint> resultPoints;
    mutable QRect dottedLineRect;
    QList<std::shared_ptr<Segment>> segments;
    QRect bounds;
    std::shared_ptr<Tool> tool;
    int toolKind = Tool::Draw;
    Tool::PenType penType = Tool::Marker;
    Tool::EraserType eraserType = Tool::Rubber;
    mutable QImage buffer;
    // Nothing was drawn into the buffer yet.
    mutable bool bufferBlank = false;
    // How many of the leading segments are already in the buffer, and how
    // many have had their area reported for repainting.
    mutable int rasterisedSegments = 0;
    mutable int reportedSegments = 0;
    // The segments the renderer draws in the background, up to
    // renderingUpTo, over renderingArea of the buffer; and the buffer's
    // pixels such drawings brought in since the changes were last taken.
    mutable std::shared_ptr<OffscreenRenderer::Job const> rendering;
    mutable int renderingUpTo = 0;
    mutable QRect renderingArea;
    mutable QRect rendered;
    // A stroke read only to be checked keeps none of its points or segments,
    // only how many segments it has.
    bool summary = false;
    qsizetype summarySegments = 0;

    void forgetSegmentCounts()
    {
        rasterisedSegments = 0;
        reportedSegments = 0;
        rendering.reset();
    }

    // Whatever the renderer was asked for goes into the buffer, once drawn:
    // now where wait says so.
    bool takeRendering(bool wait)
    {
        if (!rendering)
            return true;
        if (wait)
            OffscreenRenderer::instance()->finish(*rendering);
        else if (!rendering->isDone())
            return false;
        std::shared_ptr<OffscreenRenderer::Job const> const done = std::exchange(rendering, nullptr);
        if (buffer.isNull())
            return true;
        // A blank buffer shared with copies (a stroke held while the
        // renderer started: the edit's own and each cell's) is left to them
        // for one of its own, its pages taken only where drawn: written into,
        // the shared one was copied whole, 8 MB of a 4K frame on the GUI
        // thread as the ink owed landed.
        if (bufferBlank && !buffer.isDetached()) {
            if (QImage own = BlankCoverage::make(buffer.size()); !own.isNull())
                buffer = std::move(own);
        }
        bufferBlank = false;
        Blending::maxBlendImages(buffer, done->coverage(), renderingArea, renderingArea.topLeft());
        rasterisedSegments = std::max(rasterisedSegments, renderingUpTo);
        rendered |= renderingArea;
        return true;
    }

    // The triangles of the segments not yet in the buffer, and the buffer's
    // area they cover; nothing where there is none or no buffer.
    bool collectPending(OffscreenRenderer::Vertices* vertices, QRect* area) const
    {
        const int count = int(segments.size());
        const int first = std::clamp(rasterisedSegments, 0, count);
        if (buffer.isNull() || first == count)
            return false;
        // A builder run can append more than one segment (a corner appends
        // two); all of them go into the buffer, or the stroke would look
        // different once it is redrawn from its segments.
        QRect changed;
        for (int i = first; i < count; ++i) {
            const Segment& segment = *segments.at(i);
            changed |= segment.boundingRect().adjusted(-1, -1, 1, 1);
            collectVertices(segment, vertices->positions, vertices->colours, vertices->types);
        }
        *area = changed & buffer.rect();
        return true;
    }

    // Coverage of the pen's or eraser's kind, as the renderer numbers them.
    int curveIndex() const
    {
        return toolKind == Tool::Draw ? int(penType) : int(eraserType) + 3;
    }

    const DrawingTool* drawingTool() const { return qobject_cast<const DrawingTool*>(tool.get()); }

    void takeTool(Tool* original)
    {
        tool = cloneTool(original);
        if (!tool)
            return;
        toolKind = tool->type();
        if (auto* pen = qobject_cast<const PenTool*>(tool.get()))
            penType = pen->penType();
        if (auto* eraser = qobject_cast<const EraserTool*>(tool.get()))
            eraserType = eraser->eraserType();
    }
};

SingleStroke::SingleStroke(Tool* tool) : d(std::make_unique<SingleStrokePrivate>())
{
    d->takeTool(tool);
}

SingleStroke::SingleStroke(const QSize& size, Tool* tool) : d(std::make_unique<SingleStrokePrivate>())
{
    d->takeTool(tool);
    if (size.width() > 0 && size.height() > 0) {
        d->buffer = BlankCoverage::make(size);
        d->bufferBlank = true;
    }
}

SingleStroke::SingleStroke(const SingleStroke& other)
    : Stroke(other), d(std::make_unique<SingleStrokePrivate>(*other.d))
{
}

SingleStroke::~SingleStroke() = default;

std::unique_ptr<Stroke> SingleStroke::clone() const
{
    return std::make_unique<SingleStroke>(*this);
}

double SingleStroke::opacityAtPressure(double pressure) const
{
    const DrawingTool* tool = d->drawingTool();
    return tool ? tool->opacityAtPressure(pressure) : 0.0;
}

double SingleStroke::radiusAtPressure(double pressure) const
{
    const DrawingTool* tool = d->drawingTool();
    return tool ? tool->radiusAtPressure(pressure) : 0.0;
}

void SingleStroke::addPoint(GuidePoint&& point)
{
    d->guidePoints.append(std::move(point));
    buildSegments(FollowFraction);
}

void SingleStroke::addPoint()
{
    buildSegments(FollowFraction);
}

void SingleStroke::addPoint(GuidePoint&& point, QPointF direction)
{
    const QPointF p = point.position;
    const QLineF startTangent(p, 2.0 * p - direction);
    addPoint(std::move(point));
    if (!d->resultPoints.isEmpty() && startTangent.length() > 5.0)
        d->resultPoints.last().tangent = startTangent;
}

void SingleStroke::addPoint(QPointF position, double pressure, unsigned long time)
{
    GuidePoint point;
    point.position = position;
    point.pressure = pressure;
    point.time = time;
    addPoint(std::move(point));
}

void SingleStroke::addEndPoint()
{
    buildSegments(EndFollowFraction);
}

void SingleStroke::appendSegment(std::shared_ptr<Segment> segment, const ResultPoint& reached)
{
    d->bounds |= segment->boundingRect();
    d->segments.append(std::move(segment));
    d->resultPoints.append(reached);
}

void SingleStroke::buildSegments(double t)
{
    if (d->guidePoints.isEmpty() || !d->drawingTool())
        return;
    const GuidePoint g = d->guidePoints.constLast();

    if (d->resultPoints.isEmpty()) {
        appendSegment(std::make_shared<PointSegment>(g.position, opacityAtPressure(g.pressure),
                                                     radiusAtPressure(g.pressure)),
                      ResultPoint{g.position, g.pressure, QLineF()});
        return;
    }

    const ResultPoint r = d->resultPoints.constLast();
    const double a = r.tangent.angleTo(QLineF(r.position, g.position));

    if (a < 1.0 || a > 359.0) {
        appendLineSegment(t);
        return;
    }

    // The first piece of a stroke with a start tangent turns too sharply to
    // follow it: it starts straight, and its round cap replaces the dot.
    if (d->resultPoints.size() == 1 && a > 45.0 && a < 315.0) {
        if (appendLineSegment(t)) {
            d->segments.removeFirst();
            // Counted from the front, as the dot the renderer may still be
            // drawing: taken back, it would count the line as drawn.
            for (int* counted : {&d->rasterisedSegments, &d->reportedSegments, &d->renderingUpTo})
                if (*counted > 0)
                    --*counted;
        }
        return;
    }

    if (a > 90.0 && a < 270.0) {
        // A corner: straight to where the pen turned, then on from there.
        if (d->guidePoints.size() < 2) {
            appendLineSegment(t);
            return;
        }
        const GuidePoint c = d->guidePoints.at(d->guidePoints.size() - 2);
        appendSegment(std::make_shared<LineSegment>(
                          r.position, c.position, opacityAtPressure(r.pressure),
                          opacityAtPressure(c.pressure), radiusAtPressure(r.pressure),
                          radiusAtPressure(c.pressure)),
                      ResultPoint{c.position, c.pressure, QLineF()});
        appendLineSegment(t);
        return;
    }

    const Circle circle(r.position, g.position, r.tangent);
    if (circle.isNull()) {
        appendLineSegment(t);
        return;
    }
    const bool clockwise = a > 180.0;
    const QPointF centre = circle.centre();
    auto w = [&centre](const QPointF& q) {
        return QPointF(centre.y() - q.y(), -(centre.x() - q.x()));
    };
    const QLineF tangentAtGuide(g.position,
                                clockwise ? g.position + w(g.position) : g.position - w(g.position));
    const double b = r.tangent.angleTo(tangentAtGuide);
    const double turn = clockwise ? t * (360.0 - b) : t * b;

    QLineF radial(centre, r.position);
    radial.setAngle(clockwise ? radial.angle() - turn : radial.angle() + turn);
    const QPointF n = radial.p2();
    if (distance(r.position, n) < 1.0)
        return;

    const double q = r.pressure + t * (g.pressure - r.pressure);
    const QLineF tangent(n, clockwise ? n + w(n) : n - w(n));
    appendSegment(std::make_shared<ArcSegment>(circle, r.position, n, clockwise,
                                               opacityAtPressure(r.pressure), opacityAtPressure(q),
                                               radiusAtPressure(r.pressure), radiusAtPressure(q)),
                  ResultPoint{n, q, tangent});
}

bool SingleStroke::appendLineSegment(double t)
{
    const ResultPoint r = d->resultPoints.constLast();
    const GuidePoint g = d->guidePoints.constLast();
    const QPointF n = r.position + t * (g.position - r.position);
    if (distance(r.position, n) < 1.0)
        return false;
    const double q = r.pressure + t * (g.pressure - r.pressure);
    appendSegment(std::make_shared<LineSegment>(r.position, n, opacityAtPressure(r.pressure),
                                                opacityAtPressure(q), radiusAtPressure(r.pressure),
                                                radiusAtPressure(q)),
                  ResultPoint{n, q, QLineF(n, 2.0 * n - r.position)});
    return true;
}

QRect SingleStroke::drawLastSegmentToBuffer() const
{
    rasterisePendingSegments();
    return takeChangedRect();
}

QRect SingleStroke::takeChangedRect() const
{
    if (d->buffer.isNull() || d->segments.isEmpty())
        return QRect();

    const int count = int(d->segments.size());
    const int first = std::clamp(d->reportedSegments, 0, count);
    QRect changed;
    // Nothing new: the pen may still have moved, so the last segment's area
    // is repainted as before.
    for (int i = std::min(first, count - 1); i < count; ++i)
        changed |= d->segments.at(i)->boundingRect().adjusted(-1, -1, 1, 1);
    d->reportedSegments = count;

    const QRect pen = QRectF(d->guidePoints.isEmpty() ? QPointF() : d->guidePoints.constLast().position,
                             QSizeF(-1.0, -1.0))
                          .normalized()
                          .toAlignedRect()
                          .adjusted(-3, -3, 3, 3);
    return (changed | pen | d->dottedLineRect | std::exchange(d->rendered, QRect())) & d->buffer.rect();
}

void SingleStroke::rasterisePendingSegments() const
{
    // What the renderer draws already, then what came since, each waited
    // for.
    for (int round = 0; round < 2; ++round) {
        rasteriseInBackground();
        d->takeRendering(true);
    }
}

void SingleStroke::rasteriseInBackground() const
{
    if (d->buffer.isNull())
        return;
    OffscreenRenderer* renderer = OffscreenRenderer::instance();
    if (renderer->wouldWait()) {
        renderer->startDeferredInBackground();
        return;
    }
    // One drawing at a time: the segments since wait for the one under way.
    if (!d->takeRendering(false))
        return;
    OffscreenRenderer::Vertices vertices;
    QRect area;
    if (!d->collectPending(&vertices, &area))
        return;
    const int count = int(d->segments.size());
    QImage scratch(area.size(), QImage::Format_Alpha8);
    if (area.isEmpty() || scratch.isNull()) {
        d->rasterisedSegments = count;
        return;
    }
    scratch.fill(0);
    d->renderingUpTo = count;
    d->renderingArea = area;
    d->rendering = renderer->renderLater(std::move(scratch), d->curveIndex(), area.topLeft(), 1.0f,
                                         QRect(QPoint(0, 0), area.size()),
                                         QTransform::fromTranslate(-area.left(), -area.top()),
                                         std::move(vertices));
    // Drawn at once where the renderer cannot draw in the background.
    d->takeRendering(false);
}

bool SingleStroke::hasPendingSegments() const
{
    return !d->buffer.isNull() && d->rasterisedSegments < int(d->segments.size());
}

bool SingleStroke::isRendering() const
{
    return d->rendering && !d->rendering->isDone();
}

QRect SingleStroke::draw(QImage& target, const QRect& rect, const QTransform& transform,
                         const QPoint& textureOffset, double renderScale) const
{
    if (d->segments.isEmpty())
        return QRect();
    if (!transform.mapToPolygon(boundingRect()).intersects(QPolygon(rect)))
        return QRect();

    SegmentVertices source(d->segments, transform, rect);
    OffscreenRenderer* renderer = OffscreenRenderer::instance();
    if (d->toolKind == Tool::Draw)
        renderer->renderPenStroke(target, d->penType, textureOffset, float(renderScale), rect,
                                  transform, source);
    else
        renderer->renderEraserStroke(target, d->eraserType, textureOffset, float(renderScale),
                                     rect, transform, source);
    return rect;
}

QRect SingleStroke::drawDottedLineFromLastResultToGuide(QPainter* painter, const QColor& colour,
                                                        const QRect& clip, double width) const
{
    if (!painter || d->guidePoints.isEmpty() || d->resultPoints.isEmpty() || !d->drawingTool())
        return QRect();

    const GuidePoint& guide = d->guidePoints.constLast();
    const QLineF line(guide.position, d->resultPoints.constLast().position);

    painter->save();
    QPen pen = painter->pen();
    QColor penColour = colour;
    penColour.setAlphaF(float(std::clamp(opacityAtPressure(guide.pressure), 0.0, 1.0)));
    pen.setColor(penColour);
    pen.setWidthF(2.0 * width);
    pen.setStyle(Qt::DotLine);
    painter->setPen(pen);
    painter->drawLine(line);
    painter->restore();

    const int grow = int(2.0 * width);
    d->dottedLineRect = QRectF(line.p1(), line.p2())
                            .normalized()
                            .toAlignedRect()
                            .adjusted(-grow, -grow, grow, grow);
    return d->dottedLineRect & clip;
}

QPainterPath SingleStroke::toPainterPath() const
{
    QPainterPath path;
    if (d->segments.isEmpty())
        return path;
    d->segments.constFirst()->startPainterPath(path);
    for (const std::shared_ptr<Segment>& segment : d->segments)
        segment->addToPainterPath(path);
    return path;
}

bool SingleStroke::isValid() const
{
    return !d->guidePoints.isEmpty();
}

bool SingleStroke::isSinglePoint() const
{
    return d->guidePoints.size() == 1;
}

bool SingleStroke::isTooCloseToLastGuidePoint(const QPointF& position) const
{
    if (d->guidePoints.isEmpty())
        return false;
    const QPointF delta = position - d->guidePoints.constLast().position;
    return QPointF::dotProduct(delta, delta) < 1.0;
}

bool SingleStroke::isPen() const
{
    return d->toolKind == Tool::Draw;
}

bool SingleStroke::isEraser() const
{
    return d->toolKind == Tool::Erase;
}

bool SingleStroke::isEmpty() const
{
    return segmentCount() == 0;
}

qsizetype SingleStroke::segmentCount() const
{
    return d->summary ? d->summarySegments : d->segments.size();
}

QRect SingleStroke::boundingRect() const
{
    return d->bounds.adjusted(-1, -1, 1, 1);
}

Stroke::GuidePoint SingleStroke::lastGuidePoint() const
{
    return d->guidePoints.isEmpty() ? GuidePoint() : d->guidePoints.constLast();
}

const QImage& SingleStroke::buffer() const
{
    return d->buffer;
}

void SingleStroke::releaseBuffer()
{
    d->buffer = QImage();
    d->rendering.reset();
}

bool SingleStroke::clipInsidePath(QPainterPath path)
{
    if (d->segments.isEmpty() || !path.contains(QRectF(boundingRect())))
        return false;
    d->segments.clear();
    d->forgetSegmentCounts();
    return true;
}

void SingleStroke::clipOutsidePath(QPainterPath path)
{
    const QRectF rect(boundingRect());
    if (path.contains(rect) || path.intersects(rect))
        return;
    d->segments.clear();
    d->forgetSegmentCounts();
    d->bounds = QRect();
}

void SingleStroke::serialize(QDataStream& stream) const
{
    const bool pen = isPen();
    stream << pen << qint32(pen ? int(d->penType) : int(d->eraserType));
    stream << d->bounds;
    stream << qint32(d->guidePoints.size());
    for (const GuidePoint& point : d->guidePoints)
        stream << point;
    stream << qint32(d->segments.size());
    for (const std::shared_ptr<Segment>& segment : d->segments)
        Segment::write(stream, *segment);
}

const QList<Stroke::GuidePoint>& SingleStroke::guidePoints() const
{
    return d->guidePoints;
}

const QList<SingleStroke::ResultPoint>& SingleStroke::resultPoints() const
{
    return d->resultPoints;
}

const QList<std::shared_ptr<Segment>>& SingleStroke::segments() const
{
    return d->segments;
}

const Tool* SingleStroke::tool() const
{
    return d->tool.get();
}

Tool::PenType SingleStroke::penType() const
{
    return d->penType;
}

Tool::EraserType SingleStroke::eraserType() const
{
    return d->eraserType;
}

namespace {

// The stream form of a stroke read straight from the bytes of the buffer a
// stream reads, the way QDataStream reads it (byte order, precision, status
// that keeps its first failure), without a call per number; or, from any
// other device, through the stream itself.
class FormInput
{
public:
    explicit FormInput(QDataStream& stream)
        : m_stream(stream)
        , m_bigEndian(stream.byteOrder() == QDataStream::BigEndian)
        , m_single(stream.floatingPointPrecision() == QDataStream::SinglePrecision)
    {
        auto* const buffer = qobject_cast<QBuffer*>(stream.device());
        if (buffer && stream.status() == QDataStream::Ok && stream.version() > 1
            && buffer->isReadable() && !buffer->isTextModeEnabled()) {
            m_buffer = buffer;
            QByteArray const& data = buffer->data();
            m_begin = reinterpret_cast<uchar const*>(data.constData());
            m_at = m_begin + buffer->pos();
            m_end = m_begin + data.size();
        }
    }
    FormInput(FormInput const&) = delete;
    FormInput& operator=(FormInput const&) = delete;
    // The buffer stands after what was read.
    ~FormInput()
    {
        if (m_buffer)
            m_buffer->seek(m_at - m_begin);
    }

    bool ok() const { return m_stream.status() == QDataStream::Ok; }
    void corrupt() { m_stream.setStatus(QDataStream::ReadCorruptData); }
    bool direct() const { return m_buffer != nullptr; }
    qsizetype remaining() const { return direct() ? m_end - m_at : -1; }
    int realSize() const { return m_single ? 4 : 8; }

    qint8 int8()
    {
        if (!direct())
            return streamed<qint8>();
        if (!take(1))
            return 0;
        return qint8(m_at[-1]);
    }
    qint32 int32()
    {
        if (!direct())
            return streamed<qint32>();
        if (!take(4))
            return 0;
        return qint32(word32(m_at - 4));
    }
    double real()
    {
        if (!direct())
            return streamed<double>();
        if (m_single) {
            if (!take(4))
                return 0.0;
            quint32 const bits = word32(m_at - 4);
            float value;
            std::memcpy(&value, &bits, 4);
            return value;
        }
        if (!take(8))
            return 0.0;
        quint64 const bits = m_bigEndian ? qFromBigEndian<quint64>(m_at - 8)
                                         : qFromLittleEndian<quint64>(m_at - 8);
        double value;
        std::memcpy(&value, &bits, 8);
        return value;
    }
    QPointF point()
    {
        double const x = real();
        double const y = real();
        return QPointF(x, y);
    }
    QRect rect()
    {
        if (!direct())
            return streamed<QRect>();
        qint32 const x1 = int32();
        qint32 const y1 = int32();
        qint32 const x2 = int32();
        qint32 const y2 = int32();
        return ok() ? QRect(QPoint(x1, y1), QPoint(x2, y2)) : QRect();
    }
    // Only when direct(): looks ahead without reading.
    uchar const* at() const { return m_at; }
    uchar const* end() const { return m_end; }
    quint32 word32(uchar const* at) const
    {
        return m_bigEndian ? qFromBigEndian<quint32>(at) : qFromLittleEndian<quint32>(at);
    }

private:
    // A value read through the stream itself, from a device that is no
    // buffer.
    template <typename Value>
    Value streamed()
    {
        Value value{};
        m_stream >> value;
        return value;
    }

    bool take(qsizetype size)
    {
        if (!ok())
            return false;
        if (m_end - m_at < size) {
            // QDataStream reads what is there before it finds too little.
            m_at = m_end;
            m_stream.setStatus(QDataStream::ReadPastEnd);
            return false;
        }
        m_at += size;
        return true;
    }

    QDataStream& m_stream;
    bool m_bigEndian;
    bool m_single;
    QBuffer* m_buffer = nullptr;
    uchar const* m_begin = nullptr;
    uchar const* m_at = nullptr;
    uchar const* m_end = nullptr;
};

// Segments of one stroke kept together: one block of memory per stroke and
// kind instead of one per segment.
struct SegmentBlock
{
    std::vector<PointSegment> points;
    std::vector<LineSegment> lines;
    std::vector<ArcSegment> arcs;
};

// Bytes of a segment's form after its kind code: Segment::deSerialize reads
// these numbers (and an arc's one byte of direction).
int segmentReals(qint32 kind)
{
    switch (kind) {
    case Segment::Point:
        return 4;
    case Segment::Line:
        return 8;
    case Segment::Arc:
        return 11;
    default:
        return -1;
    }
}

// How many segments of each kind the count that follows would give, counted
// ahead in the bytes without reading them; zero counts when the input is not
// direct.
void countKinds(FormInput const& in, qint32 count, qsizetype counts[3])
{
    counts[0] = counts[1] = counts[2] = 0;
    if (!in.direct())
        return;
    uchar const* at = in.at();
    for (qint32 i = 0; i < count && in.end() - at >= 4; ++i) {
        qint32 const kind = qint32(in.word32(at));
        at += 4;
        int const reals = segmentReals(kind);
        if (reals < 0)
            continue;
        qsizetype const size = qsizetype(reals) * in.realSize() + (kind == Segment::Arc ? 1 : 0);
        if (in.end() - at < size)
            break;
        at += size;
        ++counts[kind];
    }
}

} // namespace

void SingleStroke::read(QDataStream& stream, bool keepGeometry)
{
    SingleStrokePrivate& d = *this->d;
    d.guidePoints.clear();
    d.resultPoints.clear();
    d.segments.clear();
    d.summary = !keepGeometry;
    d.summarySegments = 0;
    d.forgetSegmentCounts();
    d.dottedLineRect = QRect();
    d.bounds = QRect();
    d.tool.reset();
    d.buffer = QImage();

    FormInput in(stream);
    bool const pen = in.int8() != 0;
    qint32 const kind = in.int32();
    QRect const bounds = in.rect();
    if (!in.ok())
        return;
    d.toolKind = pen ? Tool::Draw : Tool::Erase;
    // An unknown type falls back to the default look rather than reaching
    // the renderer as an out-of-range curve.
    if (pen) {
        d.penType = kind >= Tool::Pencil && kind <= Tool::Brush ? Tool::PenType(kind) : Tool::Marker;
        d.eraserType = Tool::Rubber;
    } else {
        d.eraserType = kind >= Tool::Kneaded && kind <= Tool::Vinyl ? Tool::EraserType(kind)
                                                                     : Tool::Rubber;
        d.penType = Tool::Marker;
    }
    if (!isPlausibleRect(bounds)) {
        in.corrupt();
        return;
    }
    d.bounds = bounds;

    // Counts are never trusted for allocation beyond the bytes there are:
    // each loop ends at the first failed read, so a damaged count cannot run
    // on past the data.
    qint32 const guideCount = in.int32();
    if (!in.ok())
        return;
    if (guideCount < 0) {
        in.corrupt();
        return;
    }
    if (keepGeometry && in.direct())
        d.guidePoints.reserve(std::min<qsizetype>(guideCount, in.remaining() / (3 * in.realSize())));
    for (qint32 i = 0; i < guideCount; ++i) {
        QPointF const position = in.point();
        double const pressure = in.real();
        if (!in.ok()) {
            d.guidePoints.clear();
            return;
        }
        if (!Stroke::isPlausibleCoordinate(position.x()) || !Stroke::isPlausibleCoordinate(position.y())
            || !std::isfinite(pressure)) {
            in.corrupt();
            d.guidePoints.clear();
            return;
        }
        if (keepGeometry)
            d.guidePoints.append(GuidePoint{position, pressure, 0});
    }

    qint32 const segmentCount = in.int32();
    if (!in.ok())
        return;
    if (segmentCount < 0) {
        in.corrupt();
        return;
    }
    std::shared_ptr<SegmentBlock> block;
    if (keepGeometry) {
        qsizetype counts[3];
        countKinds(in, segmentCount, counts);
        if (counts[0] + counts[1] + counts[2] > 0) {
            block = std::make_shared<SegmentBlock>();
            block->points.reserve(size_t(counts[0]));
            block->lines.reserve(size_t(counts[1]));
            block->arcs.reserve(size_t(counts[2]));
            d.segments.reserve(counts[0] + counts[1] + counts[2]);
        }
    }
    // A segment goes into its block while the block has room (it never
    // moves then), into a block of its own otherwise.
    auto const keep = [&](auto&& segment, auto* vector) {
        using Kind = std::decay_t<decltype(segment)>;
        if (vector && vector->size() < vector->capacity()) {
            vector->push_back(std::move(segment));
            d.segments.append(std::shared_ptr<Segment>(block, &vector->back()));
        } else {
            d.segments.append(std::make_shared<Kind>(std::move(segment)));
        }
    };
    for (qint32 i = 0; i < segmentCount; ++i) {
        qint32 const segmentKind = in.int32();
        if (!in.ok())
            return;
        if (segmentKind == Segment::Point) {
            QPointF const position = in.point();
            double const opacity = in.real();
            double const radius = in.real();
            if (!in.ok())
                return;
            if (!Segment::isPlausiblePoint(position) || !std::isfinite(opacity) || !Segment::isPlausibleRadius(radius)) {
                in.corrupt();
                return;
            }
            if (keepGeometry)
                keep(PointSegment(position, opacity, radius), block ? &block->points : nullptr);
        } else if (segmentKind == Segment::Line) {
            QPointF const p1 = in.point();
            QPointF const p2 = in.point();
            double const opacity1 = in.real();
            double const opacity2 = in.real();
            double const radius1 = in.real();
            double const radius2 = in.real();
            if (!in.ok())
                return;
            if (!Segment::isPlausiblePoint(p1) || !Segment::isPlausiblePoint(p2) || !std::isfinite(opacity1)
                || !std::isfinite(opacity2) || !Segment::isPlausibleRadius(radius1) || !Segment::isPlausibleRadius(radius2)) {
                in.corrupt();
                return;
            }
            if (keepGeometry)
                keep(LineSegment(p1, p2, opacity1, opacity2, radius1, radius2),
                     block ? &block->lines : nullptr);
        } else if (segmentKind == Segment::Arc) {
            QPointF const centre = in.point();
            double const circleRadius = in.real();
            QPointF const p1 = in.point();
            QPointF const p2 = in.point();
            bool const clockwise = in.int8() != 0;
            double const opacity1 = in.real();
            double const opacity2 = in.real();
            double const radius1 = in.real();
            double const radius2 = in.real();
            if (!in.ok())
                return;
            if (!Segment::isPlausiblePoint(centre) || !Segment::isPlausibleRadius(circleRadius) || !Segment::isPlausiblePoint(p1)
                || !Segment::isPlausiblePoint(p2) || !std::isfinite(opacity1) || !std::isfinite(opacity2)
                || !Segment::isPlausibleRadius(radius1) || !Segment::isPlausibleRadius(radius2)) {
                in.corrupt();
                return;
            }
            if (keepGeometry)
                keep(ArcSegment(Circle(centre, circleRadius), p1, p2, clockwise, opacity1, opacity2,
                                radius1, radius2),
                     block ? &block->arcs : nullptr);
        } else {
            // An unknown kind reads as nothing with the stream still fine:
            // skipped.
            continue;
        }
        ++d.summarySegments;
    }
}

QDataStream& operator>>(QDataStream& stream, SingleStroke& stroke)
{
    stroke.read(stream, true);
    return stream;
}

} // namespace Model
