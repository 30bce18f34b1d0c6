#pragma once

#include <QByteArrayView>
#include <QIODevice>
#include <QList>

#include <atomic>
#include <functional>

namespace Model {

// A scene document split into its structure and its payloads. Drawings,
// pictures and the sound are long base64 texts; reading them through the XML
// reader costs a UTF-16 copy of every byte, while the structure around them
// is small. The outline is a device that reads as the document with the text
// of each payload element (strokes, image, originalAudioData) replaced by one
// '*', beside the list of where each such text lies in the document, so that
// the payloads can be decoded straight from the document's bytes.
//
// The document is neither copied nor read ahead: the XML reader takes the
// outline piece by piece, so a reading that stops at an error touches nothing
// of the document beyond it. Only the search for payloads walks the markup
// beforehand, and it stops at the first byte no XML document may hold; a
// document that lists where its payloads lie (PayloadIndex) is not searched,
// and nothing of its payloads is read here. Whether the list holds, that
// the markup read through an XML reader takes each listed payload for the
// text of a payload element and nothing else, only the reader of the scene
// can tell; a document whose list did not hold is outlined again without
// following it.
//
// Only payloads that are plain base64 (no whitespace, entities or markup)
// directly followed by their own end tag are taken out; anything else stays
// for the XML reader to read or refuse as before. A document the outline
// cannot follow (another encoding, a byte-order mark, a document type with
// declarations) keeps all of its text. The marker is no base64, so a payload
// the reader does not find in the list is refused rather than read as empty.
class SceneFileOutline : public QIODevice
{
public:
    struct Payload
    {
        qint64 outlineOffset = 0; // characters before the marker in the outline
        qsizetype begin = 0;      // the text's bytes in the document
        qsizetype size = 0;
        // How far the earlier payloads, each one marker in the outline,
        // move the document's bytes after them.
        qint64 shiftedBefore = 0;
    };

    // The document must outlive the outline. Without carriage returns, the
    // outline reads as the document does through a device in text mode.
    // The search for payloads walks the whole markup, which takes seconds
    // for a file of gigabytes: it may run on another thread, and stops early
    // (leaving the rest of the document whole) once stop is set.
    // readSparsely(true) is called before the document's own list of its
    // payloads is followed, which reads little more than the markup between
    // them, and readSparsely(false) before the document is searched after
    // all, which reads it whole, in order. Without followList the document
    // is searched whether it lists its payloads or not.
    //
    // copy, when given, reads bytes of the document into a buffer as the
    // handle of a mapped file does (DocumentStore::copy): 0, or the errno
    // value of a read that failed. The search reads the document's payloads
    // through it rather than touch every page of the mapping, which costs
    // several times the reading itself.
    using Copy = std::function<int(qsizetype begin, char* data, qsizetype size)>;
    explicit SceneFileOutline(QByteArrayView document, bool withoutCarriageReturns = false,
                              std::atomic<bool> const* stop = nullptr,
                              std::function<void(bool)> const& readSparsely = {}, bool followList = true,
                              Copy const& copy = {});
    ~SceneFileOutline() override;

    QByteArrayView document() const;
    QList<Payload> const& payloads() const;
    // Whether the payloads were taken from the document's own list of them
    // rather than searched for.
    bool isListed() const { return m_listed; }

    // The payload whose marker follows the given character offset of the
    // outline (where the XML reader stands after the payload's start tag),
    // or -1.
    int payloadAt(qint64 outlineOffset) const;
    // The column in the document of a position of the outline given as the
    // XML reader counts it: its character offset and its column.
    qint64 documentColumn(qint64 outlineOffset, qint64 outlineColumn) const;
    // About where in the document, in bytes, a character offset of the
    // outline lies (exactly, while the text is ASCII).
    qsizetype documentOffset(qint64 outlineOffset) const;
    // Where the document's first byte that is no UTF-8 stands, in the line
    // (from 1) and column (from 1, in UTF-16 units) the XML reader counts;
    // false when the document is read in another encoding or has no such
    // byte.
    bool findInvalidUtf8(qint64* line, qint64* column) const;

    bool isSequential() const override;
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(char const* data, qint64 maxSize) override;

private:
    void cutPayloads(std::atomic<bool> const* stop, std::function<void(bool)> const& readSparsely,
                     bool followList, Copy const& copy);
    void addPayload(qint64 outlineOffset, qsizetype begin, qsizetype size);

    QByteArrayView m_document;
    bool m_withoutCarriageReturns = false;
    bool m_listed = false;
    QList<Payload> m_payloads;
    qint64 m_shifted = 0;        // how far all the payloads move the end
    qsizetype m_position = 0;    // the next document byte the outline gives
    qsizetype m_nextPayload = 0; // the first payload not yet passed
};

} // namespace Model
