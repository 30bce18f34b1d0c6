#include "display/StrokeBackdrop.h"

#include "rendering/AreaReduction.h"
#include "scene/Scene.h"

#include <QPainter>

#include <utility>

namespace Model {

StrokeBackdrop::StrokeBackdrop(Scene const& scene, LayerPictureCache& cache, QObject* context,
                               View view)
    : m_scene(scene)
    , m_cache(cache)
    , m_view(std::move(view))
    , m_full(cache, context, m_view.askNow, 0)
{
}

void StrokeBackdrop::paint(QPainter* painter, QRect const& rect, int frame, int level,
                           VisualLayer const* current)
{
    if (!m_made || m_frame != frame || m_level != level || m_current != current)
        compose(frame, level, current);
    // Over whatever lies under it (the light table), as the layers are.
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_picture.paint(painter, rect);
    painter->restore();
}

void StrokeBackdrop::compose(int frame, int level, VisualLayer const* current)
{
    bool const again = m_full.isAsked(frame, level) && m_current == current;
    m_full.stopNews();
    if (!again)
        m_full.forget();
    m_frame = frame;
    m_level = level;
    m_current = current;
    m_made = true;
    FrameRecipe::Parts parts = FrameRecipe(m_scene).shownLayerParts(frame, current);
    parts.removeIf([current](auto const& part) { return part.first == current; });
    m_request = parts.isEmpty() ? std::nullopt : FrameRecipe::frameRequest(parts, frame, level);
    if (!m_request) {
        QRect area;
        for (auto const& [layer, part] : std::as_const(parts))
            area |= AreaReduction::levelRect(part, level);
        m_layerBytes = m_view.paintParts(m_picture, parts, frame, level, area);
        return;
    }
    // Blended in the cache: the next stroke on the frame finds it there
    // while the budget keeps it. Where the caches could not keep a few
    // frames that large, the workers make it, and the stroke begins over it
    // coarser: a 4K frame's pictures made here held its first repaint for
    // a second.
    LayerPicture picture = m_cache.find(*m_request);
    int shown = level;
    int const coarse = picture.isNull() && !again ? m_view.coarseLevel(parts, level) : level;
    std::optional<LayerPictureCache::Request> const coarseRequest =
        coarse > level ? FrameRecipe::frameRequest(parts, frame, coarse) : std::nullopt;
    if (coarseRequest) {
        auto const made = [this, wanted = *m_request] {
            if (m_cache.find(wanted).isNull())
                return;
            m_full.stopNews();
            m_made = false;
            m_view.madeFull();
        };
        m_full.ask(frame, level, FrameRecipe::withLayers(*m_request), made);
        picture = m_cache.take(*coarseRequest);
        shown = coarse;
    } else if (picture.isNull()) {
        picture = m_cache.take(*m_request);
    }
    m_picture.adopt(shown, picture.frameArea(), picture.frameImage());
    m_layerBytes = picture.layerBytes();
}

std::optional<StrokeBackdrop::Landing> StrokeBackdrop::land(FrameRecipe::Parts const& parts,
                                                             int frame, int level,
                                                             VisualLayer const* current)
{
    // Used once at most: whatever is shown next, the stroke is over.
    std::optional<LayerPictureCache::Request> const request = std::exchange(m_request, std::nullopt);
    Landing landing{std::move(m_picture), m_layerBytes};
    bool const same = m_frame == frame && m_level == level && m_current == current;
    release();
    // The layer drawn on is the frame's top one; the backdrop holds the
    // others as long as their frame is the one it was made of.
    if (!request || !same || !current || parts.isEmpty() || parts.last().first != current)
        return std::nullopt;
    FrameRecipe::Parts others = parts;
    others.removeLast();
    std::optional<LayerPictureCache::Request> const under =
        others.isEmpty() ? std::nullopt : FrameRecipe::frameRequest(others, frame, level);
    if (!under || !LayerPictureCache::samePicture(*under, *request))
        return std::nullopt;
    if (landing.picture.level() != level) {
        if (LayerPicture const full = m_cache.find(*request); !full.isNull())
            landing.picture.adopt(level, full.frameArea(), full.frameImage());
    }
    return landing;
}

void StrokeBackdrop::release()
{
    m_full.stopNews();
    m_full.forget();
    m_picture = FramePicture();
    m_frame = -1;
    m_level = 0;
    m_current = nullptr;
    m_made = false;
    m_request.reset();
    m_layerBytes = 0;
}

} // namespace Model
