/*
 * A frame timeline with two rows: a playhead knob on the upper row and a two-handled range slider
 * on the lower one, both inside a 26-pixel margin at each side. Each range end has a committed
 * value (rangeLower, rangeUpper) and a pending one (positionLower, positionUpper) that follows a
 * drag; in the same way, sliderPosition moves while value holds the committed frame. A press
 * hit-tests the part grabbed, and each move goes through handleMove, which updates the pending
 * values, emits the moved signals and places number bubbles. The release commits those values and
 * emits the changed and released signals. Limits bound the range, and the playhead stays between
 * rangeLower and one past maximum.
 */
#include "timeline/Timeline.h"

#include "canvas/TextBubble.h"
#include "settings/Settings.h"
#include "timeline/TimelinePrivate.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace UI {

namespace {
int rounded(double v)
{
    return int(std::lround(v));
}
} // namespace

Timeline::Private::Private(Timeline* q)
    : q(q)
    , knob(QStringLiteral(":/timeline/knob.svg"))
    , rangeLeft(QStringLiteral(":/timeline/rangeslider-left.svg"))
    , rangeMiddle(QStringLiteral(":/timeline/rangeslider-middle.svg"))
    , rangeRight(QStringLiteral(":/timeline/rangeslider-right.svg"))
{
}

void Timeline::Private::computeGeometry()
{
    // Every height, offset and size follows the UI scale fraction; the track ends use it too, so
    // they are recomputed after it.
    s = Model::Settings::instance()->UIScaleFraction();
    fixedHeight = int(60 * s);
    playheadY = 24.5 * s;
    rangeY = 46.5 * s;
    tickBaseY = int(24.5 * s - 2.5 * s);
    fontPixelSize = int(11 * s);
    penWidth = int(2 * s);
    computeWidthGeometry();
}

void Timeline::Private::computeWidthGeometry()
{
    // For example, width 452 at scale 1 gives playStart 30, playEnd 422, rangeStart 28 and
    // rangeEnd 423, so the range handles reach 1.5 units further out than the knob.
    const int trackWidth = q->width() - 52;
    playStart = int(26 + 4 * s);
    playEnd = int(26 + trackWidth - 4 * s);
    rangeStart = int(26 + 2.5 * s);
    rangeEnd = int(26 + trackWidth - 2.5 * s);
}

int Timeline::Private::clampPlayhead(int frame) const
{
    // The lower bound is applied last, so rangeLower wins if it lies above maximum + 1. With
    // rangeLower 10 and maximum 100, 150 gives 101 and 5 gives 10: the playhead may stand one
    // frame past the last.
    return std::max(std::min(frame, maximum + 1), rangeLower);
}

void Timeline::Private::reclampValue()
{
    // Pulls both playhead values back into bounds after a range or limit change, without emitting
    // valueChanged.
    const int c = clampPlayhead(value);
    if (value != c || sliderPosition != c) {
        value = sliderPosition = c;
        q->update();
    }
}

int Timeline::Private::clampToLimits(int frame) const
{
    // std::clamp needs minimum <= maximum, which setRangeLimits keeps.
    return std::clamp(frame, minimum, maximum);
}

std::pair<int, int> Timeline::Private::boundedRange(int lower, int upper) const
{
    int lo = clampToLimits(lower);
    int hi = clampToLimits(upper);
    if (lo > hi)
        std::swap(lo, hi);
    // An empty range is widened by one frame, downward unless that would leave the limits. With
    // limits 0..100, (5, 5) gives (4, 5), (0, 0) gives (0, 1) and (120, -3) gives (0, 100); lo ==
    // hi survives only when the limits are equal.
    if (lo == hi && minimum != maximum) {
        if (lo != minimum)
            --lo;
        else
            hi = minimum + 1;
    }
    return {lo, hi};
}

void Timeline::Private::commitRange(int lower, int upper, bool announce)
{
    const auto [lo, hi] = boundedRange(lower, upper);
    if (rangeLower == lo && positionLower == lo && rangeUpper == hi && positionUpper == hi)
        return;
    // Setting the pending ends too ends any difference a drag left.
    rangeLower = positionLower = lo;
    rangeUpper = positionUpper = hi;
    // Without announce the range changes silently, as when new limits squeeze it.
    if (announce)
        emit q->rangeChanged(lo, hi);
    reclampValue();
    q->update();
}

QRect Timeline::Private::playheadArea(int frame) const
{
    // Uses the range shown during a drag, so the area matches where the knob is painted; an empty
    // range repaints the whole widget.
    const auto [lo, hi] = shownRange();
    if (lo == hi)
        return q->rect();
    const int x = playheadPixel(frame, lo, hi);
    // cell is pixels per frame: a track of 30..422 with range 0..100 gives 393 / 100 = 3, so at
    // scale 1 half is max(2, 20) + 1 = 21 and the area is 43 pixels wide.
    const int cell = std::max(1, (playEnd - playStart + 1) / (hi - lo));
    // The knob's picture is 39 units square, 19 of them left of the frame,
    // from 6.5 to 45.5 units down; a pixel more each way for its edges.
    const int half = std::max(cell / 2 + 1, rounded(20 * s)) + 1;
    return QRect(x - half, 0, 2 * half + 1, rounded(46 * s) + 2);
}

void Timeline::Private::playheadMoved(int from)
{
    // A play moves the playhead at every frame: only the frame left and the
    // frame reached are painted again, not the ticks and numbers between. A
    // press may change more (the knob follows the mouse, the row shows the
    // range dragged).
    if (pressed != Nothing) {
        q->update();
        return;
    }
    // Refreshed first so both areas match the current width.
    computeWidthGeometry();
    q->update(playheadArea(from));
    q->update(playheadArea(sliderPosition));
}

int Timeline::Private::pixelOf(int frame, int lo, int hi, int start, int end)
{
    if (lo == hi)
        return start + (end - start) / 2;
    // With lo 0, hi 100 and the track 30..422, frame 50 maps to 30 + 196 = 226.
    const int clamped = std::clamp(frame, std::min(lo, hi), std::max(lo, hi));
    return start + QStyle::sliderPositionFromValue(lo, hi, clamped, std::max(0, end - start));
}

int Timeline::Private::frameAt(int x, int lo, int hi, int start, int end)
{
    if (lo == hi)
        return lo;
    // The inverse of pixelOf: x 226 on that track gives 50, and QStyle returns lo left of start
    // and hi right of end.
    return QStyle::sliderValueFromPosition(lo, hi, x - start, std::max(0, end - start));
}

std::pair<int, int> Timeline::Private::shownRange() const
{
    // While a part is pressed, its pending ends replace the committed ones.
    switch (pressed) {
    case LowerHandle: return {positionLower, rangeUpper};
    case RangeMiddle: return {positionLower, positionUpper};
    case UpperHandle: return {rangeLower, positionUpper};
    default: return {rangeLower, rangeUpper};
    }
}

Timeline::Private::Hit Timeline::Private::hitTest(QPoint p) const
{
    Hit hit;
    // The row whose centre line is nearer in y decides the part.
    if (std::abs(p.y() - rangeY) > std::abs(p.y() - playheadY)) {
        hit.part = Playhead;
        const QPoint knobCentre(playheadPixel(sliderPosition, rangeLower, rangeUpper), int(playheadY));
        const QPoint d = knobCentre - p;
        // grabOffset is set only within about 8 pixels of the knob's centre (squared distance
        // below 65). Elsewhere on the row it stays null, so the knob jumps to the pointer and the
        // tooltip gives only the general text.
        if (d.x() * d.x() + d.y() * d.y() < 65)
            hit.grabOffset = d;
        return hit;
    }
    const int L = rangePixel(rangeLower);
    const int U = rangePixel(rangeUpper);
    const int M = (L + U) / 2;
    const int x = p.x();
    // When the handles are under 2 pixels apart, M equals L, and distances are taken one pixel out
    // on either side. With L = U = 100, x 95 gives dL 4 against dU 6 and grabs the lower handle,
    // while at x 100 the two tie and the middle is grabbed.
    const int dL = std::abs(x - (L == M ? L - 1 : L));
    const int dU = std::abs((U == M ? U + 1 : U) - x);
    const int dM = std::abs(x - M);
    const int dy = int(rangeY) - p.y();
    // A handle is grabbed within 9 pixels when it is nearer than the other and at least 4 from the
    // middle. With L 100 and U 200, x 95 grabs the lower handle, x 120 the middle and x 250
    // nothing.
    if (dL < 9 && dL < dU && dM >= 4) {
        hit.part = LowerHandle;
        hit.grabOffset = QPoint(L - x, dy);
    } else if (dU < 9 && dU < dL && dM >= 4) {
        hit.part = UpperHandle;
        hit.grabOffset = QPoint(U - x, dy);
    } else if (dM >= 5 && !(x > L && x < U)) {
        hit.part = Nothing;
    } else {
        hit.part = RangeMiddle;
        hit.grabOffset = QPoint(L - x, dy);
        // The pixel width is kept so that a middle drag moves both handles together.
        hit.rangePixelWidth = U - L;
    }
    return hit;
}

void Timeline::Private::handleMove(QPointF position)
{
    const bool wasStarted = dragStarted;
    const QPointF travel = position - pressPosition;
    // Once the pointer has travelled the platform's drag distance (summed over x and y), the drag
    // stays started for the rest of the press; justStarted is true on that one move only.
    dragStarted |= std::abs(travel.x()) + std::abs(travel.y()) >= QApplication::startDragDistance();
    const bool justStarted = dragStarted && !wasStarted;
    // grabOffset keeps the grabbed part at the distance from the pointer it had at the press.
    const int X = rounded(position.x()) + grabOffset.x();

    switch (pressed) {
    case Playhead: {
        knobDragX = std::clamp(X, playStart, std::max(playStart, playEnd));
        const int f = frameAt(X, rangeLower, rangeUpper, playStart, playEnd);
        // sliderDragged carries the frame before it is clamped to the playhead's bounds.
        if (justStarted)
            emit q->sliderDragged(f);
        const int c = clampPlayhead(f);
        if (c != sliderPosition) {
            sliderPosition = c;
            emit q->sliderMoved(c);
            q->update();
        }
        // The playhead has no bubbles, so it returns before placeBubbles.
        return;
    }
    case LowerHandle: {
        // The lower handle can pass neither the upper handle's committed pixel nor the track's
        // start, and its frame can't pass rangeUpper.
        lowerDragX = std::max(std::min(X, rangePixel(rangeUpper)), rangeStart);
        const int f = std::min(clampToLimits(rangeFrameAt(lowerDragX)), rangeUpper);
        if (f != positionLower) {
            positionLower = f;
            emit q->rangeSliderMoved(f, positionUpper);
        }
        break;
    }
    case RangeMiddle: {
        // Holds the left end so the range's whole pixel width stays on the track; if the range is
        // wider than the track, rangeStart wins.
        lowerDragX = std::max(rangeStart, std::min(X, rangeEnd - rangePixelWidth));
        upperDragX = std::clamp(lowerDragX + rangePixelWidth, rangeStart, std::max(rangeStart, rangeEnd));
        const int f = rangeFrameAt(lowerDragX);
        int lo = clampToLimits(f);
        // Carries along the frame span of the pending ends; near either limit, clamping can
        // shorten it.
        int hi = clampToLimits(f + (positionUpper - positionLower));
        if (lo > hi)
            std::swap(lo, hi);
        if (lo != positionLower || hi != positionUpper) {
            positionLower = lo;
            positionUpper = hi;
            emit q->rangeSliderMoved(lo, hi);
        }
        break;
    }
    case UpperHandle: {
        // The mirror of the lower handle: it can pass neither rangeLower's pixel nor the track's
        // end.
        upperDragX = std::max(std::min(X, rangeEnd), rangePixel(rangeLower));
        const int f = std::max(clampToLimits(rangeFrameAt(upperDragX)), rangeLower);
        if (f != positionUpper) {
            positionUpper = f;
            emit q->rangeSliderMoved(positionLower, f);
        }
        break;
    }
    default:
        return;
    }
    placeBubbles();
    q->update();
}

void Timeline::Private::placeBubbles()
{
    // Only the dragged ends get bubbles, so a middle drag shows both.
    const bool lowerShown = pressed == LowerHandle || pressed == RangeMiddle;
    const bool upperShown = pressed == UpperHandle || pressed == RangeMiddle;
    lowerBubble->setNumber(positionLower);
    upperBubble->setNumber(positionUpper);
    auto rectFor = [this](TextBubble* bubble, int x) {
        const QSize size = bubble->bubbleSize();
        return QRect(x - (size.width() - 1) / 2, int(playheadY) - (size.height() - 1) / 2, size.width(),
                     size.height());
    };
    QRect lower = lowerShown ? rectFor(lowerBubble, lowerDragX) : QRect();
    QRect upper = upperShown ? rectFor(upperBubble, upperDragX) : QRect();
    // Bubbles may reach 3 pixels left of the track and 2 pixels right of it: at width 452, from 23
    // to 428.
    const int leftBound = 26 - 3;
    const int rightBound = 26 + (q->width() - 52) + 2;
    if (lowerShown && upperShown) {
        const int total = lower.width() + upper.width() + 3;
        // Bubbles closer than 5 pixels are pushed apart by half the overlap each: lower 90..119
        // and upper 110..139 overlap by 14 and move to 83..112 and 117..146.
        const int overlap = lower.right() + 5 - upper.left();
        if (overlap >= 1) {
            lower.translate(-(overlap / 2), 0);
            upper.translate(overlap - overlap / 2, 0);
        }
        // A pair too near either bound to fit is packed against that bound.
        if (upper.right() < leftBound + total) {
            lower.moveLeft(leftBound);
            upper.moveRight(leftBound + total);
        } else if (rightBound - total < lower.left()) {
            lower.moveLeft(rightBound - total);
            upper.moveRight(rightBound);
        }
    }
    // Then each bubble is kept within the bounds on its own.
    for (QRect* r : {&lower, &upper}) {
        if (r->isNull())
            continue;
        if (r->left() < leftBound)
            r->moveLeft(leftBound);
        if (r->right() > rightBound)
            r->moveRight(rightBound);
    }
    lowerBubble->setVisible(lowerShown);
    upperBubble->setVisible(upperShown);
    if (lowerShown)
        lowerBubble->setBubbleParams(lower, lowerDragX);
    if (upperShown)
        upperBubble->setBubbleParams(upper, upperDragX);
}

Timeline::Timeline(QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Private>(this))
{
    d->lowerBubble = new TextBubble(this);
    d->upperBubble = new TextBubble(this);
    d->lowerBubble->hide();
    d->upperBubble->hide();
    setFocusPolicy(Qt::NoFocus);
    setMinimumWidth(50);
    d->computeGeometry();
    setFixedHeight(d->fixedHeight);
}

Timeline::~Timeline() = default;

int Timeline::value() const { return d->value; }
int Timeline::sliderPosition() const { return d->sliderPosition; }
int Timeline::rangeLower() const { return d->rangeLower; }
int Timeline::rangeUpper() const { return d->rangeUpper; }
int Timeline::minimumLimit() const { return d->minimum; }
int Timeline::maximumLimit() const { return d->maximum; }

void Timeline::updateUISize()
{
    d->computeGeometry();
    setFixedHeight(d->fixedHeight);
    update();
    updateGeometry();
}

void Timeline::setValue(int value)
{
    // valueChanged goes out only on a real change, and only the old and new knob areas are
    // repainted.
    const int c = d->clampPlayhead(value);
    if (d->value == c && d->sliderPosition == c)
        return;
    const int left = d->sliderPosition;
    d->value = d->sliderPosition = c;
    emit valueChanged(c);
    d->playheadMoved(left);
}

void Timeline::setSliderPosition(int position)
{
    const int c = d->clampPlayhead(position);
    if (c == d->sliderPosition)
        return;
    const int left = d->sliderPosition;
    d->sliderPosition = c;
    // sliderMoved goes out only while the playhead is held; value stays until the release.
    if (d->pressed == Playhead)
        emit sliderMoved(c);
    d->playheadMoved(left);
}

void Timeline::setRange(int lower, int upper)
{
    d->commitRange(lower, upper, true);
}

void Timeline::setRangeLower(int lower)
{
    const int a = d->clampToLimits(lower);
    int l = a;
    // A lower end at or past the upper one is set one frame below it, or equal to it when
    // rangeUpper is at minimum. With minimum 0, rangeUpper 10 and lower 15 give 9; rangeUpper 0
    // and lower 3 give 0.
    if (a >= d->rangeUpper)
        l = d->rangeUpper == d->minimum ? d->rangeUpper : d->rangeUpper - 1;
    if (d->rangeLower == l && d->positionLower == l)
        return;
    d->rangeLower = d->positionLower = l;
    emit rangeChanged(l, d->rangeUpper);
    d->reclampValue();
    update();
}

void Timeline::setRangeUpper(int upper)
{
    const int a = d->clampToLimits(upper);
    int u = a;
    if (a <= d->rangeLower)
        u = d->rangeLower == d->maximum ? d->rangeLower : d->rangeLower + 1;
    if (d->rangeUpper == u && d->positionUpper == u)
        return;
    d->rangeUpper = d->positionUpper = u;
    emit rangeChanged(d->rangeLower, u);
    d->reclampValue();
    update();
}

// Moves only the pending ends, put in order and kept within the limits; rangeSliderMoved goes out
// only during a middle drag.
void Timeline::setRangePositions(int positionLower, int positionUpper)
{
    int lo = d->clampToLimits(positionLower);
    int hi = d->clampToLimits(positionUpper);
    if (lo > hi)
        std::swap(lo, hi);
    if (lo == d->positionLower && hi == d->positionUpper)
        return;
    d->positionLower = lo;
    d->positionUpper = hi;
    if (d->pressed == RangeMiddle)
        emit rangeSliderMoved(lo, hi);
}

void Timeline::setRangePositionLower(int positionLower)
{
    const int p = std::min(d->rangeUpper, d->clampToLimits(positionLower));
    if (p == d->positionLower)
        return;
    d->positionLower = p;
    if (d->pressed == LowerHandle)
        emit rangeSliderMoved(p, d->positionUpper);
}

void Timeline::setRangePositionUpper(int positionUpper)
{
    const int p = std::max(d->clampToLimits(positionUpper), d->rangeLower);
    if (p == d->positionUpper)
        return;
    d->positionUpper = p;
    if (d->pressed == UpperHandle)
        emit rangeSliderMoved(d->positionLower, p);
}

void Timeline::setRangeLimits(int min, int max)
{
    // A max below min is raised to it: (10, 5) gives limits 10 to 10.
    const int top = std::max(min, max);
    if (d->minimum == min && d->maximum == top)
        return;
    d->minimum = min;
    d->maximum = top;
    emit rangeLimitsChanged(min, top);
    // The range is squeezed into the new limits without rangeChanged.
    d->commitRange(d->rangeLower, d->rangeUpper, false);
    // A range that stayed the same may still leave the value outside the new bounds.
    d->reclampValue();
}

bool Timeline::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    d->computeWidthGeometry();
    const Private::Hit hit = d->hitTest(help->pos());
    QString text;
    switch (hit.part) {
    case Playhead:
        text = hit.grabOffset.isNull() ? tr("Timeline") : tr("Playhead at frame %1").arg(d->value);
        break;
    case LowerHandle: text = tr("Frame Range starts at frame %1").arg(d->rangeLower); break;
    case RangeMiddle: text = tr("Frame Range"); break;
    case UpperHandle: text = tr("Frame Range ends at frame %1").arg(d->rangeUpper); break;
    default: break;
    }
    // Away from every part the tooltip is hidden and the event marked ignored, though true is
    // still returned.
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
}

// Not calling QWidget's handler leaves key presses accepted, so they are not passed on to the
// parent.
void Timeline::keyPressEvent(QKeyEvent*)
{
}

void Timeline::mousePressEvent(QMouseEvent* event)
{
    // A widget resized while hidden gets its resize event only when shown.
    d->computeWidthGeometry();
    d->pressPosition = event->position();
    const QPoint p(rounded(event->position().x()), rounded(event->position().y()));
    const Private::Hit hit = d->hitTest(p);
    // The press position is kept for the drag threshold, and the hit part steers every later move.
    d->pressed = hit.part;
    d->grabOffset = hit.grabOffset;
    if (hit.part == RangeMiddle)
        d->rangePixelWidth = hit.rangePixelWidth;
    if (hit.part >= LowerHandle && hit.part <= UpperHandle)
        emit rangeSliderPressed();
    else if (hit.part == Playhead)
        emit sliderPressed();
    // The press counts as a first move, so a press on the playhead row away from the knob sets the
    // frame under the pointer at once. A press on no part is ignored there and goes to the parent.
    mouseMoveEvent(event);
}

void Timeline::mouseMoveEvent(QMouseEvent* event)
{
    if (d->pressed == Nothing) {
        event->ignore();
        return;
    }
    event->accept();
    d->handleMove(event->position());
}

void Timeline::mouseReleaseEvent(QMouseEvent* event)
{
    // The release position counts as the last move before the values are committed.
    d->handleMove(event->position());
    switch (d->pressed) {
    case Playhead: {
        // sliderReleased goes out even when the frame did not change.
        const int c = d->clampPlayhead(d->sliderPosition);
        if (d->value != c || d->sliderPosition != c) {
            d->value = d->sliderPosition = c;
            emit valueChanged(c);
        }
        emit sliderReleased(d->sliderPosition);
        break;
    }
    case LowerHandle:
        // Commits through setRangeLower and its rules for meeting the upper end.
        setRangeLower(d->positionLower);
        emit rangeSliderReleased();
        break;
    case RangeMiddle:
        d->commitRange(d->positionLower, d->positionUpper, true);
        emit rangeSliderReleased();
        break;
    case UpperHandle:
        setRangeUpper(d->positionUpper);
        emit rangeSliderReleased();
        break;
    default:
        break;
    }
    // Clearing pressed returns shownRange to the committed range and makes later moves ignored.
    d->pressed = Nothing;
    d->dragStarted = false;
    d->lowerBubble->hide();
    d->upperBubble->hide();
    update();
}

void Timeline::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    d->computeWidthGeometry();
}

} // namespace UI
