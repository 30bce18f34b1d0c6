#pragma once

// What reaches the default sound output, recorded from its monitor by the
// sound server's command-line recorder (parec) as 16-bit stereo at 48 kHz,
// and where a tone sounds in it. The recording is read as the event loop
// runs. The monitor passes data only while some stream plays.

#include "audio/AudioBuffer.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QMediaDevices>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

class MonitorRecording
{
public:
    static constexpr int Rate = 48000;
    static constexpr int BlockMs = 10;
    static constexpr qint64 BlockBytes = qint64(Rate) * 4 * BlockMs / 1000;

    MonitorRecording()
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_data += m_process.readAllStandardOutput();
            m_arrivals.append({Model::steadyClockNs(), m_data.size()});
        });
    }
    ~MonitorRecording() { stop(); }

    // False when the recorder does not start or records nothing. The
    // recorder misses what plays while its stream is being set up: it is
    // started, and a moment of silence played, until that silence arrives.
    // Its short latency keeps a null sink from mixing more than 5 ms ahead
    // of its clock, so what is recorded arrives at most that much before it
    // is played.
    bool start()
    {
        m_process.start(QStringLiteral("parec"),
                        {QStringLiteral("--device=@DEFAULT_MONITOR@"), QStringLiteral("--format=s16le"),
                         QStringLiteral("--rate=%1").arg(Rate), QStringLiteral("--channels=2"),
                         QStringLiteral("--latency-msec=5")});
        if (!m_process.waitForStarted(10000))
            return false;
        QAudioFormat format;
        format.setSampleRate(Rate);
        format.setChannelConfig(QAudioFormat::ChannelConfigStereo);
        format.setSampleFormat(QAudioFormat::Int16);
        QByteArray silence(Rate * 4 * 3, '\0');
        QBuffer source(&silence);
        source.open(QIODevice::ReadOnly);
        QAudioSink sink(QMediaDevices::defaultAudioOutput(), format);
        sink.start(&source);
        bool const recording = QTest::qWaitFor([this] { return m_data.size() >= 10 * BlockBytes; }, 30000);
        sink.stop();
        return recording;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished(5000);
        m_data += m_process.readAllStandardOutput();
    }

    // Bytes recorded so far.
    qint64 size() const { return m_data.size(); }
    QByteArray const& data() const { return m_data; }

    // When the byte at the offset was played, on the steady clock
    // (Model::steadyClockNs), told by
    // the recording itself: the output plays at its rate, so every byte
    // arrived at least as late as its place in the recording says; the
    // earliest arrivals within windowMs of it set where the recording lies
    // on the clock, and later ones only came late. 0 without arrivals there.
    qint64 playedAtNs(qint64 byte, qint64 windowMs = 500) const
    {
        qint64 const window = qint64(Rate) * 4 * windowMs / 1000;
        qint64 origin = std::numeric_limits<qint64>::max();
        for (auto const& [at, size] : m_arrivals) {
            if (size < byte - window || size > byte + window)
                continue;
            origin = std::min(origin, at - bytesToNs(size));
        }
        return origin == std::numeric_limits<qint64>::max() ? 0 : origin + bytesToNs(byte);
    }

    // Where a tone of the frequency at least a quarter as strong as a sine
    // of the amplitude begins, from the byte offset on: the offsets of the
    // first 2 ms blocks that carry it after at least gapMs without it. The
    // tone is told apart from other sound on the output by its frequency, a
    // whole number of periods per block.
    QList<qint64> onsets(qint64 from, double amplitude, double frequency, int gapMs = 10) const
    {
        QList<qint64> found;
        int quiet = gapMs;
        for (qint64 p = std::max<qint64>(0, from - from % 4); p + ToneBlockBytes <= m_data.size();
             p += ToneBlockBytes) {
            if (!carries(p, ToneBlockBytes, amplitude, frequency)) {
                quiet += ToneBlockMs;
                continue;
            }
            if (quiet >= gapMs)
                found.append(p);
            quiet = 0;
        }
        return found;
    }

    // Milliseconds of the tone within the ms after the byte offset.
    int toneMs(qint64 from, int ms, double amplitude, double frequency) const
    {
        int tone = 0;
        for (qint64 p = std::max<qint64>(0, from - from % 4);
             p + ToneBlockBytes <= std::min<qint64>(m_data.size(), from + qint64(Rate) * 4 * ms / 1000);
             p += ToneBlockBytes)
            tone += carries(p, ToneBlockBytes, amplitude, frequency) ? ToneBlockMs : 0;
        return tone;
    }

    static qint64 bytesToNs(qint64 bytes) { return bytes * 1000000000LL / (qint64(Rate) * 4); }

    // From the byte offset on, in blocks of BlockMs: true where a sound at
    // least a quarter as strong as a sine of the amplitude (a fraction of
    // full scale) plays; with a frequency, a sine of that frequency, which
    // other sound on the output does not pass for.
    QList<bool> toneBlocks(qint64 from, double amplitude, double frequency = 0.0) const
    {
        from -= from % 4;
        double const threshold = amplitude * 32767.0 / std::sqrt(2.0) / 4.0;
        QList<bool> blocks;
        for (qint64 p = std::max<qint64>(0, from); p + BlockBytes <= m_data.size(); p += BlockBytes) {
            if (frequency > 0.0) {
                blocks.append(carries(p, BlockBytes, amplitude, frequency));
                continue;
            }
            double sum = 0.0;
            for (qint64 q = p; q < p + BlockBytes; q += 2) {
                qint16 sample;
                std::memcpy(&sample, m_data.constData() + q, 2);
                sum += double(sample) * sample;
            }
            blocks.append(std::sqrt(sum / double(BlockBytes / 2)) >= threshold);
        }
        return blocks;
    }

private:
    static constexpr int ToneBlockMs = 2;
    static constexpr qint64 ToneBlockBytes = qint64(Rate) * 4 * ToneBlockMs / 1000;

    // The left channel of the block at the byte offset holds a sine of the
    // frequency at least a quarter of the amplitude (Goertzel's filter).
    bool carries(qint64 byte, qint64 blockBytes, double amplitude, double frequency) const
    {
        int const count = int(blockBytes / 4);
        double const coefficient = 2.0 * std::cos(2.0 * 3.14159265358979323846 * frequency / Rate);
        double s1 = 0.0;
        double s2 = 0.0;
        for (int i = 0; i < count; ++i) {
            qint16 sample;
            std::memcpy(&sample, m_data.constData() + byte + 4 * i, 2);
            double const s0 = sample + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        double const power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        double const found = 2.0 * std::sqrt(std::max(0.0, power)) / count;
        return found >= amplitude * 32767.0 / 4.0;
    }

    QProcess m_process;
    QByteArray m_data;
    // When the recording had reached a size (steady ns, bytes).
    QList<std::pair<qint64, qint64>> m_arrivals;
};

// Where the tone sounds in a run of blocks.
struct ToneFigures
{
    int tone = 0;        // blocks with the tone
    int first = -1;      // the first of them
    int last = -1;       // the last of them
    int longestGap = 0;  // the longest run without it between first and last
    int silenceAfter = 0; // blocks without it after the last

    explicit ToneFigures(QList<bool> const& blocks)
    {
        int gap = 0;
        for (int i = 0; i < blocks.size(); ++i) {
            if (!blocks.at(i)) {
                ++gap;
                continue;
            }
            if (first < 0)
                first = i;
            else
                longestGap = std::max(longestGap, gap);
            last = i;
            ++tone;
            gap = 0;
        }
        silenceAfter = first < 0 ? 0 : gap;
    }
};
