#include "audio/SoundCut.h"

#include <QtEndian>

#include <QString>

#include <algorithm>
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

// The chain of MPEG audio frames after an MP3's leading tag: where it
// ends, the sound its frames hold, and whether its last frame runs past the
// end of the bytes or its Info (Xing) header counts more bytes than they
// hold.
struct Mp3Frames
{
    qint64 end = 0;
    qint64 durationUs = 0;
    qint64 longestFrameUs = 0;
    bool cut = false;
};

Mp3Frames mp3Frames(QByteArrayView bytes)
{
    Mp3Frames frames;
    qsizetype const size = bytes.size();
    qint64 at = 0;
    if (startsAt(bytes, 0, "ID3") && size >= 10) {
        auto const byte = [&](int i) { return qint64(uchar(bytes.at(i)) & 0x7f); };
        at = 10 + (byte(6) << 21 | byte(7) << 14 | byte(8) << 7 | byte(9)) + (bytes.at(5) & 0x10 ? 10 : 0);
    }
    frames.end = std::min<qint64>(at, size);
    bool first = true;
    double seconds = 0;
    for (qint64 length = mpegFrameLength(bytes, at); length > 0; length = mpegFrameLength(bytes, at)) {
        if (at + length > size) {
            frames.cut = true;
            return frames;
        }
        int const version = (uchar(bytes.at(at + 1)) >> 3) & 3;
        if (first) {
            // The Info header follows the side information, whose size the
            // version and the channels give.
            bool const mono = (uchar(bytes.at(at + 3)) >> 6) == 3;
            bool const checked = !(uchar(bytes.at(at + 1)) & 1);
            qint64 const tag = at + 4 + (checked ? 2 : 0) + (version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17));
            if ((startsAt(bytes, tag, "Xing") || startsAt(bytes, tag, "Info")) && tag + 16 <= at + length) {
                quint32 const flags = qFromBigEndian<quint32>(bytes.data() + tag + 4);
                qint64 const counted = flags & 2 ? qFromBigEndian<quint32>(bytes.data() + tag + ((flags & 1) ? 12 : 8)) : 0;
                // Some count the tags before the frames too.
                if (counted > size) {
                    frames.cut = true;
                    return frames;
                }
            }
            first = false;
        }
        int const layer = 4 - ((uchar(bytes.at(at + 1)) >> 1) & 3);
        static constexpr std::array<int, 3> rates{44100, 48000, 32000};
        int const rate = rates[(uchar(bytes.at(at + 2)) >> 2) & 3] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
        int const samples = layer == 1 ? 384 : layer == 3 && version != 3 ? 576 : 1152;
        seconds += double(samples) / rate;
        frames.longestFrameUs = std::max(frames.longestFrameUs, qint64(samples) * 1000000 / rate);
        at += length;
        frames.end = at;
    }
    frames.durationUs = qint64(seconds * 1e6);
    return frames;
}

// The bytes after an MP3's last frame less what taggers and writers leave
// there: an APEv2 tag, a Lyrics3 tag and an ID3v1 tag, in any order, and
// zeros before, between or after them. True when nothing else is left.
bool onlyTagsAndPadding(QByteArrayView rest)
{
    for (qsizetype before = -1; rest.size() != before;) {
        before = rest.size();
        while (!rest.isEmpty() && rest.back() == '\0')
            rest.chop(1);
        if (rest.size() >= 128 && rest.sliced(rest.size() - 128).startsWith("TAG"))
            rest.chop(128);
        if (rest.size() >= 32 && rest.sliced(rest.size() - 32).startsWith("APETAGEX")) {
            char const* const footer = rest.data() + rest.size() - 32;
            // Its size counts the items and the footer, not the header.
            qint64 const length = qint64(qFromLittleEndian<quint32>(footer + 12))
                                  + ((qFromLittleEndian<quint32>(footer + 20) & 0x80000000u) ? 32 : 0);
            if (length < 32 || length > rest.size())
                return false;
            rest.chop(qsizetype(length));
        }
        if (rest.size() >= 15 && rest.sliced(rest.size() - 9).startsWith("LYRICS200")) {
            QByteArrayView const digits = rest.sliced(rest.size() - 15, 6);
            bool read = false;
            qint64 const length = digits.toByteArray().toLongLong(&read) + 15;
            if (!read || length > rest.size())
                return false;
            rest.chop(qsizetype(length));
        }
    }
    return std::all_of(rest.begin(), rest.end(), [](char c) { return c == '\0'; });
}

} // namespace

bool SoundCut::isCut(QByteArrayView bytes)
{
    return waveCut(bytes) || mp3Frames(bytes).cut;
}

bool SoundCut::decodedWhole(QByteArrayView bytes, qint64 decodedUs)
{
    Mp3Frames const frames = mp3Frames(bytes);
    if (frames.cut || frames.durationUs == 0 || !onlyTagsAndPadding(bytes.sliced(frames.end)))
        return false;
    // Less the Info frame and the encoder's delay and padding, which the
    // decoder leaves out: some two frames each.
    return decodedUs >= frames.durationUs - frames.longestFrameUs * 4;
}

} // namespace Model
