/*
 * Decodes payloads from wherever their shared PayloadLink places them: base64 text in a document
 * store, or decoded bytes in memory. Each call loads the place once and works only on that copy,
 * so a save moving the link at the same time does not disturb it. Tests can swap in another decode
 * function through an atomically replaced global.
 */
#include "files/PayloadText.h"

#include "files/Base64Decoder.h"
#include "files/DocumentStore.h"

#include <memory>

namespace Model {

namespace {

// Taken whole by each decode: one set meanwhile, on another thread, leaves
// the function a decode runs alive until it returns.
std::shared_ptr<PayloadText::Decode const> decodeForTesting;

} // namespace

void PayloadText::setDecodeForTesting(Decode decode)
{
    // An empty function leaves next null, and each decode then falls back to Base64Decoder.
    std::shared_ptr<Decode const> next;
    if (decode)
        next = std::make_shared<Decode const>(std::move(decode));
    std::atomic_store(&decodeForTesting, std::move(next));
}

PayloadText::PayloadText(std::shared_ptr<DocumentStore const> store, qsizetype begin, qsizetype size)
    : m_link(PayloadLink::inDocument(std::move(store), begin, size))
{
}

PayloadText::PayloadText(std::shared_ptr<DocumentStore const> store, qsizetype begin, qsizetype size,
                         quint32 checksum)
    : m_link(PayloadLink::inDocument(std::move(store), begin, size, checksum))
{
}

// Only a null array gives a null payload; an empty but non-null array still gets a link.
PayloadText::PayloadText(QByteArray decoded)
    : m_link(decoded.isNull() ? nullptr : PayloadLink::inMemory(std::move(decoded)))
{
}

bool PayloadText::isNull() const
{
    return !m_link;
}

std::shared_ptr<PayloadText::Place const> PayloadText::place() const
{
    // A null payload yields an empty place with no store, so decoding it gives empty bytes and
    // succeeds.
    return m_link ? m_link->place() : std::make_shared<Place const>();
}

qsizetype PayloadText::size() const
{
    return m_link ? m_link->place()->size : 0;
}

bool PayloadText::decode(QByteArray* bytes) const
{
    return decodeFrom(0, bytes);
}

bool PayloadText::decodeFrom(qsizetype offset, QByteArray* bytes) const
{
    std::shared_ptr<Place const> const here = place();
    if (!here->store) {
        *bytes = offset <= 0 ? here->decoded : here->decoded.mid(offset);
        return true;
    }
    QByteArrayView const all = here->text();
    // Every three decoded bytes are four characters of text.
    qsizetype const quad = std::max<qsizetype>(0, offset) / 3;
    // An offset beyond the text is clamped, so the result is just empty.
    qsizetype const start = std::min(all.size(), quad * 4);
    std::shared_ptr<Decode const> const decode = std::atomic_load(&decodeForTesting);
    bool const decoded = decode ? (*decode)(all.data() + start, all.size() - start, bytes)
                                : Base64Decoder::decode(all.data() + start, all.size() - start, bytes);
    if (!decoded)
        return false;
    qsizetype const skip = std::max<qsizetype>(0, offset) - quad * 3;
    if (skip > 0)
        bytes->remove(0, std::min(skip, bytes->size()));
    return true;
}

bool PayloadText::decodeTakingChecksum(QByteArray* bytes) const
{
    std::shared_ptr<Place const> const here = place();
    // Plain decoding handles in-memory bytes, a test decoder, or a checksum that is already known;
    // takeChecksum() does nothing in those cases.
    if (!here->store || std::atomic_load(&decodeForTesting) || m_link->checksum(nullptr)) {
        takeChecksum();
        return decode(bytes);
    }
    QByteArrayView const all = here->text();
    quint32 sum = 0;
    // One pass decodes and checksums together, so text that stops being base64 early is only read
    // as far as the failure.
    if (!Base64Decoder::decode(all.data(), all.size(), bytes, Base64Decoder::mostDecoded, &sum))
        return false;
    m_link->keepChecksum(sum);
    return true;
}

QByteArray PayloadText::base64() const
{
    std::shared_ptr<Place const> const here = place();
    if (here->store)
        return here->text().toByteArray();
    // In-memory bytes have no stored text, so they are encoded again.
    return here->decoded.toBase64();
}

void PayloadText::takeChecksum() const
{
    if (m_link)
        m_link->takeChecksum();
}

} // namespace Model
