/*
 * Runs a nested event loop, with user input left out, until one pass after the widget gets a paint
 * event or until the timeout fires; an event filter, installed only for the wait, watches for the
 * paint.
 */
#include "PaintWait.h"

#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

PaintWait::PaintWait(QEventLoop* loop)
    : m_loop(loop)
{
}

void PaintWait::untilPainted(QWidget* widget, int timeoutMs)
{
    if (!widget || !widget->isVisible())
        return;
    QEventLoop loop;
    PaintWait watcher(&loop);
    widget->installEventFilter(&watcher);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    widget->removeEventFilter(&watcher);
}

bool PaintWait::eventFilter(QObject*, QEvent* event)
{
    // Once the paint is done, not as it starts.
    if (event->type() == QEvent::Paint)
        QTimer::singleShot(0, m_loop, &QEventLoop::quit);
    return false;
}
