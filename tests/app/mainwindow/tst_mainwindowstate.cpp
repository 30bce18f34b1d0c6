/*
 * Checks how the main window keeps and restores its state across shows and restarts: the zoom
 * reset on the first show only, the save question on close, and the stored geometry and sheet
 * layout read back from the settings. Each slot starts from cleared settings and builds a fresh
 * window through MainWindowFixture, then drives it directly or through actions taken from the
 * process-wide ActionManager, whose checked state outlives any one fixture. Placement checks
 * compare the detached sheet's frame with the central widget, the menu bar and the screen's
 * available geometry.
 */
#include "MainWindowFixture.h"

#include "TestSupport.h"

#include "actions/ActionManager.h"
#include "canvas/Paper.h"
#include "settings/Settings.h"
#include "xsheet/DetachedXSheet.h"
#include "xsheet/XSheetPane.h"

#include <QAction>
#include <QDataStream>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QUndoCommand>
#include <QUndoStack>

namespace {

// The action comes from the process-wide ActionManager rather than from a window, so its checked
// state carries over from one fixture to the next.
QAction* action(KW::Action id)
{
    return Model::ActionManager::instance()->action(id);
}

// Found by its object name; the layout tests read the sheet pane's index and width from this
// splitter.
QSplitter* splitter(MainWindow* window)
{
    return window->findChild<QSplitter*>(QStringLiteral("splitter"));
}

// A window's geometry as QWidget::saveGeometry() stores it (version 3.0),
// saved on a larger screen than this one: a fifth wider, where the window
// stood at the top right, nearly twice as high as this screen.
QByteArray storedOnALargerScreen()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Example: on a 1920x1080 screen the frame starts at x 1519 and is 600 by 1944, so its right
    // edge at 2118 lies 199 pixels past the screen and its height nearly doubles the screen's.
    const QRect frame(screen.right() - 400, screen.top(), 600, screen.height() * 9 / 5);
    QByteArray geometry;
    QDataStream stream(&geometry, QIODevice::WriteOnly);
    // The Qt_4_0 stream version fixes how the QRect and integer fields are laid out, as the
    // geometry format is read back.
    stream.setVersion(QDataStream::Qt_4_0);
    // The stored screen width for 1920 comes to 2304, and the same frame fills every rectangle the
    // format carries.
    stream << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << frame << frame << qint32(0)
           << quint8(0) << quint8(0) << qint32(screen.width() * 6 / 5) << frame;
    return geometry;
}

} // namespace

class TestMainWindowState : public QObject
{
    Q_OBJECT

private slots:
    // Empty settings at each start keep a layout or geometry stored by an earlier test out of the
    // next fixture's restore.
    void init() { TestSupport::clearSettings(); }

    void onlyTheFirstShowResetsTheZoom()
    {
        MainWindowFixture f;
        auto* paper = f.window->findChild<UI::Paper*>();
        // Zoomed before the first show so a reset shows; QTRY_COMPARE waits because the reset to
        // 1.0 may come from a queued event.
        paper->setZoomLevel(2.0);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QTRY_COMPARE(paper->zoomLevel(), 1.0);

        // Minimizing and restoring shows the window again; posted events are delivered first so
        // that any queued reset has run before 2.0 is checked.
        paper->setZoomLevel(2.0);
        f.window->showMinimized();
        f.window->showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QVERIFY(TestSupport::deliverPostedEvents());
        QCOMPARE(paper->zoomLevel(), 2.0);
    }

    void cancelInTheSaveQuestionKeepsWindowAndHistory()
    {
        MainWindowFixture f;
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        Model::Scene* scene = f.scene();
        scene->undoStack()->push(new QUndoCommand(QStringLiteral("edit")));
        scene->undoStack()->push(new QUndoCommand(QStringLiteral("another edit")));
        QMessageBox::StandardButtons offered;
        // The prompter's answer records which buttons were offered and replies Cancel, so close()
        // must fail and leave window, scene and history as they were.
        f.answer = [&offered](const Model::Prompter::Request& request) {
            offered = request.buttons;
            return Model::Prompter::Reply{QMessageBox::Cancel};
        };

        QVERIFY(!f.window->close());
        QCOMPARE(f.asked, QStringList{QStringLiteral("\"%1\" has been modified.\n\nSave the scene?")
                                          .arg(scene->name())});
        QCOMPARE(offered, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        QVERIFY(f.window->isVisible());
        QCOMPARE(f.scene(), scene);
        // Count 2 with the index at the top and the stack still unclean: cancelling neither saved
        // nor dropped the two edits.
        QCOMPARE(scene->undoStack()->count(), 2);
        QCOMPARE(scene->undoStack()->index(), 2);
        QVERIFY(!scene->undoStack()->isClean());
    }

    void closingAFinishedSceneSavesTheLayoutAndDropsTheScene()
    {
        MainWindowFixture f;
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // A scene with no edits closes without any question, and the window no longer holds a
        // scene afterwards.
        QVERIFY(f.window->close());
        QVERIFY(!f.window->quillmereScene());
        QVERIFY(f.asked.isEmpty());

        QVariant geometry;
        bool onLeft = false, detached = true, visible = false;
        int width = -1;
        // The locals start opposite to what the close stores, so each check proves a value was
        // written: docked, on the left, shown.
        Model::Settings::instance()->mainWindowSettings(geometry, onLeft, detached, visible, width);
        QVERIFY(!geometry.toByteArray().isEmpty());
        QVERIFY(onLeft);
        QVERIFY(!detached);
        QVERIFY(visible);
    }

    void geometryAndLayoutComeBackAfterARestart()
    {
        // The first run leaves the sheet on the right, 300 pixels wide.
        Model::Settings::instance()->setMainWindowSettings({}, false, false, true, 300);
        const QRect placed(120, 90, 1400, 820);
        {
            MainWindowFixture first;
            first.window->setGeometry(placed);
            first.window->show();
            QVERIFY(QTest::qWaitForWindowExposed(first.window.get()));
            // The window manager may still move the window after show; waiting until the requested
            // geometry holds makes close store exactly that rectangle.
            QTRY_COMPARE(first.window->geometry(), placed);
            QVERIFY(first.window->close());
        }

        MainWindowFixture second;
        // The second window takes the stored geometry at construction, before any show.
        QCOMPARE(second.window->geometry(), placed);
        second.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(second.window.get()));
        QSplitter* s = splitter(second.window.get());
        auto* pane = second.window->findChild<UI::XSheetPane*>();
        QVERIFY(pane);
        QCOMPARE(s->indexOf(pane), 1);
        // Index 1 puts the sheet right of the canvas; its width settles at the stored 300 only
        // after layout, hence the wait.
        QTRY_COMPARE(s->sizes().at(1), 300);
        QVERIFY(action(KW::Action::XSheetShow)->isChecked());
        QVERIFY(!action(KW::Action::XSheetDetachSeparateWindow)->isChecked());
    }

    void storedLayoutIsRestored_data()
    {
        QTest::addColumn<bool>("onLeft");
        QTest::addColumn<bool>("detached");
        QTest::addColumn<bool>("visible");
        QTest::newRow("left, shown") << true << false << true;
        QTest::newRow("right, shown") << false << false << true;
        QTest::newRow("right, hidden") << false << false << false;
        QTest::newRow("left, hidden") << true << false << false;
        QTest::newRow("detached") << true << true << true;
        QTest::newRow("detached, hidden") << false << true << false;
    }

    void storedLayoutIsRestored()
    {
        QFETCH(bool, onLeft);
        QFETCH(bool, detached);
        QFETCH(bool, visible);
        const int storedWidth = 280;
        Model::Settings::instance()->setMainWindowSettings({}, onLeft, detached, visible,
                                                           storedWidth);
        // Both side actions are unchecked first so the later checks prove the window itself chose
        // the stored side.
        for (KW::Action side : {KW::Action::XSheetLeftSide, KW::Action::XSheetRightSide})
            action(side)->setChecked(false);

        // Spies attached before the window exists catch any toggled signal fired while the stored
        // layout is restored.
        QSignalSpy showToggled(action(KW::Action::XSheetShow), &QAction::toggled);
        QSignalSpy detachToggled(action(KW::Action::XSheetDetachSeparateWindow), &QAction::toggled);
        MainWindowFixture f;
        auto* pane = f.window->findChild<UI::XSheetPane*>();
        QSplitter* s = splitter(f.window.get());
        QCOMPARE(s->indexOf(pane), onLeft ? 0 : 1);
        QCOMPARE(action(KW::Action::XSheetShow)->isChecked(), visible);
        QCOMPARE(action(KW::Action::XSheetDetachSeparateWindow)->isChecked(), detached);
        // Restoring is not a user's choice: nothing reacts to it.
        QVERIFY(showToggled.isEmpty());
        QVERIFY(detachToggled.isEmpty());

        // What the user sees once the window is on screen.
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // The detached sheet window exists even while the sheet is docked; the pane's window and
        // visibility tell the cases apart.
        auto* detachedWindow = f.window->findChild<UI::DetachedXSheet*>();
        QVERIFY(detachedWindow);
        QTRY_COMPARE(action(KW::Action::XSheetLeftSide)->isChecked(), onLeft);
        QCOMPARE(action(KW::Action::XSheetRightSide)->isChecked(), !onLeft);
        QCOMPARE(action(KW::Action::XSheetShow)->isChecked(), visible);
        if (detached) {
            QCOMPARE(pane->window(), detachedWindow);
            QCOMPARE(s->indexOf(pane), -1);
            QTRY_COMPARE(detachedWindow->isVisible(), visible);
            if (visible)
                QVERIFY(pane->isVisible());
        } else {
            QCOMPARE(pane->window(), f.window.get());
            QVERIFY(!detachedWindow->isVisible());
            const int index = s->indexOf(pane);
            // Docked on the right, the pane is the splitter's last widget, whatever else the
            // splitter holds.
            QCOMPARE(index, onLeft ? 0 : s->count() - 1);
            // A hidden docked sheet keeps a width of 0 in the splitter rather than the stored 280.
            QCOMPARE(s->sizes().at(index), visible ? storedWidth : 0);
        }
    }

    // With no geometry of its own to restore, or one no screen has room for,
    // the detached sheet opens beside the canvas: as wide as it stood docked,
    // as high as the work area under the menus, outside the main window where
    // the screen has room, else over the work area's edge.
    void detachedXSheetOpensBesideTheCanvas_data()
    {
        QTest::addColumn<QRect>("placed"); // the main window; null: as at first start
        QTest::addColumn<bool>("onLeft");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("outside");
        const QRect small(400, 200, 1000, 700);
        QTest::newRow("first start, left") << QRect() << true << QByteArray() << false;
        QTest::newRow("first start, right") << QRect() << false << QByteArray() << false;
        QTest::newRow("small window, left") << small << true << QByteArray() << true;
        QTest::newRow("small window, right") << small << false << QByteArray() << true;
        // At x 900 a 1000-wide window reaches x 1899, leaving its right side no room for the
        // sheet, so it goes over the work area at the screen's edge.
        QTest::newRow("near the screen's edge, right")
            << QRect(900, 200, 1000, 700) << false << QByteArray() << false;
        QTest::newRow("stored geometry that cannot be restored")
            << small << false << QByteArray("not a geometry") << true;
        QTest::newRow("stored on a larger screen")
            << small << false << storedOnALargerScreen() << true;
    }

    void detachedXSheetOpensBesideTheCanvas()
    {
        QFETCH(QRect, placed);
        QFETCH(bool, onLeft);
        QFETCH(QByteArray, stored);
        QFETCH(bool, outside);
        // A stored width of 0 leaves the docked width to the window's own layout, which must still
        // come out above zero.
        Model::Settings::instance()->setMainWindowSettings({}, onLeft, false, true, 0);
        // The stored sheet geometry is empty, unreadable or from a larger screen; every row must
        // fall back to the placement beside the canvas.
        Model::Settings::instance()->setXSheetWindowSettings(stored);
        MainWindowFixture f;
        if (!placed.isNull())
            f.window->setGeometry(placed);
        auto* paper = f.window->findChild<UI::Paper*>();
        paper->setZoomLevel(2.0);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        if (!placed.isNull())
            QTRY_COMPARE(f.window->geometry(), placed);
        // The first show has placed the sheet once it reset the zoom.
        QTRY_COMPARE(paper->zoomLevel(), 1.0);
        auto* pane = f.window->findChild<UI::XSheetPane*>();
        QSplitter* s = splitter(f.window.get());
        // Read after the first show's layout so the detached sheet's width can be held against it.
        const int docked = s->sizes().at(s->indexOf(pane));
        QVERIFY(docked > 0);

        action(KW::Action::XSheetDetachSeparateWindow)->trigger();
        auto* sheet = f.window->findChild<UI::DetachedXSheet*>();
        QTRY_VERIFY(sheet->isVisible());
        QWidget* central = f.window->centralWidget();
        // The work area is the central widget mapped to global coordinates; the sheet must share
        // its top and height.
        const QRect work(central->mapToGlobal(QPoint(0, 0)), central->size());
        const QRect screen = f.window->screen()->availableGeometry();
        const QRect menus(f.window->menuBar()->mapToGlobal(QPoint(0, 0)),
                          f.window->menuBar()->size());
        const QRect frame = sheet->frameGeometry();
        QCOMPARE(sheet->width(), docked);
        QCOMPARE(frame.top(), work.top());
        QCOMPARE(frame.height(), work.height());
        QVERIFY(!frame.intersects(menus));
        QVERIFY(screen.contains(frame));
        // Outside placements touch the work area's left or right edge from outside; the rest sit
        // flush with the screen's left or right edge.
        if (outside && onLeft)
            QCOMPARE(frame.right() + 1, work.left());
        else if (outside)
            QCOMPARE(frame.left(), work.right() + 1);
        else if (onLeft)
            QCOMPARE(frame.left(), screen.left());
        else
            QCOMPARE(frame.right(), screen.right());
        QCOMPARE(pane->window(), sheet);
    }
};

QUILLMERE_TEST_MAIN(TestMainWindowState)
#include "tst_mainwindowstate.moc"
