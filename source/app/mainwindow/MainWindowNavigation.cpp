// Moving through the scene: frame stepping and skipping, the frame range,
// the frame rate and sound, the timeline, and the frame number shown in the
// controls bar.
#include "MainWindow.h"
#include "MainWindowPrivate.h"

#include "actions/ActionManager.h"
#include "canvas/ControlsBarToolButton.h"
#include "canvas/Paper.h"
#include "commands/DiscardLayer.h"
#include "commands/SetFrameRate.h"
#include "display/FrameDisplay.h"
#include "mainwindow/FrameRateDialog.h"
#include "models/FrameRangeModel.h"
#include "playback/PlaybackController.h"
#include "scene/KWScene.h"
#include "scene/Scene.h"
#include "settings/Settings.h"
#include "timeline/Timeline.h"
#include "xsheet/XSheet.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>

namespace {

// Looks up the QAction registered under the id in the shared action manager; here it serves the
// Play action's tooltip, which follows that action's profile.
QAction* action(KW::Action id)
{
    return Model::ActionManager::instance()->action(id);
}

// Lost frames tint the frame number this long.
constexpr int LostFrameFlashMs = 200;

// The last frame stepping reaches on the active layer: its last drawing, or
// the range end when the layer runs past it.
int lastSteppingFrame(const Model::Scene* scene)
{
    // For example, a layer of 12 drawings in a range ending at 24 stops stepping at 12, while a
    // layer of 30 stops at 24.
    return std::min(scene->layerLength(scene->activeLayerIdx()), scene->maximumFrameRangeNumber());
}

void setLabelColor(QLabel* label, const QColor& color)
{
    // The palette is taken, changed and set back as a whole, and the colour is set for every
    // colour group, so the tint shows whether the window is active or not.
    QPalette palette = label->palette();
    palette.setColor(QPalette::All, QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

// Scans the active layer for the first frame accept approves, from the neighbour of the active
// frame towards the chosen direction, then wraps to scan the whole of [lo, hi] from the far end.
// With lo 1, hi 10 and frames 3 and 9 accepted, a forward search from 8 returns 9, and from 9 it
// wraps to 3.
int MainWindow::findFrame(bool forward, const std::function<bool(int, int)>& accept) const
{
    Model::Scene* scene = quillmereScene();
    const int layer = scene->activeLayerIdx();
    const int a = scene->activeFrame();
    const int lo = scene->minimumFrameRangeNumber();
    const int hi = lastSteppingFrame(scene);
    if (forward) {
        for (int f = a + 1; f <= hi; ++f)
            if (accept(layer, f))
                return f;
        for (int f = lo; f <= hi; ++f)
            if (accept(layer, f))
                return f;
    } else {
        // From the layer's virtual last frame the backward search starts at hi itself rather than
        // a - 1.
        const int start = scene->isVirtualLastFrame(layer, a) ? hi : a - 1;
        for (int f = start; f >= lo; --f)
            if (accept(layer, f))
                return f;
        for (int f = hi; f >= lo; --f)
            if (accept(layer, f))
                return f;
    }
    // Nothing accepted: the active frame comes back, which stepToFrame treats as no move.
    return a;
}

void MainWindow::stepToFrame(int frame)
{
    Model::Scene* scene = quillmereScene();
    const int layer = scene->activeLayerIdx();
    const int lo = scene->minimumFrameRangeNumber();
    const int hi = lastSteppingFrame(scene);
    // A target equal to the active frame or outside [lo, hi] is dropped without a move, so callers
    // need no checks of their own.
    if (frame != scene->activeFrame() && frame >= lo && frame <= hi)
        setActiveFrameAndLayer(frame, layer, Model::Scene::AcceptVirtualLastFrame);
}

void MainWindow::onActionStepBack()
{
    Model::Scene* scene = quillmereScene();
    if (!scene)
        return;
    const int layer = scene->activeLayerIdx();
    const int a = scene->activeFrame();
    const int hi = lastSteppingFrame(scene);
    // Stepping back wraps round: with lo 1 and hi 10, frame 1 gives t = 0, which is below lo and
    // so becomes 10.
    int t = scene->isVirtualLastFrame(layer, a) ? hi : a - 1;
    if (t < scene->minimumFrameRangeNumber())
        t = hi;
    stepToFrame(t);
}

void MainWindow::onActionStepForward()
{
    Model::Scene* scene = quillmereScene();
    if (!scene)
        return;
    const int a = scene->activeFrame();
    const int hi = lastSteppingFrame(scene);
    // Stepping forward wraps too: any frame at or past hi, the virtual last frame included, goes
    // to the range start.
    stepToFrame(a >= hi ? scene->minimumFrameRangeNumber() : a + 1);
}

void MainWindow::onActionStepBackSkippingLocalClones()
{
    if (Model::Scene* scene = quillmereScene())
        stepToFrame(findFrame(false, [scene](int l, int f) { return !scene->isHoldFrame(l, f); }));
}

void MainWindow::onActionStepForwardSkippingLocalClones()
{
    if (Model::Scene* scene = quillmereScene())
        stepToFrame(findFrame(true, [scene](int l, int f) { return !scene->isHoldFrame(l, f); }));
}

void MainWindow::onActionSkipBackToKeyDrawing()
{
    if (Model::Scene* scene = quillmereScene())
        stepToFrame(findFrame(false, [scene](int l, int f) { return scene->isKeyDrawing(l, f); }));
}

void MainWindow::onActionSkipForwardToKeyDrawing()
{
    if (Model::Scene* scene = quillmereScene())
        stepToFrame(findFrame(true, [scene](int l, int f) { return scene->isKeyDrawing(l, f); }));
}

void MainWindow::onActionJumpToStart()
{
    if (Model::Scene* scene = quillmereScene())
        setActiveFrameAndLayer(scene->minimumFrameRangeNumber(), scene->activeLayerIdx(),
                               Model::Scene::AcceptVirtualLastFrame);
}

void MainWindow::onActionJumpToEnd()
{
    if (Model::Scene* scene = quillmereScene()) {
        const int layer = scene->activeLayerIdx();
        // The end jump targets the layer's virtual length rather than the last stepping frame, so
        // the frame range does not bound it.
        setActiveFrameAndLayer(scene->virtualLayerLength(layer), layer,
                               Model::Scene::AcceptVirtualLastFrame);
    }
}

void MainWindow::onActionRangeStartStepBack()
{
    if (Model::Scene* s = quillmereScene())
        setFrameRange(s->minimumFrameRangeNumber() - 1, s->maximumFrameRangeNumber());
}

void MainWindow::onActionRangeStartStepForward()
{
    if (Model::Scene* s = quillmereScene())
        setFrameRange(s->minimumFrameRangeNumber() + 1, s->maximumFrameRangeNumber());
}

void MainWindow::onActionRangeEndStepBack()
{
    if (Model::Scene* s = quillmereScene())
        setFrameRange(s->minimumFrameRangeNumber(), s->maximumFrameRangeNumber() - 1);
}

void MainWindow::onActionRangeEndStepForward()
{
    if (Model::Scene* s = quillmereScene())
        setFrameRange(s->minimumFrameRangeNumber(), s->maximumFrameRangeNumber() + 1);
}

void MainWindow::onActionRangeStartToFirstFrame()
{
    // The range start moves to the scene's first frame while the range end stays.
    if (Model::Scene* s = quillmereScene())
        setFrameRange(s->minimumFrameNumber(), s->maximumFrameRangeNumber());
}

void MainWindow::onActionRangeEndToLastFrame()
{
    if (Model::Scene* s = quillmereScene())
        setFrameRange(s->minimumFrameRangeNumber(), s->maximumFrameNumber());
}

void MainWindow::onActionFrameRate(double fps)
{
    // The rate actions are updated before the change, which goes onto the undo stack as a command
    // and can be undone.
    updateFramerateActions(fps);
    if (Model::Scene* scene = quillmereScene())
        scene->undoStack()->push(new Commands::SetFrameRate(KWScene(), fps));
}

void MainWindow::onActionFrameRateCustom()
{
    Model::Scene* scene = quillmereScene();
    // Without a scene, the dialog starts from the playback controller's rate.
    const double current = scene ? scene->frameRate() : m_playbackController->frameRate();
    bool accepted = false;
    const double fps = FrameRateDialog::ask(this, current, &accepted);
    // Cancelling, a fuzzily equal rate or having no scene pushes nothing; the actions are then
    // reset to the current rate.
    if (scene && accepted && !qFuzzyCompare(fps, current))
        onActionFrameRate(fps);
    else
        updateFramerateActions(current);
}

void MainWindow::onActionMuteAudio()
{
    if (Model::Scene* scene = quillmereScene())
        scene->setAudible(!scene->isAudible());
}

void MainWindow::onActionDiscardAudio()
{
    if (Model::Scene* scene = quillmereScene())
        scene->undoStack()->push(new Commands::DiscardLayer(scene, scene->audioLayerIdx()));
}

void MainWindow::onFramesLost()
{
    // Lost frames are only flagged during playback, and only when a frame number label exists.
    if (!m_playbackController->isPlaying() || !d->frameNumberLabel)
        return;
    // The timer is made once and is single-shot; each further loss restarts it, so the red lasts
    // 200 ms past the latest loss.
    if (!d->framesLostTimer) {
        d->framesLostTimer = new QTimer(this);
        d->framesLostTimer->setSingleShot(true);
        connect(d->framesLostTimer, &QTimer::timeout, this, [this] {
            // The label is checked again because the timer fires later.
            if (d->frameNumberLabel)
                setLabelColor(d->frameNumberLabel, Qt::white);
        });
    }
    setLabelColor(d->frameNumberLabel, Qt::red);
    d->framesLostTimer->start(LostFrameFlashMs);
}

void MainWindow::onPlaybackChanged(bool playing)
{
    // While playing, the Play action switches to its alternative profile; the tooltip is read
    // afterwards, so it matches the new profile.
    Model::ActionManager::instance()->setProfile(
        KW::Action::Play, playing ? Model::ActionManager::Alternative : Model::ActionManager::Default);
    if (d->playbackButton) {
        d->playbackButton->setIcon(playing ? d->stopIcon : d->playIcon);
        d->playbackButton->setToolTip(action(KW::Action::Play)->toolTip());
    }
}

void MainWindow::settleOnFrame(int frame)
{
    Model::Scene* scene = quillmereScene();
    if (!scene)
        return;
    setActiveFrameAndLayer(frame, scene->activeLayerIdx(), Model::Scene::AcceptVirtualLastFrame);
    // The row is taken from the active frame read back rather than from frame, so the sheet
    // follows wherever the scene settled; rows count from the range start, e.g. frame 12 in a
    // range from 5 is row 7.
    d->xsheet->scrollToRow(scene->activeFrame() - scene->minimumFrameRangeNumber());
}

void MainWindow::onStrokeAboutToBegin()
{
    Model::Scene* scene = quillmereScene();
    if (!scene || !m_playbackController->isPlaying())
        return;
    // The pen draws on the frame on screen: playback stops there and that
    // frame becomes the active one before the canvas begins the stroke. A
    // frame past the active layer's end cannot take a drawing; the canvas
    // then refuses the stroke and playback goes on. The frame due may not
    // be on screen yet: the canvas may still show an earlier one. The empty
    // row past the last frame is no frame of the display's.
    const Model::FrameDisplay* display = ui->scrollAreaWidgetContents->frameDisplay();
    int shown = display ? display->visibleFrame() : -1;
    // A shown frame below 1 means no frame was found on display; the scrub frame then serves if
    // positive, otherwise the active frame.
    if (shown < 1)
        shown = scene->scrubFrame() > 0 ? scene->scrubFrame() : scene->activeFrame();
    if (shown > scene->virtualLayerLength(scene->activeLayerIdx()))
        return;
    m_playbackController->stopPlayback();
    settleOnFrame(shown);
}

void MainWindow::setupFrameNumberLabel()
{
    QLabel* label = d->frameNumberLabel;
    if (!label)
        return;
    QFont font(QStringLiteral("Lucida Sans Unicode"));
    // With a UI scale fraction of 1.5 the size is int(31.5) = 31 points.
    font.setPointSize(int(21 * Model::Settings::instance()->UIScaleFraction()));
    label->setFont(font);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label is kept as wide as five zeros, so it does not resize as the number grows up to
    // five digits.
    label->setMinimumWidth(QFontMetrics(font).horizontalAdvance(QStringLiteral("00000")));
}

void MainWindow::updateFrameNumberLabel(int frame, bool scrubbedOnward)
{
    Model::Scene* scene = quillmereScene();
    if (!scene || !d->frameNumberLabel || frame < 1)
        return;
    const int end = scene->maximumFrameRangeNumber();
    // Past the range end, and unless scrubbed onward, the label shows the end plus one: with the
    // range ending at 24, frame 30 reads 25. Frames below 1 leave the text unchanged.
    if (frame > end && !scrubbedOnward)
        frame = end + 1;
    d->frameNumberLabel->setText(QString::number(frame));
}

void MainWindow::onTimelineValueChanged(int value)
{
    Model::Scene* scene = quillmereScene();
    // During playback the timeline's moves are not taken as frame changes.
    if (scene && !m_playbackController->isPlaying())
        setActiveFrameAndLayer(value, scene->activeLayerIdx(), Model::Scene::AcceptVirtualLastFrame);
}

void MainWindow::onTimelineSliderPressed()
{
    // Pressing the slider pauses playback; the release handler resumes it.
    m_playbackController->pausePlayback();
}

void MainWindow::onTimelineSliderMoved(int frame)
{
    if (Model::Scene* scene = quillmereScene()) {
        scene->setScrubFrame(frame);
        d->xsheet->scrollToRow(frame - scene->minimumFrameRangeNumber());
    }
}

void MainWindow::onTimelineSliderDragged(int frame)
{
    if (Model::Scene* scene = quillmereScene()) {
        // A drag, unlike a plain move, also starts scrubbing before the scrub frame is set.
        scene->startScrubbing();
        scene->setScrubFrame(frame);
        d->xsheet->scrollToRow(frame - scene->minimumFrameRangeNumber());
    }
}

void MainWindow::onTimelineSliderReleased(int frame)
{
    Model::Scene* scene = quillmereScene();
    if (!scene)
        return;
    // A scrub frame of -1 clears it before scrubbing stops.
    scene->setScrubFrame(-1);
    scene->stopScrubbing();
    // When unPausePlayback returns false, the slider is set back to the active frame rather than
    // staying where it was let go.
    if (!m_playbackController->unPausePlayback(frame))
        ui->timeline->setValue(scene->activeFrame());
}

void MainWindow::onShiftLeft()
{
    extendSelectionTo(-1);
}

void MainWindow::onShiftRight()
{
    extendSelectionTo(1);
}

// Moves the active frame by step, then selects from an anchor to the new cell, replacing the
// earlier selection.
void MainWindow::extendSelectionTo(int step)
{
    Model::KWScene* bundle = KWScene();
    Model::Scene* scene = quillmereScene();
    if (!bundle || !scene)
        return;
    QItemSelectionModel* selection = bundle->selectionModel();
    // The current index is read before the move, since the move may change it.
    const QModelIndex old = selection->currentIndex();
    const int layer = scene->activeLayerIdx();
    setActiveFrameAndLayer(scene->activeFrame() + step, layer, Model::Scene::AcceptVirtualLastFrame);

    // The frame-range model's rows count from the range start.
    Model::FrameRangeModel* rows = bundle->frameRangeModel();
    const QModelIndex now = rows->index(scene->activeFrame() - scene->minimumFrameRangeNumber(),
                                        scene->activeLayerIdx());
    // With no valid index for the new cell, the selection is left as it was.
    if (!now.isValid())
        return;
    QModelIndex anchor = old;
    const QItemSelection current = selection->selection();
    // With exactly one range, the anchor is its end away from the moving cell, judged against the
    // range's midpoint. For rows 4 to 10 the midpoint is 7: row 11 anchors at 4 and selects 4 to
    // 11, while row 3 anchors at 10 and selects 3 to 10. The anchor takes the range's left column.
    if (current.size() == 1) {
        const QItemSelectionRange& range = current.first();
        // The end of the range away from the cell that moves stays put.
        anchor = now.row() >= range.top() + (range.height() - 1) / 2.0
                     ? rows->index(range.top(), range.left())
                     : rows->index(range.bottom(), range.left());
    }
    // Without a valid anchor the selection is the new cell alone.
    if (!anchor.isValid())
        anchor = now;
    selection->select(QItemSelection(anchor, now), QItemSelectionModel::ClearAndSelect);
}
