#include "display/StepHold.h"

#include "display/PlayPace.h"
#include "display/SteadyClock.h"

#include <algorithm>

namespace Model {

StepHold::StepHold()
{
    setClock({});
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
}

void StepHold::setClock(std::function<qint64()> now)
{
    m_now = steadyClockOr(std::move(now));
}

bool StepHold::mayHold(LayerPictureCache& cache, QObject* context, std::function<void()> made,
                       std::function<void()> timeUp)
{
    qint64 const now = m_now();
    if (m_since >= 0) {
        qint64 const left = longestHoldMs - (now - m_since);
        if (left <= 0)
            return false;
        // A timer may end before the clock says the hold has: it is set
        // again for what is left, or the frame would wait for the next key.
        if (!m_timer.isActive())
            m_timer.start(int(left));
        return true;
    }
    m_since = now;
    m_news.start(cache, context, std::move(made));
    QObject::disconnect(&m_timer, nullptr, nullptr, nullptr);
    QObject::connect(&m_timer, &QTimer::timeout, context, std::move(timeUp));
    m_timer.start(int(longestHoldMs));
    return true;
}

void StepHold::shownOnTheWay(int frame)
{
    auto const shown = std::find(m_passed.begin(), m_passed.end(), frame);
    if (shown != m_passed.end())
        m_passed.erase(m_passed.begin(), shown + 1);
    if (m_since < 0)
        return;
    m_since = m_now();
    m_timer.start(int(longestHoldMs));
}

void StepHold::end()
{
    m_since = -1;
    m_news.stop();
    m_timer.stop();
    m_asked = {-1, 0};
    m_passed.clear();
}

void StepHold::passing(int frame)
{
    if (!m_passed.empty() && m_passed.back() == frame)
        return;
    m_passed.push_back(frame);
    // As far back as a play looks ahead.
    if (int(m_passed.size()) > PlayPace::longestLead)
        m_passed.erase(m_passed.begin());
}

} // namespace Model
