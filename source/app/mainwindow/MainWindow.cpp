// The window's construction: the steps run in a fixed order, because later
// steps connect to widgets and actions that earlier ones made.
#include "MainWindow.h"
#include "MainWindowPrivate.h"

#include "actions/ActionManager.h"
#include "canvas/ControlsBarToolButton.h"
#include "canvas/DrawingArea.h"
#include "canvas/Paper.h"
#include "canvas/ReferenceDisplay.h"
#include "common/IncomingConnections.h"
#include "images/PictureFaults.h"
#include "keyboard/FocusReturn.h"
#include "panels/Palette.h"
#include "panels/SpeedDial.h"
#include "panels/ToolBar.h"
#include "panels/ToolPocket.h"
#include "panels/ToolSettings.h"
#include "playback/PlaybackController.h"
#include "rendering/OffscreenRenderer.h"
#include "scene/KWScene.h"
#include "settings/Settings.h"
#include "style/KWProxyStyle.h"
#include "timeline/Timeline.h"
#include "tools/Cursor.h"
#include "tools/ToolManager.h"
#include "xsheet/DetachedXSheet.h"
#include "xsheet/LayerRenameWidget.h"
#include "xsheet/OpacitySlider.h"
#include "xsheet/XSheet.h"
#include "xsheet/XSheetPane.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenuBar>
#include <QResizeEvent>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QUndoGroup>
#include <QVBoxLayout>

namespace {

// Returns whatever the action manager holds for the id; every caller here works on that object
// rather than on an action of its own.
QAction* action(KW::Action id)
{
    return Model::ActionManager::instance()->action(id);
}

// The speed dials tell how they are best used: by holding their key.
QString speedDialInfo(const QString& text, KW::Action id)
{
    // The shortcut is read once, while the dial is built, in the platform's native text, so the
    // info box keeps the shortcut the action had at that moment.
    return text.arg(action(id)->shortcut().toString(QKeySequence::NativeText));
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Form>())
    , d(std::make_unique<Private>())
{
    // Made first, because later steps connect to it and read its frame rate and plan.
    m_playbackController = new PlaybackController(this);
    Model::Settings* settings = Model::Settings::instance();
    Model::ToolManager* tools = Model::ToolManager::instance();

    // QApplication takes ownership of a style that is set this way, so it has no parent.
    QApplication::setStyle(new UI::KWProxyStyle(nullptr));
    // The keyboard comes back to where it was whenever a dialog closes.
    new FocusReturn(this);
    setupWindowIcon();
    // The frame buffers are made when the first stroke is drawn: a large
    // default frame must not cost gigabytes before anything is drawn. The
    // rest of the renderer is made once the window stands with a scene read
    // from a file, or as the pointer moves over the canvas (see
    // startRendererWhenIdle).
    Model::OffscreenRenderer::instance()->deferInitialization(settings->defaultFrameSize());

    // Must come before anything that touches the form's timeline, frame, paper or splitter, since
    // buildForm makes them.
    buildForm();
    // The window filters its own events; the destructor removes this filter before anything else.
    installEventFilter(this);

    d->xsheet = new UI::XSheet(this);
    d->xsheetPane = new UI::XSheetPane(this);
    // The sheet and its pane exist before the settings connections and palette changes below reach
    // them.
    d->xsheetPane->setXSheet(d->xsheet);
    m_undoGroup = new QUndoGroup(this);

    // step 9: the timeline's range handles edit the scene's frame range
    connect(ui->timeline, &UI::Timeline::rangeChanged, this, &MainWindow::setFrameRange);
    // The playhead and its scrubbing.
    connect(ui->timeline, &UI::Timeline::valueChanged, this, &MainWindow::onTimelineValueChanged);
    connect(ui->timeline, &UI::Timeline::sliderPressed, this, &MainWindow::onTimelineSliderPressed);
    connect(ui->timeline, &UI::Timeline::sliderMoved, this, &MainWindow::onTimelineSliderMoved);
    connect(ui->timeline, &UI::Timeline::sliderDragged, this, &MainWindow::onTimelineSliderDragged);
    connect(ui->timeline, &UI::Timeline::sliderReleased, this,
            &MainWindow::onTimelineSliderReleased);

    // The exposure sheet follows the settings it shows.
    connect(settings, &Model::Settings::showBeyondButtonsChanged, d->xsheet,
            &UI::XSheet::showBeyondButtons);
    connect(settings, &Model::Settings::slideModeChanged, d->xsheet, &UI::XSheet::setSlideMode);
    // Connected first and then given the current values, so the sheet matches the settings both
    // now and after every later change.
    d->xsheet->showBeyondButtons(settings->showBeyondButtons());
    d->xsheet->setSlideMode(settings->slideMode());

    // Tool bar over the canvas.
    m_toolBar = new UI::ToolBar(ui->centralwidget);
    // Each resize asks the drawing area to report its centre again through
    // leftAndRightCenterMoved, which reaches onLeftAndRightCenterMoved.
    connect(this, &MainWindow::resized, ui->frame, &UI::DrawingArea::triggerLeftAndRightCenterMoved);
    connect(ui->frame, &UI::DrawingArea::leftAndRightCenterMoved, this,
            &MainWindow::onLeftAndRightCenterMoved);
    connect(settings, &Model::Settings::toolBarPositionChanged, this,
            &MainWindow::updateToolBarLocation);
    connect(settings, &Model::Settings::toolBarVisibleChanged, m_toolBar, &QWidget::setVisible);
    // The bar writes its toggle into the settings, and their change signal sets its visibility, so
    // the two stay in step whichever side changes.
    connect(m_toolBar, &UI::ToolBar::toggled, settings, &Model::Settings::setToolBarVisible);

    // Actions (their handlers are wired by the action set-up), then the
    // widgets that show them.
    setupFileActions();
    setupEditActions();
    setupDrawActions();
    setupFlipNPlayActions();
    setupLightTableActions();
    setupXSheetActions();
    setupPickUpActions();
    setupPaintActions();
    setupWindowActions();
    setupHelpActions();
    setupOtherActions();
    setupShortcuts();
    setupControlsBar();
    setupToolSettings();
    setupHandlerActionConnections();
    connect(d->shiftLeftShortcut, &QShortcut::activated, this, &MainWindow::onShiftLeft);
    connect(d->shiftRightShortcut, &QShortcut::activated, this, &MainWindow::onShiftRight);
    setupFrameNumberLabel();
    // The settings panels drop down from their pockets in the controls bar.
    for (const auto& [pocket, kind] : {std::pair{d->firstToolPocket, Model::Tool::Erase},
                                       std::pair{d->secondToolPocket, Model::Tool::Draw}}) {
        // Copied to a plain local, because a structured binding cannot be captured by a lambda
        // before C++20.
        const Model::Tool::Type type = kind;
        connect(pocket, &UI::ToolPocket::pressed, this,
                [this, type](int slot) { onToolPocketPressed(type, slot); });
        connect(pocket, &UI::ToolPocket::focusReceived, this,
                [this, type] { onToolPocketFocusReceived(type); });
    }
    connect(action(KW::Action::DrawSettings), &QAction::triggered, this,
            &MainWindow::onActionDrawSettings);
    connect(action(KW::Action::EraseSettings), &QAction::triggered, this,
            &MainWindow::onActionEraseSettings);
    for (UI::ToolSettings* panel : {d->eraseSettings, d->drawSettings})
        connect(panel, &UI::ToolSettings::lostFocus, this, &MainWindow::startDropdownTimer);
    connect(ui->frame, &UI::DrawingArea::topLeftMoved, this, &MainWindow::placeToolSettings);

    // Cursor and tools.
    connect(tools, &Model::ToolManager::cursorChanged, ui->frame, &QWidget::setCursor);
    // A second reaction to resize: the top-left corner it reports places the tool settings panels.
    connect(this, &MainWindow::resized, ui->frame, &UI::DrawingArea::triggerTopLeftMoved);
    connect(d->playbackButton, &QAbstractButton::clicked, m_playbackController,
            &PlaybackController::togglePlayback);
    connect(m_playbackController, &PlaybackController::playbackChanged, this,
            &MainWindow::onPlaybackChanged);
    // Qt::UniqueConnection keeps a repeated connect from delivering skippedFrame twice.
    connect(m_playbackController, &PlaybackController::skippedFrame, this, &MainWindow::onFramesLost,
            Qt::UniqueConnection);
    connect(settings, &Model::Settings::drawCursorTypeChanged, tools,
            &Model::ToolManager::updateCursor);
    connect(settings, &Model::Settings::drawCursorOpacityChanged, tools,
            &Model::ToolManager::updateCursor);

    connectToolRoutes();
    // Triggered after connectToolRoutes, so the trigger travels those routes and the window starts
    // on the pencil.
    action(KW::Action::Pencil)->trigger();

    setupPopupTimers();
    setupDropdownTimer();
    setupZPRTimer();
    setupZoomTimer();
    connectKeyTimers();
    updateAudioActions();
    // The frame-rate actions start from the controller's current rate.
    updateFramerateActions(m_playbackController->frameRate());

    m_palette = new UI::Palette(ui->centralwidget);
    // Hidden at start, at a fixed 400 by 400.
    m_palette->hide();
    m_palette->resize(400, 400);

    d->primarySpeedDial = new UI::SpeedDial(ui->centralwidget);
    d->primarySpeedDial->setInfoBoxHtml(speedDialInfo(
        tr("<p>Best use of <b>Speed Dial</b>:</p><p>Hold down the <b>%1</b> key</p>"),
        KW::Action::PrimarySpeedDial));
    d->primarySpeedDial->hide();
    d->secondarySpeedDial = new UI::SpeedDial(ui->centralwidget);
    d->secondarySpeedDial->setInfoBoxHtml(
        speedDialInfo(tr("<p>Best use of <b>Speed Dial</b>:</p><p>Hold down <b>%1</b></p>"),
                      KW::Action::SecondarySpeedDial));
    d->secondarySpeedDial->hide();

    connect(settings, &Model::Settings::backlightSettingsChanged, this,
            &MainWindow::onBacklightSettingsChanged);

    connect(ui->splitter, &QSplitter::splitterMoved, this, &MainWindow::onSplitterMoved);
    // After a splitter drag, the keyboard goes back to the paper, which is the form's
    // scrollAreaWidgetContents.
    connect(ui->splitter, &QSplitter::splitterMoved, ui->scrollAreaWidgetContents,
            [this] { ui->scrollAreaWidgetContents->setFocus(); });

    QPalette xsheetPalette = d->xsheet->palette();
    // Set for all colour groups, so the sheet looks the same whether its window is active or not.
    xsheetPalette.setColor(QPalette::All, QPalette::Window, QColor(100, 96, 92));
    xsheetPalette.setColor(QPalette::All, QPalette::Highlight, Qt::black);
    d->xsheet->setPalette(xsheetPalette);

    d->opacitySlider = new UI::OpacitySlider(ui->centralwidget);
    d->opacitySlider->hide();
    connect(d->opacitySlider, &UI::OpacitySlider::opacityChanged, this, &MainWindow::onOpacityChanged);
    connect(d->opacitySlider, &UI::OpacitySlider::opacitySliderMoved, this,
            &MainWindow::onOpacitySliderMoved);
    connect(d->xsheet, &UI::XSheet::opacityClicked, this, &MainWindow::onXSheetOpacityClicked);
    connect(d->xsheet, &UI::XSheet::opacityCenterMoved, this,
            &MainWindow::onXSheetOpacityCenterMoved);

    d->layerRenameWidget = new UI::LayerRenameWidget(ui->centralwidget);
    d->layerRenameWidget->hide();
    connect(d->layerRenameWidget, &UI::LayerRenameWidget::renamed, this, &MainWindow::onLayerRenamed);

    d->detachedXSheet = new UI::DetachedXSheet(this);
    connect(d->detachedXSheet, &UI::DetachedXSheet::hidden, this, &MainWindow::onDetachedXSheetHidden);
    // Keys pressed in the detached sheet go to this window's own key handlers, as if pressed here.
    connect(d->detachedXSheet, &UI::DetachedXSheet::keyPressed, this, &MainWindow::keyPressEvent);
    connect(d->detachedXSheet, &UI::DetachedXSheet::keyReleased, this,
            &MainWindow::keyReleaseEvent);
    d->referenceDisplay = new UI::ReferenceDisplay(this);
    // Given the current plan now; planChanged keeps it in step from then on.
    d->referenceDisplay->setPlan(m_playbackController->plan());
    connect(m_playbackController, &PlaybackController::planChanged, d->referenceDisplay,
            &UI::ReferenceDisplay::setPlan);
    connect(d->referenceDisplay, &UI::ReferenceDisplay::hidden, this,
            &MainWindow::onReferenceDisplayHidden);
    connect(d->referenceDisplay, &UI::ReferenceDisplay::keyPressed, this,
            &MainWindow::keyPressEvent);
    connect(d->referenceDisplay, &UI::ReferenceDisplay::keyReleased, this,
            &MainWindow::keyReleaseEvent);
    // Runs once the detached sheet and the reference display exist.
    setupKeyContexts();

    UI::Paper* paper = ui->scrollAreaWidgetContents;
    connect(paper, &UI::Paper::zoomLevelChanged, this,
            qOverload<double>(&MainWindow::actualizeTitlebar));
    connect(paper, &UI::Paper::zoomLevelToFitChanged, this,
            &MainWindow::updateFitPaperToViewAction);
    connect(paper, &UI::Paper::mirrorViewChanged, this, &MainWindow::onMirrorViewChanged);
    connect(paper, &UI::Paper::floatingSelectionStamped, this,
            &MainWindow::onFloatingSelectionStamped);
    connect(paper, &UI::Paper::scrubOffsetChanged, this, &MainWindow::onScrubOffsetChanged);

    connect(settings, &Model::Settings::gridTypeChanged, paper, &UI::Paper::setGridType);
    connect(settings, &Model::Settings::thumbnailSizeChanged, this,
            &MainWindow::onThumbnailSizeChanged);
    connect(settings, &Model::Settings::transparencyTypeChanged, this,
            &MainWindow::updateTransparencyType);

    connect(QApplication::clipboard(), &QClipboard::changed, this,
            &MainWindow::onClipboardChanged);
    // Asked of the window system before the window shows and the open of a
    // scene given at start begins, while it has nothing else to do.
    updatePasteAction();

    // Menus are built once every action they list has been set up.
    setupMenus();
    setupContextMenus();
    connect(ui->menubar, &QMenuBar::triggered, this, &MainWindow::onMenuBarTriggered);
    connect(d->showBeyondButtonsEntry, &QAction::toggled, this,
            &MainWindow::onShowBeyondButtonsToggled);
    connect(d->xsheet, &UI::XSheet::doubleClickedLayer, this,
            &MainWindow::onXSheetDoubleClickedLayer);
    connect(d->xsheet, &UI::XSheet::rightClickedThumbnail, this,
            &MainWindow::onXSheetRightClickedThumbnail);
    connect(d->xsheet, &UI::XSheet::rightClickedLayer, this,
            &MainWindow::onXSheetRightClickedLayer);

    connect(settings, &Model::Settings::collapseAutomaticallyChanged, this,
            &MainWindow::onCollapseAutomaticallyChanged);
    connect(settings, &Model::Settings::UIScaleChanged, this, &MainWindow::updateUISize);

    // Runs after every widget and connection above is made.
    restoreSettings();
    setCursor(Model::Cursor::m_cursorArrow);

    // step 31: autosave
    setupAutosave();
    // A picture that does not decode is told of, once for its scene.
    connect(Model::PictureFaults::instance(), &Model::PictureFaults::undecodablePicture, this,
            &MainWindow::onUndecodablePicture, Qt::QueuedConnection);

    // A zero-delay single shot runs once the event loop turns, after the constructor has returned.
    QTimer::singleShot(0, this, &MainWindow::showVideoTutorialsIfWanted);
}

MainWindow::~MainWindow()
{
    // Removed first, so events raised while the children are deleted never reach this window's
    // filter.
    removeEventFilter(this);
    // Deleting the child widgets moves the focus, hovers the headers and
    // reshapes the sheet: none of that may reach this window's slots.
    UI::IncomingConnections::cut(this, {qApp, QApplication::clipboard(), Model::Settings::instance(),
                                        Model::ToolManager::instance(),
                                        Model::ActionManager::instance(),
                                        Model::PictureFaults::instance()});
    // The scenes are children and die after this body: none of their
    // signals may reach the half-destroyed window on the way.
    if (Model::KWScene* bundle = Model::KWScene::currentKWScene()) {
        // Disconnected before the current scene is cleared, so nothing from it arrives while the
        // window is torn down.
        disconnectKWScene(bundle);
        Model::KWScene::setCurrentKWScene(nullptr);
    }
}

void MainWindow::buildForm()
{
    setObjectName(QStringLiteral("MainWindow"));
    setEnabled(true);
    resize(1750, 900);

    ui->centralwidget = new QWidget(this);
    ui->centralwidget->setObjectName(QStringLiteral("centralwidget"));
    // The central area stays at least 600 pixels tall.
    ui->centralwidget->setMinimumSize(0, 600);
    ui->verticalLayout_2 = new QVBoxLayout(ui->centralwidget);
    ui->verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    ui->verticalLayout_2->setSpacing(0);
    ui->verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    ui->splitter = new QSplitter(ui->centralwidget);
    ui->splitter->setObjectName(QStringLiteral("splitter"));
    ui->splitter->setFrameShape(QFrame::NoFrame);
    ui->splitter->setOrientation(Qt::Horizontal);
    ui->splitter->setHandleWidth(6);
    // Neither side of the splitter can be dragged down to nothing.
    ui->splitter->setChildrenCollapsible(false);
    ui->verticalLayout_2->addWidget(ui->splitter);

    // The drawing area is the splitter's first widget; the paper fills it through a margin-free
    // layout.
    ui->frame = new UI::DrawingArea(ui->splitter);
    ui->frame->setObjectName(QStringLiteral("frame"));
    ui->frame->setFrameShape(QFrame::NoFrame);
    ui->frameLayout = new QVBoxLayout(ui->frame);
    ui->frameLayout->setContentsMargins(0, 0, 0, 0);
    ui->splitter->addWidget(ui->frame);

    ui->scrollAreaWidgetContents = new UI::Paper(ui->frame);
    ui->scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    // A starting geometry only; the frame's layout sizes the paper from then on.
    ui->scrollAreaWidgetContents->setGeometry(0, 0, 1436, 409);
    ui->frameLayout->addWidget(ui->scrollAreaWidgetContents);

    ui->timeline = new UI::Timeline(ui->centralwidget);
    ui->timeline->setObjectName(QStringLiteral("timeline"));
    // The timeline sits below the splitter, across the whole width.
    ui->verticalLayout_2->addWidget(ui->timeline);

    setCentralWidget(ui->centralwidget);

    ui->menubar = new QMenuBar(this);
    ui->menubar->setObjectName(QStringLiteral("menubar"));
    // setMenuBar places the bar from here on, whatever geometry is given here.
    ui->menubar->setGeometry(0, 0, 1750, 20);
    setMenuBar(ui->menubar);
}
