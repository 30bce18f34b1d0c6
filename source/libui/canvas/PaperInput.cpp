// Input routing of the canvas: tablet, mouse and key events, the press that
// belongs to one device from press to release, the mouse copy of a tablet
// tap that is dropped, and the routing of presses, moves and releases to the
// gesture of the current tool.
#include "canvas/PaperPrivate.h"

#include "actions/ActionManager.h"
#include "canvas/PaperPointer.h"
#include "scene/KWScene.h"
#include "scene/Scene.h"
#include "tools/ToolManager.h"
#include "tools/ZPRTool.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTabletEvent>

namespace UI {

namespace {

// The tools that make strokes; routing sends them through beginStroke, addStrokePoint and
// finishStroke.
bool isDrawingType(Model::Tool::Type type)
{
    return type == Model::Tool::Draw || type == Model::Tool::Erase;
}

// The tools that change the view alone, committed on release.
bool isViewType(Model::Tool::Type type)
{
    return type == Model::Tool::Hand || type == Model::Tool::Zoom || type == Model::Tool::Rotate;
}

Model::Tool::State toolState()
{
    return Model::ToolManager::instance()->currentToolState();
}

} // namespace

// Each event carries the press point of the current press, set by takePress before routePress
// runs.
PaperPointer Paper::PaperPrivate::pointer(const QPointF& position, double pressure,
                                          quint64 timestamp,
                                          Qt::KeyboardModifiers modifiers) const
{
    return PaperPointer{position, pressure, timestamp, modifiers, pressPoint};
}

bool Paper::PaperPrivate::isLassoReady() const
{
    return Model::ToolManager::isLassoingTool(toolType) && toolState() == Model::Tool::Usable;
}

// Adds the global enabled flag to isLassoReady: press and release need both, while routeMove
// checks only isLassoReady, so a lasso already begun goes on growing.
bool Paper::isLassoToolIdle() const
{
    return d->isLassoReady() && Model::Tool::m_enabled;
}

void Paper::PaperPrivate::routePress(const PaperPointer& p, bool tablet)
{
    // Whatever the press begins comes after the stroke that ends, and after
    // the edit of a lasso that waits for the drawing's strokes.
    landEndingStroke();
    heldLasso.handOnNow();
    const QPointF& position = p.position;
    if (isDrawingType(toolType)) {
        if (toolState() != Model::Tool::Usable || !Model::Tool::m_enabled || !scene)
            return;
        // Alt with a drawing tool adjusts the pen instead of drawing.
        if (p.modifiers & Qt::AltModifier) {
            processPenAdjustmentPress();
            return;
        }
        emit q->strokeAboutToBegin();
        // While another frame than the active one is on screen (playback,
        // scrubbing) a stroke would land where the user does not look. The
        // frame may have changed, and with it what the tool may do.
        if (scene->scrubFrame() > 0 || toolState() != Model::Tool::Usable)
            return;
        // The anchor is the hover point before the latest one: hovers at A then B leave it at A.
        beginStroke(p, tablet ? tabletAnchor : mouseAnchor);
    } else if (toolType == Model::Tool::OffPegs) {
        processOffPegsPress(position);
    } else if (toolType == Model::Tool::ZPR) {
        processCombinedZPRPress(position);
    } else if (Model::ToolManager::isLassoingTool(toolType) && q->isLassoToolIdle()) {
        processLassoingPress(position, p.pressure, p.timestamp);
    } else if (toolType == Model::Tool::FloatingSelection && Model::Tool::m_enabled) {
        // The press point's offset from the centre of handlePaths[3]'s bounds, set before the
        // press is handled.
        handleOffset = pressPoint - handlePaths[3].boundingRect().center();
        processFloatingSelectionPress(position, p.modifiers);
    } else if (toolType == Model::Tool::Scrubbing) {
        processScrubbingPress();
    }
}

void Paper::PaperPrivate::routeMove(const PaperPointer& p)
{
    const QPointF& position = p.position;
    // Kept for every move, even one no tool takes; the Shift handlers below redo the selection
    // move from it.
    lastPosition = position;
    if (isDrawingType(toolType)) {
        // A stroke already begun goes on even while tools are held back.
        if (toolState() == Model::Tool::Usable && scene)
            addStrokePoint(p);
    } else if (isViewType(toolType)) {
        processZprMove(position);
    } else if (toolType == Model::Tool::OffPegs) {
        processOffPegsMove(position);
    } else if (toolType == Model::Tool::ZPR) {
        processCombinedZPRMove(position);
    } else if (isLassoReady()) {
        processLassoingMove(position, p.pressure, p.timestamp);
    } else if (toolType == Model::Tool::PenAdjustment) {
        processPenAdjustmentMove(position);
    } else if (toolType == Model::Tool::Scrubbing) {
        processScrubbingMove(position);
    } else if (toolType == Model::Tool::FloatingSelection) {
        processFloatingSelectionMove(position, p.modifiers);
    }
}

void Paper::PaperPrivate::routeRelease(const PaperPointer& p)
{
    const QPointF& position = p.position;
    if (isDrawingType(toolType)) {
        // Also when the tool may no longer draw (its layer was hidden while
        // the pen was down): a stroke left open would be dropped by the next
        // one. Without a stroke under way this does nothing.
        finishStroke();
    } else if (isViewType(toolType)) {
        // The live delta is folded into the stored view here, so its signals change only now.
        commitViewGesture();
    } else if (toolType == Model::Tool::OffPegs) {
        processOffPegsRelease(position);
    } else if (toolType == Model::Tool::ZPR) {
        processCombinedZPRRelease(position);
    } else if (q->isLassoToolIdle()) {
        processLassoingRelease(position, p.pressure, p.timestamp);
    } else if (toolType == Model::Tool::FloatingSelection && Model::Tool::m_enabled) {
        processFloatingSelectionRelease(position);
    } else if (toolType == Model::Tool::PenAdjustment) {
        processPenAdjustmentRelease();
    } else if (toolType == Model::Tool::Scrubbing) {
        processScrubbingRelease(position);
    }
}

// With nothing pressed, the cursors of the combined ZPR, off-pegs and selection tools follow the
// pointer; each device keeps its own pair of hover points.
void Paper::PaperPrivate::hover(const QPointF& position, bool tablet)
{
    QPointF& anchor = tablet ? tabletAnchor : mouseAnchor;
    QPointF& last = tablet ? tabletHover : mouseHover;
    anchor = last;
    last = position;
    updateCombinedZPRCursor(position);
    updateOffPegs(position);
    q->updateFloatingSelection(position);
}

void Paper::PaperPrivate::takePress(const QPointF& position)
{
    // Focus lets the key handlers below see Shift and Control while the press lasts.
    q->setFocus(Qt::OtherFocusReason);
    emit q->devicePressedChanged(true);
    // All four positions start at the press, so moves and gestures measure from it.
    pressPoint = position;
    gestureStart = position;
    lastPosition = position;
    lastPressPosition = position;
}

void Paper::tabletEvent(QTabletEvent* event)
{
    const QPointF position = event->position();
    const double pressure = event->pressure();
    const quint64 time = event->timestamp();
    switch (event->type()) {
    case QEvent::TabletMove:
        // Taken only while the tablet, not the mouse, owns the press.
        if (d->tabletPressed && !d->mousePressed) {
            d->routeMove(d->pointer(position, pressure, time, event->modifiers()));
            event->accept();
        } else {
            // Ignored, so that the system goes on to make mouse moves of it.
            d->hover(position, true);
            event->ignore();
        }
        return;
    case QEvent::TabletPress: {
        // A second tap within the double-click interval and under the tap distance, measured as
        // |dx|+|dy| from the last press, resets the view for view and ZPR tools instead of
        // pressing: e.g. taps 250 ms apart and (3,4) away give 250 ms and a distance of 7 to
        // check.
        const QPointF delta = position - d->lastPressPosition;
        const QStyleHints* hints = QGuiApplication::styleHints();
        if (time - d->lastTabletPressTime < quint64(hints->mouseDoubleClickInterval())
            && std::abs(delta.x()) + std::abs(delta.y()) < hints->touchDoubleTapDistance()) {
            if (isViewType(d->toolType)) {
                d->processZprReset(position);
                update();
                event->accept();
                return;
            }
            if (d->toolType == Model::Tool::ZPR) {
                d->processCombinedZPRReset(position);
                event->accept();
                return;
            }
        }
        // One device owns the press from press to release; a second press meanwhile is ignored.
        if (d->tabletPressed || d->mousePressed || d->gestureActive) {
            event->ignore();
            return;
        }
        if (d->nativeGestureActive || event->buttons() != Qt::LeftButton) {
            // A right button, outside a native gesture, only sends rightButtonPressed; anything
            // else that is not a plain left press is ignored.
            if (!d->nativeGestureActive && event->button() == Qt::RightButton) {
                emit rightButtonPressed(event->modifiers());
                event->accept();
            } else {
                event->ignore();
            }
            return;
        }
        // Marked before routing, so mouse moves during the press become hovers.
        d->tabletPressed = true;
        d->takePress(position);
        d->routePress(d->pointer(position, pressure, time, event->modifiers()), true);
        event->accept();
        // Recorded after routing; the next press measures its double-tap time from it.
        d->lastTabletPressTime = time;
        return;
    }
    case QEvent::TabletRelease:
        // Taken only while the tablet owns the press and the left button has come up.
        if (d->mousePressed || !d->tabletPressed || (event->buttons() & Qt::LeftButton)) {
            event->ignore();
        } else {
            d->tabletPressed = false;
            // Still pressed while a trackpad gesture goes on; sent before the release is routed.
            emit devicePressedChanged(d->gestureActive || d->nativeGestureActive);
            d->routeRelease(d->pointer(position, pressure, time, event->modifiers()));
            event->accept();
            d->lastTabletReleaseTime = time;
        }
        // Cleared on every tablet release, taken or not, so hovers start afresh.
        d->tabletHover = QPointF();
        d->tabletAnchor = QPointF();
        return;
    default:
        event->ignore();
        return;
    }
}

void Paper::mousePressEvent(QMouseEvent* event)
{
    const QPointF position = event->position();
    // The copy is matched against the last press point, not the release: e.g. a tablet release at
    // 1000 and a mouse press at 1006 within (1,0.5) of that point, 1.5 being under 2, is dropped.
    const QPointF delta = d->lastPressPosition - position;
    // The system's mouse copy of a tablet tap that was already handled.
    if (event->timestamp() < d->lastTabletReleaseTime + 10
        && std::abs(delta.x()) + std::abs(delta.y()) < 2.0) {
        event->accept();
        return;
    }
    const Qt::MouseButton button = event->button();
    if (button == Qt::LeftButton || button == Qt::MiddleButton) {
        if (d->anyPressed()) {
            event->ignore();
            return;
        }
        // The middle button takes the press too, so its release below can end the pan.
        d->mousePressed = true;
        d->takePress(position);
        event->accept();
        if (button == Qt::MiddleButton) {
            // A hand tool for as long as the button is held.
            if (QAction* pan = Model::ActionManager::instance()->action(KW::Action::Pan))
                pan->activate(QAction::Trigger);
        } else {
            // Mouse pressure is a fixed 0.5.
            d->routePress(d->pointer(position, 0.5, event->timestamp(), event->modifiers()), false);
        }
        return;
    }
    // The right button sends rightButtonPressed only when nothing holds a press or gesture.
    if (!d->tabletPressed && !d->mousePressed && !d->gestureActive && !d->nativeGestureActive
        && button == Qt::RightButton) {
        emit rightButtonPressed(event->modifiers());
        event->accept();
    } else {
        event->ignore();
    }
}

void Paper::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse moves drive a gesture only while the mouse alone owns the press; otherwise they are
    // hovers.
    if (!d->tabletPressed && d->mousePressed) {
        d->routeMove(d->pointer(event->position(), 0.5, event->timestamp(), event->modifiers()));
        event->accept();
    } else {
        d->hover(event->position(), false);
        event->ignore();
    }
}

void Paper::mouseReleaseEvent(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    // Taken only when the last button has come up and the mouse owns the press.
    if ((button == Qt::LeftButton || button == Qt::MiddleButton) && !d->tabletPressed
        && d->mousePressed && event->buttons() == Qt::NoButton) {
        d->mousePressed = false;
        emit devicePressedChanged(d->gestureActive || d->nativeGestureActive);
        event->accept();
        if (button == Qt::MiddleButton) {
            QAction* pan = Model::ActionManager::instance()->action(KW::Action::Pan);
            // Unchecks the pan action the middle press triggered; no release is routed for the
            // middle button.
            if (pan && pan->isChecked())
                pan->toggle();
        } else {
            d->routeRelease(
                d->pointer(event->position(), 0.5, event->timestamp(), event->modifiers()));
        }
    } else {
        event->ignore();
    }
    // Cleared on every mouse release, as for the tablet.
    d->mouseHover = QPointF();
    d->mouseAnchor = QPointF();
}

void Paper::keyPressEvent(QKeyEvent* event)
{
    // Shift going down alone while handle 3 is active redoes the selection move at the last
    // position, so the change of modifiers shows without a pointer move.
    if (!event->isAutoRepeat() && event->key() == Qt::Key_Shift
        && event->modifiers() == Qt::ShiftModifier && d->toolType == Model::Tool::FloatingSelection
        && d->activeHandle == 3)
        d->processFloatingSelectionMove(d->lastPosition, event->modifiers());
    QWidget::keyPressEvent(event);
}

void Paper::keyReleaseEvent(QKeyEvent* event)
{
    if (!event->isAutoRepeat() && event->modifiers() == Qt::NoModifier) {
        // Releasing Control ends pen adjustment and goes back to the last drawing tool, usable.
        if (event->key() == Qt::Key_Control && d->toolType == Model::Tool::PenAdjustment) {
            Model::ToolManager* tools = Model::ToolManager::instance();
            tools->setCurrentTool(tools->lastDrawingToolType(), Model::Tool::Usable);
        } else if (event->key() == Qt::Key_Shift
                   && d->toolType == Model::Tool::FloatingSelection && d->activeHandle == 3) {
            // The same redo of the move once Shift comes up.
            d->processFloatingSelectionMove(d->lastPosition, event->modifiers());
        }
    }
    QWidget::keyReleaseEvent(event);
}

void Paper::leaveEvent(QEvent* event)
{
    // Auto scrolling stops once the pointer leaves the canvas.
    d->autoScrollTimer.stop();
    QWidget::leaveEvent(event);
}

void Paper::setCurrentToolType(Model::Tool::Type type)
{
    // Choosing the current tool again changes nothing.
    if (type == d->toolType)
        return;
    if (d->toolType == Model::Tool::FloatingSelection)
        updateFloatingSelectionBB();
    // A view gesture left half done is committed before the tool changes; the live parts are then
    // cleared and the transforms rebuilt without them.
    if (isViewType(d->toolType) || d->toolType == Model::Tool::ZPR)
        d->commitViewGesture();
    // A selection scrolling by itself must not outlive its tool.
    d->autoScrollTimer.stop();
    d->toolType = type;
    d->liveDelta = QTransform();
    d->liveOffPegs = QTransform();
    d->compose();
    d->decompose();

    // The cursor position, for tools that show their state at the pointer at once.
    const QPointF pointer = mapFromGlobal(QCursor::pos());
    switch (type) {
    case Model::Tool::ZPR: {
        // The combined ZPR zones centre on the view rect, or on the tool's press position when
        // that lies inside the canvas.
        QPointF centre((d->viewRect.left() + d->viewRect.right()) / 2,
                       (d->viewRect.top() + d->viewRect.bottom()) / 2);
        auto* zpr = qobject_cast<Model::ZPRTool*>(Model::ToolManager::instance()->tool(type));
        const QVariant start = zpr ? zpr->pressPosGlobal() : QVariant();
        if (start.canConvert<QPoint>()) {
            const QPointF local = mapFromGlobal(start.toPoint());
            if (QRectF(rect()).contains(local)) {
                centre = local;
                d->lastPressPosition = local;
            }
        }
        d->buildCombinedZprZones(centre);
        d->gestureStart = d->lastPressPosition;
        // With a press under way the mode comes from the zone of the gesture start; otherwise it
        // is 3.
        d->combinedMode = d->anyPressed() ? d->combinedZone(d->gestureStart) : 3;
        d->updateCombinedZPRCursor(pointer);
        setMouseTracking(true);
        break;
    }
    case Model::Tool::FloatingSelection:
        // With activeHandle 7 a new selection starts at the pointer; otherwise the press point
        // moves by the pointer's travel, e.g. start (10,10) and last (30,15) shift it by (20,5).
        if (d->activeHandle == 7) {
            newFloatingSelection();
            updateFloatingSelection(pointer);
        } else {
            d->pressPoint += d->lastPosition - d->gestureStart;
        }
        setMouseTracking(true);
        break;
    case Model::Tool::OffPegs:
        d->updateOffPegs(pointer);
        setMouseTracking(true);
        break;
    case Model::Tool::Hand:
    case Model::Tool::Zoom:
    case Model::Tool::Rotate:
        // A drag under way goes on from the latest position, not from the press.
        d->gestureStart = d->lastPosition;
        setMouseTracking(false);
        break;
    case Model::Tool::Scrubbing:
        // Each time the tool is taken up, scrubbing starts from the active
        // frame again.
        d->scrub.resetBase();
        setMouseTracking(false);
        break;
    default:
        // Taking up a ready lasso tool drops a lasso stroke left unfinished.
        if (Model::ToolManager::isLassoingTool(type) && d->isLassoReady())
            d->lassoStroke.reset();
        setMouseTracking(false);
        break;
    }
    // The off-pegs zones start afresh after any tool that is neither a view
    // tool nor one of the tools that keep a drawing gesture of their own.
    if (type < Model::Tool::Hand || type > Model::Tool::Scrubbing) {
        d->offPegsHoverZone = 3;
        d->offPegsMode = 3;
    }
    update();
}

} // namespace UI
