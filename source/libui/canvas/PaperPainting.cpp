// Painting of the canvas: the paper with its transparency pattern, the
// scene's pixels through the view, the linen desk, the grid, the off-pegs
// overlay, the symbol of the current view tool and the top shadow. Every
// paint covers only the exposed rectangle, and the scene is asked only for
// the paper under it.
#include "canvas/PaperPrivate.h"

#include "canvas/CanvasGrid.h"
#include "canvas/TransparencyBrush.h"
#include "scene/Scene.h"
#include "strokes/SingleStroke.h"
#include "tools/ToolManager.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPolygonF>
#include <QRadialGradient>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

// Closes the subpath so that a frame mapped through a rotating transform becomes a closed region,
// which paint() can fill and subtract from other paths.
QPainterPath polygonPath(const QPolygonF& polygon)
{
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

// The renderer's picture scaled to fit the box, aspect kept, centred on it.
QRectF fitted(const QSvgRenderer& renderer, const QRectF& box)
{
    // For example, a 100×50 view box fitted to the box (0,0,200,200) scales to 200×100, and
    // centring it gives (0,50,200,100).
    QSizeF size = QSizeF(renderer.viewBoxF().size()).scaled(box.size(), Qt::KeepAspectRatio);
    QRectF rect(QPointF(0, 0), size);
    rect.moveCenter(box.center());
    return rect;
}

} // namespace

// layoutCenterOverlays reads offPegsButton's view box, so it needs this to have run first.
// rebuildTransparencyBrush copies linenBrush's transform, so the linen must be set before the
// transparency brush is built.
void Paper::PaperPrivate::loadArtwork()
{
    linenBrush = QBrush(QPixmap(QStringLiteral(":/canvas/linenBG.png")));
    const auto load = [this](const char* name) {
        return std::make_unique<QSvgRenderer>(QString::fromLatin1(name), q);
    };
    panSymbol = load(":/canvas/papersymbol-pan.svg");
    rotateSymbol = load(":/canvas/papersymbol-rotate.svg");
    zoomSymbol = load(":/canvas/papersymbol-zoom.svg");
    offPegsPanSymbol = load(":/canvas/papersymbol-offpegs-pan.svg");
    offPegsRotateSymbol = load(":/canvas/papersymbol-offpegs-rotate.svg");
    offPegsButton = load(":/canvas/offPegs_button.svg");
    offPegsButtonClick = load(":/canvas/offPegs_button-click.svg");
    offPegsButtonHover = load(":/canvas/offPegs_button-hover.svg");
}

// The grids depend only on the frame rectangle, so all five are built in frame coordinates here.
// The count of five matches gridPaths[5] and the GridType values 0 to 4.
void Paper::PaperPrivate::rebuildGridPaths()
{
    for (int type = 0; type < 5; ++type)
        gridPaths[type] = CanvasGrid::path(KW::GridType(type), frameRect);
    remapGrid();
}

void Paper::PaperPrivate::remapGrid()
{
    // view.inverted() maps paper to widget, so the grid follows the pegged view T and not the
    // off-pegs offset. It has to be redone each time the view changes.
    gridOverlay = view.inverted().map(gridPaths[int(gridType)]);
}

void Paper::PaperPrivate::rebuildTransparencyBrush()
{
    transparencyBrush = TransparencyBrush::make(transparencyType);
    // Giving the transparency pattern the linen's transform keeps both tilings on the same origin
    // and scale in widget space.
    transparencyBrush.setTransform(linenBrush.transform());
}

void Paper::PaperPrivate::layoutCenterOverlays()
{
    const QRect& v = viewRect;
    // For example, a 700×490 view at (0,0) gives r = 70, cx = 349 and cy = 244, because right() is
    // left + width − 1 and the division truncates.
    const int r = std::min(v.width(), v.height()) / 7;
    const int cx = (v.left() + v.right()) / 2;
    const int cy = (v.top() + v.bottom()) / 2;
    symbolCircle = QPainterPath();
    symbolCircle.addEllipse(QRectF(cx - r, cy - r, 2 * r, 2 * r));
    // The off-pegs symbol square is 3.4·r wide (238 for r = 70) and centred on the same point as
    // the circle.
    offPegsSymbolRect = QRectF(cx - 1.7 * r, cy - 1.7 * r, 3.4 * r, 3.4 * r);
    const QSizeF button = offPegsButton->viewBoxF().size();
    offPegsButtonShape = QPainterPath();
    // The button keeps its artwork's natural size, is centred horizontally, and has its centre 42
    // pixels below the circle's bottom. A corner radius of half its height gives it a pill shape.
    offPegsButtonShape.addRoundedRect(QRectF(cx - button.width() / 2,
                                             cy + r + 42 - button.height() / 2, button.width(),
                                             button.height()),
                                      button.height() / 2, button.height() / 2);
}

KW::GridStatus Paper::gridStatus() const
{
    return d->gridStatus;
}

KW::GridType Paper::gridType() const
{
    return d->gridType;
}

KW::TransparencyType Paper::transparencyType() const
{
    return d->transparencyType;
}

// An unchanged status returns at once, which skips the remap and the repaint.
void Paper::setGridStatus(KW::GridStatus gridStatus)
{
    if (gridStatus == d->gridStatus)
        return;
    d->gridStatus = gridStatus;
    d->remapGrid();
    update();
}

void Paper::setGridType(KW::GridType gridType)
{
    if (gridType == d->gridType)
        return;
    d->gridType = gridType;
    // rebuildGridPaths rebuilds all five grids and then remaps the grid for the new type.
    d->rebuildGridPaths();
    update();
}

void Paper::setTransparencyType(KW::TransparencyType transparencyType)
{
    if (transparencyType == d->transparencyType)
        return;
    d->transparencyType = transparencyType;
    d->rebuildTransparencyBrush();
    update();
}

// The determinant's absolute value is the area scale whatever the rotation or mirror. Its square
// root is paper units per widget unit, for example 0.5 at scale 0.5, so a device pixel ratio of 2
// gives 4. A degenerate transform passes 0 to levelAt.
int Paper::frameLevel() const
{
    // Device pixels per frame pixel, as the painter of a paint has them.
    double const paperPerWidget = std::sqrt(std::abs(d->full.determinant()));
    return Model::FrameDisplay::levelAt(paperPerWidget > 0.0 ? d->devicePixelRatio / paperPerWidget : 0.0);
}

void Paper::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    d->paint(painter, event->rect());
}

// Layers go from back to front: paper, scene pixels, linen desk, grid, off-pegs overlay, tool
// symbols, then the top shadow. Each one paints over the ones before it.
void Paper::PaperPrivate::paint(QPainter& painter, const QRect& exposed)
{
    QPainterPath eventPath;
    eventPath.addRect(exposed);
    const QPolygonF frame(frameRect);
    // peggedFrame is where the frame sits on its pegs (view only), and framePath is where it is
    // drawn (full, with the off-pegs offset). When offPegsTotal is the identity the two coincide.
    const QPainterPath peggedFrame = polygonPath(view.inverted().map(frame));
    const QPainterPath framePath = polygonPath(full.inverted().map(frame));
    // offPegsTotal includes the live drag L, so a frame that is only being dragged off its pegs
    // also counts as shown off pegs.
    const bool offPegsShown = !offPegsTotal.isIdentity();

    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);

    if (!scene) {
        painter.fillRect(exposed, Qt::white);
    } else {
        // Grey marks the part of the pegged place that the moved frame has left uncovered.
        if (offPegsShown)
            painter.fillPath(peggedFrame - framePath, QColor(232, 232, 232));
        painter.fillPath(framePath, scene->isVirtualLastFrame() ? QBrush(QColor(221, 216, 213))
                                                                : transparencyBrush);
        // From two device pixels per frame pixel on, the pixels stay crisp.
        if (scale <= devicePixelRatio * 0.5)
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);

        // Maps the exposed widget rectangle into paper coordinates and grows it by one unit on
        // every side, so paper pixels only partly under the exposed area still get drawn. The
        // scene is asked for nothing more.
        const auto paperRect = [&exposed](const QTransform& t) {
            return t.mapRect(exposed).adjusted(-1, -1, 1, 1);
        };
        // save/restore undoes the paper transforms, so the desk, grid and symbols after this are
        // painted in widget coordinates.
        painter.save();
        display->setLassoLook(isLassoReady());
        // Off pegs, the back light stays at the pegged place (view), while the current frame and
        // the dotted line follow the moved frame (full).
        if (offPegsShown) {
            painter.setTransform(view.inverted());
            display->drawOnlyBackLight(&painter, paperRect(view));
            painter.setTransform(full.inverted());
            const QRect rect = paperRect(full);
            display->drawOnlyCurrentFrame(&painter, rect);
            scene->drawDottedLineToCursor(&painter, rect, scale);
        } else {
            painter.setTransform(full.inverted());
            const QRect rect = paperRect(full);
            display->draw(&painter, rect);
            scene->drawDottedLineToCursor(&painter, rect, scale);
        }
        painter.restore();
    }

    // The desk is the exposed area less the paper (and less the pegged place when off pegs), so
    // painting linen after the scene never covers paper.
    QPainterPath desk = eventPath - framePath;
    if (offPegsShown)
        desk -= peggedFrame;
    painter.fillPath(desk, linenBrush);

    if (gridStatus == KW::GridStatus::GridOn) {
        painter.save();
        painter.setClipPath(eventPath);
        painter.setPen(QPen(gridColor, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(gridOverlay);
        painter.restore();
    }

    // The overlay shows while the off-pegs tool is active, or while a committed offset O remains
    // under another tool. A live-only drag does not trigger it here.
    if (toolType == Model::Tool::OffPegs || !offPegs.isIdentity())
        paintOffPegsOverlay(painter, exposed, peggedFrame);

    // This clip is set without save and stays in force for the symbols and the shadow. It ends
    // with the painter at the end of the paint.
    painter.setClipPath(eventPath);
    paintToolSymbols(painter);

    if (topWidget)
        painter.fillRect(shadowRect, shadowGradient);
}

// Paints a dashed outline of the pegged place, a cross through the moved frame's corners, and a
// green glow around the view.
void Paper::PaperPrivate::paintOffPegsOverlay(QPainter& painter, const QRect& exposed,
                                              const QPainterPath& peggedFrame)
{
    QPainterPath eventPath;
    eventPath.addRect(exposed);

    painter.save();
    painter.setPen(QPen(gridColor, 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.setClipPath(eventPath);
    painter.drawPath(peggedFrame);
    painter.restore();

    // An empty frame gets no cross, since its corners would collapse onto a point or a line.
    if (frameRect.width() > 0 && frameRect.height() > 0) {
        const QTransform toWidget = full.inverted();
        QPainterPath cross;
        cross.moveTo(toWidget.map(frameRect.topLeft()));
        cross.lineTo(toWidget.map(frameRect.bottomRight()));
        cross.moveTo(toWidget.map(frameRect.topRight()));
        cross.lineTo(toWidget.map(frameRect.bottomLeft()));
        painter.save();
        painter.setClipPath(eventPath);
        painter.setPen(QPen(gridColor, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(cross);
        painter.restore();
    }

    // A green glow along the border of the view: the drawing is off its
    // pegs.
    const QRect& v = viewRect;
    // The glow depth is at most 100 and at most half of each side, so the corners never overlap.
    // For example, a 150×400 view gives r = 75 and zero-length top and bottom bands.
    const int r = std::min({v.width() / 2, v.height() / 2, 100});
    if (r <= 0)
        return;
    // This is the glow colour at zero alpha, so both gradients fade in opacity without shifting
    // colour.
    const QColor clear(offPegsGlowColor.red(), offPegsGlowColor.green(), offPegsGlowColor.blue(), 0);
    painter.save();
    painter.setClipRect(exposed);
    painter.setPen(Qt::NoPen);
    // There is one r×r square per view corner. right()+1 and bottom()+1 are the exclusive edges,
    // so the squares touch the view's border.
    const QRect corners[4] = {QRect(v.left(), v.top(), r, r),
                              QRect(v.right() + 1 - r, v.top(), r, r),
                              QRect(v.left(), v.bottom() + 1 - r, r, r),
                              QRect(v.right() + 1 - r, v.bottom() + 1 - r, r, r)};
    // These are the inner corners of the squares in edge coordinates. Each radial gradient is
    // clear there and reaches full colour at distance r, so the glow thickens toward the outer
    // corner.
    const QPoint inner[4] = {corners[0].bottomRight() + QPoint(1, 1),
                             corners[1].bottomLeft() + QPoint(0, 1),
                             corners[2].topRight() + QPoint(1, 0), corners[3].topLeft()};
    for (int i = 0; i < 4; ++i) {
        if (!corners[i].intersects(exposed))
            continue;
        QRadialGradient glow(inner[i], r);
        glow.setColorAt(0.0, clear);
        glow.setColorAt(1.0, offPegsGlowColor);
        painter.fillRect(corners[i], glow);
    }
    // Each band fades from full colour at the view's edge to clear r−1 units inward. Only the
    // coordinate across the band matters, so the other one is 0.
    const auto band = [&](const QRect& rect, QPointF from, QPointF to) {
        if (!rect.intersects(exposed))
            return;
        QLinearGradient glow(from, to);
        glow.setColorAt(0.0, offPegsGlowColor);
        glow.setColorAt(1.0, clear);
        painter.fillRect(rect, glow);
    };
    // These are the lengths of the edge bands between the corner squares.
    const int inside = v.width() - 2 * r;
    const int tall = v.height() - 2 * r;
    band(QRect(v.left() + r, v.top(), inside, r), QPointF(0, v.top()), QPointF(0, v.top() + r - 1));
    band(QRect(v.left() + r, v.bottom() + 1 - r, inside, r), QPointF(0, v.bottom() + 1),
         QPointF(0, v.bottom() + 1 - (r - 1)));
    band(QRect(v.left(), v.top() + r, r, tall), QPointF(v.left(), 0), QPointF(v.left() + r - 1, 0));
    band(QRect(v.right() + 1 - r, v.top() + r, r, tall), QPointF(v.right() + 1, 0),
         QPointF(v.right() + 1 - (r - 1), 0));
    painter.restore();
}

// The view tools are the enum values Hand through OffPegs inclusive. Over a floating selection,
// such a tool draws the selection without its handles beneath its own symbol.
void Paper::PaperPrivate::paintToolSymbols(QPainter& painter)
{
    // A view tool taken up over a floating selection leaves it on show.
    const bool viewOverSelection =
        toolType >= Model::Tool::Hand && toolType <= Model::Tool::OffPegs
        && Model::ToolManager::instance()->lastPrimaryToolType() == Model::Tool::FloatingSelection;
    if (viewOverSelection)
        paintFloatingSelection(painter, false);
    switch (toolType) {
    case Model::Tool::Hand:
    case Model::Tool::Zoom:
    case Model::Tool::Rotate: {
        QSvgRenderer* symbol = toolType == Model::Tool::Hand   ? panSymbol.get()
                               : toolType == Model::Tool::Zoom ? zoomSymbol.get()
                                                               : rotateSymbol.get();
        // The symbol fits inside a box half the view's size, centred on the view centre. For
        // example, an 801×600 view gives a 401×300 box, since 400.5 rounds up.
        QRectF box(0, 0, std::round(viewRect.width() / 2.0), std::round(viewRect.height() / 2.0));
        box.moveCenter(viewCenter);
        symbol->render(&painter, fitted(*symbol, box));
        break;
    }
    case Model::Tool::ZPR:
        // A locked zone (0 to 2) shows only its own symbol. Mode 3 shows all three symbols
        // together with the zone outlines.
        if (combinedMode == 0 || combinedMode == 3)
            panSymbol->render(&painter, combinedSymbolRects[0]);
        if (combinedMode == 1 || combinedMode == 3)
            rotateSymbol->render(&painter, combinedSymbolRects[1]);
        if (combinedMode == 2 || combinedMode == 3)
            zoomSymbol->render(&painter, combinedSymbolRects[2]);
        if (combinedMode == 3) {
            painter.save();
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(gridColor, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            // IntersectClip keeps the exposed-area clip and limits the 2-pixel rotate outline to
            // the area outside the pan zone, so it never overdraws the 1-pixel pan outline.
            painter.setClipPath(rotateZone - panZone, Qt::IntersectClip);
            painter.drawPath(rotateZone);
            painter.restore();
            painter.save();
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(gridColor, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter.drawPath(panZone);
            painter.restore();
        }
        break;
    case Model::Tool::OffPegs:
        // offPegsMode is the zone where the press began. A rotate press (0) or move press (1)
        // shows only that symbol, while a button press (2) or no press (3) shows both symbols with
        // the circle.
        if (offPegsMode == 0) {
            offPegsRotateSymbol->render(&painter, offPegsSymbolRect);
        } else if (offPegsMode == 1) {
            offPegsPanSymbol->render(&painter, offPegsSymbolRect);
        } else {
            offPegsRotateSymbol->render(&painter, offPegsSymbolRect);
            offPegsPanSymbol->render(&painter, offPegsSymbolRect);
            painter.save();
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(gridColor, 1));
            painter.drawPath(symbolCircle);
            painter.restore();
            if (!offPegs.isIdentity()) {
                QSvgRenderer* button = offPegsButton.get();
                // A press on the button still over it shows the click art. A press on the button
                // that has moved off it, or a hover over the button with no press, shows the hover
                // art.
                if (offPegsMode == 2 && offPegsHoverZone == 2)
                    button = offPegsButtonClick.get();
                else if ((offPegsMode == 2 && offPegsHoverZone != 2)
                         || (offPegsHoverZone == 2 && offPegsMode == 3))
                    button = offPegsButtonHover.get();
                button->render(&painter, offPegsButtonShape.boundingRect());
            }
        }
        break;
    case Model::Tool::Lasso:
    case Model::Tool::Cutter:
        // Also the outline of one whose edit waits for the drawing's strokes.
        if (lassoStroke || heldLasso.isHeld()) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor(77, 163, 77, 205), 0.8, Qt::DashLine, Qt::RoundCap,
                                Qt::RoundJoin));
            // A lasso being drawn takes precedence over a held one. Both are in paper coordinates
            // and are mapped to the widget through the full transform.
            const QPainterPath outline = lassoStroke ? lassoStroke->toPainterPath() : heldLasso.path();
            painter.drawPath(full.inverted().map(outline));
            painter.restore();
        }
        break;
    case Model::Tool::FloatingSelection:
        // Here the selection is the active tool, so its handles are drawn.
        paintFloatingSelection(painter, true);
        break;
    default:
        break;
    }
}

} // namespace UI
