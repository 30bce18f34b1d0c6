#include "audio/SoundCut.h"

#include <QtEndian>

#include <array>

namespace Model {

namespace {

bool startsAt(QByteArrayView bytes, qsizetype at, QByteArrayView signature)
{
    return at >= 0 && bytes.size() >= at + signature.size() && bytes.sliced(at).startsWith(signature);
}

bool waveCut(QByteArrayView bytes)
{
    bool const big = startsAt(bytes, 0, "RIFX");
    if (!(startsAt(bytes, 0, "RIFF") || big || startsAt(bytes, 0, "RF64")) || !startsAt(bytes, 8, "WAVE"))
        return false;
    char const* const data = bytes.data();
    qsizetype const size = bytes.size();
    quint64 longData = 0; // from the RF64 size chunk
    constexpr quint32 unknown = 0xffffffff;
    for (qsizetype at = 12; at + 8 <= size;) {
        quint32 const length = big ? qFromBigEndian<quint32>(data + at + 4) : qFromLittleEndian<quint32>(data + at + 4);
        qsizetype const body = at + 8;
        if (startsAt(bytes, at, "ds64") && length >= 16 && body + 16 <= size)
            longData = qFromLittleEndian<quint64>(data + body + 8);
        if (startsAt(bytes, at, "data")) {
            // A WAV written as a stream leaves the length open.
            quint64 const declared = length == unknown ? longData : length;
            return declared > 0 && declared > quint64(size - body);
        }
        // A chunk before the data that runs past the end leaves no sound
        // for the decoder to read.
        if (qint64(length) > size - body)
            return false;
        at = body + qsizetype(length) + (length & 1);
    }
    return false;
}

// The length of the MPEG audio frame whose header starts there, 0 where
// none does or its length is not in its header (free format).
qint64 mpegFrameLength(QByteArrayView bytes, qsizetype at)
{
    if (at + 4 > bytes.size())
        return 0;
    auto const byte = [&](int i) { return int(uchar(bytes.at(at + i))); };
    if (byte(0) != 0xff || (byte(1) & 0xe0) != 0xe0)
        return 0;
    int const version = (byte(1) >> 3) & 3; // 0: 2.5, 2: 2, 3: 1
    int const layer = 4 - ((byte(1) >> 1) & 3); // 1 to 3
    int const bitrateIndex = byte(2) >> 4;
    int const rateIndex = (byte(2) >> 2) & 3;
    int const padding = (byte(2) >> 1) & 1;
    if (version == 1 || layer == 4 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;
    static constexpr std::array<std::array<int, 15>, 5> kilobits{{
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    }};
    static constexpr std::array<int, 3> rates{44100, 48000, 32000};
    bool const first = version == 3;
    int const table = first ? layer - 1 : layer == 1 ? 3 : 4;
    qint64 const bitrate = qint64(kilobits[table][bitrateIndex]) * 1000;
    int const rate = rates[rateIndex] >> (first ? 0 : version == 2 ? 1 : 2);
    if (layer == 1)
        return (12 * bitrate / rate + padding) * 4;
    return (layer == 3 && !first ? 72 : 144) * bitrate / rate + padding;
}

bool mp3Cut(QByteArrayView bytes)
{
    qsizetype const size = bytes.size();
    qint64 at = 0;
    if (startsAt(bytes, 0, "ID3") && size >= 10) {
        auto const byte = [&](int i) { return qint64(uchar(bytes.at(i)) & 0x7f); };
        at = 10 + (byte(6) << 21 | byte(7) << 14 | byte(8) << 7 | byte(9)) + (bytes.at(5) & 0x10 ? 10 : 0);
    }
    bool first = true;
    for (qint64 length = mpegFrameLength(bytes, at); length > 0; length = mpegFrameLength(bytes, at)) {
        if (at + length > size)
            return true;
        if (first) {
            // The Info header follows the side information, whose size the
            // version and the channels give.
            int const version = (uchar(bytes.at(at + 1)) >> 3) & 3;
            bool const mono = (uchar(bytes.at(at + 3)) >> 6) == 3;
            bool const checked = !(uchar(bytes.at(at + 1)) & 1);
            qint64 const tag = at + 4 + (checked ? 2 : 0) + (version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17));
            if ((startsAt(bytes, tag, "Xing") || startsAt(bytes, tag, "Info")) && tag + 16 <= at + length) {
                quint32 const flags = qFromBigEndian<quint32>(bytes.data() + tag + 4);
                qint64 const counted = flags & 2 ? qFromBigEndian<quint32>(bytes.data() + tag + ((flags & 1) ? 12 : 8)) : 0;
                // Some count the tags before the frames too.
                if (counted > size)
                    return true;
            }
            first = false;
        }
        at += length;
    }
    return false;
}

} // namespace

bool SoundCut::isCut(QByteArrayView bytes)
{
    return waveCut(bytes) || mp3Cut(bytes);
}

} // namespace Model
