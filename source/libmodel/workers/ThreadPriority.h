#pragma once

namespace Model {

// The calling thread's standing beside the process's other threads: its
// own, or background, where the scheduler serves it after the threads at
// their own standing (the GUI thread, a worker at the frame due). Work made
// ahead on the chance that it is shown runs in the background, so that on
// a machine shared with other work what the user waits for comes first.
// Lowering is always allowed; going back up needs a privilege most users
// lack (a nice limit, or the system's say), so that whether a thread can is
// probed once, and a thread that cannot stays in the background.
class ThreadPriority
{
public:
    // How much the background's nice value lies above the thread's own.
    static constexpr int backgroundNice = 10;

    // Whether a thread of this process may go back to its own standing
    // once in the background: probed on a thread of its own, once.
    static bool mayReturn();
    // Puts the calling thread in the background or back to its own
    // standing; returns whether it is in the background after it.
    static bool setBackground(bool background);
    // Whether the calling thread is in the background, as far as this
    // class put it there.
    static bool isBackground();
};

} // namespace Model
