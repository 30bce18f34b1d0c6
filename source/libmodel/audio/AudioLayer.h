#pragma once

#include "files/Base64Decoder.h"
#include "scene/Layer.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>

#include <functional>
#include <memory>

class QProgressDialog;

namespace Model {

// The scene's sound track. Keeps the imported sound file byte for byte,
// decodes it once to 16-bit stereo PCM, places it against the frames with an
// offset counted in frames and plays slices of it through its own playback
// buffer on a thread of its own, reached only through queued signals.
// Time on the sound is counted in integer microseconds: frame n spans
// [frameBeginUs(n), frameEndUs(n)), and the sound starts offsetUs() after the
// start of frame 1.
class AudioLayer : public Layer
{
    Q_OBJECT

public:
    explicit AudioLayer(QObject* parent = nullptr);
    ~AudioLayer() override;

    int type() const override;
    // The sound never lengthens the scene.
    int length() const override;
    // The frame overlaps the sound (a sound ending exactly where the frame
    // begins still counts); false without sound.
    bool isFrameValid(int frame) const override;
    // An audio layer is never copied: null.
    Layer* clone() const override;

    // False unless the path is a regular file that can be read; otherwise
    // keeps the file's bytes and decodes them. When no sound comes of it
    // and the user did not cancel, reason (when given) tells why.
    bool loadFile(QString const& path, QProgressDialog* progress, QString* reason = nullptr);
    // A sound file read as loadFile() reads it, without a layer (for the
    // import reader): the file's bytes and their sound, 16-bit stereo, or
    // why none came of them; neither when the progress was cancelled. The
    // progress is told the milliseconds decoded of the sound's, and stops
    // the reading by answering false.
    using Progress = std::function<bool(qint64 doneMs, qint64 totalMs)>;
    struct FileSound
    {
        QByteArray bytes;
        QByteArray pcm;
        QAudioFormat format;
        bool cut = false;
        QString refusal;
    };
    static FileSound readFile(QString const& path, Progress const& progress = {});
    // Above the highest rate sound devices play, a sound file's header is
    // damage or made to overflow the byte counts of its timing.
    static constexpr int maximumSampleRate = 768000;
    // Replaces the file bytes and decodes them without progress.
    bool setOriginalAudioData(QByteArray const& data);
    QByteArray const& originalAudioData() const;
    // Decodes the file bytes. Afterwards the decoded sound always belongs to
    // the current file bytes: a failed or cancelled decoding leaves none.
    bool decodeOriginalAudioData(QProgressDialog* progress);
    // As setOriginalAudioData, with the decoding on a thread of its own, for
    // a reader that goes on meanwhile: once isDecoding() is false,
    // finishDecoding() gives what setOriginalAudioData would have. Until
    // then the layer has no sound.
    void decodeOriginalAudioDataInBackground(QByteArray const& data);
    bool isDecoding() const;
    bool finishDecoding();

    // Takes sound decoded elsewhere (by the import reader, from a user's
    // file) as that of these file bytes: 16-bit stereo samples at the
    // rate, cut at maximumDurationMs when cut says so. False, keeping
    // nothing, for samples that are no such sound: an empty or partial
    // sample, a rate no decoder gives, more than the longest sound.
    bool takeDecoded(QByteArray original, QByteArray pcm, int sampleRate, bool cut);

    QByteArray const& audioData() const;
    QAudioFormat audioFormat() const;
    // Length of the decoded sound in microseconds.
    qint64 durationUs() const;
    // The longest sound a scene keeps: half an hour, the frames a layer
    // holds at most at the highest frame rate. A longer one is cut there.
    static constexpr qint64 maximumDurationMs = 30 * 60 * 1000;
    // The decoded sound is the start of a longer one, cut at
    // maximumDurationMs.
    bool isCut() const;

    // Whether the bytes start as a sound of a format the decoder takes (WAV
    // or MP3): such bytes that give no sound are damaged.
    static bool isOwnSoundFormat(QByteArrayView bytes);
    // The name of that format ("WAV", "MP3"), told by the bytes' start;
    // empty for any other.
    static QString ownSoundFormat(QByteArrayView bytes);
    // The name of a sound format the decoder does not take, told by the
    // signature the bytes start with; empty for anything else.
    static QString otherSoundFormat(QByteArrayView bytes);
    // What the user is told of sound in another format, named when known.
    static QString unsupportedMessage(QString const& format);
    // What the user is told of sound in a format the decoder takes that
    // gives no sound.
    static QString damagedMessage();
    // What the user is told of a file of the format that ends before its
    // data does, or that holds data the decoder refuses before its end
    // (broken): its sound would be only a part of the sound.
    static QString cutMessage(QString const& format, bool broken = false);
    // The largest sound file taken: as much as a scene reads back of one
    // payload.
    static constexpr qint64 maximumFileBytes = Base64Decoder::mostDecoded;
    // What the user is told of a file larger than that.
    static QString tooLargeMessage(qint64 bytes);
    bool isAudioAvailable() const;
    // The sound overlaps the span from the start of frame first to the end of
    // frame last.
    bool isAudioAvailableInRange(int first, int last) const;

    bool isAudible() const;
    // The sound output rests between plays, asking for nothing.
    bool outputRests() const;

    double offsetFrames() const;
    // The largest offset either way: an offset becomes a frame number, and
    // an integer frame number must be able to hold it.
    static constexpr double MaximumOffsetFrames = 1000000.0;

    // Keeps at least a quarter frame of sound at or after frame 1, within
    // MaximumOffsetFrames either way, and rounds to hundredths of a frame.
    // A looping play's passes take the new offset from the next one on.
    void setOffsetFrames(double offsetFrames);
    // The live offset of a drag, on top of the committed one; a total within
    // a quarter frame of 0 snaps to 0. Ignored without sound. A looping
    // play's passes take it from the next one on.
    void setOffsetFramesTemporary(double offsetFrames);
    double offsetFramesTotal() const;
    // The committed offset in nanoseconds.
    qint64 offsetNs() const;
    // Where the sound starts, with the temporary offset.
    qint64 offsetUs() const;

    double frameRate() const;
    // A negative offset keeps its time, a positive one its frame count.
    void setFrameRate(double fps);
    qint64 frameBeginUs(int frame) const;
    qint64 frameEndUs(int frame) const;

    // The waveform of the frame's cell drawn down the image, one row per
    // pixel; null where the frame has no sound or the size is empty.
    QImage thumbnail(int frame, QSize const& size) const;

    void startScrubbing();
    void stopScrubbing();
    // The frame's sound with 4 ms on either side, when audible.
    void playFrame(int frame);
    // The sound of the frames first to last, from the start of frame first
    // exactly; with loopFirst ≥ 1, the frames loopFirst to last follow, again
    // and again, until the playback stops.
    void startPlayback(int first, int last, int loopFirst = 0);
    void stopPlayback();

public slots:
    void setAudible(bool audible);

signals:
    void audioAvailableChanged();
    void startAudio();
    void stopAudio();
    // The PCM travels implicitly shared: a queued slice stays valid even when
    // the layer decodes new sound before the audio thread reads it.
    void newAudioBuffer(QByteArray data, qint64 pos, qint64 len, qint64 fadeInOutUs);
    // The slice just sent loops over these bytes; sent again while the play
    // loops, the passes from the next one on play the new bytes.
    void newAudioLoop(QByteArray data, qint64 pos, qint64 len, qint64 fadeInOutUs);
    // The sound of the last startPlayback is heard delayUs after that call;
    // said again when the output's delay changes while it plays. Said at
    // once by startPlayback as the last play's delay, or as what the output
    // holds ahead once it has run a moment.
    void playbackHeard(qint64 delayUs);
    void volumeChanged(double volume);
    void audibleChanged(bool audible);

private:
    struct Background;
    void setDecodedAudio(QByteArray data, QAudioFormat const& format);
    // Decodes the file bytes; whole asks for all of them, a decoding that
    // stops at damage before their end giving no sound.
    bool decode(QProgressDialog* progress, bool whole);
    // Takes a decoding's sound as the layer's; false when it gave none.
    bool useDecoded(QByteArray pcm, QAudioFormat const& format, bool cut);
    void clearDecodedAudio();
    void dropPlaybackBuffer();
    void createPlaybackBuffer();
    // Hands the playback buffer the bytes of the loop under way, at the
    // present offset.
    void sendLoop();
    // The thumbnail drawn afresh.
    QImage drawThumbnail(int frame, QSize const& size) const;

    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace Model
