#include "files/HeldPayloads.h"

#include "files/DocumentStore.h"

#include <algorithm>
#include <new>

namespace Model {

HeldPayloads::HeldPayloads(std::vector<std::shared_ptr<DocumentStore const>> documents,
                           std::vector<std::shared_ptr<PayloadLink>> const& written)
    : m_documents(std::move(documents))
    , m_written(written)
{
    std::sort(m_written.begin(), m_written.end());
}

bool HeldPayloads::read(std::atomic<bool> const& cancel)
{
    m_held.clear();
    try {
        for (std::shared_ptr<DocumentStore const> const& document : m_documents) {
            for (std::shared_ptr<PayloadLink>& link : document->links()) {
                if (cancel.load())
                    return false;
                if (std::binary_search(m_written.begin(), m_written.end(), link))
                    continue;
                std::shared_ptr<PayloadLink::Place const> place = link->place();
                // Moved elsewhere since it came.
                if (place->store != document)
                    continue;
                Held held{std::move(link), std::move(place), QByteArray(), 0};
                held.text.resize(held.place->size);
                if (document->copy(held.place->begin, held.text.data(), held.place->size) != 0)
                    continue;
                held.checksum = PayloadLink::checksumOf(held.text);
                quint32 read = 0;
                if (held.link->checksum(&read) && read != held.checksum)
                    continue;
                m_held.push_back(std::move(held));
            }
        }
    } catch (std::bad_alloc const&) {
        // Those read so far are kept; the rest stay where they lie.
    }
    return true;
}

void HeldPayloads::keep()
{
    for (Held& held : m_held) {
        // Only one that has not moved since it was read.
        if (held.link->place() != held.place)
            continue;
        qsizetype const size = held.text.size();
        held.link->moveTo(DocumentStore::fromBytes(std::move(held.text)), 0, size, held.checksum);
    }
    m_held.clear();
}

} // namespace Model
