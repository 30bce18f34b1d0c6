// The widgets the constructor places around the canvas (controls bar, tool
// panels, menus, overlay, timers), the layout restored from the settings, and
// the updaters that follow the UI scale, the tool-bar side and the
// transparency display.
#include "MainWindow.h"
#include "MainWindowPrivate.h"

#include "actions/ActionManager.h"
#include "canvas/ControlsBar.h"
#include "canvas/ControlsBarIndicator.h"
#include "canvas/ControlsBarToolButton.h"
#include "canvas/DrawingArea.h"
#include "canvas/Paper.h"
#include "canvas/ReferenceDisplay.h"
#include "customize/CustomizeOverlay.h"
#include "panels/SpeedDial.h"
#include "panels/ToolBar.h"
#include "panels/ToolPocket.h"
#include "panels/ToolSettings.h"
#include "scene/Scene.h"
#include "settings/Settings.h"
#include "timeline/Timeline.h"
#include "xsheet/DetachedXSheet.h"
#include "xsheet/XSheet.h"
#include "xsheet/XSheetPane.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTimer>

namespace {

// Looks up the one shared action for an id, so every button, pocket and menu built below holds the
// same QAction as the shortcuts and menus.
QAction* action(KW::Action id)
{
    return Model::ActionManager::instance()->action(id);
}

// The sizes of the window icon, smallest first.
constexpr int windowIconSides[] = {16, 32, 64, 128, 256};

int iconSide()
{
    return int(32 * Model::Settings::instance()->UIScaleFraction());
}

// A controls-bar icon: the plain artwork, its hover form while the pointer is
// over the button, its pressed form while pressed or selected.
QIcon controlsBarIcon(const QString& name)
{
    // The three artworks share a name: "stepBack" reads ":/controlsbar/stepBack_button.svg",
    // "stepBack_button-hover.svg" and "stepBack_button-click.svg".
    const QString plain = QStringLiteral(":/controlsbar/%1_button.svg").arg(name);
    const QString hover = QStringLiteral(":/controlsbar/%1_button-hover.svg").arg(name);
    const QString click = QStringLiteral(":/controlsbar/%1_button-click.svg").arg(name);
    QIcon icon;
    icon.addFile(plain, QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(hover, QSize(), QIcon::Active, QIcon::Off);
    // The pressed artwork fills every On slot and both Selected slots, so a checked button keeps
    // its pressed form under the pointer instead of falling back to the hover form.
    icon.addFile(click, QSize(), QIcon::Normal, QIcon::On);
    icon.addFile(click, QSize(), QIcon::Active, QIcon::On);
    icon.addFile(click, QSize(), QIcon::Selected, QIcon::Off);
    icon.addFile(click, QSize(), QIcon::Selected, QIcon::On);
    return icon;
}

// Slots are numbered from 0 in the list's order. The same list fills a controls-bar pocket and a
// settings-panel pocket, so slot n holds the same tool in both.
void fillPocket(UI::ToolPocket* pocket, std::initializer_list<KW::Action> ids)
{
    int slot = 0;
    for (KW::Action id : ids)
        pocket->setToolAction(slot++, action(id));
}

// Shared by setupControlsBar and setupToolSettings, so the erasers and pens keep one order
// wherever they appear.
const std::initializer_list<KW::Action> kErasers = {
    KW::Action::KneadedEraser, KW::Action::RubberEraser, KW::Action::VinylEraser};
const std::initializer_list<KW::Action> kPens = {KW::Action::Pencil, KW::Action::Marker,
                                                 KW::Action::Brush};

} // namespace

void MainWindow::setupWindowIcon()
{
    // An icon's file is decoded as it is added: the largest pictures took
    // the GUI thread a tenth of a second before the window could show. They
    // are read on a worker, and the icon is set once the window stands with
    // its first scene. Every window of the program, and every dialog as it
    // is made, hands each size of the icon to the window system, which
    // copies it whole: sizes of 512 and 1024 pixels were 94 % of it (5.6
    // MB a window) and held the GUI thread for seconds on a busy machine.
    // No window system draws a window's icon larger than 256 pixels; the
    // sizes up to that are 350 kB.
    d->loads.post(Model::WorkerService::BackgroundLoads, [window = QPointer<MainWindow>(this)] {
        // Only QImage is read here: it can be built off the GUI thread, where a QPixmap may not
        // be, so the pixmaps are made later, on the GUI thread.
        QList<QImage> pictures;
        for (int side : windowIconSides)
            pictures << QImage(QStringLiteral(":/kw-icon_%1.png").arg(side));
        // Queued to qApp, which lives on the GUI thread, so the lambda runs there and not on the
        // worker.
        QMetaObject::invokeMethod(
            qApp,
            [window, pictures] {
                // The QPointer is null if the window was destroyed while the pictures loaded, and
                // the icon is then dropped.
                if (!window)
                    return;
                window->whenFirstIdle([pictures] {
                    QIcon icon;
                    for (const QImage& picture : pictures)
                        icon.addPixmap(QPixmap::fromImage(picture));
                    // Set for the application, not just this window, so windows and dialogs made
                    // later take it as their own.
                    QGuiApplication::setWindowIcon(icon);
                });
            },
            Qt::QueuedConnection);
    });
}

void MainWindow::setupShortcuts()
{
    // The key text goes through tr so a translation may give another key. Window context: the
    // shortcut fires while the main window is active, whatever child has focus.
    d->shiftLeftShortcut = new QShortcut(QKeySequence(tr("Shift+Left")), this);
    d->shiftLeftShortcut->setContext(Qt::WindowShortcut);
    d->shiftRightShortcut = new QShortcut(QKeySequence(tr("Shift+Right")), this);
    d->shiftRightShortcut->setContext(Qt::WindowShortcut);

    // These have no menu entry; on the window their keys still reach them.
    for (KW::Action id :
         {KW::Action::BacklightToggleAB, KW::Action::DecreasePenSize, KW::Action::IncreasePenSize,
          KW::Action::StampFloatingSelectionKeepFloating, KW::Action::DeleteCloneDrawing})
        addAction(action(id));
}

void MainWindow::setupControlsBar()
{
    // Made without a parent; the canvas is handed it as its top widget at the end of this method.
    d->controlsBar = new UI::ControlsBar(nullptr);
    d->controlsBar->setObjectName(QStringLiteral("controlsBar"));
    auto* layout = new QHBoxLayout(d->controlsBar);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    // Left 2, top 1, right 6, bottom 0 pixels.
    layout->setContentsMargins(2, 1, 6, 0);

    auto* tools = new QHBoxLayout();
    tools->setObjectName(QStringLiteral("horizontalLayout_1"));
    // Fixed gaps, not scaled with the UI: 45 before the erasers, 4 between the pockets, 12 before
    // the transport buttons.
    tools->addSpacing(45);
    d->firstToolPocket = new UI::ToolPocket(d->controlsBar);
    fillPocket(d->firstToolPocket, kErasers);
    tools->addWidget(d->firstToolPocket);
    tools->addSpacing(4);
    d->secondToolPocket = new UI::ToolPocket(d->controlsBar);
    fillPocket(d->secondToolPocket, kPens);
    tools->addWidget(d->secondToolPocket);
    tools->addSpacing(12);
    layout->addLayout(tools);

    auto* transport = new QHBoxLayout();
    transport->setObjectName(QStringLiteral("horizontalLayout_2"));
    // Each entry says where to store its button (a member of d) as well as how to build it, so one
    // loop makes all five buttons and fills their members.
    struct TransportButton
    {
        UI::ControlsBarToolButton** button;
        const char* objectName;
        const char* artwork;
        KW::Action action;
    };
    const TransportButton buttons[] = {
        {&d->jumpToStartButton, "toolButtonJumpToStart", "jumpToStart", KW::Action::JumpToStart},
        {&d->stepBackButton, "toolButtonStepBack", "stepBack", KW::Action::StepBack},
        {&d->playbackButton, "toolButtonPlayback", "playback", KW::Action::Play},
        {&d->stepForwardButton, "toolButtonStepForward", "stepForward", KW::Action::StepForward},
        {&d->jumpToEndButton, "toolButtonJumpToEnd", "jumpToEnd", KW::Action::JumpToEnd},
    };
    for (const TransportButton& entry : buttons) {
        auto* button = new UI::ControlsBarToolButton(d->controlsBar);
        button->setObjectName(QString::fromLatin1(entry.objectName));
        button->setIcon(controlsBarIcon(QString::fromLatin1(entry.artwork)));
        button->setIconSize(QSize(iconSide(), iconSide()));
        // The tooltip is copied from the action once, when the button is built.
        button->setToolTip(action(entry.action)->toolTip());
        transport->addWidget(button);
        *entry.button = button;
        // Each button but Play triggers its action on click; Play gets no click connection in this
        // method.
        if (entry.action != KW::Action::Play) {
            QAction* target = action(entry.action);
            connect(button, &QAbstractButton::clicked, target, [target] { target->trigger(); });
        }
    }
    d->jumpToStartButton->setProperty("leftMost", true);
    // Not checkable, so the button never shows its On artwork from being checked; playIcon (the
    // face just built) and stopIcon hold the two faces it can wear.
    d->playbackButton->setCheckable(false);
    d->playIcon = d->playbackButton->icon();
    d->stopIcon = controlsBarIcon(QStringLiteral("stop"));
    layout->addLayout(transport);

    auto* indicators = new QHBoxLayout();
    indicators->setObjectName(QStringLiteral("horizontalLayout_3"));
    d->mirrorIndicator =
        new UI::ControlsBarIndicator(QStringLiteral(":/controlsbar/indicator-mirror.svg"), d->controlsBar);
    indicators->addWidget(d->mirrorIndicator);
    d->backlightIndicator = new UI::ControlsBarIndicator(
        QStringLiteral(":/controlsbar/indicator-backlight.svg"), d->controlsBar);
    indicators->addWidget(d->backlightIndicator);
    indicators->addStretch();
    d->frameNumberLabel = new QLabel(d->controlsBar);
    d->frameNumberLabel->setObjectName(QStringLiteral("labelCurrentFrameNumber"));
    // White text while the window is active or inactive; disabled text is a grey at alpha 96 of
    // 255.
    QPalette labelPalette = d->frameNumberLabel->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        labelPalette.setColor(group, QPalette::WindowText, Qt::white);
    labelPalette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(164, 166, 168, 96));
    d->frameNumberLabel->setPalette(labelPalette);
    indicators->addWidget(d->frameNumberLabel);
    layout->addLayout(indicators);

    ui->scrollAreaWidgetContents->setTopWidget(d->controlsBar);
}

void MainWindow::setupToolSettings()
{
    // Both panels are children of the central widget, the widget showPopupPanel maps the pointer
    // into when it places them, and stay hidden until shown as a dropdown or a popup.
    d->eraseSettings = new UI::ToolSettings(Model::Tool::Erase, ui->centralwidget);
    auto* erasePocket = new UI::ToolPocket();
    fillPocket(erasePocket, kErasers);
    d->eraseSettings->setToolPocket(erasePocket);
    d->eraseSettings->hide();

    d->drawSettings = new UI::ToolSettings(Model::Tool::Draw, ui->centralwidget);
    auto* drawPocket = new UI::ToolPocket();
    fillPocket(drawPocket, kPens);
    d->drawSettings->setToolPocket(drawPocket);
    d->drawSettings->hide();
}

void MainWindow::setupPopupTimers()
{
    // Single-shot, with no interval set here: each start in the key handling passes
    // popupTimerInterval.
    for (QTimer** timer : {&d->popupTimer1, &d->popupTimer2}) {
        *timer = new QTimer(this);
        (*timer)->setSingleShot(true);
    }
}

void MainWindow::setupDropdownTimer()
{
    // Single-shot; startDropdownTimer starts it for 50 ms, and its timeout closes the draw and
    // erase dropdowns.
    d->dropdownTimer = new QTimer(this);
    d->dropdownTimer->setSingleShot(true);
}

void MainWindow::setupZPRTimer()
{
    // The interval comes from d, so a setHoldIntervals made before this timer exists, which only
    // stores the value, still takes effect here.
    d->zprTimer = new QTimer(this);
    d->zprTimer->setSingleShot(true);
    d->zprTimer->setInterval(d->zprTimerInterval);
}

void MainWindow::setupZoomTimer()
{
    // As with the ZPR timer, the interval set in d before this point carries over.
    d->zoomTimer = new QTimer(this);
    d->zoomTimer->setSingleShot(true);
    d->zoomTimer->setInterval(d->zoomTimerInterval);
}

void MainWindow::setupContextMenus()
{
    // The translation context that tells these menu titles apart from other uses of the same
    // words.
    const char* context = "context sub menu";
    QMenu* menu = new QMenu(tr("X-Sheet", context), this);
    d->xsheetContextMenu = menu;
    auto add = [menu](std::initializer_list<KW::Action> ids) {
        for (KW::Action id : ids)
            menu->addAction(action(id));
    };
    add({KW::Action::XSheetTopBar, KW::Action::XSheetOppositeSide,
         KW::Action::XSheetDetachSeparateWindow});
    menu->addSeparator();
    add({KW::Action::SlideMode, KW::Action::AddClonesMode, KW::Action::ToggleXSheetDragMode});
    menu->addSeparator();
    add({KW::Action::UnlinkAllLayers, KW::Action::LinkAllLayers});
    menu->addSeparator();
    // A checkable entry of its own, not the ShowBeyondButtons action: its check is copied from
    // that action once, as the menu is built.
    d->showBeyondButtonsEntry = menu->addAction(tr("Show Beyond-Last-Drawing Buttons"));
    d->showBeyondButtonsEntry->setCheckable(true);
    d->showBeyondButtonsEntry->setChecked(action(KW::Action::ShowBeyondButtons)->isChecked());
    menu->addSeparator();
    QMenu* thumbnails = menu->addMenu(tr("Thumbnail Size", context));
    for (KW::Action id : {KW::Action::ThumbnailSizeTiny, KW::Action::ThumbnailSizeSmall,
                          KW::Action::ThumbnailSizeMedium, KW::Action::ThumbnailSizeLarge})
        thumbnails->addAction(action(id));
    thumbnails->addSeparator();
    thumbnails->addAction(action(KW::Action::ThumbnailSizeSmaller));
    thumbnails->addAction(action(KW::Action::ThumbnailSizeLarger));
    menu->addSeparator();
    add({KW::Action::ImportReferenceLayer});
    menu->addSeparator();
    add({KW::Action::ImportAudio, KW::Action::MuteAudio, KW::Action::DiscardAudio});
}

void MainWindow::setupCustomizeOverlay()
{
    // Built when first asked for: its list paints an icon of every action.
    if (d->customizeOverlay)
        return;
    // A child of the window, kept at the window's size now and on each resized signal, so it
    // covers the whole window whenever shown.
    d->customizeOverlay = new UI::CustomizeOverlay(this);
    d->customizeOverlay->hide();
    d->customizeOverlay->init();
    d->customizeOverlay->resize(size());
    connect(this, &MainWindow::resized, d->customizeOverlay,
            [this] { d->customizeOverlay->resize(size()); });
    connect(d->customizeOverlay, &UI::CustomizeOverlay::toolBarUpdated, this,
            &MainWindow::onCustomizeToolBarUpdated);
    connect(d->customizeOverlay, &UI::CustomizeOverlay::speedDialsUpdated, this,
            &MainWindow::onCustomizeSpeedDialsUpdated);
}

void MainWindow::restoreSettings()
{
    Model::Settings* settings = Model::Settings::instance();
    QVariant geometry;
    // Fills the geometry and the four X-sheet values in place; d's fields are read again below and
    // elsewhere.
    settings->mainWindowSettings(geometry, d->xsheetOnLeft, d->xsheetDetached, d->xsheetVisible,
                                 d->xsheetWidth);
    // Falls back when nothing was saved or Qt cannot restore what was.
    if (geometry.isNull() || !restoreGeometry(geometry.toByteArray())) {
        // First start: the whole work area less the window frame.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
            const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight);
            // With a work area of 0,0 1920x1040, frame 1 and title 30, this gives 1,30 1918x1009:
            // the frame width off the sides and bottom, the title height off the top.
            setGeometry(screen->availableGeometry().adjusted(frame, title, -frame, -frame));
        }
    }

    // Index 0 puts the pane left of the canvas, 1 right; inserting a widget already in the
    // splitter moves it.
    ui->splitter->insertWidget(d->xsheetOnLeft ? 0 : 1, d->xsheetPane);
    action(d->xsheetOnLeft ? KW::Action::XSheetLeftSide : KW::Action::XSheetRightSide)
        ->setChecked(true);
    if (d->xsheetWidth > 0) {
        const int paneIndex = ui->splitter->indexOf(d->xsheetPane);
        // The canvas gets the window width less the handle and the saved pane width, at least 1:
        // 1600 wide, handle 5, pane 300 gives 1295.
        const int rest = std::max(1, width() - ui->splitter->handleWidth() - d->xsheetWidth);
        ui->splitter->setSizes(paneIndex == 0 ? QList<int>{d->xsheetWidth, rest}
                                              : QList<int>{rest, d->xsheetWidth});
    }

    QVariant xsheetGeometry;
    settings->xSheetWindowSettings(xsheetGeometry);
    d->detachedXSheet->setSavedGeometry(xsheetGeometry.toByteArray());
    QVariant referenceGeometry;
    settings->referenceDisplaySettings(referenceGeometry);
    d->referenceDisplay->setSavedGeometry(referenceGeometry.toByteArray());

    for (const auto& [id, checked] : {std::pair{KW::Action::XSheetShow, d->xsheetVisible},
                                      std::pair{KW::Action::XSheetDetachSeparateWindow,
                                                d->xsheetDetached}}) {
        QAction* a = action(id);
        // setChecked would emit toggled and run the handlers that show or detach the X-sheet;
        // blocked, only the check marks follow the saved state.
        const QSignalBlocker block(a);
        a->setChecked(checked);
    }

    // The tool bar is placed before its own settings and the speed dials' are restored.
    updateToolBarLocation(settings->toolBarPosition());
    m_toolBar->setVisible(settings->toolBarVisible());
    ui->scrollAreaWidgetContents->setGridType(settings->gridType());
    updateTransparencyType(settings->transparencyType());
    m_toolBar->restoreSettings(settings->toolBarSettings());
    d->primarySpeedDial->restoreSettings(settings->primarySpeedDialSettings());
    d->secondarySpeedDial->restoreSettings(settings->secondarySpeedDialSettings());
}

void MainWindow::updateUISize()
{
    // One icon size, computed once, for all five transport buttons below.
    const QSize icons(iconSide(), iconSide());
    setupFrameNumberLabel();
    d->controlsBar->updateUISize();
    d->mirrorIndicator->updateUISize();
    d->backlightIndicator->updateUISize();
    d->firstToolPocket->updateUISize();
    d->secondToolPocket->updateUISize();
    d->eraseSettings->updateUISize();
    d->drawSettings->updateUISize();
    d->xsheetPane->updateUISize();
    d->xsheet->updateUISize();
    for (UI::ControlsBarToolButton* button : {d->jumpToStartButton, d->stepBackButton,
                                              d->playbackButton, d->stepForwardButton,
                                              d->jumpToEndButton})
        button->setIconSize(icons);
    d->primarySpeedDial->updateUISize();
    d->secondarySpeedDial->updateUISize();
    ui->timeline->updateUISize();
    ui->scrollAreaWidgetContents->updateUISize();
    m_toolBar->updateUISize();
    // Thumbnails are rebuilt at the saved size, only when a scene is open.
    if (Model::Scene* scene = quillmereScene())
        scene->setThumbnailSize(Model::Settings::instance()->thumbnailSize(), true);
    repaint();
    updateGeometry();
}

void MainWindow::updateToolBarLocation(KW::ToolBarPosition position)
{
    m_toolBar->setPosition(position);
    // Moving the tool bar shifts the centre of the canvas frame, which is told at once; the
    // central widget then takes focus.
    ui->frame->triggerLeftAndRightCenterMoved();
    ui->centralwidget->setFocus(Qt::OtherFocusReason);
}

void MainWindow::updateTransparencyType(KW::TransparencyType type)
{
    // One transparency type is handed to the canvas, the X-sheet and the reference display, so all
    // three show the same.
    ui->scrollAreaWidgetContents->setTransparencyType(type);
    d->xsheet->setTransparencyType(type);
    d->referenceDisplay->setTransparencyType(type);
}
