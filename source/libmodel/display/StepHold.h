#pragma once

#include "display/MadeNews.h"
#include "rendering/LayerPictureCache.h"

#include <QTimer>
#include <QtGlobal>

#include <functional>
#include <utility>
#include <vector>

class QObject;

namespace Model {

// How a view waits for the workers when a step takes it to a frame they have
// yet to make: it keeps the frame it shows meanwhile, so that the GUI thread
// is free for the next key rather than making the frame itself, and looks
// again as each picture is made, and once more when the hold has lasted
// longestHoldMs, whatever was made (StepThinning says what it shows then).
// Lives on the GUI thread.
class StepHold
{
public:
    // Well under the longest a play keeps a frame: a step is the user's own
    // and is answered sooner.
    static constexpr qint64 longestHoldMs = 250;

    // Milliseconds of a steady clock, unless another is given.
    StepHold();
    StepHold(StepHold const&) = delete;
    StepHold& operator=(StepHold const&) = delete;

    void setClock(std::function<qint64()> now);

    // The view may keep its frame for now. The first call starts a hold:
    // from then on made is called on context's thread for the pictures
    // made, and timeUp once the hold has lasted its longest.
    bool mayHold(LayerPictureCache& cache, QObject* context, std::function<void()> made,
                 std::function<void()> timeUp);
    // A frame passed on the way went on screen while the steps went on: a
    // hold counts from it, and only the steps after it are still on the way.
    void shownOnTheWay(int frame);
    // The frame stepped to is on screen: no more holding, nothing asked
    // for or passed.
    void end();
    bool isHolding() const { return m_since >= 0; }

    // The frame stepped to now, and the frames stepped to before it since
    // the frame on screen went there, the latest last.
    void passing(int frame);
    std::vector<int> const& passed() const { return m_passed; }
    // The workers were asked for the frame at the level.
    bool isAsked(int frame, int level) const { return m_asked == std::make_pair(frame, level); }
    void asked(int frame, int level) { m_asked = {frame, level}; }

private:
    std::function<qint64()> m_now;
    qint64 m_since = -1;
    std::pair<int, int> m_asked{-1, 0};
    std::vector<int> m_passed;
    MadeNews m_news;
    QTimer m_timer;
};

} // namespace Model
