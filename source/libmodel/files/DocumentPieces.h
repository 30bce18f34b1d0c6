#pragma once

#include "files/PayloadText.h"

#include <QByteArray>
#include <QIODevice>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace Model {

class DocumentStore;

// A scene document made ready to be written away from the GUI thread: the
// markup, written into this device as the XML writer makes it, between
// payloads that are either copied as they stand in the file they were read
// from, or encoded (as base64 text) on helper threads when written. What the
// pieces hold never changes, so the scene may be used again meanwhile.
class DocumentPieces : public QIODevice
{
public:
    DocumentPieces();
    ~DocumentPieces() override;

    // Told, after a write, where a payload's text went in what was written,
    // and the checksum of that text (PayloadLink).
    using Placed = std::function<void(qint64 offset, qint64 size, quint32 checksum)>;

    // A payload's text, copied byte for byte. The bytes copied from a
    // document are checked against the checksum taken when they were read:
    // another program may have changed the file since.
    void addPayload(PayloadText payload);
    // A payload's base64 text, made by encode on a helper thread (which must
    // be safe there, with its own copy of what it reads).
    void addEncoded(std::function<QByteArray()> encode, Placed placed = {});
    // Tells every payload given a Placed where the last write put it.
    void tellPlaces() const;

    // About the bytes write() puts out (encoded payloads counted at their
    // work's guess, for the progress only).
    qint64 expectedSize() const;
    // The stores the payloads are copied from.
    std::vector<std::shared_ptr<DocumentStore const>> stores() const;
    // The payloads copied.
    std::vector<std::shared_ptr<PayloadLink>> links() const;

    // Writes everything to out, the payloads encoded ahead on all cores, and
    // after it the list of where the payloads went (PayloadIndex).
    // False when cancel was set meanwhile (within a few megabytes), a
    // write failed (out's error then tells why), a stored payload could
    // not be read (readError()) or its bytes changed (changedPayloads()).
    // written counts the bytes put out. What an encoder throws
    // (std::bad_alloc) is thrown on.
    bool writeTo(QIODevice* out, std::atomic<bool> const& cancel, std::atomic<qint64>* written);
    // The errno value of the read that stopped the last writeTo(), or 0.
    int readError() const { return m_readError; }
    // The payloads the last writeTo() found changed since they were read;
    // once one is found, the rest are only read, to find them all.
    std::vector<std::shared_ptr<PayloadLink>> const& changedPayloads() const { return m_changed; }
    // After a write, every payload copied lies in written, the document of
    // what was written, wherever it is held.
    void moveInto(std::shared_ptr<DocumentStore const> const& written) const;

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(char const* data, qint64 maxSize) override;

private:
    struct Piece
    {
        QByteArray markup;
        PayloadText payload;
        int encoded = -1; // the index of an encoded payload
        Placed placed;
        qint64 offset = -1;
        qint64 size = 0;
        quint32 checksum = 0;
    };
    std::vector<Piece> m_pieces;
    std::vector<std::function<QByteArray()>> m_encoders;
    int m_readError = 0;
    std::vector<std::shared_ptr<PayloadLink>> m_changed;
};

} // namespace Model
