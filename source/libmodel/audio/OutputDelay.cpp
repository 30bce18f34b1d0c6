#include "audio/OutputDelay.h"

#include <algorithm>

namespace Model {

namespace {

// How long answers are weighed together.
constexpr qint64 windowNs = 300000000;
// How far an output's played position may run past what it was handed, its
// clock running on between two of its reports.
constexpr qint64 overrunNs = 20000000;

} // namespace

OutputDelay::OutputDelay(qint64 holdsNs)
    : m_holdsNs(holdsNs)
{
}

void OutputDelay::restart(qint64 holdsNs)
{
    m_holdsNs = holdsNs;
    m_lastPlayedNs.reset();
    m_origins.clear();
}

void OutputDelay::feed(qint64 nowNs, qint64 playedNs, qint64 handedNs)
{
    const std::optional<qint64> last = std::exchange(m_lastPlayedNs, playedNs);
    if (!last || playedNs <= *last)
        return;
    const qint64 ahead = handedNs - playedNs;
    if (ahead < -overrunNs || ahead > m_holdsNs)
        return;
    m_origins.append({nowNs, nowNs - playedNs});
    while (m_origins.size() > 1 && nowNs - m_origins.first().first > windowNs)
        m_origins.removeFirst();
}

std::optional<qint64> OutputDelay::heardAt(qint64 positionNs) const
{
    if (m_origins.isEmpty())
        return std::nullopt;
    QList<qint64> origins;
    origins.reserve(m_origins.size());
    for (const auto& answer : m_origins)
        origins.append(answer.second);
    const auto middle = origins.begin() + origins.size() / 2;
    std::nth_element(origins.begin(), middle, origins.end());
    return *middle + positionNs;
}

} // namespace Model
