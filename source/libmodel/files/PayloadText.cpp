#include "files/PayloadText.h"

#include "files/Base64Decoder.h"
#include "files/DocumentStore.h"

namespace Model {

namespace {

PayloadText::Decode& decodeForTesting()
{
    static PayloadText::Decode decode;
    return decode;
}

} // namespace

void PayloadText::setDecodeForTesting(Decode decode)
{
    decodeForTesting() = std::move(decode);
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
    Decode const& decode = decodeForTesting();
    bool const decoded = decode ? decode(all.data() + start, all.size() - start, bytes)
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
