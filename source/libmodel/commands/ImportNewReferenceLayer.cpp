#include "commands/ImportNewReferenceLayer.h"

#include "commands/CommandRules.h"
#include "drawings/ImageDrawing.h"
#include "images/BandedPicture.h"
#include "images/PictureEncoder.h"
#include "images/PictureFile.h"
#include "prompts/NestedLoop.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"
#include "scene/Scene.h"

#include <QCollator>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <vector>

namespace Commands {

struct ImportNewReferenceLayer::Data
{
    QPointer<Model::Scene> scene;
    int index = -1;
    QString name;
    std::shared_ptr<Model::ReferenceLayer> layer; // while outside the scene
    RangeRecord atConstruction;
    int maximumAfterImport = 1;
    Outcome outcome = Outcome::NothingRead;
    QList<Refusal> refusals;
};

namespace {

constexpr qint64 decodedAhead = qint64(256) << 20;

// Runs work on a thread of its own while the event loop goes on without the
// user's input, which waits: decoding a large picture takes longer than the
// GUI thread may be busy, and the progress dialog stays alive meanwhile.
template <typename Work>
void runAside(Work work)
{
    Model::NestedLoop const waiting;
    QEventLoop loop;
    std::unique_ptr<QThread> const thread(QThread::create(std::move(work)));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
}

// Pictures are decoded a batch at a time: a file of thousands of small
// ones would otherwise cost a thread and a turn of the event loop each.
constexpr std::size_t batchPictures = 256;
constexpr qint64 batchBytes = decodedAhead / 4;
constexpr int batchMilliseconds = 100;

struct Decoded
{
    std::shared_ptr<Model::Drawing> drawing;
    qint64 bytes = 0; // its decoded pixels, or what it holds of its own stored
    // Its pixels went to the PictureCache, which lets go of older ones.
    bool cached = false;
};

// The file's next picture as a drawing; none after the last.
Decoded nextDrawing(Model::PictureFile& picture)
{
    Decoded decoded;
    QImage image = picture.read();
    if (image.isNull())
        return decoded;
    // Pixels the next picture is drawn over, as large as the whole picture
    // however little of it changed: kept as the bands of their stored form
    // alone, decoded when shown.
    if (std::shared_ptr<Model::BandedPicture const> banded = picture.bandedForm()) {
        decoded.bytes = banded->tableBytes();
        decoded.drawing = std::make_shared<Model::ImageDrawing>(std::move(banded));
        return decoded;
    }
    decoded.bytes = image.sizeInBytes();
    // A PNG that reads back as it was read is kept as it is, not decoded,
    // converted and encoded again.
    QByteArray stored = picture.storedForm();
    if (stored.isEmpty()) {
        decoded.drawing = std::make_shared<Model::ImageDrawing>(std::move(image));
    } else {
        decoded.drawing = std::make_shared<Model::ImageDrawing>(std::move(image), Model::PayloadText(std::move(stored)));
        decoded.cached = true;
    }
    return decoded;
}

// False once the user has cancelled. The loops that wait for other threads
// leave the user's input for later; a click on Cancel is let through here,
// while the shown dialog, modal, keeps input from the rest of the window.
bool answered(QProgressDialog& progress)
{
    if (progress.isVisible()) {
        Model::NestedLoop const answering;
        QCoreApplication::processEvents();
    }
    return !progress.wasCanceled();
}

} // namespace

ImportNewReferenceLayer::ImportNewReferenceLayer(Model::Scene* scene, QList<QString> files,
                                                 QWidget* parentWidget, int numberPosition,
                                                 int startNumber, QUndoCommand* parent)
    : QUndoCommand(parent)
    , d(std::make_unique<Data>())
{
    d->scene = scene;
    if (files.isEmpty())
        setObsolete(true);
    if (!scene)
        return;
    d->atConstruction = RangeRecord::ofActiveCell(scene);
    setText(commandText("Import Frames", "Commands::Import"));
    if (!files.isEmpty())
        import(files, parentWidget, numberPosition, startNumber);
}

ImportNewReferenceLayer::~ImportNewReferenceLayer() = default;

ImportNewReferenceLayer::Outcome ImportNewReferenceLayer::outcome() const
{
    return d->outcome;
}

QList<ImportNewReferenceLayer::Refusal> ImportNewReferenceLayer::refusals() const
{
    return d->refusals;
}

void ImportNewReferenceLayer::import(QStringList files, QWidget* parentWidget, int numberPosition,
                                     int startNumber)
{
    // The C locale compares code points and ignores the numeric mode.
    QLocale const system = QLocale::system();
    QCollator collator(system.language() == QLocale::C
                           ? QLocale(QLocale::English, QLocale::UnitedStates)
                           : system);
    collator.setNumericMode(true);
    std::sort(files.begin(), files.end(),
              [&collator](QString const& a, QString const& b) { return collator.compare(a, b) < 0; });

    auto layer = std::make_shared<Model::ReferenceLayer>(d->scene->frameSize(), d->scene);
    auto& cells = layer->frames();
    cells.clear();

    QProgressDialog progress(parentWidget);
    progress.setWindowModality(Qt::WindowModal);
    progress.setLabelText(QStringLiteral("Importing frames..."));
    progress.setCancelButtonText(QStringLiteral("Cancel"));
    progress.setMinimumDuration(2000);
    progress.setMaximum(int(files.size()));
    progress.setFixedSize(progress.sizeHint());

    QImage blank(10, 10, QImage::Format_RGB32);
    blank.fill(Qt::white);
    std::shared_ptr<Model::Drawing> current = std::make_shared<Model::ImageDrawing>(blank);
    current->setName(QObject::tr("Inserted blank", "Commands::Import"));

    bool const sequence = numberPosition != -1 && startNumber != -1;
    bool cancelled = false;
    for (qsizetype i = 0; i < files.size() && !cancelled; ++i) {
        progress.setValue(int(i));
        QFileInfo const file(files.at(i));
        if (sequence) {
            bool ok = false;
            int number = file.completeBaseName().mid(numberPosition).toInt(&ok, 10);
            if (!ok)
                number = -1;
            while (startNumber + cells.size() < number) {
                if (cells.isEmpty())
                    cells.insert(0, std::make_shared<Model::LayerItem>(
                                        Model::LayerItem::Original, QUuid::createUuid(), current));
                else
                    cells.append(std::make_shared<Model::LayerItem>(current));
            }
        }
        Model::PictureFile picture(files.at(i));
        // A file found damaged after its first pictures takes them back.
        qsizetype const before = cells.size();
        std::shared_ptr<Model::Drawing> const previous = current;
        for (bool ended = false;;) {
            // Decoding runs no further ahead of the workers storing the
            // pictures than this, or a long sequence would be held whole.
            bool ready = Model::PictureEncoder::waitUntilPendingAtMost(decodedAhead, 0);
            while (!ready && !cancelled) {
                runAside([&ready] {
                    ready = Model::PictureEncoder::waitUntilPendingAtMost(decodedAhead, 100);
                });
                cancelled = !answered(progress);
            }
            if (cancelled)
                break;
            std::vector<Decoded> batch;
            runAside([&picture, &batch, &ended] {
                QElapsedTimer spent;
                spent.start();
                qint64 bytes = 0;
                while (batch.size() < batchPictures && bytes < batchBytes && !spent.hasExpired(batchMilliseconds)) {
                    Decoded next = nextDrawing(picture);
                    if (!next.drawing) {
                        ended = true;
                        break;
                    }
                    bytes += next.bytes;
                    batch.push_back(std::move(next));
                }
            });
            for (Decoded& next : batch) {
                auto const* decoded = static_cast<Model::ImageDrawing const*>(next.drawing.get());
                // A picture kept as its file's bytes gives its pixels to the
                // cache, which lets go of older ones: a worker hands the
                // memory they leave back to the system, as after a picture
                // it stores.
                if (next.cached)
                    Model::PictureEncoder::start([] {}, next.bytes);
                // A long sequence kept decoded would take memory by its length.
                decoded->storeAside();
                current = std::move(next.drawing);
                current->setName(file.fileName());
                cells.append(std::make_shared<Model::LayerItem>(Model::LayerItem::Original,
                                                                QUuid::createUuid(), current));
            }
            if (ended)
                break;
            if (!answered(progress)) {
                cancelled = true;
                break;
            }
        }
        if (!cancelled && !picture.refusal().isEmpty()) {
            d->refusals.append({files.at(i), picture.refusal()});
            cells.resize(before);
            current = previous;
        }
    }
    progress.setValue(progress.maximum());

    if (cancelled) {
        d->outcome = Outcome::Cancelled;
        setObsolete(true);
        return;
    }
    if (cells.isEmpty()) {
        d->outcome = Outcome::NothingRead;
        setObsolete(true);
        return;
    }
    // The layer's number is taken only now: a refused or cancelled import
    // leaves the scene as it was.
    d->name = d->scene->getNextLayerName();
    layer->setName(d->name);
    d->outcome = Outcome::Imported;
    d->layer = layer;
    d->maximumAfterImport = std::max(int(cells.size()), d->atConstruction.maximum);
}

void ImportNewReferenceLayer::redo()
{
    if (!d->scene || !d->layer)
        return;
    int const active = d->scene->activeLayerIdx();
    d->index = d->scene->addLayer(d->layer, d->scene->numLayers());
    moveLayerToPosition(d->scene, d->index, displayPosition(d->scene, active));
    d->scene->setFrameRange(1, d->maximumAfterImport, d->atConstruction.frame, d->index);
    d->layer.reset();
}

void ImportNewReferenceLayer::undo()
{
    if (!d->scene || d->index < 0)
        return;
    d->atConstruction.restore(d->scene);
    d->layer = std::dynamic_pointer_cast<Model::ReferenceLayer>(d->scene->removeLayer(d->index));
}

} // namespace Commands
