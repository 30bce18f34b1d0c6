#pragma once

#include <QObject>

class QEventLoop;
class QWidget;

// Waits in the event loop, user input held back, until a widget has painted
// once or a time has passed. An open shows its first frame this way before
// the checks of the rest of the file take every core: the frame's pictures
// are made on threads below the program's own priority, which the checks
// would otherwise leave waiting.
class PaintWait : public QObject
{
public:
    // Returns at once for a widget that is not visible, which paints nothing.
    static void untilPainted(QWidget* widget, int timeoutMs);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    explicit PaintWait(QEventLoop* loop);

    QEventLoop* m_loop;
};
