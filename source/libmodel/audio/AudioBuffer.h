#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QIODevice>

#include <memory>

namespace Model {

// A 16-bit sample as a real value in [-1, 1).
double pcmToReal(qint16 sample);
// A real value as a 16-bit sample: × 32767, truncated toward zero.
qint16 realToPcm(double value);
// The steady clock (std::chrono::steady_clock) now, in ns: the clock on
// which the playback buffer tells when a slice is heard.
qint64 steadyClockNs();

// The pull-mode sound source behind an audio layer: a read-only device that a
// QAudioSink on the default output reads from. It keeps one short window of
// samples: what is still unplayed of the previous slice (at most one fade
// length, faded out) followed by the newest slice, faded in and out. Reads
// past the window deliver silence, so a running sink never starves.
// The sink, once opened, stays open until the buffer goes: a play only
// replaces the window. After its sound it plays a little silence for a
// while, and then rests: it is handed nothing and asks for nothing until the
// next slice. A slice may loop: a part of
// the same block follows it, again and again, each pass exactly as long as
// asked, so that the sound keeps the time of a looping animation.
// What the sink has read is counted, so that the moment each slice is heard
// can be told from what the output still holds ahead of the listener, as
// far as its answers on what it has played are believed (OutputDelay).
// Lives on the audio layer's thread; every slot is meant to be reached
// through queued connections.
class AudioBuffer : public QIODevice
{
    Q_OBJECT

public:
    explicit AudioBuffer(QAudioFormat const& format, QObject* parent = nullptr);
    ~AudioBuffer() override;

    bool isSequential() const override;
    qint64 bytesAvailable() const override;

    QAudioFormat format() const;
    double volume() const;
    bool isStopping() const;
    // The output rests: it was handed nothing and asks for nothing until
    // the next slice. May be asked from any thread.
    bool isResting() const;

public slots:
    // Creates the sink on the default output if there is none, and starts it
    // if it is not running.
    void openOutput();
    // Plays the next slice: what still sounds of the last one fades out
    // beneath it. Starts the sink only if it is not running.
    void start();
    // Empties the window: silence from here on.
    void stop();
    // Lets at most one fade length of the window play, faded out, then stops.
    void fadeOutAndStop();
    // Clamped to [0, 1]; the sink's volume, not applied to the samples.
    void setVolume(double volume);
    // Plays the bytes [pos, pos + len) of the PCM block after a fade-out of
    // what is left unplayed. Parts of the slice outside the block are silence;
    // a negative len only fades out and stops. The block is implicitly shared,
    // so a queued call keeps it alive whatever its sender does meanwhile.
    void replaceBuffer(QByteArray const& pcm, qint64 pos, qint64 len, qint64 fadeInOutUs);
    // After the newest slice, len bytes after it was asked to start, the
    // bytes [pos, pos + len) of the block play, and again after each pass,
    // faded in and out as a slice is; a new slice or a stop ends the loop.
    // While a loop plays, its passes from the next one on play these bytes
    // instead, keeping the time of the loop.
    void loopBuffer(QByteArray const& pcm, qint64 pos, qint64 len, qint64 fadeInOutUs);

signals:
    // The first byte of the slice'th slice (replaceBuffer counts them from 1)
    // is heard at that moment of the steady clock (std::chrono::steady_clock,
    // ns). Said as the slice is placed where the running output has told
    // its delay already, else at the first read that tells it, and again
    // when the output's delay changes while the slice or its loop plays.
    // Never said while the output gives no answer that is believed.
    void sliceHeard(quint64 slice, qint64 steadyNs);
    // What the output holds ahead of the listener once its last read is in
    // (ns): how long after it is placed a new slice is heard, a read's worth
    // at most too long. Said once each time the output opens, when the sink
    // has read for a moment and its answers are believed.
    void heldAhead(qint64 ns);

protected:
    qint64 readData(char* data, qint64 maxLen) override;
    qint64 writeData(char const* data, qint64 len) override;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace Model
