/*
 * Tests the tool bar: how a layout string becomes columns of actions and gaps, the size that
 * follows, UI scaling, placement beside its handle, mapping a point to a slot, mouse clicks, the
 * cached drop shadow and the handle that shows and hides the bar. Actions come from the shared
 * ActionManager, and the UI scale from the shared Settings instance. Tests that change an action's
 * checked or enabled state, or the scale, set them back before returning. Model::init and UI::init
 * run once before any bar is built. The shadow tests read the effect's blurs and barRenders
 * counters to tell whether a paint reused the kept image or rendered the bar again.
 */
#include "TestSupport.h"

#include "actions/ActionManager.h"
#include "panels/ToolBar.h"
#include "panels/ToolBarHandle.h"
#include "panels/ToolBarShadowEffect.h"
#include "settings/Settings.h"
#include "startup/Init.h"
#include "startup/UIInit.h"

#include <QAction>
#include <QGraphicsDropShadowEffect>
#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

#include <algorithm>
#include <memory>

using UI::ToolBar;

namespace {

// The columns as "Draw,_,Pan/…": action keys, "_" for a gap, "/" between
// columns.
QString describe(const ToolBar& bar)
{
    // Returns an empty string for a bar with no columns, and an empty field between slashes for an
    // empty column.
    QStringList columns;
    for (const QList<QAction*>& column : bar.columns()) {
        QStringList entries;
        for (const QAction* entry : column)
            entries += entry ? entry->property("KWActionName").toString() : QStringLiteral("_");
        columns += entries.join(QLatin1Char(','));
    }
    return columns.join(QLatin1Char('/'));
}

QAction* action(const char* key)
{
    // Looks up a shared action by key, so changes to it are seen by every bar and every later
    // test.
    return Model::ActionManager::instance()->action(QString::fromLatin1(key));
}

} // namespace

class TestToolBar : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before all the test functions of the class.
    void initTestCase()
    {
        Model::init();
        UI::init();
    }

    // The rows imply 40 pixels per action, 20 per gap and 16 of margin in height. For example,
    // Draw, Erase, gap, Pan gives 3·40 + 20 + 16 = 156. The default layout gives 9·40 + 3·20 + 16.
    // One column is 56 wide and three are 140. A column break before any entry is ignored, and an
    // empty column between two breaks still takes width. Breaks after the third column are
    // dropped, so Zoom joins Pan. Unknown or empty keys count as gaps, and an empty string is a
    // single gap of height 20 + 16 = 36.
    void layoutString_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QSize>("size");

        QTest::newRow("one column") << "Draw|Erase|Spacer|Pan" << "Draw,Erase,_,Pan"
                                    << QSize(56, 156);
        QTest::newRow("leading break ignored") << "NewToolBarColumn|Draw" << "Draw" << QSize(56, 56);
        QTest::newRow("empty middle column kept")
            << "Draw|NewToolBarColumn|NewToolBarColumn|Pan" << "Draw//Pan" << QSize(140, 56);
        QTest::newRow("breaks capped at the third column")
            << "Draw|NewToolBarColumn|Erase|NewToolBarColumn|Pan|NewToolBarColumn|Zoom"
            << "Draw/Erase/Pan,Zoom" << QSize(140, 96);
        QTest::newRow("unknown and empty keys are gaps") << "Draw|Bogus||Pan" << "Draw,_,_,Pan"
                                                         << QSize(56, 136);
        QTest::newRow("empty string is one gap") << "" << "_" << QSize(56, 36);
        QTest::newRow("default layout")
            << Model::Settings::defaultToolBarSettings
            << "Draw,Erase,_,BacklightOnOff,_,Pan,Zoom,Rotate,_,AddBlankDrawing,"
               "ClearDrawingMakingBlank,DiscardDrawing"
            << QSize(56, 9 * 40 + 3 * 20 + 16);
    }

    void layoutString()
    {
        QFETCH(QString, layout);
        QFETCH(QString, columns);
        QFETCH(QSize, size);
        QWidget parent;
        ToolBar bar(&parent);
        // The layout string replaces whatever the bar held before.
        bar.restoreSettings(layout);
        QCOMPARE(describe(bar), columns);
        QCOMPARE(bar.size(), size);
    }

    void emptyBarHasEmptySizeAndPaintsNothing()
    {
        QWidget parent;
        ToolBar bar(&parent);
        // Two breaks with nothing after them leave no columns at all.
        bar.restoreSettings(QStringLiteral("NewToolBarColumn|NewToolBarColumn"));
        QCOMPARE(describe(bar), QString());
        QVERIFY(bar.size().isEmpty());
        // Either the grab is empty or its corner pixel is fully transparent.
        QVERIFY(bar.grab().isNull() || bar.grab().toImage().pixelColor(0, 0).alpha() == 0);
    }

    void scaledMetrics()
    {
        // The scale is set to 125 before the bar is built and back to 100 right after. The bar
        // keeps its 125 size until updateUISize.
        Model::Settings::instance()->setUIScalePercent(125);
        QWidget parent;
        ToolBar bar(&parent);
        bar.restoreSettings(QStringLiteral("Draw|Spacer"));
        Model::Settings::instance()->setUIScalePercent(100);
        // W = 50, action 50, spacer 25.
        QCOMPARE(bar.size(), QSize(52 + 14, 50 + 25 + 16));
        auto* shadow = qobject_cast<UI::ToolBarShadowEffect*>(bar.graphicsEffect());
        QVERIFY(shadow);
        // 70 × 1.25 = 87.5, and the expected radius is 87.
        QCOMPARE(shadow->blurRadius(), 87.0);
        bar.setPosition(KW::ToolBarPosition::Right);
        bar.moveLeftAndRightCenter(QPoint(0, 300), QPoint(800, 300));
        // The right offset grows with the scale too: 32 at 100 % is 40 at 125 %.
        QCOMPARE(bar.geometry().right() + 1, 800 - 40);

        // Reads the scale again, now 100, giving 56 × (40 + 20 + 16) and the unscaled blur of 70.
        bar.updateUISize();
        QCOMPARE(bar.size(), QSize(56, 76));
        QCOMPARE(shadow->blurRadius(), 70.0);
    }

    void placement_data()
    {
        QTest::addColumn<KW::ToolBarPosition>("side");
        QTest::newRow("left") << KW::ToolBarPosition::Left;
        QTest::newRow("right") << KW::ToolBarPosition::Right;
    }

    void placement()
    {
        QFETCH(KW::ToolBarPosition, side);
        QWidget parent;
        parent.resize(900, 600);
        ToolBar bar(&parent);
        bar.restoreSettings(QStringLiteral("Draw|Erase"));
        bar.setPosition(side);
        bar.moveLeftAndRightCenter(QPoint(10, 300), QPoint(800, 300));
        UI::ToolBarHandle* handle = bar.handle();
        // The bar is 2·40 + 16 = 96 high, so it spans 252..347. QRect's center() rounds down to
        // 299.
        QCOMPARE(bar.geometry().center().y(), 300 - 1);
        if (side == KW::ToolBarPosition::Left) {
            // On the left the handle starts at the given x and the bar follows it 32 pixels later.
            QCOMPARE(handle->x(), 10);
            QCOMPARE(bar.x(), 10 + 32);
        } else {
            QCOMPARE(handle->geometry().right() + 1, 800);
            QCOMPARE(bar.geometry().right() + 1, 800 - 32);
        }
        // The handle is 15 high, and 15 / 2 is 7 in integer division, so its top is at 293.
        QCOMPARE(handle->y(), 300 - 15 / 2);
    }

    void slotAt_data()
    {
        QTest::addColumn<QPointF>("pos");
        // The expected slot is (column, entry), or (-1, -1) when the point hits no slot.
        QTest::addColumn<QPoint>("slot");
        // Two columns: Draw, gap, Erase | Pan. Bar 98 x 116; column 0 from y 8,
        // column 1 (height 40) from y 38.
        QTest::newRow("left margin") << QPointF(7.4, 30) << QPoint(-1, -1);
        QTest::newRow("first pixel of column 0") << QPointF(8.0, 30) << QPoint(0, 0);
        QTest::newRow("gap entry") << QPointF(20, 55) << QPoint(0, 1);
        QTest::newRow("last entry") << QPointF(47, 107) << QPoint(0, 2);
        QTest::newRow("gap between columns") << QPointF(48.6, 60) << QPoint(-1, -1);
        // Column 1 is 40 high in a 116 high bar, so it is centred at (116 - 40) / 2 = 38 and ends
        // before 78.
        QTest::newRow("column 1") << QPointF(50, 60) << QPoint(1, 0);
        QTest::newRow("above column 1") << QPointF(60, 37) << QPoint(-1, -1);
        QTest::newRow("below column 1") << QPointF(60, 78) << QPoint(-1, -1);
        // Column 0 runs from y 8 through 40 + 20 + 40, ending before 108.
        QTest::newRow("below column 0") << QPointF(20, 108) << QPoint(-1, -1);
    }

    void slotAt()
    {
        QFETCH(QPointF, pos);
        QFETCH(QPoint, slot);
        QWidget parent;
        ToolBar bar(&parent);
        bar.restoreSettings(QStringLiteral("Draw|Spacer|Erase|NewToolBarColumn|Pan"));
        // Two columns make the bar 56 + 42 wide, and the taller column gives 40 + 20 + 40 + 16.
        QCOMPARE(bar.size(), QSize(98, 116));
        QCOMPARE(bar.slotAt(pos), slot);
    }

    void clicksTriggerOnlyTheEnabledPressedButton()
    {
        QWidget parent;
        parent.resize(400, 400);
        ToolBar bar(&parent);
        bar.restoreSettings(QStringLiteral("MirrorView|GridOnOff"));
        QAction* first = action("MirrorView");
        QAction* second = action("GridOnOff");
        QVERIFY(first && second);
        QSignalSpy firstSpy(first, &QAction::triggered);
        QSignalSpy secondSpy(second, &QAction::triggered);
        // Entry centres in the first column, one action height (40) apart.
        const QPoint firstCentre(28, 28);
        const QPoint secondCentre(28, 68);

        QTest::mousePress(&bar, Qt::LeftButton, {}, firstCentre);
        // A release on a different button than the one pressed triggers neither.
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, secondCentre);
        QCOMPARE(firstSpy.count() + secondSpy.count(), 0);

        QTest::mousePress(&bar, Qt::LeftButton, {}, secondCentre);
        // A release that drifts 5 pixels but stays on the pressed button still triggers it.
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, secondCentre + QPoint(5, 5));
        QCOMPARE(secondSpy.count(), 1);

        first->setEnabled(false);
        // A disabled action is not triggered by a click.
        QTest::mouseClick(&bar, Qt::LeftButton, {}, firstCentre);
        first->setEnabled(true);
        QCOMPARE(firstSpy.count(), 0);
        // The actions are shared with later tests, so the second action is triggered once more to
        // return it to its earlier state.
        second->trigger(); // back to where it was
    }

    void theShadowIsBlurredOncePerLookOfTheBar()
    {
        // The bar over a canvas, beside the same bar under the standard drop
        // shadow it replaces, which blurs on every paint.
        QAction* mirror = action("MirrorView");
        bool const wasChecked = mirror->isChecked();
        mirror->setChecked(false);
        // Builds an identical unshown canvas with a bar. It hands the bar back through the
        // reference and returns the canvas, which owns the bar.
        auto const canvas = [](ToolBar*& bar) {
            auto* parent = new QWidget;
            parent->resize(400, 400);
            parent->setAutoFillBackground(true);
            parent->setPalette(QPalette(QColor(240, 240, 240)));
            bar = new ToolBar(parent);
            bar->restoreSettings(QStringLiteral("Draw|MirrorView|Spacer|Pan"));
            bar->move(150, 100);
            return std::unique_ptr<QWidget>(parent);
        };
        ToolBar* kept = nullptr;
        ToolBar* standard = nullptr;
        std::unique_ptr<QWidget> const keptCanvas = canvas(kept);
        std::unique_ptr<QWidget> const standardCanvas = canvas(standard);
        auto* shadow = qobject_cast<UI::ToolBarShadowEffect*>(kept->graphicsEffect());
        QVERIFY(shadow);
        // Same radius, a semi-transparent black and no offset, so that both shadows should look
        // the same. The widget takes ownership of the effect.
        auto* plain = new QGraphicsDropShadowEffect;
        plain->setBlurRadius(shadow->blurRadius());
        plain->setColor(QColor(0, 0, 0, 170));
        plain->setOffset(0, 0);
        standard->setGraphicsEffect(plain);

        QImage const first = keptCanvas->grab().toImage();
        // The first grab blurs once.
        QCOMPARE(shadow->blurs(), 1);
        // The two canvases may differ by at most 2, as measured by TestSupport::largestDifference.
        QVERIFY2(TestSupport::largestDifference(first, standardCanvas->grab().toImage()) <= 2,
                 "the kept shadow looks as the standard one");
        // The shadow reaches well beside the bar.
        QVERIFY(first.pixelColor(kept->x() - 10, kept->y() + 20).lightness() < 230);

        // The canvas painted again under an unchanged bar: no new blur.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(keptCanvas->grab().toImage(), first);
        // Three more grabs of an unchanged bar reuse the kept shadow, so the count stays at one.
        QCOMPARE(shadow->blurs(), 1);

        // A new look of the bar gets its own shadow.
        mirror->setChecked(true);
        QImage const lit = keptCanvas->grab().toImage();
        // Checking the mirror action changes the bar's look, which takes exactly one more blur.
        QCOMPARE(shadow->blurs(), 2);
        QVERIFY2(TestSupport::largestDifference(lit, standardCanvas->grab().toImage()) <= 2,
                 "the new look's shadow looks as the standard one");
        QVERIFY(lit != first);
        // Restores the shared action for later tests.
        mirror->setChecked(wasChecked);
    }

    // A window's first paint renders the bar for its shadow without laying
    // out the widgets of the window not shown yet (menus, pop-ups), which
    // wait for their own showing: the widget's render would lay them all
    // out first, a tenth of the main window's first paint.
    void theBarsFirstPaintLaysOutNoHiddenWidget()
    {
        // Counts resize events, to show whether a widget was laid out.
        struct Resizes : QWidget
        {
            using QWidget::QWidget;
            int resizes = 0;
            void resizeEvent(QResizeEvent* event) override
            {
                ++resizes;
                QWidget::resizeEvent(event);
            }
        };
        QWidget window;
        window.resize(400, 400);
        window.setAutoFillBackground(true);
        auto* const hidden = new Resizes(&window);
        // One hidden child, and one child turned into a popup window that is never shown.
        hidden->hide();
        auto* const popup = new Resizes(&window);
        popup->setWindowFlags(Qt::Popup);
        auto* const bar = new ToolBar(&window);
        bar->restoreSettings(QStringLiteral("Draw|MirrorView|Spacer|Pan"));
        bar->move(150, 100);
        auto* const shadow = qobject_cast<UI::ToolBarShadowEffect*>(bar->graphicsEffect());
        QVERIFY(shadow);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Waits until the shadow has been blurred at least once, which proves the bar was painted.
        QTRY_VERIFY(shadow->blurs() > 0);
        QCOMPARE(hidden->resizes, 0);
        QCOMPARE(popup->resizes, 0);
        // The bar is shown with its shadow all the same.
        QImage const shown = window.grab().toImage();
        // Ten pixels left of the bar must be visibly darker than the window's far corner.
        QVERIFY(shown.pixelColor(bar->x() - 10, bar->y() + 20).lightness()
                < shown.pixelColor(window.width() - 5, window.height() - 5).lightness() - 10);
    }

    void aRepaintBeneathKeepsTheBar_data()
    {
        // Each row names one kind of change made after the first paints. The result must show at
        // the next grab without forcing the bar to be rendered again.
        QTest::addColumn<QString>("change");
        QTest::newRow("a tool chosen") << "check";
        QTest::newRow("a button disabled") << "disable";
        QTest::newRow("a hover") << "hover";
        QTest::newRow("a press") << "press";
        QTest::newRow("the bar resized") << "scale";
        QTest::newRow("other columns") << "columns";
    }

    // The canvas painted again and again beneath the bar, as in a play,
    // paints the bar and its shadow as they were kept, without rendering the
    // bar; every change of the bar shows at the next paint just as a bar
    // rendered afresh would.
    void aRepaintBeneathKeepsTheBar()
    {
        QFETCH(QString, change);
        QAction* mirror = action("MirrorView");
        bool const wasChecked = mirror->isChecked();
        mirror->setChecked(false);
        QWidget canvas;
        canvas.resize(400, 400);
        canvas.setAutoFillBackground(true);
        canvas.setPalette(QPalette(QColor(240, 240, 240)));
        auto* const bar = new ToolBar(&canvas);
        bar->restoreSettings(QStringLiteral("Draw|MirrorView|Spacer|Pan"));
        bar->move(150, 100);
        auto* const shadow = qobject_cast<UI::ToolBarShadowEffect*>(bar->graphicsEffect());
        QVERIFY(shadow);
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));

        QImage const before = canvas.grab().toImage();
        // Renders counted so far, so the loop below can be measured against them.
        int const renders = shadow->barRenders();
        for (int i = 0; i < 3; ++i) {
            canvas.repaint();
            // Also a small repaint starting at the bar's centre, so only part of the bar is
            // covered.
            canvas.repaint(QRect(bar->geometry().center(), QSize(20, 20)));
            QCOMPARE(canvas.grab().toImage(), before);
        }
        // The first paint on screen renders the bar for its place there.
        QVERIFY2(shadow->barRenders() <= renders + 1, qPrintable(QString::number(shadow->barRenders())));
        int const kept = shadow->barRenders();
        canvas.repaint();
        QCOMPARE(canvas.grab().toImage(), before);
        // After the first paint on screen, a full repaint renders the bar no more.
        QCOMPARE(shadow->barRenders(), kept);

        QPoint const mirrorCentre(28, 68);
        // Sends a synthetic mouse event straight to the bar. A move carries no button, while a
        // press or release carries the left button.
        auto const moveTo = [bar](QPoint pos, QEvent::Type type, Qt::MouseButtons buttons) {
            QMouseEvent event(type, pos, bar->mapToGlobal(pos),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(bar, &event);
        };
        if (change == "check") {
            mirror->setChecked(true);
        } else if (change == "disable") {
            mirror->setEnabled(false);
        } else if (change == "hover") {
            moveTo(mirrorCentre, QEvent::MouseMove, Qt::NoButton);
        } else if (change == "press") {
            moveTo(mirrorCentre, QEvent::MouseButtonPress, Qt::LeftButton);
        } else if (change == "scale") {
            // The bar takes the 150 % size, and the setting goes back to 100 for later tests.
            Model::Settings::instance()->setUIScalePercent(150);
            bar->updateUISize();
            Model::Settings::instance()->setUIScalePercent(100);
        } else {
            bar->restoreSettings(QStringLiteral("Pan|MirrorView"));
        }
        // The grab before barChanged shows what the bar picked up on its own. The grab after it is
        // the forced fresh render, and the two are compared.
        QImage const shown = canvas.grab().toImage();
        shadow->barChanged();
        QImage const fresh = canvas.grab().toImage();
        if (change == "press")
            moveTo(mirrorCentre + QPoint(0, 200), QEvent::MouseButtonRelease, Qt::NoButton);
        mirror->setEnabled(true);
        mirror->setChecked(wasChecked);
        QVERIFY(shown != before);
        QVERIFY2(shown == fresh, "the bar shows as rendered afresh");
    }

    void checkedActionShowsClickArtwork()
    {
        QWidget parent;
        ToolBar bar(&parent);
        bar.restoreSettings(QStringLiteral("MirrorView"));
        QAction* mirror = action("MirrorView");
        QVERIFY(mirror->isCheckable());
        const bool wasChecked = mirror->isChecked();
        // Just below the icon, inside the pressed look drawn 2 pixels low.
        const QPoint probe(28, 28 + 2 + 16);
        mirror->setChecked(false);
        const QColor plain = bar.grab().toImage().pixelColor(probe);
        mirror->setChecked(true);
        // The same probe read with the action unchecked and then checked.
        const QColor lit = bar.grab().toImage().pixelColor(probe);
        mirror->setChecked(wasChecked);
        // The unchecked colour is compared exactly, and the checked look must be at least 20
        // darker.
        QCOMPARE(plain, QColor(221, 216, 213));
        QVERIFY2(lit.lightness() < plain.lightness() - 20, qPrintable(lit.name()));
    }

    void handleTogglesTheBarBothWays()
    {
        QWidget parent;
        parent.resize(600, 400);
        ToolBar bar(&parent);
        bar.restoreSettings(QStringLiteral("Draw"));
        bar.setPosition(KW::ToolBarPosition::Right);
        bar.moveLeftAndRightCenter(QPoint(0, 200), QPoint(600, 200));
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        UI::ToolBarHandle* handle = bar.handle();
        QVERIFY(bar.isVisible());
        QVERIFY(handle->isOpened());
        QCOMPARE(handle->toolTip(), QStringLiteral("Hide Tool Bar"));
        // The opened handle is 32 wide.
        QCOMPARE(handle->width(), 32);
        QSignalSpy toggled(&bar, &ToolBar::toggled);

        // Opened: only 9..23 counts.
        QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(5, 7));
        QVERIFY(bar.isVisible());
        QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(16, 7));
        // A click at x 16 falls in the active band, hides the bar and emits toggled(false) once.
        QVERIFY(!bar.isVisible());
        QCOMPARE(toggled.count(), 1);
        QCOMPARE(toggled.at(0).at(0).toBool(), false);
        // The closed handle shrinks to 23 × 15 and stays against the right edge.
        QCOMPARE(handle->size(), QSize(23, 15));
        QCOMPARE(handle->geometry().right() + 1, 600);
        QCOMPARE(handle->toolTip(), QStringLiteral("Show Tool Bar"));

        // Closed on the right: x <= 14 counts.
        QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(20, 7));
        QVERIFY(!bar.isVisible());
        QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(3, 7));
        // The second toggle, emitted by this click.
        QVERIFY(bar.isVisible());

        // The owner hides the bar: the handle follows without a toggle.
        bar.hide();
        QVERIFY(!handle->isOpened());
        // Still two toggles: a hide by the owner closes the handle without emitting toggled.
        QCOMPARE(toggled.count(), 2);
    }
};

QUILLMERE_TEST_MAIN(TestToolBar)
#include "tst_toolbar.moc"
