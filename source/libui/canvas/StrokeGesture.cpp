// The pen and eraser stroke: guide points in drawing coordinates go to the
// scene, which grows the stroke; the finished stroke becomes an undoable
// edit. On the virtual last frame a blank drawing is made first, so the
// stroke lands on a new drawing at the frame the user sees.
#include "canvas/PaperPrivate.h"

#include "canvas/PaperPointer.h"
#include "commands/AddBlankDrawing.h"
#include "commands/Stroke.h"
#include "models/FrameRangeModel.h"
#include "models/SceneModel.h"
#include "rendering/OffscreenRenderer.h"
#include "scene/KWScene.h"
#include "scene/Scene.h"
#include "strokes/SingleStroke.h"

#include <QApplication>

#include <utility>

namespace UI {

Model::Stroke::GuidePoint Paper::PaperPrivate::guidePoint(const PaperPointer& p) const
{
    Model::Stroke::GuidePoint guide;
    guide.position = full.map(p.position);
    guide.pressure = p.pressure;
    guide.time = p.timestamp;
    return guide;
}

void Paper::PaperPrivate::addBlankDrawingOnVirtualFrame()
{
    Model::KWScene* current = Model::KWScene::currentKWScene();
    if (!scene || !current || !scene->isVirtualLastFrame())
        return;
    QAbstractProxyModel* range = current->frameRangeModel();
    const QModelIndex shown = range->mapFromSource(current->currentIndex());
    const QModelIndex before = range->mapToSource(range->index(shown.row() - 1, shown.column()));
    Model::KWScene::pushToCurrentScenesUndoStack(
        new Commands::AddBlankDrawing(current, before, nullptr));
}

void Paper::PaperPrivate::beginStroke(const PaperPointer& p, const QPointF& anchor)
{
    landEndingStroke();
    addBlankDrawingOnVirtualFrame();
    // The hover sample before the last one gives the stroke its start
    // direction; a pen that never hovered has none.
    if (anchor.isNull())
        scene->beginStroke(guidePoint(p));
    else
        scene->beginStroke(guidePoint(p), full.map(anchor));
}

void Paper::PaperPrivate::addStrokePoint(const PaperPointer& p)
{
    // The pen left the stroke: it only waits for its ink.
    if (endingStroke)
        return;
    scene->addStrokePoint(guidePoint(p));
}

void Paper::PaperPrivate::finishStroke()
{
    Model::KWScene* current = Model::KWScene::currentKWScene();
    if (!current || !scene || endingStroke)
        return;
    // Ended now, the stroke would wait for the renderer to draw its last
    // segments, which held the window of a busy machine at every stroke's
    // end: it ends once the renderer drew them.
    if (scene->hasActiveStroke() && scene->releaseStroke()) {
        endingStroke = EndingStroke{current, current->currentIndex()};
        watchTurningAway();
        return;
    }
    landStroke(current, current->currentIndex());
}

void Paper::PaperPrivate::landStroke(Model::KWScene* kwscene, const QModelIndex& cell)
{
    if (!kwscene || !scene)
        return;
    std::unique_ptr<Model::SingleStroke> stroke = scene->endStroke();
    if (!stroke)
        return;
    // A drawing takes over the stroke's buffer as its coverage, which must
    // be whole; later strokes keep their order behind a held one.
    if (stroke->hasPendingSegments() || !heldStrokes.empty()) {
        holdStroke({kwscene, cell, std::move(stroke)});
        return;
    }
    kwscene->scene()->undoStack()->push(
        new Commands::Stroke(kwscene, cell, std::move(stroke), nullptr));
}

void Paper::PaperPrivate::landEndingStroke()
{
    if (!endingStroke)
        return;
    const EndingStroke ending = *std::exchange(endingStroke, std::nullopt);
    landStroke(ending.kwscene, ending.cell);
    watchTurningAway();
}

void Paper::PaperPrivate::holdStroke(HeldStroke&& held)
{
    heldStrokes.push_back(std::move(held));
    watchTurningAway();
}

void Paper::PaperPrivate::watchTurningAway()
{
    const bool wanted = !heldStrokes.empty() || endingStroke || heldLasso.isHeld();
    if (wanted == watchingTurnsAway)
        return;
    watchingTurnsAway = wanted;
    if (wanted)
        qApp->installEventFilter(q);
    else
        qApp->removeEventFilter(q);
}

bool Paper::PaperPrivate::turnsAway(const QObject* watched, const QEvent* event) const
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    // Closing a window or opening another file asks to save only a scene
    // that holds something unsaved: the strokes must be in it by then.
    case QEvent::FileOpen:
    case QEvent::Drop:
        return true;
    case QEvent::Close:
        return watched->isWidgetType()
            && static_cast<const QWidget*>(watched)->windowType() == Qt::Window;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TabletPress:
        // The window hands a press on to the widget under it: another
        // stroke on the canvas is held behind the others.
        return watched != q && watched->isWidgetType();
    default:
        return false;
    }
}

void Paper::PaperPrivate::landHeldStrokes()
{
    const bool had = !heldStrokes.empty() || !inkOwed.empty() || endingStroke;
    // Behind those held, if any.
    landEndingStroke();
    const Model::OffscreenRenderer* renderer = Model::OffscreenRenderer::instance();
    if (!heldStrokes.empty()) {
        std::vector<HeldStroke> held = std::move(heldStrokes);
        heldStrokes.clear();
        watchTurningAway();
        for (HeldStroke& h : held) {
            // A scene closed meanwhile takes its strokes with it.
            if (!h.kwscene || !h.cell.isValid())
                continue;
            // The edit is the scene's at once; while the renderer is still
            // starting, its drawing owes the ink, drawn in once it stands:
            // joined here, the start held the window for seconds on a
            // crowded machine.
            h.kwscene->scene()->undoStack()->push(
                new Commands::Stroke(h.kwscene, h.cell, std::move(h.stroke), nullptr));
            if (renderer->wouldWait())
                inkOwed.push_back({h.kwscene, h.cell});
        }
    }
    if (!inkOwed.empty() && !renderer->wouldWait()) {
        for (OwedInk& owed : std::exchange(inkOwed, {})) {
            if (owed.kwscene && owed.cell.isValid())
                owed.kwscene->sceneModel()->landOwedInk(owed.cell);
        }
    }
    if (had && inkOwed.empty())
        emit q->heldStrokesLanded();
}

bool Paper::holdsStrokes() const
{
    return !d->heldStrokes.empty() || !d->inkOwed.empty() || d->endingStroke;
}

void Paper::endStroke()
{
    d->finishStroke();
}

void Paper::landHeldStrokes()
{
    d->landHeldStrokes();
    d->heldLasso.handOnNow();
}

bool Paper::eventFilter(QObject* watched, QEvent* event)
{
    if (d->turnsAway(watched, event))
        landHeldStrokes();
    return QWidget::eventFilter(watched, event);
}

} // namespace UI
