#include "commands/ImportNewReferenceLayer.h"

#include "commands/CommandRules.h"
#include "drawings/ImageDrawing.h"
#include "images/BandedPicture.h"
#include "images/PictureFile.h"
#include "imports/ImportProcess.h"
#include "prompts/NestedLoop.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"
#include "scene/Scene.h"
#include "workers/WorkerService.h"

#include <QCollator>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>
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

std::function<void()>& checkHook()
{
    static std::function<void()> hook;
    return hook;
}

// The checks of what the reader sent for a file, made by the workers as the
// cells arrive, while the reader reads on: checking a large picture's stored
// form takes longer than the GUI thread may be busy, and made only once the
// file had ended, the checks of a GIF's frames added their time to the
// reading's. Small cells' checks go to the workers gathered, a job's worth
// at a time and whatever is gathered whenever the import waits for the
// reader, since a job for each of a many-paged file's pages had the workers
// spend a fifth of their time waking up. A check failed spares the file's
// checks after it. Each file's checks share a verdict of their own, which
// they hold: a file no longer wanted (refused, or the import cancelled or
// ended) is only let go of, its checks running on to no one, so that
// nothing here waits for a running check.
class Checks
{
public:
    // A check of this many bytes: a picture's as sent, a band's rows.
    void add(std::function<bool()> check, qsizetype bytes)
    {
        m_gathered.push_back(std::move(check));
        m_gatheredBytes += bytes;
        if (m_gatheredBytes >= jobBytes || qsizetype(m_gathered.size()) >= jobChecks)
            send();
    }

    // The checks gathered, handed to the workers.
    void send()
    {
        if (m_gathered.empty())
            return;
        std::shared_ptr<Verdict> const verdict = m_verdict;
        {
            std::lock_guard const lock(verdict->mutex);
            ++verdict->pending;
        }
        m_workers.post(Model::WorkerService::OpenChecks,
                       [verdict, checks = std::exchange(m_gathered, {}), hook = checkHook()] {
                           for (auto const& check : checks) {
                               {
                                   std::lock_guard const lock(verdict->mutex);
                                   if (verdict->failed)
                                       break;
                               }
                               if (hook)
                                   hook();
                               if (!check()) {
                                   std::lock_guard const lock(verdict->mutex);
                                   verdict->failed = true;
                                   break;
                               }
                           }
                           std::lock_guard const lock(verdict->mutex);
                           verdict->ended();
                       });
        m_gatheredBytes = 0;
    }

    // Whether every check of the file passed: true, false, or none once the
    // user cancelled meanwhile. Not wanted, the file's checks are let go of
    // at once. Wanted, once all are made, while the event loop goes on
    // without the user's input but an answer to progress, which waits. The
    // next file's checks start afresh.
    std::optional<bool> passed(bool wanted, QProgressDialog& progress)
    {
        if (wanted)
            send();
        m_gathered.clear();
        m_gatheredBytes = 0;
        std::shared_ptr<Verdict> const verdict = std::exchange(m_verdict, std::make_shared<Verdict>());
        if (!wanted) {
            m_workers.cancel();
            return false;
        }
        for (;;) {
            {
                Model::NestedLoop const waiting;
                QEventLoop loop;
                {
                    std::lock_guard const lock(verdict->mutex);
                    if (verdict->pending == 0)
                        return !verdict->failed;
                    verdict->waiter = &loop;
                }
                QObject::connect(&progress, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
                QTimer::singleShot(100, &loop, &QEventLoop::quit);
                loop.exec(QEventLoop::ExcludeUserInputEvents);
                std::lock_guard const lock(verdict->mutex);
                verdict->waiter = nullptr;
            }
            if (!answered(progress)) {
                m_workers.cancel();
                return std::nullopt;
            }
        }
    }

private:
    struct Verdict
    {
        std::mutex mutex;
        int pending = 0; // added, not yet made
        bool failed = false;
        QEventLoop* waiter = nullptr; // on the GUI thread, quit once none is pending

        // Under the lock.
        void ended()
        {
            if (--pending == 0 && waiter)
                QMetaObject::invokeMethod(waiter, &QEventLoop::quit, Qt::QueuedConnection);
        }
    };

    // A job's worth: a few milliseconds of checks, far above the cost of a
    // worker's wake-up, and a large picture a job of its own.
    static constexpr qsizetype jobBytes = qsizetype(256) << 10;
    static constexpr qsizetype jobChecks = 256;

    std::shared_ptr<Verdict> m_verdict = std::make_shared<Verdict>();
    std::vector<std::function<bool()>> m_gathered;
    qsizetype m_gatheredBytes = 0;
    Model::WorkerService::Client m_workers{Model::WorkerService::shared(),
                                           Model::WorkerService::Client::LeavesRunning};
};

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

void ImportNewReferenceLayer::setCheckHookForTesting(std::function<void()> hook)
{
    checkHook() = std::move(hook);
}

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
    // Steps within each file, as far as its reader tells.
    constexpr int fileSteps = 100;
    progress.setMaximum(int(qMin<qsizetype>(files.size() * fileSteps, std::numeric_limits<int>::max())));
    progress.setFixedSize(progress.sizeHint());

    QImage blank(10, 10, QImage::Format_RGB32);
    blank.fill(Qt::white);
    std::shared_ptr<Model::Drawing> current = std::make_shared<Model::ImageDrawing>(blank);
    current->setName(QObject::tr("Inserted blank", "Commands::Import"));

    bool const sequence = numberPosition != -1 && startNumber != -1;
    // Gaps before the file (by its number in a sequence) hold the picture
    // before; they stay when the file itself is refused.
    auto const holdGapBefore = [&](qsizetype i) {
        if (!sequence)
            return;
        bool ok = false;
        int number = QFileInfo(files.at(i)).completeBaseName().mid(numberPosition).toInt(&ok, 10);
        if (!ok)
            number = -1;
        while (startNumber + cells.size() < number) {
            if (cells.isEmpty())
                cells.insert(0, std::make_shared<Model::LayerItem>(Model::LayerItem::Original,
                                                                   QUuid::createUuid(), current));
            else
                cells.append(std::make_shared<Model::LayerItem>(current));
        }
    };

    // The file being read: its pictures as they come, and the checks of
    // what they are stored as, made as they come. A GIF's frame that is
    // the frame before again (one that draws nothing, or draws what was
    // there) is none: its cell holds the one before, since 108,000 frames
    // of no pixels each kept a picture and a cell of their own, some
    // 2.5 KB a frame.
    std::vector<std::shared_ptr<Model::Drawing>> read;
    std::shared_ptr<Model::BandedPicture const> lastFrame;
    // The file's last picture as stored: a page alike (a many-paged file's
    // blank or held pages) shares its picture, as a copy of a drawing does,
    // and is checked once, since 100,000 pages of a pixel each held their
    // own payload, content and check at some 500 bytes more a cell.
    QByteArray lastStored;
    std::shared_ptr<Model::ImageDrawing> lastPicture;
    Checks checks;
    QString refusal;
    auto const endFile = [&](qsizetype i, bool* cancelled) {
        holdGapBefore(i);
        bool const wanted = refusal.isEmpty();
        std::optional<bool> const passed = checks.passed(wanted, progress);
        if (passed == false && wanted)
            refusal = Model::PictureFile::damagedMessage();
        *cancelled = !passed.has_value() || !answered(progress);
        if (!*cancelled && refusal.isEmpty()) {
            QString const name = QFileInfo(files.at(i)).fileName();
            cells.reserve(cells.size() + qsizetype(read.size()));
            for (auto& drawing : read) {
                if (!drawing) {
                    cells.append(std::make_shared<Model::LayerItem>(current));
                    continue;
                }
                current = std::move(drawing);
                current->setName(name);
                cells.append(std::make_shared<Model::LayerItem>(Model::LayerItem::Original,
                                                                QUuid::createUuid(), current));
            }
        } else if (!*cancelled) {
            d->refusals.append({files.at(i), refusal});
        }
        read.clear();
        lastStored.clear();
        lastPicture.reset();
        lastFrame.reset();
        refusal.clear();
    };

    bool cancelled = false;
    progress.setValue(0);
    // A reader stopped at a file (a limit, a crash) charges that file, and
    // another reads the files after it.
    for (qsizetype from = 0; from < files.size() && !cancelled;) {
        Model::ImportProcess reader(Model::ImportProcess::Kind::Pictures, files.mid(from));
        reader.start();
        for (;;) {
            while (std::optional<Model::ImportReply::Record> record = reader.next()) {
                switch (record->kind) {
                case Model::ImportReply::Record::Picture: {
                    lastFrame.reset();
                    if (lastPicture && record->bytes == lastStored) {
                        read.push_back(std::make_shared<Model::ImageDrawing>(*lastPicture));
                        break;
                    }
                    auto payload = std::make_shared<QByteArray>(std::move(record->bytes));
                    checks.add([payload] { return Model::ImportReply::checkPicture(*payload); },
                               payload->size());
                    lastStored = *payload;
                    lastPicture = std::make_shared<Model::ImageDrawing>(*payload);
                    read.push_back(lastPicture);
                    break;
                }
                case Model::ImportReply::Record::Band:
                    checks.add([band = record->band] { return Model::ImportReply::checkBand(*band); },
                               qsizetype(record->band->rawSize));
                    break;
                case Model::ImportReply::Record::Frame:
                    if (record->banded == lastFrame) {
                        read.push_back(nullptr);
                        break;
                    }
                    lastFrame = record->banded;
                    read.push_back(std::make_shared<Model::ImageDrawing>(std::move(record->banded)));
                    break;
                case Model::ImportReply::Record::Refusal:
                    // What the file gave is let go of at once: one refused
                    // for what it holds may have given much.
                    refusal = record->text;
                    read.clear();
                    read.shrink_to_fit();
                    lastStored.clear();
                    lastPicture.reset();
                    lastFrame.reset();
                    break;
                case Model::ImportReply::Record::FileEnd:
                    endFile(from + record->file, &cancelled);
                    break;
                default:
                    break;
                }
                if (cancelled)
                    break;
            }
            if (!cancelled && reader.hasEnded())
                break;
            if (!cancelled) {
                qint64 const steps = (from + reader.currentFile()) * fileSteps
                                     + qint64(reader.progress() * fileSteps);
                // A shown modal dialog lets the user answer as it moves.
                if (steps > progress.value() && steps < progress.maximum()) {
                    Model::NestedLoop const answering;
                    progress.setValue(int(steps));
                }
            }
            if (cancelled || !answered(progress)) {
                cancelled = true;
                reader.cancel();
                break;
            }
            checks.send();
            reader.awaitChange(progress);
        }
        if (cancelled)
            break;
        QString const failure = reader.failure();
        if (failure.isEmpty())
            break;
        qsizetype const at = from + reader.currentFile();
        if (at >= files.size())
            break;
        read.clear();
        refusal = failure;
        endFile(at, &cancelled);
        from = at + 1;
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
