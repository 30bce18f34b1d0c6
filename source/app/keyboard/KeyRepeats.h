#pragma once

#include <QHash>
#include <QObject>

#include <functional>

class QKeyEvent;

// Tells the repeats of a held key from its real presses and releases, for
// the keys that act on both, and how long each was down. A held key repeats
// as pairs of a release and a press; under X11 Qt flags a pair as a repeat
// only when both halves have arrived by the time it reads the release, so
// now and then the two look like a real release and a real press. Here a
// press of a key that is still down is a repeat, and a release waits a
// moment for the press of its pair: when that comes, both were a repeat;
// when it does not, the release is given back through released().
//
// How long a key was down is read from the times the events carry (the
// window system's, on which both halves of a repeat share a moment), so a
// release handled late still tells a tap from a hold. Events that carry no
// time are timed by the clock as they are taken.
class KeyRepeats : public QObject
{
    Q_OBJECT

public:
    // The longest wait for the press of a pair: both halves leave the X
    // server together, and no hand releases and presses a key again as fast.
    static constexpr int defaultReleaseDelayMs = 30;

    using Clock = std::function<qint64()>;

    // A release not flagged as a repeat: it waits for the press of its pair
    // (its outcome comes later, through released()), or it is to be handled
    // now, its key down for heldMs (-1: its press was not seen).
    struct Release
    {
        bool waits = false;
        qint64 heldMs = -1;
    };

    explicit KeyRepeats(Clock clock, QObject* parent = nullptr);

    // 0 gives every release back at once, without waiting.
    void setReleaseDelay(int ms);
    // For a press of a key: true when it repeats a press whose key is still
    // down, flagged or not; otherwise the key is down from now on.
    bool isRepeatedPress(const QKeyEvent* event);
    Release takeRelease(const QKeyEvent* event);
    // The key's release is in, waiting for the press of a pair.
    bool isReleaseWaiting(int key) const;
    // The keys are all taken as up, their waiting releases given back now:
    // for when the keyboard goes to another window, which gets the releases
    // of the keys still held.
    void forget();

signals:
    void released(int key, Qt::KeyboardModifiers modifiers, qint64 heldMs);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // When an event happened: its own time where it carries one, and the
    // clock's now where it does not.
    struct Moment
    {
        quint64 stamp = 0;
        qint64 clockMs = 0;
    };
    struct Waiting
    {
        int timer = 0;
        Qt::KeyboardModifiers modifiers;
        qint64 heldMs = -1;
    };

    Moment momentOf(const QKeyEvent* event) const;
    qint64 heldSince(int key, const Moment& up) const;
    void giveBack(int key);

    Clock m_clock;
    int m_delayMs = defaultReleaseDelayMs;
    // The keys down, with the moment of their first press.
    QHash<int, Moment> m_down;
    QHash<int, Waiting> m_waiting;
};
