#include "display/StrokeLayerPicture.h"

#include "display/FrameRecipe.h"
#include "scene/Scene.h"

#include <QPainter>
#include <QRegion>

namespace Model {

StrokeLayerPicture::StrokeLayerPicture(Scene const& scene, LayerPictureCache& cache)
    : m_scene(scene)
    , m_cache(cache)
{
}

bool StrokeLayerPicture::paint(QPainter* painter, QRect const& rect, QRect const& live, int frame,
                               int level, VisualLayer const* current)
{
    if (!m_made || m_frame != frame || m_level != level || m_current != current)
        make(frame, level, current);
    if (!m_cached)
        return false;
    QRegion const kept = QRegion(rect).subtracted(QRegion(live));
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (QRect const& part : kept)
        m_picture.paint(painter, part);
    painter->restore();
    return true;
}

void StrokeLayerPicture::make(int frame, int level, VisualLayer const* current)
{
    m_frame = frame;
    m_level = level;
    m_current = current;
    m_made = true;
    m_picture = FramePicture();
    FrameRecipe::Parts parts = FrameRecipe(m_scene).shownLayerParts(frame, current);
    parts.removeIf([current](auto const& part) { return part.first != current; });
    std::optional<LayerPictureCache::Request> const request =
        parts.isEmpty() ? std::nullopt : FrameRecipe::frameRequest(parts, frame, level);
    // Nothing of the layer shows but the stroke.
    m_cached = parts.isEmpty() || request;
    if (!request)
        return;
    // Where the frame was shown, the workers made the layer's picture at
    // the level for it, as a rule.
    LayerPicture picture = m_cache.find(*request);
    if (picture.isNull())
        picture = m_cache.take(*request);
    m_cached = !picture.isNull();
    if (m_cached)
        m_picture.adopt(level, picture.frameArea(), picture.frameImage());
}

void StrokeLayerPicture::release()
{
    m_picture = FramePicture();
    m_frame = -1;
    m_level = 0;
    m_current = nullptr;
    m_made = false;
    m_cached = false;
}

} // namespace Model
