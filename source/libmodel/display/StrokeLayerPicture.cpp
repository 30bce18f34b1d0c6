#include "display/StrokeLayerPicture.h"

#include "display/FrameRecipe.h"
#include "scene/Scene.h"

#include <QPainter>
#include <QRegion>

#include <utility>

namespace Model {

namespace {

// How many times the workers are asked again for the picture where the
// cache let it go before the stroke had it; past that the stroke goes on
// without it, the frame as shown before standing in.
constexpr int maximumAsksAgain = 2;

} // namespace

StrokeLayerPicture::StrokeLayerPicture(Scene const& scene, LayerPictureCache& cache,
                                       QObject* context, std::function<void()> made,
                                       std::function<LayerPicture(LayerPictureCache::Request const&)> held)
    : m_scene(scene)
    , m_cache(cache)
    , m_made(std::move(made))
    , m_held(std::move(held))
    , m_wait(
          cache, context,
          [this](BoundedAsk::Requests const& requests) {
              if (m_client == 0)
                  m_client = m_cache.addClient();
              m_cache.ask(m_client, LayerPictureCache::NeededNow, requests);
          },
          maximumAsksAgain)
{
}

StrokeLayerPicture::~StrokeLayerPicture()
{
    m_wait.stopNews();
    if (m_client != 0)
        m_cache.removeClient(m_client);
}

StrokeLayerPicture::Shown StrokeLayerPicture::look(int frame, int level, VisualLayer const* current)
{
    if (!m_looked || m_frame != frame || m_level != level || m_current != current)
        make(frame, level, current);
    return m_shown;
}

void StrokeLayerPicture::paint(QPainter* painter, QRect const& rect, QRect const& live) const
{
    if (m_shown != Shown::Kept)
        return;
    QRegion const kept = QRegion(rect).subtracted(QRegion(live));
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (QRect const& part : kept)
        m_picture.paint(painter, part);
    painter->restore();
}

FramePicture const& StrokeLayerPicture::kept(int frame, int level, VisualLayer const* current) const
{
    static FramePicture const none;
    return m_shown == Shown::Kept && m_frame == frame && m_level == level && m_current == current
               ? m_picture
               : none;
}

void StrokeLayerPicture::make(int frame, int level, VisualLayer const* current)
{
    m_frame = frame;
    m_level = level;
    m_current = current;
    m_looked = true;
    m_picture = FramePicture();
    FrameRecipe::Parts parts = FrameRecipe(m_scene).shownLayerParts(frame, current);
    parts.removeIf([current](auto const& part) { return part.first != current; });
    std::optional<LayerPictureCache::Request> const request =
        parts.isEmpty() ? std::nullopt : FrameRecipe::frameRequest(parts, frame, level);
    // The same picture as the workers were asked for: an edit meanwhile
    // asks anew.
    bool const again = request && m_asked && m_wait.isAsked(frame, level)
                       && LayerPictureCache::samePicture(*m_asked, *request);
    if (!again) {
        m_wait.stopNews();
        m_wait.forget();
        m_asked.reset();
    }
    // Nothing of the layer shows but the stroke.
    if (parts.isEmpty()) {
        m_shown = Shown::Kept;
        m_picture.reset(level, QRect());
        return;
    }
    if (!request) {
        m_shown = Shown::Live;
        return;
    }
    // Where the frame was shown, the workers made the layer's picture at
    // the level for it, as a rule.
    LayerPicture picture = m_cache.find(*request);
    // Held for the wait, or for one of the view's, where the cache keeps
    // none so large: made again here, it was decoded on the GUI thread.
    if (picture.isNull())
        picture = m_wait.found(*request);
    if (picture.isNull() && m_held)
        picture = m_held(*request);
    if (!picture.isNull()) {
        m_wait.stopNews();
        m_shown = Shown::Kept;
        m_picture.adopt(level, picture.frameArea(), picture.frameImage());
        return;
    }
    m_shown = Shown::Awaited;
    QList<LayerPictureCache::Request> const asked = FrameRecipe::withLayers(*request);
    if (again) {
        // Let go once the workers were done: asked again a few times, then
        // the stroke does without it.
        m_wait.awaitsAgain(asked);
        return;
    }
    m_asked = request;
    m_wait.ask(frame, level, asked, [this, wanted = *request] {
        if (m_cache.find(wanted).isNull() && m_cache.pending() > 0)
            return;
        m_looked = false;
        m_made();
    });
}

void StrokeLayerPicture::release()
{
    m_wait.stopNews();
    m_wait.forget();
    m_asked.reset();
    m_picture = FramePicture();
    m_frame = -1;
    m_level = 0;
    m_current = nullptr;
    m_looked = false;
    m_shown = Shown::Live;
}

} // namespace Model
