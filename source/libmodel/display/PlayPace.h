#pragma once

#include "display/MadeNews.h"
#include "workers/ThreadTime.h"

#include <QtGlobal>

#include <functional>

class QObject;

namespace Model {

class LayerPictureCache;

// How a play keeps pace with the workers that make its pictures: a frame
// goes on screen once its pictures are made, and the screen keeps what it
// has meanwhile, however long the workers take: the sound runs on, and the
// frames they bring too late are skipped. The GUI thread makes none: on a
// crowded machine, where it gets a small share of a core, one frame made
// there held the window for a quarter of a second and more. The workers are
// asked for frames a lead ahead of the one due, as far as they are found
// behind, so that frames they cannot make in time are skipped rather than
// shown late. Lives on the GUI thread; the workers' news of each picture
// made reaches it through the context's event loop.
class PlayPace
{
public:
    // How far behind the frame due, in milliseconds of the play, a frame
    // whose pictures came late is still shown in its place.
    static constexpr qint64 furthestBehindMs = 500;
    // How far ahead of the frame due the workers are asked for at most.
    static constexpr int longestLead = 24;
    // How many frames before the one due a play may show at least, when
    // its pictures are not made and theirs are (PicturePopulator::lookBack
    // reaches further on a crowded machine).
    static constexpr int latestBehind = 2;
    // How many frames in a row must be ready in time before the lead
    // shrinks by one.
    static constexpr int readyToNear = 24;

    // Milliseconds of a steady clock, unless another is given.
    PlayPace();
    ~PlayPace();
    PlayPace(PlayPace const&) = delete;
    PlayPace& operator=(PlayPace const&) = delete;

    // A play of frames periodMs apart, of so many pictures each, starts
    // with the active frame on screen; arrived is called on context's
    // thread, once for the pictures the cache's workers made before it runs.
    void start(LayerPictureCache& cache, qint64 periodMs, int picturesPerFrame, QObject* context,
               std::function<void()> arrived);
    void stop();
    // The clock the play is timed by.
    void setClock(std::function<qint64()> now);
    // Where this thread's share of a processor is read, by which the
    // workers' processor time is stretched into time (the kernel's
    // statistics of the calling thread, unless another is given).
    void setThreadShare(std::function<ThreadTime::Share()> share);

    // The frame is due now.
    void comeDue(int due);
    // The frame due (as comeDue was told last) was made in time, or not.
    // Each frame due counts once, however often the views look for it.
    void ready();
    void behind();
    // The screen keeps its frame while frame is made.
    void waitFor(int frame);
    // A new frame goes on screen.
    void showing() { m_waiting = -1; }

    int lead() const { return m_lead; }
    // The time on the play's clock.
    qint64 now() const { return m_now(); }
    // The frame due last, or -1.
    int due() const { return m_due; }
    // The frame waited for, or -1.
    int waiting() const { return m_waiting; }
    // How long a picture takes the workers lately, by the clock.
    qint64 pictureMs() const;

private:
    void reset();
    void noteShare();

    int m_lead = 0;
    int m_readyRun = 0;
    int m_counted = -1; // the frame due ready or behind counted last
    int m_due = -1;
    // How many times its processor time work on this thread takes, and
    // where the span that is measured next begins.
    double m_stretch = 1.0;
    ThreadTime::Share m_share;
    ThreadTime::Share m_recent; // the spans before it, the older decayed
    std::function<ThreadTime::Share()> m_shareNow;
    std::function<qint64()> m_now;
    LayerPictureCache const* m_cache = nullptr; // during a play
    int m_waiting = -1;
    MadeNews m_news;
};

} // namespace Model
