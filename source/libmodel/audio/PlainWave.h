#pragma once

#include <QByteArray>

#include <QtGlobal>

#include <optional>

namespace Model {

// A WAV file whose samples are already what a sound is decoded to: signed
// 16-bit little-endian PCM in two channels. Its data chunk is then the
// decoded sound byte for byte, and no decoder is needed; loading FFmpeg
// and decoding through it cost an open more than all else a sound takes.
// Every other file, and one whose chunks do not add up, is left to the
// decoder, which reads more kinds and tells damage apart.
class PlainWave
{
public:
    // The samples of such a file, or nothing; of a sound longer than
    // longestMs, as much as tells it longer (a millisecond more). They
    // share the memory of the bytes given (SharedBytes).
    static std::optional<PlainWave> read(QByteArray const& bytes, qint64 longestMs);

    int sampleRate() const { return m_sampleRate; }
    QByteArray const& samples() const { return m_samples; }

private:
    PlainWave(int sampleRate, QByteArray samples);

    int m_sampleRate;
    QByteArray m_samples;
};

} // namespace Model
