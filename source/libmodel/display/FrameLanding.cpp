#include "display/FrameLanding.h"

#include "display/StrokeBackdrop.h"
#include "display/StrokeLayerPicture.h"
#include "rendering/AreaReduction.h"
#include "scene/DrawLayer.h"
#include "scene/Scene.h"
#include "scene/VisualLayer.h"

#include <QPainter>

#include <algorithm>
#include <optional>
#include <utility>

namespace Model {

FrameLanding::FrameLanding(Scene const& scene, LayerPictureCache& cache, StrokeBackdrop& backdrop,
                           StrokeLayerPicture& layerBefore, View view)
    : m_scene(scene)
    , m_cache(cache)
    , m_backdrop(backdrop)
    , m_layerBefore(layerBefore)
    , m_view(std::move(view))
    , m_pieces(scene)
{
}

VisualLayer const* FrameLanding::currentLayer() const
{
    return qobject_cast<VisualLayer const*>(m_scene.layer(m_scene.activeLayerIdx()).get());
}

void FrameLanding::strokeActive(LevelComposite const& composite, int level, bool active)
{
    m_editComing = false;
    if (active)
        m_pieces.begin(composite, m_scene.shownFrame(), level);
    else
        m_pieces.ended(composite, qobject_cast<DrawLayer const*>(currentLayer()), m_scene.shownFrame());
}

void FrameLanding::drawingToChange(LevelComposite const& composite, int level, int layer, int frame,
                                   QRect const& extent)
{
    // The frame on screen must show the layer as it is: not where a
    // change is still to be shown, but for a landing's pieces.
    if (layer != m_scene.activeLayerIdx() || frame != m_scene.shownFrame() || m_scene.hasActiveStroke()
        || (composite.currentStale && composite.current.patches() == 0)) {
        m_pieces.release();
        m_editComing = false;
        return;
    }
    m_editComing = true;
    m_pieces.editComing(composite, qobject_cast<DrawLayer const*>(currentLayer()), frame, level, extent);
}

bool FrameLanding::landStroke(LevelComposite& composite, int frame, int level,
                              FrameRecipe::Parts const& parts,
                              LayerPictureCache::Request const& request)
{
    if (m_scene.hasActiveStroke())
        return false;
    VisualLayer const* current = currentLayer();
    std::optional<StrokeBackdrop::Landing> landing =
        m_backdrop.land(parts, frame, level, current);
    // The frame kept blended costs nothing to show.
    if (!landing || !m_cache.find(request).isNull())
        return false;
    // The frame stays as the landing left it until the workers made it
    // whole, which shows once they made it, as a step's does: the pieces of
    // one stroke after another do not pile up.
    auto const landed = [&](int shown, qint64 bytes) {
        showLanded(composite, frame, level, parts, request, shown, bytes);
        return true;
    };
    // Where the frame shown as the stroke began is this one at the level,
    // only the stroke's extent changes.
    if (qint64 bytes = 0;
        m_pieces.land(composite, frame, level, parts, landing->picture, &bytes))
        return landed(level, landing->layerBytes + bytes);
    // Else what the stroke was drawn over stands in for the frame until the
    // workers make it, changed over the stroke's extent alone: made whole,
    // the frame decoded its pictures on the GUI thread where the stroke
    // began on a frame not yet shown, and the layer drawn on was made whole
    // there where the backdrop was made but the frame on screen had changed
    // since the stroke began (the pen pressed again as a stroke ended).
    int standInLevel = level;
    if (qint64 bytes = 0; m_pieces.standIn(composite, frame, level, parts,
                                           m_layerBefore.kept(frame, level, current), &standInLevel, &bytes))
        return landed(standInLevel, bytes);
    bool const onScreen = composite.currentFrame == frame && composite.current.isMade();
    FramePicture backdrop = std::move(landing->picture);
    // Else the frame as shown before the stroke stands in for it: the
    // layer drawn on, painted over it, hides the layer as it was but where
    // the stroke erased.
    bool const standIn = !backdrop.isMade();
    if (standIn) {
        if (!onScreen)
            return false;
        backdrop = std::move(composite.current);
    }
    int const shown = backdrop.level();
    composite.currentInk = FrameRecipe::inkOf(parts);
    QRect const area = AreaReduction::levelRect(composite.currentInk, shown);
    bool const within = backdrop.area() == area;
    // Over the whole frame (pictures under the drawing, as a rule) the
    // backdrop's own pixels are drawn on: a frame's worth of fresh memory
    // costs more than the layer, the system clearing each page under a
    // tight limit.
    if (within)
        composite.current = std::move(backdrop);
    else
        composite.current.reset(shown, area, backdrop.area());
    composite.currentMadeOf = {};
    qint64 bytes = landing->layerBytes;
    QPainter painter;
    if (composite.current.begin(painter)) {
        if (!within) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            backdrop.paintPixels(&painter, backdrop.area());
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        bytes += std::max<qint64>(
            0, m_view.paintLayer(painter, *current, frame, parts.last().second, shown));
        painter.end();
    }
    m_view.endHold();
    composite.currentFrame = frame;
    composite.frameStale = true;
    composite.coarseLevel = shown;
    m_view.shown(frame, level,
                 bytes + composite.current.area().width() * qint64(4) * composite.current.area().height());
    composite.currentCoarse = standIn || shown != level;
    composite.currentStale = composite.currentCoarse;
    if (!composite.currentCoarse)
        return true;
    // Under a backdrop the workers had not made at the view's level yet,
    // the frame stays as it is until they make it, as a step's coarse one
    // does.
    m_view.awaitWorkers(composite, request, frame, level, shown);
    return true;
}

void FrameLanding::showLanded(LevelComposite& composite, int frame, int level,
                              FrameRecipe::Parts const& parts,
                              LayerPictureCache::Request const& request, int shown, qint64 bytes)
{
    composite.currentFrame = frame;
    composite.currentMadeOf = {};
    composite.currentInk = FrameRecipe::inkOf(parts);
    composite.frameStale = true;
    composite.currentStale = true;
    m_view.shown(frame, level, bytes);
    m_view.awaitWorkers(composite, request, frame, level, shown);
}

bool FrameLanding::landEdit(LevelComposite& composite, int frame, int level,
                            FrameRecipe::Parts const& parts,
                            LayerPictureCache::Request const& request)
{
    // Once, for an edit told of, not a stroke's landing.
    if (!std::exchange(m_editComing, false) || m_scene.hasActiveStroke() || composite.currentFrame != frame
        || !composite.current.isMade() || !m_cache.find(request).isNull())
        return false;
    int shown = level;
    qint64 bytes = 0;
    if (!m_pieces.standIn(composite, frame, level, parts, FramePicture(), &shown, &bytes))
        return false;
    showLanded(composite, frame, level, parts, request, shown, bytes);
    return true;
}

} // namespace Model
