// The window's own state: the layout saved when it closes, the work done
// once it is first on screen, the screen's pixel ratio, closing, and the pen
// turned over.
#include "MainWindow.h"
#include "MainWindowPrivate.h"

#include "actions/ActionManager.h"
#include "canvas/Paper.h"
#include "canvas/ReferenceDisplay.h"
#include "prompts/LoopTurnWatch.h"
#include "rendering/OffscreenRenderer.h"
#include "scene/KWScene.h"
#include "settings/Settings.h"
#include "tools/ToolManager.h"
#include "xsheet/DetachedXSheet.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QResizeEvent>
#include <QTimer>
#include <QWindow>

#include <memory>

Model::SceneModel* MainWindow::quillmereSceneModel() const
{
    Model::KWScene* bundle = Model::KWScene::currentKWScene();
    return bundle ? bundle->sceneModel() : nullptr;
}

void MainWindow::actualizeTitlebar()
{
    actualizeTitlebar(ui->scrollAreaWidgetContents->zoomLevel());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!maybeSave()) {
        event->ignore();
        return;
    }
    saveSettings();
    setKWScene(nullptr);
    d->detachedXSheet->deleteLater();
    d->referenceDisplay->deleteLater();
    event->accept();
}

void MainWindow::saveSettings()
{
    Model::Settings* settings = Model::Settings::instance();
    settings->setMainWindowSettings(saveGeometry(), d->xsheetOnLeft, d->xsheetDetached,
                                    d->xsheetVisible, d->xsheetWidth);
    settings->setXSheetWindowSettings(d->detachedXSheet->savedGeometry());
    settings->setReferenceDisplaySettings(d->referenceDisplay->savedGeometry());
}

void MainWindow::whenFirstIdle(std::function<void()> done)
{
    // Looked for between the loop's events, not while an open, a save or
    // an export runs its own; a window not shown yet, or minimised, costs
    // nothing while it waits.
    Model::LoopTurnWatch::once(
        [this] {
            const QWindow* handle = windowHandle();
            return handle && handle->isExposed() && quillmereScene() && !d->busy;
        },
        std::move(done), this);
}

void MainWindow::startRendererWhenIdle()
{
    // The stroke renderer's OpenGL driver (some 70 MB with a software
    // driver) is loaded once the window stands idle with a scene read from
    // a file, which may be redrawn at once by the keyboard's commands (an
    // undo, a paste, a new frame size), and otherwise as the pointer moves
    // over the canvas (Paper): a new scene has nothing to draw before a stroke,
    // and a stroke keeps its points until the renderer stands. Loading it
    // on a worker any earlier holds up the start and the first open, whose
    // own library loads and memory faults on this thread then wait for the
    // loader's; it waits behind the checks of an opened scene too: loaded
    // beside them, it slowed the checks by a third and held the window up
    // between their steps. FFmpeg's libraries (some 27 MB with those they
    // need) are left for the first sound or movie, which waits for them off
    // the GUI thread.
    const Model::Scene* scene = quillmereScene();
    if (!scene || scene->filename().isEmpty()
        || !Model::OffscreenRenderer::instance()->wouldWait())
        return;
    whenFirstIdle([this] {
        d->loads.post(Model::WorkerService::BackgroundLoads, [] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { Model::OffscreenRenderer::instance()->startDeferredInBackground(); },
                Qt::QueuedConnection);
        });
    });
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Once: later shows (after minimising, say) keep the view.
    if (d->shownBefore)
        return;
    d->shownBefore = true;
    QTimer::singleShot(0, this, [this] {
        updateDevicePixelRatio();
        ui->scrollAreaWidgetContents->setZoomLevelCenteringOnOrigin(1.0);
        if (QWindow* window = windowHandle())
            connect(window, &QWindow::screenChanged, this, &MainWindow::updateDevicePixelRatio);
        // Only now does the stored layout take effect: the sheet's width is
        // shared with a canvas of its real size, and a detached sheet moves
        // to its own window.
        updateXSheetLocation();
        Model::ActionManager* actions = Model::ActionManager::instance();
        if (actions->action(KW::Action::XSheetShow)->isChecked()
            && actions->action(KW::Action::XSheetDetachSeparateWindow)->isChecked())
            d->detachedXSheet->show();
    });
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    emit resized(event);
}

void MainWindow::updateDevicePixelRatio()
{
    ui->scrollAreaWidgetContents->updateDevicePixelRatio();
    Model::ToolManager::instance()->updateDevicePixelRatio(
        metric(QPaintDevice::PdmDevicePixelRatioScaled) / 65536.0);
}

void MainWindow::setTabletPointerType(QPointingDevice::PointerType type)
{
    using PointerType = QPointingDevice::PointerType;
    const PointerType last = d->lastPointerType;
    d->lastPointerType = type;
    if (type == last)
        return;

    Model::Tool::Type tool;
    KW::Action route;
    if (type == PointerType::Eraser) {
        tool = Model::Tool::Erase;
        route = KW::Action::Erase;
    } else if (type == PointerType::Pen && last == PointerType::Eraser) {
        tool = Model::Tool::Draw;
        route = KW::Action::Draw;
    } else {
        return;
    }
    Model::ToolManager* tools = Model::ToolManager::instance();
    if (tools->isDrawingTool())
        Model::ActionManager::instance()->action(route)->trigger();
    else
        tools->setLastDrawingTool(tool);
}
