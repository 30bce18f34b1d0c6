#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <memory>

class QIODevice;

namespace Model {

class DocumentStore;

// Where the encoded form of one drawing or picture lies: the base64 text of
// a payload element in the scene document it was read from, or, for one the
// document did not give as plain base64, its decoded bytes. A cheap value
// that any thread may read; the store lives as long as a payload refers to
// it.
class PayloadText
{
public:
    PayloadText() = default;
    PayloadText(std::shared_ptr<DocumentStore const> store, qsizetype begin, qsizetype size);
    // Over decoded bytes kept in memory.
    explicit PayloadText(QByteArray decoded);

    bool isNull() const;
    // The base64 text in the document, or empty for decoded bytes.
    QByteArrayView text() const;
    DocumentStore const* store() const { return m_store.get(); }
    std::shared_ptr<DocumentStore const> const& sharedStore() const { return m_store; }
    // The size of the text, or of the decoded bytes.
    qsizetype size() const;

    // The decoded bytes, false when the text is no base64.
    bool decode(QByteArray* bytes) const;
    // The decoded bytes from the byte at offset (within the decoded bytes)
    // to the end, decoding only that part of the text.
    bool decodeFrom(qsizetype offset, QByteArray* bytes) const;
    // The base64 text, as it stands in the document or encoded afresh.
    QByteArray base64() const;

    // Decodes one text; false when it is no base64.
    using Decode = std::function<bool(char const* text, qsizetype size, QByteArray* bytes)>;
    // For tests: decode texts with another function (one that fails as a
    // lack of memory would); an empty one restores base64 decoding.
    static void setDecodeForTesting(Decode decode);

private:
    std::shared_ptr<DocumentStore const> m_store;
    qsizetype m_begin = 0;
    qsizetype m_size = 0;
    QByteArray m_decoded;
};

} // namespace Model
