/*
 * Tests the autosave manager against the shared settings singleton. Each case builds a fresh
 * manager once init() has put the three autosave settings back to their defaults. The manager
 * follows those settings as they change: the timers go on or off, and the interval and file count
 * follow. The cases cover the ring of backup names, shrinking the ring, the save and reminder
 * timers, a failed write, and picking up after the newest backup already on disk.
 */
#include "autosave/AutosaveManager.h"

#include "TestSupport.h"

#include "settings/Settings.h"
#include "startup/Init.h"

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

class TestAutosaveManager : public QObject
{
    Q_OBJECT

    Model::Settings* settings() { return Model::Settings::instance(); }

private slots:
    void initTestCase() { Model::init(); }

    // Runs before every case. The settings are one shared instance, so a case that enables
    // autosave or changes the counts would otherwise carry that into the next case.
    void init()
    {
        settings()->setAutoSaveEnabled(Model::Settings::defaultAutoSaveEnabled);
        settings()->setAutoSaveIntervalMins(Model::Settings::defaultAutoSaveIntervalMins);
        settings()->setAutoSaveNumFiles(Model::Settings::defaultAutoSaveNumFiles);
    }

    void startsOffWithFifteenMinutesAndThreeFiles()
    {
        AutosaveManager manager;
        QVERIFY(!settings()->autoSaveEnabled());
        QVERIFY(!manager.isSaveTimerActive());
        // The interval is in milliseconds: the default 15 minutes times 60000 ms.
        QCOMPARE(manager.saveInterval(), 15 * 60000);
        QCOMPARE(manager.numFiles(), 3);
        QCOMPARE(manager.getNextFilename("Walk"), QString("Walk_backup1.kw"));
        QVERIFY(!manager.hasChanges());
    }

    void settingsSwitchTheTimersAndRestartTheWait()
    {
        AutosaveManager manager;
        settings()->setAutoSaveEnabled(true);
        QVERIFY(manager.isSaveTimerActive());
        // Delaying a save starts the reminder timer, and disabling autosave must stop it together
        // with the save timer.
        manager.setAutosaveDelayed();
        QVERIFY(manager.isReminderTimerActive());
        settings()->setAutoSaveEnabled(false);
        QVERIFY(!manager.isSaveTimerActive());
        QVERIFY(!manager.isReminderTimerActive());

        // Changes made while autosave is off still update the interval and count, but they must
        // not start the save timer.
        settings()->setAutoSaveIntervalMins(5);
        settings()->setAutoSaveNumFiles(5);
        QCOMPARE(manager.saveInterval(), 5 * 60000);
        QCOMPARE(manager.numFiles(), 5);
        QVERIFY(!manager.isSaveTimerActive());
    }

    void theRingGoesRoundTheNumberOfFiles()
    {
        AutosaveManager manager;
        QStringList names;
        // Four saves into a ring of three files: the fourth name wraps back to backup1. Each
        // completed save clears the changes and re-arms the save timer.
        for (int i = 0; i < 4; ++i) {
            manager.setChanged();
            names << manager.getNextFilename("Walk");
            manager.setAutosaveDone();
            QVERIFY(!manager.hasChanges());
            QVERIFY(manager.isSaveTimerActive());
        }
        QCOMPARE(names, (QStringList{"Walk_backup1.kw", "Walk_backup2.kw", "Walk_backup3.kw",
                                     "Walk_backup1.kw"}));
    }

    void fewerFilesBringTheNextNumberBackIntoTheRing_data()
    {
        QTest::addColumn<int>("newCount");
        QTest::addColumn<int>("expectedNext");
        // At number 4, shrinking the ring to 2 leaves 4 outside it, so the next number goes back
        // to 1. Shrinking to 4 keeps 4.
        QTest::newRow("5 to 2 at 4") << 2 << 1;
        QTest::newRow("5 to 4 at 4") << 4 << 4;
    }

    void fewerFilesBringTheNextNumberBackIntoTheRing()
    {
        QFETCH(int, newCount);
        QFETCH(int, expectedNext);
        AutosaveManager manager;
        manager.setNumFiles(5);
        // Three completed saves move the next number from 1 to 4.
        for (int i = 0; i < 3; ++i)
            manager.setAutosaveDone();
        QCOMPARE(manager.nextFileNumber(), 4);
        manager.setNumFiles(newCount);
        QCOMPARE(manager.nextFileNumber(), expectedNext);
    }

    void timersRunOnTheirOwnSecondsAndFireTheirSignals()
    {
        AutosaveManager manager;
        // A shortened second lets the five-second save and the reminder fire within the 30-second
        // waits below.
        manager.setSecondLength(1);
        manager.setSaveTimeInSec(5);
        QSignalSpy timeouts(&manager, &AutosaveManager::autosaveTimeout);
        QSignalSpy reminders(&manager, &AutosaveManager::autosaveReminderTimeout);
        manager.start();
        QVERIFY(timeouts.wait(30000));
        QVERIFY(!manager.isSaveTimerActive());
        manager.setAutosaveDelayed();
        QVERIFY(reminders.wait(30000));
        // Only one save timeout arrives, so the save timer did not restart after firing while the
        // reminder ran.
        QCOMPARE(timeouts.size(), 1);
    }

    void aFailedWriteKeepsTheChangesAndWaitsAFullInterval()
    {
        AutosaveManager manager;
        manager.setChanged();
        manager.setAutosaveDelayed();
        // A failure after a delay keeps the changes, cancels the reminder, waits a full interval
        // again and leaves the number at 1.
        manager.setAutosaveFailed();
        QVERIFY(manager.hasChanges());
        QVERIFY(manager.isSaveTimerActive());
        QVERIFY(!manager.isReminderTimerActive());
        QCOMPARE(manager.nextFileNumber(), 1);
    }

    void resetGoesOnAfterTheNewestExistingBackup_data()
    {
        QTest::addColumn<QList<int>>("ages"); // per slot 1..3, seconds old; -1: no file
        QTest::addColumn<int>("expectedNext");
        QTest::newRow("none") << QList<int>{-1, -1, -1} << 1;
        // Slot 2 is the newest at 100 s old, so the next number is 3. In the next row slot 3 is
        // newest, so it wraps to 1.
        QTest::newRow("2 newest") << QList<int>{300, 100, 200} << 3;
        QTest::newRow("3 newest wraps") << QList<int>{300, 200, 100} << 1;
        QTest::newRow("only 1") << QList<int>{50, -1, -1} << 2;
    }

    void resetGoesOnAfterTheNewestExistingBackup()
    {
        QFETCH(QList<int>, ages);
        QFETCH(int, expectedNext);
        QTemporaryDir folder;
        const QDateTime now = QDateTime::currentDateTime();
        for (int n = 1; n <= 3; ++n) {
            if (ages[n - 1] < 0)
                continue;
            QFile file(folder.filePath(QString("Walk_backup%1.kw").arg(n)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Back-dating each file makes the ages, not the order of writing, decide which backup
            // is newest.
            QVERIFY(file.setFileTime(now.addSecs(-ages[n - 1]), QFileDevice::FileModificationTime));
        }
        AutosaveManager manager;
        manager.setAutosaveDone(); // the number of a previous scene is forgotten
        manager.setChanged();
        // The reset reads the existing backups for "Walk" in the folder and also clears the
        // pending changes.
        manager.reset(QDir(folder.path()), "Walk");
        QCOMPARE(manager.nextFileNumber(), expectedNext);
        QVERIFY(!manager.hasChanges());
    }
};

QUILLMERE_TEST_MAIN(TestAutosaveManager)
#include "tst_autosavemanager.moc"
