#include "files/DocumentPieces.h"

#include "files/DocumentStore.h"
#include "files/PayloadChecker.h"
#include "files/PayloadIndex.h"
#include "files/ReadAhead.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <memory>

namespace Model {

namespace {

// Copies of stored payloads go out in pieces of this size, so that a cancel
// is heard within one.
constexpr qsizetype copyPiece = qsizetype(4) << 20;

} // namespace

DocumentPieces::DocumentPieces()
{
    m_pieces.emplace_back();
    open(QIODevice::WriteOnly);
}

DocumentPieces::~DocumentPieces() = default;

qint64 DocumentPieces::readData(char*, qint64)
{
    return -1;
}

qint64 DocumentPieces::writeData(char const* data, qint64 maxSize)
{
    m_pieces.back().markup.append(data, qsizetype(maxSize));
    return maxSize;
}

void DocumentPieces::addPayload(PayloadText payload, Placed placed)
{
    Piece piece;
    piece.payload = std::move(payload);
    piece.placed = std::move(placed);
    m_pieces.push_back(std::move(piece));
    m_pieces.emplace_back();
}

void DocumentPieces::addEncoded(std::function<QByteArray()> encode, Placed placed)
{
    Piece piece;
    piece.encoded = int(m_encoders.size());
    piece.placed = std::move(placed);
    m_encoders.push_back(std::move(encode));
    m_pieces.push_back(std::move(piece));
    m_pieces.emplace_back();
}

qint64 DocumentPieces::expectedSize() const
{
    qint64 size = 0;
    for (Piece const& piece : m_pieces)
        size += piece.markup.size() + piece.payload.size() + (piece.encoded >= 0 ? 1 << 20 : 0);
    return size;
}

std::vector<DocumentStore const*> DocumentPieces::stores() const
{
    std::vector<DocumentStore const*> found;
    for (Piece const& piece : m_pieces) {
        DocumentStore const* store = piece.payload.store();
        if (store && std::find(found.begin(), found.end(), store) == found.end())
            found.push_back(store);
    }
    return found;
}

bool DocumentPieces::writeTo(QIODevice* out, std::atomic<bool> const& cancel, std::atomic<qint64>* written)
{
    // Every encoding starts at once on the helpers; the pieces go out in
    // order, each waiting for its own.
    std::vector<std::shared_ptr<std::promise<QByteArray>>> promises;
    std::vector<std::future<QByteArray>> results;
    PayloadChecker encoders;
    for (std::function<QByteArray()> const& encode : m_encoders) {
        auto promise = std::make_shared<std::promise<QByteArray>>();
        results.push_back(promise->get_future());
        encoders.add(
            [promise, &encode, &cancel] {
                try {
                    promise->set_value(cancel.load() ? QByteArray() : encode());
                } catch (...) {
                    promise->set_exception(std::current_exception());
                }
            },
            1);
    }
    encoders.start(true);

    auto const put = [&](char const* data, qsizetype size) {
        while (size > 0) {
            if (cancel.load())
                return false;
            qsizetype const part = std::min(size, copyPiece);
            if (out->write(data, part) != part)
                return false;
            *written += part;
            data += part;
            size -= part;
        }
        return true;
    };
    // Stored payloads are copied from their documents in large pieces, the
    // system kept reading ahead of the copy; a document too large for the
    // page cache is read as a plain copy of the file reads it.
    ReadAhead ahead;
    QByteArray buffer;
    auto const copy = [&](DocumentStore const* store, qsizetype begin, qsizetype size) {
        bool const read = store->readsThroughHandle();
        if (read && buffer.isEmpty())
            buffer.resize(copyPiece);
        while (size > 0) {
            qsizetype const part = std::min(size, copyPiece);
            ahead.reach(store, begin, begin + part);
            char const* data = store->bytes().data() + begin;
            if (read) {
                if (int const error = store->copy(begin, buffer.data(), part)) {
                    m_readError = error;
                    return false;
                }
                data = buffer.constData();
            }
            if (!put(data, part))
                return false;
            begin += part;
            size -= part;
        }
        return true;
    };
    m_readError = 0;
    qint64 const start = written->load();
    std::vector<PayloadIndex::Range> placed;
    bool done = true;
    // An encoder's failure (memory, as a rule) goes to the caller once the
    // rest are stopped.
    std::exception_ptr failure;
    try {
        for (Piece& piece : m_pieces) {
            if (!put(piece.markup.constData(), piece.markup.size())) {
                done = false;
                break;
            }
            if (piece.encoded >= 0) {
                QByteArray text;
                std::future<QByteArray>& result = results[size_t(piece.encoded)];
                while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
                    if (cancel.load())
                        break;
                }
                if (cancel.load()) {
                    done = false;
                    break;
                }
                text = result.get();
                piece.offset = written->load() - start;
                piece.size = text.size();
                if (!put(text.constData(), text.size())) {
                    done = false;
                    break;
                }
            } else if (!piece.payload.isNull()) {
                QByteArrayView const text = piece.payload.text();
                DocumentStore const* store = piece.payload.store();
                QByteArray const encoded = text.isNull() ? piece.payload.base64() : QByteArray();
                piece.offset = written->load() - start;
                piece.size = text.isNull() ? encoded.size() : text.size();
                bool const copied = text.isNull()
                                        ? put(encoded.constData(), encoded.size())
                                        : copy(store, text.data() - store->bytes().data(), text.size());
                if (!copied) {
                    done = false;
                    break;
                }
            }
            if (piece.offset >= 0)
                placed.push_back(PayloadIndex::Range{qsizetype(piece.offset), qsizetype(piece.size)});
        }
        if (done) {
            QByteArray const index = PayloadIndex::comment(placed);
            done = put(index.constData(), index.size());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The rest need not be made.
    encoders.cancel();
    if (failure)
        std::rethrow_exception(failure);
    return done && !cancel.load();
}

void DocumentPieces::tellPlaces() const
{
    for (Piece const& piece : m_pieces) {
        if (piece.placed && piece.offset >= 0)
            piece.placed(piece.offset, piece.size);
    }
}

} // namespace Model
