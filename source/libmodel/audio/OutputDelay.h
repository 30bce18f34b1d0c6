#pragma once

#include <QList>

#include <optional>
#include <utility>

namespace Model {

// When the sound handed to an output is heard, weighed from what the output
// says of itself now and then: how much of the sound handed to it it has
// played. An answer tells when the first byte handed was heard (its time,
// less what was played); single answers stray, so the middle one of the
// last moments holds, and follows the output when it falls behind.
//
// Not every answer is believed. One counts only once the played position
// has moved since the answer before: an output that gives no timing says
// 0 for ever, and one that has not begun yet says what it said before it
// ran. Nor is one believed that has the output holding more ahead of the
// listener than it can (its buffer and its device's latency), or having
// played more than it was handed. Without a believed answer nothing is
// known, and whoever waits for the sound has to go by its own clock.
//
// Times on one clock in ns, positions in ns of sound from the first byte
// handed to the output.
class OutputDelay
{
public:
    // The most the output can hold ahead of what is heard.
    explicit OutputDelay(qint64 holdsNs = 0);

    // The output starts anew: nothing it said before counts.
    void restart(qint64 holdsNs);
    // At nowNs the output has played playedNs of the handedNs handed to it.
    void feed(qint64 nowNs, qint64 playedNs, qint64 handedNs);
    // When the sound at the position is heard; none while no answer is
    // believed.
    std::optional<qint64> heardAt(qint64 positionNs) const;

private:
    qint64 m_holdsNs = 0;
    // The played position of the answer before, once there was one.
    std::optional<qint64> m_lastPlayedNs;
    // The believed answers of the last moments: when each came, and when
    // the first byte handed is heard by it.
    QList<std::pair<qint64, qint64>> m_origins;
};

} // namespace Model
