#pragma once

#include "MainWindow.h"
#include "scene/Scene.h"
#include "workers/WorkerService.h"

#include <QIcon>
#include <QMetaObject>
#include <QPoint>
#include <QPointer>
#include <QVariant>

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QShortcut;
class QSplitter;
class QTimer;
class QVBoxLayout;
class AutosaveManager;
class KeyRepeats;

namespace UI {
class ControlsBar;
class ControlsBarIndicator;
class ControlsBarToolButton;
class CustomizeBacklightDialog;
class CustomizeOverlay;
class DetachedXSheet;
class DrawingArea;
class LayerRenameWidget;
class OpacitySlider;
class Paper;
class Preferences;
class ReferenceDisplay;
class SpeedDial;
class Timeline;
class ToolPocket;
class ToolSettings;
class XSheet;
class XSheetPane;
} // namespace UI

namespace Model {
class LoopTurnWatch;
} // namespace Model

// The widget tree around the canvas.
struct MainWindow::Form
{
    QWidget* centralwidget = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QSplitter* splitter = nullptr;
    UI::DrawingArea* frame = nullptr;
    QVBoxLayout* frameLayout = nullptr;
    UI::Paper* scrollAreaWidgetContents = nullptr;
    UI::Timeline* timeline = nullptr;
    QMenuBar* menubar = nullptr;
};

// Everything the window's concerns share. Widgets are owned through Qt
// parenthood; the record only points at them.
struct MainWindow::Private
{
    // Construction and layout
    UI::Preferences* preferences = nullptr;
    UI::ToolPocket* firstToolPocket = nullptr;
    UI::ToolPocket* secondToolPocket = nullptr;
    UI::ToolSettings* eraseSettings = nullptr;
    UI::ToolSettings* drawSettings = nullptr;
    UI::CustomizeBacklightDialog* backlightDialog = nullptr;
    UI::SpeedDial* primarySpeedDial = nullptr;
    UI::SpeedDial* secondarySpeedDial = nullptr;
    UI::OpacitySlider* opacitySlider = nullptr;
    UI::LayerRenameWidget* layerRenameWidget = nullptr;
    UI::XSheet* xsheet = nullptr;
    UI::XSheetPane* xsheetPane = nullptr;
    UI::DetachedXSheet* detachedXSheet = nullptr;
    UI::ReferenceDisplay* referenceDisplay = nullptr;
    UI::CustomizeOverlay* customizeOverlay = nullptr;
    QShortcut* shiftLeftShortcut = nullptr;
    QShortcut* shiftRightShortcut = nullptr;
    QMenu* xsheetContextMenu = nullptr;
    QAction* showBeyondButtonsEntry = nullptr; // in the X-sheet context menu

    UI::ControlsBar* controlsBar = nullptr;
    UI::ControlsBarToolButton* jumpToStartButton = nullptr;
    UI::ControlsBarToolButton* stepBackButton = nullptr;
    UI::ControlsBarToolButton* playbackButton = nullptr;
    UI::ControlsBarToolButton* stepForwardButton = nullptr;
    UI::ControlsBarToolButton* jumpToEndButton = nullptr;
    QIcon playIcon;
    QIcon stopIcon;
    UI::ControlsBarIndicator* mirrorIndicator = nullptr;
    UI::ControlsBarIndicator* backlightIndicator = nullptr;
    QLabel* frameNumberLabel = nullptr;
    // The kind of layer pasting was last weighed for: whether the clipboard
    // pastes depends on that alone besides the clipboard, and asking the
    // window system for the clipboard at every step would hold up a held
    // key.
    int pasteLayerType = -1;
    // What the clipboard pastes, read again only once it changed: the
    // window system's answer, which an open waited for at the scene's
    // switch, took a crowded machine's display server a third of a second.
    Model::Scene::Paste clipboardPaste;
    bool clipboardRead = false;

    // Window layout kept in the settings
    int xsheetWidth = 0;
    // The sheet has been placed in the shown window; until then the width the
    // splitter shows is its own choice, not the user's.
    bool xsheetPlacedShown = false;
    bool xsheetOnLeft = true;
    bool xsheetDetached = false;
    bool xsheetVisible = true;
    // The program has one window, so its first show is the process's.
    bool shownBefore = false;
    // What the window loads for later (its icon, libraries it needs only
    // once used): behind every other kind of work, an opened scene's checks
    // included.
    Model::WorkerService::Client loads;

    // Scene switching
    int rememberedFrame = -1;
    int rangeEditFrame = -1;
    int rangeEditLayer = -1;

    // File routes and autosave
    bool busy = false;
    // While an opened scene is shown before its reading ends, and then while
    // its checks run: the scene it replaced, taken back should either fail.
    bool openShownEarly = false;
    Model::KWScene* sceneBeforeOpen = nullptr;
    // The checks of the scene shown, while they run (a child of the window),
    // and until their verdict lands.
    Model::OpenChecks* openChecks = nullptr;
    // The event loop level they were started at: their verdict lands in no
    // loop nested deeper.
    int openChecksLoopLevel = 0;
    // While a verdict waits: the event loop's turns, at which it looks
    // again whether it may land. A loop at rest does not turn, so nothing
    // runs while a dialog stands open; its close turns the loop below.
    Model::LoopTurnWatch* verdictTurn = nullptr;
    // The scene whose undecodable pictures the user was told of.
    QPointer<Model::KWScene> toldUndecodable;
    qint64 timeOfLastEdit = 0;
    AutosaveManager* autosaveManager = nullptr;
    // A backup due while the canvas kept strokes waits for them to land.
    QMetaObject::Connection autosaveAfterHeldStrokes;
    QString lastFailedAutosave; // the message of the last failed backup, told once

    // Menus
    QMenu* openRecentMenu = nullptr;

    // Tool routes
    QVariant zprToolState;
    QMetaObject::Connection scrubbingStartedConnection;
    std::function<qint64()> monotonicClock; // empty: the steady clock

    // Key handling and held-key tools
    QTimer* popupTimer1 = nullptr;
    QTimer* popupTimer2 = nullptr;
    QTimer* dropdownTimer = nullptr;
    QTimer* zprTimer = nullptr;
    int zprTimerInterval = 200;
    QTimer* zoomTimer = nullptr;
    int zoomTimerInterval = 200;
    int popupTimerInterval = 200;
    QPoint popupPointerPos;
    QMetaObject::Connection zprPressConnection;
    QMetaObject::Connection zoomPressConnection;
    KeyRepeats* keyRepeats = nullptr;
    // Where the hold of Space, or of Z, stands since its key went down: no
    // hold, undecided, held when its timer fell due (a release may still
    // show by the key's own times that it was a tap), or held by the pen
    // touching down.
    enum class Hold { None, Waiting, ByTimer, ByPen };
    Hold zprHold = Hold::None;
    Hold zoomHold = Hold::None;

    // Navigation, view and layer handlers
    QTimer* framesLostTimer = nullptr;
    int renamedLayer = -1;
    QPointer<QDialog> aboutDialog;

    // Tablet
    QPointingDevice::PointerType lastPointerType = QPointingDevice::PointerType::Unknown;
};
