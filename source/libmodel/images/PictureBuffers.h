#pragma once

#include <QImage>
#include <QSize>
#include <QtGlobal>

namespace Model {

// Memory for decoded pictures, used again. A decoder writing into pages the
// system has just handed over spends about as long in the kernel, which
// clears and maps each page, as it does inflating the picture; and a play
// decodes a picture for each one the cache lets go, mostly of the same size.
// The buffers of pictures gone are kept for the next picture of their size,
// within a share of the program's memory budget (MemoryBudget), the oldest
// going first. Safe on any thread.
class PictureBuffers
{
public:
    // A picture of size and format whose pixels are not set, in the buffer of
    // a picture gone when one of its size is kept; null when there is no
    // memory.
    static QImage image(QSize const& size, QImage::Format format);

    // Its share of the program's memory budget.
    static qint64 budget();
    static void setBudget(qint64 bytes);
    // Bytes kept for pictures to come (not those of pictures in use).
    static qint64 heldBytes();

    // Thousandths of the program's memory budget kept buffers take.
    static constexpr int budgetPart = 30;
    // Smaller pictures come from the allocator's own heaps, whose pages stay.
    static constexpr qint64 smallest = qint64(1) << 20;
};

} // namespace Model
