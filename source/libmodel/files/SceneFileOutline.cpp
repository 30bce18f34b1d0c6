#include "files/SceneFileOutline.h"

#include "files/PayloadIndex.h"
#include "workers/WorkerService.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Model {

namespace {

constexpr std::array<std::uint8_t, 256> makeBase64Characters()
{
    std::array<std::uint8_t, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c)
        table[std::size_t(c)] = table[std::size_t(c - 'A' + 'a')] = 1;
    for (int c = '0'; c <= '9'; ++c)
        table[std::size_t(c)] = 1;
    table[std::size_t('+')] = table[std::size_t('/')] = table[std::size_t('=')] = 1;
    return table;
}

constexpr std::array<std::uint8_t, 256> base64Characters = makeBase64Characters();

// The control characters but tab, line feed and carriage return: no XML
// document holds them anywhere, so the XML reader stops at the first one.
constexpr std::array<std::uint8_t, 256> makeNeverInXml()
{
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[std::size_t(c)] = c != '\t' && c != '\n' && c != '\r';
    return table;
}

constexpr std::array<std::uint8_t, 256> neverInXml = makeNeverInXml();

// Payloads taken out at most, far more than the program writes in a scene;
// past them the rest of the document stays whole, so that the list never
// costs more than a small part of a load.
constexpr qsizetype payloadsAtMost = 4000000;

// An XML declaration longer than this is not one the outline follows.
constexpr qsizetype declarationAtMost = 1024;

bool isNeverInXml(char c)
{
    return neverInXml[std::uint8_t(c)] != 0;
}

#ifdef __SSE2__
// Where a run of 16 bytes holds a byte that is not of the base64 alphabet or
// its padding: a bit for each byte that is. Letters of either case are one
// range once the case bit is set; signed comparisons leave bytes from 0x80 out
// of every range.
inline unsigned base64Mask(__m128i bytes)
{
    auto const within = [](__m128i v, char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(char(low - 1))),
                             _mm_cmpgt_epi8(_mm_set1_epi8(char(high + 1)), v));
    };
    __m128i const letters = within(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 'z');
    __m128i const digits = within(bytes, '0', '9');
    __m128i const signs = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('+')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/'))),
                                       _mm_cmpeq_epi8(bytes, _mm_set1_epi8('=')));
    return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letters, digits), signs)));
}
#endif

// The first byte from `from` that is not of the base64 alphabet or its
// padding, or size. Payloads are nearly all of a document, and the search
// for their ends all of the time before a scene can be shown: sixteen bytes
// are looked at at once.
qsizetype base64End(char const* text, qsizetype from, qsizetype size)
{
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(text);
    qsizetype i = from;
#ifdef __SSE2__
    for (; i + 32 <= size; i += 32) {
        unsigned const mask = base64Mask(_mm_loadu_si128(reinterpret_cast<__m128i const*>(bytes + i)))
                              | base64Mask(_mm_loadu_si128(reinterpret_cast<__m128i const*>(bytes + i + 16))) << 16;
        if (mask != 0xffffffffu)
            return i + qsizetype(__builtin_ctz(~mask));
    }
#endif
    for (; i + 8 <= size; i += 8) {
        std::uint8_t const all = base64Characters[bytes[i]] & base64Characters[bytes[i + 1]]
                                 & base64Characters[bytes[i + 2]] & base64Characters[bytes[i + 3]]
                                 & base64Characters[bytes[i + 4]] & base64Characters[bytes[i + 5]]
                                 & base64Characters[bytes[i + 6]] & base64Characters[bytes[i + 7]];
        if (!all)
            break;
    }
    while (i < size && base64Characters[bytes[i]])
        ++i;
    return i;
}

// Runs of base64 at least this long are found beforehand on all cores.
constexpr qsizetype longRun = 4096;
// The pieces the document is cut into for them, and the size from which it is.
constexpr qsizetype runPiece = qsizetype(32) << 20;
constexpr qsizetype runsFrom = qsizetype(64) << 20;

struct Run
{
    qsizetype begin;
    qsizetype end;
};

// The part of a piece read into a buffer at a time: it stays in the
// processor's cache.
constexpr qsizetype bufferedPart = qsizetype(256) << 10;

// Every run of base64 characters of at least longRun bytes, in order, each
// from its first byte to the byte after it. Reading the payloads' bytes is
// nearly all of the time an open takes before a scene can be shown, and one
// core reads memory at a fraction of the speed all of them do: the document
// is read in pieces on all cores, and a run that crosses pieces is joined
// after. At most one entry per longRun bytes of the document. Empty for a
// document too small to be worth the threads, when stopped, or when copy
// fails (the walk then reads every payload itself).
std::vector<Run> findLongRuns(char const* data, qsizetype size, std::atomic<bool> const* stop,
                              SceneFileOutline::Copy const& copy)
{
    std::vector<Run> joined;
    if (size < runsFrom)
        return joined;
    qsizetype const pieces = (size + runPiece - 1) / runPiece;
    // Each piece's runs, those touching its ends whatever their length.
    std::vector<std::vector<Run>> found(static_cast<size_t>(pieces));
    std::atomic<qsizetype> next{0};
    // The first piece found to hold a byte the walk stops at: no later piece
    // is begun, so that what follows such a byte is barely read, as by the
    // walk itself.
    std::atomic<qsizetype> firstStop{pieces};
    std::atomic<bool> failed{false};
    // The runs of a piece, read a part at a time.
    enum class Piece { Read, Stopped, Unread };
    auto const readPiece = [&](qsizetype begin, qsizetype end, std::vector<Run>& runs, char* buffer) {
        // Where the run going on at the end of the part before began, or -1.
        qsizetype open = -1;
        for (qsizetype part = begin; part < end; part += bufferedPart) {
            qsizetype const length = std::min(bufferedPart, end - part);
            char const* bytes = data + part;
            if (copy) {
                if (copy(part, buffer, length) != 0)
                    return Piece::Unread;
                bytes = buffer;
            }
            for (qsizetype at = 0; at < length;) {
                if (open < 0) {
                    if (!base64Characters[std::uint8_t(bytes[at])]) {
                        if (isNeverInXml(bytes[at]))
                            return Piece::Stopped;
                        ++at;
                        continue;
                    }
                    open = part + at;
                }
                at = base64End(bytes, at, length);
                if (at == length)
                    break;
                if (part + at - open >= longRun || open == begin)
                    runs.push_back(Run{open, part + at});
                open = -1;
            }
        }
        if (open >= 0)
            runs.push_back(Run{open, end});
        return Piece::Read;
    };
    // One piece a job, so that a frame due waits for one piece at most.
    auto const readNext = [&]() noexcept {
        qsizetype const piece = next++;
        if (piece >= pieces || failed.load() || (stop && stop->load()) || piece > firstStop.load())
            return;
        try {
            std::vector<char> buffer(copy ? size_t(bufferedPart) : 0);
            qsizetype const begin = piece * runPiece;
            Piece const read = readPiece(begin, std::min(size, begin + runPiece), found[size_t(piece)],
                                         buffer.data());
            if (read == Piece::Unread) {
                failed = true;
            } else if (read == Piece::Stopped) {
                qsizetype seen = firstStop.load();
                while (piece < seen && !firstStop.compare_exchange_weak(seen, piece)) {
                }
            }
        } catch (...) {
            // Without memory for a list, the walk reads every payload itself.
            failed = true;
        }
    };
    // The window keeps its core: this thread only waits for the workers.
    WorkerService::Client readers;
    for (qsizetype piece = 0; piece < pieces; ++piece)
        readers.post(WorkerService::OpenChecks, readNext);
    readers.wait();
    if ((stop && stop->load()) || failed.load())
        return joined;
    // Pieces up to the first stop were all read, and that one up to its
    // stop; those after it, if begun, are not needed.
    qsizetype const read = std::min(pieces, firstStop.load() + 1);
    for (qsizetype piece = 0; piece < read; ++piece) {
        for (Run const& run : found[size_t(piece)]) {
            if (!joined.empty() && joined.back().end == run.begin)
                joined.back().end = run.end;
            else if (joined.empty() || joined.back().end - joined.back().begin >= longRun)
                joined.push_back(run);
            else
                joined.back() = run;
        }
    }
    if (!joined.empty() && joined.back().end - joined.back().begin < longRun)
        joined.pop_back();
    return joined;
}

bool endsName(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>' || c == '<';
}

// Whether the document is UTF-8 as the XML reader will read it: it starts
// with markup (no byte-order mark, no UTF-16) and declares no other encoding.
bool readsAsUtf8(QByteArrayView document)
{
    if (!document.startsWith('<'))
        return false;
    if (!document.startsWith("<?xml"))
        return true;
    qsizetype const end = document.first(std::min(document.size(), declarationAtMost)).indexOf("?>");
    if (end < 0)
        return false;
    QByteArrayView const declaration = document.first(end);
    qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return true;
    at = declaration.indexOf('=', at);
    if (at < 0)
        return false;
    QByteArray const value = declaration.sliced(at + 1).toByteArray().trimmed();
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\''))
        return false;
    qsizetype const close = value.indexOf(value.front(), 1);
    return close > 0 && value.mid(1, close - 1).compare("UTF-8", Qt::CaseInsensitive) == 0;
}

// The length of the UTF-8 sequence that starts at `at`, or 0 when none does
// there: a continuation byte, an overlong form, a surrogate, a code point
// past U+10FFFF or a sequence cut short.
int utf8SequenceLength(std::uint8_t const* bytes, qsizetype at, qsizetype size)
{
    std::uint8_t const lead = bytes[at];
    if (lead < 0x80)
        return 1;
    int length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    if (size - at < length || bytes[at + 1] < low || bytes[at + 1] > high)
        return 0;
    for (int i = 2; i < length; ++i) {
        if ((bytes[at + i] & 0xc0) != 0x80)
            return 0;
    }
    return length;
}

} // namespace

SceneFileOutline::SceneFileOutline(QByteArrayView document, bool withoutCarriageReturns,
                                   std::atomic<bool> const* stop, std::function<void(bool)> const& readSparsely,
                                   bool followList, Copy const& copy)
    : m_document(document)
    , m_withoutCarriageReturns(withoutCarriageReturns)
{
    cutPayloads(stop, readSparsely, followList, copy);
}

SceneFileOutline::~SceneFileOutline() = default;

QByteArrayView SceneFileOutline::document() const
{
    return m_document;
}

QList<SceneFileOutline::Payload> const& SceneFileOutline::payloads() const
{
    return m_payloads;
}

qsizetype SceneFileOutline::documentOffset(qint64 outlineOffset) const
{
    // Counted on from the end of the last payload before the offset.
    auto const after = std::lower_bound(
        m_payloads.cbegin(), m_payloads.cend(), outlineOffset,
        [](Payload const& payload, qint64 offset) { return payload.outlineOffset < offset; });
    qint64 offset = outlineOffset;
    if (after != m_payloads.cbegin()) {
        Payload const& before = *(after - 1);
        offset = before.begin + before.size + (outlineOffset - before.outlineOffset - 1);
    }
    return qsizetype(std::clamp<qint64>(offset, 0, m_document.size()));
}

bool SceneFileOutline::isSequential() const
{
    return true;
}

qint64 SceneFileOutline::bytesAvailable() const
{
    return m_document.size() - m_position + QIODevice::bytesAvailable();
}

qint64 SceneFileOutline::writeData(char const*, qint64)
{
    return -1;
}

qint64 SceneFileOutline::readData(char* data, qint64 maxSize)
{
    char const* const document = m_document.data();
    qsizetype const size = m_document.size();
    qint64 written = 0;
    while (written < maxSize && m_position < size) {
        qsizetype stop = size;
        if (m_nextPayload < m_payloads.size()) {
            Payload const& payload = m_payloads.at(m_nextPayload);
            if (m_position == payload.begin) {
                data[written++] = '*';
                m_position += payload.size;
                ++m_nextPayload;
                continue;
            }
            stop = payload.begin;
        }
        qsizetype const count = qsizetype(std::min<qint64>(stop - m_position, maxSize - written));
        if (m_withoutCarriageReturns) {
            for (qsizetype i = 0; i < count; ++i) {
                char const c = document[m_position + i];
                if (c != '\r')
                    data[written++] = c;
            }
        } else {
            std::memcpy(data + written, document + m_position, size_t(count));
            written += count;
        }
        m_position += count;
    }
    return written;
}

void SceneFileOutline::cutPayloads(std::atomic<bool> const* stop, std::function<void(bool)> const& readSparsely,
                                   bool followList, Copy const& copy)
{
    if (!readsAsUtf8(m_document))
        return;
    char const* const data = m_document.data();
    qsizetype const size = m_document.size();

    // The reader counts offsets in UTF-16 units of the decoded text; the
    // same decoder counts them here, piece by piece.
    QStringDecoder toUtf16(QStringDecoder::Utf8);
    constexpr qsizetype piece = 16384;
    std::vector<char> kept(static_cast<size_t>(piece));
    std::vector<QChar> decoded(static_cast<size_t>(toUtf16.requiredSpace(piece)));
    qint64 characters = 0;
    qsizetype counted = 0;
    auto const countUpTo = [&](qsizetype end) {
        while (counted < end) {
            qsizetype const length = std::min(piece, end - counted);
            QByteArrayView part(data + counted, length);
            if (m_withoutCarriageReturns && part.contains('\r')) {
                auto const last = std::remove_copy(part.begin(), part.end(), kept.begin(), '\r');
                part = QByteArrayView(kept.data(), last - kept.begin());
            }
            characters += toUtf16.appendToBuffer(decoded.data(), part) - decoded.data();
            counted += length;
        }
    };
    auto const startsAt = [&](qsizetype at, char const* what) {
        qsizetype const length = qsizetype(std::strlen(what));
        return at + length <= size && std::memcmp(data + at, what, size_t(length)) == 0;
    };
    // Where what starts from `from` on, or -1 when the document ends or a
    // byte the XML reader stops at comes first.
    auto const find = [&](char const* what, qsizetype from) -> qsizetype {
        for (qsizetype at = from; at < size; ++at) {
            if (data[at] == what[0] && startsAt(at, what))
                return at;
            if (isNeverInXml(data[at]))
                return -1;
        }
        return -1;
    };

    // A document that lists its payloads is read only between them: its
    // first frame can show before the payloads are read at all.
    std::vector<PayloadIndex::Range> ranges;
    qsizetype const list = followList ? PayloadIndex::find(m_document, payloadsAtMost) : -1;
    if (list >= 0 && readSparsely)
        readSparsely(true);
    if (list >= 0 && PayloadIndex::read(m_document, list, &ranges)) {
        m_payloads.reserve(qsizetype(ranges.size()));
        for (PayloadIndex::Range const& range : ranges) {
            if (stop && (m_payloads.size() & 255) == 0 && stop->load())
                return;
            countUpTo(range.begin);
            addPayload(characters, range.begin, range.size);
            characters += 1;
            counted = range.begin + range.size;
        }
        m_listed = true;
        return;
    }
    if (list >= 0 && readSparsely)
        readSparsely(false);

    // Markup is followed only as far as it is understood; from the first
    // construct that is not, the rest of the document stays whole. Nothing
    // is followed past a byte the XML reader stops at: a document of
    // gigabytes behind such a byte costs no more than the bytes before it.
    std::vector<Run> const runs = findLongRuns(data, size, stop, copy);
    auto nextRun = runs.cbegin();
    // Where the base64 from `from` on ends: a long run was found beforehand,
    // since no base64 goes before `from`; a shorter one is read here.
    auto const textEnd = [&](qsizetype from) {
        while (nextRun != runs.cend() && nextRun->begin < from)
            ++nextRun;
        if (nextRun != runs.cend() && nextRun->begin == from)
            return nextRun->end;
        return base64End(data, from, size);
    };

    qsizetype at = 0;
    while (at < size && m_payloads.size() < payloadsAtMost) {
        if (stop && (m_payloads.size() & 255) == 0 && stop->load())
            return;
        while (at < size && data[at] != '<') {
            if (isNeverInXml(data[at]))
                return;
            ++at;
        }
        if (at >= size)
            return;
        if (startsAt(at, "<!--")) {
            qsizetype const end = find("-->", at + 4);
            if (end < 0)
                return;
            at = end + 3;
        } else if (startsAt(at, "<![CDATA[")) {
            qsizetype const end = find("]]>", at + 9);
            if (end < 0)
                return;
            at = end + 3;
        } else if (startsAt(at, "<?")) {
            qsizetype const end = find("?>", at + 2);
            if (end < 0)
                return;
            at = end + 2;
        } else if (startsAt(at, "<!") || startsAt(at, "</")) {
            // A document type only without declarations or quoted names.
            qsizetype const end = find(">", at);
            if (end < 0)
                return;
            QByteArrayView const inside(data + at, end - at);
            if (inside.contains('[') || inside.contains('"') || inside.contains('\''))
                return;
            at = end + 1;
        } else {
            qsizetype nameEnd = at + 1;
            while (nameEnd < size && !endsName(data[nameEnd]) && !isNeverInXml(data[nameEnd]))
                ++nameEnd;
            qsizetype end = nameEnd;
            char quote = 0;
            for (; end < size; ++end) {
                char const c = data[end];
                if (isNeverInXml(c))
                    return;
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>' || c == '<') {
                    break;
                }
            }
            if (end >= size || data[end] == '<')
                return;
            QByteArrayView const name(data + at + 1, nameEnd - at - 1);
            bool const empty = data[end - 1] == '/';
            at = end + 1;
            if (empty || !PayloadIndex::isPayloadName(name))
                continue;
            qsizetype const text = textEnd(at);
            if (text >= size || data[text] != '<')
                continue;
            qsizetype const close = text + 2 + name.size();
            if (close >= size || data[text + 1] != '/'
                || std::memcmp(data + text + 2, name.data(), size_t(name.size())) != 0
                || data[close] != '>')
                continue;
            countUpTo(at);
            addPayload(characters, at, text - at);
            characters += 1;
            counted = text;
            at = text;
        }
    }
}

int SceneFileOutline::payloadAt(qint64 outlineOffset) const
{
    auto const found = std::lower_bound(
        m_payloads.cbegin(), m_payloads.cend(), outlineOffset,
        [](Payload const& payload, qint64 offset) { return payload.outlineOffset < offset; });
    if (found == m_payloads.cend() || found->outlineOffset != outlineOffset)
        return -1;
    return int(found - m_payloads.cbegin());
}

qint64 SceneFileOutline::documentColumn(qint64 outlineOffset, qint64 outlineColumn) const
{
    // Payload texts hold no line breaks: only those earlier on the same line
    // move the column, by what they shift everything after them.
    auto const byOffset = [](Payload const& payload, qint64 offset) { return payload.outlineOffset < offset; };
    auto const first =
        std::lower_bound(m_payloads.cbegin(), m_payloads.cend(), outlineOffset - outlineColumn, byOffset);
    auto const after = std::lower_bound(first, m_payloads.cend(), outlineOffset, byOffset);
    auto const shiftBefore = [this](QList<Payload>::const_iterator payload) {
        return payload == m_payloads.cend() ? m_shifted : payload->shiftedBefore;
    };
    return outlineColumn + shiftBefore(after) - shiftBefore(first);
}

void SceneFileOutline::addPayload(qint64 outlineOffset, qsizetype begin, qsizetype size)
{
    m_payloads.append(Payload{outlineOffset, begin, size, m_shifted});
    m_shifted += size - 1;
}

bool SceneFileOutline::findInvalidUtf8(qint64* line, qint64* column) const
{
    if (!readsAsUtf8(m_document))
        return false;
    auto const* const bytes = reinterpret_cast<std::uint8_t const*>(m_document.data());
    qsizetype const size = m_document.size();
    qint64 lines = 1;
    qint64 units = 0; // UTF-16 units of the line so far
    for (qsizetype at = 0; at < size;) {
        std::uint8_t const byte = bytes[at];
        // The reader ends a line at a line feed, or at a carriage return
        // without one, when it sees carriage returns at all.
        if (byte == '\n' || (byte == '\r' && !m_withoutCarriageReturns
                              && (at + 1 == size || bytes[at + 1] != '\n'))) {
            ++lines;
            units = 0;
            ++at;
            continue;
        }
        int const length = utf8SequenceLength(bytes, at, size);
        if (length == 0) {
            *line = lines;
            *column = units + 1;
            return true;
        }
        if (byte != '\r')
            units += length == 4 ? 2 : 1;
        at += length;
    }
    return false;
}

} // namespace Model
