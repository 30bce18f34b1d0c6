#include "display/LightTable.h"

#include "display/BoundedAsk.h"
#include "display/FrameRecipe.h"
#include "rendering/AreaReduction.h"
#include "rendering/FrameComposition.h"
#include "scene/StrokeLayer.h"
#include "scene/VisualLayer.h"

#include <QPainter>

#include <cstdlib>
#include <memory>
#include <utility>

namespace Model {

LightTable::LightTable(Scene const& scene, LayerPictureCache& cache, QObject* context, View view)
    : m_scene(scene)
    , m_cache(cache)
    , m_view(std::move(view))
    , m_wait(
          cache, context,
          [this](BacklightWait::Requests const& requests) {
              m_view.askNow(FrameRecipe::withLayers(requests));
          },
          [this] { m_view.frameMade(); })
{
}

VisualLayer const* LightTable::currentLayer() const
{
    return qobject_cast<VisualLayer const*>(m_scene.layer(m_scene.activeLayerIdx()).get());
}

QList<LightTable::Part> LightTable::parts(QRect* area) const
{
    BacklightSettings const settings = m_scene.backlightSettings();
    if (!settings.enabled)
        return {};
    // Only stroke layers show through the light table; pictures never do.
    QList<StrokeLayer const*> layers;
    if (settings.inUse().layers == BacklightSetting::BacklightVisibleLayers) {
        QList<int> const order = m_scene.getLogicalLayerIndices();
        for (auto it = order.crbegin(); it != order.crend(); ++it) {
            auto const* visual = qobject_cast<VisualLayer const*>(m_scene.layer(*it).get());
            if (visual && FrameRecipe::shows(*visual)) {
                if (auto const* strokes = qobject_cast<StrokeLayer const*>(visual))
                    layers.append(strokes);
            }
        }
    } else if (auto const* strokes = qobject_cast<StrokeLayer const*>(currentLayer())) {
        layers.append(strokes);
    }
    if (layers.isEmpty())
        return {};

    QList<Part> parts;
    QRect const rect(QPoint(0, 0), m_scene.frameSize());
    int const last = m_scene.maximumFrameNumber();
    for (Scene::BacklightFrame const& record : m_scene.backlightFrames()) {
        if (record.frame < 1 || record.frame > last)
            continue;
        // A neighbour moved off the pegs is seen where it lies on the pegs.
        QTransform const transform = m_scene.offPegsTransform(record.frame, nullptr).inverted();
        for (StrokeLayer const* layer : std::as_const(layers)) {
            if (QRect const part = FrameRecipe::inkedPart(*layer, record.frame, rect);
                !part.isEmpty()) {
                parts.append({record, transform, layer, part});
                if (area)
                    *area |= FrameRecipe::paintedArea(transform, part, rect);
            }
        }
    }
    return parts;
}

std::optional<LayerPictureCache::Request> LightTable::whole(QList<Part> const& parts, int level) const
{
    QList<FrameComposition::Layer> layers;
    for (Part const& part : parts) {
        // A neighbour off the pegs lies elsewhere than the layers of a frame.
        if (!part.transform.isIdentity())
            return std::nullopt;
        std::optional<FrameComposition::Layer> cached = FrameRecipe::cachedPart(
            *part.layer, part.record.frame, part.part, level, 1.0, &part.record);
        if (!cached)
            return std::nullopt;
        if (!cached->request.isNull())
            layers.append(std::move(*cached));
    }
    if (layers.isEmpty())
        return std::nullopt;
    LayerPictureCache::Request request;
    request.level = level;
    request.frame = std::make_shared<FrameComposition const>(level, std::move(layers));
    // One the cache would never keep is neither held nor shown once made:
    // its layer pictures, which it may, are.
    if (BoundedAsk::keptBytes({request}) > m_cache.budget() / 2)
        return std::nullopt;
    return request;
}

LightTable::Requests LightTable::requests(int level) const
{
    QList<Part> const parts = this->parts(nullptr);
    if (std::optional<LayerPictureCache::Request> const one = whole(parts, level))
        return {*one};
    QList<LayerPictureCache::Request> requests;
    for (Part const& part : parts) {
        std::optional<FrameComposition::Layer> const cached = FrameRecipe::cachedPart(
            *part.layer, part.record.frame, part.part, level, 1.0, &part.record);
        if (cached && !cached->request.isNull())
            requests.append(cached->request);
    }
    return requests;
}

bool LightTable::update(LevelComposite& composite, int view, bool fromWorkers)
{
    int const level = composite.picturesLevel(view);
    // Turning the light table on over a 4K frame had the GUI thread make its
    // drawings' pictures at full size for more than a second, and one a
    // stroke begins over held it a good part of that, with room as where
    // memory is short. A coarse step's light table is the workers' too: at
    // a fraction of the cost, it still held the GUI thread on every step of
    // a crowded machine.
    if (Requests const requests = fromWorkers ? this->requests(level) : Requests(); !requests.isEmpty()) {
        switch (m_wait.look(m_scene.shownFrame(), level, requests,
                            [this, &composite, level] { return compose(composite, level, true); })) {
        case BacklightWait::Turn::Painted:
            return true;
        case BacklightWait::Turn::Awaited:
            return false;
        case BacklightWait::Turn::MakeHere:
            break;
        }
    }
    compose(composite, level);
    return true;
}

void LightTable::showScaled(std::map<int, LevelComposite>& composites, int view, int level)
{
    LevelComposite& composite = composites[view];
    QSize const size = m_scene.frameSize();
    FramePicture const* shown = nullptr;
    if (composite.backlightFrameSize == size) {
        shown = &composite.backlight;
    } else {
        int nearest = 0;
        for (auto const& [other, pictures] : composites) {
            if (other == view || pictures.backlightFrameSize != size
                || pictures.backlight.area().isEmpty())
                continue;
            if (!shown || std::abs(other - view) < std::abs(nearest - view)) {
                shown = &pictures.backlight;
                nearest = other;
            }
        }
    }
    // Painted at its own level: a copy scaled to this one cost a light
    // table's blend on every step the workers were still at it.
    FramePicture kept = shown ? *shown : FramePicture();
    if (!shown)
        kept.reset(level, QRect());
    composite.backlight = std::move(kept);
    composite.backlightFrameSize = size;
}

bool LightTable::compose(LevelComposite& composite, int level, bool keptOnly)
{
    FramePicture const before = keptOnly ? composite.backlight : FramePicture();
    // What each neighbour paints, and where, before any pixel is made.
    QRect area;
    QList<Part> const parts = this->parts(&area);
    // Blended whole by a worker, as a rule: the view only shows it.
    if (std::optional<LayerPictureCache::Request> const one = whole(parts, level)) {
        LayerPicture const picture = keptOnly ? m_view.kept(*one) : m_cache.take(*one);
        if (keptOnly && picture.isNull())
            return false;
        composite.backlight.adopt(level, picture.frameArea(), picture.frameImage());
        composite.backlightStale = false;
        composite.backlightFrameSize = m_scene.frameSize();
        return true;
    }
    QRect const rect(QPoint(0, 0), m_scene.frameSize());
    QRect levelArea = AreaReduction::levelRect(area, level);
    // A move by part of a block spreads over the blocks beside it.
    if (level > 1 && !levelArea.isEmpty())
        levelArea = levelArea.adjusted(-1, -1, 1, 1) & AreaReduction::levelRect(rect, level);
    composite.backlight.reset(level, levelArea);
    QPainter painter;
    if (!parts.isEmpty() && composite.backlight.begin(painter)) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        QTransform const base = painter.transform();
        QTransform const up = QTransform::fromScale(level, level);
        QTransform const down = QTransform::fromScale(1.0 / level, 1.0 / level);
        for (Part const& part : parts) {
            painter.setTransform(level == 1 ? part.transform * base
                                            : up * part.transform * down * base);
            if (m_view.paintLayer(painter, *part.layer, part.record, part.part, level, keptOnly) < 0) {
                painter.end();
                composite.backlight = before;
                return false;
            }
        }
    }
    composite.backlightStale = false;
    composite.backlightFrameSize = m_scene.frameSize();
    return true;
}

} // namespace Model
