/*
 * Tests the timeline widget: clamping and ordering of the frame range and playhead, the signals
 * sent or held back, mouse drags of the playhead and of the range handles, the tick-step
 * arithmetic, and how much is repainted when a play moves the playhead. Rows mirrors the widget's
 * unscaled layout, so tests can turn frames into click positions and back through QStyle's slider
 * mapping. The drag helper feeds those positions in as a press, held-button moves and a release.
 * Settings are cleared and initialised once before any test builds a Timeline.
 */
#include "canvas/TextBubble.h"
#include "settings/Settings.h"
#include "timeline/Timeline.h"

#include "KeptWidget.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QStyle>

using UI::Timeline;

namespace {

// Geometry of an unscaled timeline W pixels wide, as the widget lays it out.
struct Rows
{
    int width;
    int playStart() const { return 30; }
    // For width 600 the play row ends at 26 + 548 - 4 = 570, giving a 540-pixel span from x = 30.
    int playEnd() const { return 26 + (width - 52) - 4; }
    int rangeStart() const { return 28; }
    // The truncation of the half pixel matters: for width 600 this is int(571.5) = 571.
    int rangeEnd() const { return int(26 + (width - 52) - 2.5); }
    int playY() const { return 24; }
    int rangeY() const { return 46; }
    int playPixel(int f, int lo, int hi) const
    {
        return playStart() + QStyle::sliderPositionFromValue(lo, hi, f, playEnd() - playStart());
    }
    int rangePixel(int f, int lo, int hi) const
    {
        return rangeStart() + QStyle::sliderPositionFromValue(lo, hi, f, rangeEnd() - rangeStart());
    }
    // Inverse of playPixel, so a test can predict which frame a drag ends on at any x.
    int playFrame(int x, int lo, int hi) const
    {
        return QStyle::sliderValueFromPosition(lo, hi, x - playStart(), playEnd() - playStart());
    }
};

// Press, five held-button moves and a release, so the widget sees a drag with intermediate
// positions rather than a jump.
void drag(QWidget* w, QPoint from, QPoint to)
{
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    const int steps = 5;
    for (int i = 1; i <= steps; ++i) {
        // Evenly spaced steps ending exactly on to: a 200-pixel move goes in 40-pixel steps.
        const QPoint p = from + (to - from) * i / steps;
        // The move is built by hand so its buttons field carries the held left button; without it
        // the widget would treat the moves as hover.
        QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

} // namespace

// Each slot builds its own Timeline, so no widget state leaks between tests; only the shared
// Settings singleton persists.
class TestTimeline : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Clearing before init makes every test start from default settings such as a 100% UI
        // scale.
        TestSupport::clearSettings();
        Model::Settings::instance()->init();
    }

    void rangeIsClampedAndOrdered_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("upper");
        QTest::addColumn<int>("expectedLower");
        QTest::addColumn<int>("expectedUpper");
        // Equal ends are widened by one frame, downward when possible, so 5,5 becomes 4,5.
        QTest::newRow("equal ends step down") << 1 << 10 << 5 << 5 << 4 << 5;
        // At the minimum there is no room below, so 1,1 widens upward to 1,2.
        QTest::newRow("equal ends at the minimum step up") << 1 << 10 << 1 << 1 << 1 << 2;
        // The ends are swapped to 3,12, then the upper end is clamped to the limit 10.
        QTest::newRow("reversed and beyond the limit") << 1 << 10 << 12 << 3 << 3 << 10;
        // With one-frame limits the range cannot widen and stays 7,7.
        QTest::newRow("single-frame limits") << 7 << 7 << 7 << 7 << 7 << 7;
        QTest::newRow("below the minimum") << 5 << 50 << -3 << 20 << 5 << 20;
    }

    void rangeIsClampedAndOrdered()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, lower);
        QFETCH(int, upper);
        QFETCH(int, expectedLower);
        QFETCH(int, expectedUpper);
        Timeline timeline;
        timeline.setRangeLimits(min, max);
        // The out-of-limits range is clamped too; with limits 7..7 it already equals the table's
        // result, so no signal is expected.
        timeline.setRange(1000, 1001); // somewhere else first, so the table's call changes something
        QSignalSpy changed(&timeline, &Timeline::rangeChanged);
        timeline.setRange(lower, upper);
        QCOMPARE(timeline.rangeLower(), expectedLower);
        QCOMPARE(timeline.rangeUpper(), expectedUpper);
        QCOMPARE(changed.count(), min == max ? 0 : 1);
        // Repeating the same call must not emit again.
        timeline.setRange(lower, upper);
        QCOMPARE(changed.count(), min == max ? 0 : 1);
    }

    void playheadIsClampedToTheRangeStartAndOnePastTheLimit()
    {
        Timeline timeline;
        timeline.setRangeLimits(1, 10);
        timeline.setRange(3, 6);
        QSignalSpy valueChanged(&timeline, &Timeline::valueChanged);
        QSignalSpy moved(&timeline, &Timeline::sliderMoved);
        // A value below the range start is raised to the start, 3.
        timeline.setValue(1);
        QCOMPARE(timeline.value(), 3);
        timeline.setValue(500);
        QCOMPARE(timeline.value(), 11); // past the range end, one past the upper limit
        QCOMPARE(timeline.sliderPosition(), 11);
        // 600 clamps to 11 as well, so no second signal: the count stays at two (3 and 11).
        timeline.setValue(600);
        QCOMPARE(valueChanged.count(), 2);
        // The slider position can differ from the value; setting it programmatically sends no
        // sliderMoved.
        timeline.setSliderPosition(4);
        QCOMPARE(timeline.sliderPosition(), 4);
        QCOMPARE(timeline.value(), 11);
        QCOMPARE(moved.count(), 0); // not dragging

        // Shrinking the limits re-applies the range and moves the value silently.
        QSignalSpy rangeChanged(&timeline, &Timeline::rangeChanged);
        QSignalSpy limits(&timeline, &Timeline::rangeLimitsChanged);
        // The range 3..6 becomes 3..5 and the value 11 becomes 6, one past the new limit of 5.
        timeline.setRangeLimits(1, 5);
        QCOMPARE(limits.count(), 1);
        QCOMPARE(timeline.rangeLower(), 3);
        QCOMPARE(timeline.rangeUpper(), 5);
        QCOMPARE(timeline.value(), 6);
        QCOMPARE(rangeChanged.count(), 0);
        QCOMPARE(valueChanged.count(), 2);
    }

    void rangeEndsKeepOrder()
    {
        Timeline timeline;
        timeline.setRangeLimits(1, 10);
        timeline.setRange(3, 6);
        // The lower end may not reach the upper end 6, so 8 stops at 5.
        timeline.setRangeLower(8);
        QCOMPARE(timeline.rangeLower(), 5);
        // Likewise the upper end stops one above the lower end 5.
        timeline.setRangeUpper(2);
        QCOMPARE(timeline.rangeUpper(), 6);
        timeline.setRangeUpper(40);
        QCOMPARE(timeline.rangeUpper(), 10);
    }

    void draggingThePlayhead()
    {
        Timeline timeline;
        timeline.resize(600, timeline.height());
        timeline.setRangeLimits(1, 100);
        timeline.setRange(1, 100);
        timeline.setValue(10);
        const Rows rows{600};
        QSignalSpy pressed(&timeline, &Timeline::sliderPressed);
        QSignalSpy dragged(&timeline, &Timeline::sliderDragged);
        QSignalSpy moved(&timeline, &Timeline::sliderMoved);
        QSignalSpy released(&timeline, &Timeline::sliderReleased);
        QSignalSpy valueChanged(&timeline, &Timeline::valueChanged);

        const QPoint knob(rows.playPixel(10, 1, 100), rows.playY());
        // The end point is 3 pixels below the row, so a small vertical wander must not drop the
        // drag.
        const QPoint to(knob.x() + 200, rows.playY() + 3);
        drag(&timeline, knob, to);
        // The expected frame comes from the same slider mapping the widget uses, not from a
        // hard-coded number.
        const int expected = rows.playFrame(to.x(), 1, 100);
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(dragged.count(), 1);
        QVERIFY(moved.count() >= 2);
        QCOMPARE(moved.last().at(0).toInt(), expected);
        QCOMPARE(released.count(), 1);
        QCOMPARE(released.last().at(0).toInt(), expected);
        // The value is committed once, on release, although sliderMoved fired for each step.
        QCOMPARE(valueChanged.count(), 1);
        QCOMPARE(timeline.value(), expected);

        // A click on the row away from the knob jumps there and commits on release.
        const int x = rows.playPixel(80, 1, 100);
        QTest::mouseClick(&timeline, Qt::LeftButton, {}, QPoint(x, rows.playY()));
        QCOMPARE(timeline.value(), 80);
        // A click that jumps sends no sliderDragged: only a drag started on the knob counts as
        // one.
        QCOMPARE(dragged.count(), 1);
    }

    void draggingTheRange()
    {
        Timeline timeline;
        timeline.resize(600, timeline.height());
        // The widget is shown because the bubbles' visibility is checked and hidden parents would
        // report none visible.
        timeline.show();
        QVERIFY(QTest::qWaitForWindowExposed(&timeline));
        timeline.setRangeLimits(1, 100);
        timeline.setRange(20, 60);
        const Rows rows{600};
        QSignalSpy rangeChanged(&timeline, &Timeline::rangeChanged);
        QSignalSpy rangeMoved(&timeline, &Timeline::rangeSliderMoved);
        QSignalSpy rangeReleased(&timeline, &Timeline::rangeSliderReleased);
        const auto bubbles = timeline.findChildren<UI::TextBubble*>();
        // One bubble per range handle: index 0 for the lower end, 1 for the upper.
        QCOMPARE(bubbles.size(), 2);

        // Lower handle to frame 30.
        QTest::mousePress(&timeline, Qt::LeftButton, {}, QPoint(rows.rangePixel(20, 1, 100), rows.rangeY()));
        QPoint to(rows.rangePixel(30, 1, 100), rows.rangeY());
        // A single hand-built move with the button held, so the state before release can be
        // checked.
        QMouseEvent move(QEvent::MouseMove, to, timeline.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&timeline, &move);
        QCOMPARE(rangeMoved.last(), (QList<QVariant>{30, 60}));
        QVERIFY(bubbles[0]->isVisible() && !bubbles[1]->isVisible());
        QCOMPARE(bubbles[0]->text(), QString("30"));
        QCOMPARE(timeline.rangeLower(), 20); // committed only on release
        QTest::mouseRelease(&timeline, Qt::LeftButton, {}, to);
        QCOMPARE(timeline.rangeLower(), 30);
        QCOMPARE(rangeChanged.last(), (QList<QVariant>{30, 60}));
        QCOMPARE(rangeReleased.count(), 1);
        QVERIFY(!bubbles[0]->isVisible());

        // Upper handle to frame 90.
        drag(&timeline, QPoint(rows.rangePixel(60, 1, 100), rows.rangeY()),
             QPoint(rows.rangePixel(90, 1, 100), rows.rangeY()));
        QCOMPARE(timeline.rangeUpper(), 90);

        // The middle dragged hard to the left keeps the range's length.
        const QPoint middle((rows.rangePixel(30, 1, 100) + rows.rangePixel(90, 1, 100)) / 2, rows.rangeY());
        QTest::mousePress(&timeline, Qt::LeftButton, {}, middle);
        // Far past the left edge, so the lower end clamps at the limit 1 while the length 60 is
        // kept, giving 1..61.
        const QPoint farLeft(-400, rows.rangeY());
        QMouseEvent left(QEvent::MouseMove, farLeft, timeline.mapToGlobal(farLeft), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&timeline, &left);
        QVERIFY(bubbles[0]->isVisible() && bubbles[1]->isVisible());
        const QRect a = bubbles[0]->geometry();
        const QRect b = bubbles[1]->geometry();
        // 23 and 576 are the timeline's edges for width 600 with a small margin.
        QVERIFY2(a.left() >= 23 && b.right() <= 26 + (600 - 52) + 2, "bubbles stay inside the timeline");
        QVERIFY2(a.right() < b.left(), "bubbles never overlap");
        QTest::mouseRelease(&timeline, Qt::LeftButton, {}, farLeft);
        QCOMPARE(timeline.rangeLower(), 1);
        QCOMPARE(timeline.rangeUpper(), 61);

        // A click on the bare track outside the range grabs nothing.
        const int before = rangeChanged.count();
        // Frame 95 lies beyond the upper end 61, on bare track.
        QTest::mouseClick(&timeline, Qt::LeftButton, {}, QPoint(rows.rangePixel(95, 1, 100), rows.rangeY()));
        QCOMPARE(rangeChanged.count(), before);
    }

    void tickStepsAlwaysEnd_data()
    {
        QTest::addColumn<int>("span");
        QTest::addColumn<int>("lo");
        QTest::addColumn<int>("hi");
        QTest::addColumn<qint64>("minor");
        QTest::addColumn<qint64>("major");
        // A negative or zero span yields zero steps, so callers can skip ticks instead of
        // searching for a step.
        QTest::newRow("no room") << -8 << 1 << 10 << qint64(0) << qint64(0);
        QTest::newRow("zero width") << 0 << 1 << 10 << qint64(0) << qint64(0);
        QTest::newRow("roomy") << 540 << 1 << 10 << qint64(1) << qint64(1);
        // 100 frames on 540 pixels: a minor tick every 2 frames and a major tick every 10.
        QTest::newRow("a hundred frames") << 540 << 1 << 100 << qint64(2) << qint64(10);
        // In each row the major step is a whole multiple of the minor, here 15625 = 5 × 3125.
        QTest::newRow("more frames than pixels") << 540 << 1 << 100000 << qint64(3125) << qint64(15625);
        QTest::newRow("three pixels, many frames") << 3 << 1 << 5000 << qint64(6250) << qint64(6250);
        QTest::newRow("step stops at the range") << 4 << 7 << 8 << qint64(5) << qint64(5);
    }

    void tickStepsAlwaysEnd()
    {
        QFETCH(int, span);
        QFETCH(int, lo);
        QFETCH(int, hi);
        const Timeline::TickSteps steps = Timeline::tickSteps(span, lo, hi);
        QTEST(steps.minor, "minor");
        QTEST(steps.major, "major");
    }

    void narrowOrCrowdedTimelinesPaint()
    {
        // A spacing of zero must not grow the tick step for ever.
        Timeline narrow;
        // The minimum width is lifted so the resize to 40 sticks, leaving the play row a negative
        // span.
        narrow.setMinimumWidth(0);
        narrow.resize(40, narrow.height());
        narrow.setRangeLimits(1, 10);
        narrow.setRange(1, 10);
        // A spin forever ends at the test's time limit.
        const QImage small = narrow.grab().toImage();
        QCOMPARE(small.width(), 40);

        Timeline crowded;
        crowded.resize(600, crowded.height());
        crowded.setRangeLimits(1, 100000);
        crowded.setRange(1, 100000);
        crowded.setValue(50000);
        const QImage big = crowded.grab().toImage();
        // Some tick or number was drawn above the track.
        bool dark = false;
        // Row 19 lies above the play row (y = 24), where ticks and numbers are drawn.
        for (int x = 30; x < 570 && !dark; ++x)
            dark = big.pixelColor(x, 19).lightness() < 80;
        QVERIFY(dark);
    }

    void playStepsRepaintOnlyThePlayhead_data()
    {
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("upper");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // The play's cursor (the frame on the canvas) moves the slider
        // position; the scene's frame moves the value.
        QTest::addColumn<bool>("cursor");
        // Every case runs twice, once through the slider position and once through the value.
        for (bool const cursor : {false, true}) {
            char const* const how = cursor ? "cursor" : "value";
            QTest::addRow("%s, next frame", how) << 100 << 240 << 10 << 11 << cursor;
            QTest::addRow("%s, frames skipped", how) << 100 << 240 << 10 << 14 << cursor;
            QTest::addRow("%s, onto a numbered frame", how) << 100 << 240 << 124 << 125 << cursor;
            // A loop's restart jumps from the last frame back to the first.
            QTest::addRow("%s, a loop's restart", how) << 100 << 240 << 240 << 1 << cursor;
            // 241 is one past the limit of 240.
            QTest::addRow("%s, past the range's end", how) << 100 << 240 << 239 << 241 << cursor;
            QTest::addRow("%s, wide frames", how) << 100 << 5 << 2 << 3 << cursor;
            QTest::addRow("%s, scaled", how) << 150 << 240 << 10 << 11 << cursor;
        }
    }

    // A play moves the playhead a frame or more at every frame shown: what
    // the window keeps of the timeline through it is the timeline painted
    // afresh, though only the columns and knobs left and reached are
    // repainted.
    void playStepsRepaintOnlyThePlayhead()
    {
        QFETCH(int, scale);
        QFETCH(int, upper);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, cursor);
        // The scale is raised only while the widget is built and sized, then restored, so the
        // widget keeps its scaled size while later widgets are unaffected.
        Model::Settings::instance()->setUIScalePercent(scale);
        Timeline timeline;
        timeline.updateUISize();
        Model::Settings::instance()->setUIScalePercent(100);
        timeline.resize(800, timeline.height());
        timeline.setRangeLimits(1, upper);
        timeline.setRange(1, upper);
        timeline.setValue(from);
        timeline.show();
        QVERIFY(QTest::qWaitForWindowExposed(&timeline));
        // Created after the window is exposed, so only the paints caused by the step below are
        // tracked.
        KeptWidget kept(&timeline);

        if (cursor)
            timeline.setSliderPosition(to);
        else
            timeline.setValue(to);
        qint64 const area = kept.settle();
        QVERIFY2(kept.kept() == kept.fresh(), qPrintable(firstDifference(kept.kept(), kept.fresh())));
        // Two places of the knob (39 units wide) or of a frame's column,
        // whichever is wider, with their edges.
        int const cell = 800 / std::max(1, upper - 1);
        // At scale 100 with 240 frames: 2 × (max(3, 39) + 8) = 94 pixels of width times the
        // height. At scale 150 the knob is 58, giving 2 × 66.
        qint64 const bound = 2 * qint64(std::max(cell, 39 * scale / 100) + 8) * timeline.height();
        QVERIFY2(area > 0 && area <= bound, qPrintable(QStringLiteral("%1 of %2").arg(area).arg(bound)));
    }
};

QUILLMERE_TEST_MAIN(TestTimeline)
#include "tst_timeline.moc"
