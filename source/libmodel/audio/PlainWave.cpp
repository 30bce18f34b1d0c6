#include "audio/PlainWave.h"

#include "memory/SharedBytes.h"

#include <QtEndian>

#include <algorithm>

namespace Model {

namespace {

constexpr qsizetype chunkHeader = 8;
// Sample rates outside these are left to the decoder.
constexpr quint32 lowestRate = 1000;
constexpr quint32 highestRate = 768000;

quint16 word(char const* at)
{
    return qFromLittleEndian<quint16>(at);
}

quint32 doubleWord(char const* at)
{
    return qFromLittleEndian<quint32>(at);
}

} // namespace

PlainWave::PlainWave(int sampleRate, QByteArray samples)
    : m_sampleRate(sampleRate)
    , m_samples(std::move(samples))
{
}

std::optional<PlainWave> PlainWave::read(QByteArray const& bytes, qint64 longestMs)
{
    char const* const data = bytes.constData();
    qsizetype const size = bytes.size();
    if (size < 12 || !bytes.startsWith("RIFF") || QByteArrayView(data + 8, 4) != "WAVE")
        return std::nullopt;
    quint32 rate = 0;
    qsizetype samplesAt = -1;
    qint64 samplesLength = 0;
    // Every chunk is walked, also after the data: where the decoder would
    // read the file otherwise (a second data chunk, which it takes instead,
    // a list too short for its type, a chunk past the end), the file is
    // left to it.
    for (qsizetype at = 12; at + chunkHeader <= size;) {
        QByteArrayView const id(data + at, 4);
        qint64 const length = doubleWord(data + at + 4);
        qsizetype const body = at + chunkHeader;
        if (length > size - body)
            return std::nullopt;
        if (id == "fmt ") {
            // One format, before the data, and the plain one: PCM with
            // two channels of two bytes each.
            if (rate != 0 || samplesAt >= 0 || length < 16)
                return std::nullopt;
            quint16 const tag = word(data + body);
            quint16 const channels = word(data + body + 2);
            rate = doubleWord(data + body + 4);
            quint16 const blockAlign = word(data + body + 12);
            quint16 const bits = word(data + body + 14);
            if (tag != 1 || channels != 2 || blockAlign != 4 || bits != 16 || rate < lowestRate
                || rate > highestRate)
                return std::nullopt;
        } else if (id == "data") {
            if (rate == 0 || samplesAt >= 0 || length == 0 || length % 4 != 0)
                return std::nullopt;
            samplesAt = body;
            samplesLength = length;
        } else if (id == "LIST" && length < 4) {
            return std::nullopt;
        }
        // Chunks are padded to even sizes.
        at = body + qsizetype(length) + (length & 1);
    }
    if (samplesAt < 0)
        return std::nullopt;
    // Only what may be kept is taken: a millisecond past the longest sound
    // tells it longer. The samples share the file's bytes.
    qint64 const most = (std::max<qint64>(0, longestMs) + 1) * rate / 1000 * 4 + 4;
    return PlainWave(int(rate), SharedBytes::part(bytes, samplesAt, qsizetype(std::min(samplesLength, most))));
}

} // namespace Model
