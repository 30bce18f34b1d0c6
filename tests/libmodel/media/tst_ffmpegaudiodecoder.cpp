// Decoding sound files from memory into 16-bit stereo PCM.
#include "TestSupport.h"

#include "SoundFixtures.h"
#include "audio/AudioLayer.h"
#include "audio/PlainWave.h"
#include "media/AudioFormat.h"
#include "media/FfmpegAudioDecoder.h"

#include <QBuffer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstring>

using namespace SoundFixtures;

namespace {

// Only the sample format and the stereo layout are asked for; the rate is left unset, so a decoded
// rate must come from the input, and unreadableInput checks that a file that never opens leaves
// this unset rate in place.
QAudioFormat wantedFormat()
{
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Int16);
    format.setChannelConfig(QAudioFormat::ChannelConfigStereo);
    return format;
}

// Collects what one decode produced: the PCM and the final format, plus every emission of the
// decoder's signals, so a test can check that finished and formatChanged came once and how
// duration and position moved.
struct DecodeRun
{
    QByteArray pcm;
    QAudioFormat format;
    int finishedCount = 0;
    int formatChanges = 0;
    QList<qint64> durations;
    QList<qint64> positions;
};

// Decodes what the device holds the way the audio layer does: post start,
// run a local loop until finished. Waits a little longer afterwards so that a
// second finished would be seen.
DecodeRun decode(QIODevice* device)
{
    DecodeRun run;
    FfmpegAudioDecoder decoder(device);
    decoder.setAudioFormat(wantedFormat());
    QEventLoop loop;
    // Every finished is counted, not only the first: the connection outlives loop.quit(), so a
    // second emission during the later wait raises the count above 1 and fails the tests that
    // compare it with 1.
    QObject::connect(&decoder, &FfmpegAudioDecoder::finished, &loop, [&] {
        ++run.finishedCount;
        loop.quit();
    });
    QObject::connect(&decoder, &FfmpegAudioDecoder::formatChanged, &loop,
                     [&] { ++run.formatChanges; });
    QObject::connect(&decoder, &FfmpegAudioDecoder::durationMsChanged, &loop,
                     [&](qint64 ms) { run.durations.append(ms); });
    QObject::connect(&decoder, &FfmpegAudioDecoder::positionMsChanged, &loop,
                     [&](qint64 ms) { run.positions.append(ms); });
    // Posting start instead of calling it makes it run inside loop.exec(); a finished emitted
    // straight from start would call quit() before exec() began, which has no effect, and the loop
    // would then sit until the timeout.
    QTimer::singleShot(0, &decoder, &FfmpegAudioDecoder::start);
    // A decoder that never finishes ends the loop after 60 s with finishedCount still 0, so the
    // test fails instead of hanging.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    // qWait keeps processing events for 20 ms, so a late second finished, formatChanged or
    // position is recorded before the run is read out.
    QTest::qWait(20);
    run.format = decoder.audioFormat();
    run.pcm = std::move(decoder.outputBuffer());
    return run;
}

DecodeRun decode(QByteArray const& bytes)
{
    // The buffer lives on this stack frame, so it outlasts the decoder made inside the inner
    // decode call, which reads it while the loop runs.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return decode(&buffer);
}

// A chunk of a RIFF file, padded to an even size as the format asks.
QByteArray chunk(char const* id, QByteArray const& body, quint32 claimed = 0)
{
    // Example: chunk("junk", "x") gives the id, the size 1 in little-endian, the byte x and one
    // pad byte, 10 bytes in all; the size field keeps the unpadded length.
    QByteArray out(id, 4);
    // A non-zero claimed size replaces the real one, so a row can state more data than follows;
    // zero cannot be claimed this way.
    appendLE32(out, claimed ? claimed : quint32(body.size()));
    out += body;
    if (body.size() % 2)
        out += '\0';
    return out;
}

QByteArray riffWave(QByteArray const& chunks)
{
    QByteArray out("RIFF");
    // The RIFF size counts the WAVE tag and the chunks, but not the 8 bytes of RIFF id and size
    // before it.
    appendLE32(out, quint32(4 + chunks.size()));
    return out + "WAVE" + chunks;
}

QByteArray formatBody(quint16 tag, int channels, int rate, int bits, int extra = -1)
{
    // Bytes 20 to 35 of a canonical header are the 16-byte fmt body, because RIFF, its size, WAVE,
    // fmt and the fmt size take the first 20.
    QByteArray const header = wavHeader(tag, channels, rate, bits, 0);
    QByteArray body = header.mid(20, 16);
    // A non-negative extra appends a 16-bit extension size and that many filler bytes; with extra
    // 3 the body is 21 bytes, which chunk then pads to 22.
    if (extra >= 0) {
        appendLE16(body, quint16(extra));
        body += QByteArray(extra, 'x');
    }
    return body;
}

qint16 sampleAt(QByteArray const& pcm, qint64 frame, int channel)
{
    qint16 value;
    // Frames are interleaved 16-bit stereo, 4 bytes each, so frame 10, channel 1 starts at byte
    // 42. memcpy reads the sample without needing an aligned qint16 pointer, in host byte order.
    std::memcpy(&value, pcm.constData() + frame * 4 + channel * 2, 2);
    return value;
}

// Bytes that can only be read in order, like a pipe.
class SequentialDevice : public QIODevice
{
public:
    explicit SequentialDevice(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }
    // Reporting itself sequential makes the decoder read without seeking, as it would from a pipe,
    // while the bytes stay those of the file.
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        // Adds what QIODevice has already buffered but not yet handed out, since readData has
        // moved m_offset past those bytes.
        return m_bytes.size() - m_offset + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 maxLen) override
    {
        // At the end count is 0, so readData returns 0 rather than an error.
        qint64 const count = qMin(maxLen, m_bytes.size() - m_offset);
        std::memcpy(data, m_bytes.constData() + m_offset, size_t(count));
        m_offset += count;
        return count;
    }
    qint64 writeData(char const*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_offset = 0;
};

// Fails every read after the first limit bytes.
class FailingBuffer : public QBuffer
{
public:
    // Reads succeed up to this many bytes; a test sets it before opening the device.
    qint64 limit = 0;

protected:
    qint64 readData(char* data, qint64 maxLen) override
    {
        // Once the position reaches the limit, every read reports an error.
        if (pos() >= limit)
            return -1;
        // Clamping makes the last good read end exactly at the limit: with limit 6044 and the
        // position at 6000, a request for 4096 bytes gets 44.
        return QBuffer::readData(data, qMin(maxLen, limit - pos()));
    }
};

// The two channels carry different pitches and levels, so swapped or mixed channels would not
// compare equal to the source.
qint16 leftTone(int frame)
{
    return sine(frame, 44100, 440.0, 0.5);
}

qint16 rightTone(int frame)
{
    return sine(frame, 44100, 660.0, 0.25);
}

} // namespace

class TestFfmpegAudioDecoder : public QObject
{
    Q_OBJECT

private slots:
    void decodesToStereo16_data();
    void decodesToStereo16();
    void stereoPcmPassesUnchanged();
    void monoIsCopiedToBothChannels();
    void aPlainWaveIsReadAsTheDecoderReadsIt_data();
    void aPlainWaveIsReadAsTheDecoderReadsIt();
    void matchesTheFfmpegTool_data();
    void matchesTheFfmpegTool();
    void skipsStreamsThatAreNotSound();
    void unreadableInput_data();
    void unreadableInput();
    void keepsWhatWasReadBeforeTheDataEnds_data();
    void keepsWhatWasReadBeforeTheDataEnds();
    void progressFollowsTheDecodedLength();
    void stopWhileAStepIsPendingFinishesOnce();
    void stopBeforeStartFinishes();

private:
    // Holds the files the ffmpeg tool encodes for the data rows; it is removed with the test
    // object, and each user checks isValid first.
    QTemporaryDir m_folder;
};

void TestFfmpegAudioDecoder::decodesToStereo16_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<qint64>("frames");

    // A failed check here ends the data function, so no rows are added.
    QVERIFY(m_folder.isValid());
    QDir const folder(m_folder.path());
    QString error;

    QTest::newRow("wav 16-bit stereo 44.1 kHz")
        << wav16(44100, 2, 22050, [](int f, int c) { return c ? rightTone(f) : leftTone(f); })
        << 44100 << qint64(22050);
    QTest::newRow("wav 16-bit mono 22.05 kHz")
        << wav16(22050, 1, 11025, [](int f, int) { return sine(f, 22050, 300.0, 0.5); }) << 22050
        << qint64(11025);
    QTest::newRow("wav 16-bit 5.1 48 kHz")
        << wav16(48000, 6, 4800, [](int f, int c) { return sine(f, 48000, 200.0 * (c + 1), 0.3); })
        << 48000 << qint64(4800);
    // 8001 frames at 8 kHz give 1000125 µs, a length that is not a whole number of milliseconds.
    QTest::newRow("wav 16-bit 3 channels 8 kHz")
        << wav16(8000, 3, 8001, [](int f, int c) { return sine(f, 8000, 100.0 * (c + 1), 0.3); })
        << 8000 << qint64(8001);
    // 8-bit WAV samples are unsigned around 128; 0xC0 sits 64 above it, a constant level that
    // clears the loudness check once widened to 16 bits.
    QByteArray eightBit = wavHeader(pcmTag, 1, 11025, 8, 1000);
    eightBit.append(QByteArray(1000, char(0xC0)));
    QTest::newRow("wav 8-bit mono") << eightBit << 11025 << qint64(1000);
    // 3200 stereo frames of 4-byte floats give 3200 * 8 data bytes; even indices are the left
    // channel at 0.5, odd ones the right at -0.25.
    QByteArray floats = wavHeader(floatTag, 2, 32000, 32, 3200 * 8);
    for (int i = 0; i < 3200 * 2; ++i) {
        float const value = (i % 2) ? -0.25f : 0.5f;
        quint32 bits;
        // memcpy takes the float's bit pattern unchanged so that appendLE32 can store it.
        std::memcpy(&bits, &value, sizeof bits);
        appendLE32(floats, bits);
    }
    QTest::newRow("wav float stereo 32 kHz") << floats << 32000 << qint64(3200);

    QByteArray const monoMp3 = encode(
        wav16(44100, 1, 22050, [](int f, int) { return sine(f, 44100, 440.0, 0.5); }), folder,
        QStringLiteral("mono.mp3"), {"-c:a", "libmp3lame", "-b:a", "64k"}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(monoMp3.size() < 16384);
    // The expected length is the source's 22050 frames, so the decoded MP3 must come out exactly
    // as long as the sound it was made from.
    QTest::newRow("mp3 mono 44.1 kHz") << monoMp3 << 44100 << qint64(22050);

    QByteArray const stereoMp3 = encode(
        wav16(48000, 2, 14400, [](int f, int c) { return sine(f, 48000, c ? 500.0 : 250.0, 0.4); }),
        folder, QStringLiteral("stereo.mp3"), {"-c:a", "libmp3lame", "-b:a", "96k"}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTest::newRow("mp3 stereo 48 kHz") << stereoMp3 << 48000 << qint64(14400);
}

// Every input ends as interleaved 16-bit stereo at its own rate, exactly as
// long as the source.
void TestFfmpegAudioDecoder::decodesToStereo16()
{
    QFETCH(QByteArray, file);
    QFETCH(int, sampleRate);
    QFETCH(qint64, frames);

    DecodeRun const run = decode(file);
    QCOMPARE(run.finishedCount, 1);
    QCOMPARE(run.format.sampleFormat(), QAudioFormat::Int16);
    QCOMPARE(run.format.channelCount(), 2);
    QCOMPARE(run.format.channelConfig(), QAudioFormat::ChannelConfigStereo);
    QCOMPARE(run.format.sampleRate(), sampleRate);
    QCOMPARE(run.formatChanges, 1);
    QCOMPARE(qint64(run.pcm.size()), frames * 4);
    // Integer microseconds: 22050 frames at 44100 Hz give 500000 µs; 8001 frames at 8000 Hz give
    // 1000125.
    qint64 const expectedUs = frames * 1000000 / sampleRate;
    QCOMPARE(AudioFormat::audioDurationUs(run.format, run.pcm.size()), expectedUs);

    // Real sound, not silence, came out.
    int loudest = 0;
    // Only the left channel is scanned, so a mono source must have reached it.
    for (qint64 f = 0; f < frames; ++f)
        loudest = qMax(loudest, qAbs(int(sampleAt(run.pcm, f, 0))));
    QVERIFY(loudest > 3000);

    // The stream's duration is announced once, the position ends at the length.
    QCOMPARE(run.durations.size(), 1);
    // The announced duration may differ from the decoded length by up to 60 ms; the final position
    // below must be exact.
    QVERIFY2(qAbs(run.durations.first() - expectedUs / 1000) <= 60,
             qPrintable(QString::number(run.durations.first())));
    QVERIFY(!run.positions.isEmpty());
    // expectedUs / 1000 truncates, so 1000125 µs expects 1000 ms.
    QCOMPARE(run.positions.last(), expectedUs / 1000);
}

void TestFfmpegAudioDecoder::stereoPcmPassesUnchanged()
{
    QByteArray const file =
        wav16(44100, 2, 30000, [](int f, int c) { return c ? rightTone(f) : leftTone(f); });
    DecodeRun const run = decode(file);
    // wavSamples gives the source's sample bytes, which must come out unchanged.
    QCOMPARE(run.pcm, wavSamples(file));

    // The same from a device that cannot seek.
    SequentialDevice pipe(file);
    pipe.open(QIODevice::ReadOnly);
    DecodeRun const piped = decode(&pipe);
    QCOMPARE(piped.finishedCount, 1);
    QCOMPARE(piped.pcm, wavSamples(file));
}

void TestFfmpegAudioDecoder::aPlainWaveIsReadAsTheDecoderReadsIt_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("plain");

    // 4801 stereo frames at 48 kHz, reused as the data of most rows; only the chunks around them
    // change.
    QByteArray const stereo = wavSamples(
        wav16(48000, 2, 4801, [](int f, int c) { return c ? rightTone(f) : leftTone(f); }));
    QByteArray const format = chunk("fmt ", formatBody(pcmTag, 2, 48000, 16));
    QTest::newRow("plain") << riffWave(format + chunk("data", stereo)) << true;
    // plain is true where PlainWave::read must accept the file and give exactly what the decoder
    // gives, and false where it must refuse the file and leave it to the decoder.
    QTest::newRow("odd chunks before the data, one after")
        << riffWave(chunk("LIST", "INFOISFT\5\0\0\0quill") + chunk("fmt ", formatBody(pcmTag, 2, 48000, 16, 3))
                    + chunk("junk", "x") + chunk("data", stereo) + chunk("id3 ", "tag"))
        << true;
    // The rate comes from the fmt chunk alone: the same samples declared at 11025 Hz must be
    // reported at that rate by both readers.
    QTest::newRow("11.025 kHz") << riffWave(chunk("fmt ", formatBody(pcmTag, 2, 11025, 16)) + chunk("data", stereo))
                                << true;
    // Left to the decoder.
    QTest::newRow("mono") << wav16(48000, 1, 100, [](int f, int) { return qint16(f); }) << false;
    QTest::newRow("24-bit") << riffWave(chunk("fmt ", formatBody(pcmTag, 2, 48000, 24)) + chunk("data", stereo.left(1200)))
                            << false;
    QTest::newRow("extensible") << riffWave(chunk("fmt ", formatBody(0xfffe, 2, 48000, 16, 22)) + chunk("data", stereo))
                                << false;
    // The data chunk claims 4 more bytes than follow.
    QTest::newRow("data beyond the file")
        << riffWave(format + chunk("data", stereo, quint32(stereo.size() + 4))) << false;
    // Two bytes short, so the last frame holds only its left sample.
    QTest::newRow("part of a sample frame")
        << riffWave(format + chunk("data", stereo.left(stereo.size() - 2))) << false;
    QTest::newRow("data before its format") << riffWave(chunk("data", stereo) + format) << false;
    QTest::newRow("two formats") << riffWave(format + format + chunk("data", stereo)) << false;
    QTest::newRow("no data") << riffWave(format) << false;
    // Files the decoder reads otherwise than the chunks first suggest.
    QTest::newRow("two data chunks")
        << riffWave(format + chunk("data", stereo) + chunk("data", stereo.left(400))) << false;
    // The LIST body has 2 bytes, fewer than the 4 of a list type.
    QTest::newRow("a list shorter than its type")
        << riffWave(chunk("LIST", "IN") + format + chunk("data", stereo)) << false;
    // The trailing chunk claims 4000 bytes where only 3 follow.
    QTest::newRow("a chunk after the data past the end")
        << riffWave(format + chunk("data", stereo) + chunk("id3 ", "tag", 4000)) << false;
}

void TestFfmpegAudioDecoder::aPlainWaveIsReadAsTheDecoderReadsIt()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, plain);

    // Passes the audio layer's duration limit, as that layer would.
    std::optional<Model::PlainWave> const wave = Model::PlainWave::read(file, Model::AudioLayer::maximumDurationMs);
    QCOMPARE(wave.has_value(), plain);
    if (!plain)
        return;
    DecodeRun const run = decode(file);
    QCOMPARE(run.finishedCount, 1);
    QCOMPARE(wave->sampleRate(), run.format.sampleRate());
    QCOMPARE(wave->samples().size(), run.pcm.size());
    // Byte-for-byte agreement: the plain reader may only be taken where it gives exactly the
    // decoder's output.
    QVERIFY(wave->samples() == run.pcm);
}

void TestFfmpegAudioDecoder::monoIsCopiedToBothChannels()
{
    // A ramp from -10000 up to 9990 in steps of 10, so every frame has its own value and a dropped
    // or shifted frame fails.
    QByteArray const file =
        wav16(22050, 1, 2000, [](int f, int) { return qint16(f * 10 - 10000); });
    DecodeRun const run = decode(file);
    QCOMPARE(run.pcm.size(), 2000 * 4);
    for (int f = 0; f < 2000; ++f) {
        qint16 const left = sampleAt(run.pcm, f, 0);
        QCOMPARE(sampleAt(run.pcm, f, 1), left);
        // Spread over two channels at the same loudness: -3 dB each.
        double const expected = (f * 10 - 10000) * std::sqrt(0.5);
        QVERIFY2(qAbs(left - expected) <= 1.0, qPrintable(QString::number(f)));
    }
}

void TestFfmpegAudioDecoder::matchesTheFfmpegTool_data()
{
    // The codec is passed to the tool as -c:a; the file name's extension picks the container it
    // writes.
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("name");

    // ADPCM packets hold several codec frames each: every one must come out.
    QTest::newRow("wav with MS ADPCM") << "adpcm_ms" << "ms-adpcm.wav";
    QTest::newRow("wav with IMA ADPCM") << "adpcm_ima_wav" << "ima-adpcm.wav";
    QTest::newRow("mp3") << "libmp3lame" << "tool.mp3";
    QTest::newRow("mp2") << "mp2" << "tool.mp2";
}

// Compressed files decode to exactly what the ffmpeg tool makes of them.
void TestFfmpegAudioDecoder::matchesTheFfmpegTool()
{
    QFETCH(QString, codec);
    QFETCH(QString, name);
    QVERIFY(m_folder.isValid());
    QDir const folder(m_folder.path());

    QString error;
    QByteArray const file = encode(
        wav16(44100, 2, 30001, [](int f, int c) { return c ? rightTone(f) : leftTone(f); }),
        folder, name, {"-c:a", codec}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QString const raw = folder.filePath(name + QStringLiteral(".raw"));
    // The reference is the tool's own decode of the same file, forced to raw 16-bit little-endian
    // stereo.
    error = runFfmpeg({"-i", folder.filePath(name), "-f", "s16le", "-c:a", "pcm_s16le", "-ac", "2",
                       raw});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QFile rawFile(raw);
    QVERIFY(rawFile.open(QIODevice::ReadOnly));
    QByteArray const reference = rawFile.readAll();
    // At least the 30001 source frames; it may be longer, and the decoder must then match that
    // length too.
    QVERIFY(reference.size() >= 30001 * 4);

    DecodeRun const run = decode(file);
    QCOMPARE(run.finishedCount, 1);
    QCOMPARE(run.format.sampleRate(), 44100);
    // Sizes are compared first, so a length mismatch is reported as such before the byte
    // comparison.
    QCOMPARE(run.pcm.size(), reference.size());
    QCOMPARE(run.pcm, reference);
}

// An MP3 file with a cover picture: the picture's packets are skipped.
void TestFfmpegAudioDecoder::skipsStreamsThatAreNotSound()
{
    QVERIFY(m_folder.isValid());
    QDir const folder(m_folder.path());
    QString const soundPath = folder.filePath(QStringLiteral("cover-sound.wav"));
    QString const coveredPath = folder.filePath(QStringLiteral("covered.mp3"));
    QString const plainPath = folder.filePath(QStringLiteral("plain.mp3"));
    QFile soundFile(soundPath);
    QVERIFY(soundFile.open(QIODevice::WriteOnly));
    soundFile.write(
        wav16(44100, 2, 44100, [](int f, int c) { return c ? rightTone(f) : leftTone(f); }));
    soundFile.close();
    // Muxes the tone with one 32x32 red PNG frame marked as an attached picture, so the MP3 holds
    // a video stream besides the sound.
    QString error = runFfmpeg({"-i", soundPath, "-f", "lavfi", "-i", "color=c=red:s=32x32:d=1",
                               "-frames:v", "1", "-map", "0:a", "-map", "1:v", "-c:a",
                               "libmp3lame", "-c:v", "png", "-disposition:v", "attached_pic",
                               coveredPath});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The same sound frames without the picture.
    error = runFfmpeg({"-i", coveredPath, "-map", "0:a", "-c:a", "copy", plainPath});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QFile covered(coveredPath);
    QFile plain(plainPath);
    QVERIFY(covered.open(QIODevice::ReadOnly));
    QVERIFY(plain.open(QIODevice::ReadOnly));

    DecodeRun const withPicture = decode(covered.readAll());
    DecodeRun const without = decode(plain.readAll());
    QCOMPARE(withPicture.finishedCount, 1);
    QCOMPARE(withPicture.format.sampleRate(), 44100);
    // The source was 44100 frames, one second of stereo.
    QVERIFY(withPicture.pcm.size() >= 44100 * 4);
    QCOMPARE(withPicture.pcm, without.pcm);
}

void TestFfmpegAudioDecoder::unreadableInput_data()
{
    QTest::addColumn<QByteArray>("file");
    // Whether the file opens and tells its format before no sound comes.
    QTest::addColumn<bool>("opens");

    QByteArray noise(8192, '\0');
    // A fixed seed gives the same noise on every run.
    QRandomGenerator random(7);
    for (char& byte : noise)
        byte = char(random.bounded(256));
    QByteArray const good = wav16(44100, 2, 100, [](int f, int) { return qint16(f); });

    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("noise") << noise << false;
    QTest::newRow("text") << QByteArray("This is not a sound file at all.\n").repeated(40)
                          << false;
    // Only 20 bytes: the header breaks off before any of the fmt body.
    QTest::newRow("wav cut inside its header") << good.left(20) << false;
    // The 44-byte header alone: the file opens and reports 44100 Hz, but holds no samples.
    QTest::newRow("wav header with no samples") << good.left(44) << true;
    QTest::newRow("wav with 0 channels")
        << wavHeader(pcmTag, 0, 44100, 16, 400) + QByteArray(400, 1) << false;
    QTest::newRow("wav with sample rate 0")
        << wavHeader(pcmTag, 2, 0, 16, 400) + QByteArray(400, 1) << false;
    QTest::newRow("wav with 0 bits per sample")
        << wavHeader(pcmTag, 2, 44100, 0, 400) + QByteArray(400, 1) << false;
    QTest::newRow("wav with 60000 channels")
        << wavHeader(pcmTag, 60000, 44100, 16, 400) + QByteArray(400, 1) << false;
    QTest::newRow("wav with an unknown codec")
        << wavHeader(0x7777, 2, 44100, 16, 400) + QByteArray(400, 1) << false;

    // Only the containers of the sound files the program imports are opened.
    QVERIFY(m_folder.isValid());
    QDir const folder(m_folder.path());
    // Each of these is made from the good WAV by the tool, with its default codec for that
    // extension.
    for (char const* name : {"other.flac", "other.mka", "other.ogg"}) {
        QString error;
        QByteArray const file =
            encode(good, folder, QString::fromLatin1(name), {}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTest::addRow("%s", name) << file << false;
    }
    // A playlist that names a local file must not be followed; it counts as unreadable.
    QTest::newRow("playlist") << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n"
                                            "file:/dev/zero\n#EXT-X-ENDLIST\n")
                              << false;
}

// Whatever FFmpeg cannot read ends in one finished and no sound; unless the
// file opened, the caller's format stays as it was set.
void TestFfmpegAudioDecoder::unreadableInput()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, opens);
    DecodeRun const run = decode(file);
    QCOMPARE(run.finishedCount, 1);
    QVERIFY(run.pcm.isEmpty());
    // A file that opened has announced its own 44100 Hz; otherwise the rate set through
    // wantedFormat is untouched.
    QCOMPARE(run.format.sampleRate(), opens ? 44100 : wantedFormat().sampleRate());
    // Channel count and sample format stay the requested ones either way.
    QCOMPARE(run.format.channelCount(), 2);
    QCOMPARE(run.format.sampleFormat(), QAudioFormat::Int16);
}

void TestFfmpegAudioDecoder::keepsWhatWasReadBeforeTheDataEnds_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("readableBytes");
    QTest::addColumn<int>("frames");

    QByteArray const samples =
        wav16(44100, 2, 3000, [](int f, int c) { return qint16(c ? -f : f); }).mid(44);
    QTest::newRow("truncated inside the samples")
        << wavHeader(pcmTag, 2, 44100, 16, 3000 * 4) + samples.left(1000 * 4 + 3) << -1 << 1000;
    QTest::newRow("header claims far more than there is")
        << wavHeader(pcmTag, 2, 44100, 16, 0xfffffff0u) + samples.left(2000 * 4) << -1 << 2000;
    // 44 header bytes and 1500 sample frames can be read, then reads fail.
    QTest::newRow("device fails mid-stream")
        << wavHeader(pcmTag, 2, 44100, 16, 3000 * 4) + samples << 44 + 1500 * 4 << 1500;
}

void TestFfmpegAudioDecoder::keepsWhatWasReadBeforeTheDataEnds()
{
    QFETCH(QByteArray, file);
    QFETCH(int, readableBytes);
    QFETCH(int, frames);

    FailingBuffer device;
    // A negative readableBytes makes the whole file readable, so only truncation limits the data.
    device.limit = readableBytes < 0 ? file.size() : readableBytes;
    device.setData(file);
    device.open(QIODevice::ReadOnly);
    DecodeRun const run = decode(&device);
    QCOMPARE(run.finishedCount, 1);
    QCOMPARE(run.pcm.size(), frames * 4);
    for (int f = 0; f < frames; ++f) {
        // frames stays below 32768, so qint16(f) and qint16(-f) are the exact values written.
        QCOMPARE(sampleAt(run.pcm, f, 0), qint16(f));
        QCOMPARE(sampleAt(run.pcm, f, 1), qint16(-f));
    }
}

void TestFfmpegAudioDecoder::progressFollowsTheDecodedLength()
{
    // Two seconds: many packets, so many steps.
    QByteArray const file =
        wav16(48000, 2, 96000, [](int f, int c) { return sine(f, 48000, c ? 300 : 200, 0.5); });
    DecodeRun const run = decode(file);
    QCOMPARE(run.durations, QList<qint64>{2000});
    QVERIFY(run.positions.size() > 5);
    for (int i = 1; i < run.positions.size(); ++i)
        QVERIFY(run.positions.at(i) > run.positions.at(i - 1));
    QCOMPARE(run.positions.last(), qint64(2000));
}

void TestFfmpegAudioDecoder::stopWhileAStepIsPendingFinishesOnce()
{
    QByteArray const file =
        wav16(48000, 2, 96000, [](int f, int c) { return sine(f, 48000, c ? 300 : 200, 0.5); });
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    FfmpegAudioDecoder decoder(&buffer);
    decoder.setAudioFormat(wantedFormat());
    QSignalSpy finished(&decoder, &FfmpegAudioDecoder::finished);

    // Called directly, not posted: by the time start returns, the input is open and its 48 kHz
    // format is known.
    decoder.start();
    QCOMPARE(decoder.audioFormat().sampleRate(), 48000);
    QCoreApplication::processEvents(); // one step
    decoder.stop();
    QCOMPARE(finished.size(), 0); // the pending step finishes
    // QTRY_COMPARE keeps processing events until the queued step runs and finished arrives, or
    // until its timeout.
    QTRY_COMPARE(finished.size(), 1);
    // Waits again so that a second finished, from the stop and the step each emitting one, would
    // be seen.
    QTest::qWait(50);
    QCOMPARE(finished.size(), 1);
    // Stopped early: less than the whole sound.
    QVERIFY(!decoder.outputBuffer().isEmpty());
    // Some output was kept, but less than the 96000 frames of 4 bytes.
    QVERIFY(decoder.outputBuffer().size() < 96000 * 4);
}

void TestFfmpegAudioDecoder::stopBeforeStartFinishes()
{
    QBuffer buffer;
    // An open, empty buffer and no start: nothing is queued, so stop must emit finished at once
    // and never again.
    buffer.open(QIODevice::ReadOnly);
    FfmpegAudioDecoder decoder(&buffer);
    QSignalSpy finished(&decoder, &FfmpegAudioDecoder::finished);
    decoder.stop();
    QCOMPARE(finished.size(), 1);
    QTest::qWait(20);
    QCOMPARE(finished.size(), 1);
}

QUILLMERE_TEST_MAIN(TestFfmpegAudioDecoder)
#include "tst_ffmpegaudiodecoder.moc"
