#pragma once

#include <QtGlobal>

#include <functional>
#include <vector>

namespace Model {

// The frames a play asked its workers for and that are not made yet, each
// with the step of the play it is due at, until they are made or the play
// passed them: what the workers made of use to the play, as opposed to
// pictures made for anyone else, frames it already kept, or frames made
// after they could be shown. Few are kept, the nearest asked first: each is
// looked for at every look.
class AwaitedFrames
{
public:
    static constexpr int most = 12;

    // ready: whether a frame's pictures are kept now.
    explicit AwaitedFrames(std::function<bool(int frame)> ready);

    void clear() { m_frames.clear(); }
    // The frame, due at the play's step, is asked for. One kept already,
    // or awaited already, is not awaited again.
    void await(int frame, qint64 step);
    // How many of those awaited came ready since the last look; those due
    // before the step oldest that did not are awaited no more.
    int madeSince(qint64 oldest);
    int size() const { return int(m_frames.size()); }

private:
    struct Awaited
    {
        int frame;
        qint64 step;
    };
    std::function<bool(int)> m_ready;
    std::vector<Awaited> m_frames;
};

} // namespace Model
