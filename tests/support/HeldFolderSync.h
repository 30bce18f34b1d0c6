#pragma once

#include "files/FileSystem.h"

#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>

// A disk that holds every folder sync, after the rename, until the GUI
// thread's event loop has turned meanwhile: a sync run on the GUI thread
// itself waits in vain. Such a sync waits long enough to tell, once; later
// ones do not wait, so a writer that syncs on the GUI thread fails the test
// without taking a long time per file.
class HeldFolderSync
{
public:
    HeldFolderSync()
    {
        Model::FileSystem::setFolderSyncWait([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_syncs;
            if (m_stalled)
                return;
            m_syncing = true;
            m_turned = false;
            if (m_turnedOnce.wait_for(lock, std::chrono::seconds(20), [this] { return m_turned; }))
                ++m_syncsWhileTurning;
            else
                m_stalled = true;
            m_syncing = false;
        });
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            std::lock_guard<std::mutex> const lock(m_mutex);
            if (m_syncing) {
                m_turned = true;
                m_turnedOnce.notify_all();
            }
        });
        m_ticker.start(1);
    }
    HeldFolderSync(HeldFolderSync const&) = delete;
    HeldFolderSync& operator=(HeldFolderSync const&) = delete;
    ~HeldFolderSync() { Model::FileSystem::setFolderSyncWait({}); }

    // How many folder syncs there were, and how many of them saw the event
    // loop turn while they waited.
    int syncs() const
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        return m_syncs;
    }
    int syncsWhileTurning() const
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        return m_syncsWhileTurning;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_turnedOnce;
    bool m_syncing = false;
    bool m_turned = false;
    bool m_stalled = false;
    int m_syncs = 0;
    int m_syncsWhileTurning = 0;
    QTimer m_ticker;
};
