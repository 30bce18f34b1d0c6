#include "audio/AudioBuffer.h"

#include "audio/OutputDelay.h"
#include "media/AudioFormat.h"

#include <QAudioSink>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

namespace Model {

namespace {

constexpr qint64 minimumReportedUs = 50000;
// What the output asks the sound server to hold ahead of what it plays: the
// delay before a new slice is heard, and the time the audio thread may be
// kept from its next read before the sound breaks off. The server gives the
// stream a little over half of it, the rest going to its device: asked for
// 200 ms, the output held 60 to 100 ms ahead, and a busy machine kept the
// audio thread from its reads that long several times a minute, the sound
// then breaking off and coming late until the picture had followed it.
// Asked for 400 ms it holds 100 to 150 ms ahead; a play's first frame waits
// the 50 ms more for its sound, which the output's answers tell.
constexpr qint64 outputBufferUs = 400000;
// While a sound was heard a moment ago, the output is kept only this far
// ahead of the listener: a new slice, a scrubbed frame or the next play,
// then follows at once the little silence that is left, instead of all the
// silence the buffer above holds, and the sink fills its whole buffer with
// the slice itself at its first read: a play was heard 75 ms after the key
// where it was 150 ms. Silence that breaks off, its thread kept from reading
// on a busy machine, costs nothing, and the buffer is full again before any
// sound is due. The sink is topped up once per period of its own: asked
// again at once after each few bytes, it read two thousand times a second
// and a core went to the silence.
constexpr qint64 idleAheadNs = 45000000;
// How much of a slice's sound is copied ahead of the reads.
constexpr qint64 copyAheadUs = 1000000;
// The least the output is topped up by: half the sink's period.
constexpr qint64 leastTopUpNs = 10000000;
// How long after its last sound is heard the output is kept flowing, little
// ahead, for the next scrubbed frame; then it rests: the sink is handed
// nothing, stops asking, and the sound server plays out what it holds and
// waits. The next slice wakes it, and is heard as soon as the server has it
// (the sink's period, 20 ms, and the device's latency) instead of after any
// silence. The server waits for a whole buffer before it plays again, so a
// short slice after a rest is followed by that much silence at once.
constexpr qint64 restAfterNs = 500000000;
// How long before now the output's word may place what the sink was handed
// last before the output is taken to have run dry.
constexpr qint64 ranDryAfterNs = 20000000;
// What a sound device may add to what the output asked for before the sound
// is heard: beyond both, half a second, the output's word is not believed.
constexpr qint64 deviceLatencyNs = 100000000;
// By how much the moment a slice is heard must move before it is told again:
// the output's word wanders by a few ms from one read to the next, and each
// word told moves the play's time. Less than this is neither seen nor heard
// (under a period at 60 fps, well under what the ear tells of a picture's
// sync); a sound that truly falls behind moves by more.
constexpr qint64 heardToleranceNs = 10000000;
// How long the sink reads before what the output holds ahead is said: its
// first answers, while the sound server fills its buffer, stray most. Its
// answers after a rest are not taken for as long: they go by the server's
// timing of before, which said everything handed since had been played
// already.
constexpr qint64 heldAheadAfterNs = 100000000;

inline qint16 loadSample(char const* bytes)
{
    qint16 sample;
    std::memcpy(&sample, bytes, sizeof sample);
    return sample;
}

inline void storeSample(char* bytes, qint16 sample)
{
    std::memcpy(bytes, &sample, sizeof sample);
}

// sample × numerator / denominator, truncated toward zero, held to 16 bits.
inline qint16 scaled(qint16 sample, qint64 numerator, qint64 denominator)
{
    qint64 const value = qint64(sample) * numerator / denominator;
    return qint16(std::clamp<qint64>(value, -32768, 32767));
}

// Copies the bytes [from, to) of the window, all inside its last fadeLength
// bytes, scaling each sample by its distance to the window's end. Samples sit
// at even window offsets; a request may begin or end inside one.
void copyFadedOut(char const* window, qint64 windowSize, qint64 fadeLength, qint64 from, qint64 to,
                  char* out)
{
    qint64 i = from;
    while (i < to) {
        qint64 const p = i & ~qint64(1);
        if (p + 1 >= windowSize) {
            out[i - from] = window[i];
            ++i;
            continue;
        }
        char bytes[2];
        qint64 const distance = qMin(windowSize - p, fadeLength);
        storeSample(bytes, scaled(loadSample(window + p), distance, fadeLength));
        qint64 const end = qMin(p + 2, to);
        for (qint64 j = i; j < end; ++j)
            out[j - from] = bytes[j - p];
        i = end;
    }
}

} // namespace

double pcmToReal(qint16 sample)
{
    return sample * (1.0 / 32768.0);
}

qint16 realToPcm(double value)
{
    return qint16(int(value * 32767.0));
}

qint64 steadyClockNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct AudioBuffer::Data
{
    qint64 minimumLength = 0;
    qint64 readPos = 0;
    qint64 fadeLength = 0;
    double volume = 1.0;
    bool stopping = false;
    // A stop is already on its way for the current stopping phase.
    bool stopPosted = false;
    // Counts starts and stops, so that a stop posted by a read never ends a
    // start that came after it.
    quint64 phase = 0;
    QByteArray window;
    QAudioFormat format;
    QAudioSink* sink = nullptr;

    // Bytes the sink has read since it started.
    qint64 handed = 0;
    // The newest slice: its number, where its first byte lies in what the
    // sink reads, and the length it was asked for.
    quint64 slices = 0;
    qint64 sliceStart = 0;
    qint64 sliceLength = 0;
    // The loop after the newest slice: the next pass begins loopAt bytes
    // after the slice's first byte; none while loopAt is negative.
    QByteArray loopPcm;
    qint64 loopPos = 0;
    qint64 loopLength = 0;
    qint64 loopFadeUs = 0;
    qint64 loopAt = -1;
    // When the newest slice is heard, as last said; 0 before it was said.
    qint64 heardNs = 0;
    // When what the sink reads is heard, from what it says it has played.
    OutputDelay output;
    // The most the output can hold ahead of the listener.
    qint64 holdsNs = 0;
    // When the sink first read since it started; 0 until then, and -1 once
    // heldAhead was said.
    qint64 firstReadNs = 0;
    // Where the last byte of sound handed to the sink ends.
    qint64 soundEnd = 0;
    // Where the output began to flow again, from an empty buffer: at its
    // start, after a rest or after it ran dry.
    qint64 flowingFrom = 0;
    // The output's answers are taken from this moment of the steady clock.
    qint64 believedFromNs = 0;
    // The length of the stream's buffer, as the sound server granted it.
    qint64 grantedBytes = 0;
    // The sink was handed nothing and waits for a word to ask again: to
    // rest, or for a period, to be topped up then.
    bool resting = false;
    // What resting was after the sink's last read, for other threads.
    std::atomic<bool> restingSaid{false};
    bool topUpPosted = false;

    // The sound of the newest slice that follows the window, not copied
    // yet: the bytes [pendingFrom, pendingFrom + pendingBytes) of the block.
    QByteArray pendingPcm;
    qint64 pendingFrom = 0;
    qint64 pendingBytes = 0;

    qint64 unread() const { return qMax<qint64>(0, window.size() - readPos) + pendingBytes; }

    // Copies what follows the window into it until at least wanted bytes of
    // it are unread, or all are; what was read goes.
    void fillWindow(qint64 wanted)
    {
        qint64 const unreadBytes = window.size() - readPos;
        if (pendingBytes == 0 || unreadBytes >= wanted)
            return;
        // By whole samples, which copyFadedOut finds at even offsets.
        qint64 const gone = readPos - readPos % 2;
        if (gone > 0) {
            std::memmove(window.data(), window.constData() + gone, size_t(window.size() - gone));
            window.resize(window.size() - gone);
            readPos -= gone;
        }
        qint64 const taken =
            qMin(pendingBytes, qMax(wanted - unreadBytes, AudioFormat::audioLengthUs(format, copyAheadUs)));
        window.append(pendingPcm.constData() + pendingFrom, taken);
        pendingFrom += taken;
        pendingBytes -= taken;
        if (pendingBytes == 0)
            pendingPcm = QByteArray();
    }

    // Keeps at most one fade length of what is unplayed, cut to whole units
    // of unitBytes, at the window's start and nothing after it: the window's
    // end, which reads fade out. Returns its length.
    qint64 keepFadingRest(qint64 unitBytes = 1)
    {
        fillWindow(fadeLength);
        qint64 keep = qMin(window.size() - readPos, qMin(unread(), fadeLength));
        keep = qMax<qint64>(0, keep);
        keep -= keep % qMax<qint64>(1, unitBytes);
        if (keep > 0 && readPos > 0)
            std::memmove(window.data(), window.constData() + readPos, size_t(keep));
        window.resize(keep);
        readPos = 0;
        pendingPcm = QByteArray();
        pendingBytes = 0;
        return keep;
    }

    qint64 place(QByteArray const& pcm, qint64 pos, qint64 len, qint64 fadeInOutUs);
    // Reads count bytes of the window, and silence past its end; returns
    // how many came from the window.
    qint64 readWindow(char* out, qint64 count);
    // Takes the sink's present answer on what it has played; once the sink
    // has read for a moment and its answers are believed, says what the
    // output holds ahead.
    void noteHeard(AudioBuffer* buffer);
    // Says when the newest slice is heard, if the output's answers tell it
    // and it moved.
    void tellHeard(AudioBuffer* buffer);
    // What the sink was handed last cannot have been heard already: an
    // output whose word says so ran dry (its thread kept from reading), and
    // waits to be filled again before it plays on. What it said before tells
    // nothing of when that will be, so it is forgotten; the reads after tell.
    void checkRanDry();
    // The output starts anew, from where the sink has read: nothing it said
    // before counts. Opened or woken from a rest, it says nothing believable
    // for a moment.
    void restartOutput();
    // What a read of maxLen bytes may hand the sink, in whole sample frames:
    // all of it while there is sound to play, while the output's timing is
    // unknown, and until the server has a whole buffer to begin playing
    // with; else only what keeps the output idleAheadNs ahead of the
    // listener, and nothing once it is to rest (resting is then set).
    qint64 readable(qint64 maxLen);

    void reset()
    {
        window.clear();
        pendingPcm = QByteArray();
        pendingBytes = 0;
        stopping = false;
        stopPosted = false;
        readPos = 0;
        fadeLength = 0;
        loopAt = -1;
        loopPcm = QByteArray();
        ++phase;
    }
};

// Puts the bytes [pos, pos + len) of the PCM block behind the faded rest of
// the window, faded in and out; returns the length of that rest.
qint64 AudioBuffer::Data::place(QByteArray const& pcm, qint64 pos, qint64 len, qint64 fadeInOutUs)
{
    qint64 const size = pcm.size();
    qint64 const oldFade = fadeLength;

    // What is still unplayed of the old window, in whole sample frames so
    // that the new slice keeps the channel order. Reads would fade it out as
    // the window's end; the new slice follows it, so it is faded here.
    qint64 const keep = keepFadingRest(qMax(1, format.bytesPerFrame()));

    // A slice that starts past the block's end has nothing to copy; its
    // length never goes below 0, so the kept bytes always stay in the window.
    qint64 const sliceLength = qMax<qint64>(0, qMin(size - pos, len));
    qint64 const lead = pos < 0 ? qMin(sliceLength, -pos) : 0;
    qint64 const source = pos + lead;
    qint64 const remaining = (source < 0 || source > size) ? 0 : qMin(sliceLength - lead, size - source);
    qint64 const fade =
        remaining > 0 ? qMin(remaining / 2, AudioFormat::audioLengthUs(format, fadeInOutUs)) : 0;
    // A play's slice may be the whole sound, minutes of it: copied at once,
    // it held up the play's start. Only its first moments are; the reads
    // copy the rest as they near it (fillWindow). Sound followed by silence
    // is copied whole.
    qint64 copied = remaining;
    if (lead + remaining == sliceLength)
        copied = qMin(remaining, qMax(fade + 2, AudioFormat::audioLengthUs(format, copyAheadUs)));
    window.resize(keep + sliceLength - (remaining - copied));

    char* const bytes = window.data();
    for (qint64 p = 0; p + 1 < keep; p += 2)
        storeSample(bytes + p, scaled(loadSample(bytes + p), keep - p, oldFade));

    char* out = bytes + keep;
    qint64 room = window.size() - keep;
    auto silence = [&out, &room](qint64 count) {
        count = std::clamp<qint64>(count, 0, room);
        std::memset(out, 0, size_t(count));
        out += count;
        room -= count;
    };

    silence(lead);
    if (remaining > 0) {
        fadeLength = qMax<qint64>(0, fade);
        char const* const from = pcm.constData() + source;
        qint64 q = 0;
        if (fade >= 1) {
            for (; q < fade && q + 1 < copied; q += 2)
                storeSample(out + q, scaled(loadSample(from + q), q, fade));
        }
        std::memcpy(out + q, from + q, size_t(copied - q));
        out += copied;
        room -= copied;
    }
    silence(room);
    if (remaining > copied) {
        pendingPcm = pcm;
        pendingFrom = source + copied;
        pendingBytes = remaining - copied;
    }
    return keep;
}

qint64 AudioBuffer::Data::readWindow(char* out, qint64 count)
{
    // Reads never reach the window's faded end while sound follows it.
    fillWindow(count + fadeLength);
    qint64 const size = window.size();
    qint64 const fade = std::clamp<qint64>(fadeLength, 0, size);
    qint64 const fadeStart = size - fade;
    char const* const bytes = window.constData();
    qint64 written = 0;

    if (readPos < fadeStart) {
        qint64 const n = qMin(fadeStart - readPos, count);
        std::memcpy(out, bytes + readPos, size_t(n));
        readPos += n;
        written += n;
    }
    if (written < count && readPos < size) {
        qint64 const n = qMin(size - readPos, count - written);
        copyFadedOut(bytes, size, fade, readPos, readPos + n, out + written);
        readPos += n;
        written += n;
    }
    if (written < count)
        std::memset(out + written, 0, size_t(count - written));
    return written;
}

AudioBuffer::AudioBuffer(QAudioFormat const& format, QObject* parent)
    : QIODevice(parent)
    , d(std::make_unique<Data>())
{
    d->format = format;
    d->minimumLength = AudioFormat::audioLengthUs(format, minimumReportedUs);
}

AudioBuffer::~AudioBuffer()
{
    // Destroying a sink spins this thread's event loop. Left to the base
    // class, the sink would go after this object's state, and calls still
    // queued to the buffer would run in that loop on a half-destroyed device.
    // So those calls are dropped first, and the sink goes while the buffer is
    // still whole. Nothing queues new calls by now: the layer disconnects a
    // buffer before dropping it, or waits in its destructor for this thread
    // to end, and a stopped sink reads no more.
    QCoreApplication::removePostedEvents(this);
    if (d->sink) {
        d->sink->stop();
        delete std::exchange(d->sink, nullptr);
    }
    d->window.clear();
    close();
}

bool AudioBuffer::isSequential() const
{
    return true;
}

qint64 AudioBuffer::bytesAvailable() const
{
    qint64 const unread = d->unread();
    return QIODevice::bytesAvailable() + (d->stopping ? unread : qMax(unread, d->minimumLength));
}

QAudioFormat AudioBuffer::format() const
{
    return d->format;
}

double AudioBuffer::volume() const
{
    return d->volume;
}

bool AudioBuffer::isResting() const
{
    return d->restingSaid;
}

bool AudioBuffer::isStopping() const
{
    return d->stopping;
}

void AudioBuffer::openOutput()
{
    if (!d->sink) {
        d->sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), d->format, this);
        // A layer muted before its output existed stays muted.
        d->sink->setVolume(d->volume);
    }
    if (d->sink->state() != QAudio::StoppedState)
        return;
    // Unbuffered: what the sink asks for is what it gets from the window, so
    // a new slice is heard after the sink's own latency only.
    if (!isOpen())
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Left to itself, the sink asks the sound server for the buffer it was
    // granted last time, and the server grants less on every start until
    // nothing is ever written.
    qint64 const asked = AudioFormat::audioLengthUs(d->format, outputBufferUs);
    d->sink->setBufferSize(asked);
    d->handed = 0;
    d->soundEnd = 0;
    d->firstReadNs = 0;
    d->resting = false;
    d->restingSaid = false;
    d->sink->start(this);
    qint64 const granted = d->sink->bufferSize() > 0 ? d->sink->bufferSize() : asked;
    d->grantedBytes = granted;
    d->holdsNs = AudioFormat::audioDurationNs(d->format, qMax(asked, granted)) + deviceLatencyNs;
    d->restartOutput();
}

void AudioBuffer::start()
{
    // What still sounds of the last slice fades out as it would before the
    // next slice of a play.
    d->keepFadingRest();
    d->stopping = false;
    d->stopPosted = false;
    d->loopAt = -1;
    ++d->phase;
    // The output keeps running between plays: starting it again would open a
    // new stream on the sound server and lose its first moments of sound.
    openOutput();
}

void AudioBuffer::stop()
{
    d->reset();
}

void AudioBuffer::fadeOutAndStop()
{
    d->keepFadingRest();
    d->loopAt = -1;
    if (!d->stopping) {
        d->stopping = true;
        d->stopPosted = false;
    }
    emit readyRead();
}

void AudioBuffer::setVolume(double volume)
{
    d->volume = qBound(0.0, volume, 1.0);
    if (d->sink)
        d->sink->setVolume(d->volume);
}

void AudioBuffer::replaceBuffer(QByteArray const& pcm, qint64 pos, qint64 len, qint64 fadeInOutUs)
{
    ++d->slices;
    if (len < 0) {
        fadeOutAndStop();
        return;
    }
    d->loopAt = -1;
    d->loopPcm = QByteArray();
    qint64 const keep = d->place(pcm, pos, len, fadeInOutUs);
    d->sliceStart = d->handed + keep;
    d->sliceLength = len;
    d->heardNs = 0;
    d->checkRanDry();
    // A running output tells at once when the slice will be heard: the
    // picture need not wait for the sink's next read to learn it.
    d->tellHeard(this);
    emit readyRead();
}

void AudioBuffer::loopBuffer(QByteArray const& pcm, qint64 pos, qint64 len, qint64 fadeInOutUs)
{
    qint64 const frameBytes = qMax(1, d->format.bytesPerFrame());
    len -= len % frameBytes;
    if (len <= 0 || d->stopping)
        return;
    d->loopPcm = pcm;
    d->loopPos = pos;
    d->loopLength = len;
    d->loopFadeUs = fadeInOutUs;
    // A loop under way keeps the moment of its next pass.
    if (d->loopAt < 0)
        d->loopAt = d->sliceLength;
}

void AudioBuffer::Data::noteHeard(AudioBuffer* buffer)
{
    if (!sink)
        return;
    // The sink says how much of what it read has been played, its output's
    // own delay counted; it learns that from the sound server now and then.
    qint64 const now = steadyClockNs();
    qint64 const handedNs = AudioFormat::audioDurationNs(format, handed);
    if (now >= believedFromNs)
        output.feed(now, sink->processedUSecs() * 1000, handedNs);
    // Before the first play is asked for, the picture can learn how long its
    // sound will take.
    if (firstReadNs == 0)
        firstReadNs = now;
    if (firstReadNs > 0 && now - firstReadNs >= heldAheadAfterNs) {
        if (std::optional<qint64> const heard = output.heardAt(handedNs)) {
            firstReadNs = -1;
            emit buffer->heldAhead(*heard - now);
        }
    }
}

void AudioBuffer::Data::tellHeard(AudioBuffer* buffer)
{
    if (slices == 0)
        return;
    std::optional<qint64> const told =
        output.heardAt(AudioFormat::audioDurationNs(format, sliceStart));
    if (!told)
        return;
    qint64 const heard = *told;
    if (heardNs == 0 || std::abs(heard - heardNs) > heardToleranceNs) {
        heardNs = heard;
        emit buffer->sliceHeard(slices, heard);
    }
}

void AudioBuffer::Data::checkRanDry()
{
    std::optional<qint64> const heard = output.heardAt(AudioFormat::audioDurationNs(format, handed));
    if (heard && *heard < steadyClockNs() - ranDryAfterNs)
        restartOutput();
}

void AudioBuffer::Data::restartOutput()
{
    output.restart(holdsNs);
    flowingFrom = handed;
    if (resting || handed == 0)
        believedFromNs = steadyClockNs() + heldAheadAfterNs;
}

qint64 AudioBuffer::Data::readable(qint64 maxLen)
{
    if (unread() > 0 || loopAt >= 0 || stopping || !sink)
        return maxLen;
    qint64 const frameBytes = qMax(1, format.bytesPerFrame());
    qint64 const handedNs = AudioFormat::audioDurationNs(format, handed);
    std::optional<qint64> const heard = output.heardAt(handedNs);
    if (!heard) {
        // An output that says nothing of its timing rests once it has been
        // handed so much silence after the last sound that the server has
        // surely begun to play it; not before it could have said what it
        // holds ahead, had it answered.
        resting = handed - qMax(soundEnd, flowingFrom) >= 2 * grantedBytes
            && (firstReadNs < 0 || (firstReadNs > 0 && steadyClockNs() - firstReadNs >= restAfterNs));
        return resting ? 0 : maxLen;
    }
    // Until the server holds a whole buffer it may not play at all: a short
    // slice left alone in it would never be heard.
    if (handed - flowingFrom < grantedBytes)
        return maxLen;
    qint64 const now = steadyClockNs();
    qint64 const soundHeard = *heard - (handedNs - AudioFormat::audioDurationNs(format, soundEnd));
    // What it holds ahead is said first, as the sink reads.
    if (firstReadNs < 0 && soundHeard < now - restAfterNs) {
        resting = true;
        return 0;
    }
    // A few bytes now and then would have the sink ask again at once.
    qint64 const wanted = AudioFormat::audioLengthNs(format, idleAheadNs - (*heard - now));
    if (wanted < AudioFormat::audioLengthNs(format, leastTopUpNs))
        return 0;
    return std::min(wanted, maxLen - maxLen % frameBytes);
}

qint64 AudioBuffer::readData(char* data, qint64 maxLen)
{
    d->checkRanDry();
    d->resting = false;
    maxLen = d->readable(maxLen);
    d->restingSaid = d->resting;
    if (maxLen <= 0) {
        // The sink takes a read of nothing for its source's end, stops
        // asking and idles until told of more to read. Told at once from
        // here it would not hear it yet; told on the next turn, it asks
        // again a period later.
        if (!d->resting && !d->topUpPosted) {
            d->topUpPosted = true;
            QTimer::singleShot(0, this, [this] {
                d->topUpPosted = false;
                if (!d->resting)
                    emit readyRead();
            });
        }
        d->noteHeard(this);
        d->tellHeard(this);
        return 0;
    }
    bool ranOut = false;
    qint64 written = 0;
    while (written < maxLen) {
        qint64 count = maxLen - written;
        if (d->loopAt >= 0) {
            qint64 const due = d->sliceStart + d->loopAt - d->handed;
            if (due <= 0) {
                // Nothing of the pass before is left: each pass is as long
                // as the slice or pass it follows was asked to be.
                d->place(d->loopPcm, d->loopPos, d->loopLength, d->loopFadeUs);
                d->loopAt += d->loopLength;
                continue;
            }
            count = qMin(count, due);
        }
        qint64 const sound = d->readWindow(data + written, count);
        if (sound > 0)
            d->soundEnd = d->handed + sound;
        ranOut = sound < count;
        written += count;
        d->handed += count;
    }
    if (ranOut && d->stopping && !d->stopPosted) {
        d->stopPosted = true;
        QTimer::singleShot(0, this, [this, phase = d->phase] {
            if (phase == d->phase && d->stopping)
                stop();
        });
    }
    d->noteHeard(this);
    d->tellHeard(this);
    return maxLen;
}

qint64 AudioBuffer::writeData(char const* /*data*/, qint64 /*len*/)
{
    return 0;
}

} // namespace Model
