#pragma once

#include <QByteArray>
#include <QImage>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace Model {

// The stored forms (ImageDrawing::storedForm(), or ParallelPng's where it
// writes one) of a file's pictures, made
// on a few threads of their own while the thread that hands the pictures
// over decodes the ones after them, and given back in the order the
// pictures came. A TIFF's pages of some megabytes each take several times
// longer to encode than to decode: one after the other, the import of a few
// of them took half again the time it took when the program encoded its
// pictures on its workers. The pictures handed over and not yet encoded,
// with the forms made and not yet taken, hold at most the bytes given (and
// a picture more while the first form waits to be taken), so that the
// reader's memory grows by no more than that.
class StoredForms
{
public:
    // Pictures in work hold at most heldBytes decoded; at most that many
    // threads, started as pictures come, each of which cuts a picture of
    // a kind ParallelPng writes into that many bands. With none, each
    // picture is encoded as it is handed over, on the thread that hands it.
    StoredForms(int threads, int bands, qint64 heldBytes);
    // Drops the pictures whose encoding has not begun and waits for the
    // rest.
    ~StoredForms();
    StoredForms(StoredForms const&) = delete;
    StoredForms& operator=(StoredForms const&) = delete;

    // Whether a picture of that many bytes may be handed over at all: one
    // larger than what the pictures in work may hold is encoded where it
    // was decoded.
    bool takes(qint64 bytes) const;
    // Hands the picture over once the pictures in work and the forms made
    // behind the first leave room for it, or the first form is made.
    void add(QImage image);
    // The pictures handed over whose forms were not taken yet.
    int pending() const;
    // The form of the first picture whose form was not taken yet, empty
    // when it could not be encoded; none while it is being made, unless
    // asked to wait for it, or when none is pending.
    std::optional<QByteArray> take(bool wait);

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace Model
