#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QWidget;

// Gives the keyboard back, when a modal window closes (a progress dialog, a
// question, a file dialog), to the widget that had it when that window
// showed. Left to the window system, the window below may never be made
// active again: the window system, or nothing at all, takes the focus, and
// keys do nothing until the user clicks into the window. Watches every
// window of the program, whoever made it, so that no dialog has to do this
// itself.
class FocusReturn : public QObject
{
    Q_OBJECT

public:
    explicit FocusReturn(QObject* parent = nullptr);
    ~FocusReturn() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void remember(QWidget* dialog);
    void giveBack(QWidget* dialog);

    // Each modal window on screen, with the widget that gets the keyboard
    // back once it closes.
    QHash<QObject*, QPointer<QWidget>> m_returns;
};
