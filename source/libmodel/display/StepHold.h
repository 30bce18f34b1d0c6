#pragma once

#include "display/MadeNews.h"

#include <QTimer>
#include <QtGlobal>

#include <functional>

class QObject;

namespace Model {

class LayerPictureCache;

// How a view waits for the workers when a step takes it to a frame they have
// yet to make: it keeps the frame it shows meanwhile, so that the GUI thread
// is free for the next key rather than making the frame itself, and looks
// again as each picture is made. A hold lasts longestHoldMs at most; then
// the view makes the frame where it is drawn, as it would without the
// workers. Lives on the GUI thread.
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
    // Another frame went on screen while the steps went on: a hold counts
    // from it.
    void shown();
    // The frame stepped to is on screen: no more holding.
    void end();
    bool isHolding() const { return m_since >= 0; }

private:
    std::function<qint64()> m_now;
    qint64 m_since = -1;
    MadeNews m_news;
    QTimer m_timer;
};

} // namespace Model
