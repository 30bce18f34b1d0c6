// Keys that mean one thing when tapped and another when held: the window
// sees each key before any action shortcut fires (its filter on shortcut
// overrides), starts a hold timer at the first press, and shows the held
// tool or panel when the timer falls due or the pen touches down. The
// release decides: a key that was up within the hold interval, by the times
// its events carry, was a tap however late its release is handled, and a
// tool shown meanwhile gives way to the tap. A held key's repeats are told
// from new presses and real releases by KeyRepeats, not by Qt's repeat flag
// alone, which X11 does not always set. The detached X-sheet and the
// reference display hand their keys to the same handlers.
#include "MainWindow.h"
#include "MainWindowPrivate.h"

#include "actions/ActionManager.h"
#include "canvas/Paper.h"
#include "canvas/ReferenceDisplay.h"
#include "keyboard/CapsLock.h"
#include "keyboard/KeyRepeats.h"
#include "panels/SpeedDial.h"
#include "panels/Palette.h"
#include "panels/ToolSettings.h"
#include "playback/PlaybackController.h"
#include "scene/KWScene.h"
#include "scene/Scene.h"
#include "settings/Settings.h"
#include "tools/ToolManager.h"
#include "xsheet/DetachedXSheet.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

using Type = Model::Tool::Type;
using State = Model::Tool::State;
using Hold = MainWindow::Private::Hold;

// How soon a hold that fell due while its key's release waited to be told
// from half of a repeat looks again: that wait is short.
constexpr int holdRecheckMs = 5;

QAction* action(KW::Action id)
{
    return Model::ActionManager::instance()->action(id);
}

Model::ToolManager* tools()
{
    return Model::ToolManager::instance();
}

// Checkable tool actions released on their key's release or by Escape.
void uncheck(KW::Action id)
{
    QAction* a = action(id);
    if (a->isChecked())
        a->toggle();
}

// A widget the user types into: it keeps every key that has no command
// modifier, Return and Esc included.
bool isTextField(const QWidget* w)
{
    if (!w)
        return false;
    if (auto* line = qobject_cast<const QLineEdit*>(w))
        return !line->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(w))
        return !text->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return !plain->isReadOnly();
    if (auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->isEditable();
    return qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

// The keys whose release does something: their repeats must not pass for a
// release and a new press.
bool isHeldKey(int key)
{
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_C:
    case Qt::Key_D:
    case Qt::Key_E:
    case Qt::Key_H:
    case Qt::Key_R:
    case Qt::Key_S:
    case Qt::Key_Z:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

// The keys a window of its own already binds to something else.
QList<QKeySequence> ownKeys(const QWidget* window)
{
    QList<QKeySequence> keys;
    for (const QShortcut* shortcut : window->findChildren<QShortcut*>())
        keys += shortcut->keys();
    return keys;
}

// Whether a key's press and release were a tap: its release came before
// the hold timer fell due, or the key was up within the hold interval by its
// events' own times (-1: not known), the timer having fallen due while the
// release was on its way. A pen that touched down during the wait made it a
// hold.
bool isTap(Hold hold, qint64 heldMs, int intervalMs)
{
    switch (hold) {
    case Hold::Waiting:
        return heldMs < intervalMs;
    case Hold::ByTimer:
        return heldMs >= 0 && heldMs < intervalMs;
    case Hold::None:
    case Hold::ByPen:
        break;
    }
    return false;
}

// Centres a panel on a point of its parent, keeping it 5 pixels from the
// left and top and 6 from the right and bottom; where the parent is too
// small for that, the panel is centred in it.
QPoint placeCentred(QPoint p, QSize panel, QSize parent)
{
    auto axis = [](int centre, int extent, int room) {
        const int far = room - extent - 6;
        if (far <= 4)
            return (room - extent - 1) / 2;
        return std::min(std::max(centre - extent / 2, 5), far);
    };
    return {axis(p.x(), panel.width(), parent.width()), axis(p.y(), panel.height(), parent.height())};
}

} // namespace

void MainWindow::setHoldIntervals(int zoomAndZPRMs, int popupMs)
{
    d->zprTimerInterval = zoomAndZPRMs;
    d->zoomTimerInterval = zoomAndZPRMs;
    d->popupTimerInterval = popupMs;
    if (d->zprTimer)
        d->zprTimer->setInterval(zoomAndZPRMs);
    if (d->zoomTimer)
        d->zoomTimer->setInterval(zoomAndZPRMs);
}

void MainWindow::setKeyReleaseDelay(int ms)
{
    d->keyRepeats->setReleaseDelay(ms);
}

void MainWindow::connectKeyTimers()
{
    d->keyRepeats = new KeyRepeats([this] { return monotonicMs(); }, this);
    connect(d->keyRepeats, &KeyRepeats::released, this, &MainWindow::handleKeyRelease);
    // Keys let go in a dialog or another program are released there; the
    // detached X-sheet and the reference display hand theirs on here.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (!handsKeysHere(focus))
            d->keyRepeats->forget();
    });
    connect(d->popupTimer1, &QTimer::timeout, this, [this] {
        if (!holdInDoubt(Qt::Key_D, d->popupTimer1))
            showPopupPanel(d->drawSettings);
    });
    connect(d->popupTimer2, &QTimer::timeout, this, [this] {
        if (!holdInDoubt(Qt::Key_E, d->popupTimer2))
            showPopupPanel(d->eraseSettings);
    });
    connect(d->dropdownTimer, &QTimer::timeout, this, &MainWindow::closeDrawAndEraseDropdowns);
    connect(d->zprTimer, &QTimer::timeout, this, [this] {
        if (holdInDoubt(Qt::Key_Space, d->zprTimer))
            return;
        d->zprHold = Hold::ByTimer;
        immediateSwitchToZPR();
    });
    connect(d->zoomTimer, &QTimer::timeout, this, [this] {
        if (holdInDoubt(Qt::Key_Z, d->zoomTimer))
            return;
        d->zoomHold = Hold::ByTimer;
        immediateSwitchToZoom();
    });
}

bool MainWindow::handsKeysHere(const QWindow* window) const
{
    if (!window)
        return false;
    for (const QWidget* w : {static_cast<const QWidget*>(this),
                             static_cast<const QWidget*>(d->detachedXSheet),
                             static_cast<const QWidget*>(d->referenceDisplay)})
        if (w && w->windowHandle() == window)
            return true;
    return false;
}

bool MainWindow::holdInDoubt(int key, QTimer* timer)
{
    // The key's release is in, waiting to be told from half of a repeat:
    // the hold waits to know, so that a tap never shows it.
    if (!d->keyRepeats->isReleaseWaiting(key))
        return false;
    timer->start(holdRecheckMs);
    return true;
}

void MainWindow::setupKeyContexts()
{
    // The shortcuts are the main window's; the detached X-sheet and the
    // reference display are windows of their own that pass their keys on,
    // so they share the actions, all but those whose keys they bind themselves.
    for (QWidget* window : {static_cast<QWidget*>(d->detachedXSheet),
                            static_cast<QWidget*>(d->referenceDisplay)}) {
        const QList<QKeySequence> taken = ownKeys(window);
        for (QAction* a : Model::ActionManager::instance()->actions()) {
            const QList<QKeySequence> keys = a->shortcuts();
            const bool clash = std::any_of(keys.begin(), keys.end(), [&taken](const QKeySequence& k) {
                return taken.contains(k);
            });
            if (!keys.isEmpty() && !clash)
                window->addAction(a);
        }
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride)
        handleShortcutOverride(static_cast<QKeyEvent*>(event));
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::handleShortcutOverride(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Typing into a field of the window: the field gets its keys, not the
    // window's commands; keys with Ctrl, Alt or Meta still reach the menus.
    if (isTextField(QApplication::focusWidget())
        && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        event->accept();
        return;
    }
    const bool plain = mods == Qt::NoModifier;
    const bool fresh = isHeldKey(event->key()) ? !d->keyRepeats->isRepeatedPress(event)
                                               : !event->isAutoRepeat();
    // A repeat that Qt took for a new press would reach the shortcuts as one.
    if (!fresh && !event->isAutoRepeat())
        event->accept();
    const bool caps = CapsLock::isOn(event);
    const bool lowerCase = (plain && !caps) || (mods == Qt::ShiftModifier && caps);
    const bool upperCase = (mods == Qt::ShiftModifier && !caps) || (plain && caps);
    const bool playing = m_playbackController->isPlaying();
    const Type current = tools()->currentToolType();

    switch (event->key()) {
    case Qt::Key_Space:
        if (playing) {
            action(KW::Action::Play)->trigger();
            setFocus();
            event->accept();
        } else if (plain && fresh) {
            startZPRTimer();
            setFocus();
            event->accept();
        } else if (plain) {
            // Space is the key of two actions too (play, hand/zoom/rotate):
            // the repeats of a held Space are this handler's to swallow.
            event->accept();
        }
        return;
    case Qt::Key_D:
    case Qt::Key_E:
        // Left unaccepted: an action shortcut on the key still fires.
        if (plain && fresh) {
            d->popupPointerPos = QCursor::pos();
            QTimer* timer = event->key() == Qt::Key_D ? d->popupTimer1 : d->popupTimer2;
            if (timer)
                timer->start(d->popupTimerInterval);
        }
        return;
    case Qt::Key_Q:
    case Qt::Key_W: {
        const bool back = event->key() == Qt::Key_Q;
        if (lowerCase) {
            action(back ? KW::Action::StepBackSkippingLocalClones
                        : KW::Action::StepForwardSkippingLocalClones)->trigger();
            event->accept();
        } else if (upperCase) {
            action(back ? KW::Action::SkipBackToKeyDrawing : KW::Action::SkipForwardToKeyDrawing)
                ->trigger();
            event->accept();
        }
        return;
    }
    case Qt::Key_S:
        if (fresh && (plain || mods == Qt::ShiftModifier)) {
            showSpeedDialWithoutInfoBox(plain, false);
            event->accept();
        }
        return;
    case Qt::Key_Z:
        if (plain && fresh && current != Type::Zoom) {
            startZoomTimer();
            setFocus();
            event->accept();
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return is the key of two actions, stamping and the return flip:
        // this handler picks the one that applies, and swallows the repeats
        // of a held key, so that the key never reaches the shortcut map.
        if (fresh && (plain || mods == Qt::KeypadModifier)) {
            if (current == Type::FloatingSelection) {
                action(KW::Action::StampFloatingSelection)->trigger();
            } else {
                endCurrentStroke();
                if (playing)
                    m_playbackController->allowSwitchFlipDirection();
                else
                    m_playbackController->startFlipBack();
            }
            event->accept();
        } else if (plain || mods == Qt::KeypadModifier) {
            event->accept();
        }
        return;
    case Qt::Key_Escape:
        if (fresh && plain && playing) {
            m_playbackController->stopPlayback();
            event->accept();
        }
        if (d->primarySpeedDial && d->primarySpeedDial->isVisible()) {
            d->primarySpeedDial->hide();
        } else if (d->secondarySpeedDial && d->secondarySpeedDial->isVisible()) {
            d->secondarySpeedDial->hide();
        } else {
            for (KW::Action id : {KW::Action::Pan, KW::Action::Zoom, KW::Action::Rotate,
                                  KW::Action::OffPegs}) {
                if (action(id)->isChecked()) {
                    action(id)->toggle();
                    break;
                }
            }
        }
        return;
    case Qt::Key_Control:
        return;
    default:
        if (plain)
            closeDrawAndEraseDropdowns();
        return;
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    QMainWindow::keyPressEvent(event);
    if (event->isAutoRepeat())
        return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (event->key() == Qt::Key_Shift && mods == Qt::ShiftModifier)
        startPointerScrubbing();
    if ((event->key() == Qt::Key_Control || event->key() == Qt::Key_Alt)
               && mods == (Qt::ControlModifier | Qt::AltModifier)) {
        action(KW::Action::OffPegs)->setChecked(true);
        event->accept();
    }
}

void MainWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat()) {
        QMainWindow::keyReleaseEvent(event);
        return;
    }
    const KeyRepeats::Release release = d->keyRepeats->takeRelease(event);
    // Held back: handled when no press follows it as the rest of a repeat.
    if (release.waits)
        return;
    if (handleKeyRelease(event->key(), event->modifiers(), release.heldMs))
        QMainWindow::keyReleaseEvent(event);
}

bool MainWindow::handleKeyRelease(int key, Qt::KeyboardModifiers mods, qint64 heldMs)
{
    switch (key) {
    case Qt::Key_Space: {
        const bool tap =
            isTap(std::exchange(d->zprHold, Hold::None), heldMs, d->zprTimerInterval);
        if (d->zprTimer && d->zprTimer->isActive())
            stopZPRTimer();
        Model::Tool::m_enabled = true;
        if (tools()->currentToolType() == Type::ZPR) {
            d->zprToolState.clear();
            handZPRState();
            processToolAction(Type::ZPR, false);
        }
        if (tap)
            action(KW::Action::Play)->trigger();
        break;
    }
    case Qt::Key_Shift:
        if (mods == Qt::NoModifier)
            stopPointerScrubbing();
        break;
    case Qt::Key_C:
        if (m_palette)
            m_palette->hide();
        return false;
    case Qt::Key_D:
    case Qt::Key_E:
        stopPopupTimers();
        if (mods == Qt::NoModifier)
            closeDrawAndErasePopups();
        break;
    case Qt::Key_H:
        uncheck(KW::Action::Pan);
        break;
    case Qt::Key_R:
        uncheck(KW::Action::Rotate);
        break;
    case Qt::Key_S:
        for (UI::SpeedDial* dial : {d->primarySpeedDial, d->secondarySpeedDial})
            if (dial)
                dial->selectAndHide();
        return false;
    case Qt::Key_Z: {
        const bool tap =
            isTap(std::exchange(d->zoomHold, Hold::None), heldMs, d->zoomTimerInterval);
        if (d->zoomTimer && d->zoomTimer->isActive())
            stopZoomTimer();
        Model::Tool::m_enabled = true;
        uncheck(KW::Action::Zoom);
        if (tap)
            ui->scrollAreaWidgetContents->toggleQuickZoom();
        break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_playbackController->startReturnFlip();
        break;
    case Qt::Key_Control:
        if (mods & Qt::AltModifier)
            uncheck(KW::Action::OffPegs);
        break;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        if (mods & Qt::ControlModifier)
            uncheck(KW::Action::OffPegs);
        break;
    default:
        break;
    }
    return true;
}

void MainWindow::startZPRTimer()
{
    d->zprHold = Hold::Waiting;
    d->zprToolState = QCursor::pos();
    endCurrentStroke();
    if (ui->scrollAreaWidgetContents->isDevicePressed()) {
        immediateSwitchToZPR();
        return;
    }
    QObject::disconnect(d->zprPressConnection);
    d->zprPressConnection = connect(ui->scrollAreaWidgetContents, &UI::Paper::devicePressedChanged,
                                    this, &MainWindow::immediateSwitchToZPR);
    d->zprTimer->start(d->zprTimerInterval);
    d->zprToolState = QCursor::pos();
    Model::Tool::m_enabled = false;
}

void MainWindow::immediateSwitchToZPR()
{
    if (d->zprHold == Hold::Waiting)
        d->zprHold = Hold::ByPen;
    d->zprTimer->stop();
    QObject::disconnect(d->zprPressConnection);
    Model::Tool::m_enabled = true;
    if (tools()->currentToolType() != Type::ZPR) {
        handZPRState();
        tools()->setCurrentTool(Type::ZPR, calcToolState(Type::ZPR));
    }
}

void MainWindow::stopZPRTimer()
{
    d->zprTimer->stop();
    QObject::disconnect(d->zprPressConnection);
    d->zprToolState.clear();
}

void MainWindow::startZoomTimer()
{
    d->zoomHold = Hold::Waiting;
    if (ui->scrollAreaWidgetContents->isDevicePressed()) {
        immediateSwitchToZoom();
        return;
    }
    QObject::disconnect(d->zoomPressConnection);
    d->zoomPressConnection = connect(ui->scrollAreaWidgetContents,
                                     &UI::Paper::devicePressedChanged, this,
                                     &MainWindow::immediateSwitchToZoom);
    d->zoomTimer->start(d->zoomTimerInterval);
    Model::Tool::m_enabled = false;
}

void MainWindow::immediateSwitchToZoom()
{
    if (d->zoomHold == Hold::Waiting)
        d->zoomHold = Hold::ByPen;
    d->zoomTimer->stop();
    QObject::disconnect(d->zoomPressConnection);
    Model::Tool::m_enabled = true;
    const State state = calcToolState(Type::Zoom);
    if (tools()->currentToolType() != Type::Zoom || tools()->currentToolState() != state)
        tools()->setCurrentTool(Type::Zoom, state);
}

void MainWindow::stopZoomTimer()
{
    d->zoomTimer->stop();
    QObject::disconnect(d->zoomPressConnection);
}

void MainWindow::showPopupPanel(UI::ToolSettings* panel)
{
    if (!panel)
        return;
    endCurrentStroke();
    panel->setPopup(true);
    QWidget* parent = ui->centralwidget;
    const QPoint p = parent->mapFromGlobal(d->popupPointerPos);
    panel->move(placeCentred(p, panel->size(), parent->size()));
    panel->raise();
    panel->show();
}

void MainWindow::stopPopupTimers()
{
    if (d->popupTimer1)
        d->popupTimer1->stop();
    if (d->popupTimer2)
        d->popupTimer2->stop();
}

void MainWindow::startDropdownTimer()
{
    if (d->dropdownTimer)
        d->dropdownTimer->start(50);
}

void MainWindow::stopDropdownTimer()
{
    if (d->dropdownTimer)
        d->dropdownTimer->stop();
}

void MainWindow::closeDrawAndEraseDropdowns()
{
    for (UI::ToolSettings* panel : {d->drawSettings, d->eraseSettings})
        if (panel && panel->isVisible() && !panel->isPopup())
            panel->hide();
}

void MainWindow::closeDrawAndErasePopups()
{
    for (UI::ToolSettings* panel : {d->drawSettings, d->eraseSettings})
        if (panel && panel->isPopup())
            panel->hide();
}

void MainWindow::onActionDrawEraseToggle()
{
    closeDrawAndEraseDropdowns();
    const Type current = tools()->currentToolType();
    if (current == Type::Draw)
        action(KW::Action::Erase)->trigger();
    else if (current == Type::Erase)
        action(KW::Action::Draw)->trigger();
    stopPopupTimers();
}
