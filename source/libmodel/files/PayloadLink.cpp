/*
 * Holds the current place of one payload, which all copies of a PayloadText share, together with
 * the checksum of its text. Places are immutable and are swapped whole through atomic shared_ptr
 * operations, so any thread can read a place while a save moves the link. The checksum sits in one
 * atomic, where -1 means not yet known.
 */
#include "files/PayloadLink.h"

#include "files/DocumentStore.h"

#include <isa-l/crc.h>

#include <algorithm>
#include <climits>

namespace Model {

QByteArrayView PayloadLink::Place::text() const
{
    if (!store)
        return QByteArrayView();
    return store->bytes().sliced(begin, size);
}

std::shared_ptr<PayloadLink> PayloadLink::inDocument(std::shared_ptr<DocumentStore const> store,
                                                     qsizetype begin, qsizetype size)
{
    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<PayloadLink> link(new PayloadLink);
    auto place = std::make_shared<Place>();
    place->store = std::move(store);
    place->begin = begin;
    place->size = size;
    link->setPlace(std::move(place));
    return link;
}

std::shared_ptr<PayloadLink> PayloadLink::inDocument(std::shared_ptr<DocumentStore const> store,
                                                     qsizetype begin, qsizetype size, quint32 checksum)
{
    std::shared_ptr<PayloadLink> link(new PayloadLink);
    link->moveTo(std::move(store), begin, size, checksum);
    return link;
}

std::shared_ptr<PayloadLink> PayloadLink::inMemory(QByteArray decoded)
{
    std::shared_ptr<PayloadLink> link(new PayloadLink);
    auto place = std::make_shared<Place>();
    place->size = decoded.size();
    place->decoded = std::move(decoded);
    link->setPlace(std::move(place));
    return link;
}

void PayloadLink::setPlace(std::shared_ptr<Place const> place)
{
    // Known to the document before anyone can find it there.
    if (place->store)
        place->store->adopt(weak_from_this());
    // Readers on other threads load the place with atomic_load in place(), so they see either the
    // old place or the new one, never a half-written one.
    std::atomic_store(&m_place, std::move(place));
}

std::shared_ptr<PayloadLink::Place const> PayloadLink::place() const
{
    return std::atomic_load(&m_place);
}

bool PayloadLink::checksum(quint32* sum) const
{
    qint64 const known = m_checksum.load();
    // A checksum is a quint32; it is widened to qint64 so that -1 can mean not yet known.
    if (known < 0)
        return false;
    if (sum)
        *sum = quint32(known);
    return true;
}

void PayloadLink::takeChecksum() const
{
    if (m_checksum.load() >= 0)
        return;
    std::shared_ptr<Place const> const now = place();
    // A payload held in memory has no text in a document to check against.
    if (!now->store)
        return;
    qint64 unknown = -1;
    // Only the first checksum is kept: if another thread has stored one meanwhile, the exchange
    // fails and that checksum stays.
    m_checksum.compare_exchange_strong(unknown, qint64(checksumOf(now->text())));
}

void PayloadLink::keepChecksum(quint32 sum) const
{
    qint64 unknown = -1;
    m_checksum.compare_exchange_strong(unknown, qint64(sum));
}

quint32 PayloadLink::checksumOf(QByteArrayView text, quint32 sum)
{
    // zlib's CRC-32, taken with the processor's carry-less multiply: a save
    // takes it over every byte it copies, at several times zlib's own speed.
    if (text.isEmpty())
        return sum;
    // Continues from sum, so a text checksummed in two pieces gives the same result as the whole
    // text in one piece.
    return crc32_gzip_refl(sum, reinterpret_cast<unsigned char const*>(text.data()), uint64_t(text.size()));
}

void PayloadLink::moveTo(std::shared_ptr<DocumentStore const> store, qsizetype begin, qsizetype size,
                         quint32 sum)
{
    auto place = std::make_shared<Place>();
    place->store = std::move(store);
    place->begin = begin;
    place->size = size;
    // Unlike keepChecksum(), this replaces any known checksum, since the text at the new place was
    // just written with sum. It is stored before the new place is published.
    m_checksum.store(qint64(sum));
    setPlace(std::move(place));
}

} // namespace Model
