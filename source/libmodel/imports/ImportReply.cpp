#include "imports/ImportReply.h"

#include "audio/AudioLayer.h"
#include "drawings/ImageDrawing.h"
#include "files/Base64Decoder.h"
#include "files/SceneReader.h"
#include "images/PictureLimit.h"

#include <QIODevice>
#include <QStringDecoder>
#include <QtEndian>

#include <zlib.h>

#include <cstring>

namespace Model {

namespace {

char const magic[] = "QMIMPRT1";
constexpr qsizetype magicSize = 8;
// A record: its kind, its file, the length of what follows.
constexpr qsizetype headSize = 4 + 4 + 8;

enum Wire : quint32 {
    WirePicture = 1,
    WireBand,
    WireGroup,
    WireFrame,
    WireSound,
    WireRefusal,
    WireFileEnd,
    WireProgress,
};

static_assert(ImportReply::mostCells == SceneReader::maximumFrames,
              "a file gives no more cells than a layer holds");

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

} // namespace

struct ImportReply::Data
{
    int files = 0;
    QByteArray buffer;
    qsizetype at = 0; // read up to here
    bool started = false;
    bool malformed = false;
    int file = 0;
    // Of the file now: its cells, bands, groups, whether it gave its sound
    // or its reason.
    int cells = 0;
    std::vector<std::shared_ptr<BandedPicture::Band const>> bands;
    std::vector<std::shared_ptr<BandedPicture::Group const>> groups;
    bool sound = false;
    bool refused = false;

    std::optional<Record> fail()
    {
        malformed = true;
        buffer.clear();
        at = 0;
        bands.clear();
        groups.clear();
        return std::nullopt;
    }

    void endFile()
    {
        ++file;
        cells = 0;
        bands.clear();
        groups.clear();
        sound = false;
        refused = false;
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
        case WireSound:
            // The file, and half an hour and a second of samples at the
            // highest rate.
            return 16 + quint64(AudioLayer::maximumFileBytes)
                   + quint64(AudioLayer::maximumDurationMs / 1000 + 1) * AudioLayer::maximumSampleRate * 4;
        case WireRefusal:
            return quint64(mostReasonBytes);
        case WireFileEnd:
            return 0;
        case WireProgress:
            return 16;
        default:
            return 0;
        }
    }

    std::optional<Record> take(quint32 kind, char const* body, qsizetype length);
};

std::optional<ImportReply::Record> ImportReply::Data::take(quint32 kind, char const* body,
                                                           qsizetype length)
{
    Record out;
    out.file = file;
    switch (kind) {
    case WirePicture:
        if (length == 0 || cells >= mostCells || refused)
            return fail();
        ++cells;
        out.kind = Record::Picture;
        out.bytes = QByteArray(body, length);
        return out;
    case WireBand: {
        if (length < 16 || refused || bands.size() >= size_t(mostCells) * 64)
            return fail();
        auto band = std::make_shared<BandedPicture::Band>();
        band->adler = get32(body);
        band->crc = get32(body + 4);
        quint64 const raw = get64(body + 8);
        if (raw == 0 || raw > 2 * quint64(PictureLimit::maximumBytes()))
            return fail();
        band->rawSize = qint64(raw);
        band->deflated = QByteArray(body + 16, length - 16);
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
        auto group = std::make_shared<BandedPicture::Group>();
        group->reserve(count);
        for (quint32 i = 0; i < count; ++i) {
            quint32 const id = get32(body + 4 + 4 * i);
            if (id >= bands.size())
                return fail();
            group->push_back(bands[id]);
        }
        groups.push_back(std::move(group));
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
            for (auto const& band : *groups[id]) {
                rows += band->rawSize;
                if (rows > mostRowBytes(size))
                    return fail();
            }
            chosen.push_back(groups[id]);
        }
        if (rows != mostRowBytes(size))
            return fail();
        ++cells;
        out.kind = Record::Frame;
        out.banded = std::make_shared<BandedPicture const>(size, std::move(chosen));
        return out;
    }
    case WireSound: {
        if (length < 16 || sound || cells > 0 || refused)
            return fail();
        quint32 const rate = get32(body);
        quint32 const cut = get32(body + 4);
        quint64 const bytes = get64(body + 8);
        if (rate == 0 || rate > quint32(AudioLayer::maximumSampleRate) || cut > 1 || bytes == 0
            || bytes > quint64(AudioLayer::maximumFileBytes) || bytes >= quint64(length - 16)
            || (quint64(length - 16) - bytes) % 4 != 0)
            return fail();
        sound = true;
        out.kind = Record::Sound;
        out.sampleRate = int(rate);
        out.cut = cut != 0;
        out.bytes = QByteArray(body + 16, qsizetype(bytes));
        qsizetype const samples = length - 16 - qsizetype(bytes);
        qsizetype const from = qsizetype(body - buffer.constData()) + 16 + qsizetype(bytes);
        if (from + samples == buffer.size()) {
            // The samples end the stream so far: the buffer becomes them,
            // its start let go, rather than hundreds of megabytes copied.
            out.pcm = std::move(buffer);
            out.pcm.remove(0, from);
            buffer = QByteArray();
            at = 0;
        } else {
            out.pcm = QByteArray(body + 16 + bytes, samples);
        }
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

ImportReply::ImportReply(int files)
    : d(std::make_unique<Data>())
{
    d->files = files;
}

ImportReply::~ImportReply() = default;

void ImportReply::feed(QByteArray const& bytes)
{
    if (d->malformed)
        return;
    // What was read is let go before the buffer grows.
    if (d->at > 0 && (d->at == d->buffer.size() || d->at >= (qsizetype(1) << 20))) {
        d->buffer.remove(0, d->at);
        d->at = 0;
    }
    d->buffer.append(bytes);
}

void ImportReply::feed(QIODevice& device)
{
    if (d->malformed)
        return;
    if (d->at > 0 && (d->at == d->buffer.size() || d->at >= (qsizetype(1) << 20))) {
        d->buffer.remove(0, d->at);
        d->at = 0;
    }
    for (;;) {
        qint64 const available = device.bytesAvailable();
        if (available <= 0)
            return;
        qsizetype const size = d->buffer.size();
        d->buffer.resize(size + qsizetype(available));
        qint64 const read = device.read(d->buffer.data() + size, available);
        d->buffer.resize(size + qsizetype(qMax<qint64>(0, read)));
        if (read <= 0)
            return;
    }
}

bool ImportReply::hasNext() const
{
    if (d->malformed)
        return true;
    qsizetype const available = d->buffer.size() - d->at;
    if (!d->started)
        return available >= magicSize;
    if (available < headSize)
        return false;
    quint64 const length = get64(d->buffer.constData() + d->at + 8);
    return length > quint64(available - headSize) ? length > Data::mostLength(get32(d->buffer.constData() + d->at))
                                                   : true;
}

std::optional<ImportReply::Record> ImportReply::next()
{
    for (;;) {
        if (d->malformed)
            return std::nullopt;
        qsizetype const available = d->buffer.size() - d->at;
        char const* const from = d->buffer.constData() + d->at;
        if (!d->started) {
            if (available < magicSize)
                return std::nullopt;
            if (std::memcmp(from, magic, magicSize) != 0)
                return d->fail();
            d->started = true;
            d->at += magicSize;
            continue;
        }
        if (available < headSize)
            return std::nullopt;
        quint32 const kind = get32(from);
        quint32 const file = get32(from + 4);
        quint64 const length = get64(from + 8);
        if (kind < WirePicture || kind > WireProgress || d->file >= d->files
            || file != quint32(d->file) || length > Data::mostLength(kind)
            || (kind == WireProgress && length != 16))
            return d->fail();
        if (quint64(available - headSize) < length)
            return std::nullopt;
        d->at += headSize + qsizetype(length);
        std::optional<Record> out = d->take(kind, from + headSize, qsizetype(length));
        // A large record's bytes are let go as soon as it is taken.
        if (!d->malformed && d->at == d->buffer.size()) {
            d->buffer.clear();
            d->at = 0;
        }
        // A group is kept for the frames to come and not handed out.
        if (kind == WireGroup && out)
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
    qsizetype const available = d->buffer.size() - d->at;
    if (d->malformed || !d->started || available < headSize)
        return {};
    char const* const from = d->buffer.constData() + d->at;
    quint64 const length = get64(from + 8);
    if (length <= quint64(available - headSize) || length > Data::mostLength(get32(from)))
        return {};
    return {available - headSize, qint64(length)};
}

bool ImportReply::isComplete() const
{
    return !d->malformed && d->file == d->files && d->at == d->buffer.size();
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
    put32(&out, band.adler);
    put32(&out, band.crc);
    put64(&out, quint64(band.rawSize));
    return out + band.deflated;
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
    return soundHead(file, bytes.size(), pcm.size(), sampleRate, cut) + bytes + pcm;
}

QByteArray ImportReply::soundHead(int file, qsizetype bytes, qsizetype pcm, int sampleRate, bool cut)
{
    QByteArray out = record(WireSound, file, 16 + bytes + pcm);
    put32(&out, quint32(sampleRate));
    put32(&out, cut ? 1 : 0);
    put64(&out, quint64(bytes));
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
    return ImageDrawing::check(PayloadText(stored)).outcome == ImageDrawing::Check::Read;
}

bool ImportReply::checkBand(BandedPicture::Band const& band)
{
    auto const* deflated = reinterpret_cast<Bytef const*>(band.deflated.constData());
    if (band.deflated.isEmpty() || band.rawSize <= 0
        || crc32_z(0L, deflated, size_t(band.deflated.size())) != band.crc)
        return false;
    // Raw deflate that ends at a byte with the state reset: the band alone
    // inflates to its rows.
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(deflated);
    stream.avail_in = uInt(qMin<qsizetype>(band.deflated.size(), 1 << 30));
    uLong adler = adler32(0L, Z_NULL, 0);
    qint64 rows = 0;
    unsigned char out[1 << 16];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = out;
        stream.avail_out = sizeof(out);
        status = inflate(&stream, Z_SYNC_FLUSH);
        qsizetype const made = qsizetype(sizeof(out) - stream.avail_out);
        rows += made;
        if (rows > band.rawSize)
            break;
        adler = adler32_z(adler, out, size_t(made));
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break; // all of it taken, the band ending unfinished as it should
        if (made == 0 && status == Z_OK && stream.avail_in == 0)
            break;
    }
    bool const whole = stream.avail_in == 0 && status != Z_STREAM_END && status != Z_DATA_ERROR
                       && status != Z_MEM_ERROR && status != Z_NEED_DICT;
    inflateEnd(&stream);
    return whole && rows == band.rawSize && adler == band.adler;
}

} // namespace Model
