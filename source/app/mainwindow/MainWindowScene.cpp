// Switching the current scene, and the window's requests that move the
// active frame, layer and frame range.
#include "MainWindow.h"
#include "MainWindowPrivate.h"

#include "actions/ActionManager.h"
#include "autosave/AutosaveManager.h"
#include "canvas/Paper.h"
#include "canvas/ReferenceDisplay.h"
#include "commands/SetActiveFrameAndLayer.h"
#include "commands/SetFrameRange.h"
#include "dialogs/CustomizeBacklightDialog.h"
#include "display/FrameDisplay.h"
#include "models/FrameRangeModel.h"
#include "models/SceneModel.h"
#include "playback/PlaybackController.h"
#include "rendering/OffscreenRenderer.h"
#include "scene/KWScene.h"
#include "scene/Scene.h"
#include "settings/Settings.h"
#include "strokes/FloatingSelection.h"
#include "strokes/SingleStroke.h"
#include "timeline/Timeline.h"
#include "tools/ToolManager.h"
#include "xsheet/OpacitySlider.h"
#include "xsheet/XSheet.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QSignalBlocker>
#include <QUndoGroup>
#include <QUndoStack>

#include <algorithm>
#include <limits>

namespace {

// Merge identities of the commands whose runs the window remembers values for.
constexpr int setActiveFrameAndLayerId = 1;
constexpr int setFrameRangeId = 2;

// Looks the action up in the shared action manager on each call, so nothing is cached here.
QAction* action(KW::Action id)
{
    return Model::ActionManager::instance()->action(id);
}

} // namespace

// Gives null when no bundle is current, so every caller checks the result before use.
Model::Scene* MainWindow::quillmereScene() const
{
    Model::KWScene* bundle = Model::KWScene::currentKWScene();
    return bundle ? bundle->scene() : nullptr;
}

Model::KWScene* MainWindow::KWScene() const
{
    return Model::KWScene::currentKWScene();
}

// Undoes what connectSceneViews and connectSceneToWindow set up, for a bundle that stops being
// current. The bundle first drops the connections it saved. Then every link between the scene or
// bundle and the window, canvas, timeline and playback controller is cut, in both directions. The
// undo stack leaves the group, and the canvas and reference display let go of the scene. bundle
// must not be null.
void MainWindow::disconnectKWScene(Model::KWScene* bundle)
{
    // These are the handles kept through saveConnection in connectSceneToWindow: the settleOnFrame
    // link and the audio lambda, whose context is the scene.
    bundle->disconnectSavedConnections();
    Model::Scene* scene = bundle->scene();
    UI::Paper* paper = ui->scrollAreaWidgetContents;
    disconnect(scene, nullptr, this, nullptr);
    disconnect(bundle, nullptr, this, nullptr);
    disconnect(scene, nullptr, paper, nullptr);
    disconnect(paper, nullptr, scene, nullptr);
    disconnect(scene, nullptr, ui->timeline, nullptr);
    disconnect(ui->timeline, nullptr, scene, nullptr);
    disconnect(scene, nullptr, m_playbackController, nullptr);
    disconnect(m_playbackController, nullptr, scene, nullptr);
    if (d->opacitySlider)
        disconnect(scene, nullptr, d->opacitySlider, nullptr);
    // The stack leaves the undo group before its own signals are cut, so the group's undo and redo
    // stop acting on this scene.
    m_undoGroup->removeStack(scene->undoStack());
    disconnect(scene->undoStack(), nullptr, nullptr, nullptr);
    paper->setCurrentScene(nullptr);
    if (d->referenceDisplay)
        d->referenceDisplay->setCurrentScene(nullptr);
    disconnect(bundle->selectionModel(), nullptr, this, nullptr);
    disconnect(bundle->frameRangeModel(), nullptr, this, nullptr);
}

// Makes kwscene current, or no scene at all when it is null. The old bundle is disconnected before
// the new one is set, so the window never hears from two scenes at once. Views are wired before
// the window's own reactions. The paste action and the renderer check run in both cases.
void MainWindow::setKWScene(Model::KWScene* kwscene)
{
    // Every switch leaves the draw or erase tool selected.
    Model::ToolManager* tools = Model::ToolManager::instance();
    const Model::Tool::Type drawing = tools->lastDrawingToolType();
    const Model::Tool::State state = calcToolState(drawing);
    // Set only when the type or its computed state differs, so an unchanged tool is not set again.
    if (tools->currentToolType() != drawing || tools->currentToolState() != state)
        tools->setCurrentTool(drawing, state);

    // With no scene current there is nothing to disconnect.
    if (Model::KWScene* old = Model::KWScene::currentKWScene())
        disconnectKWScene(old);

    Model::KWScene::setCurrentKWScene(kwscene);
    if (kwscene) {
        connectSceneViews(kwscene);
        connectSceneToWindow(kwscene);
        actualizeTitlebar();
        updateAudioActions();
    }
    updatePasteAction();
    // Skipped when no scene is current. Otherwise it goes back to the last primary tool unless
    // zoom, pan, rotate or off-pegs is checked.
    if (kwscene)
        restoreLastPrimaryToolIfNeeded();
    // Returns early unless the new scene was read from a file and the renderer would still have to
    // wait.
    startRendererWhenIdle();
}

// Ties the scene to the canvas, timeline, undo group and x-sheet. The default frame size and rate
// in Settings follow the scene, now and on each size change.
void MainWindow::connectSceneViews(Model::KWScene* kwscene)
{
    Model::Scene* scene = kwscene->scene();
    Model::Settings* settings = Model::Settings::instance();
    Model::OffscreenRenderer* renderer = Model::OffscreenRenderer::instance();
    UI::Paper* paper = ui->scrollAreaWidgetContents;
    UI::Timeline* timeline = ui->timeline;

    // Frame size: the buffers follow the scene before its drawings are resized.
    settings->setDefaultFrameSize(scene->frameSize());
    settings->setDefaultFrameRate(scene->frameRate());
    renderer->prepareFor(scene->frameSize());
    // Although the lambda captures only the renderer, its context is this, so disconnectKWScene's
    // disconnect from this removes it.
    connect(scene, &Model::Scene::frameSizeAboutToChange, this,
            [renderer](QSize size) { renderer->prepareFor(size); });
    paper->setCurrentScene(kwscene);
    connect(scene, &Model::Scene::frameSizeChanged, this, [this](QSize size) {
        Model::Settings::instance()->setDefaultFrameSize(size);
        actualizeTitlebar();
    });
    if (d->referenceDisplay)
        d->referenceDisplay->setCurrentScene(kwscene);

    // Only a backlight dialog that is on screen pushes its settings into the newly current scene.
    if (d->backlightDialog && d->backlightDialog->isVisible())
        scene->setBacklightSettings(d->backlightDialog->backlightSettings());

    // Timeline
    connect(scene, &Model::Scene::frameRangeChanged, timeline, &UI::Timeline::setRange);
    // The lower limit is read fresh from the scene, since the signal carries only the new maximum.
    connect(scene, &Model::Scene::maximumFrameNumberChanged, timeline,
            [timeline, scene](int n) { timeline->setRangeLimits(scene->minimumFrameNumber(), n); });
    connect(scene, &Model::Scene::activeFrameAndLayerChanged, timeline,
            [timeline](int frame, int) { timeline->setValue(frame); });
    // During a play the cursor marks what the canvas shows, never a frame
    // it has yet to show.
    Model::FrameDisplay* display = paper->frameDisplay();
    // A scrub frame of -1 means none, and then the slider stays where it is.
    connect(scene, &Model::Scene::scrubFrameChanged, timeline, [timeline, display](int frame, int) {
        if (frame != -1 && !display->isPlaying())
            timeline->setSliderPosition(frame);
    });
    connect(display, &Model::FrameDisplay::visibleFrameChanged, timeline,
            [timeline, display](int frame) {
                if (display->isPlaying())
                    timeline->setSliderPosition(frame);
            });
    {
        // Blocked so the timeline's change signals stay quiet while it takes the scene's limits,
        // range and frame.
        const QSignalBlocker blocker(timeline);
        timeline->setRangeLimits(scene->minimumFrameNumber(), scene->maximumFrameNumber());
        timeline->setRange(scene->minimumFrameRangeNumber(), scene->maximumFrameRangeNumber());
        timeline->setValue(scene->activeFrame());
    }

    // Undo
    QUndoStack* stack = scene->undoStack();
    m_undoGroup->addStack(stack);
    // Making it the active stack points the group's undo and redo at this scene.
    m_undoGroup->setActiveStack(stack);
    connect(stack, &QUndoStack::indexChanged, this, &MainWindow::onUndoIndexChanged);
    connect(stack, &QUndoStack::cleanChanged, this, [this] { actualizeTitlebar(); });

    // X-sheet
    const bool animated = d->xsheet->verticalScrollAnimationEnabled();
    // Animation is off while the model and selection are swapped, so the sheet jumps to the new
    // scene, and the saved setting is restored after.
    d->xsheet->setEnableVerticalScrollAnimation(false);
    d->xsheet->setModel(kwscene->frameRangeModel());
    d->xsheet->setSelectionModel(kwscene->selectionModel());
    d->xsheet->setEnableVerticalScrollAnimation(animated);
    connect(kwscene->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &MainWindow::onCurrentCellChanged);
}

// Wires the window's own reactions to the scene. These cover layer colour and opacity, the drag
// label, frame rate, playback and audio, pen size actions, tool state, layer actions, the frame
// label and selection. Each value the window shows is set once from the scene's current state,
// then kept up to date by a signal.
void MainWindow::connectSceneToWindow(Model::KWScene* kwscene)
{
    Model::Scene* scene = kwscene->scene();

    // The floating selection takes a new colour only for the active layer. The opacity slider
    // takes it only while it is visible and showing that layer.
    connect(scene, &Model::Scene::layerColorChanged, this, [this, scene](int layer, QColor const& color) {
        Model::KWScene* bundle = KWScene();
        if (layer == scene->activeLayerIdx() && bundle && bundle->floatingSelection())
            bundle->floatingSelection()->updateColor(color);
        if (d->opacitySlider && d->opacitySlider->isVisible() && d->opacitySlider->layerIdx() == layer)
            d->opacitySlider->setColor(color);
    });
    connect(scene, &Model::Scene::layerOpacityChanged, this, [this, scene](int layer, double opacity) {
        Model::KWScene* bundle = KWScene();
        if (layer == scene->activeLayerIdx() && bundle && bundle->floatingSelection())
            bundle->floatingSelection()->setOpacity(opacity);
        if (d->opacitySlider && d->opacitySlider->isVisible() && d->opacitySlider->layerIdx() == layer)
            d->opacitySlider->setOpacity(opacity);
    });

    // While cells are dragged the label tells the frame they would land on.
    connect(kwscene->frameRangeModel(), &Model::FrameRangeModel::dragDistanceChanged, this,
            [this, scene](int distance) {
                // The sum is done in 64 bits so a large distance cannot overflow int. A target of
                // 0 or outside int's range leaves the label unchanged. For example, active frame
                // 12 and distance -3 show 9.
                const qint64 target = qint64(scene->activeFrame()) + distance;
                if (d->frameNumberLabel && target != 0 && target <= std::numeric_limits<int>::max()
                    && target >= std::numeric_limits<int>::min())
                    d->frameNumberLabel->setText(QString::number(target));
            });

    // Frame rate
    auto applyFrameRate = [this](double rate) {
        Model::Settings::instance()->setDefaultFrameRate(rate);
        updateFramerateActions(rate);
        m_playbackController->setFrameRate(rate);
    };
    // Applied once now and then on each change, so Settings, the rate actions and playback share
    // one rate.
    applyFrameRate(scene->frameRate());
    connect(scene, &Model::Scene::frameRateChanged, this, applyFrameRate);

    // Playback
    m_playbackController->setFrameRange(scene->minimumFrameRangeNumber(), scene->maximumFrameRangeNumber());
    connect(scene, &Model::Scene::frameRangeChanged, m_playbackController,
            &PlaybackController::setFrameRange);
    connect(scene, &Model::Scene::activeFrameAndLayerChanged, m_playbackController,
            [this](int frame, int) { m_playbackController->setActiveFrame(frame); });
    // The controller's shown frame becomes the scene's scrub frame, which the timeline and frame
    // label follow.
    connect(m_playbackController, &PlaybackController::showFrame, scene, &Model::Scene::setScrubFrame);
    // A play has the frames ahead of it made ready in the order it shows
    // them; a step those around it. The sheet marks what the canvas shows.
    Model::FrameDisplay* display = ui->scrollAreaWidgetContents->frameDisplay();
    Model::SceneModel* sceneModel = kwscene->sceneModel();
    display->setPlan(m_playbackController->plan());
    connect(m_playbackController, &PlaybackController::planChanged, display,
            [display, sceneModel](Model::PlaybackPlan const& plan) {
                display->setPlan(plan);
                // A null plan means no play, so the played frame is cleared to -1. Otherwise it
                // starts from the frame now on screen.
                sceneModel->setPlayedFrame(plan.isNull() ? -1 : display->visibleFrame());
            });
    connect(display, &Model::FrameDisplay::visibleFrameChanged, sceneModel,
            [display, sceneModel](int frame) {
                if (display->isPlaying())
                    sceneModel->setPlayedFrame(frame);
            });
    // A frame that was due and never went on screen is lost, as one the
    // clock passed over is.
    connect(display, &Model::FrameDisplay::frameLost, this, &MainWindow::onFramesLost);
    // Kept through saveConnection so that disconnectSavedConnections removes it when the bundle
    // stops being current.
    kwscene->saveConnection(connect(m_playbackController, &PlaybackController::updateActiveFrame, this,
                                    &MainWindow::settleOnFrame));
    kwscene->saveConnection(connect(m_playbackController, &PlaybackController::audioPlaybackChanged,
                                    scene, [scene](bool on, int frame, bool loop) {
                                        if (on)
                                            scene->startAudioPlayback(frame, loop);
                                        else
                                            scene->stopAudioPlayback();
                                    }));
    // The picture waits for the sound that the output holds ahead.
    connect(scene, &Model::Scene::audioPlaybackHeard, m_playbackController,
            &PlaybackController::soundHeardAfter);
    // The controller starts from the scene's active frame once its range and links are in place.
    m_playbackController->setActiveFrame(scene->activeFrame());

    // Pen size steps would change a stroke under way.
    auto updatePenSizeActions = [](bool strokeActive) {
        action(KW::Action::DecreasePenSize)->setEnabled(!strokeActive);
        action(KW::Action::IncreasePenSize)->setEnabled(!strokeActive);
    };
    updatePenSizeActions(scene->hasActiveStroke());
    connect(scene, &Model::Scene::hasActiveStrokeChanged, this, updatePenSizeActions);

    // The lambda ignores the signal's arguments. Paste is rechecked only when the active layer's
    // type differs from the type the paste action was last set for.
    connect(scene, &Model::Scene::activeFrameAndLayerChanged, this, [this, scene] {
        refreshToolState();
        if (scene->layerType(scene->activeLayerIdx()) != d->pasteLayerType)
            updatePasteAction();
    });
    // Reacts only when the changed span first..last holds the active or the audio layer. For
    // example, layers 2..4 changing with layer 3 active refreshes the tool state.
    connect(scene, &Model::Scene::layersChanged, this, [this, scene](int first, int last) {
        const int active = scene->activeLayerIdx();
        if (active >= first && active <= last)
            refreshToolState();
        const int audio = scene->audioLayerIdx();
        if (audio >= first && audio <= last)
            updateAudioActions();
    });
    // Runs at the start of a layer removal or insertion, and after a move.
    auto layersRearranged = [this] {
        ui->centralwidget->setFocus(Qt::OtherFocusReason);
        updateLayerActions();
    };
    connect(scene, &Model::Scene::beginRemoveLayer, this, layersRearranged);
    connect(scene, &Model::Scene::beginInsertLayer, this, layersRearranged);
    connect(scene, &Model::Scene::layerMoved, this, layersRearranged);
    connect(scene, &Model::Scene::nameChanged, this, [this] { actualizeTitlebar(); });

    // The frame number in the controls bar: the active frame or the frame
    // scrubbed to; during a play, the frame on the canvas.
    updateFrameNumberLabel(scene->activeFrame(), false);
    connect(scene, &Model::Scene::activeFrameAndLayerChanged, this,
            [this](int frame, int) { updateFrameNumberLabel(frame, false); });
    // Outside a play only. The second argument is whether the previous scrub frame was nonzero.
    connect(scene, &Model::Scene::scrubFrameChanged, this, [this, display](int frame, int previous) {
        if (!display->isPlaying())
            updateFrameNumberLabel(frame, previous != 0);
    });
    connect(display, &Model::FrameDisplay::visibleFrameChanged, this, [this, display](int frame) {
        if (display->isPlaying())
            updateFrameNumberLabel(frame, false);
    });

    // The edit actions speak of the selected drawings; the tool follows
    // what the active cell allows.
    connect(kwscene->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::onSelectionChanged);
    // Called once so the edit actions match the scene's selection before any change arrives; the
    // same holds for the next two calls.
    onSelectionChanged();
    connect(kwscene, &Model::KWScene::floatingSelectionChanged, this,
            &MainWindow::onFloatingSelectionChanged);
    onFloatingSelectionChanged();
    connect(scene, &Model::Scene::currentDrawingTypeUpdated, this,
            &MainWindow::restoreLastPrimaryToolIfNeeded);

    // The layer actions' check marks follow the active layer.
    connect(scene, &Model::Scene::activeFrameAndLayerChanged, this, &MainWindow::updateLayerActions);
    updateLayerActions();
}

// Updates only when calcToolState gives a different state for the current tool than the one
// stored.
void MainWindow::refreshToolState()
{
    Model::ToolManager* tools = Model::ToolManager::instance();
    if (calcToolState(tools->currentToolType()) != tools->currentToolState())
        updateCurrentToolState();
}

// Looks at the command just below index, which is the newest one applied; index 0 gives none.
// Unless that command is a frame/layer change, the remembered frame is reset to -1. Unless it is a
// frame range change, the range-edit frame and layer are reset too. So these values last only
// through a run of such commands. Any index change marks autosave dirty and stamps the edit time.
void MainWindow::onUndoIndexChanged(int index)
{
    Model::Scene* scene = quillmereScene();
    const QUndoCommand* newest = scene && index > 0 ? scene->undoStack()->command(index - 1) : nullptr;
    if (!newest || newest->id() != setActiveFrameAndLayerId)
        d->rememberedFrame = -1;
    if (!newest || newest->id() != setFrameRangeId) {
        d->rangeEditFrame = -1;
        d->rangeEditLayer = -1;
    }
    if (d->autosaveManager) {
        d->autosaveManager->setChanged();
        d->timeOfLastEdit = d->autosaveManager->currentSecsSinceEpoch();
    }
}

void MainWindow::onCurrentCellChanged(const QModelIndex& current, const QModelIndex& previous)
{
    Model::KWScene* bundle = KWScene();
    if (!bundle)
        return;
    Model::Scene* scene = bundle->scene();
    // The cell is mapped through the frame-range proxy to the source. Its row counts from 0, so
    // row 0 is frame 1, and its column is the layer.
    const QModelIndex cell = bundle->frameRangeModel()->mapToSource(current);
    if (cell.isValid() && cell.row() >= 0 && cell.column() >= 0)
        setActiveFrameAndLayer(cell.row() + 1, cell.column(), Model::Scene::AcceptVirtualLastFrame);

    Model::FloatingSelection* floating = bundle->floatingSelection();
    // Only a move to another column changes layer, so only then does the floating selection take
    // that layer's colour. It also takes the layer's opacity for a visual layer, and 1.0
    // otherwise.
    if (floating && current.column() != previous.column()) {
        const int layer = cell.column();
        const QColor color = scene->layerColor(layer);
        floating->updateColor(color.isValid() ? color : QColor(44, 125, 45, 128));
        floating->setOpacity(scene->isVisualLayer(layer) ? scene->layerOpacity(layer) : 1.0);
    }
}

// Clamps the request, then pushes a SetActiveFrameAndLayer command unless nothing would change.
// The frame is clamped to the frame range unless it is the virtual last frame. The layer is
// clamped to 0..numLayers-1. The frame is then capped by the layer's length, or by its virtual
// length under AcceptVirtualLastFrame, and never goes below the range start. For example, with
// range 1..20, layer length 8 and KeepWithinDrawnFrames, frame 15 becomes 8.
void MainWindow::setActiveFrameAndLayer(int frame, int layer, Model::Scene::SetFrameBehaviour behaviour)
{
    Model::KWScene* bundle = KWScene();
    if (!bundle)
        return;
    Model::Scene* scene = bundle->scene();
    const int rangeStart = scene->minimumFrameRangeNumber();
    if (!scene->isVirtualLastFrame(layer, frame))
        frame = std::clamp(frame, rangeStart, std::max(rangeStart, scene->maximumFrameRangeNumber()));
    layer = std::clamp(layer, 0, std::max(0, scene->numLayers() - 1));
    const int limit = behaviour != Model::Scene::AcceptVirtualLastFrame ? scene->layerLength(layer)
                                                                          : scene->virtualLayerLength(layer);
    frame = std::max(rangeStart, std::min(limit, frame));

    // Asking for what is already active only clears any scrub frame.
    if (frame == scene->activeFrame() && layer == scene->activeLayerIdx()) {
        scene->setScrubFrame(-1);
        return;
    }
    if (frame != scene->activeFrame())
        action(KW::Action::OffPegs)->setChecked(false);
    // Only a frame move within the same layer updates the remembered frame. A layer change leaves
    // it as it was, so setActiveLayer can go back to it.
    if (layer == scene->activeLayerIdx())
        d->rememberedFrame = frame;

    QUndoStack* stack = scene->undoStack();
    if (scene->activeStroke()) {
        // The stroke ends on the old frame as one undoable stroke and goes on,
        // without a break, from the same pen position on the new frame.
        Model::Stroke::GuidePoint guide = scene->activeStroke()->lastGuidePoint();
        UI::Paper* const canvas = ui->scrollAreaWidgetContents;
        canvas->endStroke();
        // Its edit comes before the frame change's, even while the stroke
        // renderer is still starting: its ink follows once it stands.
        canvas->landHeldStrokes();
        // The clamping above has already applied behaviour, so the command is always told to
        // accept the virtual last frame.
        stack->push(new Commands::SetActiveFrameAndLayer(scene, frame, layer, d->rememberedFrame,
                                                         Model::Scene::AcceptVirtualLastFrame));
        // Not on a cell the tool may not draw on: the release would leave
        // that stroke open.
        if (Model::ToolManager::instance()->currentToolState() == Model::Tool::Usable)
            scene->beginStroke(std::move(guide));
        return;
    }
    stack->push(new Commands::SetActiveFrameAndLayer(scene, frame, layer, d->rememberedFrame,
                                                     Model::Scene::AcceptVirtualLastFrame));
}

void MainWindow::setActiveFrame(int frame)
{
    if (Model::Scene* scene = quillmereScene())
        setActiveFrameAndLayer(frame, scene->activeLayerIdx(), Model::Scene::AcceptVirtualLastFrame);
}

// Goes to the remembered frame on the new layer, kept within drawn frames. The remembered frame is
// seeded from the active frame when none is held. For example, with 14 remembered and a new layer
// of length 6, the layer opens at frame 6 while 14 stays remembered, since the layer changed.
void MainWindow::setActiveLayer(int layer)
{
    Model::Scene* scene = quillmereScene();
    if (!scene || layer == scene->activeLayerIdx())
        return;
    if (d->rememberedFrame == -1)
        d->rememberedFrame = scene->activeFrame();
    setActiveFrameAndLayer(d->rememberedFrame, layer, Model::Scene::KeepWithinDrawnFrames);
}

// Records the frame and layer at the start of a run of range edits, which onUndoIndexChanged
// resets after any other command. It then clamps both ends to the scene's frames and gives up on
// an inverted range. A one-frame range is widened, and a command is pushed only if the range
// really changes.
void MainWindow::setFrameRange(int first, int last)
{
    Model::Scene* scene = quillmereScene();
    if (scene && d->rangeEditFrame == -1)
        d->rangeEditFrame = scene->activeFrame();
    if (scene && d->rangeEditLayer == -1)
        d->rangeEditLayer = scene->activeLayerIdx();
    if (!scene)
        return;
    const int minimum = scene->minimumFrameNumber();
    const int maximum = scene->maximumFrameNumber();
    first = std::clamp(first, minimum, maximum);
    last = std::clamp(last, minimum, maximum);
    if (first > last)
        return;
    // For example, with frames 1..30 and range 5..20, a request for 12..12 gives 11..12. A request
    // for 1..1 gives 1..2, and 5..5, the range start, gives 5..6.
    if (first == last) {
        // A range spans at least two frames, unless the scene has only one.
        if (minimum == maximum) {
        } else if (first != minimum && first != scene->minimumFrameRangeNumber()) {
            first = first - 1;
        } else {
            last = first + 1;
        }
    }
    if (first == scene->minimumFrameRangeNumber() && last == scene->maximumFrameRangeNumber())
        return;
    scene->undoStack()->push(
        new Commands::SetFrameRange(scene, first, last, d->rangeEditFrame, d->rangeEditLayer));
}
