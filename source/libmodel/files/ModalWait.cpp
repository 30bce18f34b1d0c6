/*
 * Spins a nested event loop on the GUI thread until done() holds or the dialog is cancelled,
 * moving the dialog forward from progress() after each turn; wake() posts an empty queued call so
 * that a loop blocked waiting for events returns and looks again.
 */
#include "files/ModalWait.h"

#include "prompts/NestedLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

namespace Model {

bool ModalWait::until(QProgressDialog* dialog, std::function<bool()> const& done,
                      std::function<double()> const& progress)
{
    NestedLoop const waiting;
    // Wakes the loop to look at the work, which sends no events.
    QTimer poll;
    poll.start(20);
    while (!done() && !dialog->wasCanceled()) {
        QEventLoop::ProcessEventsFlags flags = QEventLoop::WaitForMoreEvents;
        if (!dialog->isVisible())
            flags |= QEventLoop::ExcludeUserInputEvents;
        QCoreApplication::processEvents(flags);
        // Scaled to one under the range, so the value stays below maximum(): with 0..100, progress
        // 0.5 gives int(0.5 * 99) = 49 and 1.0 gives 99.
        int const value = int(progress() * (dialog->maximum() - dialog->minimum() - 1)) + dialog->minimum();
        if (value > dialog->value())
            dialog->setValue(value);
    }
    return !dialog->wasCanceled();
}

void ModalWait::wake()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
}

} // namespace Model
