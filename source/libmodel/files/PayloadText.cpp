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
    std::shared_ptr<Decode const> next;
    if (decode)
        next = std::make_shared<Decode const>(std::move(decode));
    std::atomic_store(&decodeForTesting, std::move(next));
}

PayloadText::PayloadText(std::shared_ptr<DocumentStore const> store, qsizetype begin, qsizetype size)
    : m_store(std::move(store))
    , m_begin(begin)
    , m_size(size)
{
}

PayloadText::PayloadText(QByteArray decoded)
    : m_size(decoded.size())
    , m_decoded(std::move(decoded))
{
}

bool PayloadText::isNull() const
{
    return !m_store && m_decoded.isNull();
}

QByteArrayView PayloadText::text() const
{
    if (!m_store)
        return QByteArrayView();
    return m_store->bytes().sliced(m_begin, m_size);
}

qsizetype PayloadText::size() const
{
    return m_size;
}

bool PayloadText::decode(QByteArray* bytes) const
{
    return decodeFrom(0, bytes);
}

bool PayloadText::decodeFrom(qsizetype offset, QByteArray* bytes) const
{
    if (!m_store) {
        *bytes = offset <= 0 ? m_decoded : m_decoded.mid(offset);
        return true;
    }
    QByteArrayView const all = text();
    // Every three decoded bytes are four characters of text.
    qsizetype const quad = std::max<qsizetype>(0, offset) / 3;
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

QByteArray PayloadText::base64() const
{
    if (m_store)
        return text().toByteArray();
    return m_decoded.toBase64();
}

} // namespace Model
