#pragma once

#include "settings/ExportVideoSettings.h"

#include <QImage>
#include <QObject>
#include <QSize>

#include <functional>
#include <memory>

class QIODevice;

// Turns a stream of frame images, and optionally a sound file in the form it
// was imported in, into a movie tagged BT.709: H.264 with AAC in a fragmented
// MP4, or ProRes with ALAC in a classic QuickTime MOV, its index ahead of the
// media (written at the end by reading the file back, so the output must be
// a file of its own). Inside it is a pipeline of eight workers
// on threads of their own joined by bounded queues (frame generator, video
// filter and encoder; sound packet reader, decoder, filter and encoder; the
// muxer).
//
// Use: construct on the GUI thread, setNextImageFunctor, setAudioInput (only
// with sound), post start(), wait for finished(). finished() comes exactly
// once, after every worker has returned and the file is closed; succeeded()
// then tells whether the movie is whole. On any failure (or a cancel) the
// partial file is removed and error() precedes finished().
class FfmpegVideoEncoder : public QObject
{
    Q_OBJECT

public:
    enum Error {
        NoError,
        // The file, a stream, a codec or a filter graph could not be set up.
        SetupFailed,
        // Encoding or writing failed part way, or the movie got no frame.
        EncodingFailed,
        Cancelled,
    };
    Q_ENUM(Error)

    // How many frames wait at most for their conversion, and again for the
    // encoder: it keeps the frames its choices look ahead to on its own, so
    // more waiting would hold only memory, each new frame of it first
    // touched page by page.
    static constexpr int HeldFrames = 2;

    FfmpegVideoEncoder(Model::ExportVideoSettings const& settings, QSize size, double fps,
                       QObject* parent = nullptr);
    ~FfmpegVideoEncoder() override;

    // Called on the frame generator's thread, never on the caller's; a null
    // image ends the movie. Set before start().
    void setNextImageFunctor(std::function<QImage()> const& provider);
    // The device (open for reading) must stay alive until finished(). The
    // offset, in movie frames, may be fractional and negative (a sound that
    // starts before the first frame); frameCount bounds the sound.
    void setAudioInput(QIODevice* device, double offsetFrames, int frameCount);

    // The movie's frame rate as a fraction num/den (den 1, 2, 4 or 100).
    static void frameRateFraction(double fps, int* num, int* den);

    // Once finished: the processor seconds the picture's stages spent on
    // their threads, making the frames (the provider's work), converting
    // them to the encoder's form, and in the encoder's calls (without what
    // the encoder's own threads do).
    struct StageSeconds
    {
        double making = 0.0;
        double converting = 0.0;
        double encoding = 0.0;
    };
    StageSeconds stageSeconds() const;

    QString outputFileName() const;
    bool succeeded() const;
    Error lastError() const;
    // The system's reason ("No space left on device") when the file could
    // not be opened or written, or why FFmpeg's libraries could not be
    // loaded; empty for other failures.
    QString fileErrorString() const;

public slots:
    void start();
    // Ends the encoding: a pipeline still running is cancelled.
    void stop();
    // Stops asking for frames; the movie is abandoned and its file removed.
    void cancel();

signals:
    // The number of video packets written before the current one: 0 first.
    void progress(int frameNo);
    void error(FfmpegVideoEncoder::Error err);
    void finished();

public:
    class FfmpegVideoEncoderPrivate;

private slots:
    void workerReturned();

private:
    std::unique_ptr<FfmpegVideoEncoderPrivate> d;
};

Q_DECLARE_METATYPE(FfmpegVideoEncoder::Error)
