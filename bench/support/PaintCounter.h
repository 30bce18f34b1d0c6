#pragma once

// What the benchmarks of playing and stepping in the window share: waiting
// in the event loop, and counting the frames the canvas shows.
#include "canvas/Paper.h"
#include "display/FrameDisplay.h"
#include "scene/Scene.h"

#include <QElapsedTimer>
#include <QString>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace BenchWindow {

inline void runEventLoopFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Opens the scene as the user does and waits, at most a minute, for the
// checks the open starts, then a second more for what they set going;
// false, having said why, when it does not open.
template <class Window>
bool openAndAwaitChecks(Window& window, QString const& path)
{
    if (!window.openFile(path)) {
        std::fprintf(stderr, "the generated scene does not open\n");
        return false;
    }
    QElapsedTimer checking;
    checking.start();
    while (window.isCheckingOpenedScene() && checking.elapsed() < 60000)
        runEventLoopFor(20);
    runEventLoopFor(1000);
    return true;
}

// Counts the frames the canvas paints: a paint showing another frame than the
// paint before it is one frame shown. Given the play's timeline, it also
// says how far each frame shown lies behind the frame due when it was
// painted: the play's sound starts with it and runs at its rate, so this
// is the picture's lag behind the sound (less the output's own latency).
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(UI::Paper* canvas)
        : m_canvas(canvas)
    {
        // Told as the canvas paints, once the frame it paints is known: a
        // step's frame may wait on screen for the workers.
        connect(canvas->frameDisplay(), &Model::FrameDisplay::visibleFrameChanged, this,
                &PaintCounter::note);
        canvas->installEventFilter(this);
    }
    ~PaintCounter() override { m_canvas->removeEventFilter(this); }

    void reset()
    {
        shown = 0;
        longestGapMs = 0.0;
        m_last = -1;
        lastShown.invalidate();
        m_lags.clear();
        m_timeline.invalidate();
        backSteps = 0;
    }

    // From now: the play shows first, then the frames after it at fps,
    // from the range's last round to its first.
    void startTimeline(int first, double fps, int rangeFirst, int rangeLast)
    {
        m_first = first;
        m_fps = fps;
        m_rangeFirst = rangeFirst;
        m_rangeLength = std::max(1, rangeLast - rangeFirst + 1);
        m_rounds = 0;
        m_lags.clear();
        backSteps = 0;
        m_timeline.start();
        m_duePosition = 0;
        m_dueLast = first;
        m_soundLags.clear();
        worstSoundLagAt = Lag();
    }

    // The player's frame due, as it follows the sound heard (the output's
    // start and corrections move it): the picture's lag behind it is the
    // lag behind the sound itself, which the timeline's lag overstates by
    // however late the sound began.
    void noteDue(int frame)
    {
        if (!m_timeline.isValid() || frame == m_dueLast)
            return;
        int steps = (frame - m_dueLast) % m_rangeLength;
        if (steps < 0)
            steps += m_rangeLength;
        m_duePosition += steps;
        m_dueLast = frame;
    }
    int worstSoundLag() const
    {
        return m_soundLags.empty() ? 0 : *std::max_element(m_soundLags.begin(), m_soundLags.end());
    }
    int medianSoundLag() const
    {
        std::vector<int> lags = m_soundLags;
        std::sort(lags.begin(), lags.end());
        return lags.empty() ? 0 : lags[lags.size() / 2];
    }
    // How many frames the player's time stands behind the timeline's:
    // the sound's late start.
    int soundBehindTimeline() const
    {
        return m_timeline.isValid() ? int(m_timeline.nsecsElapsed() / 1e9 * m_fps) - m_duePosition : 0;
    }

    // The lag in frames of the median frame shown and of the worst.
    int medianLag() const
    {
        std::vector<int> lags = m_lags;
        std::sort(lags.begin(), lags.end());
        return lags.empty() ? 0 : lags[lags.size() / 2];
    }
    int worstLag() const
    {
        return m_lags.empty() ? 0 : *std::max_element(m_lags.begin(), m_lags.end());
    }

    int shown = 0;
    // Frames shown that came before the one on screen in the play's way:
    // the picture stepped back (a lap's wrap round is not one).
    int backSteps = 0;
    // The longest time between two frames shown, and since the last.
    double longestGapMs = 0.0;
    QElapsedTimer lastShown;
    // When the longest hold ended (ms into the play's timeline, -1 without
    // one) and the frame that ended it.
    double longestGapEndedAtMs = -1.0;
    int longestGapFrame = -1;
    // The worst lag behind the player's frame due: when (ms into the play)
    // and on which frame.
    struct Lag
    {
        int lag = 0;
        double atMs = -1.0;
        int frame = -1;
    } worstSoundLagAt;

protected:
    // The first paint after a reset shows a frame too, even the one it
    // had.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == m_canvas && event->type() == QEvent::Paint && m_last == -1)
            note(m_canvas->frameDisplay()->visibleFrame());
        return false;
    }

private:
    void note(int frame)
    {
        if (frame == m_last)
            return;
        ++shown;
        m_last = frame;
        if (lastShown.isValid() && lastShown.nsecsElapsed() / 1e6 > longestGapMs) {
            longestGapMs = lastShown.nsecsElapsed() / 1e6;
            longestGapEndedAtMs = m_timeline.isValid() ? m_timeline.nsecsElapsed() / 1e6 : -1.0;
            longestGapFrame = frame;
        }
        lastShown.start();
        if (m_timeline.isValid())
            noteLag(frame);
    }

    void noteLag(int frame)
    {
        // Frames from the first, counting the rounds the loop came.
        int const position = frame - m_rangeFirst;
        if (!m_lags.empty() && position + m_rounds * m_rangeLength < m_lastPosition - m_rangeLength / 2)
            ++m_rounds;
        if (!m_lags.empty() && position + m_rounds * m_rangeLength < m_lastPosition)
            ++backSteps;
        m_lastPosition = position + m_rounds * m_rangeLength;
        int const shownIndex = m_lastPosition - (m_first - m_rangeFirst);
        int const dueIndex = int(m_timeline.nsecsElapsed() / 1e9 * m_fps);
        m_lags.push_back(dueIndex - shownIndex);
        m_soundLags.push_back(m_duePosition - shownIndex);
        if (m_soundLags.back() > worstSoundLagAt.lag)
            worstSoundLagAt = {m_soundLags.back(), m_timeline.nsecsElapsed() / 1e6, frame};
    }

    UI::Paper* m_canvas;
    int m_last = -1;
    QElapsedTimer m_timeline;
    int m_first = 1;
    double m_fps = 24.0;
    int m_rangeFirst = 1;
    int m_rangeLength = 1;
    int m_rounds = 0;
    int m_lastPosition = 0;
    std::vector<int> m_lags;
    int m_duePosition = 0; // frames the player moved on from the first
    int m_dueLast = 1;
    std::vector<int> m_soundLags;
};

} // namespace BenchWindow
