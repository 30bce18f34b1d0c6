#include "export/FramesAhead.h"

#include <algorithm>
#include <utility>

namespace Model {

FramesAhead::FramesAhead(Prepare prepare, int ahead, WorkerService& service)
    : m_prepare(std::move(prepare))
    , m_ahead(std::max(1, ahead))
    , m_client(service)
{
    m_client.setMostRunning(m_ahead);
}

void FramesAhead::setAhead(int ahead)
{
    m_ahead = std::max(1, ahead);
    m_client.setMostRunning(std::max(1, ahead));
}

FramesAhead::~FramesAhead()
{
    m_client.cancel();
    m_client.wait();
}

void FramesAhead::fill()
{
    while (!m_ended && int(m_slots.size()) < m_ahead) {
        Making making = m_prepare();
        if (!making) {
            m_ended = true;
            break;
        }
        auto slot = std::make_shared<Slot>();
        m_slots.push_back(slot);
        m_client.post(WorkerService::ExportEncoding,
                      [slot, making = std::move(making), mutex = m_mutex, made = m_made] {
                          slot->started = true;
                          QImage image = making();
                          {
                              std::lock_guard<std::mutex> lock(*mutex);
                              slot->image = std::move(image);
                              slot->made = true;
                          }
                          made->notify_all();
                      });
    }
}

QImage FramesAhead::next()
{
    fill();
    if (m_slots.empty())
        return QImage();
    std::shared_ptr<Slot> const slot = m_slots.front();
    m_slots.pop_front();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(*m_mutex);
            if (slot->made)
                break;
        }
        // The frame is made here when no worker has started it: this
        // thread would only wait for it. One under way is waited for
        // rather than a later one made meanwhile, which would hold this
        // frame back from the encoder until it is done.
        if (!slot->started && m_client.runOne())
            continue;
        std::unique_lock<std::mutex> lock(*m_mutex);
        m_made->wait(lock, [&slot] { return slot->made; });
        break;
    }
    QImage image;
    {
        std::lock_guard<std::mutex> lock(*m_mutex);
        image = std::move(slot->image);
    }
    // The frame taken makes room for the next one ahead.
    fill();
    return image;
}

} // namespace Model
