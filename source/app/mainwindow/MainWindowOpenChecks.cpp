// An opened scene is worked on as soon as its first frame shows; the checks
// of the rest of its file go on meanwhile, and refuse it should it be damaged.
#include "MainWindow.h"
#include "MainWindowPrivate.h"

#include "files/InputFile.h"
#include "files/ModalWait.h"
#include "files/OpenChecks.h"
#include "images/PictureFaults.h"
#include "prompts/Prompter.h"
#include "scene/KWScene.h"
#include "scene/Scene.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>

bool MainWindow::isCheckingOpenedScene() const
{
    return d->openChecks != nullptr;
}

void MainWindow::watchOpenChecks(std::unique_ptr<Model::OpenChecks> checks)
{
    d->openChecks = checks.release();
    d->openChecks->setParent(this);
    connect(d->openChecks, &Model::OpenChecks::finished, this, &MainWindow::onOpenChecksFinished);
}

bool MainWindow::settleOpenChecks(bool shown)
{
    QPointer<Model::OpenChecks> const checks = d->openChecks;
    if (!checks)
        return true;
    if (checks->isFinished())
        return checks->result() == 0;
    // They end within the open's first seconds; the window repaints.
    int result = -1;
    QObject waiting;
    connect(checks, &Model::OpenChecks::finished, &waiting, [&] { result = checks->result(); });
    if (!shown) {
        QEventLoop loop;
        connect(checks, &Model::OpenChecks::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        return result == 0;
    }
    Model::Scene* const scene = quillmereScene();
    const auto progress =
        exportProgressDialog(tr("Checking \"%1\"").arg(scene ? scene->name() : QString()));
    bool const waited = Model::ModalWait::until(
        progress.get(), [&] { return result >= 0; },
        [checks] { return checks ? checks->progress() : 1.0; });
    return waited && result == 0;
}

void MainWindow::onOpenChecksFinished()
{
    Model::OpenChecks* const checks = d->openChecks;
    d->openChecks = nullptr;
    checks->deleteLater();
    Model::KWScene* const before = d->sceneBeforeOpen;
    d->sceneBeforeOpen = nullptr;
    Model::KWScene* const opened = Model::KWScene::currentKWScene();
    const QString filename = opened ? opened->scene()->filename() : QString();
    if (checks->result() == 0) {
        if (!filename.isEmpty())
            Model::Settings::instance()->addToRecentFiles(filename);
        if (before && before != opened)
            before->deleteLater();
        return;
    }
    // Refused: the scene before comes back as if never left, or a new one
    // when the program started with the file. What was drawn meanwhile goes
    // with the damaged scene, which is not saved, nor asked to be.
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
