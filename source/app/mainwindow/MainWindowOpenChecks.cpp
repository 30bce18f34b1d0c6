// An opened scene is worked on as soon as its first frame shows; the checks
// of the rest of its file go on meanwhile, and refuse it should it be
// damaged, unless the user has worked on it by then: then it stays, its
// damaged drawings as they were read.
#include "MainWindow.h"
#include "MainWindowPrivate.h"

#include "canvas/Paper.h"
#include "drawings/ImageDrawing.h"
#include "drawings/StrokeDrawing.h"
#include "files/InputFile.h"
#include "files/ModalWait.h"
#include "files/OpenChecks.h"
#include "images/PictureFaults.h"
#include "prompts/LoopTurnWatch.h"
#include "prompts/NestedLoop.h"
#include "prompts/Prompter.h"
#include "scene/CellNames.h"
#include "scene/KWScene.h"
#include "scene/LayerItem.h"
#include "scene/Scene.h"
#include "scene/VisualLayer.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QUndoStack>

#include <unordered_set>

namespace {

// The cells whose drawings the checks found damaged: their originals, as
// the user finds them on the sheet.
QStringList damagedCells(Model::Scene const& scene, std::vector<std::shared_ptr<Model::Drawing>> const& damaged)
{
    std::unordered_set<const Model::Drawing*> found;
    for (const std::shared_ptr<Model::Drawing>& drawing : damaged)
        found.insert(drawing.get());
    QStringList cells;
    for (int i = 0; i < scene.numLayers(); ++i) {
        auto const* visual = qobject_cast<Model::VisualLayer const*>(scene.layer(i).get());
        if (!visual)
            continue;
        QList<std::shared_ptr<Model::LayerItem>> const& frames = visual->frames();
        for (qsizetype frame = 0; frame < frames.size(); ++frame) {
            Model::LayerItem const& cell = *frames.at(frame);
            if (cell.kind == Model::LayerItem::Original && found.count(cell.drawing.get()) > 0)
                cells << Model::CellNames::name(*visual, int(frame) + 1);
        }
    }
    return cells;
}

} // namespace

bool MainWindow::isCheckingOpenedScene() const
{
    return d->openChecks != nullptr;
}

void MainWindow::watchOpenChecks(std::unique_ptr<Model::OpenChecks> checks)
{
    d->openChecks = checks.release();
    d->openChecks->setParent(this);
    d->openChecksLoopLevel = QThread::currentThread()->loopLevel();
    connect(d->openChecks, &Model::OpenChecks::finished, this, &MainWindow::onOpenChecksFinished);
}

void MainWindow::waitForVerdictTurn()
{
    // Whatever holds the verdict back ends on some turn of a loop: a
    // dialog's close returns to the loop below it, which turns at once.
    // The landing may ask the user, and so run a loop of its own.
    if (!d->verdictTurn)
        d->verdictTurn = new Model::LoopTurnWatch([this] { return verdictMayLand(); },
                                                  [this] { landOpenVerdict(); }, this);
    d->verdictTurn->start();
}

void MainWindow::stopWaitingForVerdictTurn()
{
    if (d->verdictTurn)
        d->verdictTurn->stop();
}

bool MainWindow::settleOpenChecks(bool* cancelled)
{
    if (cancelled)
        *cancelled = false;
    QPointer<Model::OpenChecks> const checks = d->openChecks;
    if (!checks)
        return true;
    Model::Scene* const scene = quillmereScene();
    if (!checks->isFinished()) {
        // They end within the open's first seconds; the window repaints,
        // and the wait shows as an export's does.
        const auto progress =
            exportProgressDialog(tr("Checking \"%1\"").arg(scene ? scene->name() : QString()));
        bool const waited = Model::ModalWait::until(
            progress.get(), [&checks] { return !checks || checks->isFinished(); },
            [&checks] { return checks ? checks->progress() : 1.0; });
        if (!waited) {
            if (cancelled)
                *cancelled = true;
            return false;
        }
    }
    // The route that asks holds nothing of the scene yet.
    landOpenVerdict();
    return scene == quillmereScene();
}

bool MainWindow::verdictMayLand() const
{
    return !d->busy && !Model::NestedLoop::isRunning()
           && QThread::currentThread()->loopLevel() <= d->openChecksLoopLevel;
}

void MainWindow::onOpenChecksFinished()
{
    // Nobody may be left holding a scene the verdict takes away: it waits
    // for the dialogs, questions and waits open now to return.
    if (verdictMayLand())
        landOpenVerdict();
    else
        waitForVerdictTurn();
}

void MainWindow::landOpenVerdict()
{
    stopWaitingForVerdictTurn();
    Model::OpenChecks* const checks = d->openChecks;
    if (!checks || !checks->isFinished())
        return;
    d->openChecks = nullptr;
    checks->deleteLater();
    Model::KWScene* const before = d->sceneBeforeOpen;
    d->sceneBeforeOpen = nullptr;
    Model::KWScene* const opened = Model::KWScene::currentKWScene();
    const QString filename = opened ? opened->scene()->filename() : QString();
    const QUndoStack* const history = opened ? opened->scene()->undoStack() : nullptr;
    // Once the user has worked on the scene, damage found later takes
    // nothing of that work: the scene stays. A stroke under way, or one the
    // canvas holds until the stroke renderer stands, is not on its history yet.
    const bool worked = history
                        && (history->count() > 0 || !history->isClean()
                            || opened->scene()->hasActiveStroke()
                            || ui->scrollAreaWidgetContents->holdsStrokes());
    if (checks->result() == 0 || worked) {
        if (!filename.isEmpty())
            Model::Settings::instance()->addToRecentFiles(filename);
        if (before && before != opened)
            before->deleteLater();
        if (checks->result() != 0)
            keepDamagedScene(*checks);
        return;
    }
    // Refused: the scene before comes back as if never left, or a new one
    // when the program started with the file.
    setKWScene(before);
    if (opened && opened != before)
        opened->deleteLater();
    if (!before)
        newScene(NewSceneWithoutAsking);
    if (checks->result() == 3)
        warnCannotRead(QStringList{filename}, Model::InputFile::changedReason());
    else
        warnParseError(filename, checks->errorString());
}

void MainWindow::keepDamagedScene(const Model::OpenChecks& checks)
{
    Model::Scene* const scene = quillmereScene();
    // Those whose bytes changed checked sound: they are marked now.
    for (const std::shared_ptr<Model::Drawing>& drawing : checks.damaged()) {
        if (auto* picture = dynamic_cast<Model::ImageDrawing*>(drawing.get()))
            picture->showAsDamaged();
        else if (auto* strokes = dynamic_cast<Model::StrokeDrawing*>(drawing.get()))
            strokes->showAsDamaged();
    }
    scene->updateCachedFramePixmap(true);
    const QString path = QDir::toNativeSeparators(scene->filename());
    const QString found = checks.result() == 3
                              ? tr("Another program changed the file %1 while it was checked.").arg(path)
                              : tr("The file %1 is damaged:\n%2").arg(path, checks.errorString());
    Model::Prompter::warning(
        this, QApplication::applicationDisplayName(),
        tr("%1\n\nYour work on the scene is kept. These drawings show as crossed-out placeholders "
           "and are saved as they were read:\n%2")
            .arg(found, Model::CellNames::list(damagedCells(*scene, checks.damaged()))));
}

void MainWindow::onUndecodablePicture()
{
    Model::KWScene* const bundle = Model::KWScene::currentKWScene();
    if (!bundle || d->toldUndecodable == bundle)
        return;
    d->toldUndecodable = bundle;
    Model::Prompter::warning(
        this, QApplication::applicationDisplayName(),
        tr("Some pictures of \"%1\" cannot be shown: they show as crossed-out placeholders "
           "and are saved as they were read.")
            .arg(bundle->scene()->name()));
}

void MainWindow::warnParseError(const QString& filename, const QString& error)
{
    Model::Prompter::warning(this, QApplication::applicationDisplayName(),
                             tr("Parse error in file %1:\n\n%2")
                                 .arg(QDir::toNativeSeparators(filename), error));
}
