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

void DocumentPieces::addPayload(PayloadText payload)
{
    Piece piece;
    piece.payload = std::move(payload);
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

std::vector<std::shared_ptr<DocumentStore const>> DocumentPieces::stores() const
{
    std::vector<std::shared_ptr<DocumentStore const>> found;
    for (Piece const& piece : m_pieces) {
        std::shared_ptr<DocumentStore const> store = piece.payload.place()->store;
        if (store && std::find(found.begin(), found.end(), store) == found.end())
            found.push_back(std::move(store));
    }
    return found;
}

std::vector<std::shared_ptr<PayloadLink>> DocumentPieces::links() const
{
    std::vector<std::shared_ptr<PayloadLink>> found;
    for (Piece const& piece : m_pieces) {
        if (piece.payload.link())
            found.push_back(piece.payload.link());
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
    // system kept reading ahead of the copy; a mapped document is read as a
    // plain copy of the file reads it (DocumentStore::copy). Each piece's
    // checksum is taken of what was put out, after it was: bytes another
    // program changes meanwhile cannot pass for those read. Once a payload
    // was found changed, nothing more is put out (send false): the rest are
    // only read, to be counted.
    ReadAhead ahead;
    QByteArray buffer;
    auto const copy = [&](DocumentStore const* store, qsizetype begin, qsizetype size, bool send,
                          quint32* sum) {
        bool const read = store->isMapped();
        if (read && buffer.isEmpty())
            buffer.resize(copyPiece);
        while (size > 0) {
            if (cancel.load())
                return false;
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
            if (send && !put(data, part))
                return false;
            *sum = PayloadLink::checksumOf(QByteArrayView(data, part), *sum);
            begin += part;
            size -= part;
        }
        return true;
    };
    m_readError = 0;
    m_changed.clear();
    qint64 const start = written->load();
    std::vector<PayloadIndex::Range> placed;
    bool done = true;
    // An encoder's failure (memory, as a rule) goes to the caller once the
    // rest are stopped.
    std::exception_ptr failure;
    try {
        for (Piece& piece : m_pieces) {
            bool const send = m_changed.empty();
            if (send && !put(piece.markup.constData(), piece.markup.size())) {
                done = false;
                break;
            }
            if (piece.encoded >= 0 && send) {
                QByteArray text;
                std::future<QByteArray>& result = results[size_t(piece.encoded)];
                // The workers may all be busy with other work: this thread
                // encodes what none started rather than wait for them.
                while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
                    if (cancel.load())
                        break;
                    if (!encoders.runWaiting())
                        result.wait_for(std::chrono::milliseconds(20));
                }
                if (cancel.load()) {
                    done = false;
                    break;
                }
                text = result.get();
                piece.offset = written->load() - start;
                piece.size = text.size();
                piece.checksum = PayloadLink::checksumOf(text);
                if (!put(text.constData(), text.size())) {
                    done = false;
                    break;
                }
            } else if (!piece.payload.isNull()) {
                std::shared_ptr<PayloadText::Place const> const place = piece.payload.place();
                if (!send && !place->store)
                    continue;
                piece.offset = written->load() - start;
                piece.size = place->size;
                quint32 sum = 0;
                if (!place->store) {
                    QByteArray const encoded = piece.payload.base64();
                    piece.size = encoded.size();
                    sum = PayloadLink::checksumOf(encoded);
                    if (send && !put(encoded.constData(), encoded.size())) {
                        done = false;
                        break;
                    }
                } else if (!copy(place->store.get(), place->begin, place->size, send, &sum)) {
                    done = false;
                    break;
                }
                piece.checksum = sum;
                quint32 read = 0;
                if (place->store && piece.payload.link()->checksum(&read) && read != sum) {
                    if (m_changed.empty())
                        encoders.cancel();
                    m_changed.push_back(piece.payload.link());
                }
            }
            if (piece.offset >= 0 && send)
                placed.push_back(PayloadIndex::Range{qsizetype(piece.offset), qsizetype(piece.size)});
        }
        if (!m_changed.empty())
            done = false;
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
            piece.placed(piece.offset, piece.size, piece.checksum);
    }
}

void DocumentPieces::moveInto(std::shared_ptr<DocumentStore const> const& written) const
{
    for (Piece const& piece : m_pieces) {
        if (piece.payload.link() && piece.offset >= 0)
            piece.payload.link()->moveTo(written, qsizetype(piece.offset), qsizetype(piece.size), piece.checksum);
    }
}

} // namespace Model
