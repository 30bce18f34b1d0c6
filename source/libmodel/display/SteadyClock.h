#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>

namespace Model {

// The clock a display's holds are timed by, unless a test gives another:
// milliseconds of the steady clock.
inline std::function<qint64()> steadyClockOr(std::function<qint64()> now)
{
    if (now)
        return now;
    return [] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    };
}

} // namespace Model
