#include "imports/ImportReply.h"

#include "audio/AudioLayer.h"
#include "drawings/ImageDrawing.h"
#include "files/Base64Decoder.h"
#include "files/SceneReader.h"
#include "images/PictureLimit.h"
#include "images/BandedPicture.h"
#include "memory/SharedBytes.h"

#include <QStringDecoder>
#include <QtEndian>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace Model {

namespace {

char const magic[] = "QMIMPRT1";
constexpr qsizetype magicSize = 8;
// A record: its kind, its file, the length of what follows.
constexpr qsizetype headSize = 4 + 4 + 8;
// A record longer than this is read into a buffer of its own, which then
// becomes what it holds: hundreds of megabytes of a sound are not copied.
constexpr qsizetype largeBody = qsizetype(1) << 20;
// Such a buffer is taken at first up to this size, and grows as its bytes
// come: a length claimed is not memory taken before the bytes come.
constexpr qsizetype firstBodyBytes = qsizetype(64) << 20;

enum Wire : quint32 {
    WirePicture = 1,
    WireBand,
    WireGroup,
    WireFrame,
    WireSound,
    WireRefusal,
    WireFileEnd,
    WireProgress,
    WireSoundFile,
    WireSoundInFile,
};

// The samples of a sound in its file's bytes: the rate, whether cut, where
// they start and how many bytes.
constexpr quint64 soundInFileLength = 4 + 4 + 8 + 8;

static_assert(ImportReply::mostCells == SceneReader::maximumFrames,
              "a file gives no more cells than a layer holds");

// What the program holds for a band besides its bytes: the band and its
// shared ownership; its bytes' header and end; its place in the file's
// list, which grows by doubling; its check, a function holding the band,
// while it waits for a worker. Three of them blocks of the allocator's of
// their own, each with its size word and rounding.
static_assert(sizeof(BandedPicture::Band) + 2 * sizeof(void*) + sizeof(QArrayData) + 1
                      + 2 * sizeof(std::shared_ptr<BandedPicture::Band const>) + sizeof(std::function<bool()>)
                      + sizeof(std::shared_ptr<BandedPicture::Band const>) + 3 * alignof(std::max_align_t)
                  <= PictureLimit::bandsHeldBytes(1),
              "a band costs the program no more than counted");

// A band holds some rows of a picture, which are never more than its bytes
// and a filter byte a row.
constexpr qint64 mostRowBytes(QSize const& size)
{
    return qint64(size.height()) * (1 + qint64(size.width()) * 4);
}

void put32(QByteArray* out, quint32 value)
{
    char bytes[4];
    qToLittleEndian<quint32>(value, bytes);
    out->append(bytes, 4);
}

void put64(QByteArray* out, quint64 value)
{
    char bytes[8];
    qToLittleEndian<quint64>(value, bytes);
    out->append(bytes, 8);
}

QByteArray record(Wire kind, int file, qsizetype length)
{
    QByteArray out;
    put32(&out, kind);
    put32(&out, quint32(file));
    put64(&out, quint64(length));
    return out;
}

quint32 get32(char const* at)
{
    return qFromLittleEndian<quint32>(at);
}

quint64 get64(char const* at)
{
    return qFromLittleEndian<quint64>(at);
}

// Room for a large body taken in pages of megabytes where the system lets a
// program ask for them: a fault for each 4 KB of a sound of 100 MB took
// longer than its bytes' copying. The advice covers the whole of the
// block's own mapping, from its first page to its last: given to the large
// pages inside alone, it split the mapping in three, which the system then
// could not grow in place, and each growth copied what had come.
void reserveLarge(QByteArray* body, qsizetype bytes)
{
    body->reserve(bytes);
#ifdef MADV_HUGEPAGE
    auto const page = quintptr(sysconf(_SC_PAGESIZE));
    quintptr const start = quintptr(body->data()) & ~(page - 1);
    quintptr const end = (quintptr(body->data()) + quintptr(body->capacity()) + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
}

} // namespace

struct ImportReply::Data
{
    int files = 0;
    std::vector<qint64> fileBytes;
    // Records as they came, read from at; those up to scanned are whole.
    QByteArray buffer;
    qsizetype at = 0;
    qsizetype scanned = 0;
    bool started = false;
    bool malformed = false;
    // A large record, whose head is in the buffer at largeAt: its body,
    // read into a buffer of its own, and its length. What comes after it
    // comes into the buffer after its head.
    bool large = false;
    qsizetype largeAt = 0;
    QByteArray body;
    qsizetype bodyLength = 0;
    int file = 0;
    // Of the file now: its cells, bands, groups, the sound file's bytes
    // before its samples, whether it gave its sound or its reason.
    int cells = 0;
    std::vector<std::shared_ptr<BandedPicture::Band const>> bands;
    std::vector<std::shared_ptr<BandedPicture::Group const>> groups;
    // The rows' bytes of each group, summed once as it comes: a frame names
    // its groups, and the hundreds of bands of a large picture summed anew
    // for each of 120,000 frames cost seconds.
    std::vector<qint64> groupRows;
    // The file's last frame: one alike after it is the same picture, which
    // its cell may hold rather than have a picture of its own.
    std::shared_ptr<BandedPicture const> lastFrame;
    QByteArray soundFile;
    bool sound = false;
    bool refused = false;
    // What the file's records make the program hold, as the reader counts
    // what it makes (PictureFile): pictures as sent, bands and tables kept,
    // tables and cells. Past a budget the file is refused, and its records
    // after that are passed over.
    qint64 pictureBytes = 0;
    qint64 keptBytes = 0;
    qint64 heldBytes = 0;
    bool overBudget = false;
    // Whether the record taken is one for the caller.
    bool handedOut = true;

    std::optional<Record> fail()
    {
        malformed = true;
        buffer.clear();
        at = 0;
        scanned = 0;
        large = false;
        body.clear();
        bands.clear();
        groups.clear();
        groupRows.clear();
        lastFrame.reset();
        soundFile.clear();
        return std::nullopt;
    }

    void endFile()
    {
        ++file;
        cells = 0;
        bands.clear();
        groups.clear();
        groupRows.clear();
        lastFrame.reset();
        soundFile.clear();
        sound = false;
        refused = false;
        pictureBytes = keptBytes = heldBytes = 0;
        overBudget = false;
    }

    // The file refused once what it holds passes a budget: what it gave
    // is let go of, and the reason given in the words the reader would
    // have used.
    std::optional<Record> overAnyBudget()
    {
        qint64 const bytes = file < qsizetype(fileBytes.size()) ? fileBytes[size_t(file)] : 0;
        std::pair<qint64, qint64> const passed[] = {{pictureBytes, PictureLimit::decodedBudget(bytes)},
                                                    {keptBytes, PictureLimit::storedBudget(bytes)},
                                                    {heldBytes, PictureLimit::recordBudget(bytes)}};
        auto const over = std::find_if(std::begin(passed), std::end(passed),
                                       [](auto const& taken) { return taken.first > taken.second; });
        if (over == std::end(passed))
            return std::nullopt;
        overBudget = true;
        refused = true;
        bands.clear();
        bands.shrink_to_fit();
        groups.clear();
        groups.shrink_to_fit();
        groupRows.clear();
        groupRows.shrink_to_fit();
        lastFrame.reset();
        Record out;
        out.kind = Record::Refusal;
        out.file = file;
        out.text = PictureLimit::decodedTooLargeMessage(over->first, bytes, over->second);
        return out;
    }

    // What a record of that kind may hold at most, whatever the file.
    static quint64 mostLength(quint32 kind)
    {
        switch (kind) {
        case WirePicture:
            return quint64(Base64Decoder::mostDecoded);
        case WireBand:
            return 16 + quint64(Base64Decoder::mostDecoded);
        case WireGroup:
            return 4 + 4 * quint64(mostBandsInAGroup);
        case WireFrame:
            return 12 + 4 * quint64(mostGroupsInAFrame);
        case WireSoundFile:
            return quint64(AudioLayer::maximumFileBytes);
        case WireSound:
            // Half an hour and a second of samples at the highest rate.
            return 8 + quint64(AudioLayer::maximumDurationMs / 1000 + 1) * AudioLayer::maximumSampleRate * 4;
        case WireRefusal:
            return quint64(mostReasonBytes);
        case WireFileEnd:
            return 0;
        case WireProgress:
            return 16;
        case WireSoundInFile:
            return soundInFileLength;
        default:
            return 0;
        }
    }

    // Whether a head could be one the reader writes, whatever the file.
    static bool isWritten(quint32 kind, quint64 length)
    {
        return kind >= WirePicture && kind <= WireSoundInFile && length <= mostLength(kind)
               && (kind != WireProgress || length == 16) && (kind != WireSoundInFile || length == soundInFileLength);
    }

    // The large record's head is the one at the reading position.
    bool atLarge() const { return large && at == largeAt; }

    // Walks over the whole records received; a large one not yet whole
    // moves what came of its body into a buffer of its own.
    void scan();
    // Reads what the source has now.
    void receive(Source const& source);
    std::optional<Record> take(quint32 kind, char const* body, qsizetype length, QByteArray* owned);
};

void ImportReply::Data::scan()
{
    while (!malformed && !large) {
        qsizetype const available = buffer.size() - scanned;
        if (!started) {
            if (available < magicSize)
                return;
            if (std::memcmp(buffer.constData() + scanned, magic, magicSize) != 0) {
                fail();
                return;
            }
            started = true;
            scanned += magicSize;
            at = scanned;
            continue;
        }
        if (available < headSize)
            return;
        char const* const head = buffer.constData() + scanned;
        quint32 const kind = get32(head);
        quint64 const length = get64(head + 8);
        // Refused once the reading reaches it.
        if (!isWritten(kind, length))
            return;
        if (length <= quint64(available - headSize)) {
            scanned += headSize + qsizetype(length);
            continue;
        }
        if (length < quint64(largeBody))
            return;
        large = true;
        largeAt = scanned;
        bodyLength = qsizetype(length);
        body = QByteArray();
        reserveLarge(&body, std::min(bodyLength, firstBodyBytes));
        body.append(buffer.constData() + scanned + headSize, available - headSize);
        buffer.truncate(scanned + headSize);
        scanned = buffer.size();
        return;
    }
}

void ImportReply::Data::receive(Source const& source)
{
    // What was read is let go before the buffer grows.
    if (at > 0 && (at == buffer.size() || at >= largeBody)) {
        buffer.remove(0, at);
        scanned -= at;
        largeAt -= at;
        at = 0;
    }
    constexpr qsizetype piece = qsizetype(1) << 16;
    for (;;) {
        scan();
        if (malformed)
            return;
        bool const intoBody = large && body.size() < bodyLength;
        QByteArray& into = intoBody ? body : buffer;
        qsizetype room = piece;
        if (intoBody) {
            if (body.size() == body.capacity())
                reserveLarge(&body, std::min(bodyLength, 2 * body.capacity()));
            room = std::min(bodyLength, body.capacity()) - body.size();
        }
        qsizetype const size = into.size();
        into.resize(size + room);
        qint64 const got = source(into.data() + size, room);
        into.resize(size + qsizetype(std::clamp<qint64>(got, 0, room)));
        if (got <= 0)
            return;
    }
}

std::optional<ImportReply::Record> ImportReply::Data::take(quint32 kind, char const* body,
                                                           qsizetype length, QByteArray* owned)
{
    // A large record's own buffer becomes what it holds from that offset.
    auto const bytesFrom = [&](qsizetype offset) {
        if (!owned)
            return QByteArray(body + offset, length - offset);
        QByteArray out = std::move(*owned);
        out.remove(0, offset);
        return out;
    };
    Record out;
    out.file = file;
    handedOut = true;
    // A file refused for what it holds: its reader's records after that
    // are let go of as they come, until its end.
    if (overBudget && kind != WireFileEnd) {
        handedOut = false;
        return out;
    }
    switch (kind) {
    case WirePicture: {
        if (length == 0 || cells >= mostCells || refused)
            return fail();
        ++cells;
        pictureBytes += length;
        if (std::optional<Record> refusal = overAnyBudget())
            return refusal;
        out.kind = Record::Picture;
        out.bytes = bytesFrom(0);
        return out;
    }
    case WireBand: {
        if (length < 16 || refused || bands.size() >= size_t(mostCells) * 64)
            return fail();
        auto band = std::make_shared<BandedPicture::Band>();
        band->adler = get32(body);
        band->crc = get32(body + 4);
        quint64 const raw = get64(body + 8);
        if (raw == 0 || raw > 2 * quint64(PictureLimit::maximumBytes()))
            return fail();
        keptBytes += length - 16;
        heldBytes += PictureLimit::bandsHeldBytes(1);
        if (std::optional<Record> refusal = overAnyBudget())
            return refusal;
        band->rawSize = qint64(raw);
        band->deflated = bytesFrom(16);
        bands.push_back(band);
        out.kind = Record::Band;
        out.band = std::move(band);
        return out;
    }
    case WireGroup: {
        if (length < 4 || refused || groups.size() >= size_t(mostCells) * 64)
            return fail();
        quint32 const count = get32(body);
        if (count == 0 || count > quint32(mostBandsInAGroup) || length != 4 + 4 * qsizetype(count))
            return fail();
        keptBytes += BandedPicture::groupTableBytes(count);
        heldBytes += BandedPicture::groupTableBytes(count);
        if (std::optional<Record> refusal = overAnyBudget())
            return refusal;
        auto group = std::make_shared<BandedPicture::Group>();
        group->reserve(count);
        // At most 2^16 bands of at most twice the largest picture each.
        qint64 rows = 0;
        for (quint32 i = 0; i < count; ++i) {
            quint32 const id = get32(body + 4 + 4 * i);
            if (id >= bands.size())
                return fail();
            rows += bands[id]->rawSize;
            group->push_back(bands[id]);
        }
        groups.push_back(std::move(group));
        groupRows.push_back(rows);
        // Nothing for the caller: a group is part of the frames that name it.
        return out;
    }
    case WireFrame: {
        if (length < 12 || cells >= mostCells || refused)
            return fail();
        QSize const size(int(qMin<quint32>(get32(body), 1u << 30)), int(qMin<quint32>(get32(body + 4), 1u << 30)));
        quint32 const count = get32(body + 8);
        if (size.isEmpty() || !PictureLimit::admits(size) || count == 0
            || count > quint32(mostGroupsInAFrame) || length != 12 + 4 * qsizetype(count))
            return fail();
        std::vector<std::shared_ptr<BandedPicture::Group const>> chosen;
        chosen.reserve(count);
        qint64 rows = 0;
        for (quint32 i = 0; i < count; ++i) {
            quint32 const id = get32(body + 12 + 4 * i);
            if (id >= groups.size())
                return fail();
            rows += groupRows[id];
            if (rows > mostRowBytes(size))
                return fail();
            chosen.push_back(groups[id]);
        }
        if (rows != mostRowBytes(size))
            return fail();
        ++cells;
        // A frame alike the one before is a cell that holds it.
        bool const alike = lastFrame && lastFrame->size() == size && lastFrame->groups() == chosen;
        if (!alike) {
            keptBytes += BandedPicture::tableBytes(count);
            heldBytes += BandedPicture::tableBytes(count);
        }
        heldBytes += alike ? PictureLimit::heldCellBytes : PictureLimit::pictureCellBytes;
        if (std::optional<Record> refusal = overAnyBudget())
            return refusal;
        out.kind = Record::Frame;
        if (!alike)
            lastFrame = std::make_shared<BandedPicture const>(size, std::move(chosen));
        out.banded = lastFrame;
        return out;
    }
    case WireSoundFile:
        if (length == 0 || !soundFile.isEmpty() || sound || cells > 0 || refused)
            return fail();
        soundFile = bytesFrom(0);
        // Nothing for the caller: the file's bytes come with its sound.
        return out;
    case WireSound:
    case WireSoundInFile: {
        if (length < 8 || soundFile.isEmpty() || sound || cells > 0 || refused)
            return fail();
        quint32 const rate = get32(body);
        quint32 const cut = get32(body + 4);
        bool const inFile = kind == WireSoundInFile;
        // Where the samples are in the file's bytes, and how many.
        quint64 const samplesAt = inFile ? get64(body + 8) : 0;
        quint64 const samples = inFile ? get64(body + 16) : quint64(length) - 8;
        if (rate == 0 || rate > quint32(AudioLayer::maximumSampleRate) || cut > 1 || samples == 0
            || samples % 4 != 0
            || (inFile && (samplesAt > quint64(soundFile.size()) || samples > quint64(soundFile.size()) - samplesAt)))
            return fail();
        sound = true;
        out.kind = Record::Sound;
        out.sampleRate = int(rate);
        out.cut = cut != 0;
        out.bytes = std::move(soundFile);
        soundFile = QByteArray();
        out.pcm = inFile ? SharedBytes::part(out.bytes, qsizetype(samplesAt), qsizetype(samples)) : bytesFrom(8);
        return out;
    }
    case WireRefusal: {
        if (length == 0 || refused)
            return fail();
        refused = true;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        out.text = decoder.decode(QByteArrayView(body, length));
        if (decoder.hasError() || out.text.contains(QChar(0)))
            return fail();
        out.kind = Record::Refusal;
        return out;
    }
    case WireFileEnd:
        endFile();
        out.kind = Record::FileEnd;
        return out;
    case WireProgress: {
        quint64 const done = get64(body);
        quint64 const total = get64(body + 8);
        if (total > (quint64(1) << 62) || done > total)
            return fail();
        out.kind = Record::Progress;
        out.done = qint64(done);
        out.total = qint64(total);
        return out;
    }
    default:
        return fail();
    }
}

ImportReply::ImportReply(std::vector<qint64> fileBytes)
    : d(std::make_unique<Data>())
{
    d->files = int(fileBytes.size());
    d->fileBytes = std::move(fileBytes);
}

ImportReply::~ImportReply() = default;

void ImportReply::feed(QByteArray const& bytes)
{
    qsizetype from = 0;
    feed([&bytes, &from](char* into, qint64 room) {
        qsizetype const given = std::min<qsizetype>(qsizetype(room), bytes.size() - from);
        std::memcpy(into, bytes.constData() + from, size_t(given));
        from += given;
        return qint64(given);
    });
}

void ImportReply::feed(Source const& source)
{
    if (!d->malformed)
        d->receive(source);
}

bool ImportReply::hasNext() const
{
    if (d->malformed)
        return true;
    qsizetype const available = d->buffer.size() - d->at;
    if (!d->started || available < headSize)
        return false;
    if (d->atLarge())
        return d->body.size() == d->bodyLength;
    char const* const head = d->buffer.constData() + d->at;
    quint64 const length = get64(head + 8);
    return length > quint64(available - headSize) ? !Data::isWritten(get32(head), length) : true;
}

std::optional<ImportReply::Record> ImportReply::next()
{
    for (;;) {
        if (d->malformed || !d->started)
            return std::nullopt;
        qsizetype const available = d->buffer.size() - d->at;
        if (available < headSize)
            return std::nullopt;
        char const* const from = d->buffer.constData() + d->at;
        quint32 const kind = get32(from);
        quint32 const file = get32(from + 4);
        quint64 const length = get64(from + 8);
        if (!Data::isWritten(kind, length) || d->file >= d->files || file != quint32(d->file))
            return d->fail();
        std::optional<Record> out;
        if (d->atLarge()) {
            if (d->body.size() < d->bodyLength)
                return std::nullopt;
            QByteArray owned = std::move(d->body);
            d->body = QByteArray();
            d->large = false;
            d->at = d->largeAt + headSize;
            d->scanned = std::max(d->scanned, d->at);
            out = d->take(kind, owned.constData(), owned.size(), &owned);
        } else {
            if (quint64(available - headSize) < length)
                return std::nullopt;
            d->at += headSize + qsizetype(length);
            d->scanned = std::max(d->scanned, d->at);
            out = d->take(kind, from + headSize, qsizetype(length), nullptr);
        }
        // The buffer is used again from its start once all of it was taken.
        if (!d->malformed && !d->large && d->at == d->buffer.size()) {
            d->buffer.resize(0);
            d->at = d->scanned = 0;
        }
        // A group, the sound file's bytes are kept for what comes after them
        // and not handed out; the records of a file refused for what it
        // holds are let go of, the reason alone handed out.
        if (out && (kind == WireGroup || kind == WireSoundFile || !d->handedOut) && out->kind != Record::Refusal)
            continue;
        return out;
    }
}

bool ImportReply::isMalformed() const
{
    return d->malformed;
}

int ImportReply::currentFile() const
{
    return d->file;
}

std::pair<qint64, qint64> ImportReply::arriving() const
{
    if (d->large && !d->malformed)
        return {d->body.size(), d->bodyLength};
    qsizetype const available = d->buffer.size() - d->at;
    if (d->malformed || !d->started || available < headSize)
        return {};
    char const* const from = d->buffer.constData() + d->at;
    quint64 const length = get64(from + 8);
    if (length <= quint64(available - headSize) || !Data::isWritten(get32(from), length))
        return {};
    return {available - headSize, qint64(length)};
}

bool ImportReply::hasSoundFile() const
{
    return !d->soundFile.isEmpty();
}

bool ImportReply::isComplete() const
{
    return !d->malformed && !d->large && d->file == d->files && d->at == d->buffer.size();
}

QByteArray ImportReply::header()
{
    return QByteArray(magic, magicSize);
}

QByteArray ImportReply::picture(int file, QByteArray const& stored)
{
    return record(WirePicture, file, stored.size()) + stored;
}

QByteArray ImportReply::band(int file, BandedPicture::Band const& band)
{
    QByteArray out = record(WireBand, file, 16 + band.deflated.size());
    out.reserve(out.size() + 16 + band.deflated.size());
    put32(&out, band.adler);
    put32(&out, band.crc);
    put64(&out, quint64(band.rawSize));
    return out.append(band.deflated);
}

QByteArray ImportReply::group(int file, std::vector<quint32> const& bands)
{
    QByteArray out = record(WireGroup, file, 4 + 4 * qsizetype(bands.size()));
    put32(&out, quint32(bands.size()));
    for (quint32 id : bands)
        put32(&out, id);
    return out;
}

QByteArray ImportReply::frame(int file, QSize const& size, std::vector<quint32> const& groups)
{
    QByteArray out = record(WireFrame, file, 12 + 4 * qsizetype(groups.size()));
    put32(&out, quint32(size.width()));
    put32(&out, quint32(size.height()));
    put32(&out, quint32(groups.size()));
    for (quint32 id : groups)
        put32(&out, id);
    return out;
}

QByteArray ImportReply::sound(int file, QByteArray const& bytes, QByteArray const& pcm, int sampleRate,
                              bool cut)
{
    return soundFile(file, bytes) + soundHead(file, pcm.size(), sampleRate, cut) + pcm;
}

QByteArray ImportReply::soundFile(int file, QByteArray const& bytes)
{
    return soundFileHead(file, bytes.size()) + bytes;
}

QByteArray ImportReply::soundFileHead(int file, qsizetype bytes)
{
    return record(WireSoundFile, file, bytes);
}

QByteArray ImportReply::soundHead(int file, qsizetype pcm, int sampleRate, bool cut)
{
    QByteArray out = record(WireSound, file, 8 + pcm);
    put32(&out, quint32(sampleRate));
    put32(&out, cut ? 1 : 0);
    return out;
}

QByteArray ImportReply::soundInFile(int file, qsizetype samplesAt, qsizetype samples, int sampleRate, bool cut)
{
    QByteArray out = record(WireSoundInFile, file, qsizetype(soundInFileLength));
    put32(&out, quint32(sampleRate));
    put32(&out, cut ? 1 : 0);
    put64(&out, quint64(samplesAt));
    put64(&out, quint64(samples));
    return out;
}

QByteArray ImportReply::refusal(int file, QString const& reason)
{
    QByteArray const text = reason.toUtf8().left(mostReasonBytes);
    return record(WireRefusal, file, text.size()) + text;
}

QByteArray ImportReply::fileEnd(int file)
{
    return record(WireFileEnd, file, 0);
}

QByteArray ImportReply::progress(int file, qint64 done, qint64 total)
{
    QByteArray out = record(WireProgress, file, 16);
    put64(&out, quint64(qMax<qint64>(0, done)));
    put64(&out, quint64(qMax<qint64>(0, total)));
    return out;
}

bool ImportReply::checkPicture(QByteArray const& stored)
{
    return ImageDrawing::checkForm(stored).outcome == ImageDrawing::Check::Read;
}

bool ImportReply::checkBand(BandedPicture::Band const& band)
{
    auto const* deflated = reinterpret_cast<uint8_t const*>(band.deflated.constData());
    if (band.deflated.isEmpty() || band.rawSize <= 0 || band.deflated.size() > qsizetype(UINT32_MAX)
        || crc32_gzip_refl(0, deflated, uint64_t(band.deflated.size())) != band.crc)
        return false;
    // The inflate looks back into what it wrote: the window keeps the last
    // history's bytes at its start. One a thread, as the checks of a GIF's
    // frames are some hundreds of bands, and the inflate twice as fast as
    // zlib's: the checks run beside the reading, which waits for their end.
    constexpr size_t history = ISAL_DEF_HIST_SIZE;
    constexpr size_t room = size_t(256) << 10;
    thread_local std::vector<uint8_t> window(history + room);
    thread_local inflate_state state;
    isal_inflate_init(&state);
    // Raw deflate that ends at a byte with the state reset: the band alone
    // inflates to its rows.
    state.crc_flag = ISAL_DEFLATE;
    state.next_in = const_cast<uint8_t*>(deflated);
    state.avail_in = uint32_t(band.deflated.size());
    uint32_t adler = 1;
    qint64 rows = 0;
    size_t filled = 0;
    for (;;) {
        if (window.size() - filled < room / 2) {
            size_t const keep = std::min(filled, history);
            std::memmove(window.data(), window.data() + filled - keep, keep);
            filled = keep;
        }
        state.next_out = window.data() + filled;
        state.avail_out = uint32_t(window.size() - filled);
        uint32_t const input = state.avail_in;
        int const result = isal_inflate(&state);
        size_t const made = size_t(state.next_out - (window.data() + filled));
        rows += qint64(made);
        // A band that ends its stream is not one to put beside others.
        if ((result != ISAL_DECOMP_OK && result != ISAL_END_INPUT) || rows > band.rawSize
            || state.block_state == ISAL_BLOCK_FINISH)
            return false;
        adler = isal_adler32(adler, window.data() + filled, made);
        filled += made;
        // All of it taken, the band ending unfinished as it should; or
        // nothing more to be had of it.
        if (made == 0 && (state.avail_in == 0 || state.avail_in == input))
            break;
    }
    return state.avail_in == 0 && rows == band.rawSize && adler == band.adler;
}

} // namespace Model
