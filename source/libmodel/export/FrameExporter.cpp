#include "export/FrameExporter.h"

#include "export/ExportFailure.h"
#include "export/ExportPlaceholders.h"
#include "files/FileSystem.h"
#include "files/FileWriter.h"
#include "scene/LayerItem.h"
#include "scene/Scene.h"
#include "rendering/LayerPictureCache.h"
#include "scene/VisualLayer.h"
#include "workers/WorkerService.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QRegularExpression>

namespace Model {

namespace {

// Coloured ink of the drawings an export shows: enough for the drawings of
// many frames, which holds and clones show again; less where the budget
// beside the export is short.
constexpr qint64 InkBudget = qint64(256) << 20;

// The longest a step goes on taking frames: the queue has room for many, and
// the window is answered between steps.
constexpr int AddingMs = 20;

std::function<void(int)>& frameHook()
{
    static std::function<void(int)> hook;
    return hook;
}

} // namespace

FrameExporter::FrameExporter(Scene const& scene, ExportFramesSettings const& settings,
                             QProgressDialog& progress)
    : m_scene(scene)
    , m_settings(settings)
    , m_progress(progress)
    , m_plan(scene, settings.layers, settings.frames)
    , m_uses(m_plan.layers(), m_plan.firstFrame(), m_plan.lastFrame())
    , m_format(settings.imageFormat == ExportFramesSettings::OpenEXR ? ExportImage::OpenEXR
                                                                     : ExportImage::PNG)
    , m_holdSuffix(QLatin1Char('.') + tr("hold", "export"))
    , m_cloneSuffix(QLatin1Char('.') + tr("clone.%1.%2", "export (layerName.frame)"))
    , m_memory(ImageWriteQueue::bytesInFlight(m_format, scene.frameSize()),
               WorkerService::shared().workers())
    , m_pictures(std::make_unique<LayerPictureCache>(m_memory.allowance(InkBudget, 4), 1))
    , m_queue(
          m_format, scene.frameSize(),
          [this](int step) {
              // The bar follows the files in place, not the frames composited.
              if (step > m_progress.value())
                  m_progress.setValue(step);
              return !m_progress.wasCanceled();
          },
          &m_memory)
{
    // A change of the budget reaches the workers at once: the frames under
    // way are done, and fewer start after them.
    m_memory.follow([this](int frames) { m_queue.setThreads(frames); });
}

FrameExporter::~FrameExporter()
{
    m_memory.follow({});
    // The workers let go of the files before the queue drops them; the
    // window is answered meanwhile.
    m_queue.cancel();
    while (m_queue.busy())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void FrameExporter::setFrameHook(std::function<void(int)> hook)
{
    frameHook() = std::move(hook);
}

void FrameExporter::run()
{
    if (m_scene.numVisualLayers() == 0 || !ExportImage::isWritable(m_format))
        return;
    if (!ExportPlan::isUsableBaseName(m_settings.name)) {
        ExportFailure::report(&m_progress,
                              tr("\"%1\" cannot name the exported files: the name must not be "
                                 "empty or contain a path separator.")
                                  .arg(m_settings.name));
        return;
    }
    if (ExportFailure::reportMissingFolder(&m_progress, m_settings.exportDir)
        || !ExportPlaceholders::confirm(m_plan, m_progress, &m_uses))
        return;
    // What a killed export of this series left of its files goes first.
    FileSystem::removePartials(m_settings.exportDir, seriesPattern());

    m_progress.setMaximum(m_plan.frameCount());
    m_nextFrame = m_plan.firstFrame();
    m_nextStep = 1;
    m_nextLayer = 0;
    QEventLoop loop;
    QObject context;
    bool ended = false;
    bool pumping = false;
    bool again = false;
    std::function<void()> step;
    auto const stepSoon = [&context, &step] {
        QMetaObject::invokeMethod(&context, [&step] { step(); }, Qt::QueuedConnection);
    };
    step = [&] {
        // The bar's repaint may run the loop's events inside a step; what
        // woke it then is looked at once the step is done.
        if (ended)
            return;
        if (pumping) {
            again = true;
            return;
        }
        pumping = true;
        again = false;
        Pumped const pumped = pump();
        pumping = false;
        if (pumped == Pumped::Ended) {
            ended = true;
            loop.quit();
        } else if (pumped == Pumped::MoreToAdd || again) {
            stepSoon();
        }
    };
    // Each file written, and each run of files in place, wakes a step from
    // the thread that did it: nothing waits for a timer, and a cancel is
    // seen at once.
    m_queue.setWake(stepSoon);
    QObject::connect(&m_progress, &QProgressDialog::canceled, &context, [&step] { step(); });
    stepSoon();
    loop.exec();
    // No thread may post to the context once it is gone.
    m_queue.setWake({});
    // A loop ended from outside (the application quitting ends every loop)
    // leaves the export unfinished: that is a cancel.
    if (!ended)
        m_progress.cancel();
    // Also after a cancel: the files written so far stay.
    if (!m_queue.failed())
        reportUnsynced();
}

FrameExporter::Pumped FrameExporter::pump()
{
    if (m_progress.wasCanceled()) {
        m_queue.cancel();
        return Pumped::Ended;
    }
    // The files are put in place off this thread, whose disk may be busy;
    // a step takes in those that are.
    if (!m_queue.commitReady()) {
        reportFailure();
        return Pumped::Ended;
    }
    // Room is looked for before each file, never waited for: a frame of
    // many layers queues the files that fit, and the next step, woken by a
    // file written, goes on with the rest.
    QList<VisualLayer*> const& layers = m_plan.layers();
    QElapsedTimer adding;
    adding.start();
    while (m_nextFrame <= m_plan.lastFrame() && m_queue.hasRoom()) {
        if (adding.hasExpired(AddingMs))
            return Pumped::MoreToAdd;
        bool queued = true;
        if (m_settings.combineLayers) {
            queued = writeCombinedFrame(m_nextFrame, m_nextStep);
        } else if (m_nextLayer < layers.size()) {
            queued = writeLayerFrame(*layers.at(m_nextLayer), m_nextFrame, m_nextStep);
            ++m_nextLayer;
        }
        if (!queued)
            return Pumped::Ended;
        if (m_settings.combineLayers || m_nextLayer >= layers.size()) {
            ++m_nextFrame;
            ++m_nextStep;
            m_nextLayer = 0;
        }
    }
    if (m_nextFrame <= m_plan.lastFrame() || !m_queue.isEmpty())
        return Pumped::Waiting;
    m_progress.setValue(m_plan.frameCount());
    return Pumped::Ended;
}

bool FrameExporter::writeCombinedFrame(int frame, int step)
{
    QString suffix;
    if (isRepeatFrame(frame)) {
        switch (m_settings.clones) {
        case ExportFramesSettings::ExcludeClones:
            return true;
        case ExportFramesSettings::IncludeClones:
            suffix = m_holdSuffix;
            break;
        case ExportFramesSettings::IncludeClonesSimpleSequence:
            break;
        }
    }

    ExportFrame image(m_scene.frameSize(), m_settings.includeAlpha);
    for (VisualLayer const* layer : m_plan.layers())
        image.addLayer(*layer, frame, layer->opacity(), m_settings.makeAllLinesBlack, &m_uses);
    QString const layerPart = m_plan.layers().size() == 1
                                  ? QLatin1Char('.') + m_plan.fileName(m_plan.layers().first())
                                  : QString();
    return write(std::move(image), nullptr, frame,
                 QStringLiteral("%1%2.%3%4.%5")
                     .arg(m_settings.name, layerPart, frameText(frame), suffix,
                          ExportImage::extension(m_format)),
                 step);
}

bool FrameExporter::writeLayerFrame(VisualLayer const& layer, int frame, int step)
{
    std::shared_ptr<LayerItem> const cell = layer.layerItem(frame);
    if (!cell)
        return true;
    QString suffix;
    if (cell->kind != LayerItem::Original) {
        if (m_settings.clones == ExportFramesSettings::ExcludeClones)
            return true;
        if (m_settings.clones == ExportFramesSettings::IncludeClones)
            suffix = suffixOf(layer, frame);
    }
    ExportFrame image(m_scene.frameSize(), m_settings.includeAlpha);
    image.addLayer(layer, frame, layer.opacity(), m_settings.makeAllLinesBlack, &m_uses);
    QString const fileName = QStringLiteral("%1.%2.%3%4.%5")
                                 .arg(m_settings.name, m_plan.fileName(&layer), frameText(frame),
                                      suffix, ExportImage::extension(m_format));
    return write(std::move(image), &layer, frame, fileName, step);
}

bool FrameExporter::write(ExportFrame image, VisualLayer const* layer, int frame,
                          QString const& fileName, int step)
{
    ImageWriteQueue::Bytes sameAs;
    auto const last = m_lastQueued.find(layer);
    if (last != m_lastQueued.end() && image.showsSameAs(last->image))
        sameAs = last->bytes;
    ImageWriteQueue::Bytes bytes;
    auto const make = [image, frame, pictures = m_pictures.get()] {
        QImage made = image.composite(*pictures);
        if (std::function<void(int)> const& hook = frameHook())
            hook(frame);
        return made;
    };
    bool const added =
        m_queue.add(make, QDir(m_settings.exportDir).filePath(fileName), step, &bytes, sameAs);
    m_lastQueued.insert(layer, Queued{std::move(image), bytes});
    if (added)
        return true;
    reportFailure();
    return false;
}

void FrameExporter::reportFailure()
{
    // Nothing to tell when the user stopped the export.
    if (!m_queue.failed())
        return;
    ExportFailure::report(&m_progress, tr("Cannot write file %1:\n%2.")
                                           .arg(QDir::toNativeSeparators(m_queue.failedPath()),
                                                m_queue.errorString()));
}

void FrameExporter::reportUnsynced()
{
    if (m_queue.unsyncedFiles() == 0)
        return;
    // A folder that would not sync lost no file: every one took its name.
    // Whether the names last is up to the disk, so the user hears it once.
    int const written = m_queue.filesInPlace();
    QString const message =
        written == 1
            ? FileWriter::inPlaceText(m_queue.unsyncedPath())
            : tr("%1 frames were written to \"%2\", but may not survive a power cut.")
                  .arg(QString::number(written),
                       QDir::toNativeSeparators(QDir(m_settings.exportDir).absolutePath()));
    ExportFailure::warn(&m_progress, ExportFailure::withReason(message, m_queue.unsyncedReason()));
}

bool FrameExporter::isRepeatFrame(int frame) const
{
    for (VisualLayer const* layer : m_plan.layers()) {
        bool const holds = layer->drawingTypeBeyond(frame) == LayerItem::Hold;
        bool const goneBeyondEnd = layer->layerBeyondLast() == Layer::showNothing
                                   && frame - 1 > layer->length();
        if (!holds && !goneBeyondEnd)
            return false;
    }
    return true;
}

QString FrameExporter::suffixOf(VisualLayer const& layer, int frame) const
{
    std::shared_ptr<LayerItem> const cell = layer.layerItem(frame);
    if (cell->kind == LayerItem::Hold)
        return m_holdSuffix;
    int originalLayer = -1;
    int originalFrame = 0;
    if (!m_scene.lookupLayerItem(cell->original, &originalLayer, &originalFrame))
        return QString();
    auto const* holder = qobject_cast<VisualLayer const*>(m_scene.layer(originalLayer).get());
    return m_cloneSuffix.arg(holder ? m_plan.fileName(holder) : QString(),
                             frameText(originalFrame));
}

QString FrameExporter::seriesPattern() const
{
    // A layer's part is one without dots, as most are, or that of a layer
    // exported now; frame numbers have four digits or more.
    QStringList layers{QStringLiteral("[^.]+")};
    for (VisualLayer const* layer : m_plan.layers())
        layers << QRegularExpression::escape(m_plan.fileName(layer));
    QString const number = QStringLiteral("\\d{4,}");
    QString clone;
    QRegularExpression const marker(QStringLiteral("%([12])"));
    qsizetype done = 0;
    for (QRegularExpressionMatch const& match : marker.globalMatch(m_cloneSuffix)) {
        clone += QRegularExpression::escape(m_cloneSuffix.mid(done, match.capturedStart() - done))
                 + (match.captured(1) == QLatin1String("1") ? QStringLiteral(".+") : number);
        done = match.capturedEnd();
    }
    clone += QRegularExpression::escape(m_cloneSuffix.mid(done));
    return QStringLiteral("%1(?:\\.(?:%2))?\\.%3(?:%4|%5)?\\.%6")
        .arg(QRegularExpression::escape(m_settings.name), layers.join(QLatin1Char('|')), number,
             QRegularExpression::escape(m_holdSuffix), clone, ExportImage::extension(m_format));
}

QString FrameExporter::frameText(int frame)
{
    return QStringLiteral("%1").arg(frame, 4, 10, QLatin1Char('0'));
}

} // namespace Model
