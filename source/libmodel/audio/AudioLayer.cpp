#include "audio/AudioLayer.h"

#include "audio/AudioBuffer.h"
#include "audio/PlainWave.h"
#include "audio/SoundCut.h"
#include "files/InputFile.h"
#include "media/AudioFormat.h"
#include "media/FfmpegAudioDecoder.h"
#include "media/FfmpegLibraries.h"

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QLineF>
#include <QList>
#include <QMap>
#include <QPainter>
#include <QPen>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace Model {

namespace {

constexpr int levelBlockSize = 2048;
constexpr qint64 edgeUs = 4000;
constexpr qint64 fadeInOutUs = 8000;

struct Level
{
    double peak[2] = {0.0, 0.0};
    double rms[2] = {0.0, 0.0};
    int count = 0;
};

using LevelCache = QMap<qint64, QList<Level>>;

// What a decoding gives.
// Whether the samples are sound that can be played.
bool plays(QByteArray const& pcm, QAudioFormat const& format)
{
    return !pcm.isEmpty() && format.sampleRate() >= 1 && format.sampleRate() <= AudioLayer::maximumSampleRate
           && format.channelCount() >= 1 && format.sampleFormat() != QAudioFormat::Unknown
           && AudioFormat::audioDurationUs(format, pcm.size()) >= 1;
}

// The progress of a reading shown on a dialog, whose cancelling stops it;
// none without a dialog. A cancelled dialog is left so: a value set resets
// it.
AudioLayer::Progress dialogProgress(QProgressDialog* progress)
{
    if (!progress)
        return {};
    return [progress](qint64 doneMs, qint64 totalMs) {
        if (progress->wasCanceled())
            return false;
        progress->setMaximum(int(qMin(totalMs, AudioLayer::maximumDurationMs)));
        progress->setValue(int(qMax<qint64>(0, qMin<qint64>(doneMs, progress->maximum()))));
        return !progress->wasCanceled();
    };
}

struct DecodedSound
{
    QByteArray pcm;
    QAudioFormat format;
    bool recognized = false;
    bool cut = false;
    bool broken = false; // the decoder refused data before the end
    bool stopped = false; // by its progress
};

} // namespace

// A decoding on a thread of its own.
struct AudioLayer::Background
{
    QPointer<QThread> thread;
    std::shared_ptr<DecodedSound> sound;
};

struct AudioLayer::Data
{
    bool audible = true;
    double frameRate = 0.0;
    double frameUs = 0.0;
    QByteArray originalAudioData;
    QByteArray audioData;
    QAudioFormat audioFormat;
    qint64 durationUs = 0;
    bool cut = false;
    bool recognized = false; // the last decoding found a format it takes
    bool broken = false;     // and refused data before the end, given none
    double offsetFrames = 0.0;
    double offsetFramesTemporary = 0.0;
    std::unique_ptr<Background> background;
    std::unique_ptr<QThread> thread = std::make_unique<QThread>();
    // Lives on the thread above and is deleted there, only once dropped here
    // or when that thread ends. Only the layer's thread sets or clears the
    // pointer and nothing calls through it after the move, so it is a plain
    // pointer: a weak one would be tested here while the other thread may be
    // tearing the object down.
    AudioBuffer* playbackBuffer = nullptr;
    // Slices sent to the playback buffer, which counts them alike; the one
    // that started the playback under way (0: none), and when it was asked.
    quint64 slicesSent = 0;
    quint64 playSlice = 0;
    qint64 playAskedNs = 0;
    // The frames the play under way loops over, from loopFirst (0: it does
    // not loop) to loopLast.
    int loopFirst = 0;
    int loopLast = 0;
    // How long after it is asked a play's sound is heard, as the last play
    // or else the output told: what the next play expects until its own
    // sound tells; negative before either told.
    qint64 expectedDelayUs = -1;
    double normalization = 1.0;
    LevelCache levelCache;
    // The cells' thumbnails drawn lately, kept while what they show stands:
    // a sheet repainted as the pictures' thumbnails come in drew every
    // visible cell's waveform again, which was the most of the GUI
    // thread's work through an open.
    struct Drawn
    {
        QSize size;
        qint64 offsetUs = 0;
        double frameUs = 0.0;
        quint64 sound = 0;
        bool operator==(Drawn const& other) const
        {
            return size == other.size && offsetUs == other.offsetUs && frameUs == other.frameUs
                   && sound == other.sound;
        }
    };
    Drawn drawn;
    // A few hundred cells' worth, in KB.
    QCache<int, QImage> thumbnails{4096};
    // Counts the sounds the layer took, for what was drawn of them.
    quint64 sound = 0;

    // The bytes of that much of the decoded sound.
    qint64 bytes(qint64 us) const { return AudioFormat::audioLengthUs(audioFormat, us); }
    int levelCacheRowUs = 0;

    // Peak and rms of the sound over [t0, t0 + lengthUs) µs of clip time.
    Level measure(qint64 t0, qint64 lengthUs) const
    {
        Level level;
        qint64 const size = audioData.size();
        int const channels = audioFormat.channelCount();
        if (channels < 1 || audioFormat.sampleFormat() != QAudioFormat::Int16)
            return level;
        qint64 const start =
            qMin(AudioFormat::audioLengthUs(audioFormat, qMax<qint64>(t0, 0)), size);
        qint64 bytes = AudioFormat::audioLengthUs(
            audioFormat, t0 < 0 ? qMax<qint64>(lengthUs + t0, 0) : lengthUs);
        bytes = std::clamp<qint64>(bytes, 0, size - start);
        qint64 const frameBytes = qint64(channels) * 2;
        qint64 const count = bytes / frameBytes;
        if (count < 1)
            return level;

        char const* frame = audioData.constData() + start;
        double sum[2] = {0.0, 0.0};
        double peak[2] = {0.0, 0.0};
        int const measured = channels >= 2 ? 2 : 1;
        for (qint64 i = 0; i < count; ++i, frame += frameBytes) {
            for (int c = 0; c < measured; ++c) {
                qint16 sample;
                std::memcpy(&sample, frame + 2 * c, sizeof sample);
                double const value = pcmToReal(sample);
                peak[c] = qMax(peak[c], std::abs(value));
                sum[c] += value * value;
            }
        }
        for (int c = 0; c < measured; ++c) {
            level.peak[c] = peak[c];
            level.rms[c] = qBound(0.0, std::sqrt(sum[c] / double(count)), 1.0);
        }
        if (measured == 1) {
            level.peak[1] = level.peak[0];
            level.rms[1] = level.rms[0];
        }
        level.count = int(qMin<qint64>(count, std::numeric_limits<int>::max()));
        return level;
    }
};

AudioLayer::AudioLayer(QObject* parent)
    : Layer(parent)
    , d(std::make_unique<Data>())
{
    d->thread->setObjectName(QStringLiteral("AudioLayer"));
}

AudioLayer::~AudioLayer()
{
    // The playback buffer is deleted as its thread finishes.
    d->thread->quit();
    d->thread->wait();
    d->playbackBuffer = nullptr;
    d->levelCache.clear();
    d->thread.reset();
    d->audioData.clear();
    d->originalAudioData.clear();
}

int AudioLayer::type() const
{
    return AudioLayerType;
}

int AudioLayer::length() const
{
    return 0;
}

bool AudioLayer::isFrameValid(int frame) const
{
    if (!isAudioAvailable())
        return false;
    qint64 const offset = offsetUs();
    return frameEndUs(frame) > offset && offset + d->durationUs >= frameBeginUs(frame);
}

Layer* AudioLayer::clone() const
{
    return nullptr;
}

bool AudioLayer::loadFile(QString const& path, QProgressDialog* progress, QString* reason)
{
    FileSound sound = readFile(path, dialogProgress(progress));
    // Cancelled after the last step the reading was told of, it is
    // cancelled all the same.
    if (progress && progress->wasCanceled())
        sound.pcm.clear();
    // A file refused before it was decoded leaves the layer as it was.
    if (sound.bytes.isEmpty()) {
        if (reason)
            *reason = sound.refusal;
        return false;
    }
    d->background.reset();
    d->broken = false;
    d->originalAudioData = std::move(sound.bytes);
    if (sound.pcm.isEmpty()) {
        clearDecodedAudio();
        if (reason)
            *reason = sound.refusal;
        return false;
    }
    d->recognized = true;
    return useDecoded(std::move(sound.pcm), sound.format, sound.cut);
}

bool AudioLayer::isOwnSoundFormat(QByteArrayView bytes)
{
    return !ownSoundFormat(bytes).isEmpty();
}

QString AudioLayer::ownSoundFormat(QByteArrayView bytes)
{
    auto const at = [&bytes](qsizetype offset, QByteArrayView signature) {
        return bytes.size() >= offset + signature.size() && bytes.sliced(offset).startsWith(signature);
    };
    if ((at(0, "RIFF") || at(0, "RIFX") || at(0, "RF64")) && at(8, "WAVE"))
        return QStringLiteral("WAV");
    // An MP3 starts with its tag or with the sync bits of its first frame.
    if (at(0, "ID3") || (bytes.size() >= 2 && uchar(bytes[0]) == 0xff && (uchar(bytes[1]) & 0xe0) == 0xe0))
        return QStringLiteral("MP3");
    return QString();
}

QString AudioLayer::otherSoundFormat(QByteArrayView bytes)
{
    auto const at = [&bytes](qsizetype offset, QByteArrayView signature) {
        return bytes.size() >= offset + signature.size() && bytes.sliced(offset).startsWith(signature);
    };
    if (at(0, "fLaC"))
        return QStringLiteral("FLAC");
    if (at(0, "OggS"))
        return QStringLiteral("Ogg");
    if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC")))
        return QStringLiteral("AIFF");
    if (at(4, "ftyp"))
        return QStringLiteral("MPEG-4");
    if (at(0, "caff"))
        return QStringLiteral("Core Audio");
    if (at(0, QByteArrayView("\x30\x26\xb2\x75\x8e\x66\xcf\x11", 8)))
        return QStringLiteral("Windows Media");
    return QString();
}

QString AudioLayer::unsupportedMessage(QString const& format)
{
    if (format.isEmpty())
        return QCoreApplication::translate("Model::AudioLayer",
                                           "Unsupported sound format; this version reads WAV and "
                                           "MP3 sound");
    return QCoreApplication::translate("Model::AudioLayer",
                                       "Unsupported sound format: %1; this version reads WAV and "
                                       "MP3 sound")
        .arg(format);
}

QString AudioLayer::tooLargeMessage(qint64 bytes)
{
    qint64 const megabyte = qint64(1) << 20;
    return QCoreApplication::translate("Model::AudioLayer",
                                       "The sound file is too large: %1 MB, where a scene keeps a "
                                       "sound file of at most %2 MB")
        .arg((bytes + megabyte - 1) / megabyte)
        .arg(maximumFileBytes / megabyte);
}

QString AudioLayer::damagedMessage()
{
    return QCoreApplication::translate("Model::AudioLayer", "Damaged sound data");
}

QString AudioLayer::cutMessage(QString const& format, bool broken)
{
    if (broken)
        return QCoreApplication::translate("Model::AudioLayer",
                                           "Damaged %1 file: its sound data cannot be decoded to the end")
            .arg(format);
    return QCoreApplication::translate("Model::AudioLayer", "Damaged %1 file: it ends before its sound data does")
        .arg(format);
}

bool AudioLayer::setOriginalAudioData(QByteArray const& data)
{
    d->originalAudioData = data;
    return decodeOriginalAudioData(nullptr);
}

QByteArray const& AudioLayer::originalAudioData() const
{
    return d->originalAudioData;
}

namespace {

// The sound of the bytes, decoded on the calling thread in an event loop of
// its own; the progress is told how far it got and may stop it.
DecodedSound decodeSound(QByteArray const& data, AudioLayer::Progress const& progress = {})
{
    if (std::optional<PlainWave> const wave = PlainWave::read(data, AudioLayer::maximumDurationMs)) {
        DecodedSound sound;
        sound.recognized = true;
        sound.format.setSampleFormat(QAudioFormat::Int16);
        sound.format.setChannelConfig(QAudioFormat::ChannelConfigStereo);
        sound.format.setSampleRate(wave->sampleRate());
        sound.pcm = wave->samples();
        // As the decoder: cut once past the longest sound, to that length.
        sound.cut = AudioFormat::audioDurationUs(sound.format, sound.pcm.size()) / 1000
                    > AudioLayer::maximumDurationMs;
        if (sound.cut)
            sound.pcm.truncate(AudioFormat::audioLengthUs(sound.format, AudioLayer::maximumDurationMs * 1000));
        if (progress) {
            qint64 const ms = AudioFormat::audioDurationUs(sound.format, sound.pcm.size()) / 1000;
            sound.stopped = !progress(ms, ms);
        }
        return sound;
    }
    // Shares the file bytes; nothing is copied.
    QBuffer source;
    source.setData(data);
    source.open(QIODevice::ReadOnly);

    QAudioFormat wanted;
    wanted.setSampleFormat(QAudioFormat::Int16);
    wanted.setChannelConfig(QAudioFormat::ChannelConfigStereo);

    FfmpegAudioDecoder decoder(&source);
    decoder.setAudioFormat(wanted);
    QAudioFormat decodedFormat = decoder.audioFormat();

    QEventLoop loop;
    QObject::connect(&decoder, &FfmpegAudioDecoder::finished, &loop, &QEventLoop::quit);
    QObject::connect(&decoder, &FfmpegAudioDecoder::formatChanged, &loop,
            [&decodedFormat](QAudioFormat format) { decodedFormat = format; });
    bool cut = false;
    QObject::connect(&decoder, &FfmpegAudioDecoder::positionMsChanged, &loop, [&decoder, &cut](qint64 ms) {
        if (ms > AudioLayer::maximumDurationMs) {
            cut = true;
            decoder.stop();
        }
    });
    bool stopped = false;
    // Outlives the loop below, whose slots read it.
    qint64 totalMs = 0;
    if (progress) {
        QObject::connect(&decoder, &FfmpegAudioDecoder::durationMsChanged, &loop,
                [&totalMs](qint64 ms) { totalMs = qMin(ms, AudioLayer::maximumDurationMs); });
        QObject::connect(&decoder, &FfmpegAudioDecoder::positionMsChanged, &loop,
                [&progress, &decoder, &totalMs, &stopped](qint64 ms) {
                    if (!stopped && !progress(qMax<qint64>(0, qMin(ms, totalMs)), totalMs)) {
                        stopped = true;
                        decoder.stop();
                    }
                });
    }
    QTimer::singleShot(0, &decoder, &FfmpegAudioDecoder::start);
    loop.exec();

    DecodedSound sound;
    sound.recognized = decoder.recognized();
    sound.broken = decoder.failed();
    sound.pcm = std::move(decoder.outputBuffer());
    sound.format = decodedFormat;
    sound.cut = cut;
    sound.stopped = stopped;
    // The decoder stops a little after the cut, at the end of a packet.
    if (cut) {
        sound.pcm.truncate(qMin(sound.pcm.size(),
                                AudioFormat::audioLengthUs(decodedFormat, AudioLayer::maximumDurationMs * 1000)));
    }
    return sound;
}

} // namespace

AudioLayer::FileSound AudioLayer::readFile(QString const& path, Progress const& progress)
{
    FileSound out;
    QFile file(path);
    if (!InputFile::open(file, QIODevice::NotOpen, &out.refusal))
        return out;
    // A sound file is kept whole in its scene, whose payloads are read back
    // up to a bound: a larger file is refused before a byte is read (a
    // sparse file of gigabytes costs nothing on disk).
    qint64 const size = file.size();
    if (size > maximumFileBytes) {
        out.refusal = tooLargeMessage(size);
        return out;
    }
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    qint64 read = 0;
    // In pieces, which the system may give short.
    for (qint64 got = 0; read < size; read += got) {
        got = file.read(bytes.data() + read, std::min<qint64>(size - read, qint64(16) << 20));
        if (got <= 0)
            break;
    }
    file.close();
    bytes.truncate(qsizetype(read));
    // Decoded, it would give the start of the sound as if it were all.
    if (SoundCut::isCut(bytes)) {
        out.refusal = cutMessage(ownSoundFormat(bytes));
        return out;
    }
    DecodedSound sound = decodeSound(bytes, progress);
    bool const broken = sound.broken
                        && !SoundCut::decodedWhole(bytes, AudioFormat::audioDurationUs(sound.format, sound.pcm.size()));
    out.bytes = std::move(bytes);
    if (sound.stopped)
        return out;
    QString const format = ownSoundFormat(out.bytes);
    bool const playable = plays(sound.pcm, sound.format);
    if (broken || !playable) {
        // Decoding never began: the reason is the system's, not the file's.
        if (!FfmpegLibraries::isLoaded())
            out.refusal = FfmpegLibraries::unavailableMessage();
        else if (broken && !format.isEmpty())
            out.refusal = cutMessage(format, true);
        else if (sound.recognized || !format.isEmpty())
            out.refusal = damagedMessage();
        else
            out.refusal = unsupportedMessage(otherSoundFormat(out.bytes));
        return out;
    }
    out.pcm = std::move(sound.pcm);
    out.format = sound.format;
    out.cut = sound.cut;
    return out;
}

void AudioLayer::decodeOriginalAudioDataInBackground(QByteArray const& data)
{
    d->originalAudioData = data;
    clearDecodedAudio();
    if (data.isEmpty())
        return;
    auto sound = std::make_shared<DecodedSound>();
    // The thread owns what it reads and writes: a layer dropped meanwhile
    // (a reading refused) leaves it to end and go by itself.
    QThread* const thread = QThread::create([data, sound] { *sound = decodeSound(data); });
    thread->setObjectName(QStringLiteral("SoundDecoder"));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    d->background = std::make_unique<Background>(Background{thread, sound});
    thread->start();
}

bool AudioLayer::isDecoding() const
{
    return d->background && d->background->thread && !d->background->thread->isFinished();
}

bool AudioLayer::finishDecoding()
{
    if (!d->background)
        return isAudioAvailable();
    std::unique_ptr<Background> const background = std::move(d->background);
    if (background->thread)
        background->thread->wait();
    if (d->originalAudioData.isEmpty())
        return false;
    d->recognized = background->sound->recognized;
    return useDecoded(std::move(background->sound->pcm), background->sound->format, background->sound->cut);
}

bool AudioLayer::decodeOriginalAudioData(QProgressDialog* progress)
{
    return decode(progress, false);
}

bool AudioLayer::decode(QProgressDialog* progress, bool whole)
{
    d->background.reset();
    d->broken = false;
    if (d->originalAudioData.isEmpty()) {
        clearDecodedAudio();
        return false;
    }
    DecodedSound sound = decodeSound(d->originalAudioData, dialogProgress(progress));
    d->recognized = sound.recognized;
    d->broken = whole && sound.broken
                && !SoundCut::decodedWhole(d->originalAudioData,
                                           AudioFormat::audioDurationUs(sound.format, sound.pcm.size()));
    if ((progress && progress->wasCanceled()) || d->broken) {
        clearDecodedAudio();
        return false;
    }
    return useDecoded(std::move(sound.pcm), sound.format, sound.cut);
}

bool AudioLayer::takeDecoded(QByteArray original, QByteArray pcm, int sampleRate, bool cut)
{
    d->background.reset();
    d->broken = false;
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Int16);
    format.setChannelConfig(QAudioFormat::ChannelConfigStereo);
    format.setSampleRate(sampleRate);
    // A decoder stops within a second past the longest sound.
    if (original.isEmpty() || original.size() > maximumFileBytes || sampleRate < 1
        || sampleRate > maximumSampleRate || pcm.isEmpty() || pcm.size() % 4 != 0
        || AudioFormat::audioDurationUs(format, pcm.size()) > (maximumDurationMs + 1000) * 1000) {
        d->originalAudioData.clear();
        clearDecodedAudio();
        return false;
    }
    d->originalAudioData = std::move(original);
    d->recognized = true;
    return useDecoded(std::move(pcm), format, cut);
}

bool AudioLayer::useDecoded(QByteArray pcm, QAudioFormat const& format, bool cut)
{
    setDecodedAudio(std::move(pcm), format);
    d->cut = cut && isAudioAvailable();
    if (!isAudioAvailable())
        return false;

    createPlaybackBuffer();
    emit audioAvailableChanged();
    if (!d->audible) {
        d->audible = true;
        emit volumeChanged(1.0);
        emit audibleChanged(true);
    }
    return true;
}

void AudioLayer::setDecodedAudio(QByteArray data, QAudioFormat const& format)
{
    dropPlaybackBuffer();
    ++d->sound;
    d->levelCache.clear();
    d->levelCacheRowUs = 0;
    d->normalization = 1.0;
    d->audioData = std::move(data);
    d->audioFormat = format;
    d->durationUs = AudioFormat::audioDurationUs(format, d->audioData.size());
    if (!isAudioAvailable()) {
        clearDecodedAudio();
        return;
    }
    Level const whole = d->measure(0, d->durationUs);
    d->normalization = qMax(1.0, 1.0 / qMax(qMax(whole.peak[0], whole.peak[1]), 0.1));
}

void AudioLayer::clearDecodedAudio()
{
    dropPlaybackBuffer();
    ++d->sound;
    d->cut = false;
    d->audioData = QByteArray();
    d->audioFormat = QAudioFormat();
    d->durationUs = 0;
    d->levelCache.clear();
    d->levelCacheRowUs = 0;
    d->normalization = 1.0;
}

void AudioLayer::dropPlaybackBuffer()
{
    if (!d->playbackBuffer)
        return;
    // Nothing more reaches the old buffer; slices already queued to it hold
    // their own reference to the PCM they play.
    disconnect(this, nullptr, d->playbackBuffer, nullptr);
    disconnect(d->playbackBuffer, nullptr, this, nullptr);
    std::exchange(d->playbackBuffer, nullptr)->deleteLater();
}

void AudioLayer::createPlaybackBuffer()
{
    auto* const buffer = new AudioBuffer(d->audioFormat);
    buffer->setVolume(d->audible ? 1.0 : 0.0);
    buffer->moveToThread(d->thread.get());
    connect(d->thread.get(), &QThread::finished, buffer, &QObject::deleteLater);
    connect(this, &AudioLayer::audioAvailableChanged, buffer, &AudioBuffer::openOutput,
            Qt::QueuedConnection);
    connect(this, &AudioLayer::startAudio, buffer, &AudioBuffer::start, Qt::QueuedConnection);
    connect(this, &AudioLayer::stopAudio, buffer, &AudioBuffer::fadeOutAndStop,
            Qt::QueuedConnection);
    connect(this, &AudioLayer::newAudioBuffer, buffer, &AudioBuffer::replaceBuffer,
            Qt::QueuedConnection);
    connect(this, &AudioLayer::newAudioLoop, buffer, &AudioBuffer::loopBuffer,
            Qt::QueuedConnection);
    d->slicesSent = 0;
    d->playSlice = 0;
    d->expectedDelayUs = -1;
    connect(buffer, &AudioBuffer::sliceHeard, this, [this](quint64 slice, qint64 steadyNs) {
        if (slice != 0 && slice == d->playSlice) {
            // An output that ran dry gives times from before it did, which
            // may place the play's sound before it was asked for.
            d->expectedDelayUs = std::max<qint64>(0, (steadyNs - d->playAskedNs) / 1000);
            emit playbackHeard(d->expectedDelayUs);
        }
    }, Qt::QueuedConnection);
    connect(buffer, &AudioBuffer::heldAhead, this, [this](qint64 ns) {
        if (d->expectedDelayUs < 0)
            d->expectedDelayUs = std::max<qint64>(0, ns / 1000);
    }, Qt::QueuedConnection);
    connect(this, &AudioLayer::volumeChanged, buffer, &AudioBuffer::setVolume,
            Qt::QueuedConnection);
    d->playbackBuffer = buffer;
    if (!d->thread->isRunning())
        d->thread->start();
}

QByteArray const& AudioLayer::audioData() const
{
    return d->audioData;
}

QAudioFormat AudioLayer::audioFormat() const
{
    return d->audioFormat;
}

qint64 AudioLayer::durationUs() const
{
    return d->durationUs;
}

bool AudioLayer::isCut() const
{
    return d->cut;
}

bool AudioLayer::isAudioAvailable() const
{
    return plays(d->audioData, d->audioFormat);
}

bool AudioLayer::isAudioAvailableInRange(int first, int last) const
{
    if (!isAudioAvailable())
        return false;
    qint64 const offset = offsetUs();
    return frameEndUs(last) > offset && offset + d->durationUs > frameBeginUs(first);
}

bool AudioLayer::isAudible() const
{
    return d->audible;
}

bool AudioLayer::outputRests() const
{
    return d->playbackBuffer && d->playbackBuffer->isResting();
}

void AudioLayer::setAudible(bool audible)
{
    if (audible == d->audible)
        return;
    d->audible = audible;
    emit volumeChanged(audible ? 1.0 : 0.0);
    if (isAudioAvailable())
        emit audibleChanged(audible);
}

double AudioLayer::offsetFrames() const
{
    return d->offsetFrames;
}

void AudioLayer::setOffsetFrames(double offsetFrames)
{
    if (std::isnan(offsetFrames))
        offsetFrames = 0.0;
    offsetFrames = std::clamp(offsetFrames, -MaximumOffsetFrames, MaximumOffsetFrames);
    if (d->durationUs > 0 && std::abs(d->frameUs) > 1e-12)
        offsetFrames = qMax(offsetFrames, 0.25 - double(d->durationUs) / d->frameUs);
    d->offsetFrames = std::round(offsetFrames * 100.0) * 0.01;
    sendLoop();
}

void AudioLayer::setOffsetFramesTemporary(double offsetFrames)
{
    if (!isAudioAvailable())
        return;
    d->offsetFramesTemporary = offsetFrames;
    double const total = d->offsetFrames + offsetFrames;
    if (std::abs(total) < 0.25) {
        d->offsetFramesTemporary = -d->offsetFrames;
    } else if (std::abs(d->frameUs) > 1e-12) {
        double const lowest = 0.25 - double(d->durationUs) / d->frameUs;
        if (total < lowest)
            d->offsetFramesTemporary = lowest - d->offsetFrames;
    }
    sendLoop();
}

double AudioLayer::offsetFramesTotal() const
{
    return d->offsetFrames + d->offsetFramesTemporary;
}

qint64 AudioLayer::offsetNs() const
{
    qint64 const frameNs = std::llround(d->frameUs * 1000.0);
    double const whole = std::floor(d->offsetFrames);
    return std::llround(double(frameNs) * (d->offsetFrames - whole)) + qint64(whole) * frameNs;
}

qint64 AudioLayer::offsetUs() const
{
    return std::llround(offsetFramesTotal() * d->frameUs);
}

double AudioLayer::frameRate() const
{
    return d->frameRate;
}

void AudioLayer::setFrameRate(double fps)
{
    if (d->offsetFrames < 0.0 && d->frameRate > 0.1)
        d->offsetFrames *= fps / d->frameRate;
    d->frameRate = fps;
    d->frameUs = fps > 0.0 ? 1000000.0 / fps : 0.0;
}

qint64 AudioLayer::frameBeginUs(int frame) const
{
    return std::llround(double(frame - 1) * d->frameUs);
}

qint64 AudioLayer::frameEndUs(int frame) const
{
    return std::llround(double(frame) * d->frameUs);
}

QImage AudioLayer::thumbnail(int frame, QSize const& size) const
{
    if (size.width() <= 0 || size.height() <= 0 || !isFrameValid(frame))
        return {};
    Data::Drawn const drawn{size, offsetUs(), d->frameUs, d->sound};
    if (!(drawn == d->drawn)) {
        d->thumbnails.clear();
        d->drawn = drawn;
    }
    if (QImage const* kept = d->thumbnails.object(frame))
        return *kept;
    QImage image = drawThumbnail(frame, size);
    d->thumbnails.insert(frame, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    return image;
}

QImage AudioLayer::drawThumbnail(int frame, QSize const& size) const
{

    // A cell taller than the frame has microseconds would give rows of 0 µs.
    int const rowUs = int(qMax<qint64>(1, std::llround(d->frameUs / size.height())));
    if (rowUs != d->levelCacheRowUs) {
        d->levelCache.clear();
        d->levelCacheRowUs = rowUs;
    }

    qint64 const frameBegin = frameBeginUs(frame);
    qint64 const frameEnd = frameEndUs(frame);
    qint64 const offset = offsetUs();
    qint64 const duration = d->durationUs;

    // Rows of the cell that lie on the sound.
    qint64 const firstRow = (qMax(frameBegin, offset) - frameBegin) / rowUs;
    qint64 const endRow =
        qMin<qint64>((qMin(offset + duration, frameEnd) - frameBegin) / rowUs, size.height());

    if (firstRow < endRow) {
        // Fill the cache with the blocks of level records this cell uses.
        qint64 const firstColumn =
            qMax<qint64>(0, (firstRow * rowUs + frameBegin - offset) / rowUs);
        qint64 const lastColumn =
            qMax<qint64>(0, ((endRow - 1) * rowUs + frameBegin - offset) / rowUs);
        for (qint64 block = firstColumn / levelBlockSize; block <= lastColumn / levelBlockSize;
             ++block) {
            if (d->levelCache.contains(block))
                continue;
            QList<Level> levels;
            levels.reserve(levelBlockSize);
            for (int i = 0; i < levelBlockSize; ++i)
                levels.append(d->measure((block * levelBlockSize + i) * rowUs, rowUs));
            d->levelCache.insert(block, levels);
        }
    }

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (firstRow >= endRow)
        return image;

    QPainter painter(&image);
    painter.setBrush(Qt::NoBrush);
    QPen const peakPen(QColor(255, 255, 255, 128), 1);
    QPen const rmsPen(QColor(255, 255, 255), 1);
    double const half = size.width() / 2.0;
    double const factor = d->normalization;
    for (qint64 row = firstRow; row < endRow; ++row) {
        qint64 const t = row * rowUs + frameBegin - offset;
        qint64 const column = t / rowUs;
        Level level;
        auto const cached = d->levelCache.constFind(column / levelBlockSize);
        if (column >= 0 && cached != d->levelCache.constEnd())
            level = cached->at(int(column % levelBlockSize));
        else
            level = d->measure(t, rowUs);
        double const y = double(row);
        painter.setPen(peakPen);
        painter.drawLine(QLineF(half * (1.0 - level.peak[0] * factor), y,
                                half * (1.0 + level.peak[1] * factor), y));
        if (std::abs(level.rms[0]) > 1e-12 || std::abs(level.rms[1]) > 1e-12) {
            painter.setPen(rmsPen);
            painter.drawLine(QLineF(half * (1.0 - level.rms[0] * factor), y,
                                    half * (1.0 + level.rms[1] * factor), y));
        }
    }
    return image;
}

void AudioLayer::startScrubbing()
{
    emit startAudio();
}

void AudioLayer::stopScrubbing()
{
    emit stopAudio();
}

void AudioLayer::playFrame(int frame)
{
    if (!d->audible || !isFrameValid(frame))
        return;
    qint64 const offset = offsetUs();
    qint64 const start = qMax<qint64>(frameBeginUs(frame) - offset - edgeUs, 0);
    qint64 const end = frameEndUs(frame) - offset + edgeUs;
    qint64 const pos = AudioFormat::audioLengthUs(d->audioFormat, start);
    qint64 const len = AudioFormat::audioLengthUs(d->audioFormat, end - start);
    if (pos < 0 || len < 0)
        qDebug() << "readPos,readLength " << pos << len;
    ++d->slicesSent;
    emit newAudioBuffer(d->audioData, pos, len, fadeInOutUs);
}

void AudioLayer::startPlayback(int first, int last, int loopFirst)
{
    if (!isAudioAvailable() || first > last)
        return;
    d->playAskedNs = steadyClockNs();
    emit startAudio();
    // The frames' sound without a margin: the first frame's sound is heard
    // as the frame is shown, and a loop's passes last as long as its frames.
    d->playSlice = ++d->slicesSent;
    emit newAudioBuffer(d->audioData, d->bytes(frameBeginUs(first) - offsetUs()),
                        d->bytes(frameEndUs(last) - frameBeginUs(first)), fadeInOutUs);
    d->loopFirst = loopFirst >= 1 && loopFirst <= last ? loopFirst : 0;
    d->loopLast = last;
    sendLoop();
    // The output's delay changes little from play to play: the picture can
    // wait for the sound from the start, before the audio thread has told
    // anything, and a busy machine's late word only corrects it.
    if (d->expectedDelayUs >= 0)
        emit playbackHeard(d->expectedDelayUs);
}

void AudioLayer::stopPlayback()
{
    d->playSlice = 0;
    d->loopFirst = 0;
    emit stopAudio();
}

void AudioLayer::sendLoop()
{
    if (d->playSlice == 0 || d->loopFirst < 1 || !isAudioAvailable())
        return;
    emit newAudioLoop(d->audioData, d->bytes(frameBeginUs(d->loopFirst) - offsetUs()),
                      d->bytes(frameEndUs(d->loopLast) - frameBeginUs(d->loopFirst)), fadeInOutUs);
}

} // namespace Model
