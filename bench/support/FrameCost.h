#pragma once

// What making one frame costs when nothing is kept: every visible layer's
// picture of the frame drawn from the scene's stored bytes at full size on
// one thread, with the caches given no room (so that nothing made before is
// used), in processor seconds: the baseline a play's processor time per
// frame shown is set beside.
#include "BenchProcess.h"

#include "memory/MemoryBudget.h"
#include "rendering/LayerPictureCache.h"
#include "scene/Scene.h"
#include "scene/VisualLayer.h"

#include <QImage>
#include <QList>
#include <QPainter>

#include <vector>

namespace FrameCost {

// The median over the frames.
inline double makingSeconds(Model::Scene const& scene, QList<int> const& frames)
{
    Model::MemoryBudget& budget = Model::MemoryBudget::shared();
    qint64 const total = budget.total();
    Model::LayerPictureCache::shared().waitForPrefetch();
    budget.setTotal(0);
    QImage image(scene.frameSize(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> costs;
    QList<int> const order = scene.getLogicalLayerIndices();
    for (int const frame : frames) {
        image.fill(Qt::transparent);
        double const start = BenchProcess::threadCpuSeconds();
        QPainter painter(&image);
        for (auto it = order.crbegin(); it != order.crend(); ++it) {
            auto const* layer = qobject_cast<Model::VisualLayer const*>(scene.layer(*it).get());
            if (layer && layer->isVisible())
                layer->draw(frame, &painter, image.rect());
        }
        painter.end();
        costs.push_back(BenchProcess::threadCpuSeconds() - start);
    }
    budget.setTotal(total);
    return BenchProcess::median(costs);
}

} // namespace FrameCost
