#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;

namespace Model {

class MappedDocument;
class PayloadLink;

// The bytes of a scene document that drawings and pictures read from for as
// long as they are unchanged since it was opened: their encoded payloads stay
// in the file's mapped pages, which the system may drop and read again,
// rather than in the program's own memory. A file that cannot be mapped, or
// a document handed over as bytes, is held as those bytes.
//
// The mapping lives on after the device it came from is closed. Another
// program may still change the file meanwhile: changed() says so, and its
// bytes may then read as zeros (see MappedDocument). A file replaced by a
// rename leaves the mapping on the bytes it had; a change of the file's time
// changes no byte. So a save trusts each payload it copies as far as the
// payload's checksum (PayloadLink), never the file's time.
//
// Read-only and safe to read from any thread; shared by whoever refers to
// its bytes.
class DocumentStore
{
public:
    // The document of a device standing at its start: a plain file is
    // mapped, a buffer's bytes are shared, anything else is read whole (as a
    // read in binary mode gives it). Null when a file's handle cannot be
    // taken over.
    static std::shared_ptr<DocumentStore> open(QIODevice* device);
    // Over bytes held in memory.
    static std::shared_ptr<DocumentStore> fromBytes(QByteArray bytes);

    DocumentStore(DocumentStore const&) = delete;
    DocumentStore& operator=(DocumentStore const&) = delete;
    ~DocumentStore();

    QByteArrayView bytes() const;
    bool isMapped() const;
    // Whether another program changed the mapped file since it was mapped:
    // its size or its time (which a touch changes, not a byte).
    bool changed() const;
    // The path of the file the document was read from; empty for bytes.
    QString const& fileName() const;
    // Whether fileName() leads to another file now than the one read (a
    // save put a new one in its place), or to none.
    bool isReplaced() const;
    // Whether its size changed, or it was cut under the mapping: then not
    // all of its bytes are those read.
    bool resized() const;
    // Copies bytes [begin, begin + size) into data, read through the handle
    // of a mapped file. Bytes past the end of a file cut meanwhile read as
    // zeros, as through the mapping (changed() tells). 0, or the errno value
    // of a read that failed.
    //
    // A copy of many bytes (a save's) reads them so rather than take them
    // from the mapping, whatever the file's size: touching the pages of the
    // mapping one by one costs more than reading them into a buffer that
    // stays in the processor's cache, which is also the one the checksum
    // then reads, and a file larger than the page cache would fill the
    // program's page tables with pages the system must unmap again before
    // it can reclaim them.
    int copy(qsizetype begin, char* data, qsizetype size) const;
    // Has the system start reading a range of a mapped file into memory and
    // returns at once, so that a copy finds it read when it comes there.
    void readAhead(qsizetype begin, qsizetype size) const;
    // Has the system let go of the pages of a range of a mapped file that
    // no one maps now; they are read again when next touched.
    void forget(qsizetype begin, qsizetype size) const;
    // Whether a touch of a mapped file's bytes reads only the page touched,
    // rather than megabytes around it: for a reading that skips most of the
    // file, as that of markup between payloads does.
    void readOnlyWhatIsTouched(bool only) const;

    // The payloads that lie in this document: each link tells it when it
    // comes (PayloadLink), and links() gives those still alive, some of
    // which may have moved elsewhere since.
    void adopt(std::weak_ptr<PayloadLink> link) const;
    std::vector<std::shared_ptr<PayloadLink>> links() const;

private:
    DocumentStore();

    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace Model
