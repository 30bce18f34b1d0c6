/*
 * Drives an export through the phases New, SettingUp, Running, Finishing and Finished. start()
 * opens the output on a thread of its own, which first waits for FFmpeg's libraries; setUp() then,
 * back on the owner's thread, either finishes at once or moves each worker to its own QThread and
 * posts run() to it. Each worker's finished signal is counted down in workerReturned(); when the
 * last one returns, finish() closes the file on another thread, removes it unless the movie is
 * whole, and records lastError. announce() then emits error() and finished() on the owner's
 * thread. Cancelling only raises flags that these steps check, and where no thread can be made the
 * same steps run on the caller's thread.
 */
#include "media/FfmpegVideoEncoder.h"

#include "media/FfmpegLibraries.h"
#include "media/FfmpegVideoEncoderPrivate.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QtMath>

#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

bool isWhole(double value)
{
    return qFuzzyCompare(value, double(qRound(value)));
}

} // namespace

using Private = FfmpegVideoEncoder::FfmpegVideoEncoderPrivate;

Private::FfmpegVideoEncoderPrivate(FfmpegVideoEncoder* owner)
    : q(owner)
{
    // Every worker is given the same PipelineControl, so setting its abort flag once reaches all
    // eight.
    for (PipelineWorker* worker : std::initializer_list<PipelineWorker*>{
             &generator, &videoFilter, &videoEncoder, &packetReader, &decoder, &audioFilter,
             &audioEncoder, &muxer})
        worker->setControl(&control);
}

Private::~FfmpegVideoEncoderPrivate()
{
    // An encoder destroyed while its pipeline runs winds the pipeline down
    // first: every worker returns once it has seen its end markers.
    control.abort = true;
    // close() on that thread also joins the workers and releases the contexts; joining it first
    // keeps the destructor's own joins and release from running at the same time.
    if (finishThread.joinable())
        finishThread.join();
    joinThreads();
    release();
}

// Every thread is asked to quit before any is waited for. Threads that were never started, such as
// the four sound threads of a silent movie, return from wait() at once.
void Private::joinThreads()
{
    if (setUpThread.joinable())
        setUpThread.join();
    for (QThread& thread : threads)
        thread.quit();
    for (QThread& thread : threads)
        thread.wait();
}

void Private::release()
{
    // The FFmpeg free calls null the pointers they are given, and the borrowed filter contexts die
    // with their graph, so release() can run again (after close(), from the destructor) without
    // freeing anything twice.
    for (OutputStream* output : {&videoOutput, &audioOutput}) {
        avcodec_free_context(&output->codecContext);
        avfilter_graph_free(&output->filterGraph);
        output->bufferSinkContext = nullptr;
        output->bufferSourceContext = nullptr;
        output->stream = nullptr;
    }
    if (outputFormatContext) {
        // pb is closed only when openFile() opened it; a format with AVFMT_NOFILE never gets one
        // from this code.
        if (fileOpened)
            avio_closep(&outputFormatContext->pb);
        avformat_free_context(outputFormatContext);
        outputFormatContext = nullptr;
    }
    fileOpened = false;
    headerWritten = false;
    av_dict_free(&options);
    av_dict_free(&audioOptions);
    audioInput.reset();
}

void Private::startSetUp()
{
    phase = Phase::SettingUp;
    auto const open = [this] {
        // Here, off the owner's thread, the libraries are waited for if
        // they are still being loaded.
        if (!FfmpegLibraries::load()) {
            qDebug() << "No FFmpeg:" << FfmpegLibraries::errorString();
            fileError = FfmpegLibraries::unavailableMessage();
            // ENOSYS stands for the missing libraries; fileError already holds the message the
            // user is shown.
            setUpResult = AVERROR(ENOSYS);
            return;
        }
        if (audioInputDevice)
            audioInput = std::make_unique<MediaInput>(audioInputDevice);
        setUpResult = openOutput();
        if (setUpResult >= 0)
            setUpResult = openFile();
    };
    try {
        // The thread leaves its result in setUpResult and posts setUp() to the owner, which joins
        // this thread before reading it.
        setUpThread = std::thread([this, open] {
            open();
            QMetaObject::invokeMethod(q, [this] { setUp(); }, Qt::QueuedConnection);
        });
    } catch (std::system_error const&) {
        // No thread to be had: set up here.
        open();
        setUp();
    }
}

void Private::setUp()
{
    if (setUpThread.joinable())
        setUpThread.join();
    // A cancel during set-up only raises flags, and it takes effect here even when set-up
    // succeeded; finish() still closes and removes whatever file was opened.
    if (cancelled)
        finish(FfmpegVideoEncoder::Cancelled);
    else if (setUpResult < 0)
        finish(FfmpegVideoEncoder::SetupFailed);
    else
        wireAndLaunch();
}

void Private::wireAndLaunch()
{
    // The queued connection brings each return back to the owner's thread, where runningWorkers is
    // counted without a lock.
    auto launch = [this](PipelineWorker* worker, QThread& thread) {
        worker->moveToThread(&thread);
        QObject::connect(worker, &PipelineWorker::finished, q,
                         &FfmpegVideoEncoder::workerReturned, Qt::QueuedConnection);
        thread.start();
        ++runningWorkers;
    };
    // Every branch was set up whole before anything starts: no worker ever
    // runs unwired, and a failed set-up starts none.
    launch(&generator, threads[0]);
    launch(&videoFilter, threads[1]);
    launch(&videoEncoder, threads[2]);
    // A sound codec context exists only when openOutput() added a sound stream, so a movie without
    // sound never starts threads 3 to 6.
    bool const withSound = audioOutput.codecContext && audioInput;
    if (withSound) {
        launch(&packetReader, threads[3]);
        launch(&decoder, threads[4]);
        launch(&audioFilter, threads[5]);
        launch(&audioEncoder, threads[6]);
    }
    launch(&muxer, threads[7]);

    // run() is posted only after every worker is launched and counted, so no early return can
    // bring the count to zero while others are still unstarted.
    phase = Phase::Running;
    QList<PipelineWorker*> workers{&generator, &videoFilter, &videoEncoder};
    if (withSound)
        workers << &packetReader << &decoder << &audioFilter << &audioEncoder;
    workers << &muxer;
    for (PipelineWorker* worker : workers)
        QMetaObject::invokeMethod(worker, &PipelineWorker::run, Qt::QueuedConnection);
}

void Private::finish(FfmpegVideoEncoder::Error setupError)
{
    // From here on, cancel() and stop() do nothing and workerReturned() ignores late returns.
    phase = Phase::Finishing;
    try {
        finishThread = std::thread([this, setupError] {
            close(setupError);
            QMetaObject::invokeMethod(q, [this] { announce(); }, Qt::QueuedConnection);
        });
    } catch (std::system_error const&) {
        // No thread to be had: closed here.
        close(setupError);
        announce();
    }
}

void Private::close(FfmpegVideoEncoder::Error setupError)
{
    // Workers borrow the contexts, so they must all have returned before the trailer is written or
    // anything is freed.
    joinThreads();
    bool ok = setupError == FfmpegVideoEncoder::NoError && !control.failed && !cancelled;
    if (ok && headerWritten) {
        int const ret = av_write_trailer(outputFormatContext);
        if (ret < 0) {
            char text[64] = {};
            av_strerror(ret, text, sizeof text);
            qDebug() << "Could not finish" << outputFileName << text;
            ok = false;
        }
    }
    // Only a file this encoder opened is ever removed.
    bool const created = fileOpened;
    if (fileOpened) {
        // The first write that failed tells why; closing flushes what was
        // still buffered and may fail on its own.
        int const writeError = outputFormatContext->pb ? outputFormatContext->pb->error : 0;
        int const closeError = avio_closep(&outputFormatContext->pb);
        if (int const failure = writeError < 0 ? writeError : closeError; failure < 0) {
            char text[64] = {};
            av_strerror(failure, text, sizeof text);
            fileError = QString::fromLocal8Bit(text);
            ok = false;
        }
        fileOpened = false;
    }
    // A provider whose very first image is null leaves a file with no video packet, and that
    // counts as a failure.
    if (ok && muxer.videoPacketsWritten() == 0) {
        qDebug() << "The movie got no frame";
        ok = false;
    }
    // created holds fileOpened from before it was cleared above.
    if (!ok && created)
        QFile::remove(QString::fromUtf8(outputFileName));
    release();

    // A set-up error is reported first, then a cancel, unless a worker had also failed; in that
    // case the result is EncodingFailed.
    if (ok)
        lastError = FfmpegVideoEncoder::NoError;
    else if (setupError != FfmpegVideoEncoder::NoError)
        lastError = setupError;
    else if (cancelled && !control.failed)
        lastError = FfmpegVideoEncoder::Cancelled;
    else
        lastError = FfmpegVideoEncoder::EncodingFailed;
}

void Private::announce()
{
    if (finishThread.joinable())
        finishThread.join();
    phase = Phase::Finished;
    qDebug() << "video encoding finished";
    if (lastError != FfmpegVideoEncoder::NoError)
        emit q->error(lastError);
    emit q->finished();
}

FfmpegVideoEncoder::FfmpegVideoEncoder(Model::ExportVideoSettings const& settings, QSize size,
                                       double fps, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<FfmpegVideoEncoderPrivate>(this))
{
    // Registering the type lets error() travel over queued connections. codedSize starts equal to
    // the frame size, and addStream() pads it later.
    qRegisterMetaType<FfmpegVideoEncoder::Error>();
    d->settings = settings;
    d->frameSize = size;
    d->codedSize = size;
    frameRateFraction(fps, &d->frameRateNum, &d->frameRateDen);
    d->outputFileName = QDir(settings.exportDir).filePath(settings.name).toUtf8();
    connect(&d->muxer, &Muxer::progress, this, &FfmpegVideoEncoder::progress);
}

FfmpegVideoEncoder::~FfmpegVideoEncoder() = default;

void FfmpegVideoEncoder::frameRateFraction(double fps, int* num, int* den)
{
    if (isWhole(fps)) {
        *num = qRound(fps);
        *den = 1;
    } else if (isWhole(2.0 * fps)) {
        *num = qRound(2.0 * fps);
        *den = 2;
    } else if (isWhole(4.0 * fps)) {
        *num = qRound(4.0 * fps);
        *den = 4;
    } else {
        *num = qRound(100.0 * fps);
        *den = 100;
    }
    // A rate that rounds to nothing would give a time base of x/0.
    if (*num <= 0) {
        *num = 1;
        *den = 100;
    }
}

void FfmpegVideoEncoder::setNextImageFunctor(std::function<QImage()> const& provider)
{
    d->nextImage = provider;
}

void FfmpegVideoEncoder::setAudioInput(QIODevice* device, double offsetFrames, int frameCount)
{
    d->audioInputDevice = device;
    d->audioOffsetFrames = offsetFrames;
    d->audioFrameCount = frameCount;
}

QString FfmpegVideoEncoder::outputFileName() const
{
    return QString::fromUtf8(d->outputFileName);
}

bool FfmpegVideoEncoder::succeeded() const
{
    // lastError starts as NoError, so the phase check is what keeps this false before the encoder
    // has finished.
    return d->phase == FfmpegVideoEncoderPrivate::Phase::Finished && d->lastError == NoError;
}

FfmpegVideoEncoder::Error FfmpegVideoEncoder::lastError() const
{
    return d->lastError;
}

QString FfmpegVideoEncoder::fileErrorString() const
{
    return d->fileError;
}

void FfmpegVideoEncoder::start()
{
    // A second start() is ignored, as is a start() after a cancel, because both leave the New
    // phase behind.
    if (d->phase != FfmpegVideoEncoderPrivate::Phase::New)
        return;
    d->startSetUp();
}

void FfmpegVideoEncoder::stop()
{
    // Unlike cancel(), stop() leaves an encoder that has not started alone and emits nothing.
    if (d->phase == FfmpegVideoEncoderPrivate::Phase::Running
        || d->phase == FfmpegVideoEncoderPrivate::Phase::SettingUp)
        cancel();
}

void FfmpegVideoEncoder::cancel()
{
    if (d->phase == FfmpegVideoEncoderPrivate::Phase::Finishing
        || d->phase == FfmpegVideoEncoderPrivate::Phase::Finished)
        return;
    d->cancelled = true;
    d->control.abort = true;
    // A running pipeline ends through workerReturned() and a set-up in progress through setUp();
    // only an encoder that never started is finished here, where close() finds nothing opened and
    // reports Cancelled.
    if (d->phase == FfmpegVideoEncoderPrivate::Phase::New)
        d->finish(Cancelled);
}

FfmpegVideoEncoder::StageSeconds FfmpegVideoEncoder::stageSeconds() const
{
    return {d->generator.processorSeconds(), d->videoFilter.processorSeconds(),
            d->videoEncoder.processorSeconds()};
}

void FfmpegVideoEncoder::workerReturned()
{
    // runningWorkers is decremented only while Running, so returns that arrive after finishing has
    // begun change nothing.
    if (d->phase != FfmpegVideoEncoderPrivate::Phase::Running || --d->runningWorkers > 0)
        return;
    d->finish(NoError);
}
