#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

class QKeyEvent;

// Tells the repeats of a held key from its real presses and releases, for
// the keys that act on both. A held key repeats as pairs of a release and a
// press; under X11 Qt flags a pair as a repeat only when both halves have
// arrived by the time it reads the release, so now and then the two look
// like a real release and a real press. Here a press of a key that is still
// down is a repeat, and a release waits a moment for the press of its pair:
// when that comes, both were a repeat; when it does not, the release is
// given back through released().
class KeyRepeats : public QObject
{
    Q_OBJECT

public:
    // The longest wait for the press of a pair: both halves leave the X
    // server together, and no hand releases and presses a key again as fast.
    static constexpr int defaultReleaseDelayMs = 30;

    explicit KeyRepeats(QObject* parent = nullptr);

    // 0 gives every release back at once, without waiting.
    void setReleaseDelay(int ms);
    // For a press of a key: true when it repeats a press whose key is still
    // down, flagged or not; otherwise the key is down from now on.
    bool isRepeatedPress(const QKeyEvent* event);
    // For a release that is not flagged as a repeat: true when it waits for
    // the press of its pair (its outcome comes later, through released());
    // false when it is to be handled now.
    bool holdBack(const QKeyEvent* event);
    // The keys are all taken as up, their waiting releases given back now:
    // for when the keyboard goes to another window, which gets the releases
    // of the keys still held.
    void forget();

signals:
    void released(int key, Qt::KeyboardModifiers modifiers);

private:
    void releaseWaiting();

    QSet<int> m_down;
    QHash<int, Qt::KeyboardModifiers> m_waiting;
    QTimer m_timer;
};
