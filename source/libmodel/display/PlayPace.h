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
    // A frame made at once is on screen as late as its making took: it is
    // made only while that is at most this many periods, so that it is all
    // but due when it shows. A frame dearer to make (on a crowded machine,
    // where the GUI thread gets a small share of a core) would show late and
    // keep the GUI thread from showing what the workers bring meanwhile:
    // they are waited for instead, up to this long in all.
    static constexpr int latestMadeHere = 2;
    static constexpr qint64 longestStallMs = 1000;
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
    // The clock holds are timed by.
    void setClock(std::function<qint64()> now);
    // Where this thread's share of a processor is read, by which the
    // workers' processor time is stretched into time (the kernel's
    // statistics of the calling thread, unless another is given).
    void setThreadShare(std::function<ThreadTime::Share()> share);

    // The frame due may wait for its pictures rather than be composed at
    // once: a frame of the play (or its first, the active one) is on screen
    // and will not have been for too long once the next chance to show one
    // came and a frame made at once is on screen. The next chance is the
    // next frame due: a period away, or as long as the last one took when
    // the ticks come late. When making one at once takes too long (as the
    // last one did, or before any, as a picture takes the workers' processor
    // time stretched by this thread's wait to run), the workers are waited
    // for, for longer, while they may bring one. A frame that would take
    // longer to make here than a whole hold is not made here at all while
    // the workers bring frames (workersBring): on a crowded machine it
    // kept the GUI thread for seconds, and every frame they made meanwhile
    // was passed over; the next one they bring ends the hold instead.
    bool mayWait(int due, bool playFrameShown, qint64 periodMs, bool workersMayBring,
                 bool workersBring = false);
    // The frame due (as mayWait was told last) was made in time, or not.
    // Each frame due counts once, however often the views look for it.
    void ready();
    void behind();
    // The screen keeps its frame while frame is made.
    void waitFor(int frame);
    // A new frame goes on screen: made at once, here, or blended from the
    // workers' pictures; then it is there.
    void showing(bool madeHere);
    bool makesHere() const { return m_madeHere; }
    void shown();
    // The active frame's picture no longer stands for the play's first.
    void activeChanged() { m_fromActive = false; }

    int lead() const { return m_lead; }
    // The time on the clock holds are timed by.
    qint64 now() const { return m_now(); }
    // The frame due last, or -1.
    int due() const { return m_due; }
    // The frame waited for, or -1.
    int waiting() const { return m_waiting; }
    // How long a picture takes the workers lately, by the clock.
    qint64 pictureMs() const;

private:
    void reset();
    qint64 expectedMadeHereMs() const;
    int madeOnDemand() const;
    void noteShare();

    int m_lead = 0;
    int m_pictures = 1; // a frame's
    int m_readyRun = 0;
    int m_counted = -1; // the frame due ready or behind counted last
    qint64 m_shownAt = 0;
    int m_due = -1;
    qint64 m_dueAt = -1;
    qint64 m_tickGap = 0;
    qint64 m_showingSince = -1;
    bool m_madeHere = false;
    // What the cache had made on demand when the frame made at once began.
    int m_onDemandBefore = 0;
    // How long the last frame made at once took to be on screen; kept from
    // one play to the next, since it depends on the scene and the machine;
    // -1 before the first.
    qint64 m_madeHereMs = -1;
    // How many times its processor time work on this thread takes, and
    // where the span that is measured next begins.
    double m_stretch = 1.0;
    ThreadTime::Share m_share;
    ThreadTime::Share m_recent; // the spans before it, the older decayed
    std::function<ThreadTime::Share()> m_shareNow;
    std::function<qint64()> m_now;
    LayerPictureCache const* m_cache = nullptr; // during a play
    int m_waiting = -1;
    bool m_fromActive = false;
    MadeNews m_news;
};

} // namespace Model
