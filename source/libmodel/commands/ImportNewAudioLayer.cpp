/*
 * Imports a sound file as the scene's audio layer. The constructor does all the reading at once:
 * it runs an import process for the path, drains its records while a modal progress dialog reports
 * progress and can cancel, then builds an AudioLayer from the decoded sound. A cancel, a refusal
 * or a sound the layer will not take marks the command obsolete and leaves the outcome and refusal
 * for the caller. Redo and undo both swap the held layer with the one at the scene's audio layer
 * index.
 */
#include "commands/ImportNewAudioLayer.h"

#include "audio/AudioLayer.h"
#include "commands/CommandRules.h"
#include "imports/ImportProcess.h"
#include "prompts/NestedLoop.h"
#include "scene/Scene.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <optional>

namespace Commands {

struct ImportNewAudioLayer::Data
{
    QPointer<Model::Scene> scene;
    int index = -1;
    std::shared_ptr<Model::Layer> layer; // the one not in the scene
    Outcome outcome = Outcome::NothingRead;
    QString refusal;
    bool cut = false;
};

ImportNewAudioLayer::ImportNewAudioLayer(Model::Scene* scene, QString path, QWidget* parentWidget,
                                         QUndoCommand* parent)
    : QUndoCommand(parent)
    , d(std::make_unique<Data>())
{
    d->scene = scene;
    if (path.isEmpty())
        setObsolete(true);
    if (!scene)
        return;
    setText(commandText("Import Audio", "Commands::Import"));
    d->index = scene->audioLayerIdx();
    // A negative index means the scene has no audio layer slot to fill.
    if (path.isEmpty() || d->index < 0) {
        setObsolete(true);
        return;
    }
    QProgressDialog progress(parentWidget);
    progress.setWindowModality(Qt::WindowModal);
    progress.setLabelText(QObject::tr("Import Audio", "Importing audio..."));
    progress.setMinimumDuration(2000);
    constexpr int steps = 100;
    progress.setMaximum(steps);
    progress.setFixedSize(progress.sizeHint());
    progress.setValue(0);

    std::optional<Model::ImportReply::Record> sound;
    Model::ImportProcess reader(Model::ImportProcess::Kind::Sound, {path});
    reader.start();
    // After a cancel the loop still runs until the reader ends, so no reader is left running.
    for (bool cancelled = false;;) {
        while (std::optional<Model::ImportReply::Record> record = reader.next()) {
            if (record->kind == Model::ImportReply::Record::Sound)
                sound = std::move(record);
            else if (record->kind == Model::ImportReply::Record::Refusal)
                d->refusal = record->text;
        }
        if (reader.hasEnded())
            break;
        if (!cancelled && !progress.wasCanceled()) {
            // A reader progress of 0.427 gives 42. The value never reaches the maximum, which with
            // the dialog's default auto-reset would reset it.
            int const done = int(reader.progress() * steps);
            // A shown modal dialog lets the user answer as it moves.
            if (done > progress.value() && done < steps) {
                Model::NestedLoop const answering;
                progress.setValue(done);
            }
        }
        if (progress.isVisible()) {
            Model::NestedLoop const answering;
            QCoreApplication::processEvents();
        }
        if (cancelled || progress.wasCanceled()) {
            // The reader is cancelled once; later passes only drain it.
            if (!cancelled)
                reader.cancel();
            cancelled = true;
            continue;
        }
        reader.awaitChange(progress);
    }
    // A cancel wins even when a sound already arrived.
    if (progress.wasCanceled()) {
        d->outcome = Outcome::Cancelled;
        setObsolete(true);
        return;
    }
    // A failure of the reader itself replaces any refusal record.
    if (QString const failure = reader.failure(); !failure.isEmpty())
        d->refusal = failure;
    auto layer = std::make_shared<Model::AudioLayer>(scene);
    if (d->refusal.isEmpty() && sound
        && layer->takeDecoded(std::move(sound->bytes), std::move(sound->pcm), sound->sampleRate, sound->cut)) {
        d->layer = layer;
        d->outcome = Outcome::Imported;
        d->cut = layer->isCut();
        return;
    }
    // A sound that came with no reason for failing is taken as damaged.
    if (d->refusal.isEmpty())
        d->refusal = Model::AudioLayer::damagedMessage();
    d->outcome = Outcome::NothingRead;
    setObsolete(true);
}

ImportNewAudioLayer::~ImportNewAudioLayer() = default;

ImportNewAudioLayer::Outcome ImportNewAudioLayer::outcome() const
{
    return d->outcome;
}

QString ImportNewAudioLayer::refusal() const
{
    return d->refusal;
}

bool ImportNewAudioLayer::isCut() const
{
    return d->cut;
}

void ImportNewAudioLayer::redo()
{
    swap();
}

void ImportNewAudioLayer::undo()
{
    swap();
}

void ImportNewAudioLayer::swap()
{
    if (!d->scene || !d->layer)
        return;
    // The layer taken out of the scene becomes the held one, so the next swap restores it.
    if (std::shared_ptr<Model::Layer> old = d->scene->swapLayer(d->index, d->layer))
        d->layer = std::move(old);
}

} // namespace Commands
