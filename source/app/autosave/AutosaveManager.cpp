/*
 * Keeps the timing and the rotation of numbered backup files for a scene. A single-shot save timer
 * emits autosaveTimeout once the interval has run; the owner then writes the file named by
 * getNextFilename and reports back through setAutosaveDone, setAutosaveFailed or
 * setAutosaveDelayed. Only a done save moves the rotation on, through 1..numFiles and back to 1. A
 * delayed save starts a second, one-"second" reminder timer that emits autosaveReminderTimeout.
 * Changes to the settings arrive through updateSettings, and reset(folder, sceneName) picks up the
 * rotation after the newest backup already on disk.
 */
#include "autosave/AutosaveManager.h"

#include "settings/Settings.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

struct AutosaveManager::Data
{
    QTimer saveTimer;
    QTimer reminderTimer;
    // The defaults hold only until updateSettings, run by the constructor, writes the stored
    // values over them.
    int numFiles = Model::Settings::defaultAutoSaveNumFiles;
    int intervalSeconds = Model::Settings::defaultAutoSaveIntervalMins * 60;
    int nextFileNumber = 1;
    bool changed = false;
    // The milliseconds that count as one second: intervalMs multiplies by it, so 5 minutes gives
    // 300 s × 1000 = 300000 ms.
    int secondLength = 1000;
    Clock clock;

    int intervalMs() const { return intervalSeconds * secondLength; }
};

AutosaveManager::AutosaveManager(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Data>())
{
    d->saveTimer.setParent(this);
    d->reminderTimer.setParent(this);
    d->saveTimer.setSingleShot(true);
    d->reminderTimer.setSingleShot(true);
    connect(&d->saveTimer, &QTimer::timeout, this, &AutosaveManager::autosaveTimeout);
    connect(&d->reminderTimer, &QTimer::timeout, this, &AutosaveManager::autosaveReminderTimeout);
    connect(Model::Settings::instance(), &Model::Settings::autoSaveChanged, this,
            &AutosaveManager::updateSettings);
    // Read once at construction, so the first wait starts here whenever autosave is enabled.
    updateSettings();
}

AutosaveManager::~AutosaveManager() = default;

void AutosaveManager::updateSettings()
{
    Model::Settings* settings = Model::Settings::instance();
    // setSaveTimeInMin may shorten a running wait, but the start or stop below overrides that, so
    // a settings change always restarts or ends the wait.
    setSaveTimeInMin(settings->autoSaveIntervalMins());
    setNumFiles(settings->autoSaveNumFiles());
    if (!settings->autoSaveEnabled())
        stop();
    else
        // Any change of an autosave setting starts the wait from zero.
        d->saveTimer.start(d->intervalMs());
}

void AutosaveManager::reset()
{
    d->changed = false;
    d->nextFileNumber = 1;
    // A stopped timer stays stopped; a running one starts its wait again from zero.
    if (d->saveTimer.isActive())
        d->saveTimer.start(d->intervalMs());
}

void AutosaveManager::reset(const QDir& folder, const QString& sceneName)
{
    reset();
    QDateTime newest;
    // Only numbers 1..numFiles are looked at. With 3 files, where backup2 is newer than backup1
    // and backup3 is missing, the next number is 3; if backup3 were the newest it would be 1. With
    // no backups, reset() has left it at 1.
    for (int n = 1; n <= d->numFiles; ++n) {
        const QFileInfo backup(folder.absoluteFilePath(
            QStringLiteral("%1_backup%2.kw").arg(sceneName, QString::number(n))));
        if (backup.exists() && (!newest.isValid() || backup.lastModified() > newest)) {
            newest = backup.lastModified();
            d->nextFileNumber = n == d->numFiles ? 1 : n + 1;
        }
    }
}

void AutosaveManager::start()
{
    d->saveTimer.start(d->intervalMs());
}

void AutosaveManager::stop()
{
    d->saveTimer.stop();
    d->reminderTimer.stop();
}

void AutosaveManager::setNumFiles(int numFiles)
{
    if (numFiles == d->numFiles)
        return;
    d->numFiles = numFiles;
    // Shrinking the count wraps an out-of-range next number: 5 with 3 files becomes 1.
    if (d->nextFileNumber > numFiles)
        d->nextFileNumber = 1;
}

int AutosaveManager::numFiles() const
{
    return d->numFiles;
}

void AutosaveManager::setSaveTimeInSec(int seconds)
{
    if (seconds == d->intervalSeconds)
        return;
    // Example: a 300000 ms wait with 100000 ms remaining has run for 200000 ms; a new 240 s
    // interval then leaves 40000 ms, while a new 120 s interval gives max(0, −80000) = 0, so the
    // save is due at once.
    const int elapsed = d->saveTimer.isActive()
                            ? d->saveTimer.interval() - d->saveTimer.remainingTime()
                            : 0;
    d->intervalSeconds = seconds;
    applyInterval(elapsed);
}

void AutosaveManager::setSaveTimeInMin(int minutes)
{
    setSaveTimeInSec(minutes * 60);
}

void AutosaveManager::applyInterval(int elapsed)
{
    // A running wait keeps the time it has already waited: the save is due
    // one new interval after the wait began, or at once when that has passed.
    if (d->saveTimer.isActive())
        d->saveTimer.start(std::max(0, d->intervalMs() - elapsed));
}

int AutosaveManager::saveInterval() const
{
    return d->intervalMs();
}

bool AutosaveManager::hasChanges() const
{
    return d->changed;
}

void AutosaveManager::setChanged()
{
    d->changed = true;
}

int AutosaveManager::nextFileNumber() const
{
    return d->nextFileNumber;
}

QString AutosaveManager::getNextFilename(const QString& sceneName) const
{
    return QStringLiteral("%1_backup%2.kw").arg(sceneName, QString::number(d->nextFileNumber));
}

void AutosaveManager::setAutosaveDone()
{
    d->changed = false;
    // Wraps from the last number back to 1: with 3 files, 3 becomes 1.
    d->nextFileNumber = d->nextFileNumber >= d->numFiles ? 1 : d->nextFileNumber + 1;
    d->saveTimer.start(d->intervalMs());
    d->reminderTimer.stop();
}

void AutosaveManager::setAutosaveFailed()
{
    // The file number and the changed flag stay as they were, so the next try reuses the same name
    // after a full interval.
    d->reminderTimer.stop();
    d->saveTimer.start(d->intervalMs());
}

void AutosaveManager::setAutosaveDelayed()
{
    // Single shot, one secondLength from now; a later call starts it again from zero.
    d->reminderTimer.start(d->secondLength);
}

bool AutosaveManager::isSaveTimerActive() const
{
    return d->saveTimer.isActive();
}

bool AutosaveManager::isReminderTimerActive() const
{
    return d->reminderTimer.isActive();
}

qint64 AutosaveManager::currentSecsSinceEpoch() const
{
    // With no clock set, the wall clock is used.
    return d->clock ? d->clock() : QDateTime::currentSecsSinceEpoch();
}

void AutosaveManager::setClock(Clock clock)
{
    d->clock = std::move(clock);
}

void AutosaveManager::setSecondLength(int milliseconds)
{
    // Kept at least 1 ms. applyInterval(0) gives a running wait the full new interval, since
    // nothing is taken as already elapsed.
    d->secondLength = std::max(1, milliseconds);
    applyInterval(0);
}
