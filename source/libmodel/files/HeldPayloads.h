#pragma once

#include "files/PayloadLink.h"

#include <QByteArray>

#include <atomic>
#include <memory>
#include <vector>

namespace Model {

class DocumentStore;

// The payloads lying in documents a save lets go that the save did not
// write, but that something still holds: a drawing the undo stack keeps, a
// job about to decode one. They are read into memory, each checked against
// the checksum it was read with, before the documents are let go, so that
// no replaced version of a file stays open for them. A payload whose bytes
// another program changed stays where it lies: there is nothing better to
// hold.
class HeldPayloads
{
public:
    // Those of the documents' payloads that are not among written.
    HeldPayloads(std::vector<std::shared_ptr<DocumentStore const>> documents,
                 std::vector<std::shared_ptr<PayloadLink>> const& written);
    HeldPayloads(HeldPayloads const&) = delete;
    HeldPayloads& operator=(HeldPayloads const&) = delete;

    // Reads their texts, on any thread; false when cancel was set. What
    // cannot be read (an error, a lack of memory) is left where it lies.
    bool read(std::atomic<bool> const& cancel);
    // Each payload read now lies in memory.
    void keep();

private:
    struct Held
    {
        std::shared_ptr<PayloadLink> link;
        std::shared_ptr<PayloadLink::Place const> place;
        QByteArray text;
        quint32 checksum = 0;
    };
    std::vector<std::shared_ptr<DocumentStore const>> m_documents;
    std::vector<std::shared_ptr<PayloadLink>> m_written;
    std::vector<Held> m_held;
};

} // namespace Model
