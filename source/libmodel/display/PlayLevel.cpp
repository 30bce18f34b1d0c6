#include "display/PlayLevel.h"

#include <algorithm>

namespace Model {

int PlayLevel::of(int view, qint64 frameBytes, qint64 room)
{
    view = std::clamp(view, 1, maximum);
    if (frameBytes <= 0 || room <= 0)
        return view;
    // At level n a frame's pictures hold 1/n² of its full size.
    int level = view;
    while (level < maximum && double(frameBytes) * framesAhead / (double(level) * level) > double(room))
        ++level;
    return level;
}

} // namespace Model
