#include "keyboard/FocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

FocusReturn::FocusReturn(QObject* parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

FocusReturn::~FocusReturn()
{
    qApp->removeEventFilter(this);
}

bool FocusReturn::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType())
        return false;
    auto* const widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow())
        return false;
    if (type == QEvent::Show) {
        if (widget->isModal())
            remember(widget);
    } else if (!event->spontaneous()) {
        // A window minimised by the window system keeps its place.
        giveBack(widget);
    }
    return false;
}

void FocusReturn::remember(QWidget* dialog)
{
    QWidget* had = QApplication::focusWidget();
    // Right after another window closed, the keyboard may be on its way
    // back: the window below still knows which of its widgets had it.
    if (!had || had->window() == dialog) {
        QWidget* const below = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        had = below ? (below->focusWidget() ? below->focusWidget() : below) : nullptr;
    }
    if (!had)
        return;
    if (!m_returns.contains(dialog))
        connect(dialog, &QObject::destroyed, this, [this, dialog] { m_returns.remove(dialog); });
    m_returns.insert(dialog, had);
}

void FocusReturn::giveBack(QWidget* dialog)
{
    const auto found = m_returns.constFind(dialog);
    if (found == m_returns.constEnd())
        return;
    const QPointer<QWidget> target = *found;
    m_returns.erase(found);
    disconnect(dialog, &QObject::destroyed, this, nullptr);
    if (!target)
        return;
    // Once the event loop turns: the route that closed the window often
    // deletes it next, and a window system acting on that deletion would
    // take the focus once more from a window made active before it.
    QTimer::singleShot(0, target, [target] {
        QWidget* const window = target->window();
        if (!target->isVisible() || window->isMinimized())
            return;
        // Another modal window above it has the keyboard now, and gives it
        // back in its turn.
        QWidget* const modal = QApplication::activeModalWidget();
        if (modal && modal != window && !modal->isAncestorOf(window))
            return;
        window->activateWindow();
        target->setFocus(Qt::ActiveWindowFocusReason);
    });
}
