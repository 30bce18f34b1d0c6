#pragma once

#include <QMutex>
#include <QString>

class QTimer;
class QSettings;
class QThread;

namespace Model {

// The one QSettings object the stored settings are read and written
// through. A change is in memory at once, where every QSettings of the
// process sees it, and a thread of its own writes the file a moment later.
// A QSettings writes its whole file and waits for the disk at each change:
// on the GUI thread that took up to 50 ms a setting, several times in an
// open; and one made anywhere writes the changes still pending.
class SettingsStore
{
public:
    enum Use { Reading, Writing };

    // The store for one thread at a time, at its top group while held (an
    // access within another finds the top group, and leaves the other's as
    // it was); what is written through it reaches the file after.
    class Access
    {
    public:
        explicit Access(Use use);
        ~Access();
        Access(Access const&) = delete;
        Access& operator=(Access const&) = delete;

        QSettings& operator*() const;

    private:
        QMutexLocker<QRecursiveMutex> m_lock;
        Use m_use;
        QString m_outerGroup;
    };

    // Writes what is pending to the file on the calling thread, and every
    // later change at once: the process ends.
    static void finish();

private:
    SettingsStore();
    static SettingsStore& instance();
    void writeSoon();

    QRecursiveMutex m_mutex;
    QSettings* m_settings = nullptr;
    QThread* m_writer = nullptr;
    QTimer* m_timer = nullptr;
    bool m_finished = false;
};

} // namespace Model
