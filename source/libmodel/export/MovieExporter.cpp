#include "export/MovieExporter.h"

#include "scene/Scene.h"

#include "audio/AudioLayer.h"
#include "drawings/Drawing.h"
#include "export/CanvasPool.h"
#include "export/ExportFailure.h"
#include "export/ExportFrame.h"
#include "export/ExportImage.h"
#include "export/ExportPlaceholders.h"
#include "export/ExportPlan.h"
#include "export/ExportMemory.h"
#include "export/FramesAhead.h"
#include "export/PictureUses.h"
#include "export/ScaledDrawings.h"
#include "files/FileSystem.h"
#include "files/FileWriter.h"
#include "media/FfmpegVideoEncoder.h"
#include "media/GIFEncoder.h"
#include "rendering/LayerPictureCache.h"
#include "scene/LayerItem.h"
#include "scene/VisualLayer.h"
#include "settings/ExportVideoSettings.h"
#include "workers/WorkerService.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace Model {

namespace {

QString targetPath(ExportVideoSettings const& settings)
{
    return QDir(settings.exportDir).filePath(settings.name);
}

// Composites one frame of the listed layers, bottom first, at canvas size,
// and brings it to the export size.
// With a pool (of canvases of canvasSize), the canvas comes from it, and goes
// back to it at once when the frame is a scaled copy.
QImage compositeFrame(QList<VisualLayer*> const& layers, int frame, QSize const& canvasSize,
                      QSize const& exportSize, bool transparent, CanvasPool* pool = nullptr)
{
    QImage canvas = pool ? pool->take(transparent) : ExportImage::canvas(canvasSize, transparent);
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (VisualLayer const* layer : layers)
        layer->draw(frame, &painter, canvas.rect());
    painter.end();
    if (canvasSize == exportSize)
        return canvas;
    QImage scaled = canvas.scaled(exportSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (pool)
        pool->keep(canvas);
    return scaled;
}

// As compositeFrame, for copies of the layers without drawings, drawn at the
// export size: the cell each layer shows holds its repainted drawing while
// the frame is drawn, and drawings no later frame shows go with it.
QImage compositeScaledFrame(QList<VisualLayer*> const& layers, ScaledDrawings& drawings, int frame,
                            QSize const& exportSize, bool transparent, CanvasPool* pool)
{
    std::vector<std::shared_ptr<LayerItem>> filled;
    for (int i = 0; i < layers.size(); ++i) {
        VisualLayer const* layer = layers.at(i);
        std::shared_ptr<LayerItem> const cell = layer->layerItem(layer->shownFrame(frame));
        if (!cell)
            continue;
        cell->drawing = drawings.shown(i, frame);
        filled.push_back(cell);
    }
    QImage image = compositeFrame(layers, frame, exportSize, exportSize, transparent, pool);
    for (std::shared_ptr<LayerItem> const& cell : filled)
        cell->drawing.reset();
    drawings.release(frame);
    return image;
}

// Where the movie goes: the file a symbolic link at the user's name leads
// to, which the export writes through.
QString finalPath(ExportVideoSettings const& settings)
{
    return FileSystem::resolveLinks(targetPath(settings));
}

// The file the movie encoder writes before the movie is whole: beside the
// final file (so that the last rename stays on one file system), hidden,
// under the name every writer gives its temporaries. The container follows
// the chosen format, not the name. It is made as any new file is, so that
// the movie the rename turns it into may be read by whom the user's
// file-creation mask allows. Empty when no file could be made; reason then
// says why.
QString createStagingFile(QString const& target, QString* reason)
{
    QString staged;
    int handle = -1;
    int error = FileSystem::createUnique(QFileInfo(target).absolutePath(),
                                         FileSystem::partialPrefix(target), QString(), 0666,
                                         &staged, &handle);
    if (error == 0)
        error = FileSystem::close(handle);
    if (error == 0)
        return staged;
    QFile::remove(staged);
    *reason = FileWriter::systemReason(error);
    return QString();
}

// Coloured ink of the drawings a movie shows: enough for the drawings of
// many frames, which holds and clones show again.
constexpr qint64 InkBudget = qint64(256) << 20;

qint64 frameBytesOf(QSize const& size)
{
    return std::max<qint64>(1, qint64(size.width()) * size.height() * 4);
}

// The frames made ahead of the encoder: as many as there are workers, within
// a bound of memory beside the frames the encoder holds. Fewer where the
// program's budget has no room for them (ExportMemory).
int framesAhead(QSize const& size)
{
    constexpr qint64 Budget = qint64(192) << 20;
    return int(std::clamp<qint64>(std::min<qint64>(WorkerService::shared().workers(), Budget / frameBytesOf(size)), 1, 8));
}

std::function<void(int)>& frameHook()
{
    static std::function<void(int)> hook;
    return hook;
}

std::function<void(double, double, double)>& stageHook()
{
    static std::function<void(double, double, double)> hook;
    return hook;
}

// Tells the test's hook, if any, that the frame's picture was made.
void frameMade(int frame)
{
    if (std::function<void(int)> const& hook = frameHook())
        hook(frame);
}

QString failureText(QString const& path)
{
    return QCoreApplication::translate("Model::Scene", "The movie \"%1\" could not be written.")
        .arg(QDir::toNativeSeparators(path));
}

} // namespace

MovieExporter::MovieExporter(Scene& scene, QProgressDialog& progress)
    : m_scene(scene)
    , m_progress(progress)
{
}

void MovieExporter::exportVideo(ExportVideoSettings const& settings)
{
    if (m_scene.numVisualLayers() == 0)
        return;
    ExportVideoSettings copy = settings;
    ExportPlan const plan(m_scene, copy.layers, copy.frames);
    QList<VisualLayer*> const exported = plan.layers();
    int const first = plan.firstFrame();
    int const last = plan.lastFrame();
    PictureUses uses(exported, first, last);
    QList<std::shared_ptr<Layer>> const all = m_scene.layers();

    int const audioIndex = m_scene.audioLayerIdx();
    auto const* const audio = audioIndex >= 0 && audioIndex < all.size()
        ? qobject_cast<AudioLayer const*>(all.at(audioIndex).get())
        : nullptr;
    if (!audio || !audio->isAudioAvailableInRange(first, last))
        copy.includeAudio = false;

    double const scale = copy.scalePercent / 100.0;
    QSize const size = m_scene.frameSize();
    QSize const exportSize(int(std::round(size.width() * scale)),
                           int(std::round(size.height() * scale)));
    QString const path = targetPath(copy);
    if (ExportFailure::reportMissingFolder(&m_progress, QFileInfo(path).absolutePath())
        || !ExportPlaceholders::confirm(plan, m_progress, &uses))
        return;
    // What a killed export of this name left behind goes first.
    cleanupExportVideo(copy);
    if (exportSize.width() < 1 || exportSize.height() < 1 || last < first) {
        ExportFailure::report(&m_progress, failureText(path));
        return;
    }

    bool ok = false;
    if (copy.videoFormat == ExportVideoSettings::GIF) {
        m_progress.setMaximum(last - first + 1);
        ok = exportVideoGIF(copy, exportSize, size, exported, first, last);
    } else {
        bool const transparent = copy.videoFormat == ExportVideoSettings::ProRes && copy.includeAlpha;
        ok = exportVideoFfmpeg(copy, exportSize, size, exported, first, last, transparent, uses);
    }

    if (m_progress.wasCanceled()) {
        cleanupExportVideo(copy);
    } else if (!ok) {
        cleanupExportVideo(copy);
        // A movie in place whose folder would not sync was written all the same.
        QString const message = m_inPlace ? FileWriter::inPlaceText(path) : failureText(path);
        ExportFailure::report(&m_progress, ExportFailure::withReason(message, m_reason));
    } else {
        m_progress.close();
    }
}

bool MovieExporter::exportVideoGIF(ExportVideoSettings const& settings, QSize const& exportSize,
                                   QSize const& frameSize, QList<VisualLayer*> const& layers,
                                   int firstFrame, int lastFrame)
{
    int const delay = int(std::round(100.0f / float(m_scene.frameRate())));

    // The GIF is made in memory and written whole through a FileWriter, which
    // keeps an earlier file until the new one is complete; a cancel writes
    // nothing.
    GIFEncoder encoder;
    int current = firstFrame;
    std::function<QImage()> const provider = [&] {
        if (m_progress.wasCanceled()) {
            encoder.cancel();
            return QImage();
        }
        if (current > lastFrame)
            return QImage();
        m_progress.setValue(current - firstFrame);
        QImage image = compositeFrame(layers, current, frameSize, exportSize, false);
        frameMade(current);
        ++current;
        return image;
    };
    encoder.setup(provider, targetPath(settings), exportSize.width(), exportSize.height(), delay, 16,
                  exportSize.width() * 4);
    encoder.setFrameRate(m_scene.frameRate());
    bool failed = false;
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&encoder, &GIFEncoder::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QObject::connect(&encoder, &GIFEncoder::error, &loop, [&] {
        failed = true;
        loop.quit();
    });
    QTimer::singleShot(0, &encoder, &GIFEncoder::start);
    loop.exec();
    // A loop ended from outside (the application quitting ends every loop)
    // left the GIF unfinished: that is a cancel.
    if (!finished && !failed) {
        encoder.cancel();
        m_progress.cancel();
    }

    if (failed) {
        m_reason = encoder.fileErrorString();
        m_inPlace = encoder.fileInPlace();
    }
    return finished && !failed && !m_progress.wasCanceled();
}

bool MovieExporter::exportVideoFfmpeg(ExportVideoSettings const& settings,
                                      QSize const& exportSize, QSize const& frameSize,
                                      QList<VisualLayer*> const& layers, int firstFrame,
                                      int lastFrame, bool transparent, PictureUses const& pictureUses)
{
    bool const enlarging =
        exportSize.width() > frameSize.width() || exportSize.height() > frameSize.height();

    // The frames are taken on the encoder's thread, from copies of the
    // exported layers that nothing else can reach, and composited on the
    // workers (an enlarging export's on that thread). The copies share the
    // drawings' stored pixels with the scene (implicitly shared, never
    // written through a copy), so they cost little beside the open scene;
    // the sound is not copied at all. Enlarging exports repaint the drawings
    // at the export size rather than magnifying small frames: their copies
    // have no drawings of their own, but get those of each frame, repainted,
    // while it is drawn.
    std::vector<std::unique_ptr<Layer>> copies;
    QList<VisualLayer*> drawn;
    for (VisualLayer* layer : layers) {
        std::unique_ptr<Layer> copy(enlarging ? layer->cloneWithoutDrawings() : layer->clone());
        auto* const visual = qobject_cast<VisualLayer*>(copy.get());
        if (!visual)
            return false;
        copy->setParent(nullptr);
        if (enlarging)
            visual->changeFrameSize(exportSize, KW::FitMode::FitModeKeepAspect, nullptr);
        drawn << visual;
        copies.push_back(std::move(copy));
    }
    std::unique_ptr<ScaledDrawings> const scaled =
        enlarging ? std::make_unique<ScaledDrawings>(layers, firstFrame, lastFrame, exportSize)
                  : nullptr;

    QString const target = finalPath(settings);
    QString const staged = createStagingFile(target, &m_reason);
    if (staged.isEmpty())
        return false;
    ExportVideoSettings encoderSettings = settings;
    encoderSettings.exportDir = QFileInfo(staged).absolutePath();
    encoderSettings.name = QFileInfo(staged).fileName();

    // The cancel button is read on the GUI thread only; the encoder's thread
    // sees its mirror.
    auto cancelled = std::make_shared<std::atomic<bool>>(m_progress.wasCanceled());
    int current = firstFrame;
    // Drawings are repainted on the GUI thread, which waits in the event loop
    // below while the encoder works; a cancel there stops the repainting.
    QObject* const gui = &m_progress;
    // As many canvases as the encoder holds frames before its conversion,
    // and the ones being made and converted.
    ExportMemory memory(frameBytesOf(exportSize), framesAhead(exportSize));
    int const ahead = memory.frames();
    int const heldCanvases = FfmpegVideoEncoder::HeldFrames + 3;
    auto const canvases = std::make_shared<CanvasPool>(scaled ? exportSize : frameSize,
                                                       heldCanvases + (scaled ? 0 : ahead));
    // Coloured ink of the drawings shown, kept for the frames that show them
    // again; gone only once no frame is made any more.
    auto const pictures = std::make_shared<LayerPictureCache>(memory.allowance(InkBudget, 4), 1);
    std::unique_ptr<FramesAhead> madeAhead;
    // The frames made ahead follow the budget until they are gone.
    auto const unfollowed = qScopeGuard([&memory] { memory.follow({}); });
    // An opaque frame's premultiplied pixels are its straight ones: so
    // told, the encoder takes them as they are rather than dividing each by
    // an alpha of one.
    auto const handedOver = [transparent, canvases](QImage image, int frame) {
        if (!transparent)
            image.reinterpretAsFormat(QImage::Format_ARGB32);
        canvases->keep(image);
        frameMade(frame);
        return image;
    };
    std::function<QImage()> provider;
    if (scaled) {
        provider = [&current, lastFrame, cancelled, drawn, exportSize, transparent, gui, canvases,
                    handedOver, scaled = scaled.get()] {
            if (current > lastFrame || *cancelled)
                return QImage();
            int const frame = current++;
            QMetaObject::invokeMethod(
                gui,
                [scaled, frame, cancelled] {
                    if (!*cancelled)
                        scaled->prepare(frame);
                },
                Qt::BlockingQueuedConnection);
            if (*cancelled)
                return QImage();
            return handedOver(
                compositeScaledFrame(drawn, *scaled, frame, exportSize, transparent, canvases.get()),
                frame);
        };
    } else {
        // Each frame is taken from the layers here, on the frame thread, and
        // composited on the workers, several at once ahead of the encoder.
        // The copies show the layers' own pictures.
        auto const uses = std::make_shared<PictureUses const>(pictureUses);
        auto const prepare = [&current, lastFrame, cancelled, drawn, frameSize, exportSize, transparent,
                              canvases, pictures, uses]() -> FramesAhead::Making {
            if (current > lastFrame || *cancelled)
                return {};
            ExportFrame frame(frameSize, transparent);
            for (VisualLayer const* layer : drawn)
                frame.addLayer(*layer, current, layer->opacity(), false, uses.get());
            ++current;
            // The canvas is held once, however often the making is copied:
            // painted on while shared, it would be copied whole first.
            auto canvas = std::make_shared<QImage>(canvases->take(transparent));
            return [frame = std::move(frame), canvas, pictures, exportSize] {
                QImage image = std::move(*canvas);
                frame.paintOn(image, *pictures);
                if (image.size() == exportSize)
                    return image;
                return image.scaled(exportSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            };
        };
        madeAhead = std::make_unique<FramesAhead>(prepare, ahead);
        memory.follow([made = madeAhead.get()](int frames) { made->setAhead(frames); });
        provider = [made = madeAhead.get(), cancelled, handedOver, canvases, heldCanvases,
                    taken = firstFrame]() mutable {
            if (*cancelled)
                return QImage();
            // The canvases of frames no longer made ahead go.
            canvases->setCapacity(heldCanvases + made->ahead());
            QImage image = made->next();
            return image.isNull() ? image : handedOver(std::move(image), taken++);
        };
    }

    FfmpegVideoEncoder encoder(encoderSettings, exportSize, m_scene.frameRate());
    encoder.setNextImageFunctor(provider);
    QBuffer sound;
    if (settings.includeAudio) {
        int const audioIndex = m_scene.audioLayerIdx();
        if (auto const* audio =
                qobject_cast<AudioLayer const*>(m_scene.layer(audioIndex).get())) {
            sound.setData(audio->originalAudioData());
            sound.open(QIODevice::ReadOnly);
            encoder.setAudioInput(&sound, audio->offsetFrames() - (firstFrame - 1),
                                  lastFrame - firstFrame + 1);
        }
    }

    QEventLoop loop;
    bool finished = false;
    QObject::connect(&encoder, &FfmpegVideoEncoder::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    // The frame thread asks for no frame once cancelled is set, and the
    // encoder drops what it still holds: whichever way the export is
    // stopped, it stops within the frame being made.
    auto const stop = [&encoder, cancelled] {
        *cancelled = true;
        encoder.cancel();
    };
    QObject::connect(&m_progress, &QProgressDialog::canceled, &encoder, stop);
    // The dialog's cancel() tells no one: it is seen at the next frame.
    QObject::connect(&encoder, &FfmpegVideoEncoder::progress, &m_progress, [this, stop](int value) {
        m_progress.setValue(value);
        if (m_progress.wasCanceled())
            stop();
    });
    // Started at the loop's first turn: a wait here is only time the user
    // waits for the first frame.
    QTimer::singleShot(0, &encoder, [&] {
        m_progress.setMaximum(lastFrame - firstFrame + 1);
        m_progress.setValue(m_progress.minimum());
        if (m_progress.wasCanceled())
            stop();
        encoder.start();
    });
    loop.exec();
    // A loop ended from outside (the application quitting ends every loop)
    // leaves the encoder at work, its frame thread perhaps waiting for this
    // one to repaint: the export is cancelled and the encoder waited for
    // here, where the wait can be answered, not in its destructor.
    if (!finished) {
        stop();
        m_progress.cancel();
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    if (std::function<void(double, double, double)> const& hook = stageHook()) {
        FfmpegVideoEncoder::StageSeconds const stages = encoder.stageSeconds();
        hook(stages.making, stages.converting, stages.encoding);
    }
    m_reason = encoder.fileErrorString();
    if (!encoder.succeeded() || m_progress.wasCanceled())
        return false;
    // Syncing a movie of some hundred megabytes waits for the disk: the
    // movie is put in place on a thread of its own while the window is
    // answered. It is whole by now; a cancel meanwhile comes too late.
    // The thread ends the wait itself, through the wait's own queue: a quit
    // posted before the wait began is taken in once it begins.
    bool replaced = false;
    QString reason;
    bool inPlace = false;
    QEventLoop waiting;
    std::thread putting([&] {
        replaced = FileWriter::replace(staged, target, &reason, &inPlace);
        QMetaObject::invokeMethod(&waiting, [&waiting] { waiting.quit(); }, Qt::QueuedConnection);
    });
    waiting.exec();
    putting.join();
    m_reason = reason;
    m_inPlace = inPlace;
    return replaced;
}

void MovieExporter::cleanupExportVideo(ExportVideoSettings const& settings)
{
    // An export writes only its own temporary, never the target, until it
    // has succeeded; what a broken or killed export left of them goes.
    FileSystem::removePartials(finalPath(settings));
}

void MovieExporter::setFrameHook(std::function<void(int)> hook)
{
    frameHook() = std::move(hook);
}

void MovieExporter::setStageHook(std::function<void(double, double, double)> hook)
{
    stageHook() = std::move(hook);
}

} // namespace Model
