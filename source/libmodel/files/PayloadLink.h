#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <atomic>
#include <memory>

namespace Model {

class DocumentStore;

// Where the encoded form of one payload lies now, shared by every copy of
// its PayloadText: the drawing in the scene, its copies held by the undo
// stack, a job decoding it. A save that copies the payload into the file it
// writes moves the link there, and so every holder follows at once; the
// document the payload was read from is let go when no link lies in it any
// more.
//
// A payload lies either in a document (its base64 text, begin and size) or
// in memory as decoded bytes. A move keeps the text the same: whoever reads
// the old place meanwhile reads the same payload. Safe to use from any
// thread.
class PayloadLink : public std::enable_shared_from_this<PayloadLink>
{
public:
    struct Place
    {
        // Null for decoded bytes.
        std::shared_ptr<DocumentStore const> store;
        qsizetype begin = 0;
        qsizetype size = 0;
        QByteArray decoded;

        // The base64 text, valid while this place is held; empty for decoded
        // bytes.
        QByteArrayView text() const;
    };

    // A payload in a document, which the document then knows of
    // (DocumentStore::links()).
    static std::shared_ptr<PayloadLink> inDocument(std::shared_ptr<DocumentStore const> store,
                                                   qsizetype begin, qsizetype size);
    // One whose text's checksum is known.
    static std::shared_ptr<PayloadLink> inDocument(std::shared_ptr<DocumentStore const> store,
                                                   qsizetype begin, qsizetype size, quint32 checksum);
    static std::shared_ptr<PayloadLink> inMemory(QByteArray decoded);

    PayloadLink(PayloadLink const&) = delete;
    PayloadLink& operator=(PayloadLink const&) = delete;

    // Where the payload lies now; the place keeps its document alive.
    std::shared_ptr<Place const> place() const;

    // The checksum of the base64 text as it was first read (checked when
    // the document was opened, or written by a save), which a save compares
    // the bytes it copies with: another program may have changed them since.
    // False while none is known; sum may be null.
    bool checksum(quint32* sum) const;
    // Takes the checksum of the text where it lies now, unless one is known.
    void takeChecksum() const;
    // Keeps sum as that checksum, taken by whoever read the text where it
    // lies now, unless one is known.
    void keepChecksum(quint32 sum) const;
    // The checksum of text, as checksum() gives it: continued from sum, for
    // text that comes in pieces.
    static quint32 checksumOf(QByteArrayView text, quint32 sum = 0);

    // The payload now lies at [begin, begin + size) of store, as text whose
    // checksum is sum.
    void moveTo(std::shared_ptr<DocumentStore const> store, qsizetype begin, qsizetype size,
                quint32 sum);

private:
    PayloadLink() = default;
    void setPlace(std::shared_ptr<Place const> place);

    std::shared_ptr<Place const> m_place;
    // The checksum, or -1.
    mutable std::atomic<qint64> m_checksum{-1};
};

} // namespace Model
