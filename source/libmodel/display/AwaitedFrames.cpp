#include "display/AwaitedFrames.h"

#include <algorithm>
#include <utility>

namespace Model {

AwaitedFrames::AwaitedFrames(std::function<bool(int)> ready)
    : m_ready(std::move(ready))
{
}

void AwaitedFrames::await(int frame, qint64 step)
{
    if (m_frames.size() >= size_t(most))
        return;
    bool const known = std::any_of(m_frames.begin(), m_frames.end(),
                                   [frame](Awaited const& a) { return a.frame == frame; });
    // A frame kept from before (the lap before, the frames around the one
    // the play began on) is no work of the workers'.
    if (known || m_ready(frame))
        return;
    m_frames.push_back({frame, step});
}

int AwaitedFrames::madeSince(qint64 oldest)
{
    int made = 0;
    m_frames.erase(std::remove_if(m_frames.begin(), m_frames.end(),
                                  [&](Awaited const& a) {
                                      if (m_ready(a.frame)) {
                                          ++made;
                                          return true;
                                      }
                                      return a.step < oldest;
                                  }),
                   m_frames.end());
    return made;
}

} // namespace Model
