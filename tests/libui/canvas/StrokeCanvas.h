#pragma once

// What the tests of strokes on the canvas share: a canvas over picture
// layers as a scene file keeps them, a broad pen, the shared cache's
// workers held at a gate, and where two grabs of the canvas differ.

#include "PaperInputFixture.h"
#include "WorkerGate.h"
#include <memory>

#include "display/FrameDisplay.h"
#include "display/FrameRecipe.h"
#include "drawings/ImageDrawing.h"
#include "drawings/StoredStrokes.h"
#include "drawings/StrokeDrawing.h"
#include "images/PictureCache.h"
#include "files/PayloadText.h"
#include "rendering/LayerPictureCache.h"
#include "rendering/OffscreenRenderer.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"
#include "startup/Init.h"
#include "tools/DrawingTool.h"
#include "tools/ToolManager.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QImage>
#include <QLineF>
#include <QScopeGuard>

#include <functional>
#include <memory>
#include <optional>

namespace StrokeCanvas {

using PaperFixture::Canvas;

// Once for the test: strokes are drawn as the pen moves.
inline void startStrokes()
{
    Model::init();
    QVERIFY(Model::OffscreenRenderer::instance()->initialize(QSize(400, 300)));
}

// Before each test function: the pen draws.
inline void penDraws()
{
    Model::Tool::m_enabled = true;
    Model::ToolManager::instance()->setCurrentTool(Model::Tool::Draw, Model::Tool::Usable);
}

// Where two grabs of the canvas differ over the frame of that size, by more
// than tolerance in a channel, but at the points left out: empty when
// nowhere. The rows and columns the frame's edge only partly covers come out
// of the window system's painting a level apart from one grab to the next,
// and are left out too.
inline QRect differing(const QImage& a, const QImage& b, const Canvas& canvas, const QSize& size,
                       const std::function<bool(const QPoint&)>& leftOut = {}, int tolerance = 0)
{
    const QRect inside =
        QRectF(canvas.onWidget(QPointF(0, 0)), canvas.onWidget(QPointF(size.width(), size.height())))
            .toAlignedRect()
            .adjusted(1, 1, -1, -1);
    QRect found;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (!PaperFixture::near(a.pixel(x, y), b.pixel(x, y), tolerance)
                && !(leftOut && leftOut(QPoint(x, y))))
                found |= QRect(x, y, 1, 1);
    return found;
}

// A picture as a scene file keeps it: stored, and decoded when shown.
inline std::shared_ptr<Model::ImageDrawing> storedPicture(const QImage& image)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << image;
    return std::make_shared<Model::ImageDrawing>(Model::PayloadText(bytes));
}

// The canvas's drawing as a scene file keeps it: stored, its strokes read
// when an edit needs them, its coverage from the stored form.
inline void keepStored(Canvas& canvas, Model::StrokeDrawing& drawing)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    out << drawing;
    drawing.setStored(std::make_shared<Model::StoredStrokes>(Model::PayloadText(bytes), drawing.size()));
    canvas.scene()->updateCachedFramePixmap(true);
}

// A picture layer over the whole frame, of a colour changing across it and
// from one pixel to the next, which a coarser level evens out.
inline std::shared_ptr<Model::ReferenceLayer> pictureLayer(const QSize& size, int tone)
{
    QImage picture(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb((x + y) % 2 ? tone : 255 - tone, 60 + x * 120 / size.width(),
                                        120 + y / 2));
    auto layer = std::make_shared<Model::ReferenceLayer>(size, nullptr);
    layer->frames().first()->drawing = storedPicture(picture);
    layer->setOpacity(1.0);
    return layer;
}

// Two pictures as a scene file keeps them under the canvas's layer, its
// second frame the active one: the layer's index.
inline int overTwoPicturesAtTheSecond(Canvas& canvas, const QSize& size)
{
    Model::Scene* scene = canvas.scene();
    scene->addLayer(pictureLayer(size, 30), scene->numLayers());
    scene->addLayer(pictureLayer(size, 90), scene->numLayers());
    const int layer = int(scene->layers().indexOf(canvas.layer));
    scene->setActiveFrameAndLayer(2, layer, Model::Scene::KeepWithinDrawnFrames);
    return layer;
}

// The canvas's layer drawn on at its first frame, over two pictures as a
// scene file keeps them; the decoded pictures' cache keeps none of them
// until the guard goes.
inline auto overTwoPictures(Canvas& canvas, const QSize& size)
{
    Model::Scene* scene = canvas.scene();
    scene->addLayer(pictureLayer(size, 30), scene->numLayers());
    scene->addLayer(pictureLayer(size, 90), scene->numLayers());
    scene->setActiveFrameAndLayer(1, int(scene->layers().indexOf(canvas.layer)),
                                  Model::Scene::KeepWithinDrawnFrames);
    const qint64 pictures = Model::PictureCache::budget();
    return qScopeGuard([pictures] { Model::PictureCache::setBudget(pictures); });
}

// The layers under the one drawn on at the first frame, blended at the
// level a view of that zoom shows.
inline std::optional<Model::LayerPictureCache::Request> backdropOf(Canvas& canvas, double zoom)
{
    Model::FrameRecipe::Parts under =
        Model::FrameRecipe(*canvas.scene()).shownLayerParts(1, canvas.layer.get());
    under.removeIf([&canvas](const auto& part) { return part.first == canvas.layer.get(); });
    return Model::FrameRecipe::frameRequest(under, 1, Model::FrameDisplay::levelAt(zoom));
}

// The draw tool a broad, opaque pen until the guard goes.
inline auto broadPen()
{
    auto* drawing =
        qobject_cast<Model::DrawingTool*>(Model::ToolManager::instance()->tool(Model::Tool::Draw));
    const double sizes[] = {drawing->sizeMinPercent(), drawing->sizeMaxPercent()};
    const double opacities[] = {drawing->opacityMinPercent(), drawing->opacityMaxPercent()};
    drawing->setSizeRangePercent(100.0, 100.0);
    drawing->setOpacityRangePercent(100.0, 100.0);
    return qScopeGuard([=] {
        drawing->setSizeRangePercent(sizes[0], sizes[1]);
        drawing->setOpacityRangePercent(opacities[0], opacities[1]);
    });
}

// The shared layer picture cache emptied (unless it is to keep what it
// has), its workers held at a gate, in a budget of its own (bytes; 0 keeps
// the one it has) until it goes.
class GatedCache
{
public:
    explicit GatedCache(qint64 budget = 0, bool emptied = true)
        : cache(Model::LayerPictureCache::shared())
    {
        cache.waitForPrefetch();
        m_budget = cache.budget();
        if (budget > 0)
            cache.setBudget(budget);
        cache.setMakeHookForTesting([this] { gate.pass(); });
        if (emptied)
            cache.clear();
    }
    ~GatedCache()
    {
        gate.open();
        cache.waitForPrefetch();
        cache.setMakeHookForTesting({});
        cache.setBudget(m_budget);
    }

    Model::LayerPictureCache& cache;
    WorkerGate gate;

private:
    qint64 m_budget = 0;
};

// The workers that read a drawing's strokes or unpack its coverage for an
// edit held at a gate until it goes (or opens): what the GUI thread reads
// or unpacks itself is counted (gate.madeOnGuiThread).
struct HeldUnpacks
{
    HeldUnpacks()
    {
        Model::StrokeDrawing::setUnpackHookForTesting([shared = m_shared] { shared->pass(); });
    }
    ~HeldUnpacks()
    {
        gate.open();
        Model::StrokeDrawing::setUnpackHookForTesting({});
    }
    HeldUnpacks(const HeldUnpacks&) = delete;
    HeldUnpacks& operator=(const HeldUnpacks&) = delete;

private:
    // Shared with the hook: a worker that took the hook before this goes
    // may still pass through it after.
    std::shared_ptr<WorkerGate> const m_shared = std::make_shared<WorkerGate>();

public:
    WorkerGate& gate = *m_shared;
};

// Where a stroke goes across the frame at y 100, from x to x, on the widget.
inline QList<QPointF> acrossAt100(const Canvas& canvas, int from, int to)
{
    QList<QPointF> path;
    for (int x = from; x <= to; x += 10)
        path << canvas.onWidget(QPointF(x, 100));
    return path;
}

// The pen pressed and moved along the path, the loop turning and the
// canvas repainting between its moves; not released.
inline void pressAndMove(PaperFixture::Pointer& pen, Canvas& canvas, const QList<QPointF>& path)
{
    pen.press(path.first());
    for (qsizetype i = 1; i < path.size(); ++i) {
        pen.move(path.at(i));
        QCoreApplication::processEvents();
        canvas.paper.repaint();
    }
}

// Room for two frames of so many layers' pictures of the size.
inline qint64 twoFrames(const QSize& size, int layers)
{
    return 2 * qint64(size.width()) * size.height() * 4 * layers;
}

inline QString describe(const QRect& rect)
{
    return QStringLiteral("%1, %2 %3 x %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace StrokeCanvas
