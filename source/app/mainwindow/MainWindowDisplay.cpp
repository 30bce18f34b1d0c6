// The window's small display updaters: title bar, frame-rate, audio,
// fit-view and paste actions.
#include "MainWindow.h"
#include "MainWindowPrivate.h"

#include "actions/ActionManager.h"
#include "scene/KWScene.h"
#include "scene/Scene.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QUndoStack>

#include <cmath>

namespace {

// Every updater here looks its action up by id in the ActionManager singleton, so they all change
// the same shared QAction objects.
QAction* action(KW::Action id)
{
    return Model::ActionManager::instance()->action(id);
}

// The tolerance is relative: 12.5 and 12.5000000000001 differ by 1e-13, which is within 1e-12 ×
// 12.5 = 1.25e-11, so they match. Two zeros also match, because 0 <= 0.
bool sameRate(double a, double b)
{
    return std::abs(a - b) <= 1e-12 * std::max(std::abs(a), std::abs(b));
}

} // namespace

void MainWindow::actualizeTitlebar(double zoom)
{
    QString document;
    QString modified;
    QString framePart;
    if (Model::Scene* scene = quillmereScene()) {
        // A scene never saved shows its own name; a saved one shows only the file name, without
        // its folder.
        document = scene->filename().isEmpty() ? scene->name()
                                               : QFileInfo(scene->filename()).fileName();
        // A clean undo stack means no unsaved changes; any other state adds the asterisk.
        modified = scene->undoStack()->isClean() ? QString() : QStringLiteral("*");
        const QSize size = scene->frameSize();
        framePart = QStringLiteral(" [%1x%2] %3%")
                        .arg(size.width())
                        .arg(size.height())
                        .arg(std::lround(zoom * 100.0));
    }
    setWindowTitle(QStringLiteral("%1: %2%3").arg(QApplication::applicationDisplayName(), document,
                                                   modified)
                   + framePart);
}

void MainWindow::updateFitPaperToViewAction(double zoom)
{
    // A zoom of 0.333 rounds to 33, giving "Fit View (33%)". The tooltip is refreshed because it
    // is built from the action's text.
    action(KW::Action::FitPaperToView)->setText(tr("Fit View (%1%)").arg(std::lround(zoom * 100.0)));
    Model::ActionManager::instance()->updateToolTip(KW::Action::FitPaperToView);
}

void MainWindow::updateFramerateActions(double fps)
{
    static const std::pair<double, KW::Action> rates[] = {
        {6.0, KW::Action::FrameRate06},  {12.0, KW::Action::FrameRate12},
        {12.5, KW::Action::FrameRate12_5}, {15.0, KW::Action::FrameRate15},
        {24.0, KW::Action::FrameRate24}, {25.0, KW::Action::FrameRate25},
        {30.0, KW::Action::FrameRate30}, {50.0, KW::Action::FrameRate50},
        {60.0, KW::Action::FrameRate60}};
    // Every preset and Custom is unchecked first, so at most one ends up checked.
    for (const auto& rate : rates)
        action(rate.second)->setChecked(false);
    QAction* custom = action(KW::Action::FrameRateCustom);
    custom->setChecked(false);

    bool matched = false;
    // The first preset within tolerance wins, e.g. 24.0 checks FrameRate24 and stops the search.
    for (const auto& rate : rates) {
        if (sameRate(fps, rate.first)) {
            action(rate.second)->setChecked(true);
            matched = true;
            break;
        }
    }
    // A rate with no preset, e.g. 23.976, checks Custom and shows the locale-formatted number,
    // "Custom (23.976)" in English.
    if (!matched) {
        custom->setChecked(true);
        custom->setText(tr("Custom (%1)", "fps menu action").arg(locale().toString(fps)));
    }
    // Custom goes back to its plain label only when a preset matched.
    if (!custom->isChecked())
        custom->setText(tr("Custom"));
}

void MainWindow::updateAudioActions()
{
    QAction* mute = action(KW::Action::MuteAudio);
    QAction* discard = action(KW::Action::DiscardAudio);
    Model::Scene* scene = quillmereScene();
    // Mute shown as checked means the scene is not audible. Without a scene or audio, both actions
    // are disabled and Mute is unchecked.
    if (scene && scene->isAudioAvailable()) {
        mute->setEnabled(true);
        mute->setChecked(!scene->isAudible());
        discard->setEnabled(true);
    } else {
        mute->setEnabled(false);
        mute->setChecked(false);
        discard->setEnabled(false);
    }
}

void MainWindow::onClipboardChanged(QClipboard::Mode mode)
{
    // Only the main clipboard invalidates the cached paste; the selection and find-buffer modes
    // are ignored.
    if (mode != QClipboard::Clipboard)
        return;
    d->clipboardRead = false;
    updatePasteAction();
}

void MainWindow::updatePasteAction()
{
    // The clipboard is parsed once per change; later calls, such as after a layer switch, reuse
    // d->clipboardPaste.
    if (!d->clipboardRead) {
        d->clipboardPaste = Model::Scene::pasteOf(QApplication::clipboard()->mimeData());
        d->clipboardRead = true;
    }
    QAction* paste = action(KW::Action::PasteDrawing);
    // The action is reset to disabled, with the default profile, before the scene is looked at, so
    // with no scene it stays off and pasteLayerType stays -1.
    paste->setEnabled(false);
    Model::ActionManager::instance()->setProfile(KW::Action::PasteDrawing,
                                                 Model::ActionManager::Default, -1);
    d->pasteLayerType = -1;
    if (Model::Scene* scene = quillmereScene()) {
        d->pasteLayerType = scene->layerType(scene->activeLayerIdx());
        const int n = scene->numDrawingsInPaste(d->clipboardPaste);
        if (n > 0)
            paste->setEnabled(true);
        // A paste holding more than one drawing switches the action to its Alternative profile,
        // which is given the count n.
        if (n > 1)
            Model::ActionManager::instance()->setProfile(KW::Action::PasteDrawing,
                                                         Model::ActionManager::Alternative, n);
    }
}
