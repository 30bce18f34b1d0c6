// The routes that create, open and save the current scene, and the one
// writer of scene files that autosave shares.
#include "MainWindow.h"
#include "MainWindowPrivate.h"

#include "actions/ActionManager.h"
#include "audio/AudioLayer.h"
#include "autosave/AutosaveManager.h"
#include "canvas/Paper.h"
#include "dialogs/SceneSettingsDialog.h"
#include "display/FrameDisplay.h"
#include "files/FileWriter.h"
#include "files/InputFile.h"
#include "files/OpenChecks.h"
#include "files/SceneReader.h"
#include "files/SceneWriter.h"
#include "prompts/Prompter.h"
#include "rendering/OffscreenRenderer.h"
#include "scene/AnnotationLayer.h"
#include "scene/KWScene.h"
#include "scene/Scene.h"
#include "scene/StrokeLayer.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUndoStack>

MainWindow::BusyScope::BusyScope(bool& busy)
    : m_busy(busy)
    , m_previous(busy)
{
    m_busy = true;
}

MainWindow::BusyScope::~BusyScope()
{
    // Routes call each other (new scene asks to save first): only the outermost
    // one ends the busy time.
    m_busy = m_previous;
}

void MainWindow::replaceKWScene(Model::KWScene* bundle)
{
    // A scene shown while it was read is current already.
    Model::KWScene* previous =
        d->openShownEarly ? d->sceneBeforeOpen : Model::KWScene::currentKWScene();
    d->openShownEarly = false;
    if (Model::KWScene::currentKWScene() != bundle)
        setKWScene(bundle);
    if (d->openChecks) {
        d->sceneBeforeOpen = previous == bundle ? nullptr : previous;
        return;
    }
    d->sceneBeforeOpen = nullptr;
    if (previous && previous != bundle)
        previous->deleteLater();
}

void MainWindow::newScene(MainWindow::NewSceneBehaviour behaviour)
{
    BusyScope busy(d->busy);
    if (!maybeSave())
        return;

    auto* bundle = new Model::KWScene(this);
    Model::Scene* scene = bundle->scene();
    int frames = 1;
    if (behaviour == NewSceneAskSettings) {
        Model::Settings* settings = Model::Settings::instance();
        UI::SceneSettingsDialog::Params params;
        params.frameSize = settings->defaultFrameSize();
        params.frameRate = settings->defaultFrameRate();
        params.initialNumberOfFrames = settings->defaultInitialNumberOfFrames();
        UI::SceneSettingsDialog dialog(params, this);
        dialog.resize(1, 1);
        if (Model::Prompter::exec(&dialog) != QDialog::Accepted) {
            bundle->deleteLater();
            return;
        }
        params = dialog.params();
        scene->setFrameSize(params.frameSize, KW::FitMode::FitModeIgnore, nullptr);
        scene->setFrameRate(params.frameRate);
        frames = params.initialNumberOfFrames;
    }

    auto strokeLayer = std::make_shared<Model::StrokeLayer>(QColor(40, 97, 184), scene->frameSize(), scene);
    strokeLayer->setName(scene->getNextLayerName());
    scene->addLayer(strokeLayer, 0);
    if (frames >= 2)
        scene->addCloneDrawingsAfter(0, 1, frames - 1);
    scene->addLayer(std::make_shared<Model::AudioLayer>(scene), 1);
    scene->addLayer(std::make_shared<Model::AnnotationLayer>(scene), 2);
    scene->setActiveFrameAndLayer(1, 0, Model::Scene::KeepWithinDrawnFrames);

    replaceKWScene(bundle);
    if (behaviour == NewSceneAskSettings)
        Model::Settings::instance()->setDefaultInitialNumberOfFrames(frames);
    resetAutosave();
}

void MainWindow::newSceneIfNoneOpen()
{
    if (!quillmereScene())
        newScene(NewSceneWithoutAsking);
}

bool MainWindow::maybeSave()
{
    // The scene to save may yet be refused, and then the one before is asked for.
    bool cancelled = false;
    settleOpenChecks(&cancelled);
    if (cancelled)
        return false;
    // Strokes the canvas holds until the stroke renderer stands are the
    // scene's: the question, and the save (which waits for their ink), must
    // find them in it.
    UI::Paper* const canvas = ui->scrollAreaWidgetContents;
    canvas->endStroke();
    canvas->landHeldStrokes();
    Model::Scene* scene = quillmereScene();
    if (!scene || scene->undoStack()->isClean())
        return true;
    const auto answer = Model::Prompter::warning(
        this, tr("Save"), tr("\"%1\" has been modified.\n\nSave the scene?").arg(scene->name()),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::NoButton);
    if (answer == QMessageBox::Save)
        return saveScene();
    // Only an explicit Discard may throw the work away; a box closed any
    // other way keeps it.
    return answer == QMessageBox::Discard;
}

bool MainWindow::closeAllScenes()
{
    return maybeSave();
}

void MainWindow::openScene()
{
    BusyScope busy(d->busy);
    if (!maybeSave())
        return;
    Model::Settings* settings = Model::Settings::instance();
    const QString name = Model::Prompter::getOpenFileName(
        this, tr("Open Scene"), settings->defaultSaveDir().absolutePath(), tr("KW Files (*.kw)"));
    if (name.isEmpty())
        return;
    if (Model::KWScene* bundle = readKWScene(name)) {
        replaceKWScene(bundle);
        settings->setDefaultSaveDir(QFileInfo(name).absoluteDir());
        // Only a scene that was installed starts autosave afresh: after a
        // failed open the old, still changed scene must go on being backed up.
        resetAutosave();
    }
}

bool MainWindow::openFile(const QString& filename)
{
    BusyScope busy(d->busy);
    if (!maybeSave())
        return false;
    Model::KWScene* bundle = readKWScene(filename);
    if (!bundle)
        return false;
    replaceKWScene(bundle);
    // A scene opened at start-up may be the one a crash interrupted: its ring
    // of backups goes on after the newest one instead of overwriting it.
    resetAutosave();
    return true;
}

Model::KWScene* MainWindow::readKWScene(const QString& filename)
{
    QFile file(filename);
    QString reason;
    if (!Model::InputFile::open(file, QIODevice::Text, &reason)) {
        warnCannotRead(QStringList{filename}, reason);
        Model::Settings::instance()->removeFromRecentFiles(filename);
        return nullptr;
    }

    Model::OffscreenRenderer* renderer = Model::OffscreenRenderer::instance();
    const QSize bufferSize = renderer->currentFBOSize();
    auto* bundle = new Model::KWScene(this);
    int result = 0;
    QString error;
    Model::KWScene* const before = Model::KWScene::currentKWScene();
    bool shown = false;
    std::unique_ptr<Model::OpenChecks> checks;
    {
        Model::SceneReader reader(bundle->scene(), this);
        // The first frame is on screen, and the scene named in the title,
        // while the rest of the file is checked: the user works meanwhile.
        UI::Paper* const canvas = ui->scrollAreaWidgetContents;
        reader.setShowEarly(
            [&] {
                shown = true;
                bundle->scene()->setFilename(filename);
                setKWScene(bundle);
                // The canvas waits for the workers to make its first frame:
                // made here, it would hold the window for as long.
                canvas->setUpdatesEnabled(false);
            },
            [canvas] {
                Model::FrameDisplay* const display = canvas->frameDisplay();
                if (display && !display->currentMade(canvas->frameLevel()))
                    return false;
                // On screen before the reader goes on to start the checks.
                canvas->setUpdatesEnabled(true);
                canvas->repaint();
                return true;
            });
        result = reader.read(&file);
        canvas->setUpdatesEnabled(true);
        error = reader.errorString();
        checks = reader.remainingChecks();
    }
    if (shown && result != 0) {
        // Refused: the scene before comes back, as if never left.
        setKWScene(before);
        shown = false;
    }
    // Reading may have sized the buffers for the new scene; the current one
    // keeps them until the switch.
    if (!shown)
        renderer->prepareFor(bufferSize);
    d->openShownEarly = shown;
    d->sceneBeforeOpen = shown ? before : nullptr;

    if (result == 0) {
        Model::Settings::instance()->setDefaultSaveDir(QFileInfo(filename).absoluteDir());
        bundle->scene()->setFilename(filename);
        // A scene still checked joins the recent files once it is sound.
        if (shown && checks)
            watchOpenChecks(std::move(checks));
        else
            Model::Settings::instance()->addToRecentFiles(filename);
        // The file keeps the whole sound; the scene plays its start.
        Model::Scene* scene = bundle->scene();
        const auto* sound = qobject_cast<const Model::AudioLayer*>(scene->layer(scene->audioLayerIdx()).get());
        if (sound && sound->isCut())
            tellSoundCut(filename, true);
        return bundle;
    }
    if (result == 1)
        warnParseError(filename, error);
    else if (result == 3)
        warnCannotRead(QStringList{filename}, Model::InputFile::changedReason());
    bundle->deleteLater();
    return nullptr;
}

bool MainWindow::saveScene()
{
    BusyScope busy(d->busy);
    // Never written over with a scene the file's damage refuses; one kept
    // for the user's work writes its damaged drawings back as they were read.
    if (!settleOpenChecks())
        return false;
    Model::Scene* scene = quillmereScene();
    if (!scene)
        return true;
    const QString filename = scene->filename();
    if (filename.isEmpty())
        return saveSceneAs();
    if (scene->undoStack()->isClean())
        return true;
    return saveScene(scene, filename);
}

bool MainWindow::saveSceneAs()
{
    BusyScope busy(d->busy);
    if (!settleOpenChecks())
        return false;
    Model::Scene* scene = quillmereScene();
    if (!scene)
        return true;
    Model::Settings* settings = Model::Settings::instance();
    const QString proposed = settings->defaultSaveDir().filePath(scene->name() + QStringLiteral(".kw"));

    Model::ActionManager* actions = Model::ActionManager::instance();
    actions->disableActions();
    const QString name = Model::Prompter::getSaveFileName(this, tr("Save Scene"), proposed,
                                                          tr("KW Files (*.kw)"));
    bool saved = false;
    if (!name.isEmpty()) {
        settings->setDefaultSaveDir(QFileInfo(name).absoluteDir());
        saved = saveScene(scene, name);
    }
    actions->enableActions();
    return saved;
}

bool MainWindow::saveScene(Model::Scene* scene, const QString& filename)
{
    if (!settleOpenChecks())
        return false;
    QString leftOut;
    if (!writeScene(scene, filename, &leftOut))
        return false;
    scene->setFilename(filename);
    // Drawings left out of the file are still the scene's, which is then not
    // saved whole: it stays changed, and the next save asks again.
    if (leftOut.isEmpty())
        scene->undoStack()->setClean();
    else
        scene->undoStack()->resetClean();
    Model::Settings::instance()->addToRecentFiles(filename);
    return true;
}

bool MainWindow::writeScene(Model::Scene* scene, const QString& filename, QString* leftOut)
{
    QString failure;
    const bool written = writeSceneFile(scene, filename, &failure, QString(), true, leftOut);
    if (!failure.isEmpty())
        Model::Prompter::warning(this, QApplication::applicationDisplayName(), failure);
    return written;
}

bool MainWindow::writeSceneFile(Model::Scene* scene, const QString& filename, QString* failure,
                                const QString& announcement, bool followsFile, QString* leftOut)
{
    const QString path = QDir::toNativeSeparators(filename);
    if (!waitForStrokeInk())
        return false;
    // The target is replaced only by a whole, flushed file, never left half written.
    Model::SceneWriter writer(scene, this);
    if (!announcement.isEmpty())
        writer.announce(announcement);
    if (followsFile) {
        writer.followSavedFile();
        // The user's own save asks; a backup leaves them out and says so.
        writer.askAboutChangedDrawings([this](const QString& text) {
            QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                            text + QStringLiteral("\n\n") + tr("Save the scene without them?"),
                            QMessageBox::Save | QMessageBox::Cancel, this);
            box.setWindowModality(Qt::WindowModal);
            box.setDefaultButton(QMessageBox::Cancel);
            box.button(QMessageBox::Save)->setText(tr("Save Without Them"));
            return Model::Prompter::exec(&box) == QMessageBox::Save;
        });
    }
    QString reason;
    const int written = writer.writeFile(filename, &reason);
    if (leftOut)
        *leftOut = writer.leftOutText();
    switch (written) {
    case 0:
        return true;
    case 1:
        *failure = reason.isEmpty() ? tr("Cannot write file %1").arg(path)
                                    : tr("Cannot write file %1:\n%2.").arg(path, reason);
        return false;
    case 3:
        // The scene is saved; the user is told how safely.
        *failure = QStringLiteral("%1\n%2.").arg(Model::FileWriter::inPlaceText(filename), reason);
        return true;
    default:
        return false;
    }
}
