#pragma once

#include <QPainterPath>
#include <QTimer>

#include <functional>
#include <optional>

namespace UI {

// A lasso released while a worker still reads the strokes of the drawing it
// was drawn on: its edit (the lift, and the cut of the cutter) waits for the
// read, the canvas showing the lasso meanwhile, and is handed on once the
// read is done, or at once where something comes first (a press, a turn
// away from the canvas). Handed on at the release, the edit read the
// strokes on the GUI thread. Lives on the GUI thread.
class HeldLasso
{
public:
    // reading: whether the read goes on; handOn: the edit of the lasso's
    // path, a cut where cut.
    HeldLasso(std::function<bool()> reading, std::function<void(QPainterPath const&, bool)> handOn);
    HeldLasso(HeldLasso const&) = delete;
    HeldLasso& operator=(HeldLasso const&) = delete;

    // Where the read goes on, holds the edit until it is done and true;
    // else false, nothing held.
    bool hold(QPainterPath const& path, bool cut);
    bool isHeld() const { return m_held.has_value(); }
    // The path held, for the canvas to show; empty where none is.
    QPainterPath path() const { return m_held ? m_held->path : QPainterPath(); }
    // Hands on the edit held now, the read done or not.
    void handOnNow();
    // Forgets the edit held: the scene it was drawn on went.
    void drop();

private:
    struct Edit
    {
        QPainterPath path;
        bool cut = false;
    };
    std::function<bool()> m_reading;
    std::function<void(QPainterPath const&, bool)> m_handOn;
    std::optional<Edit> m_held;
    // The read tells no one when it is done: looked at meanwhile.
    QTimer m_look;
};

} // namespace UI
