#pragma once

#include <functional>

class QProgressDialog;

namespace Model {

// Waits on the GUI thread for work that runs elsewhere: the window repaints
// and answers while its progress dialog shows how far the work is and
// whether it was cancelled. Until the dialog is on screen (and blocks the
// window), the user's input waits: nothing may change what the work reads,
// nor the scene it is for.
class ModalWait
{
public:
    // Returns once done() holds, or false as soon as the dialog was
    // cancelled; progress() gives the share of the work done (0..1).
    static bool until(QProgressDialog* dialog, std::function<bool()> const& done,
                      std::function<double()> const& progress);
    // Called on any thread once the work has done something: the wait looks
    // at done() at once, not at its next look of its own (every 20 ms).
    static void wake();
};

} // namespace Model
