#pragma once

#include "files/PayloadLink.h"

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
// that any thread may read. Copies share one PayloadLink, which a save moves
// into the file it wrote; the store lives as long as a payload lies in it.
class PayloadText
{
public:
    using Place = PayloadLink::Place;

    PayloadText() = default;
    PayloadText(std::shared_ptr<DocumentStore const> store, qsizetype begin, qsizetype size);
    // Over text whose checksum is known: just written there.
    PayloadText(std::shared_ptr<DocumentStore const> store, qsizetype begin, qsizetype size,
                quint32 checksum);
    // Over decoded bytes kept in memory.
    explicit PayloadText(QByteArray decoded);

    bool isNull() const;
    // Where the payload lies now; the place keeps its store alive, and so
    // the view of its text valid, for as long as it is held.
    std::shared_ptr<Place const> place() const;
    // The size of the text, or of the decoded bytes.
    qsizetype size() const;
    // What every copy of this payload shares; null for a null payload.
    std::shared_ptr<PayloadLink> const& link() const { return m_link; }

    // The decoded bytes, false when the text is no base64.
    bool decode(QByteArray* bytes) const;
    // decode(), remembering the checksum of the text as takeChecksum()
    // does, taken as the text is decoded: text that stops being base64
    // early (a hole of zeros) costs what comes before, not its length.
    bool decodeTakingChecksum(QByteArray* bytes) const;
    // The decoded bytes from the byte at offset (within the decoded bytes)
    // to the end, decoding only that part of the text.
    bool decodeFrom(qsizetype offset, QByteArray* bytes) const;
    // The base64 text, as it stands in the document or encoded afresh.
    QByteArray base64() const;
    // Remembers the checksum of the text as it is read now, when it is
    // first checked, for a save to compare its copy with (PayloadLink).
    void takeChecksum() const;

    // Decodes one text; false when it is no base64.
    using Decode = std::function<bool(char const* text, qsizetype size, QByteArray* bytes)>;
    // For tests: decode texts with another function (one that fails as a
    // lack of memory would); an empty one restores base64 decoding.
    static void setDecodeForTesting(Decode decode);

private:
    std::shared_ptr<PayloadLink> m_link;
};

} // namespace Model
