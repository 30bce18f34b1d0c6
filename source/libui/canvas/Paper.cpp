// The canvas object itself: construction, the scene it shows, its size and
// the widget along its top edge.
#include "canvas/PaperPrivate.h"

#include "rendering/OffscreenRenderer.h"
#include "scene/KWScene.h"
#include "scene/Scene.h"
#include "settings/Settings.h"
#include "strokes/SingleStroke.h"
#include "tools/ToolManager.h"

#include <QPolygon>
#include <QRegion>
#include <QResizeEvent>
#include <QSvgRenderer>

namespace UI {

// The held lasso asks this object, through the first lambda, whether a worker still reads the
// active drawing's strokes, and hands its waiting edit back through handOnLasso.
Paper::PaperPrivate::PaperPrivate(Paper* paper)
    : q(paper)
    , heldLasso([this] { return lassoReadGoesOn(); },
                [this](const QPainterPath& path, bool cut) { handOnLasso(path, cut); })
{
}

Paper::PaperPrivate::~PaperPrivate() = default;

Paper::Paper(QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<PaperPrivate>(this))
{
    d->toolType = Model::ToolManager::instance()->currentToolType();
    d->loadArtwork();
    d->rebuildTransparencyBrush();
    // Needed before layoutTopWidget, which sizes the shadow band from it: a UI scale fraction of
    // 1.5 gives 48 pixels.
    d->shadowHeight = int(Model::Settings::instance()->UIScaleFraction() * 32.0f);
    d->layoutTopWidget();

    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    // Tablet moves arrive without a press too; tabletEvent makes hovers of them.
    setAttribute(Qt::WA_TabletTracking);
    setAttribute(Qt::WA_MouseTracking);
    grabGesture(Qt::PanGesture);
    grabGesture(Qt::PinchGesture);

    connect(Model::ToolManager::instance(), &Model::ToolManager::currentToolTypeChanged, this,
            &Paper::setCurrentToolType);
    // The tools size their cursors in logical pixels.
    connect(this, &Paper::zoomLevelChanged, this, [this](double level) {
        // A level of 2.0 at a device pixel ratio of 2 reaches the tools as 1.0.
        Model::ToolManager::instance()->setZoomLevel(level / d->devicePixelRatio);
    });
    d->autoScrollTimer.setInterval(10);
    // Every 10 ms while running; leaving the widget, changing tool and changing scene all stop it.
    connect(&d->autoScrollTimer, &QTimer::timeout, this, &Paper::autoScrollView);
    connect(Model::OffscreenRenderer::instance(), &Model::OffscreenRenderer::ready, this,
            [this] {
        d->landHeldStrokes();
        // The stroke in progress, if any, catches up at the repaint.
        update();
    });
    connect(Model::OffscreenRenderer::instance(), &Model::OffscreenRenderer::rendered, this,
            [this] {
        if (!d->scene)
            return;
        d->scene->takeStrokeDrawing();
        // While the scene still draws its stroke in the background, the ending stroke waits for a
        // later rendered signal.
        if (!d->endingStroke || d->scene->drawsStrokeInBackground())
            return;
        d->landEndingStroke();
        // Sent only once nothing is held any more, not for each stroke that lands while others
        // still wait.
        if (!holdsStrokes())
            emit heldStrokesLanded();
    });
}

Paper::~Paper() = default;

bool Paper::isDevicePressed() const
{
    return d->anyPressed();
}

QSize Paper::sizeHint() const
{
    // With a scene, the frames' rect on the widget, rounded outward to whole pixels.
    if (!d->scene)
        return QSize(100, 100);
    return d->framesOnWidget().toAlignedRect().size();
}

Model::FrameDisplay* Paper::frameDisplay() const
{
    return d->display.get();
}

void Paper::setCurrentScene(Model::KWScene* kwscene)
{
    // A stroke that ends lands on the scene it was drawn on; a lasso whose
    // edit waits for the old scene's drawing goes with it.
    d->landEndingStroke();
    d->heldLasso.drop();
    d->watchTurningAway();
    // Both directions are cut, so the old scene neither drives this canvas nor hears from it.
    if (d->kwscene) {
        disconnect(d->kwscene, nullptr, this, nullptr);
        disconnect(this, nullptr, d->kwscene, nullptr);
    }
    if (d->scene) {
        disconnect(d->scene, nullptr, this, nullptr);
        disconnect(this, nullptr, d->scene, nullptr);
    }
    // A selection scrolling the old scene's view must not move the new one.
    d->autoScrollTimer.stop();
    d->kwscene = kwscene;
    d->setMirror(false);
    d->resetTransforms();

    d->scene = kwscene ? kwscene->scene() : nullptr;
    // Destroying the old frame display also drops its frameMade connection.
    d->display.reset(d->scene ? new Model::FrameDisplay(*d->scene, true) : nullptr);
    if (!d->scene)
        d->frameRect = QRectF();
    if (kwscene) {
        d->selection = kwscene->floatingSelectionTransform();
        connect(kwscene, &Model::KWScene::floatingSelectionChanged, this,
                &Paper::newFloatingSelection);
        connect(kwscene, &Model::KWScene::floatingSelectionTransformChanged, this,
                &Paper::setFloatingSelectionTransform);
    }
    if (d->scene) {
        Model::Scene* scene = d->scene;
        d->frameRect = QRectF(QPointF(0, 0), QSizeF(scene->frameSize()));
        connect(scene, &Model::Scene::activeFrameAndLayerChanged, this, [this](int frame, int) {
            // Each active frame brings its own off-pegs transform; a scrub change sets identity
            // instead.
            d->offPegs = d->scene->offPegsTransform(frame, nullptr);
            d->compose();
            update();
        });
        connect(scene, &Model::Scene::scrubFrameChanged, this, [this](int, int) {
            d->offPegs = QTransform();
            d->compose();
            update();
        });
        connect(scene, &Model::Scene::rectChanged, this, [this](QRect rect) {
            // One paper pixel more on every side: smoothed scaling spreads a
            // changed pixel onto its neighbours on the screen.
            const QPolygon polygon =
                d->full.inverted().mapToPolygon(rect.adjusted(-1, -1, 1, 1));
            // E.g. a changed rect at (10,10), 4 by 4, grows to (9,9), 6 by 6; mapped to the widget
            // under a rotated view it is no longer a rectangle, hence the polygon region.
            update(QRegion(polygon, Qt::OddEvenFill));
            if (d->toolType == Model::Tool::FloatingSelection)
                updateFloatingSelectionBB();
        });
        connect(d->display.get(), &Model::FrameDisplay::frameMade, this,
                qOverload<>(&Paper::update));
        connect(scene, &Model::Scene::offPegsTransformChanged, this, &Paper::setOffPegsTransform);
        connect(scene, &Model::Scene::frameSizeChanged, this, &Paper::updateFrameSize);
        d->offPegs = scene->offPegsTransform(scene->activeFrame(), nullptr);
        d->compose();
    }
    d->rebuildGridPaths();

    // Recentres the view: the translation added after viewBase is where viewBase maps the frame
    // centre minus where it maps the anchor, e.g. (200,150) minus (100,100) gives (100,50), so the
    // anchor now maps where the frame centre did. A hidden canvas anchors at the origin.
    const QPointF target = d->frameRect.center();
    const QPointF anchor = isVisible() ? d->viewCenter : QPointF(0, 0);
    d->viewBase = d->viewBase * QTransform::fromTranslate(
                                    d->viewBase.map(target).x() - d->viewBase.map(anchor).x(),
                                    d->viewBase.map(target).y() - d->viewBase.map(anchor).y());
    d->compose();
    d->decompose();

    d->emitZoomLevelChanged(d->scale);
    emit zoomLevelToFitChanged(d->fit(0.0));
    update();
}

void Paper::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The whole widget first; layoutTopWidget then moves its top below the top widget.
    d->viewRect = QRect(0, 0, width(), height());
    if (d->topWidget) {
        d->topWidget->resize(width(), d->topWidget->height());
        d->layoutTopWidget();
    }
    // Integer division: an 800 by 600 view rect has right 799 and bottom 599, so the centre is
    // (399,299).
    const QPointF newCenter((d->viewRect.left() + d->viewRect.right()) / 2,
                            (d->viewRect.top() + d->viewRect.bottom()) / 2);
    // The translation makes the new centre map to the paper point the old centre mapped to, so the
    // paper keeps its place around the centre as the widget grows or shrinks.
    const QPointF shift = d->viewBase.map(d->viewCenter) - d->viewBase.map(newCenter);
    d->viewBase = d->viewBase * QTransform::fromTranslate(shift.x(), shift.y());
    d->compose();
    d->decompose();

    // The desk and the paper's pattern keep their place relative to the
    // paper.
    const QPointF moved = newCenter - d->viewCenter;
    QTransform brushTransform = d->linenBrush.transform();
    brushTransform.translate(moved.x(), moved.y());
    d->linenBrush.setTransform(brushTransform);
    d->transparencyBrush.setTransform(brushTransform);

    // Stored last: the shift and the brush offset above both need the old centre.
    d->viewCenter = newCenter;
    d->layoutCenterOverlays();
    d->rebuildMirrorTransform();
    emit zoomLevelToFitChanged(d->fit(0.0));
}

void Paper::PaperPrivate::layoutTopWidget()
{
    shadowGradient = QLinearGradient();
    shadowGradient.setColorAt(0.0, QColor(0, 0, 0, 67));
    shadowGradient.setColorAt(0.5, QColor(0, 0, 0, 15));
    shadowGradient.setColorAt(1.0, QColor(0, 0, 0, 0));
    // The gradient is rebuilt even without a top widget; only its stops are set then.
    if (!topWidget)
        return;
    const int top = topWidget->height();
    // E.g. a top widget 40 high with shadowHeight 32: the view starts at y 40 and the shadow fades
    // from y 40 to 72.
    viewRect.setTop(top);
    shadowRect = QRectF(0, top, q->width(), shadowHeight);
    shadowGradient.setStart(0, top);
    shadowGradient.setFinalStop(0, top + shadowHeight);
}

void Paper::setTopWidget(QWidget* widget)
{
    if (widget != d->topWidget) {
        // The old widget is only hidden, keeping whatever parent it has.
        if (d->topWidget)
            d->topWidget->hide();
        d->topWidget = widget;
        if (widget && widget->parentWidget() != this)
            widget->setParent(this);
    }
    // Reset whether or not the widget changed, so layoutTopWidget starts from the full widget.
    d->viewRect = QRect(0, 0, width(), height());
    if (!widget) {
        setMinimumWidth(0);
        return;
    }
    widget->setGeometry(0, 0, width(), widget->height());
    widget->show();
    d->layoutTopWidget();
    // The canvas cannot get narrower than its top widget.
    setMinimumWidth(widget->minimumWidth());
}

void Paper::updateUISize()
{
    d->shadowHeight = int(Model::Settings::instance()->UIScaleFraction() * 32.0f);
    d->layoutTopWidget();
    if (d->topWidget)
        setMinimumWidth(d->topWidget->minimumWidth());
    update();
    // The minimum width may have changed with the UI scale.
    updateGeometry();
}

void Paper::setMinMaxScrubOffset(int minOffset, int maxOffset)
{
    d->scrub.setBounds(minOffset, maxOffset);
}

void Paper::returnFlip_Menu()
{
}

} // namespace UI
