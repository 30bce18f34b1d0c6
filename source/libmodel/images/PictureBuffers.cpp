#include "images/PictureBuffers.h"

#include "memory/MemoryBudget.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <limits>
#include <deque>
#include <utility>
#include <vector>

namespace Model {

namespace {

// Before the pixels: the buffer's size, for its return.
constexpr size_t headerBytes = 64;

struct Pool
{
    QMutex mutex;
    qint64 budget = 0;
    qint64 held = 0;
    // Oldest first: buffer, bytes of pixels.
    std::deque<std::pair<void*, size_t>> kept;

    // Under the lock; what goes is freed by the caller, outside it.
    void trim(std::vector<void*>* gone)
    {
        while (held > budget && !kept.empty()) {
            held -= qint64(kept.front().second);
            gone->push_back(kept.front().first);
            kept.pop_front();
        }
    }

    void setBudget(qint64 bytes)
    {
        std::vector<void*> gone;
        {
            QMutexLocker lock(&mutex);
            budget = std::max<qint64>(0, bytes);
            trim(&gone);
        }
        for (void* buffer : gone)
            std::free(buffer);
    }

    qint64 heldBytes()
    {
        QMutexLocker lock(&mutex);
        return held;
    }
};

Pool& pool()
{
    // Never destroyed: pictures may go after every other static at exit.
    static Pool* const buffers = new Pool;
    static int const share = MemoryBudget::shared().enrol(
        PictureBuffers::budgetPart, [](qint64 bytes) { buffers->setBudget(bytes); },
        [] { return buffers->heldBytes(); }, QStringLiteral("picture buffers kept for reuse"));
    Q_UNUSED(share);
    return *buffers;
}

size_t sizeOf(void const* buffer)
{
    return *static_cast<size_t const*>(buffer);
}

// A picture's last copy went: its buffer is kept while there is room.
void giveBack(void* buffer)
{
    Pool& buffers = pool();
    size_t const bytes = sizeOf(buffer);
    std::vector<void*> gone{buffer};
    {
        QMutexLocker lock(&buffers.mutex);
        if (qint64(bytes) <= buffers.budget) {
            buffers.kept.emplace_back(buffer, bytes);
            buffers.held += qint64(bytes);
            gone.clear();
            buffers.trim(&gone);
        }
    }
    for (void* each : gone)
        std::free(each);
}

// Memory the system has not handed over yet, in large pages where it has
// them: a frame of 4K touched for the first time in pages of 4 KB takes
// eight thousand faults, which on a virtual machine cost longer than
// painting the frame; in pages of 2 MB, sixteen.
void* freshBuffer(size_t bytes)
{
#if defined(__linux__)
    constexpr size_t largePage = size_t(2) << 20;
    if (bytes >= largePage) {
        // Whole large pages: the last one is not shared with other memory.
        size_t const whole = (bytes + largePage - 1) / largePage * largePage;
        void* buffer = nullptr;
        if (posix_memalign(&buffer, largePage, whole) != 0)
            return nullptr;
        // Only advice: where the system keeps no large pages, small ones.
        ::madvise(buffer, whole, MADV_HUGEPAGE);
        return buffer;
    }
#endif
    return std::malloc(bytes);
}

} // namespace

QImage PictureBuffers::image(QSize const& size, QImage::Format format)
{
    if (size.isEmpty() || format == QImage::Format_Invalid)
        return QImage();
    int const depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows on 32-bit boundaries, as QImage lays them out.
    qint64 const bytesPerLine = (qint64(size.width()) * depth + 31) / 32 * 4;
    qint64 const bytes = bytesPerLine * size.height();
    if (bytes < smallest || bytesPerLine > std::numeric_limits<int>::max()
        || bytes > std::numeric_limits<qint64>::max() / 2)
        return QImage(size, format);
    Pool& buffers = pool();
    void* buffer = nullptr;
    {
        QMutexLocker lock(&buffers.mutex);
        for (auto it = buffers.kept.rbegin(); it != buffers.kept.rend(); ++it) {
            if (it->second == size_t(bytes)) {
                buffer = it->first;
                buffers.held -= bytes;
                buffers.kept.erase(std::next(it).base());
                break;
            }
        }
    }
    if (!buffer) {
        buffer = freshBuffer(headerBytes + size_t(bytes));
        if (!buffer)
            return QImage();
        *static_cast<size_t*>(buffer) = size_t(bytes);
    }
    return QImage(static_cast<uchar*>(buffer) + headerBytes, size.width(), size.height(),
                  qsizetype(bytesPerLine), format, &giveBack, buffer);
}

qint64 PictureBuffers::budget()
{
    Pool& buffers = pool();
    QMutexLocker lock(&buffers.mutex);
    return buffers.budget;
}

void PictureBuffers::setBudget(qint64 bytes)
{
    pool().setBudget(bytes);
}

qint64 PictureBuffers::heldBytes()
{
    return pool().heldBytes();
}

} // namespace Model
