/*
 * Copies the payloads that a save's released documents still hold into a nameless spool file in
 * the written file's folder, then moves their links onto it. The constructor sorts the written
 * links so that read() can look each one up. read() gathers the links that still lie in their own
 * document. It copies each one in pieces, checks it against the link's checksum, and opens the
 * spool as a mapped document. keep() then moves the links whose place has not changed since.
 * read() must come before keep(). keep() empties both the held list and the spool, and it does
 * nothing when read() held nothing.
 */
#include "files/HeldPayloads.h"

#include "files/DocumentStore.h"
#include "files/FileSystem.h"
#include "files/ReadAhead.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <new>

#include <unistd.h>

namespace Model {

namespace {

// The texts go through a buffer of this size: a save adds no more memory
// however much undo holds.
constexpr qsizetype spoolPiece = qsizetype(4) << 20;

// Loops through short writes at an advancing offset and retries on EINTR. A failed or zero-length
// write returns false, and the caller is not told why.
bool writeAt(int handle, char const* data, qsizetype size, qint64 offset)
{
    while (size > 0) {
        ssize_t const written = ::pwrite(handle, data, size_t(size), off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

} // namespace

HeldPayloads::HeldPayloads(std::vector<std::shared_ptr<DocumentStore const>> documents,
                           std::vector<std::shared_ptr<PayloadLink>> const& written, QString folder)
    : m_documents(std::move(documents))
    , m_written(written)
    , m_folder(std::move(folder))
{
    // Orders the links by pointer value, which is what std::binary_search in read() needs.
    std::sort(m_written.begin(), m_written.end());
}

bool HeldPayloads::read(std::atomic<bool> const& cancel)
{
    m_held.clear();
    m_spool.reset();
    std::vector<Held> found;
    for (std::shared_ptr<DocumentStore const> const& document : m_documents) {
        for (std::shared_ptr<PayloadLink>& link : document->links()) {
            if (cancel.load())
                return false;
            if (std::binary_search(m_written.begin(), m_written.end(), link))
                continue;
            std::shared_ptr<PayloadLink::Place const> place = link->place();
            // Moved elsewhere since it came.
            if (place->store == document)
                found.push_back(Held{std::move(link), std::move(place)});
        }
    }
    int handle = -1;
    // When there is nothing to hold, or no spool can be made, the result still counts as success.
    // m_held stays empty, so keep() moves nothing.
    if (found.empty() || FileSystem::createNameless(m_folder, &handle) != 0)
        return true;
    auto const closing = qScopeGuard([handle] { ::close(handle); });
    QByteArray buffer;
    try {
        buffer.resize(spoolPiece);
    } catch (std::bad_alloc const&) {
        return true;
    }
    ReadAhead ahead;
    qint64 end = 0;
    for (Held& held : found) {
        if (cancel.load())
            return false;
        DocumentStore const* const document = held.place->store.get();
        held.begin = end;
        bool copied = true;
        // A payload of 10 MB goes through as pieces of 4, 4 and 2 MB. Each piece is read ahead,
        // copied, and folded into the running checksum, then written at the spool's end.
        for (qsizetype done = 0; copied && done < held.place->size;) {
            qsizetype const part = std::min(held.place->size - done, spoolPiece);
            qsizetype const from = held.place->begin + done;
            ahead.reach(document, from, from + part);
            copied = document->copy(from, buffer.data(), part) == 0;
            if (!copied)
                break;
            held.checksum = PayloadLink::checksumOf(QByteArrayView(buffer.constData(), part), held.checksum);
            // A full disk leaves every one where it lies.
            if (!writeAt(handle, buffer.constData(), part, end))
                return true;
            end += part;
            done += part;
        }
        quint32 read = 0;
        // The payload is dropped when its copy failed, or when the link reports a checksum
        // different from the one just computed. Resetting end to held.begin lets the next payload
        // write over its bytes.
        if (!copied || (held.link->checksum(&read) && read != held.checksum)) {
            end = held.begin;
            continue;
        }
        m_held.push_back(std::move(held));
    }
    QFile spool;
    // The truncation cuts off any bytes that a dropped final payload left past end.
    if (m_held.empty() || ::ftruncate(handle, off_t(end)) != 0
        || !spool.open(handle, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        m_held.clear();
        return true;
    }
    std::shared_ptr<DocumentStore const> store = DocumentStore::open(&spool);
    // Only mapped: read whole into memory, it would be what undo holds
    // that costs memory again.
    if (store && store->isMapped())
        m_spool = std::move(store);
    else
        m_held.clear();
    return true;
}

void HeldPayloads::keep()
{
    for (Held& held : m_held) {
        // Only one that has not moved since it was read.
        if (held.link->place() != held.place)
            continue;
        held.link->moveTo(m_spool, held.begin, held.place->size, held.checksum);
    }
    m_held.clear();
    m_spool.reset();
}

} // namespace Model
