// Backups of the current scene at an interval, through the one scene writer.
#include "MainWindow.h"
#include "MainWindowPrivate.h"

#include "autosave/AutosaveManager.h"
#include "canvas/Paper.h"
#include "prompts/Prompter.h"
#include "scene/Scene.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QDir>

void MainWindow::setupAutosave()
{
    Model::Settings* settings = Model::Settings::instance();
    d->autosaveManager = new AutosaveManager(this);
    d->autosaveManager->setSaveTimeInMin(settings->autoSaveIntervalMins());
    d->autosaveManager->setNumFiles(settings->autoSaveNumFiles());
    if (settings->autoSaveEnabled())
        d->autosaveManager->start();
    connect(d->autosaveManager, &AutosaveManager::autosaveTimeout, this, &MainWindow::autosaveScene);
    connect(d->autosaveManager, &AutosaveManager::autosaveReminderTimeout, this,
            &MainWindow::autosaveScene);
}

AutosaveManager* MainWindow::autosaveManager() const
{
    return d->autosaveManager;
}

void MainWindow::resetAutosave()
{
    if (!d->autosaveManager)
        return;
    Model::Scene* scene = quillmereScene();
    if (scene)
        d->autosaveManager->reset(Model::Settings::instance()->defaultSaveDir(), scene->name());
    else
        d->autosaveManager->reset();
}

void MainWindow::autosaveScene()
{
    AutosaveManager* manager = d->autosaveManager;
    Model::Scene* scene = quillmereScene();
    if (!scene) {
        // Wait for a scene instead of ending autosave for the session.
        manager->setAutosaveFailed();
        return;
    }
    // A stroke finished while the stroke renderer was starting is kept by
    // the canvas until it stands, most of a second at worst: a backup
    // written meanwhile would go without it. The backup waits for it to
    // land, which asks again (no timer runs meanwhile).
    UI::Paper* const canvas = ui->scrollAreaWidgetContents;
    if (canvas && canvas->holdsStrokes()) {
        if (!d->autosaveAfterHeldStrokes)
            d->autosaveAfterHeldStrokes =
                connect(canvas, &UI::Paper::heldStrokesLanded, this, [this] {
                    disconnect(d->autosaveAfterHeldStrokes);
                    d->autosaveAfterHeldStrokes = {};
                    autosaveScene();
                });
        return;
    }
    // An edit still under way (a stroke series, a drag of cells) is left to settle.
    const bool settled = manager->currentSecsSinceEpoch() - d->timeOfLastEdit > 2;
    // A scene still being checked is backed up too: once changed, it is
    // kept whatever the checks find.
    if (!manager->hasChanges() || d->busy || !settled) {
        manager->setAutosaveDelayed();
        return;
    }

    const QDir folder = Model::Settings::instance()->defaultSaveDir();
    const QString filename = folder.absoluteFilePath(manager->getNextFilename(scene->name()));
    // A fresh account may lack the documents folder an untitled scene's
    // backups go to. Only the folder itself is made: a missing parent (a
    // drive no longer there) is not rebuilt, and the write tells why.
    if (!folder.exists())
        QDir().mkdir(folder.absolutePath());
    BusyScope busy(d->busy);
    QString failure;
    // Written off the GUI thread under a dialog shown at once: a backup
    // never freezes the window, nor keeps it busy without a word.
    QString leftOut;
    if (writeSceneFile(scene, filename, &failure, tr("Saving a backup of the scene..."), false, &leftOut)) {
        // Drawings left out of it are told of once, as a failure is.
        if (!leftOut.isEmpty())
            leftOut = tr("The backup %1 was saved without these drawings.\n\n%2")
                          .arg(QDir::toNativeSeparators(filename), leftOut);
        if (!leftOut.isEmpty() && leftOut != d->lastFailedAutosave)
            Model::Prompter::warning(this, QApplication::applicationDisplayName(), leftOut);
        d->lastFailedAutosave = leftOut;
        manager->setAutosaveDone();
        return;
    }
    // Tried again after a full interval; the same failure is told only once.
    if (!failure.isEmpty() && failure != d->lastFailedAutosave)
        Model::Prompter::warning(this, QApplication::applicationDisplayName(), failure);
    d->lastFailedAutosave = failure;
    manager->setAutosaveFailed();
}
