#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>

namespace Model {

// Runs an action on the first turn of this thread's event loop at which a
// condition holds. It looks only as the loop wakes or is about to sleep: a
// loop at rest does not turn, so a watch costs nothing while the program
// rests, and whatever lifts the condition (a dialog closed, a window shown,
// a route ended) turns the loop. The action is posted, since it may run a
// loop of its own, which no dispatcher's signal may; should the condition
// fall again before it runs, the watch goes on.
class LoopTurnWatch : public QObject
{
    Q_OBJECT

public:
    LoopTurnWatch(std::function<bool()> ready, std::function<void()> action, QObject* parent);
    ~LoopTurnWatch() override;

    // A watch of its own, looking from now on, which goes once its action
    // has run; the parent's end takes it too.
    static void once(std::function<bool()> ready, std::function<void()> action, QObject* parent);

    // Looks from the next turn on; nothing if it looks already. A stop
    // takes back an action on its way too.
    void start();
    void stop();
    bool isWatching() const;

private:
    void look();

    std::function<bool()> m_ready;
    std::function<void()> m_action;
    QMetaObject::Connection m_awake;
    QMetaObject::Connection m_blocking;
    bool m_posted = false; // the action is on its way
};

} // namespace Model
