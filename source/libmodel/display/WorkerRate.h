#pragma once

#include <QtGlobal>

namespace Model {

// How many of a play's frames its workers make a period, as the GUI thread
// sees them come: the frames made, over the time the workers had frames to
// make. Time they had nothing to do does not count, nor the part of it in
// which some of them had nothing to do, so that workers asked for few
// frames are not taken for slow ones. The older counts fade, so that the
// rate follows a machine that gets busier or quieter. It moves as frames
// come, not between.
class WorkerRate
{
public:
    // frameMsGuess: how long the workers took for a frame lately, when
    // they were too slow for the play; it counts as a few frames made
    // until frames made in the play outweigh it.
    void start(qint64 now, double frameMsGuess = 0.0);
    // At now the share atWork of the workers (0 to 1) has pictures to
    // make; made frames were made since the last look.
    void look(qint64 now, double atWork, double made);
    // Frames a period; negative while too few were made to tell.
    double framesPerPeriod(qint64 periodMs) const;

private:
    qint64 m_last = -1;
    double m_atWork = 0.0;
    double m_busyMs = 0.0;
    double m_made = 0.0;
    double m_madePerMs = 0.0; // as the last look that saw frames made found
};

} // namespace Model
