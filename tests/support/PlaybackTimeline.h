#pragma once

// Where a playback run shows its frames, on the steady clock, and how far
// the sound heard from the output's monitor lies from them. The run counts
// its frames from the one it starts on (index 0, on screen from the start);
// every frame shown gets its index, skipped frames included in the count.

#include "MonitorRecording.h"
#include "playback/PlaybackController.h"

#include <QList>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <limits>

class PlaybackTimeline
{
public:
    struct Shown
    {
        int index;
        int frame;
        qint64 ns;
    };

    PlaybackTimeline(PlaybackController& controller, int lower, int upper, double fps)
        : m_lower(lower)
        , m_length(upper - lower + 1)
        , m_periodNs(1e9 / fps)
    {
        QObject::connect(&controller, &PlaybackController::showFrame, &m_receiver, [this](int frame) {
            if (m_first < 0)
                return;
            int const last = m_shown.isEmpty() ? m_first : m_shown.last().frame;
            int const lastIndex = m_shown.isEmpty() ? 0 : m_shown.last().index;
            // The same frame again is the frame on screen kept, not a
            // whole pass of the loop in one tick.
            int step = (frame - last) % m_length;
            if (step < 0)
                step += m_length;
            m_shown.append({lastIndex + step, frame, Model::steadyClockNs()});
        });
    }

    // The run starts now on the frame.
    void begin(int first)
    {
        m_first = first;
        m_shown.clear();
        m_startNs = Model::steadyClockNs();
    }

    qint64 startNs() const { return m_startNs; }
    double periodNs() const { return m_periodNs; }
    QList<Shown> const& shown() const { return m_shown; }

    int frameAt(int index) const { return m_lower + (m_first - m_lower + index) % m_length; }

    // When the run's time reaches the frame of the index: a frame is never
    // shown before its time and may be shown late, so the earliest of the
    // shows within windowFrames of it say where that time lies. The window
    // is short, as the run's time moves later where the picture waits for
    // a sound that the output let fall behind, and shows before that move
    // would put the frames after it early. 0 without shows there.
    qint64 frameTimeNs(int index, int windowFrames = 6) const
    {
        double origin = std::numeric_limits<double>::max();
        for (Shown const& s : m_shown)
            if (std::abs(s.index - index) <= windowFrames)
                origin = std::min(origin, double(s.ns) - s.index * m_periodNs);
        return origin == std::numeric_limits<double>::max() ? 0
                                                            : qint64(origin + index * m_periodNs);
    }

    // The index of the last frame shown.
    int lastIndex() const { return m_shown.isEmpty() ? 0 : m_shown.last().index; }

private:
    QObject m_receiver;
    int m_lower;
    int m_length;
    double m_periodNs;
    int m_first = -1;
    qint64 m_startNs = 0;
    QList<Shown> m_shown;
};

// For each frame index, the time (ms) from the frame's time on the run's
// timeline to the onset of the sound heard nearest to it, within half a
// period of beeps either way; NaN where no sound begins there.
inline QList<double> soundOffsetsMs(PlaybackTimeline const& timeline,
                                    MonitorRecording const& recording, QList<qint64> const& onsets,
                                    QList<int> const& indices, double beepPeriodMs)
{
    QList<qint64> heard;
    for (qint64 onset : onsets)
        heard.append(recording.playedAtNs(onset));
    QList<double> offsets;
    for (int index : indices) {
        qint64 const due = timeline.frameTimeNs(index);
        double best = std::numeric_limits<double>::quiet_NaN();
        for (qint64 at : heard) {
            double const ms = (at - due) / 1e6;
            if (std::abs(ms) < beepPeriodMs / 2 && !(std::abs(ms) >= std::abs(best)))
                best = ms;
        }
        offsets.append(best);
    }
    return offsets;
}
