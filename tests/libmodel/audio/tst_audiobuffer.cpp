// The playback buffer: slices, fades and silence as the sink reads them, and
// a slice played through a real audio output.
#include "TestSupport.h"

#include "../media/SoundFixtures.h"
#include "MonitorRecording.h"
#include "audio/AudioBuffer.h"
#include "media/AudioFormat.h"

#include <QAudioSink>
#include <QMediaDevices>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>

#include <cmath>
#include <cstring>

using Model::AudioBuffer;

namespace {

QAudioFormat stereo48k()
{
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelConfig(QAudioFormat::ChannelConfigStereo);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

QByteArray pcm(QList<qint16> const& samples)
{
    QByteArray bytes(samples.size() * 2, '\0');
    std::memcpy(bytes.data(), samples.constData(), size_t(bytes.size()));
    return bytes;
}

QList<qint16> samples(QByteArray const& bytes)
{
    QList<qint16> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.constData(), size_t(out.size()) * 2);
    return out;
}

// count samples, each value(i).
template<typename F>
QByteArray block(int count, F value)
{
    QList<qint16> list(count);
    for (int i = 0; i < count; ++i)
        list[i] = value(i);
    return pcm(list);
}

QByteArray constant(int count, qint16 value)
{
    return block(count, [value](int) { return value; });
}

// A buffer opened for reading the way a sink reads it, without a sink.
struct OpenBuffer
{
    AudioBuffer buffer{stereo48k()};
    OpenBuffer() { buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    QByteArray read(qint64 bytes)
    {
        QByteArray out = buffer.read(bytes);
        [&] { QCOMPARE(out.size(), bytes); }();
        return out;
    }
};

// Counts the samples of sound, as against silence, that its sink has read,
// and the times it asked; keeps when it last read sound (steady clock).
class CountingBuffer : public AudioBuffer
{
public:
    using AudioBuffer::AudioBuffer;
    qint64 soundSamples = 0;
    qint64 reads = 0;
    qint64 lastSoundNs = 0;

protected:
    qint64 readData(char* data, qint64 maxLen) override
    {
        ++reads;
        qint64 const read = AudioBuffer::readData(data, maxLen);
        qint64 const before = soundSamples;
        for (qint64 i = 0; i + 1 < read; i += 2) {
            qint16 sample;
            std::memcpy(&sample, data + i, 2);
            soundSamples += sample != 0;
        }
        if (soundSamples > before)
            lastSoundNs = Model::steadyClockNs();
        return read;
    }
};

// Counts the times a sink stops. Its state changes also come from the sound
// server's thread (an underrun), so they reach the count queued.
struct StopWatch
{
    explicit StopWatch(QAudioSink* sink)
    {
        QObject::connect(sink, &QAudioSink::stateChanged, &receiver, [this](QAudio::State state) {
            count += state == QAudio::StoppedState;
        });
    }
    QObject receiver;
    int count = 0;
};

constexpr qint64 fadeUs = 1000; // 192 bytes, 96 samples at 48 kHz stereo
constexpr int fadeBytes = 192;

constexpr qint64 secondNs = 1000000000;

// The output comes to rest, by its own word, within 20 s, and stays at rest:
// its sink asks at most twice in the second of the steady clock that
// follows. The second is timed, not slept, and ends early once the sink has
// asked a third time, so a machine that turns the event loop late only
// lengthens the wait. False with the reads of that second in *reads, -1 if
// the output never rested.
bool rests(CountingBuffer const& buffer, qint64* reads)
{
    qint64 const untilNs = Model::steadyClockNs() + 20 * secondNs;
    auto const leftMs = [untilNs] {
        return int(qMax<qint64>(0, untilNs - Model::steadyClockNs()) / 1000000);
    };
    *reads = -1;
    while (leftMs() > 0) {
        if (!QTest::qWaitFor([&] { return buffer.isResting(); }, leftMs()))
            return false;
        qint64 const before = buffer.reads;
        qint64 const fromNs = Model::steadyClockNs();
        bool const timed = QTest::qWaitFor(
            [&] { return buffer.reads - before > 2 || Model::steadyClockNs() - fromNs >= secondNs; },
            leftMs());
        *reads = buffer.reads - before;
        if (timed && *reads <= 2)
            return true;
    }
    return false;
}

QString restFailure(qint64 reads)
{
    return reads < 0 ? QStringLiteral("the output never rested")
                     : QStringLiteral("%1 reads in the second after it rested").arg(reads);
}

} // namespace

class TestAudioBuffer : public QObject
{
    Q_OBJECT

private slots:
    void sampleConversions_data();
    void sampleConversions();
    void volumeIsClamped_data();
    void volumeIsClamped();
    void sliceWithoutFadeIsCopied();
    void sliceIsFadedInAndOut();
    void tinySliceGetsHalfItsLengthAsFade();
    void aLongSliceReadsWholeAndFadesAtItsEnd();
    void silenceBeforeTheSound();
    void sliceEntirelyOutsideTheSound_data();
    void sliceEntirelyOutsideTheSound();
    void newSliceFadesOutTheUnplayedRest();
    void startingPastTheEndKeepsTheFadingRest();
    void fadeOutAndStopPlaysTheRestThenStops();
    void negativeLengthFadesOutAndStops();
    void blockStaysValidAfterItsOwnerLetsGo();
    void loopPassesKeepTheirLength();
    void aLoopTakesNewBytesFromItsNextPass();
    void playsThroughTheDefaultOutput();
    void aRunningOutputTellsAtOnceWhenASliceIsHeard();
    void anIdleOutputHoldsLittleAhead();
    void everyStartFeedsTheSink();
    void anOutputAtRestAsksForNothing();
    void destroyedWithCallsStillQueued();
};

void TestAudioBuffer::sampleConversions_data()
{
    QTest::addColumn<double>("real");
    QTest::addColumn<int>("pcm");
    QTest::addColumn<double>("back");

    QTest::newRow("full scale") << 1.0 << 32767 << 32767.0 / 32768.0;
    QTest::newRow("negative full scale") << -1.0 << -32767 << -32767.0 / 32768.0;
    QTest::newRow("half") << 0.5 << 16383 << 16383.0 / 32768.0;
    QTest::newRow("truncated toward zero") << -0.00005 << -1 << -1.0 / 32768.0;
    QTest::newRow("zero") << 0.0 << 0 << 0.0;
}

void TestAudioBuffer::sampleConversions()
{
    QFETCH(double, real);
    QFETCH(int, pcm);
    QFETCH(double, back);
    QCOMPARE(int(Model::realToPcm(real)), pcm);
    QCOMPARE(Model::pcmToReal(qint16(pcm)), back);
    QCOMPARE(Model::pcmToReal(-32768), -1.0);
}

void TestAudioBuffer::volumeIsClamped_data()
{
    QTest::addColumn<double>("volume");
    QTest::addColumn<double>("stored");
    QTest::newRow("above 1") << 1.5 << 1.0;
    QTest::newRow("below 0") << -1.0 << 0.0;
    QTest::newRow("inside") << 0.25 << 0.25;
}

void TestAudioBuffer::volumeIsClamped()
{
    QFETCH(double, volume);
    QFETCH(double, stored);
    AudioBuffer buffer(stereo48k());
    buffer.setVolume(volume);
    QCOMPARE(buffer.volume(), stored);
}

void TestAudioBuffer::sliceWithoutFadeIsCopied()
{
    QByteArray const sound = block(4000, [](int i) { return qint16(i * 7 - 9000); });
    OpenBuffer b;
    QSignalSpy ready(&b.buffer, &QIODevice::readyRead);
    b.buffer.replaceBuffer(sound, 400, 2000, 0);
    QCOMPARE(ready.size(), 1);
    // While running, at least 50 ms are always offered.
    qint64 const minimum = AudioFormat::audioLengthUs(stereo48k(), 50000);
    QCOMPARE(b.buffer.bytesAvailable(), minimum);

    QCOMPARE(b.read(1000), sound.mid(400, 1000));
    QCOMPARE(b.read(1000), sound.mid(1400, 1000));
    // The window is used up: silence, and still the minimum on offer.
    QCOMPARE(b.read(500), QByteArray(500, '\0'));
    QCOMPARE(b.buffer.bytesAvailable(), minimum);
    QVERIFY(b.buffer.isOpen());
}

void TestAudioBuffer::sliceIsFadedInAndOut()
{
    qint16 const level = 20000;
    QByteArray const sound = constant(2000, level);
    OpenBuffer b;
    b.buffer.replaceBuffer(sound, 0, 1600, fadeUs);
    QList<qint16> const out = samples(b.read(1600 + 400));

    int const fadeSamples = fadeBytes / 2;
    for (int i = 0; i < fadeSamples; ++i) // byte offset q = 2i
        QCOMPARE(out.at(i), qint16(level * (2 * i) / fadeBytes));
    for (int i = fadeSamples; i < 800 - fadeSamples; ++i)
        QCOMPARE(out.at(i), level);
    for (int i = 800 - fadeSamples; i < 800; ++i) // distance to the end: 1600 - 2i
        QCOMPARE(out.at(i), qint16(level * (1600 - 2 * i) / fadeBytes));
    for (int i = 800; i < out.size(); ++i)
        QCOMPARE(out.at(i), qint16(0));
}

// A slice of several seconds, as a play asks for the rest of the sound, read
// in pieces of any size: every sample as in the sound but for the fades at
// its two ends; and cut short by the next slice, what was unplayed of it
// fades out first, wherever the reads had reached.
void TestAudioBuffer::aLongSliceReadsWholeAndFadesAtItsEnd()
{
    int const count = 48000 * 2 * 4; // 4 s
    QByteArray const sound = block(count, [](int i) { return qint16((i * 7) % 20000 + 1000); });
    QList<qint16> const in = samples(sound);
    int const fadeSamples = fadeBytes / 2;
    qint64 const pos = 2 * 1001;
    qint64 const len = 2 * (count - 3000);
    for (qint64 piece : {qint64(3838), qint64(777777)}) {
        OpenBuffer b;
        b.buffer.replaceBuffer(sound, pos, len, fadeUs);
        QByteArray heard;
        while (heard.size() < len + 400)
            heard += b.read(std::min<qint64>(piece, len + 400 - heard.size()));
        QList<qint16> const out = samples(heard);
        auto const at = [&](int i) { return in.at(int(pos / 2) + i); };
        for (int i = 0; i < fadeSamples; ++i)
            QCOMPARE(out.at(i), qint16(at(i) * (2 * i) / fadeBytes));
        int const last = int(len / 2);
        for (int i = fadeSamples; i < last - fadeSamples; ++i) {
            if (out.at(i) != at(i))
                QFAIL(qPrintable(QStringLiteral("sample %1 of %2, pieces of %3").arg(i).arg(last).arg(piece)));
        }
        for (int i = last - fadeSamples; i < last; ++i)
            QCOMPARE(out.at(i), qint16(at(i) * (2 * (last - i)) / fadeBytes));
        for (int i = last; i < out.size(); ++i)
            QCOMPARE(out.at(i), qint16(0));
    }

    // Cut short 1.5 s in: the next fade length of the first fades out under
    // the second's fade-in.
    OpenBuffer b;
    b.buffer.replaceBuffer(sound, pos, len, fadeUs);
    qint64 const cut = 2 * 72001;
    qint64 readSoFar = 0;
    while (readSoFar < cut)
        readSoFar += b.read(std::min<qint64>(3838, cut - readSoFar)).size();
    b.buffer.replaceBuffer(constant(4000, -8000), 0, 2000, fadeUs);
    QList<qint16> const out = samples(b.read(fadeBytes + 2000));
    for (int i = 0; i < fadeSamples; ++i)
        QCOMPARE(out.at(i), qint16(in.at(int((pos + cut) / 2) + i) * (fadeBytes - 2 * i) / fadeBytes));
    QCOMPARE(out.at(2 * fadeSamples), qint16(-8000));
}

// A slice of 10 bytes asked to fade over 50 ms fades over 5 bytes.
void TestAudioBuffer::tinySliceGetsHalfItsLengthAsFade()
{
    OpenBuffer b;
    b.buffer.replaceBuffer(constant(100, 1000), 0, 10, 50000);
    // In: 1000 × {0, 2, 4} / 5; out: 1000 × min(10 − p, 5) / 5 for p = 4, 6, 8,
    // applied on top of the fade-in where both meet.
    QCOMPARE(samples(b.read(12)), (QList<qint16>{0, 400, 800, 800, 400, 0}));
}

void TestAudioBuffer::silenceBeforeTheSound()
{
    QByteArray const sound = block(1000, [](int i) { return qint16(1000 + i); });
    OpenBuffer b;
    b.buffer.replaceBuffer(sound, -400, 1200, 0);
    QByteArray const out = b.read(1200);
    QCOMPARE(out.left(400), QByteArray(400, '\0'));
    QCOMPARE(out.mid(400), sound.left(800));
}

void TestAudioBuffer::sliceEntirelyOutsideTheSound_data()
{
    QTest::addColumn<qint64>("pos");
    QTest::addColumn<qint64>("len");
    QTest::newRow("past the end") << qint64(2400) << qint64(800);
    QTest::newRow("right at the end") << qint64(2000) << qint64(800);
    QTest::newRow("before the start, shorter than the gap") << qint64(-4000) << qint64(800);
    QTest::newRow("empty") << qint64(100) << qint64(0);
}

void TestAudioBuffer::sliceEntirelyOutsideTheSound()
{
    QFETCH(qint64, pos);
    QFETCH(qint64, len);
    OpenBuffer b;
    b.buffer.replaceBuffer(constant(1000, 5000), pos, len, fadeUs);
    QCOMPARE(b.read(1000), QByteArray(1000, '\0'));
    QVERIFY(b.buffer.isOpen());
    QVERIFY(!b.buffer.isStopping());
}

// Two slices in a row: the unplayed part of the first, at most one fade
// length of it, fades out before the second fades in.
void TestAudioBuffer::newSliceFadesOutTheUnplayedRest()
{
    qint16 const first = 16000;
    qint16 const second = -8000;
    OpenBuffer b;
    b.buffer.replaceBuffer(constant(4000, first), 0, 4000, fadeUs);
    b.read(1000); // 3000 unplayed bytes, more than one fade length
    b.buffer.replaceBuffer(constant(4000, second), 0, 2000, fadeUs);

    QList<qint16> const out = samples(b.read(fadeBytes + 2000));
    int const fadeSamples = fadeBytes / 2;
    for (int i = 0; i < fadeSamples; ++i) // kept byte p = 2i of k = fadeBytes
        QCOMPARE(out.at(i), qint16(first * (fadeBytes - 2 * i) / fadeBytes));
    for (int i = 0; i < fadeSamples; ++i)
        QCOMPARE(out.at(fadeSamples + i), qint16(second * (2 * i) / fadeBytes));
    QCOMPARE(out.at(2 * fadeSamples), second);
}

// Playback started past the end of the sound while the previous slice still
// plays: the kept rest fades out, then silence; the window never shrinks
// below what it keeps.
void TestAudioBuffer::startingPastTheEndKeepsTheFadingRest()
{
    qint16 const level = 12000;
    QByteArray const sound = constant(2000, level);
    OpenBuffer b;
    b.buffer.replaceBuffer(sound, 0, 4000, fadeUs);
    b.read(400);
    b.buffer.replaceBuffer(sound, 4000 + 9600, 96000, fadeUs);

    QList<qint16> const out = samples(b.read(4000));
    int const fadeSamples = fadeBytes / 2;
    QCOMPARE(out.at(0), level);
    for (int i = 1; i < fadeSamples; ++i) {
        QVERIFY(out.at(i) < out.at(i - 1));
        QVERIFY(out.at(i) > 0);
    }
    for (int i = fadeSamples; i < out.size(); ++i)
        QCOMPARE(out.at(i), qint16(0));
}

void TestAudioBuffer::fadeOutAndStopPlaysTheRestThenStops()
{
    qint16 const level = 10000;
    OpenBuffer b;
    b.buffer.replaceBuffer(constant(4000, level), 0, 8000, fadeUs);
    b.read(2000);
    b.buffer.fadeOutAndStop();
    QVERIFY(b.buffer.isStopping());
    // No 50 ms minimum any more: only the faded rest is on offer.
    QCOMPARE(b.buffer.bytesAvailable(), qint64(fadeBytes));

    QList<qint16> const out = samples(b.read(fadeBytes + 800));
    QCOMPARE(out.at(0), level); // × k / fade, k = fade
    QVERIFY(out.at(fadeBytes / 2 - 1) < level / 10);
    for (int i = fadeBytes / 2; i < out.size(); ++i)
        QCOMPARE(out.at(i), qint16(0));
    QCOMPARE(b.buffer.bytesAvailable(), qint64(0));

    // The read that ran dry posted the stop: the buffer goes back to offering
    // silence to a sink that keeps running.
    b.read(100);
    QVERIFY(b.buffer.isStopping());
    QTRY_VERIFY(!b.buffer.isStopping());
    QVERIFY(b.buffer.isOpen());
    QCOMPARE(b.buffer.bytesAvailable(), AudioFormat::audioLengthUs(stereo48k(), 50000));
    QCOMPARE(b.read(100), QByteArray(100, '\0'));
}

void TestAudioBuffer::negativeLengthFadesOutAndStops()
{
    OpenBuffer b;
    b.buffer.replaceBuffer(constant(4000, 3000), 0, 8000, fadeUs);
    b.buffer.replaceBuffer(constant(4000, 3000), 0, -4, fadeUs);
    QVERIFY(b.buffer.isStopping());
    QCOMPARE(b.buffer.bytesAvailable(), qint64(fadeBytes));
}

// A queued slice holds its own reference to the PCM it plays.
void TestAudioBuffer::blockStaysValidAfterItsOwnerLetsGo()
{
    QByteArray const original = block(2000, [](int i) { return qint16(i * 3); });
    auto owner = std::make_unique<QByteArray>(original);
    owner->detach();

    QObject sender;
    OpenBuffer b;
    QMetaObject::invokeMethod(&b.buffer, "replaceBuffer", Qt::QueuedConnection,
                              Q_ARG(QByteArray, *owner), Q_ARG(qint64, 0), Q_ARG(qint64, 4000),
                              Q_ARG(qint64, 0));
    owner->fill('\x55');
    owner.reset();
    QCoreApplication::processEvents();
    QCOMPARE(b.read(4000), original);
}

// A looping slice: each pass begins exactly as long after the one before as
// that one was asked to last, also where the sound ended early, whatever the
// sizes of the reads; a stop ends the loop.
void TestAudioBuffer::loopPassesKeepTheirLength()
{
    QByteArray const sound = block(4000, [](int i) { return qint16(i * 7 - 9000); });
    OpenBuffer b;
    b.buffer.replaceBuffer(sound, 7000, 2000, 0); // only 1000 bytes of it are sound
    b.buffer.loopBuffer(sound, 400, 1200, 0);
    QByteArray const expected = sound.mid(7000, 1000) + QByteArray(1000, '\0') + sound.mid(400, 1200)
                                + sound.mid(400, 1200) + sound.mid(400, 1200);
    QByteArray heard;
    while (heard.size() < expected.size())
        heard += b.read(std::min<qint64>(700, expected.size() - heard.size()));
    QCOMPARE(heard, expected);

    b.buffer.fadeOutAndStop();
    b.read(1200);
    QCOMPARE(b.read(1200), QByteArray(1200, '\0'));
}

// New bytes for a loop under way, as a change of the sound's offset sends
// them: the pass under way plays on, and the passes after it play the new
// bytes, as long as before and when they were due.
void TestAudioBuffer::aLoopTakesNewBytesFromItsNextPass()
{
    QByteArray const sound = block(4000, [](int i) { return qint16(i * 7 - 9000); });
    OpenBuffer b;
    b.buffer.replaceBuffer(sound, 0, 1000, 0);
    b.buffer.loopBuffer(sound, 400, 1200, 0);
    QByteArray heard = b.read(1000 + 600);
    b.buffer.loopBuffer(sound, 2000, 1200, 0);
    heard += b.read(600 + 1200 + 1200);
    QCOMPARE(heard, sound.mid(0, 1000) + sound.mid(400, 1200) + sound.mid(2000, 1200)
                        + sound.mid(2000, 1200));
}

// A slice played through a real sink on the default output: the sink becomes
// active and consumes the sound, and goes on playing silence for a moment
// once fadeOutAndStop has let the rest fade out.
void TestAudioBuffer::playsThroughTheDefaultOutput()
{
    QVERIFY2(!QMediaDevices::defaultAudioOutput().isNull(), "no default audio output");

    QByteArray const sound = block(48000 * 2 * 3 / 10, [](int i) {
        return qint16(8000 * std::sin(2 * 3.14159265358979323846 * 440 * (i / 2) / 48000.0));
    });
    AudioBuffer buffer(stereo48k());
    buffer.setVolume(0.5);
    buffer.openOutput();
    auto* const sink = buffer.findChild<QAudioSink*>();
    QVERIFY(sink);
    QCOMPARE(sink->volume(), 0.5);
    // Opening the output starts it: the first play finds it running.
    QTRY_COMPARE(sink->state(), QAudio::ActiveState);
    StopWatch stops(sink);

    // A busy machine may let the sound server run dry for a moment even
    // though every read is served in full: the sink then reports an underrun
    // and idles until its next read. That is no failure of the output.
    auto const healthy = [sink] {
        return sink->error() == QAudio::NoError || sink->error() == QAudio::UnderrunError;
    };

    buffer.start();
    QVERIFY(buffer.isOpen());
    buffer.replaceBuffer(sound, 0, sound.size(), 8000);
    QVERIFY(healthy());
    qint64 const startedAt = sink->processedUSecs();
    // 300 ms of sound, then silence: the sink stays open, idle between
    // the top-ups of its little silence, then at rest.
    QTRY_VERIFY_WITH_TIMEOUT(sink->processedUSecs() >= startedAt + 300000, 5000);
    QVERIFY(sink->state() != QAudio::StoppedState);

    buffer.fadeOutAndStop();
    QTRY_VERIFY(!buffer.isStopping());
    QVERIFY(buffer.isOpen());
    qint64 const stoppedAt = sink->processedUSecs();
    QTRY_VERIFY_WITH_TIMEOUT(sink->processedUSecs() >= stoppedAt + 100000, 5000);
    QVERIFY(healthy());
    QCOMPARE(stops.count, 0);
}

// Once the output has run a moment, it says what it holds ahead, and a new
// slice says when it will be heard as it is placed, before the sink reads
// it: a play's picture can wait for its sound from the start.
void TestAudioBuffer::aRunningOutputTellsAtOnceWhenASliceIsHeard()
{
    QVERIFY2(!QMediaDevices::defaultAudioOutput().isNull(), "no default audio output");

    QByteArray const sound = constant(48000 * 2, 6000);
    AudioBuffer buffer(stereo48k());
    QSignalSpy heard(&buffer, &AudioBuffer::sliceHeard);
    QSignalSpy held(&buffer, &AudioBuffer::heldAhead);
    buffer.openOutput();
    QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 10000);
    qint64 const heldMs = held.first().at(0).toLongLong() / 1000000;
    QVERIFY2(heldMs > -1000 && heldMs < 1000, qPrintable(QString::number(heldMs)));

    buffer.start();
    buffer.replaceBuffer(sound, 0, 9600, 8000);
    QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), 10000);
    QCOMPARE(heard.last().at(0).toULongLong(), quint64(1));

    heard.clear();
    qint64 const askedNs = Model::steadyClockNs();
    buffer.start();
    buffer.replaceBuffer(sound, 0, 9600, 8000);
    QCOMPARE(heard.size(), 1);
    QCOMPARE(heard.first().at(0).toULongLong(), quint64(2));
    qint64 const afterMs = (heard.first().at(1).toLongLong() - askedNs) / 1000000;
    QVERIFY2(afterMs > -1000 && afterMs < 1000, qPrintable(QString::number(afterMs)));
    buffer.fadeOutAndStop();
}

// While sound plays the output holds its whole buffer ahead of the
// listener, for a busy machine's sake; while it plays silence after a sound
// it holds only a little, so that a play is heard soon after it is asked for. The times are
// the output's own word; a thread kept from reading lets the output run dry
// and fill again, so each is taken once the output has settled, and retried.
void TestAudioBuffer::anIdleOutputHoldsLittleAhead()
{
    QVERIFY2(!QMediaDevices::defaultAudioOutput().isNull(), "no default audio output");

    QByteArray const sound = constant(48000 * 2 * 4, 6000);
    CountingBuffer buffer(stereo48k());
    QSignalSpy heard(&buffer, &AudioBuffer::sliceHeard);
    QSignalSpy held(&buffer, &AudioBuffer::heldAhead);
    buffer.openOutput();
    auto* const sink = buffer.findChild<QAudioSink*>();
    QVERIFY(sink);
    QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 10000);
    qint64 const heldNs = held.first().at(0).toLongLong();
    // When a slice placed now is heard, by the output's word; -1 if unsaid.
    auto const placedHeardAfterMs = [&] {
        heard.clear();
        qint64 const askedNs = Model::steadyClockNs();
        buffer.start();
        buffer.replaceBuffer(sound, 0, sound.size(), 8000);
        return heard.isEmpty() ? qint64(-1) : (heard.last().at(1).toLongLong() - askedNs) / 1000000;
    };
    qint64 playing = -1;
    qint64 idle = -1;
    for (int attempt = 0; attempt < 10 && !(idle >= 0 && playing >= 0 && 2 * idle < playing); ++attempt) {
        // Sound plays: the sink has read a whole buffer of it, and the
        // output has said when it is heard.
        heard.clear();
        qint64 const soundBefore = buffer.soundSamples;
        buffer.start();
        buffer.replaceBuffer(sound, 0, sound.size(), 8000);
        bool const full = QTest::qWaitFor(
            [&] { return !heard.isEmpty() && buffer.soundSamples - soundBefore >= sink->bufferSize() / 2; },
            10000);
        playing = full ? placedHeardAfterMs() : -1;
        buffer.stop();
        // Silence plays: the last sound read has been heard, as far as the
        // output holds ahead, and it holds only silence.
        QTest::qWaitFor([&] { return Model::steadyClockNs() >= buffer.lastSoundNs + heldNs; }, 10000);
        idle = placedHeardAfterMs();
        buffer.stop();
    }
    QVERIFY2(playing >= 0 && idle >= 0 && 2 * idle < playing,
             qPrintable(QStringLiteral("heard %1 ms after a start in silence, %2 ms after one while "
                                       "sound plays (the output holds %3 ms ahead)")
                            .arg(idle)
                            .arg(playing)
                            .arg(heldNs / 1000000)));
}

// Plays started again and again, as the animator does, in every way the
// program starts sound: a play, a loop wrapping while the sound still plays,
// a play resumed from the middle, and scrubbed frames; once with the audio
// thread held up long enough for the sound server to run dry. Every start is
// read by the sink in full, the sink's buffer never shrinks and the output
// is never restarted.
void TestAudioBuffer::everyStartFeedsTheSink()
{
    QVERIFY2(!QMediaDevices::defaultAudioOutput().isNull(), "no default audio output");

    // 1 s of a steady level: every sample of a slice but the first of its
    // fade-in is sound.
    QByteArray const sound = constant(48000 * 2, 6000);
    qint64 const frameBytes = 48000 * 4 / 12; // one frame at 12 fps
    CountingBuffer buffer(stereo48k());
    buffer.openOutput();
    auto* const sink = buffer.findChild<QAudioSink*>();
    QVERIFY(sink);
    StopWatch stops(sink);
    qsizetype bufferSize = -1;

    enum Start { Play, Wrap, Resume, Scrub, Stalled };
    QList<Start> const starts{Play,   Play, Wrap,  Play, Scrub, Resume, Play,    Wrap,
                              Scrub, Play, Play,  Resume, Scrub, Play, Stalled, Play};
    for (int i = 0; i < starts.size(); ++i) {
        Start const kind = starts.at(i);
        qint64 const pos = kind == Resume ? 3 * frameBytes : 0;
        qint64 const len = kind == Scrub ? frameBytes : 4 * frameBytes;
        qint64 const heardBefore = buffer.soundSamples;
        buffer.start();
        buffer.replaceBuffer(sound, pos, len, 8000);
        if (kind == Stalled)
            QThread::msleep(400);
        qint64 const processedBefore = sink->processedUSecs();
        // All of the slice, faded in and out, reaches the sink.
        QTRY_VERIFY2_WITH_TIMEOUT(buffer.soundSamples - heardBefore >= len / 2 - 2,
                                  qPrintable(QStringLiteral("start %1: %2 of %3 samples read")
                                                 .arg(i)
                                                 .arg(buffer.soundSamples - heardBefore)
                                                 .arg(len / 2)),
                                  10000);
        QTRY_VERIFY_WITH_TIMEOUT(sink->processedUSecs() > processedBefore, 10000);
        if (bufferSize < 0)
            bufferSize = sink->bufferSize();
        QVERIFY2(sink->bufferSize() >= bufferSize,
                 qPrintable(QStringLiteral("start %1: buffer %2 after %3")
                                .arg(i)
                                .arg(sink->bufferSize())
                                .arg(bufferSize)));
        // A wrap starts the next slice while this one is still playing.
        if (i + 1 < starts.size() && starts.at(i + 1) != Wrap)
            buffer.fadeOutAndStop();
    }
    QCOMPARE(stops.count, 0);
}

// Once its sound has been heard a while, the output rests: the sink asks for
// nothing. A slice wakes it, and is heard whole, a short one, that the sound
// server would wait with for a fuller buffer, as much as a long one; then the
// output rests again. Heard means recorded from the output's monitor, not
// taken on the output's word, which after a rest goes by its timing of
// before.
void TestAudioBuffer::anOutputAtRestAsksForNothing()
{
    QVERIFY2(!QMediaDevices::defaultAudioOutput().isNull(), "no default audio output");
    MonitorRecording recording;
    QVERIFY2(recording.start(), "nothing is recorded from the output's monitor");

    double const amplitude = 0.5;
    double const hz = 1000.0;
    QByteArray const tone = block(48000 * 2, [&](int i) {
        return SoundFixtures::sine(i / 2, 48000, hz, amplitude);
    });
    CountingBuffer buffer(stereo48k());
    buffer.openOutput();
    auto* const sink = buffer.findChild<QAudioSink*>();
    QVERIFY(sink);
    StopWatch stops(sink);

    qint64 reads = 0;
    for (int ms : {80, 500}) {
        QVERIFY2(rests(buffer, &reads), qPrintable(restFailure(reads)));
        qint64 const mark = recording.size();
        buffer.start();
        buffer.replaceBuffer(tone, 0, AudioFormat::audioLengthUs(stereo48k(), ms * 1000), 2000);
        QTRY_VERIFY2_WITH_TIMEOUT(recording.toneMs(mark, 5000, amplitude, hz) >= ms * 8 / 10,
                                  qPrintable(QStringLiteral("%1 of %2 ms heard")
                                                 .arg(recording.toneMs(mark, 5000, amplitude, hz))
                                                 .arg(ms)),
                                  10000);
        buffer.fadeOutAndStop();
    }
    QVERIFY2(rests(buffer, &reads), qPrintable(restFailure(reads)));
    QCOMPARE(stops.count, 0);
}

// A running buffer deleted while calls to it are still queued: deleting its
// sink spins the event loop, and none of those calls may reach the buffer
// being torn down. The sink is stopped and goes with the buffer.
void TestAudioBuffer::destroyedWithCallsStillQueued()
{
    QVERIFY2(!QMediaDevices::defaultAudioOutput().isNull(), "no default audio output");

    QByteArray const sound = constant(48000, 3000);
    auto* const buffer = new AudioBuffer(stereo48k());
    buffer->start();
    buffer->replaceBuffer(sound, 0, sound.size(), 8000);
    QPointer<QAudioSink> const sink = buffer->findChild<QAudioSink*>();
    QVERIFY(sink);
    QTRY_COMPARE(sink->state(), QAudio::ActiveState);
    QList<QAudio::State> states;
    QObject watcher;
    connect(sink, &QAudioSink::stateChanged, &watcher,
            [&states](QAudio::State state) { states.append(state); });

    QMetaObject::invokeMethod(buffer, &AudioBuffer::start, Qt::QueuedConnection);
    QMetaObject::invokeMethod(buffer, "replaceBuffer", Qt::QueuedConnection,
                              Q_ARG(QByteArray, sound), Q_ARG(qint64, 0),
                              Q_ARG(qint64, sound.size()), Q_ARG(qint64, 8000));
    QMetaObject::invokeMethod(buffer, &AudioBuffer::fadeOutAndStop, Qt::QueuedConnection);
    QMetaObject::invokeMethod(buffer, &AudioBuffer::stop, Qt::QueuedConnection);
    delete buffer;

    QVERIFY(sink.isNull());
    QVERIFY(states.contains(QAudio::StoppedState));
}

QUILLMERE_TEST_MAIN(TestAudioBuffer)
#include "tst_audiobuffer.moc"
