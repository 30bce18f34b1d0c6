// The canvas view, the light table's key drawings and backlight, where the
// exposure sheet stands, and the slots the canvas and the settings call.
#include "MainWindow.h"
#include "MainWindowPrivate.h"

#include "actions/ActionManager.h"
#include "canvas/ControlsBar.h"
#include "canvas/ControlsBarIndicator.h"
#include "canvas/DrawingArea.h"
#include "canvas/Paper.h"
#include "canvas/ZoomLadder.h"
#include "commands/MarkAsKeyDrawing.h"
#include "commands/UnmarkAllKeyDrawings.h"
#include "dialogs/CustomizeBacklightDialog.h"
#include "panels/ToolBar.h"
#include "scene/KWScene.h"
#include "scene/Scene.h"
#include "settings/Settings.h"
#include "tools/ToolManager.h"
#include "xsheet/DetachedXSheet.h"
#include "xsheet/LayerRenameWidget.h"
#include "xsheet/OpacitySlider.h"
#include "xsheet/XSheet.h"
#include "xsheet/XSheetPane.h"

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QScreen>
#include <QSplitter>
#include <QUndoStack>
#include <QWindow>

#include <algorithm>

namespace {

// Looks up the shared QAction for an id in the action manager's single instance, so the slots
// below can check, uncheck or trigger menu items by id.
QAction* action(KW::Action id)
{
    return Model::ActionManager::instance()->action(id);
}

} // namespace

void MainWindow::onActionResetView()
{
    ui->scrollAreaWidgetContents->resetView();
}

void MainWindow::onActionFitPaperToView()
{
    ui->scrollAreaWidgetContents->fitToView();
}

void MainWindow::onActionViewToX1()
{
    ui->scrollAreaWidgetContents->setZoomLevel(1.0);
}

void MainWindow::zoomPaperInToNextLevel()
{
    // The canvas zooms about the pointer when it is over the view.
    UI::Paper* paper = ui->scrollAreaWidgetContents;
    paper->setZoomLevel(UI::ZoomLadder::nextLevelIn(paper->zoomLevel()));
}

void MainWindow::zoomPaperOutToNextLevel()
{
    UI::Paper* paper = ui->scrollAreaWidgetContents;
    paper->setZoomLevel(UI::ZoomLadder::nextLevelOut(paper->zoomLevel()));
}

void MainWindow::zoomPaperTo(double level)
{
    ui->scrollAreaWidgetContents->setZoomLevel(level);
}

void MainWindow::rotatePaperTo(double angle)
{
    ui->scrollAreaWidgetContents->rotatePaperTo(angle);
}

void MainWindow::rotatePaperToNext(double step)
{
    ui->scrollAreaWidgetContents->rotatePaperToNext(step);
}

void MainWindow::onActionGridOnOff(bool checked)
{
    ui->scrollAreaWidgetContents->setGridStatus(checked ? KW::GridStatus::GridOn
                                                        : KW::GridStatus::GridOff);
}

void MainWindow::onActionMirrorView(bool checked)
{
    // A stroke carried on under the flipped view would run off mirrored.
    endCurrentStroke();
    ui->scrollAreaWidgetContents->setMirrorView(checked);
}

// Keeps the mirror indicator and the menu check in step with the paper's mirror state, however it
// changed; the indicator may not have been built, so it is checked for null.
void MainWindow::onMirrorViewChanged(bool mirror)
{
    if (d->mirrorIndicator)
        d->mirrorIndicator->setIndicatorVisible(mirror);
    action(KW::Action::MirrorView)->setChecked(mirror);
}

void MainWindow::onActionCustomizeBacklight()
{
    // Built when first asked for: the start has better things to do.
    if (!d->backlightDialog) {
        d->backlightDialog =
            new UI::CustomizeBacklightDialog(Model::Settings::instance()->backlightSettings(), this);
        connect(d->backlightDialog, &UI::CustomizeBacklightDialog::settingsChanged, this,
                &MainWindow::onBacklightDialogSettingsChanged);
    }
    // Reloaded from the stored settings on every opening, not only when the dialog is first built.
    d->backlightDialog->setBacklightSettings(Model::Settings::instance()->backlightSettings());
    action(KW::Action::BacklightOnOff)->setChecked(true);
    d->backlightDialog->show();
}

// The dialog only reports its edits; the settings object holds the backlight state.
void MainWindow::onBacklightDialogSettingsChanged(const Model::BacklightSettings& settings)
{
    Model::Settings::instance()->setBacklightSettings(settings);
}

// Carries stored settings into the window: the only-key-frames check, the dialog if it exists, and
// the backlight indicator, which shows only while the backlight is enabled.
void MainWindow::onBacklightSettingsChanged(const Model::BacklightSettings& settings)
{
    action(KW::Action::OnlyBacklightKeyFrames)->setChecked(settings.onlyKeyFrames);
    if (d->backlightDialog)
        d->backlightDialog->setBacklightSettings(settings);
    if (d->backlightIndicator)
        d->backlightIndicator->setIndicatorVisible(settings.enabled);
}

void MainWindow::onActionMarkAsKeyDrawing()
{
    // Toggles the mark: the undoable command marks the active layer's active frame when it is not
    // a key drawing and unmarks it when it is. With no scene nothing happens.
    if (Model::Scene* scene = quillmereScene())
        scene->undoStack()->push(new Commands::MarkAsKeyDrawing(
            scene, !scene->isKeyDrawing(scene->activeLayerIdx(), scene->activeFrame())));
}

void MainWindow::onActionUnmarkAllKeyDrawings()
{
    // Undoable through the scene's stack, like the single mark.
    if (Model::Scene* scene = quillmereScene())
        scene->undoStack()->push(new Commands::UnmarkAllKeyDrawings(scene));
}

void MainWindow::onActionOnlyBacklightKeyFrames(bool checked)
{
    Model::Settings::instance()->setOnlyBacklightKeyFrames(checked);
}

void MainWindow::onScrubOffsetChanged(int offset)
{
    Model::Scene* scene = quillmereScene();
    if (!scene)
        return;
    // The offset counts from the active frame and is clamped to the scene's frame range; the max
    // keeps the upper bound from falling below the lower, which std::clamp does not allow. E.g.
    // range 1..24, active frame 20, offset 10 gives 24; offset -30 gives 1.
    const int frame = std::clamp(scene->activeFrame() + offset, scene->minimumFrameRangeNumber(),
                                 std::max(scene->minimumFrameRangeNumber(),
                                          scene->maximumFrameRangeNumber()));
    scene->setScrubFrame(frame);
    // Sheet rows count from the range's first frame, so frame 24 in range 1..24 is row 23.
    d->xsheet->scrollToRow(frame - scene->minimumFrameRangeNumber());
}

void MainWindow::onFloatingSelectionStamped(Qt::KeyboardModifiers modifiers)
{
    // Shift while stamping keeps the selection floating; either way the stamp runs through its
    // action, as the menu command would.
    action(modifiers & Qt::ShiftModifier ? KW::Action::StampFloatingSelectionKeepFloating
                                         : KW::Action::StampFloatingSelection)
        ->trigger();
}

void MainWindow::onThumbnailSizeChanged(KW::ThumbnailSize size)
{
    if (Model::Scene* scene = quillmereScene())
        scene->setThumbnailSize(size, false);
}

void MainWindow::onCollapseAutomaticallyChanged(bool on)
{
    action(KW::Action::CollapseVectorDataAutomatically)->setChecked(on);
}

void MainWindow::onShowBeyondButtonsToggled(bool on)
{
    action(KW::Action::ShowBeyondButtons)->setChecked(on);
}

void MainWindow::onLeftAndRightCenterMoved(QPoint left, QPoint right)
{
    // Both points are mapped into central-widget coordinates and moved down by half the controls
    // bar's height, or not at all without a bar. E.g. a bar 40 pixels high moves them 20 pixels
    // down.
    const int down = d->controlsBar ? d->controlsBar->height() / 2 : 0;
    QWidget* central = ui->centralwidget;
    m_toolBar->moveLeftAndRightCenter(central->mapFromGlobal(left) + QPoint(0, down),
                                      central->mapFromGlobal(right) + QPoint(0, down));
}

// --- Where the exposure sheet stands

void MainWindow::onActionXSheetShow(bool checked)
{
    // Before a docked sheet is hidden its splitter width is saved, so showing it again gives it
    // back that width; a zero or missing width is not saved, keeping the last real one.
    if (!d->xsheetDetached && !checked) {
        const int index = ui->splitter->indexOf(d->xsheetPane);
        const int width = index >= 0 ? ui->splitter->sizes().value(index) : 0;
        if (width > 0)
            d->xsheetWidth = width;
    }
    d->xsheetVisible = checked;
    updateXSheetLocation();
}

void MainWindow::onSplitterMoved()
{
    // A handle drag remembers any positive width; dragging the sheet shut to 0 unchecks the show
    // action so it matches the splitter.
    const int index = ui->splitter->indexOf(d->xsheetPane);
    const int width = index >= 0 ? ui->splitter->sizes().value(index) : 0;
    if (width > 0)
        d->xsheetWidth = width;
    action(KW::Action::XSheetShow)->setChecked(width >= 1);
}

void MainWindow::onActionXSheetOppositeSide()
{
    // Flips the side; updateXSheetLocation moves the pane and checks the matching side action.
    d->xsheetOnLeft = !d->xsheetOnLeft;
    updateXSheetLocation();
}

void MainWindow::onActionXSheetLeftSide()
{
    d->xsheetOnLeft = true;
    updateXSheetLocation();
}

void MainWindow::onActionXSheetRightSide()
{
    d->xsheetOnLeft = false;
    updateXSheetLocation();
}

void MainWindow::onActionXSheetDetach(bool checked)
{
    d->xsheetDetached = checked;
    updateXSheetLocation();
}

void MainWindow::onDetachedXSheetHidden()
{
    // The detached window was closed by itself; the show action is unchecked to match.
    action(KW::Action::XSheetShow)->setChecked(false);
}

// A detached sheet with no stored place opens beside the canvas, as wide as
// it stood docked and as high as the work area under the menu bar.
void MainWindow::prepareDetachedXSheetOpening()
{
    int width = d->xsheetWidth;
    const int index = ui->splitter->indexOf(d->xsheetPane);
    // Once the docked sheet has been placed while visible, its current splitter width takes the
    // place of the stored one.
    if (d->xsheetPlacedShown && index >= 0) {
        const int shown = ui->splitter->sizes().value(index);
        if (shown > 0)
            width = shown;
    }
    // With no width ever recorded, the pane's size hint gives the width.
    if (width <= 0)
        width = d->xsheetPane->sizeHint().width();
    QWidget* work = ui->centralwidget;
    const QRect workArea(work->mapToGlobal(QPoint(0, 0)), work->size());
    // The sheet's frame is not known before it is shown; the main window's
    // is the best guess.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    QScreen* screen = this->screen();
    // Without a screen the opening geometry is left unchanged.
    if (!screen)
        return;
    d->detachedXSheet->setOpeningGeometry(UI::DetachedXSheet::openingGeometry(
        workArea, width, d->xsheetOnLeft, screen->availableGeometry(), frame));
}

// Puts the sheet pane where the flags xsheetDetached, xsheetVisible and xsheetOnLeft say; each
// slot that changes one of them calls it afterwards.
void MainWindow::updateXSheetLocation()
{
    // The side action is checked even while detached, so the menu keeps showing the chosen side.
    action(d->xsheetOnLeft ? KW::Action::XSheetLeftSide : KW::Action::XSheetRightSide)
        ->setChecked(true);
    // The opacity slider and rename widget follow the pane into the detached window or back to the
    // central widget, and are hidden on each move; either may be null.
    QWidget* companions[] = {d->opacitySlider, d->layerRenameWidget};

    if (d->xsheetDetached && d->detachedXSheet) {
        // Geometry is prepared only when the detached sheet is about to show.
        if (d->xsheetVisible && isVisible())
            prepareDetachedXSheetOpening();
        for (QWidget* w : companions) {
            if (w) {
                w->setParent(d->detachedXSheet);
                w->hide();
            }
        }
        // Reparenting takes the pane out of the splitter; the detached window's layout then holds
        // it.
        d->xsheetPane->setParent(d->detachedXSheet);
        d->detachedXSheet->layout()->addWidget(d->xsheetPane);
        d->xsheetPane->show();
        // Shown only when the sheet is wanted and the main window itself is visible, so a hidden
        // main window opens no floating sheet.
        d->detachedXSheet->setVisible(d->xsheetVisible && isVisible());
        return;
    }

    if (d->detachedXSheet)
        d->detachedXSheet->hide();
    for (QWidget* w : companions) {
        // Only widgets not already under the central widget are moved and hidden, so a docked
        // relayout leaves them as they are.
        if (w && w->parentWidget() != ui->centralwidget) {
            w->setParent(ui->centralwidget);
            w->hide();
        }
    }

    QSplitter* splitter = ui->splitter;
    // The sheet keeps the width it shows, also the one the splitter gave it
    // before anyone moved the handle.
    const int shownIndex = splitter->indexOf(d->xsheetPane);
    if (d->xsheetPlacedShown && d->xsheetVisible && shownIndex >= 0) {
        const int shown = splitter->sizes().value(shownIndex);
        if (shown > 0)
            d->xsheetWidth = shown;
    }
    // Becomes true the first time this runs while the window is visible and never goes back;
    // before that, splitter sizes are not taken as the sheet's width.
    d->xsheetPlacedShown = d->xsheetPlacedShown || isVisible();
    // An index of 0 puts the pane on the left and count() puts it at the right end; a pane already
    // in the splitter is moved there.
    splitter->insertWidget(d->xsheetOnLeft ? 0 : splitter->count(), d->xsheetPane);
    d->xsheetPane->show();
    const int paneIndex = splitter->indexOf(d->xsheetPane);
    const int canvasIndex = splitter->indexOf(ui->frame);
    splitter->setCollapsible(paneIndex, true);
    // Stretch 0 for the pane and 1 for the canvas: when the window is resized the canvas takes the
    // change and the sheet keeps its width.
    splitter->setStretchFactor(paneIndex, 0);
    splitter->setStretchFactor(canvasIndex, 1);

    QList<int> sizes = splitter->sizes();
    // Pane and canvas share their combined width: the pane gets the stored width (0 when hidden,
    // which collapses it) and the canvas the rest, never below 0. E.g. total 1200 and width 300
    // give 300 and 900; hidden gives 0 and 1200.
    const int total = sizes.value(paneIndex) + sizes.value(canvasIndex);
    int width = 0;
    if (d->xsheetVisible) {
        if (d->xsheetWidth <= 0)
            d->xsheetWidth = d->xsheetPane->sizeHint().width();
        width = d->xsheetWidth;
    }
    sizes[paneIndex] = width;
    sizes[canvasIndex] = std::max(0, total - width);
    splitter->setSizes(sizes);
}
