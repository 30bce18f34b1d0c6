#pragma once

#include "display/BacklightWait.h"
#include "display/LevelComposite.h"
#include "rendering/LayerPictureCache.h"
#include "scene/Scene.h"

#include <QList>
#include <QRect>
#include <QTransform>

#include <functional>
#include <map>
#include <optional>

class QObject;
class QPainter;

namespace Model {

class StrokeLayer;
class VisualLayer;

// The light table a view shows under the active frame: its neighbours'
// drawings, in the light table's colours where they lie on the pegs, as
// one picture the workers blend where the cache keeps it, else from their
// layer pictures. Where memory is short the canvas's is made of the
// workers' pictures (BacklightWait), the light table of before staying on
// screen meanwhile. Lives on the GUI thread.
class LightTable
{
public:
    using Requests = QList<LayerPictureCache::Request>;
    // What the view that owns it does for it.
    struct View
    {
        // Paints the layer's part (frame pixels) of a neighbour frame into
        // a picture of the level in the light table's colours; returns the
        // bytes of the layer picture it painted from. With keptOnly, only
        // a picture the cache keeps: -1, painting nothing, where it does
        // not.
        std::function<qint64(QPainter&, VisualLayer const&, Scene::BacklightFrame const&, QRect const& part,
                             int level, bool keptOnly)>
            paintLayer;
        // A picture the view holds for a wait since a worker made it, or
        // the cache keeps; null where neither.
        std::function<LayerPicture(LayerPictureCache::Request const&)> kept;
        // Has the workers make the pictures before anything else the view
        // asked for.
        std::function<void(Requests const&)> askNow;
        // The pictures awaited may be made: the view is to look again.
        std::function<void()> frameMade;
    };

    // The workers' news comes on context's thread.
    LightTable(Scene const& scene, LayerPictureCache& cache, QObject* context, View view);
    LightTable(LightTable const&) = delete;
    LightTable& operator=(LightTable const&) = delete;

    // What the light table is painted from at the level: one picture the
    // workers blend, or else its layer pictures.
    Requests requests(int level) const;
    // The light table of the composite at the level; with keptOnly only
    // from pictures the cache keeps, and false, leaving the picture as it
    // was, where one is not.
    bool compose(LevelComposite& composite, int level, bool keptOnly = false);
    // The light table of a view's composite at the level of its pictures
    // (view is the view's level), from the workers' pictures where memory
    // is short (fromWorkers: the canvas's, outside a play): false while
    // they make them, the light table of before left as it was.
    bool update(LevelComposite& composite, int view, bool fromWorkers);
    // While the workers make the light table at the level, the composite of
    // the view's level shows one of another level scaled: its own, or where
    // it has none, the one of the level the view was at before a zoom.
    // Dropped, the light table blinked off until they made it.
    void showScaled(std::map<int, LevelComposite>& composites, int view, int level);
    // A picture of the light table awaited, made since it was asked for.
    LayerPicture found(LayerPictureCache::Request const& request) const { return m_wait.found(request); }
    // The light table changed: the next wait asks anew.
    void forget() { m_wait.forget(); }

private:
    // One light table drawing of one layer, and the part of it with ink
    // (frame pixels).
    struct Part
    {
        Scene::BacklightFrame record;
        QTransform transform; // where it lies on the pegs
        StrokeLayer const* layer = nullptr;
        QRect part;
    };

    // The light table's drawings, farthest first; area, when given, gets
    // where they land in the frame.
    QList<Part> parts(QRect* area) const;
    // The light table of the parts at the level as one picture the workers
    // blend, where every part lies on the pegs and the cache makes and
    // keeps it.
    std::optional<LayerPictureCache::Request> whole(QList<Part> const& parts, int level) const;
    VisualLayer const* currentLayer() const;

    Scene const& m_scene;
    LayerPictureCache& m_cache;
    View m_view;
    BacklightWait m_wait;
};

} // namespace Model
