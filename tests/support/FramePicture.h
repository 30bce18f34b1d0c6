#pragma once

#include "TestSupport.h"

#include "display/FrameDisplay.h"
#include "rendering/LayerPictureCache.h"
#include "scene/Scene.h"

#include <QImage>
#include <QObject>
#include <QPainter>

#include <functional>
#include <map>
#include <memory>

namespace TestSupport {

// The view a scene is drawn through in a test, kept as a view keeps its
// display for as long as the scene lives: what it composed is reused until
// the scene announces a change, as on screen.
inline Model::FrameDisplay& displayOf(Model::Scene const& scene)
{
    static std::map<Model::Scene const*, std::unique_ptr<Model::FrameDisplay>> displays;
    std::unique_ptr<Model::FrameDisplay>& display = displays[&scene];
    if (!display) {
        display = std::make_unique<Model::FrameDisplay>(scene, false);
        QObject::connect(&scene, &QObject::destroyed, [&scene] { displays.erase(&scene); });
    }
    return *display;
}

// Draws through the display, again as the cache's workers make what it
// waits for, until it shows that (a frame scrubbed to) rather than what
// stands in for it.
inline void drawOnceMade(Model::FrameDisplay const& display, Model::LayerPictureCache& cache,
                         std::function<void()> const& draw)
{
    draw();
    for (int look = 0; look < 100 && display.showsCoarser(); ++look) {
        cache.waitForPrefetch();
        deliverPostedEvents();
        draw();
    }
}

// The scene's active frame as a view draws it once the workers made it, on
// transparency, without anything the canvas lays over it (a floating
// selection, handles).
inline QImage framePicture(Model::Scene* scene)
{
    QImage image(scene->frameSize(), QImage::Format_ARGB32_Premultiplied);
    scene->updateCachedFramePixmap(true);
    Model::FrameDisplay& display = displayOf(*scene);
    drawOnceMade(display, Model::LayerPictureCache::shared(), [&] {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        display.draw(&painter, image.rect());
    });
    return image;
}

} // namespace TestSupport
