#include "export/CanvasPool.h"

#include "export/ExportImage.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace Model {

CanvasPool::CanvasPool(QSize const& size, int capacity)
    : m_size(size)
    , m_capacity(capacity)
{
}

QImage CanvasPool::take(bool transparent)
{
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
        // Held here alone: no frame shows its pixels any more.
        if (!it->isDetached())
            continue;
        // The holder's last reads of the pixels come before they are drawn over.
        std::atomic_thread_fence(std::memory_order_acquire);
        QImage canvas = std::move(*it);
        m_kept.erase(it);
        canvas.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        canvas.fill(transparent ? Qt::transparent : Qt::white);
        return canvas;
    }
    return ExportImage::canvas(m_size, transparent);
}

void CanvasPool::keep(QImage const& canvas)
{
    if (int(m_kept.size()) < m_capacity && canvas.size() == m_size && canvas.depth() == 32)
        m_kept.push_back(canvas);
}

void CanvasPool::setCapacity(int capacity)
{
    m_capacity = std::max(0, capacity);
    if (int(m_kept.size()) > m_capacity)
        m_kept.resize(std::size_t(m_capacity));
}

} // namespace Model
