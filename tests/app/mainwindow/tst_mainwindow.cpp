#include "MainWindowFixture.h"
#include "NoTimers.h"

#include "TestSupport.h"

#include "canvas/ControlsBarToolButton.h"
#include "actions/ActionManager.h"
#include "canvas/Paper.h"
#include "playback/PlaybackController.h"
#include "prompts/LoopTurnWatch.h"
#include "panels/SpeedDial.h"
#include "panels/ToolBar.h"
#include "xsheet/XSheet.h"
#include "xsheet/XSheetHeader.h"
#include "scene/Layer.h"
#include "settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMap>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QUndoStack>

#include <functional>

namespace {

const char* const kControlsBarButtons[] = {"toolButtonJumpToStart", "toolButtonStepBack",
                                           "toolButtonPlayback", "toolButtonStepForward",
                                           "toolButtonJumpToEnd"};

void expectControlsBarIcons(MainWindow* window, QSize size)
{
    for (const char* name : kControlsBarButtons) {
        auto* button = window->findChild<UI::ControlsBarToolButton*>(QLatin1String(name));
        QVERIFY2(button, name);
        QCOMPARE(button->iconSize(), size);
        QVERIFY2(!button->icon().pixmap(size).isNull(), name);
    }
}

// Runs a check when it is deleted along with its parent.
class DeathWatch : public QObject
{
public:
    DeathWatch(QObject* parent, std::function<void()> check)
        : QObject(parent)
        , m_check(std::move(check))
    {
    }
    ~DeathWatch() override { m_check(); }

private:
    std::function<void()> m_check;
};

// The sizes of the window's panels, dials, bars and gizmos that show, by
// class and order of making, with each settings panel dropped down from its
// action in turn.
QMap<QString, QSize> panelSizes(MainWindow* window)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return {};
    QMap<QString, QSize> sizes;
    for (KW::Action id : {KW::Action::EraseSettings, KW::Action::DrawSettings}) {
        Model::ActionManager::instance()->action(id)->trigger();
        QCoreApplication::processEvents();
        QMap<QString, int> made;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            const QString type = QString::fromLatin1(w->metaObject()->className());
            // The dials keep their size while hidden; showing one would grab
            // the pointer of the shared display.
            if (!type.startsWith(QLatin1String("UI::"))
                || (!w->isVisible() && !qobject_cast<UI::SpeedDial*>(w)))
                continue;
            const QString key = QStringLiteral("%1 #%2 (%3 shown)")
                                    .arg(type)
                                    .arg(made[type]++)
                                    .arg(id == KW::Action::EraseSettings ? "erase" : "draw");
            sizes.insert(key, w->size());
        }
    }
    return sizes;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void startsWithANewSceneOfTheDefaultLayers()
    {
        MainWindowFixture f;
        MainWindowFixture::expectDefaultLayers(f.scene());
        QVERIFY(f.asked.isEmpty());
    }

    void titleNamesTheDocumentItsStateSizeAndZoom()
    {
        MainWindowFixture f;
        QApplication::setApplicationDisplayName(QStringLiteral("Quillmere"));
        Model::Scene* scene = f.scene();
        scene->setFilename(QStringLiteral("/tmp/shots/walk.kw"));
        scene->setFrameSize(QSize(1920, 1080), KW::FitMode::FitModeIgnore, nullptr);
        scene->undoStack()->resetClean();
        f.window->actualizeTitlebar(0.5);
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Quillmere: walk.kw* [1920x1080] 50%"));

        f.window->setKWScene(nullptr);
        f.window->actualizeTitlebar(0.5);
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Quillmere: "));
    }

    void controlsBarIconsFollowTheUIScale()
    {
        Model::Settings* settings = Model::Settings::instance();
        settings->setUIScalePercent(100);
        {
            MainWindowFixture f;
            expectControlsBarIcons(f.window.get(), QSize(32, 32));
            settings->setUIScalePercent(125);
            expectControlsBarIcons(f.window.get(), QSize(40, 40));
        }
        // A window built at that scale starts with the scaled icons.
        MainWindowFixture f;
        expectControlsBarIcons(f.window.get(), QSize(40, 40));
        settings->setUIScalePercent(100);
    }

    void panelsAfterALiveScaleChangeMatchOnesBuiltAtThatScale_data()
    {
        QTest::addColumn<int>("percent");
        QTest::newRow("75 %") << 75;
        QTest::newRow("125 %") << 125;
        QTest::newRow("150 %") << 150;
    }

    // Each panel, dial, bar and gizmo, after the scale changed under it, has
    // the size that it has in a window built at that scale: both shown the
    // same way, the settings panels dropped down as their keys drop them.
    void panelsAfterALiveScaleChangeMatchOnesBuiltAtThatScale()
    {
        QFETCH(int, percent);
        Model::Settings* settings = Model::Settings::instance();
        settings->setUIScalePercent(100);
        const auto restore = qScopeGuard([settings] { settings->setUIScalePercent(100); });
        QMap<QString, QSize> live;
        {
            MainWindowFixture f;
            settings->setUIScalePercent(percent);
            live = panelSizes(f.window.get());
        }
        const QMap<QString, QSize> built = panelSizes(MainWindowFixture().window.get());

        QVERIFY(!built.isEmpty());
        QCOMPARE(live.keys(), built.keys());
        QStringList differing;
        for (auto it = built.cbegin(); it != built.cend(); ++it)
            if (live.value(it.key()) != it.value())
                differing << QStringLiteral("%1: %2x%3 live, %4x%5 built")
                                 .arg(it.key())
                                 .arg(live.value(it.key()).width())
                                 .arg(live.value(it.key()).height())
                                 .arg(it.value().width())
                                 .arg(it.value().height());
        QVERIFY2(differing.isEmpty(), qPrintable(differing.join(QStringLiteral("; "))));
    }

    void frameNumberLabelFollowsTheUIScale_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("points");
        QTest::newRow("75 %") << 75 << 15;
        QTest::newRow("125 %") << 125 << 26;
        QTest::newRow("150 %") << 150 << 31;
    }

    void frameNumberLabelFollowsTheUIScale()
    {
        QFETCH(int, percent);
        QFETCH(int, points);
        Model::Settings* settings = Model::Settings::instance();
        settings->setUIScalePercent(100);
        MainWindowFixture f;
        auto* label = f.window->findChild<QLabel*>(QStringLiteral("labelCurrentFrameNumber"));
        QVERIFY(label);
        QCOMPARE(label->font().pointSize(), 21);

        settings->setUIScalePercent(percent);
        QCOMPARE(label->font().pointSize(), points);
        QCOMPARE(label->minimumWidth(),
                 QFontMetrics(label->font()).horizontalAdvance(QStringLiteral("00000")));
        QVERIFY(label->minimumWidth() != QFontMetrics(QFont(label->font().family(), 21))
                                              .horizontalAdvance(QStringLiteral("00000")));
        settings->setUIScalePercent(100);
        QCOMPARE(label->font().pointSize(), 21);
    }

    void settingsReachTheirViews()
    {
        Model::Settings* settings = Model::Settings::instance();
        settings->setToolBarVisible(true);
        settings->setSlideMode(false);
        settings->setGridType(KW::GridType::Safety);
        settings->setTransparencyType(KW::TransparencyType::TransparencySmallCheckersLight);
        MainWindowFixture f;
        auto* paper = f.window->findChild<UI::Paper*>();
        auto* sheet = f.window->findChild<UI::XSheet*>();
        auto* toolBar = f.window->findChild<UI::ToolBar*>();
        QCOMPARE(paper->gridType(), KW::GridType::Safety);
        QVERIFY(!toolBar->isHidden());

        settings->setToolBarVisible(false);
        settings->setSlideMode(true);
        settings->setGridType(KW::GridType::Thirds);
        settings->setTransparencyType(KW::TransparencyType::TransparencyLargeCheckersDark);
        QVERIFY(toolBar->isHidden());
        QVERIFY(sheet->slideMode());
        QCOMPARE(paper->gridType(), KW::GridType::Thirds);
        QCOMPARE(paper->transparencyType(), KW::TransparencyType::TransparencyLargeCheckersDark);
        QCOMPARE(sheet->transparencyType(), KW::TransparencyType::TransparencyLargeCheckersDark);

        // Hiding the bar from its own handle is remembered.
        emit toolBar->toggled(true);
        QVERIFY(settings->toolBarVisible());
        QVERIFY(!toolBar->isHidden());
        settings->setSlideMode(false);
    }

    void controlsBarButtonsTriggerTheirActions_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<KW::Action>("action");
        QTest::newRow("jump to start") << "toolButtonJumpToStart" << KW::Action::JumpToStart;
        QTest::newRow("step back") << "toolButtonStepBack" << KW::Action::StepBack;
        QTest::newRow("step forward") << "toolButtonStepForward" << KW::Action::StepForward;
        QTest::newRow("jump to end") << "toolButtonJumpToEnd" << KW::Action::JumpToEnd;
    }

    void controlsBarButtonsTriggerTheirActions()
    {
        QFETCH(QString, button);
        QFETCH(KW::Action, action);
        MainWindowFixture f;
        auto* b = f.window->findChild<UI::ControlsBarToolButton*>(button);
        QAction* target = Model::ActionManager::instance()->action(action);
        QCOMPARE(b->toolTip(), target->toolTip());
        QSignalSpy triggered(target, &QAction::triggered);
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(triggered.size(), 1);
    }

    void playButtonTogglesPlayback()
    {
        MainWindowFixture f;
        auto* play = f.window->findChild<UI::ControlsBarToolButton*>("toolButtonPlayback");
        auto* controller = f.window->findChild<PlaybackController*>();
        QAction* playAction = Model::ActionManager::instance()->action(KW::Action::Play);
        QCOMPARE(play->toolTip(), playAction->toolTip());
        QVERIFY(!play->isCheckable());
        QSignalSpy triggered(playAction, &QAction::triggered);
        controller->setFrameRange(1, 12);
        QTest::mouseClick(play, Qt::LeftButton);
        QVERIFY(controller->isPlaying());
        QTest::mouseClick(play, Qt::LeftButton);
        QVERIFY(!controller->isPlaying());
        QVERIFY(triggered.isEmpty()); // the button drives the clock itself
    }

    // Deleting the window's parts moves the focus and hovers and reshapes the
    // sheet's headers; by the time the parts go, nothing may be connected to
    // the window or the sheet whose own destructors have already run.
    void closingCutsSignalsBeforeThePartsGo()
    {
        QStringList stillConnected;
        {
            MainWindowFixture f;
            f.window->show();
            QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
            auto* paper = f.window->findChild<UI::Paper*>();
            paper->setFocus();
            auto* sheet = f.window->findChild<UI::XSheet*>();
            QObject* const window = f.window.get();
            UI::XSheetHeader* const header = sheet->header();
            new DeathWatch(header, [&stillConnected, window, sheet, header] {
                auto const check = [&stillConnected](QObject const* sender, QObject const* receiver,
                                                     QString const& what) {
                    if (QObject::disconnect(sender, nullptr, receiver, nullptr))
                        stillConnected << what;
                };
                check(qApp, window, QStringLiteral("application to window"));
                check(QApplication::clipboard(), window, QStringLiteral("clipboard to window"));
                check(Model::Settings::instance(), window, QStringLiteral("settings to window"));
                check(sheet, window, QStringLiteral("sheet to window"));
                check(header, sheet, QStringLiteral("header to sheet"));
            });
        }
        QCOMPARE(stillConnected, QStringList());
    }

    // Every window hands every size of the icon to the window system, all
    // at once: no more than a window system draws, so that no window's
    // making waits long for it.
    void windowIconIsSmallEnoughToHandOver()
    {
        MainWindowFixture f;
        f.window->show();
        // Set once its pictures are read, off the GUI thread, and the
        // window stands with its scene.
        const QList<QSize> sizes{QSize(16, 16), QSize(32, 32), QSize(64, 64), QSize(128, 128),
                                 QSize(256, 256)};
        QTRY_COMPARE(QGuiApplication::windowIcon().availableSizes(), sizes);
        qint64 bytes = 0;
        for (const QSize& size : sizes) {
            QCOMPARE(QGuiApplication::windowIcon().pixmap(size).size(), size);
            bytes += 4 * qint64(size.width()) * size.height();
        }
        QVERIFY(bytes < 400000);
    }

    // What the window leaves for its first idle moment (its icon here)
    // waits for the window to stand on screen without a timer: a window
    // not shown yet, or minimised, costs nothing meanwhile. Shown while a
    // dialog's loop runs, the moment comes within that loop, and the watch
    // goes once the loop has let go of it.
    void aHiddenWindowWaitsForItsFirstIdleWithoutATimer_data()
    {
        QTest::addColumn<bool>("withinADialog");
        QTest::newRow("shown from the window's loop") << false;
        QTest::newRow("shown while a dialog stands open") << true;
    }

    void aHiddenWindowWaitsForItsFirstIdleWithoutATimer()
    {
        QFETCH(bool, withinADialog);
        QGuiApplication::setWindowIcon(QIcon());
        MainWindowFixture f;
        QTRY_VERIFY(f.window->findChild<Model::LoopTurnWatch*>());
        NoTimers const noTimers([] {});
        for (int turn = 0; turn < 10; ++turn)
            QCoreApplication::processEvents();
        QVERIFY(QGuiApplication::windowIcon().isNull());
        bool iconWithinTheDialog = false;
        if (withinADialog) {
            QDialog dialog(f.window.get());
            QMetaObject::invokeMethod(
                &dialog,
                [&] {
                    f.window->show();
                    iconWithinTheDialog = QTest::qWaitFor(
                        [] { return !QGuiApplication::windowIcon().isNull(); }, 20000);
                    dialog.accept();
                },
                Qt::QueuedConnection);
            dialog.exec();
            QVERIFY(iconWithinTheDialog);
        } else {
            f.window->show();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::windowIcon().isNull(), 20000);
        QTRY_VERIFY(!f.window->findChild<Model::LoopTurnWatch*>());
    }
};

QUILLMERE_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
