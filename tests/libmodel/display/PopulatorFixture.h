#pragma once

// A scene of picture layers and a canvas display over a cache of its own
// whose workers wait at a gate: every picture asked for is still pending
// when it is counted, and once the gate opens the frames whose pictures
// were made are the frames asked for.
#include "TestSupport.h"
#include "WorkerGate.h"

#include "display/FrameDisplay.h"
#include "display/FrameRecipe.h"
#include "display/PicturePopulator.h"
#include "display/PlaybackPlan.h"
#include "display/PlayLevel.h"
#include "display/StepHold.h"
#include "drawings/ImageDrawing.h"
#include "memory/MemoryBudget.h"
#include "rendering/LayerPictureCache.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"
#include "scene/Scene.h"
#include "scene/StrokeLayer.h"
#include "scene/VisualLayer.h"
#include "settings/BacklightSettings.h"
#include "strokes/BitmapStroke.h"
#include "workers/ThreadPriority.h"
#include "workers/ThreadTime.h"

#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

Q_DECLARE_METATYPE(Model::PlaybackPlan)

namespace PopulatorFixture {

inline QSize const FrameSize(16, 12);
inline constexpr int Frames = 12;
inline constexpr int Layers = 3;
// Frames whose pixels, not the cache's record of each picture, are what
// the cache holds, at level 4 too.
inline QSize const RoomyFrame(160, 120);

// Every layer has its own picture at every frame: no two requests are alike.
inline void addLayers(Model::Scene& scene, int frames = Frames, QSize const& size = FrameSize)
{
    scene.setFrameSize(size, KW::FitMode::FitModeKeepAspect, nullptr);
    for (int l = 0; l < Layers; ++l) {
        auto reference = std::make_shared<Model::ReferenceLayer>(size, nullptr);
        reference->frames().clear();
        for (int frame = 1; frame <= frames; ++frame) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(frame * 20 % 256, l * 80, 40));
            reference->frames().append(std::make_shared<Model::LayerItem>(
                Model::LayerItem::Original, QUuid::createUuid(),
                std::make_shared<Model::ImageDrawing>(image)));
        }
        scene.addLayer(reference, 0);
    }
    scene.setFrameRange(1, frames, 1, 0);
}

// A stroke layer on top with a block of ink at every frame, seen through
// the light table three frames before and three after the active one (its
// first setting as the program resets it): its pictures at each step away
// from the ends, the frame's own and the light table's.
inline constexpr int LightTablePictures = 7;

inline void addLightTable(Model::Scene& scene)
{
    auto strokes = std::make_shared<Model::StrokeLayer>(QColor(0, 0, 200), FrameSize, nullptr);
    for (int frame = 1; frame <= Frames; ++frame) {
        if (frame > 1)
            strokes->insertBlankFrameAfter(frame - 1);
        QRect const block(frame % 8, 2 + frame % 5, 6, 4);
        QImage coverage(block.size(), QImage::Format_Alpha8);
        coverage.fill(QColor(0, 0, 0, 255));
        strokes->appendStroke(frame, std::make_unique<Model::BitmapStroke>(coverage, block));
    }
    scene.addLayer(strokes, 0);
    Model::BacklightSettings settings;
    settings.resetSettingA();
    settings.enabled = true;
    scene.setBacklightSettings(settings);
}

// What the view shows: the current frame alone, or with the light table
// under it as the canvas draws it (whole).
inline QImage drawCurrentFrame(Model::FrameDisplay& display, int level, bool whole = false)
{
    QImage image(FrameSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(1.0 / level, 1.0 / level);
    if (whole)
        display.draw(&painter, QRect(QPoint(), FrameSize));
    else
        display.drawOnlyCurrentFrame(&painter, QRect(QPoint(), FrameSize));
    painter.end();
    return image;
}

// The first frame a canvas shows of the scene, once the workers made it
// (a stand-in shows until then), the workers free to.
inline QImage showFirstFrame(Model::FrameDisplay& canvas, Model::LayerPictureCache& cache,
                             int level, bool whole = false)
{
    QImage shown = drawCurrentFrame(canvas, level, whole);
    for (int look = 0; look < 100 && canvas.showsCoarser(); ++look) {
        cache.waitForPrefetch();
        TestSupport::deliverPostedEvents();
        shown = drawCurrentFrame(canvas, level, whole);
    }
    return shown;
}

// The light table alone, as the canvas draws it under a frame moved off
// the pegs.
inline QImage drawLightTable(Model::FrameDisplay& display)
{
    QImage image(FrameSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    display.drawOnlyBackLight(&painter, QRect(QPoint(), FrameSize));
    painter.end();
    return image;
}

// The frame (or with lightTableAlone its light table) as a display of it
// shows it, from a cache of its own with room for everything, once the
// workers made what it waits for (a scrubbed frame).
inline QImage freshFrame(Model::Scene const& scene, bool lightTableAlone = false)
{
    Model::LayerPictureCache cache(qint64(64) << 20, 1);
    Model::FrameDisplay fresh(scene, false, cache);
    return lightTableAlone ? drawLightTable(fresh) : showFirstFrame(fresh, cache, 1, true);
}

inline void step(Model::Scene& scene, int frame)
{
    scene.setActiveFrameAndLayer(frame, scene.activeLayerIdx(), Model::Scene::KeepWithinDrawnFrames);
}

// The canvas's display of the scene, in a cache of its own with one worker
// (or so many) and room for so many frames of the view's level, its step
// clock the test's: the first frame shown at the level and the workers
// done, with what made asks of them besides, then held at a gate.
struct HeldCanvas
{
    HeldCanvas(Model::Scene& scene, int frames, int level,
               std::function<void(Model::LayerPictureCache&)> const& made = {}, int workers = 1)
        : cache(frames * qint64(FrameSize.width()) * FrameSize.height() * 4 * (Layers + 1), workers)
        , canvas(scene, true, cache)
    {
        canvas.setStepClock([this] { return now; });
        showFirstFrame(canvas, cache, level, true);
        if (made)
            made(cache);
        cache.waitForPrefetch();
        cache.setMakeHookForTesting([this] { gate.pass(); });
    }
    ~HeldCanvas()
    {
        gate.open();
        cache.waitForPrefetch();
        cache.setMakeHookForTesting({});
    }

    Model::LayerPictureCache cache;
    Model::FrameDisplay canvas;
    WorkerGate gate;
    qint64 now = 0;
};

// Ticks a period apart until the populator puts the frame due on screen
// (two seconds at most): how long the frame on screen stayed, or -1.
inline qint64 holdFrom(Model::PicturePopulator& populator, qint64& now, int& due, int onScreen)
{
    Model::PlaybackPlan const& plan = populator.plan();
    qint64 const period = qint64(1000.0 / plan.frameRate());
    qint64 const from = now;
    while (now - from <= 2000) {
        now += period;
        due = plan.frameAfter(due, 1);
        if (populator.frameToShow(due, 1, onScreen) == due)
            return now - from;
    }
    return -1;
}

} // namespace PopulatorFixture
