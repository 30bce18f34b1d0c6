/*
 * Tests the main window's backups through a fixture whose autosave manager reads "now" from a
 * counter the test moves and counts a second as one millisecond. Each test marks the scene changed
 * by pushing onto its undo stack, moves the clock, calls autosaveScene and checks which numbered
 * backup files exist in a temporary save folder, whether changes remain and which of the manager's
 * timers run. Failures are checked through the questions recorded in asked. Helpers read strokes
 * back from the scene or a written file, and LongestWork measures the GUI thread's longest stretch
 * of work between event-loop turns.
 */
#include "MainWindowFixture.h"

#include "FullDisk.h"
#include "HeldRendererStart.h"
#include "TestSupport.h"
#include "HeldOpenChecks.h"

#include "autosave/AutosaveManager.h"
#include "canvas/Paper.h"
#include "drawings/StrokeDrawing.h"
#include "files/FileWriter.h"
#include "files/SceneReader.h"
#include "scene/VisualLayer.h"
#include "settings/Settings.h"
#include "tools/ToolManager.h"

#include <QDateTime>
#include <QFile>
#include <QTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

#include <algorithm>
#include <ctime>

namespace {

// The GUI thread's own processor time in ms: the work it did, whatever else
// the machine runs meanwhile.
double threadWorkMs()
{
    // Zeroed so that the fields hold defined values before clock_gettime fills them; the thread
    // clock leaves out sleeps and waits.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Seconds and nanoseconds become one millisecond value, e.g. 2 s and 500000 ns give 2000.5 ms.
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The longest work of the GUI thread between two turns of its event loop,
// nested loops counted: a timer due at every turn reads the thread's
// processor time each time it runs.
class LongestWork
{
public:
    // Needs a running event loop to fire; within one long call with no turn of any loop, only ms()
    // sees the work.
    LongestWork()
    {
        // A zero-interval timer fires on every turn of whichever loop runs, so each gap between
        // two firings is the work done between two turns.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            double const now = threadWorkMs();
            // E.g. the last reading at 10.0 ms and this one at 85.0 ms make a 75 ms stretch, kept
            // if it is the longest so far.
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start(0);
        // The baseline, so that the first stretch is measured from construction rather than from
        // zero.
        m_last = threadWorkMs();
    }
    // Also counts the stretch still open since the last firing, e.g. last at 40 ms and now at 160
    // ms give 120 ms even if no firing came after.
    double ms() const { return std::max(m_longest, threadWorkMs() - m_last); }

private:
    // A member, so the timer stops when the measuring object goes out of scope.
    QTimer m_timer;
    double m_last = 0.0;
    double m_longest = 0.0;
};

} // namespace

// The strokes on the first frame of a scene's first layer; -1 without a
// drawing there.
int strokesOnFrameOne(Model::Scene const* scene)
{
    // qobject_cast yields null when layer 0 is not a visual layer, which ends in -1.
    auto const* layer = qobject_cast<Model::VisualLayer const*>(scene->layer(0).get());
    // dynamic_cast yields null for a drawing that holds no strokes, e.g. a picture.
    auto const* drawing =
        layer ? dynamic_cast<Model::StrokeDrawing const*>(layer->frames().at(0)->drawing.get()) : nullptr;
    // -1 keeps "no stroke drawing" apart from a drawing with zero strokes.
    return drawing ? drawing->numTotalStrokes() : -1;
}

// The same of a scene file; -1 when it does not read.
int strokesOnFrameOne(QString const& path)
{
    QFile file(path);
    // A backup that was never written gives -1, which differs from every stroke count a test
    // expects.
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    Model::Scene scene;
    Model::SceneReader reader(&scene, nullptr);
    // Only a read result of 0 counts; any other result also gives -1.
    return reader.read(&file) == 0 ? strokesOnFrameOne(&scene) : -1;
}

// Backups through the window: the manager's seconds are a millisecond long
// and "now" is a number the test moves.
class TestMainWindowAutosave : public QObject
{
    Q_OBJECT

    struct Fixture : MainWindowFixture
    {
        Fixture()
        {
            // Backups go to the default save folder, so each test's files land in its own
            // temporary folder.
            Model::Settings::instance()->setDefaultSaveDir(QDir(folder.path()));
            // The lambda captures this, so every later change to now is what the manager reads.
            manager()->setClock([this] { return now; });
            // One millisecond per manager second, so the timers of the tests fire within a test's
            // waits.
            manager()->setSecondLength(1);
        }
        AutosaveManager* manager() const { return window->autosaveManager(); }
        void edit()
        {
            // A bare command is enough to leave the stack unclean; the manager then reports
            // changes.
            scene()->undoStack()->push(new QUndoCommand(QStringLiteral("edit")));
        }
        QString backup(int n) const
        {
            // E.g. for a scene named walk, backup(3) is walk_backup3.kw in the folder, the naming
            // the crash test writes by hand.
            return QDir(folder.path()).filePath(QString("%1_backup%2.kw").arg(scene()->name()).arg(n));
        }

        QTemporaryDir folder;
        // A large start, so that the steps of 2 or 3 seconds the tests add stay clear of zero.
        qint64 now = 1000000;
    };

    static Model::Settings* settings() { return Model::Settings::instance(); }

    // Settings is one shared instance, so every test starts and ends with backups switched off and
    // the default interval and file count.
    static void defaultSettings()
    {
        settings()->setAutoSaveEnabled(false);
        settings()->setAutoSaveIntervalMins(Model::Settings::defaultAutoSaveIntervalMins);
        settings()->setAutoSaveNumFiles(Model::Settings::defaultAutoSaveNumFiles);
    }

private slots:
    void init() { defaultSettings(); }
    void cleanup() { defaultSettings(); }

    void fourSavesWithThreeFilesWriteOneTwoThreeOne()
    {
        Fixture f;
        QList<QDateTime> written;
        // Four edits into three files: the numbers run 1, 2, 3 and then wrap to 1, so 2 comes next
        // and no fourth file appears.
        for (int i = 0; i < 4; ++i) {
            f.edit();
            // Three seconds make each edit old enough; the next test shows that two are not.
            f.now += 3;
            f.window->autosaveScene();
            QVERIFY(!f.manager()->hasChanges());
        }
        for (int n = 1; n <= 3; ++n)
            QVERIFY(QFileInfo::exists(f.backup(n)));
        QVERIFY(!QFileInfo::exists(f.backup(4)));
        QCOMPARE(f.manager()->nextFileNumber(), 2);
        QVERIFY(f.asked.isEmpty());
    }

    void anEditUnderTwoSecondsOldPostponesTheSave()
    {
        Fixture f;
        f.edit();
        // Two seconds old: the save is put off and the reminder timer starts.
        f.now += 2;
        f.window->autosaveScene();
        QVERIFY(!QFileInfo::exists(f.backup(1)));
        QVERIFY(f.manager()->isReminderTimerActive());
        QVERIFY(f.manager()->hasChanges());

        // The reminder tries again every second until the edit has settled.
        QSignalSpy reminders(f.manager(), &AutosaveManager::autosaveReminderTimeout);
        QTRY_VERIFY(reminders.count() >= 2);
        QVERIFY(!QFileInfo::exists(f.backup(1)));
        // The edit turns three seconds old, so a later reminder writes the first backup.
        f.now += 1;
        QTRY_VERIFY(QFileInfo::exists(f.backup(1)));
        QVERIFY(!f.manager()->hasChanges());
    }

    void aBackupDueWhileAStrokeIsKeptWaitsForTheStroke()
    {
        // An edit settled, so that a backup is due, then a stroke finished
        // while the stroke renderer starts: the canvas keeps it until the
        // renderer stands.
        Fixture f;
        f.edit();
        f.now += 3;
        // Holds the stroke renderer's start, so that the finished stroke stays on the canvas
        // rather than in the scene.
        HeldRendererStart start;
        f.drawOnCanvas();
        QTRY_VERIFY(start.begun);
        QVERIFY(f.window->findChild<UI::Paper*>()->holdsStrokes());
        // Zero strokes in the scene while the canvas holds one.
        QCOMPARE(strokesOnFrameOne(f.scene()), 0);

        // Nothing written without the stroke, and nothing polls meanwhile.
        f.window->autosaveScene();
        QVERIFY(!QFileInfo::exists(f.backup(1)));
        QVERIFY(!f.manager()->isReminderTimerActive());
        // Neither timer runs, so nothing polls until the stroke lands.
        QVERIFY(!f.manager()->isSaveTimerActive());
        QVERIFY(f.manager()->hasChanges());

        // Landed, the stroke is an edit that settles as any other.
        start.open();
        QTRY_COMPARE_WITH_TIMEOUT(strokesOnFrameOne(f.scene()), 1, 60000);
        QVERIFY(!start.heldTooLong);
        // The landed stroke is itself a fresh edit and has to settle too.
        f.now += 3;
        QTRY_VERIFY(QFileInfo::exists(f.backup(1)));
        QCOMPARE(strokesOnFrameOne(f.backup(1)), 1);
    }

    void withoutChangesNothingIsWrittenAndTheReminderPolls()
    {
        Fixture f;
        f.now += 100;
        // A hundred seconds with no edit: the folder stays empty and the reminder keeps polling.
        f.window->autosaveScene();
        QVERIFY(f.manager()->isReminderTimerActive());
        QVERIFY(QDir(f.folder.path()).isEmpty());
    }

    void aBackupLeavesFileNameCleanStateAndRecentFilesAlone()
    {
        Fixture f;
        const QString own = QDir(f.folder.path()).filePath("own.kw");
        QVERIFY(f.window->saveScene(f.scene(), own));
        const QStringList recent = settings()->recentFiles();
        f.edit();
        f.now += 3;
        f.window->autosaveScene();
        QVERIFY(QFileInfo::exists(f.backup(1)));
        QCOMPARE(f.scene()->filename(), own);
        // The backup leaves the undo stack unclean, so the scene still counts as unsaved.
        QVERIFY(!f.scene()->undoStack()->isClean());
        QCOMPARE(settings()->recentFiles(), recent);

        // A save by hand does not count as a backup.
        f.edit();
        QVERIFY(f.window->saveScene());
        // A save by hand leaves the manager's changes in place, so a backup still follows.
        QVERIFY(f.manager()->hasChanges());
    }

    void aFailedBackupWarnsOnceAndTriesAgainAfterAnInterval()
    {
        Fixture f;
        const QString blocked = QDir(f.folder.path()).filePath("not-a-folder");
        QFile blocker(blocked);
        // A file named as the save folder makes every backup write there fail.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        settings()->setDefaultSaveDir(QDir(blocked));
        f.edit();
        f.now += 3;
        f.window->autosaveScene();
        QCOMPARE(f.asked.size(), 1);
        QVERIFY(f.asked.first().startsWith("Cannot write file"));
        QVERIFY(f.manager()->hasChanges());
        QVERIFY(f.manager()->isSaveTimerActive());

        // A second failure does not warn again; the save timer stays set for the next interval.
        f.window->autosaveScene();
        QCOMPARE(f.asked.size(), 1);
        QVERIFY(f.manager()->isSaveTimerActive());

        settings()->setDefaultSaveDir(QDir(f.folder.path()));
        // With the folder restored, the next attempt writes and clears the changes.
        f.window->autosaveScene();
        QVERIFY(QFileInfo::exists(f.backup(1)));
        QVERIFY(!f.manager()->hasChanges());
    }

    void aMissingSaveFolderIsMadeForTheBackup()
    {
        // A fresh account without its documents folder.
        Fixture f;
        const QString documents = QDir(f.folder.path()).filePath("Documents");
        settings()->setDefaultSaveDir(QDir(documents));
        f.edit();
        f.now += 3;
        f.window->autosaveScene();
        QCOMPARE(f.asked, QStringList());
        QVERIFY(QFileInfo::exists(
            QDir(documents).filePath(QFileInfo(f.backup(1)).fileName())));
        QVERIFY(!f.manager()->hasChanges());

        // A parent that is gone is not made again: the write says why.
        const QString vanished = QDir(f.folder.path()).filePath("drive/Scenes");
        settings()->setDefaultSaveDir(QDir(vanished));
        f.edit();
        f.now += 3;
        f.window->autosaveScene();
        QCOMPARE(f.asked.size(), 1);
        QVERIFY2(f.asked.first().endsWith(Model::FileWriter::systemReason(ENOENT) + "."),
                 qPrintable(f.asked.first()));
        // The write fails before anything is made, so the missing parent does not appear.
        QVERIFY(!QFileInfo::exists(QDir(f.folder.path()).filePath("drive")));
        QVERIFY(f.manager()->hasChanges());
    }

    void aBackupOntoAFullDiskKeepsTheEarlierBackup()
    {
        TestSupport::FullDisk disk;
        QUILLMERE_REQUIRE_FULL_DISK(disk);
        Fixture f;
        settings()->setDefaultSaveDir(QDir(disk.path()));
        // One file, so the second backup goes to the same name as the first.
        settings()->setAutoSaveNumFiles(1);
        const QString backup = QDir(disk.path()).filePath(QFileInfo(f.backup(1)).fileName());
        f.edit();
        f.now += 3;
        f.window->autosaveScene();
        const QByteArray earlier = TestSupport::fileContents(backup);
        QVERIFY(!earlier.isEmpty());

        QVERIFY(disk.fill());
        f.edit();
        f.now += 3;
        f.window->autosaveScene();
        QCOMPARE(f.asked, QStringList{QString("Cannot write file %1:\n%2.")
                                          .arg(QDir::toNativeSeparators(backup),
                                               Model::FileWriter::systemReason(ENOSPC))});
        // The failed write leaves the earlier backup's bytes as they were.
        QCOMPARE(TestSupport::fileContents(backup), earlier);
        // Only the disk's filler and the backup remain, so the failed write left no other file
        // behind.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{".filler", QFileInfo(backup).fileName()}));
        QVERIFY(f.manager()->hasChanges());

        disk.release();
        f.now += 3;
        f.window->autosaveScene();
        QVERIFY(!f.manager()->hasChanges());
        // Succeeding after the disk is freed adds no question.
        QCOMPARE(f.asked.size(), 1);
    }

    // A backup of a long scene with notes on every frame: its document is
    // made in pieces, between which the window repaints and answers.
    void aBackupOfALongSceneWorksOnTheWindowInPieces()
    {
        Fixture f;
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        Model::Scene* scene = f.scene();
        int const frames = 600;
        scene->addCloneDrawingsAfter(0, 1, frames - 1);
        QImage const note = TestSupport::noise(QSize(960, 270));
        for (int frame = 1; frame <= frames; ++frame)
            QVERIFY(scene->setAnnotationImage(frame, note));
        f.edit();
        f.now += 3;

        // Measures from before the call, so the stretches between the call's own loop turns are
        // counted.
        LongestWork work;
        f.window->autosaveScene();
        double const longest = work.ms();
        QVERIFY(QFileInfo::exists(f.backup(1)));
        // The limit grows with the machine's measured slowdown, e.g. 200 ms where work runs twice
        // as slow.
        QVERIFY2(longest < 100.0 * TestSupport::workSlowdown(), qPrintable(QStringLiteral("%1 ms").arg(longest)));
        QVERIFY(f.asked.isEmpty());
    }

    void aTimeoutWithoutASceneKeepsWaiting()
    {
        Fixture f;
        f.edit();
        // With no scene the timeout writes nothing; the timer and the changes wait for a scene.
        f.window->setKWScene(nullptr);
        f.window->autosaveScene();
        QVERIFY(f.manager()->isSaveTimerActive());
        QVERIFY(f.manager()->hasChanges());
    }

    void reopeningAfterACrashKeepsTheNewestBackup()
    {
        Fixture f;
        const QString walk = QDir(f.folder.path()).filePath("walk.kw");
        QVERIFY(f.window->saveScene(f.scene(), walk));
        const QDateTime now = QDateTime::currentDateTime();
        for (int n : {1, 2}) {
            QFile backup(QDir(f.folder.path()).filePath(QString("walk_backup%1.kw").arg(n)));
            QVERIFY(backup.open(QIODevice::WriteOnly));
            // Backup 2 is the newer of the two (10 s old against 100 s), so numbering resumes
            // after it at 3.
            QVERIFY(backup.setFileTime(now.addSecs(n == 2 ? -10 : -100),
                                       QFileDevice::FileModificationTime));
        }
        f.window->newScene(MainWindow::NewSceneWithoutAsking);
        // A new scene starts the numbers again at 1.
        QCOMPARE(f.manager()->nextFileNumber(), 1);
        QVERIFY(f.window->openFile(walk));
        QCOMPARE(f.manager()->nextFileNumber(), 3);
        // Waits until the opened file's checks are done before the edit.
        QTRY_VERIFY(!f.window->isCheckingOpenedScene());
        f.edit();
        f.now += 3;
        f.window->autosaveScene();
        QVERIFY(QFileInfo::exists(f.backup(3)));
    }

    // A changed scene whose file is still checked is backed up as any
    // other, its damaged picture as it was read: once changed, it stays
    // whatever the checks find.
    void aChangedSceneIsBackedUpWhileItsFileIsChecked()
    {
        Fixture f;
        const QByteArray damaged = pngWithAWrongChecksum();
        const QString walk = QDir(f.folder.path()).filePath("walk.kw");
        QFile file(walk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(twoFrames(damaged)) > 0);
        file.close();
        // Holds the checks of the opened file, so the backup is written while they are still
        // pending.
        HeldChecks held;
        QVERIFY(f.window->openFile(walk));
        Model::Scene* const opened = f.scene();
        f.edit();
        f.now += 3;
        f.window->autosaveScene();
        QVERIFY(f.window->isCheckingOpenedScene());
        // The damaged picture goes into the backup byte for byte, as it was read.
        QVERIFY(TestSupport::fileContents(f.backup(1)).contains("<image>" + damaged.toBase64() + "</image>"));

        held.release();
        QTRY_VERIFY(!f.window->isCheckingOpenedScene());
        // Once the checks end, the window keeps the same scene object.
        QCOMPARE(f.scene(), opened);
    }

    void theTimersDriveTheBackupsWhenSwitchedOn()
    {
        Fixture f;
        settings()->setAutoSaveIntervalMins(5); // 300 of the manager's short seconds
        settings()->setAutoSaveEnabled(true);
        QVERIFY(f.manager()->isSaveTimerActive());
        f.edit();
        f.now += 3;
        // With backups switched on, the save timer writes each settled edit without a direct call.
        QTRY_VERIFY(QFileInfo::exists(f.backup(1)));
        f.edit();
        f.now += 3;
        QTRY_VERIFY(QFileInfo::exists(f.backup(2)));
        // Switching backups off stops both the save timer and the reminder timer.
        settings()->setAutoSaveEnabled(false);
        QVERIFY(!f.manager()->isSaveTimerActive());
        QVERIFY(!f.manager()->isReminderTimerActive());
    }
};

QUILLMERE_TEST_MAIN(TestMainWindowAutosave)
#include "tst_mainwindowautosave.moc"
