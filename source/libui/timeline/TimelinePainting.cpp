/*
 * Paints the timeline: a background, the current frame's column, ticks and frame numbers, the
 * playhead and range tracks, the playhead knob and the range slider with its grip lines.
 * paintEvent first has the private data recompute its width-dependent geometry, then reads every
 * position from it, mapping frames to pixels through playheadPixel on the upper row and rangePixel
 * on the lower. tickSteps picks the spacing of minor and major ticks from the row's pixel span and
 * its frame count. Ticks and numbers are laid out and drawn only where they meet the event's
 * region.
 */
#include "timeline/Timeline.h"

#include "timeline/TimelinePrivate.h"

#include <QPainter>
#include <QPaintEvent>

#include <cmath>

namespace UI {

namespace {

// std::lround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int rounded(double v)
{
    return int(std::lround(v));
}

// First multiple of step at or after lo.
qint64 firstMultiple(qint64 lo, qint64 step)
{
    // Division truncates toward zero, so for lo = 7 and step 5 q is 1 and the result is 10, while
    // for lo = -7 q is -1 and -5 already lies at or after lo. step must be positive.
    const qint64 q = lo / step;
    return (q * step < lo) ? (q + 1) * step : q * step;
}

// Grows a step alternately by 2 and by 2.5 (truncated), doubling first, while
// the ticks would stand closer than `minimumSpacing` pixels; never past the
// range's own length, which ends the loop whatever the spacing.
qint64 grow(qint64 step, double pixelsPerFrame, double minimumSpacing, qint64 length)
{
    bool doubling = true;
    // Steps run 1, 2, 5, 10, 25, 50 from 1: at 0.5 px per frame and a 10 px minimum the loop stops
    // at 25, the first giving 12.5 px.
    while (pixelsPerFrame * step < minimumSpacing && step <= length) {
        step = doubling ? step * 2 : qint64(step * 2.5);
        doubling = !doubling;
    }
    return step;
}

} // namespace

// Returns the default TickSteps when the row has no pixels or the range is reversed.
Timeline::TickSteps Timeline::tickSteps(int span, int lo, int hi)
{
    TickSteps steps;
    if (span <= 0 || hi < lo)
        return steps;
    // Computed in 64 bits so a range spanning most of int does not overflow.
    const qint64 length = qint64(hi) - lo + 1;
    // Pixels per frame. For span 199 and frames 0 to 99, q is 2.0: minor grows 1, 2, 5 (10 px) and
    // major grows from 5 to 10 and then 25 (50 px).
    const double q = (span + 1.0) / double(length);
    steps.minor = grow(1, q, 10.0, length);
    steps.major = grow(steps.minor, q, 50.0, length);
    return steps;
}

void Timeline::paintEvent(QPaintEvent* event)
{
    // Recomputed before anything is read, so playStart, playEnd and the range row's ends match the
    // current width.
    d->computeWidthGeometry();
    QPainter p(this);
    const Private& s = *d;
    const int W = width();
    const double k = s.s;

    // 1. Background and its top edge.
    QLinearGradient background(0, 0, 0, int(60 * k));
    background.setColorAt(0, QColor(108, 104, 100));
    background.setColorAt(1, QColor(92, 88, 84));
    p.fillRect(event->rect(), background);
    p.setPen(QColor(132, 128, 124));
    p.drawLine(0, 0, W, 0);
    // Half the width of the edge pen, which is 1 for a pen set from a colour; the dimmed track
    // outlines below stop short by this much.
    const double previousPenHalf = p.pen().widthF() / 2.0;

    const auto [lo, hi] = s.shownRange();
    const int span = s.playEnd - s.playStart;
    const bool dragging = s.pressed == Playhead;
    // While the playhead is dragged the knob follows the pointer even past the shown range;
    // otherwise it shows only when the slider's frame is within the range.
    const bool knobShown = dragging || (s.sliderPosition >= lo && s.sliderPosition <= hi);

    // 2. The current frame's column.
    if (knobShown && span > 0) {
        QRectF column;
        // When the row shows a single frame, the column covers the whole strip from playStart,
        // span + 1 pixels wide.
        if (lo == hi) {
            column = QRectF(s.playStart, 0, span + 1, 24.5);
        } else {
            // The pixel width of one frame, at least 1: a 200-pixel strip showing frames 0 to 99
            // gives 200 / 99 = 2.
            const int cell = std::max(1, (span + 1) / (hi - lo));
            const int x = s.playheadPixel(s.sliderPosition, lo, hi);
            column = QRectF(x - cell / 2, 0, cell, 24.5);
        }
        p.fillRect(column, QColor(255, 255, 255, 16));
    }

    // 3. and 4. Ticks and numbers, only where there is room for them, and
    // laid out only where they are painted: a play repaints the playhead's
    // places alone.
    const QRegion& painted = event->region();
    const TickSteps steps = tickSteps(span, lo, hi);
    if (steps.minor > 0) {
        // Antialiasing is off so the one-pixel ticks stay sharp.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor(64, 64, 64));
        auto ticks = [&](qint64 step, int height) {
            // f is 64 bits so adding the step past hi cannot overflow int.
            for (qint64 f = firstMultiple(lo, step); f <= hi; f += step) {
                const int x = s.playheadPixel(int(f), lo, hi);
                // The test box is one pixel wider on each side of the tick and one pixel taller at
                // each end, so a tick on the region's edge is still drawn.
                if (painted.intersects(QRect(x - 1, s.tickBaseY - height - 1, 3, height + 2)))
                    p.drawLine(x, s.tickBaseY - height, x, s.tickBaseY - 1);
            }
        };
        ticks(steps.minor, 2);
        // Major ticks are drawn after the minor ones and are taller, so where a major tick falls
        // on a minor tick it covers it.
        ticks(steps.major, 4);

        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::black);
        QFont font = p.font();
        // The label box is centred on the frame's pixel and starts at the top of the widget;
        // extraWidth widens it, and 30 for the middle labels keeps them 15 px clear of the end
        // labels in the overlap test below.
        auto numberRect = [&](int frame, int extraWidth, const QFont& f) {
            const QFontMetrics m(f);
            const QRect text = m.boundingRect(QString::number(frame));
            const int w = text.width() + extraWidth;
            const int x = s.playheadPixel(frame, lo, hi);
            return QRect(x - w / 2, 0, w, text.height() + 6);
        };
        // These stay empty when lo equals hi, and an empty rectangle intersects nothing, so no
        // middle label is then skipped for them.
        QRect ends[2];
        if (lo != hi) {
            const int frames[2] = {lo, hi};
            // An end that is not also the model's limit is drawn bold and one pixel larger.
            const bool atLimit[2] = {lo == s.minimum, hi == s.maximum};
            for (int i = 0; i < 2; ++i) {
                QFont f = font;
                f.setWeight(atLimit[i] ? QFont::Normal : QFont::Bold);
                // max keeps the pixel size at 1 or more.
                f.setPixelSize(std::max(1, s.fontPixelSize + (atLimit[i] ? 0 : 1)));
                p.setFont(f);
                ends[i] = numberRect(frames[i], 2, f);
                if (painted.intersects(ends[i].adjusted(-2, -2, 2, 2)))
                    p.drawText(ends[i], Qt::AlignBottom | Qt::AlignHCenter, QString::number(frames[i]));
            }
        }
        QFont normal = font;
        normal.setWeight(QFont::Normal);
        normal.setPixelSize(std::max(1, s.fontPixelSize));
        p.setFont(normal);
        for (qint64 f = firstMultiple(lo, steps.major); f <= hi; f += steps.major) {
            const QRect r = numberRect(int(f), 30, normal);
            // A middle label is skipped where it would touch either end label, or where its box,
            // with a 2 px margin, lies outside the repainted region.
            if (r.intersects(ends[0]) || r.intersects(ends[1]) || !painted.intersects(r.adjusted(-2, -2, 2, 2)))
                continue;
            p.drawText(r, Qt::AlignBottom | Qt::AlignHCenter, QString::number(f));
        }
    }

    // 5. The two tracks.
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPen outline(QColor(0, 0, 0, 64), s.penWidth);
    auto track = [&](double centreY, bool clipped) {
        // A bar 26 px in from each side and 5k tall, centred on the row's y.
        const QRectF r(26, centreY - 2.5 * k, W - 52, 5 * k);
        QLinearGradient fill(0, r.top(), 0, r.bottom());
        fill.setColorAt(0, QColor(48, 48, 48));
        fill.setColorAt(1, QColor(96, 96, 96));
        p.save();
        // On the playhead row, the parts beyond a shown end that is not the model's limit are
        // painted at half opacity, and the full bar is clipped to the part between them.
        if (clipped) {
            QRectF clip(0, 0, W, height());
            if (lo != s.minimum) {
                const int x = s.playheadPixel(lo, lo, hi);
                p.save();
                p.setOpacity(0.5);
                p.fillRect(QRectF(0, r.top(), x, r.height()), fill);
                p.setPen(outline);
                p.drawLine(QPointF(0, r.top()), QPointF(x - previousPenHalf, r.top()));
                p.drawLine(QPointF(0, r.bottom()), QPointF(x - previousPenHalf, r.bottom()));
                p.restore();
                clip.setLeft(x);
            }
            if (hi != s.maximum) {
                // The + 1 starts the dimmed right part just past the pixel of the hi frame.
                const int x = s.playheadPixel(hi, lo, hi) + 1;
                p.save();
                p.setOpacity(0.5);
                p.fillRect(QRectF(x, r.top(), W - x, r.height()), fill);
                p.setPen(outline);
                p.drawLine(QPointF(x + previousPenHalf, r.top()), QPointF(W, r.top()));
                p.drawLine(QPointF(x + previousPenHalf, r.bottom()), QPointF(W, r.bottom()));
                p.restore();
                clip.setRight(x);
            }
            // The clip applies only to the rounded bar drawn next; the restore at the end of the
            // lambda removes it.
            p.setClipRect(clip);
        }
        p.setPen(outline);
        p.setBrush(fill);
        p.drawRoundedRect(r, 2.5 * k, 2.5 * k);
        p.restore();
    };
    track(s.playheadY, true);
    track(s.rangeY, false);

    // 6. The knob.
    if (knobShown) {
        // During a drag the knob stands at the pointer's x rather than at the frame's pixel.
        const int x = dragging ? s.knobDragX : s.playheadPixel(s.sliderPosition, lo, hi);
        // A 39k square placed 19k left of x, with its top at 6.5k.
        const QSize size(rounded(39 * k), rounded(39 * k));
        p.drawPixmap(QPoint(rounded(x - 19 * k), rounded(24.5 * k - 18 * k)),
                     s.knob.pixmap(size, devicePixelRatioF()));
    }

    // 7. The range slider.
    p.setRenderHint(QPainter::Antialiasing, false);
    // The slider reaches one pixel past each end frame's pixel.
    int left = s.rangePixel(s.positionLower) - 1;
    // With equal limits, the right end is put at the row's end pixel rather than at a frame's
    // pixel.
    int right = s.minimum == s.maximum ? s.rangeEnd : s.rangePixel(s.positionUpper) + 1;
    // A dragged handle, or the middle dragged as a whole, follows the pointer's x rather than the
    // committed frames.
    if (s.pressed == LowerHandle || s.pressed == RangeMiddle)
        left = s.lowerDragX - 1;
    if (s.pressed == UpperHandle || s.pressed == RangeMiddle)
        right = s.upperDragX + 1;
    // The left cap is drawn R pixels before left, and the right cap starts at right.
    const int R = rounded(13.5 * k);
    const int top = rounded(46.5 * k - R);
    const int bottom = rounded(46.5 * k + rounded(17.5 * k));
    const QSize piece(int(14 * k), int(31 * k));
    const double ratio = devicePixelRatioF();
    p.drawPixmap(QRect(QPoint(left - R, top), piece), s.rangeLeft.pixmap(QSize(14, 31), ratio));
    // The middle piece is stretched between the caps only when they do not overlap.
    if (right > left)
        p.drawPixmap(QRect(left, top, right - left, bottom - top), s.rangeMiddle.pixmap(QSize(1, 31), ratio));
    p.drawPixmap(QRect(QPoint(right, top), piece), s.rangeRight.pixmap(QSize(14, 31), ratio));
    p.setPen(QColor(64, 62, 60, 153));
    const int width = right - left;
    const int middle = (left + right) / 2;
    const double y0 = 46.5 * k - 2.5 * k;
    const double y1 = y0 + 3 * k + ratio;
    // The grip lines grow with the width: 1 to 7 px gives one in the middle, 8 to 15 adds one
    // inside each end, and more than 15 adds two 4 px either side of the middle; a width of 20
    // gives five.
    QList<int> grips;
    if (width > 0)
        grips << middle;
    if (width > 7)
        grips << left + 1 << right - 1;
    if (width > 15)
        grips << middle - 4 << middle + 4;
    for (int x : grips)
        p.drawLine(QPointF(x, y0), QPointF(x, y1));
}

} // namespace UI
