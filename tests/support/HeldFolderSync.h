#pragma once

#include "LoopTurnWait.h"

#include "files/FileSystem.h"

// A disk that holds every folder sync, after the rename, until the GUI
// thread's event loop has turned meanwhile: a sync run on the GUI thread
// itself, or one the GUI thread waits for, fails the test (LoopTurnWait).
class HeldFolderSync
{
public:
    HeldFolderSync()
    {
        Model::FileSystem::setFolderSyncWait([this] { m_wait.hold(); });
    }
    HeldFolderSync(HeldFolderSync const&) = delete;
    HeldFolderSync& operator=(HeldFolderSync const&) = delete;
    ~HeldFolderSync() { Model::FileSystem::setFolderSyncWait({}); }

    // How many folder syncs there were, and how many of them saw the event
    // loop turn while they waited.
    int syncs() const { return m_wait.holds(); }
    int syncsWhileTurning() const { return m_wait.holdsWhileTurning(); }

private:
    LoopTurnWait m_wait;
};
