// Where the keyboard is once a dialog of the window closed: keys go to the
// window the way the window system sends them, to the window that has the
// focus, and through it to its focused widget.
#include "../mainwindow/MainWindowFixture.h"

#include "TestSupport.h"

#include "actions/ActionManager.h"
#include "canvas/Paper.h"
#include "files/FileSystem.h"

#include <QAction>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <thread>

class TestFocusReturn : public QObject
{
    Q_OBJECT

private slots:
    // A save that lasts: its progress dialog shows, window-modal, and takes
    // the keyboard; once it closes, the next key steps the canvas's frame.
    void aKeyAfterSaveAsReachesTheCanvas()
    {
        MainWindowFixture f;
        Model::Scene* scene = f.scene();
        scene->addCloneDrawingsAfter(0, 1, 4);
        scene->setActiveFrameAndLayer(1, 0, Model::Scene::KeepWithinDrawnFrames);
        auto* paper = f.window->findChild<UI::Paper*>();
        f.window->resize(1000, 700);
        f.window->show();
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        paper->setFocus();
        QTRY_VERIFY(paper->hasFocus());

        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("walk.kw"));
        f.answer = [&name](const Model::Prompter::Request& request) {
            Model::Prompter::Reply reply;
            if (request.kind == Model::Prompter::Kind::SaveFileName)
                reply.files << name;
            return reply;
        };
        // The disk keeps the save waiting until its dialog shows and has
        // the keyboard.
        std::atomic<bool> dialogHadKeys{false};
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (auto* progress : f.window->findChildren<QProgressDialog*>())
                if (progress->isVisible() && QGuiApplication::focusWindow() == progress->windowHandle())
                    dialogHadKeys = true;
        });
        look.start(10);
        Model::FileSystem::setFolderSyncWait([&dialogHadKeys] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!dialogHadKeys && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        Model::ActionManager::instance()->action(KW::Action::SaveSceneAs)->trigger();
        Model::FileSystem::setFolderSyncWait({});
        look.stop();
        QVERIFY(dialogHadKeys);
        QCOMPARE(scene->filename(), name);

        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), f.window->windowHandle(), 10000);
        QTRY_COMPARE(QApplication::focusWidget(), paper);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Right);
        QCOMPARE(scene->activeFrame(), 2);
    }
};

QUILLMERE_TEST_MAIN(TestFocusReturn)
#include "tst_focusreturn.moc"
