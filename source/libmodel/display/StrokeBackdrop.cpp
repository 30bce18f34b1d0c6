#include "display/StrokeBackdrop.h"

#include "rendering/AreaReduction.h"
#include "scene/Scene.h"

#include <QPainter>

#include <utility>

namespace Model {

namespace {

// How many times the workers are asked again for the backdrop where the
// cache let it go before the stroke had it.
constexpr int maximumAsksAgain = 2;

} // namespace

StrokeBackdrop::StrokeBackdrop(Scene const& scene, LayerPictureCache& cache, QObject* context,
                               View view)
    : m_scene(scene)
    , m_cache(cache)
    , m_view(std::move(view))
    , m_full(cache, context, m_view.askNow, maximumAsksAgain)
{
}

bool StrokeBackdrop::look(int frame, int level, VisualLayer const* current)
{
    if (!m_made || m_frame != frame || m_level != level || m_current != current)
        compose(frame, level, current);
    return m_picture.isMade();
}

void StrokeBackdrop::paint(QPainter* painter, QRect const& rect) const
{
    // Over whatever lies under it (the light table), as the layers are.
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_picture.paint(painter, rect);
    painter->restore();
}

void StrokeBackdrop::compose(int frame, int level, VisualLayer const* current)
{
    FrameRecipe::Parts parts = FrameRecipe(m_scene).shownLayerParts(frame, current);
    parts.removeIf([current](auto const& part) { return part.first == current; });
    std::optional<LayerPictureCache::Request> const request =
        parts.isEmpty() ? std::nullopt : FrameRecipe::frameRequest(parts, frame, level);
    // The same picture as the workers were asked for: an edit meanwhile
    // asks anew.
    bool const again = request && m_request && m_full.isAsked(frame, level)
                       && m_current == current && LayerPictureCache::samePicture(*m_request, *request);
    if (!again) {
        m_full.stopNews();
        m_full.forget();
    }
    m_frame = frame;
    m_level = level;
    m_current = current;
    m_made = true;
    m_request = request;
    if (!m_request) {
        QRect area;
        for (auto const& [layer, part] : std::as_const(parts))
            area |= AreaReduction::levelRect(part, level);
        m_layerBytes = m_view.paintParts(m_picture, parts, frame, level, area);
        return;
    }
    // Blended in the cache: the next stroke on the frame finds it there
    // while the budget keeps it. Where it does not, the workers make it, for
    // every view: a 4K frame's pictures made here held the first repaint for
    // a second, and the reference window's each stroke on the frame it shows.
    LayerPicture picture = found(*m_request);
    int shown = level;
    if (picture.isNull()) {
        // Kept coarser, it shows so meanwhile.
        int const coarse = m_view.coarseLevel(parts, level);
        if (std::optional<LayerPictureCache::Request> const coarseRequest =
                coarse > level ? FrameRecipe::frameRequest(parts, frame, coarse) : std::nullopt) {
            picture = found(*coarseRequest);
            shown = coarse;
        }
        QList<LayerPictureCache::Request> const asked = FrameRecipe::withLayers(*m_request);
        if (again) {
            m_full.awaitsAgain(asked);
        } else {
            m_full.ask(frame, level, asked, [this, wanted = *m_request] {
                if (m_cache.find(wanted).isNull() && m_cache.pending() > 0)
                    return;
                m_made = false;
                m_view.madeFull();
            });
        }
    } else {
        m_full.stopNews();
    }
    if (picture.isNull()) {
        m_picture = FramePicture();
        m_layerBytes = 0;
        return;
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
    // What the wait held goes with it.
    LayerPicture const full = request ? found(*request) : LayerPicture();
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
    if ((!landing.picture.isMade() || landing.picture.level() != level) && !full.isNull()) {
        landing.picture.adopt(level, full.frameArea(), full.frameImage());
        landing.layerBytes = full.layerBytes();
    }
    return landing;
}

LayerPicture StrokeBackdrop::found(LayerPictureCache::Request const& request) const
{
    LayerPicture picture = m_cache.find(request);
    if (picture.isNull())
        picture = m_full.found(request);
    if (picture.isNull() && m_view.held)
        picture = m_view.held(request);
    return picture;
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
