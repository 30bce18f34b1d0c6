#pragma once

#include "files/PayloadLink.h"

#include <QString>

#include <atomic>
#include <memory>
#include <vector>

namespace Model {

class DocumentStore;

// The payloads lying in documents a save lets go that the save did not
// write, but that something still holds: a drawing the undo stack keeps, a
// job about to decode one. Before the documents are let go, each is checked
// against the checksum it was read with and copied into a spool of the
// program's own (a nameless file beside the one written, mapped as a
// document is), so that no replaced version of a file stays open for them,
// and what undo holds costs its own size on the disk once, never memory: a
// payload in a spool is no document's a later save lets go. A payload whose
// bytes another program changed stays where it lies: there is nothing better
// to hold.
class HeldPayloads
{
public:
    // Those of the documents' payloads that are not among written, spooled
    // in folder.
    HeldPayloads(std::vector<std::shared_ptr<DocumentStore const>> documents,
                 std::vector<std::shared_ptr<PayloadLink>> const& written, QString folder);
    HeldPayloads(HeldPayloads const&) = delete;
    HeldPayloads& operator=(HeldPayloads const&) = delete;

    // Copies their texts into the spool, on any thread; false when cancel
    // was set. What cannot be read or spooled (an error, a full disk) is
    // left where it lies.
    bool read(std::atomic<bool> const& cancel);
    // Each payload spooled now lies in the spool.
    void keep();

private:
    struct Held
    {
        std::shared_ptr<PayloadLink> link;
        std::shared_ptr<PayloadLink::Place const> place;
        // Where its text lies in the spool.
        qsizetype begin = 0;
        quint32 checksum = 0;
    };
    std::vector<std::shared_ptr<DocumentStore const>> m_documents;
    std::vector<std::shared_ptr<PayloadLink>> m_written;
    QString m_folder;
    std::vector<Held> m_held;
    std::shared_ptr<DocumentStore const> m_spool;
};

} // namespace Model
