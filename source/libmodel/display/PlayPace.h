#pragma once

#include "display/MadeNews.h"

#include <QtGlobal>

#include <functional>

class QObject;

namespace Model {

class LayerPictureCache;

// How a play keeps pace with the workers that make its pictures: a frame
// goes on screen once its pictures are made, and the screen keeps what it
// has meanwhile; the workers are asked for frames a lead ahead of the one
// due, as far as they are found behind, so that frames they cannot make in
// time are skipped rather than shown late. Lives on the GUI thread; the
// workers' news of each picture made reaches it through the context's
// event loop.
class PlayPace
{
public:
    // The longest a play keeps one frame on screen while the sound runs
    // on, in milliseconds: then the frame due is composed as the views draw
    // it, even one whose pictures cannot be kept (larger than the cache's
    // share of memory allows).
    static constexpr qint64 longestHoldMs = 500;
    // How far ahead of the frame due the workers are asked for at most.
    static constexpr int longestLead = 12;
    // How many frames in a row must be ready in time before the lead
    // shrinks by one.
    static constexpr int readyToNear = 24;

    // Milliseconds of a steady clock, unless another is given.
    PlayPace();
    ~PlayPace();
    PlayPace(PlayPace const&) = delete;
    PlayPace& operator=(PlayPace const&) = delete;

    // A play starts with the active frame on screen; arrived is called on
    // context's thread, once for the pictures the cache's workers made
    // before it runs.
    void start(LayerPictureCache& cache, QObject* context, std::function<void()> arrived);
    void stop();
    // The clock holds are timed by.
    void setClock(std::function<qint64()> now);

    // The frame due may wait for its pictures rather than be composed at
    // once: a frame of the play (or its first, the active one) is on screen
    // and will not have been for too long by the next frame, a period away.
    bool mayWait(bool playFrameShown, qint64 periodMs) const;
    // The frame due was made in time, or not.
    void ready();
    void behind();
    // The screen keeps its frame while frame is made.
    void waitFor(int frame);
    // A new frame went on screen.
    void shown();
    // The active frame's picture no longer stands for the play's first.
    void activeChanged() { m_fromActive = false; }

    int lead() const { return m_lead; }
    // The frame waited for, or -1.
    int waiting() const { return m_waiting; }

private:
    void reset();

    int m_lead = 0;
    int m_readyRun = 0;
    qint64 m_shownAt = 0;
    std::function<qint64()> m_now;
    int m_waiting = -1;
    bool m_fromActive = false;
    MadeNews m_news;
};

} // namespace Model
