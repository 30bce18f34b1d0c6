/*
 * Turns a tool's size and opacity ranges, given as percentages of adjustable limits, into the
 * width and opacity values that map pen pressure to a stroke's radius and opacity. Each range
 * setter clamps its input, stores the percentages, derives the values and emits a change signal.
 * The increase/decrease steps keep a second, unclamped pair of percentages that survives clamping,
 * so stepping out and back returns to the same range. Cursors are built lazily: a change only
 * marks the cursor stale, and it is repainted when asked for or when a listener is connected to
 * cursorChanged.
 */
#include "tools/DrawingTool.h"

#include "settings/Settings.h"
#include "tools/Cursor.h"

#include <QMetaMethod>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSvgRenderer>
#include <QtMath>

#include <cmath>

namespace Model {

// Private state of a DrawingTool; every field except the cursor cache and the opacity artwork is
// derived or set through the tool's range setters.
class DrawingToolData
{
public:
    // Radii, not diameters: setSizeRangePercent halves the limits when it derives them, and
    // radiusAtPressure returns minimumWidth at pressure 0 and minimumWidth + widthRange at
    // pressure 1.
    double minimumWidth = 0.5;
    double widthRange = 4.5;
    double minimumOpacity = 0.0;
    double opacityRange = 1.0;

    // Last cursor built by makeCursor; it is only valid while cursorStale is false.
    QCursor cursor;
    // The cursor is made again only when it is asked for: the start-up sets
    // the sizes of every tool, each of which would paint a cursor.
    bool cursorStale = false;
    // Fixed-size cursors loaded once by prepareCursor for the tool's type and returned as they are
    // when the settings ask for a small fixed cursor.
    QCursor fixedFaintCursor;
    QCursor fixedOpaqueCursor;

    // The range as last applied, after clamping: max within 0..100 and min within 0..max.
    double sizeMinPercent = 0.0;
    double sizeMaxPercent = 100.0;
    double opacityMinPercent = 0.0;
    double opacityMaxPercent = 100.0;

    // Bounds that the percentages are taken within; setSizeRangeLimits keeps them within 0.5..180
    // and setOpacityRangeLimits within 0..1.
    double sizeLowerLimit = 0.5;
    double sizeUpperLimit = 180.0;
    double opacityLowerLimit = 0.0;
    double opacityUpperLimit = 1.0;

    // Unclamped percentages the step functions work on; they are used only while the matching
    // Active flag is set, which any direct range change clears.
    double incDecSizeMinPercent = 0.0;
    double incDecSizeMaxPercent = 100.0;
    bool incDecSizeActive = false;
    double incDecOpacityMinPercent = 0.0;
    double incDecOpacityMaxPercent = 100.0;
    bool incDecOpacityActive = false;

    // Made when the opacity cursor is first painted: strokes clone their tool,
    // and most clones never show a cursor.
    mutable std::unique_ptr<QSvgRenderer> opacityRenderer;

    // Loads the opacity cursor artwork on first use and keeps it for later calls.
    QSvgRenderer& opacityArtwork() const
    {
        if (!opacityRenderer)
            opacityRenderer = std::make_unique<QSvgRenderer>(
                QStringLiteral(":/pointers/pointer-opacity.svg"));
        return *opacityRenderer;
    }
};

namespace {

// Reciprocals (0.8 x 1.25 = 1), so one shrink step undoes one grow step exactly.
constexpr double shrinkFactor = 0.8;
constexpr double growFactor = 1.25;

// Clamps into [low, high]; a NaN goes to the lower bound so that a bad request
// never reaches the stroke mapping.
double clampTo(double value, double low, double high)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also takes the
    // lower bound.
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// The largest drawn cursor diameter in device pixels (512 logical pixels).
// Deep zoom on a wide brush would otherwise ask for a pixmap of gigabytes on
// every range change; a cursor that large no longer fits any screen anyway.
constexpr double maximumCursorExtent = 1024.0;

// 2 x diameter x scale, kept within 0..maximumCursorExtent; NaN counts as 0.
double cursorExtent(double diameter, double scale)
{
    const double extent = 2.0 * diameter * scale;
    // Catches both negative values and NaN, which fails the comparison.
    if (!(extent > 0.0))
        return 0.0;
    return extent < maximumCursorExtent ? extent : maximumCursorExtent;
}

// Rounds half away from zero, as the cursor geometry is defined.
int roundHalfAway(double value)
{
    return int(std::round(value));
}

// Steps are taken around -4 rather than 0 so that a range at 0 % still grows.
double stepped(double percent, double factor)
{
    // For example, growing 0 % gives 4 x 1.25 - 4 = 1 %, growing 100 % gives 126 %, and shrinking
    // 126 % gives 130 x 0.8 - 4 = 100 % again.
    return (percent + 4.0) * factor - 4.0;
}

} // namespace

// Only the fixed cursors are loaded here; the adaptive cursor stays a default QCursor until
// updateCursor marks it stale.
DrawingTool::DrawingTool(Tool::Type type, QObject* parent)
    : Tool(type, parent)
    , d(std::make_unique<DrawingToolData>())
{
    prepareCursor(type);
}

DrawingTool::~DrawingTool() = default;

QCursor DrawingTool::cursor() const
{
    // Rebuilt here rather than in updateCursor, so that many range changes in a row paint only one
    // cursor.
    if (d->cursorStale) {
        d->cursor = makeCursor();
        d->cursorStale = false;
    }
    return d->cursor;
}

void DrawingTool::refreshCursor()
{
    updateCursor();
}

double DrawingTool::minimumWidth() const
{
    return d->minimumWidth;
}

double DrawingTool::widthRange() const
{
    return d->widthRange;
}

double DrawingTool::minimumOpacity() const
{
    return d->minimumOpacity;
}

double DrawingTool::opacityRange() const
{
    return d->opacityRange;
}

double DrawingTool::radiusAtPressure(double pressure) const
{
    // Exponential in pressure: 100^p - 1 runs from 0 to 99, so p = 0.5 gives (10 - 1) / 99, about
    // 9 % of the range; with 0.5 and 4.5 that is a radius of about 0.91.
    return d->minimumWidth + d->widthRange * (qPow(100.0, pressure) - 1.0) / 99.0;
}

double DrawingTool::opacityAtPressure(double pressure) const
{
    // Linear in pressure; with a range of 20 %..80 % of limits 0..1 this gives 0.2 + 0.6 x 0.5 =
    // 0.5 at half pressure.
    return d->minimumOpacity + d->opacityRange * pressure;
}

double DrawingTool::sizeMinPercent() const
{
    return d->sizeMinPercent;
}

double DrawingTool::sizeMaxPercent() const
{
    return d->sizeMaxPercent;
}

double DrawingTool::opacityMinPercent() const
{
    return d->opacityMinPercent;
}

double DrawingTool::opacityMaxPercent() const
{
    return d->opacityMaxPercent;
}

double DrawingTool::sizeLowerLimit() const
{
    return d->sizeLowerLimit;
}

double DrawingTool::sizeUpperLimit() const
{
    return d->sizeUpperLimit;
}

double DrawingTool::opacityLowerLimit() const
{
    return d->opacityLowerLimit;
}

double DrawingTool::opacityUpperLimit() const
{
    return d->opacityUpperLimit;
}

bool DrawingTool::isIncDecSizeActive() const
{
    return d->incDecSizeActive;
}

bool DrawingTool::isIncDecOpacityActive() const
{
    return d->incDecOpacityActive;
}

void DrawingTool::decreaseSizeRange()
{
    stepSizeRange(shrinkFactor);
}

void DrawingTool::increaseSizeRange()
{
    stepSizeRange(growFactor);
}

double DrawingTool::incDecSizeMinPercent() const
{
    // While no step is active this reports the applied range, so a caller sees one consistent pair
    // either way.
    return d->incDecSizeActive ? d->incDecSizeMinPercent : d->sizeMinPercent;
}

double DrawingTool::incDecSizeMaxPercent() const
{
    return d->incDecSizeActive ? d->incDecSizeMaxPercent : d->sizeMaxPercent;
}

void DrawingTool::setIncDecSizeRangePercent(double sizeMinPercent, double sizeMaxPercent)
{
    // The incoming values are kept unclamped as the step base, while setSizeRangePercent applies a
    // clamped copy.
    d->incDecSizeMinPercent = sizeMinPercent;
    d->incDecSizeMaxPercent = sizeMaxPercent;
    setSizeRangePercent(sizeMinPercent, sizeMaxPercent);
    // Must follow the call above, which clears the flag.
    d->incDecSizeActive = true;
}

void DrawingTool::setSizeRangePercent(double sizeMinPercent, double sizeMaxPercent)
{
    // Max is clamped first so that min can be bounded by it; a min above max becomes equal to max,
    // leaving a zero width range.
    const double maxPercent = clampTo(sizeMaxPercent, 0.0, 100.0);
    const double minPercent = clampTo(sizeMinPercent, 0.0, maxPercent);
    d->sizeMinPercent = minPercent;
    d->sizeMaxPercent = maxPercent;

    const double span = d->sizeUpperLimit - d->sizeLowerLimit;
    // For example, with limits 0.5..180 and 10 %..50 %, span is 179.5, minimumWidth is 0.5 x (0.5
    // + 17.95) = 9.225 and widthRange is 0.5 x 179.5 x 0.4 = 35.9.
    d->minimumWidth = 0.5 * (d->sizeLowerLimit + span * minPercent / 100.0);
    d->widthRange = 0.5 * span * (maxPercent - minPercent) / 100.0;

    // The cursor diameter follows the width range, so it is marked stale here.
    updateCursor();
    emit sizeRangeChanged(settingsName(), minPercent, maxPercent);
    // A direct change ends any step sequence; the step functions set the flag again after calling
    // this.
    d->incDecSizeActive = false;
}

void DrawingTool::decreaseOpacityRange()
{
    stepOpacityRange(shrinkFactor);
}

void DrawingTool::increaseOpacityRange()
{
    stepOpacityRange(growFactor);
}

double DrawingTool::incDecOpacityMinPercent() const
{
    return d->incDecOpacityActive ? d->incDecOpacityMinPercent : d->opacityMinPercent;
}

double DrawingTool::incDecOpacityMaxPercent() const
{
    return d->incDecOpacityActive ? d->incDecOpacityMaxPercent : d->opacityMaxPercent;
}

void DrawingTool::setIncDecOpacityRangePercent(double opacityMinPercent, double opacityMaxPercent)
{
    d->incDecOpacityMinPercent = opacityMinPercent;
    d->incDecOpacityMaxPercent = opacityMaxPercent;
    setOpacityRangePercent(opacityMinPercent, opacityMaxPercent);
    d->incDecOpacityActive = true;
}

void DrawingTool::setOpacityRangePercent(double opacityMinPercent, double opacityMaxPercent)
{
    const double maxPercent = clampTo(opacityMaxPercent, 0.0, 100.0);
    const double minPercent = clampTo(opacityMinPercent, 0.0, maxPercent);
    d->opacityMinPercent = minPercent;
    d->opacityMaxPercent = maxPercent;

    // With limits 0..1 each percent is 0.01 of opacity; with limits 0.2..0.6 it is 0.004.
    const double perPercent = (d->opacityUpperLimit - d->opacityLowerLimit) / 100.0;
    d->minimumOpacity = d->opacityLowerLimit + perPercent * minPercent;
    d->opacityRange = perPercent * (maxPercent - minPercent);

    // The cursor shows size only, so it stays as it is.
    emit opacityRangeChanged(settingsName(), minPercent, maxPercent);
    // As for size, a direct change ends any step sequence.
    d->incDecOpacityActive = false;
}

void DrawingTool::setSizeRangeLimits(double lowerLimit, double upperLimit)
{
    // The upper limit is clamped first so that the lower one can be bounded by it; the stored
    // percentages are then applied again so that the widths follow the new limits.
    const double upper = clampTo(upperLimit, 0.5, 180.0);
    d->sizeLowerLimit = clampTo(lowerLimit, 0.5, upper);
    d->sizeUpperLimit = upper;
    setSizeRangePercent(d->sizeMinPercent, d->sizeMaxPercent);
}

void DrawingTool::setOpacityRangeLimits(double lowerLimit, double upperLimit)
{
    // Same order as for size, with bounds 0..1; the stored percentages are reapplied against the
    // new limits.
    const double upper = clampTo(upperLimit, 0.0, 1.0);
    d->opacityLowerLimit = clampTo(lowerLimit, 0.0, upper);
    d->opacityUpperLimit = upper;
    setOpacityRangePercent(d->opacityMinPercent, d->opacityMaxPercent);
}

void DrawingTool::updateCursor()
{
    // Without a connected listener the cursor stays stale until cursor() is next called.
    d->cursorStale = true;
    // Only the current tool's cursor is followed and shown.
    if (isSignalConnected(QMetaMethod::fromSignal(&Tool::cursorChanged)))
        emit cursorChanged(cursor());
}

QCursor DrawingTool::makeCursor() const
{
    // Any state other than Usable shows a shared state cursor, whatever the ranges are.
    switch (state()) {
    case Forbidden:
        return Cursor::m_cursorForbidden;
    case LayerNotVisible:
        return Cursor::m_cursorLayerNotVisible;
    case LayerOpacityZero:
        return Cursor::m_cursorLayerOpacityZero;
    case Usable:
        break;
    }
    const Settings* settings = Settings::instance();
    const bool faint = settings->drawCursorOpacity() == KW::DrawCursorOpacity::Faint;
    // A fixed cursor ignores the ranges and the zoom level.
    if (settings->drawCursorType() == KW::DrawCursorType::FixedSmall)
        return faint ? d->fixedFaintCursor : d->fixedOpaqueCursor;
    // Diameters are twice the radii, so the cursor spans the smallest and largest stroke at the
    // current zoom.
    return createCursor(2.0 * d->minimumWidth, 2.0 * (d->minimumWidth + d->widthRange), m_zoomLevel,
                        faint);
}

QCursor DrawingTool::createCursorSizeMin(double minimumDiameter, double maximumDiameter,
                                         double scale) const
{
    return createAdjustmentCursorSize(minimumDiameter, maximumDiameter, scale,
                                      HighlightLowerSize);
}

QCursor DrawingTool::createCursorSizeMax(double minimumDiameter, double maximumDiameter,
                                         double scale) const
{
    return createAdjustmentCursorSize(minimumDiameter, maximumDiameter, scale,
                                      HighlightUpperSize);
}

QCursor DrawingTool::createCursorSizeMinMax(double minimumDiameter, double maximumDiameter,
                                            double scale) const
{
    return createAdjustmentCursorSize(minimumDiameter, maximumDiameter, scale,
                                      HighlightBothSizes);
}

QCursor DrawingTool::createCursorOpacityMinMax(double lowerOpacity, double upperOpacity) const
{
    QSvgRenderer& artwork = d->opacityArtwork();
    // Rendered at twice the artwork's size and given a device pixel ratio of 2 below, so it keeps
    // its logical size and stays sharp on high-density screens.
    QPixmap pixmap(artwork.defaultSize() * 2);
    pixmap.fill(Qt::transparent);

    const QString prefix = type() == Erase ? QStringLiteral("erase") : QStringLiteral("draw");
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(2.0, 2.0);
        // Draws one named SVG element at its own place in the artwork with the given opacity; the
        // ids are the prefix plus the part name.
        const auto renderElement = [&](const QString& part, double opacity) {
            const QString id = prefix + part;
            painter.setOpacity(opacity);
            artwork.render(&painter, id,
                           artwork.transformForElement(id).mapRect(artwork.boundsOnElement(id)));
        };
        renderElement(QStringLiteral("base"), 1.0);
        // The left part shows the lower opacity and the right part the upper one.
        renderElement(QStringLiteral("left"), lowerOpacity);
        renderElement(QStringLiteral("right"), upperOpacity);
    }
    const QPointF centre = calcCursorCenter(pixmap);
    pixmap.setDevicePixelRatio(2.0);
    return Model::createCursor(pixmap, centre);
}

QCursor DrawingTool::annotationCursor(double scale) const
{
    // Unlike makeCursor this takes the scale from the caller, always uses the opaque look and
    // ignores the tool's state.
    switch (Settings::instance()->drawCursorType()) {
    case KW::DrawCursorType::AdaptToSize:
        return createCursor(2.0 * d->minimumWidth, 2.0 * (d->minimumWidth + d->widthRange), scale,
                            false);
    case KW::DrawCursorType::FixedSmall:
        return d->fixedOpaqueCursor;
    }
    // Reached only for a cursor type not handled above.
    return cursor();
}

void DrawingTool::prepareCursor(Tool::Type type)
{
    // Every type other than Erase gets the drawing cursors.
    if (type == Erase) {
        d->fixedFaintCursor = Cursor::cursorFromSvgFileCenteredHotspot(
            QStringLiteral(":/pointers/pointer-eraseFixedFaint.svg"));
        d->fixedOpaqueCursor = Cursor::cursorFromSvgFileCenteredHotspot(
            QStringLiteral(":/pointers/pointer-eraseFixedOpaque.svg"));
    } else {
        d->fixedFaintCursor = Cursor::cursorFromSvgFileCenteredHotspot(
            QStringLiteral(":/pointers/pointer-drawFixedFaint.svg"));
        d->fixedOpaqueCursor = Cursor::cursorFromSvgFileCenteredHotspot(
            QStringLiteral(":/pointers/pointer-drawFixedOpaque.svg"));
    }
}

QCursor DrawingTool::fixedFaintCursor() const
{
    return d->fixedFaintCursor;
}

QCursor DrawingTool::fixedOpaqueCursor() const
{
    return d->fixedOpaqueCursor;
}

DrawingTool::CursorGeometry DrawingTool::cursorGeometry(double minimumDiameter,
                                                        double maximumDiameter, double scale,
                                                        int pixmapExtra)
{
    CursorGeometry geometry;
    geometry.maximumExtent = cursorExtent(maximumDiameter, scale);
    geometry.minimumExtent = cursorExtent(minimumDiameter, scale);
    // For example, a maximum diameter of 10 at scale 1.5 gives an extent of 30, so n = 30 and
    // outerDiameter = 28; n is at least 8.
    const int n = qMax(8, roundHalfAway(geometry.maximumExtent));
    // Rounded down to a multiple of 4 so that outerDiameter / 2 and pixmapSize / 2 are even and
    // the centre below falls on the same half pixel each time.
    geometry.outerDiameter = n - n % 4;
    geometry.armInner =
        qMax(4, qMin(roundHalfAway(geometry.minimumExtent) / 2, geometry.outerDiameter / 2));
    geometry.pixmapSize = geometry.outerDiameter + pixmapExtra;
    geometry.armOuter = qMax(20, geometry.pixmapSize / 2);
    // For a pixmap of 56 pixels the centre is at 28.5.
    geometry.centre = QPointF((geometry.pixmapSize + 1) / 2.0, (geometry.pixmapSize + 1) / 2.0);
    return geometry;
}

QPixmap DrawingTool::emptyCursorPixmap(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void DrawingTool::drawCrosshairArms(QPainter& painter, const CursorGeometry& geometry,
                                    double sideOffset)
{
    const QPointF c = geometry.centre;
    const double g = geometry.armInner;
    const double o = geometry.armOuter;
    // With an offset each arm becomes the two lines that flank it.
    const double sides[] = {-sideOffset, sideOffset};
    // An offset of zero draws each arm once; the second pass would only repeat the same lines.
    const int count = sideOffset == 0.0 ? 1 : 2;
    for (int i = 0; i < count; ++i) {
        const double s = sides[i];
        painter.drawLine(QPointF(c.x() + g, c.y() + s), QPointF(c.x() + o, c.y() + s));
        painter.drawLine(QPointF(c.x() - g, c.y() + s), QPointF(c.x() - o, c.y() + s));
        painter.drawLine(QPointF(c.x() + s, c.y() + g), QPointF(c.x() + s, c.y() + o));
        painter.drawLine(QPointF(c.x() + s, c.y() - g), QPointF(c.x() + s, c.y() - o));
    }
}

QCursor DrawingTool::paintAdjustmentCursorSize(double minimumDiameter, double maximumDiameter,
                                               double scale, AdjustmentHighlights highlight,
                                               bool withCrosshair)
{
    // 28 extra pixels leave room for the halo and the crosshair arms around the outer circle.
    const CursorGeometry geometry = cursorGeometry(minimumDiameter, maximumDiameter, scale, 28);
    const double outerRadius = roundHalfAway(geometry.maximumExtent / 2.0);
    const double innerRadius = roundHalfAway(geometry.minimumExtent / 2.0);
    const bool upper = highlight.testFlag(HighlightUpperSize);
    const bool lower = highlight.testFlag(HighlightLowerSize);
    const QPointF c = geometry.centre;

    QPixmap pixmap = emptyCursorPixmap(geometry.pixmapSize);
    {
        QPainter painter(&pixmap);

        // The ring that the stroke width sweeps through.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // Odd-even filling leaves the inner disc empty, so only the band between the smallest and
        // largest stroke is shaded.
        painter.setOpacity(0.25);
        QPainterPath ring;
        ring.setFillRule(Qt::OddEvenFill);
        ring.addEllipse(c, outerRadius, outerRadius);
        ring.addEllipse(c, innerRadius, innerRadius);
        painter.fillPath(ring, Qt::black);
        painter.restore();

        const auto circle = [&](const QColor& colour, double diameter, double opacity) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            // Source mode replaces what lies under the pen instead of blending with it, so where
            // circles overlap the one drawn later shows; this is why the drawing order below
            // matters.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.setOpacity(opacity);
            painter.setPen(QPen(colour, 2.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(c, diameter / 2.0, diameter / 2.0);
            painter.restore();
        };

        // White halos; the highlighted one on top.
        const auto outerHalo = [&] {
            circle(Qt::white, 2.0 * outerRadius + 4.0, upper ? 0.5 : 0.25);
        };
        const auto innerHalo = [&] {
            // Shrunk by 4 so that the inner halo lies inside the inner circle, never below a
            // diameter of 0.
            circle(Qt::white, qMax(0.0, 2.0 * innerRadius - 4.0), lower ? 0.5 : 0.25);
        };
        // The outer halo goes on top only when the upper size alone is highlighted; otherwise the
        // inner halo is drawn last.
        if (upper && !lower) {
            innerHalo();
            outerHalo();
        } else {
            outerHalo();
            innerHalo();
        }

        if (withCrosshair) {
            painter.save();
            painter.setOpacity(0.25);
            painter.setPen(QPen(Qt::black, 2.0));
            drawCrosshairArms(painter, geometry, 0.0);
            painter.restore();
        }

        // Black circles; the outer one first unless it is the highlighted end.
        const auto outerCircle = [&] {
            // At least 1 pixel across so that a zero maximum size still shows a mark.
            circle(Qt::black, qMax(1.0, 2.0 * outerRadius), upper ? 1.0 : 0.5);
        };
        const auto innerCircle = [&] { circle(Qt::black, 2.0 * innerRadius, lower ? 1.0 : 0.5); };
        if (upper) {
            innerCircle();
            outerCircle();
        } else {
            outerCircle();
            innerCircle();
        }
    }
    // Geometry is computed in device pixels at twice the logical size, so this ratio gives a
    // cursor of half the pixmap's logical extent.
    pixmap.setDevicePixelRatio(2.0);
    return Model::createCursor(pixmap, c);
}

// Copies ranges, percentages, limits and fixed cursors, but not the step state or the cached
// cursor; it neither marks the cursor stale nor emits a change signal.
void DrawingTool::copySettingsFrom(const DrawingTool& other)
{
    const DrawingToolData& o = *other.d;
    d->minimumWidth = o.minimumWidth;
    d->widthRange = o.widthRange;
    d->minimumOpacity = o.minimumOpacity;
    d->opacityRange = o.opacityRange;
    d->fixedFaintCursor = o.fixedFaintCursor;
    d->fixedOpaqueCursor = o.fixedOpaqueCursor;
    d->sizeMinPercent = o.sizeMinPercent;
    d->sizeMaxPercent = o.sizeMaxPercent;
    d->opacityMinPercent = o.opacityMinPercent;
    d->opacityMaxPercent = o.opacityMaxPercent;
    d->sizeLowerLimit = o.sizeLowerLimit;
    d->sizeUpperLimit = o.sizeUpperLimit;
    d->opacityLowerLimit = o.opacityLowerLimit;
    d->opacityUpperLimit = o.opacityUpperLimit;
}

void DrawingTool::stepSizeRange(double factor)
{
    // A new step sequence starts from the range as applied.
    if (!d->incDecSizeActive) {
        d->incDecSizeMinPercent = d->sizeMinPercent;
        d->incDecSizeMaxPercent = d->sizeMaxPercent;
    }
    // Shrinking stops once the upper end reached 0, growing once the lower end
    // reached 100; the range is applied again either way.
    const bool canStep = factor < 1.0 ? d->incDecSizeMaxPercent > 0.0
                                      : d->incDecSizeMinPercent < 100.0;
    // When stepping is blocked the range is still applied and the sequence stays active.
    if (canStep) {
        // The unclamped values may leave 0..100, such as 126 %; keeping them lets the opposite
        // step return to the previous range.
        d->incDecSizeMinPercent = stepped(d->incDecSizeMinPercent, factor);
        d->incDecSizeMaxPercent = stepped(d->incDecSizeMaxPercent, factor);
    }
    setSizeRangePercent(d->incDecSizeMinPercent, d->incDecSizeMaxPercent);
    // Set after setSizeRangePercent, which clears the flag.
    d->incDecSizeActive = true;
}

void DrawingTool::stepOpacityRange(double factor)
{
    if (!d->incDecOpacityActive) {
        d->incDecOpacityMinPercent = d->opacityMinPercent;
        d->incDecOpacityMaxPercent = d->opacityMaxPercent;
    }
    // Same rules as for size: shrinking needs an upper end above 0, growing a lower end below 100.
    const bool canStep = factor < 1.0 ? d->incDecOpacityMaxPercent > 0.0
                                      : d->incDecOpacityMinPercent < 100.0;
    if (canStep) {
        d->incDecOpacityMinPercent = stepped(d->incDecOpacityMinPercent, factor);
        d->incDecOpacityMaxPercent = stepped(d->incDecOpacityMaxPercent, factor);
    }
    setOpacityRangePercent(d->incDecOpacityMinPercent, d->incDecOpacityMaxPercent);
    // Set last, as setOpacityRangePercent clears it.
    d->incDecOpacityActive = true;
}

} // namespace Model
