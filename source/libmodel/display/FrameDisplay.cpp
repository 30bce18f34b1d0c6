#include "display/FrameDisplay.h"

#include "display/FrameRecipe.h"
#include "display/PicturePopulator.h"
#include "display/StrokeStandIn.h"
#include "memory/MemoryBudget.h"
#include "rendering/AreaReduction.h"
#include "rendering/FrameComposition.h"
#include "rendering/LayerPictureCache.h"
#include "scene/DrawLayer.h"
#include "scene/StrokeLayer.h"
#include "scene/VisualLayer.h"
#include "strokes/SingleStroke.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace Model {

namespace {

bool isDrawType(int type)
{
    return type == Layer::StrokeLayerType || type == Layer::PaintLayerType;
}

} // namespace

FrameDisplay::FrameDisplay(Scene const& scene, bool readAhead, LayerPictureCache& cache,
                           QObject* parent)
    : QObject(parent)
    , m_scene(scene)
    , m_cache(cache)
    , m_lightTable(scene, cache, this,
                   {[this](QPainter& painter, VisualLayer const& layer, Scene::BacklightFrame const& record,
                           QRect const& part, int level, bool keptOnly) {
                        return paintLayerPart(painter, layer, record.frame, part, level, 1.0,
                                              &record, keptOnly);
                    },
                    [this](LayerPictureCache::Request const& request) { return keptPicture(request); },
                    [this](QList<LayerPictureCache::Request> const& requests) { askNow(requests); },
                    [this] { emit frameMade(); }})
    , m_lassoWait(
          cache, this,
          [this](BacklightWait::Requests const& requests) {
              // Apart from the light table's asks, which would replace them.
              if (m_lassoClient == 0)
                  m_lassoClient = m_cache.addClient();
              m_cache.ask(m_lassoClient, LayerPictureCache::NeededNow, FrameRecipe::withLayers(requests));
          },
          [this] { emit frameMade(); })
    , m_scrubWait(scene, cache, this, m_composites, waitView())
    , m_stepWait(scene, cache, this, m_composites, waitView(), ScrubWait::Lane::Step)
    , m_strokeBackdrop(scene, cache, this,
                       {[this](FramePicture& picture, FrameRecipe::Parts const& parts, int frame,
                               int level, QRect const& area) {
                            return paintParts(picture, parts, frame, level, area);
                        },
                        [this](FrameRecipe::Parts const& parts, int level) {
                            return m_populator ? m_stepThinning.coarseLevel(parts, level) : level;
                        },
                        [this](QList<LayerPictureCache::Request> const& requests) {
                            // Apart from the light table's asks, which
                            // would replace it.
                            if (m_strokeClient == 0)
                                m_strokeClient = m_cache.addClient();
                            m_cache.ask(m_strokeClient, LayerPictureCache::NeededNow, requests);
                        },
                        [this] { emit frameMade(); },
                        [this](LayerPictureCache::Request const& request) {
                            return keptPicture(request);
                        }})
    , m_stepThinning(scene, cache, this, m_stepHold,
                     {[this](int level) { return m_lightTable.requests(level); },
                      [this](int level) { return m_lightTable.compose(m_composites[level], level, true); },
                      [this](QList<LayerPictureCache::Request> const& requests) {
                          askNow(requests);
                      },
                      [this] { ++m_framesComposed; }, [this] { emit frameMade(); }})
    , m_strokeLayer(
          scene, cache, this, [this] { emit frameMade(); },
          [this](LayerPictureCache::Request const& request) { return keptPicture(request); })
    , m_landing(scene, cache, m_strokeBackdrop, m_strokeLayer,
                {[this](QPainter& painter, VisualLayer const& layer, int frame, QRect const& part,
                        int level) {
                     return paintLayerPart(painter, layer, frame, part, level, 1.0, nullptr);
                 },
                 [this](int frame, int level, qint64 bytes) {
                     ++m_framesComposed;
                     if (m_populator)
                         m_populator->shown(frame, level, bytes);
                 },
                 [this](Composite& composite, LayerPictureCache::Request const& request, int frame,
                        int level, int shownLevel) {
                     m_standIn.awaitWorkers(composite, request, frame, level, shownLevel);
                 },
                 [this] { m_stepHold.end(); }})
    , m_standIn(scene, cache, m_stepHold, m_stepThinning)
{
    connect(&scene, &Scene::picturesChanged, this, &FrameDisplay::picturesChanged);
    connect(&scene, &Scene::rectChanged, this, [this](QRect rect) { m_landing.changed(rect); });
    connect(&scene, &Scene::drawingToChange, this, [this](int layer, int frame, QRect extent) {
        m_landing.drawingToChange(m_composites[m_level], m_level, layer, frame, extent);
    });
    connect(&scene, &Scene::hasActiveStrokeChanged, this, [this](bool active) {
        m_landing.strokeActive(m_composites[m_level], m_level, active);
    });
    connect(&scene, &Scene::scrubFrameChanged, this, [this](int, int previous) {
        if (m_playing && previous >= 1 && visibleFrame() != previous)
            emit frameLost();
    });
    if (!readAhead)
        return;
    // The shared cache lets go at the program's rest, and its read-ahead
    // shrinks with it.
    m_populator = std::make_unique<PicturePopulator>(
        scene, m_cache, &m_cache == &LayerPictureCache::shared() ? &MemoryBudget::shared() : nullptr);
    // The canvas kept its frame while the one due was made.
    connect(m_populator.get(), &PicturePopulator::waitedForMade, this, [this](int frame) {
        if (frame == m_scene.scrubFrame())
            emit frameMade();
    });
}

FrameDisplay::~FrameDisplay()
{
    stopWaking();
    setPlan(PlaybackPlan());
    if (m_client != 0)
        m_cache.removeClient(m_client);
    if (m_strokeClient != 0)
        m_cache.removeClient(m_strokeClient);
    if (m_lassoClient != 0)
        m_cache.removeClient(m_lassoClient);
}

ScrubWait::View FrameDisplay::waitView()
{
    return {[this](FramePicture& picture, FrameRecipe::Parts const& parts, int frame, int level,
                   QRect const& area) { return paintParts(picture, parts, frame, level, area, true); },
            [this](QList<LayerPictureCache::Request> const& requests) { askNow(requests); },
            [this] { ++m_framesComposed; }, [this] { emit frameMade(); }};
}

int FrameDisplay::levelOf(QPainter const* painter)
{
    if (!painter)
        return 1;
    // Device pixels per frame pixel, whatever the turn.
    return levelAt(std::sqrt(std::abs(painter->deviceTransform().determinant())));
}

void FrameDisplay::stopWaking()
{
    if (m_waker != 0)
        m_cache.removeListener(m_waker);
    m_waker = 0;
}

int FrameDisplay::levelAt(double scale)
{
    if (!(scale > 0.0) || scale > 0.5)
        return 1;
    return std::clamp(int(std::floor(1.0 / scale + 1e-9)), 1, LevelComposite::maximumLevel);
}

bool FrameDisplay::currentMade(int level)
{
    int const frame = m_scene.shownFrame();
    FrameRecipe::Parts const parts = FrameRecipe(m_scene).shownLayerParts(frame, currentLayer());
    std::optional<LayerPictureCache::Request> const request =
        FrameRecipe::frameRequest(parts, frame, level);
    if (!request)
        return true;
    // Once the workers have nothing left, what is not kept never will be
    // (a frame larger than the cache may hold): the view makes it.
    bool const asked = m_currentAsked == std::make_pair(frame, level);
    if (!m_cache.find(*request).isNull() || (asked && m_cache.pending() == 0)) {
        stopWaking();
        return true;
    }
    if (asked)
        return false;
    // Whoever waits for it in an event loop looks again as soon as a
    // picture is made, not at its next timer.
    if (m_waker == 0) {
        QAbstractEventDispatcher* const dispatcher = QAbstractEventDispatcher::instance(thread());
        m_waker = m_cache.addListener([dispatcher] {
            if (dispatcher)
                dispatcher->wakeUp();
        });
    }
    if (m_client == 0)
        m_client = m_cache.addClient();
    m_cache.ask(m_client, LayerPictureCache::NeededNow, FrameRecipe::withLayers(*request));
    m_currentAsked = {frame, level};
    return false;
}

void FrameDisplay::setPlan(PlaybackPlan const& plan)
{
    if (m_populator)
        m_populator->setPlan(plan);
    bool const playing = !plan.isNull();
    if (playing == m_playing)
        return;
    m_playing = playing;
    m_waiting = -1;
    m_stepHold.end();
    // A play shows its own frames.
    m_scrubWait.end();
    m_stepWait.end();
    if (m_populator)
        return;
    if (!playing) {
        m_playNews.stop();
        return;
    }
    m_playNews.start(m_cache, this, [this] {
        if (m_waiting >= 1 && FrameRecipe(m_scene).scrubPicturesKept(m_cache, m_waiting, m_level)) {
            m_waiting = -1;
            emit frameMade();
        }
    });
}

void FrameDisplay::setLassoLook(bool lassoing)
{
    if (lassoing == m_lassoing)
        return;
    m_lassoing = lassoing;
    for (auto& [level, composite] : m_composites)
        composite.frameStale = true;
}

VisualLayer const* FrameDisplay::currentLayer() const
{
    return qobject_cast<VisualLayer const*>(m_scene.layer(m_scene.activeLayerIdx()).get());
}

qint64 FrameDisplay::paintLayerPart(QPainter& painter, VisualLayer const& layer, int frame,
                                    QRect const& part, int level, double opacity,
                                    Scene::BacklightFrame const* backlight, bool keptOnly)
{
    if (std::optional<FrameComposition::Layer> const cached =
            FrameRecipe::cachedPart(layer, frame, part, level, opacity, backlight)) {
        if (cached->request.isNull())
            return 0;
        LayerPicture const picture =
            keptOnly ? keptPicture(cached->request) : m_cache.take(cached->request);
        if (keptOnly && picture.isNull())
            return -1;
        painter.save();
        if (!cached->request.picture.isNull())
            painter.setOpacity(painter.opacity() * cached->opacity);
        picture.paint(&painter, AreaReduction::levelRect(part, level));
        painter.restore();
        return picture.sizeInBytes();
    }
    // Layers of other kinds paint themselves.
    painter.save();
    if (level > 1)
        painter.scale(1.0 / level, 1.0 / level);
    painter.setOpacity(painter.opacity() * opacity);
    auto const* strokes = qobject_cast<StrokeLayer const*>(&layer);
    if (backlight && strokes)
        strokes->drawBacklight(frame, &painter, part, backlight->hueShift, backlight->opacity);
    else
        layer.draw(frame, &painter, part);
    painter.restore();
    return 0;
}

LayerPicture FrameDisplay::keptPicture(LayerPictureCache::Request const& request) const
{
    if (LayerPicture const held = m_stepThinning.found(request); !held.isNull())
        return held;
    LayerPicture const lit = m_lightTable.found(request);
    return lit.isNull() ? m_lassoWait.found(request) : lit;
}

void FrameDisplay::picturesChanged(bool currentFrame, bool backlight)
{
    m_strokeBackdrop.picturesChanged();
    m_strokeLayer.picturesChanged();
    m_lassoWait.forget();
    if (backlight)
        m_lightTable.forget();
    // The pictures changed with the active frame where it stood: what is on
    // screen of it is made again, whatever it was made of.
    int const shown = m_scene.shownFrame();
    bool const inPlace = currentFrame && shown == m_changedAt;
    m_changedAt = shown;
    for (auto& [level, composite] : m_composites) {
        // Only the view's level is kept; any other is made again when it
        // is drawn.
        if (level != m_level) {
            composite.frame.release();
            composite.current.release();
            composite.currentMadeOf = {};
            composite.backlight.release();
            composite.scrub.release();
            composite.currentStale = composite.backlightStale = composite.frameStale = true;
            composite.scrubFrame = -1;
            composite.scrubAwaited = -1;
            composite.currentFrame = -1;
            composite.currentAwaited = -1;
            continue;
        }
        composite.scrubFrame = -1;
        composite.scrubAwaited = -1;
        if (inPlace)
            composite.currentMadeOf = {};
        composite.currentCoarse = composite.currentCoarse && !currentFrame;
        composite.currentStale = composite.currentStale || currentFrame;
        composite.backlightStale = composite.backlightStale || backlight;
        composite.frameStale = true;
    }
}

void FrameDisplay::composeStale(int level)
{
    // A scene without visual layers keeps what it had.
    if (m_scene.numVisualLayers() == 0)
        return;
    Composite& composite = m_composites[level];
    // A light table of another frame size would leave part of the frame as
    // it was.
    if (composite.backlightFrameSize != m_scene.frameSize())
        composite.backlightStale = composite.frameStale = true;
    // A step held for the workers keeps all the view shows.
    if (composite.currentStale && !composeCurrent(level))
        return;
    // The light table is made at the current frame's level.
    if (composite.backlight.level() != composite.picturesLevel(level))
        composite.backlightStale = composite.frameStale = true;
    if (composite.backlightStale) {
        int const pictures = composite.picturesLevel(level);
        if (m_lightTable.update(composite, level, m_populator && !m_playing)) {
            // The frame may have been shown without it meanwhile.
            composite.frameStale = true;
        } else if (composite.backlight.level() != pictures
                   || composite.backlightFrameSize != m_scene.frameSize()) {
            // The light table it has shows meanwhile, scaled where it is of
            // another level.
            m_lightTable.showScaled(m_composites, level, pictures);
            composite.frameStale = true;
        }
    }
    if (composite.frameStale)
        composeFrame(level);
    if (!composite.currentStale && !composite.currentCoarse && !composite.backlightStale)
        m_stepThinning.letGo();
}

bool FrameDisplay::composeCurrent(int level)
{
    Composite& composite = m_composites[level];
    // Always the active frame: a scrub frame is painted from its own
    // picture, and a picture made of it would outlast the scrubbing and
    // show another frame's drawings under the active frame's number.
    int const frame = m_scene.shownFrame();
    FrameRecipe::Parts const parts = FrameRecipe(m_scene).shownLayerParts(frame, currentLayer());
    std::optional<LayerPictureCache::Request> const request =
        FrameRecipe::frameRequest(parts, frame, level);
    // A stroke that ended on the frame shows at once, whatever the frame
    // waited for before it.
    if (request && m_landing.landStroke(composite, frame, level, parts, *request))
        return true;
    // So does a cut or a stamp over its extent.
    if (request && m_landing.landEdit(composite, frame, level, parts, *request))
        return true;
    // A view without read-ahead steps as it scrubs: the workers make the
    // frame while what the cache keeps of it coarser stands in, or else the
    // frame on screen, with all the view shows. Made here, each step of the
    // reference window decoded the frame's pictures on the GUI thread.
    if (request && !m_populator && !m_playing && !m_scene.hasActiveStroke()
        && m_stepWait.look(frame, level, nullptr))
        return composite.currentFrame == frame;
    LayerPicture kept;
    if (request
        && m_stepThinning.staysCoarse(composite, frame, level, parts, *request, kept))
        return true;
    // Steps that came back to the frame on screen before the workers made
    // any other: it shows that frame still, unless the frame changed. Made
    // again here as an edit, it held a crowded machine's window for half a
    // second.
    int const onScreen = request && kept.isNull() && !composite.currentCoarse
                             ? FrameStandIn::levelShown(composite, frame, parts)
                             : 0;
    if (onScreen > level) {
        // Shown coarser, as a step's coarse frame: so until the workers
        // make it at the view's level.
        m_standIn.awaitWorkers(composite, *request, frame, level, onScreen);
        return true;
    }
    bool const made = !kept.isNull() || onScreen == level;
    // Standing in and not kept once the workers were asked again as often
    // as they may: a frame the cache never keeps, the view's to make.
    bool const gaveUp = request && composite.currentCoarse && composite.currentFrame == frame
                        && kept.isNull() && m_stepThinning.found(*request).isNull();
    FrameStandIn::Doing const doing{m_populator.get(), m_playing, m_strokeDrawn};
    if (request && !made && m_standIn.otherLevel(m_composites, frame, level, *request, doing)) {
        m_stepHold.end();
        m_stepThinning.awaitLevel(*request, frame, level);
        return true;
    }
    if (request && !made && m_standIn.firstMeanwhile(composite, frame, level, parts, *request, doing))
        return true;
    // Until a play's first frame is made the view keeps the frame it has:
    // the active frame is not made here meanwhile (at a 4K play's start on
    // a crowded machine that held the window for seconds), but as a step's
    // once the play ends.
    if (request && !made && m_populator && m_playing
        && !m_scene.hasActiveStroke() && composite.currentFrame >= 1 && m_cache.find(*request).isNull())
        return false;
    if (request && !made) {
        switch (m_stepThinning.step(composite, frame, level, parts, *request,
                                    {m_populator.get(), m_playing})) {
        case StepThinning::Step::Hold:
            return false;
        case StepThinning::Step::ShowBetween:
            return true;
        case StepThinning::Step::Coarse:
            m_stepThinning.showCoarse(composite, frame, level, parts);
            return true;
        case StepThinning::Step::StandIn:
            m_standIn.showMeanwhile(composite, frame, level, parts, *request, *m_populator);
            return true;
        case StepThinning::Step::Compose:
            break;
        }
    }
    if (request && !made && !gaveUp && m_standIn.frameBefore(composite, frame, level, *request, doing))
        return true;
    m_stepHold.end();
    m_stepThinning.shownAtLevel();
    composite.currentStale = false;
    // The frame shown was made from the coarse picture.
    composite.frameStale = composite.frameStale || composite.currentCoarse;
    composite.currentCoarse = false;
    composite.currentFrame = frame;
    composite.currentInk = FrameRecipe::inkOf(parts);
    if (onScreen == level) {
        if (m_populator)
            m_populator->shown(frame, level,
                               qint64(composite.current.area().width()) * composite.current.area().height() * 4);
        return true;
    }
    ++m_framesComposed;
    // Blended by a worker ahead of the playhead, as a rule: a step only
    // shows it.
    if (request) {
        LayerPicture picture = kept.isNull() ? m_stepThinning.found(*request) : kept;
        if (picture.isNull())
            picture = m_cache.take(*request);
        composite.current.adopt(level, picture.frameArea(), picture.frameImage());
        composite.currentMadeOf = *request;
        if (m_populator)
            m_populator->shown(frame, level, picture.sizeInBytes() + picture.layerBytes());
        return true;
    }
    composite.currentMadeOf = {};
    qint64 const bytes =
        paintParts(composite.current, parts, frame, level,
                   AreaReduction::levelRect(composite.currentInk, level));
    if (m_populator)
        m_populator->shown(frame, level, bytes);
    return true;
}

void FrameDisplay::askNow(QList<LayerPictureCache::Request> const& requests)
{
    if (m_client == 0)
        m_client = m_cache.addClient();
    m_cache.ask(m_client, LayerPictureCache::NeededNow, requests);
}

qint64 FrameDisplay::paintParts(FramePicture& picture, FrameRecipe::Parts const& parts, int frame,
                                int level, QRect const& area, bool keptOnly)
{
    picture.reset(level, area);
    qint64 bytes = 0;
    QPainter painter;
    if (picture.begin(painter)) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (auto const& [layer, part] : parts) {
            qint64 const painted =
                paintLayerPart(painter, *layer, frame, part, level, 1.0, nullptr, keptOnly);
            if (painted < 0)
                return -1;
            bytes += painted;
        }
        painter.end();
    }
    return bytes;
}

int FrameDisplay::frameToShow(int due, int level, int onScreen)
{
    if (m_populator)
        return m_populator->frameToShow(due, level, onScreen);
    if (!m_playing)
        return due;
    // During a play only what the workers made is shown: made here, the
    // pictures would hold the GUI thread and make the canvas's frames late.
    FrameRecipe const recipe(m_scene);
    if (recipe.scrubPicturesKept(m_cache, due, level))
        return due;
    if (m_client == 0)
        m_client = m_cache.addClient();
    m_waiting = due;
    m_cache.ask(m_client, LayerPictureCache::NextDue, recipe.scrubRequests(due, level));
    return -1;
}

bool FrameDisplay::composeScrub(int level)
{
    Composite& composite = m_composites[level];
    int const due = m_scene.scrubFrame();
    if (!m_playing && m_scrubWait.look(due, level, m_populator.get()))
        return composite.scrubFrame > 0;
    if (composite.scrubFrame != due) {
        // During a play the view may keep its frame while the workers make
        // the one due.
        int const frame = frameToShow(due, level, composite.scrubFrame);
        if (frame >= 1 && frame != composite.scrubFrame) {
            int const shownBefore = composite.scrubFrame;
            composite.scrubFrame = frame;
            ++m_framesComposed;
            FrameRecipe::Parts const parts = FrameRecipe(m_scene).scrubLayerParts(frame);
            // Blended by a worker ahead of the play, as a rule: the view
            // only shows it. Where the workers have yet to make it, what
            // the cache keeps of it at another level stands in, scaled. A
            // frame whose layers' pictures alone are kept (a change to the
            // scene retired the frame on screen, its layers as they were)
            // is blended here. During a play the GUI thread makes no layer
            // picture: one made at once on a crowded machine held the
            // window for a quarter of a second.
            int const made = m_populator ? m_populator->shownLevel() : level;
            std::optional<LayerPictureCache::Request> const blended =
                m_playing && m_populator ? FrameRecipe::frameRequest(parts, frame, made)
                                         : std::nullopt;
            LayerPicture const picture = blended ? m_cache.find(*blended) : LayerPicture();
            qint64 bytes = picture.sizeInBytes() + picture.layerBytes();
            if (!picture.isNull()) {
                composite.scrub.adopt(made, picture.frameArea(), picture.frameImage());
            } else {
                QRect area;
                for (auto const& [layer, part] : parts)
                    area |= AreaReduction::levelRect(part, made);
                // During a play, painted aside: a picture the cache let go
                // meanwhile leaves the frame on screen as it was.
                FramePicture aside;
                bytes = paintParts(m_playing ? aside : composite.scrub, parts, frame, made, area,
                                   m_playing);
                if (bytes < 0) {
                    composite.scrubFrame = shownBefore;
                    --m_framesComposed;
                    return composite.scrubFrame > 0;
                }
                if (m_playing)
                    composite.scrub = std::move(aside);
                // The play counts its frames blended beside their pictures.
                if (blended)
                    bytes += composite.scrub.sizeInBytes();
            }
            // What the read-ahead fits in the cache is counted in the
            // view's own frames.
            bytes = qint64(double(bytes) * made * made / (level * level));
            if (m_populator)
                m_populator->shown(due, level, bytes);
        }
    }
    // Until a play's second frame is made, its first, the active frame,
    // stays on screen as it was.
    return composite.scrubFrame > 0;
}

int FrameDisplay::visibleFrame() const
{
    auto const found = m_composites.find(m_level);
    if (!m_scene.isScrubFrameShown()) {
        if (found != m_composites.end() && found->second.currentFrame >= 1
            && (m_stepHold.isHolding() || awaitsStep(found->second)))
            return found->second.currentFrame;
        return m_scene.shownFrame();
    }
    auto const scrubbed = m_composites.find(m_scrubLevel);
    if (scrubbed == m_composites.end())
        return m_scene.scrubFrame();
    return scrubbed->second.scrubFrame > 0 ? scrubbed->second.scrubFrame : m_scene.shownFrame();
}

bool FrameDisplay::showsCoarser() const
{
    // A play's frame the workers have yet to make at its level shows what
    // the cache keeps of it at a coarser one.
    // Outside a play, a scrubbed frame the workers make shows what stands
    // in for it meanwhile.
    if (m_scene.isScrubFrameShown()) {
        auto const scrubbed = m_composites.find(m_scrubLevel);
        if (scrubbed == m_composites.end())
            return false;
        LevelComposite const& composite = scrubbed->second;
        return (composite.scrubFrame > 0 && composite.scrub.level() > m_scrubLevel)
               || (!m_playing && composite.scrubAwaited == m_scene.scrubFrame()
                   && composite.scrubFrame != composite.scrubAwaited);
    }
    auto const found = m_composites.find(m_level);
    if (found == m_composites.end())
        return false;
    // A stroke's landing at the view's level shows the frame as it is while
    // the workers make it whole.
    LevelComposite const& composite = found->second;
    if (awaitsStep(composite))
        return true;
    return composite.currentCoarse && composite.currentFrame == m_scene.shownFrame()
           && (composite.coarseLevel != m_level || composite.current.patches() == 0);
}

bool FrameDisplay::awaitsStep(Composite const& composite) const
{
    // Not once the frame was shown by other means (a stroke landed on it).
    return composite.currentStale && composite.currentAwaited == m_scene.shownFrame();
}

void FrameDisplay::noteVisible()
{
    int const visible = visibleFrame();
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit visibleFrameChanged(visible);
}

void FrameDisplay::composeFrame(int view)
{
    Composite& composite = m_composites[view];
    composite.frameStale = false;
    // Nothing to add to the current frame's picture but the light table
    // under it: a copy of the two cost a whole frame's blend on every step,
    // on the GUI thread.
    composite.frameIsCurrent = true;
    composite.frameIsLayered = !composite.backlight.area().isEmpty();
    if (!m_lassoing) {
        m_lassoWait.forget();
        composite.frame.release();
        return;
    }
    int const level = composite.picturesLevel(view);
    int const frame = m_scene.shownFrame();
    VisualLayer const* current = currentLayer();
    FrameRecipe::Parts const lassoParts = FrameRecipe(m_scene).shownLayerParts(frame, current);
    // The lasso's look is blended by the workers as a frame is: made here,
    // choosing the lasso over a 4K frame decoded each layer's picture on
    // the GUI thread where memory is short. Meanwhile the frame shows as it
    // does without the lasso, until they made it.
    std::optional<LayerPictureCache::Request> const look =
        m_populator && !m_playing ? FrameRecipe::frameRequest(lassoParts, frame, level, current)
                                  : std::nullopt;
    if (look) {
        auto const fromKept = [&] {
            LayerPicture const picture = keptPicture(*look);
            if (picture.isNull())
                return false;
            composite.frame.adopt(level, picture.frameArea(), picture.frameImage());
            composite.frameIsCurrent = false;
            return true;
        };
        switch (m_lassoWait.look(frame, level, {*look}, fromKept)) {
        case BacklightWait::Turn::Painted:
            return;
        case BacklightWait::Turn::Awaited:
            composite.frame.release();
            composite.frameStale = true;
            return;
        case BacklightWait::Turn::MakeHere:
            // The workers' asks came to nothing as often as they may: the
            // frame without the look stays, as while they were at it, until
            // the frame or its pictures change. Made here, it decoded each
            // layer's picture on the GUI thread where memory is short.
            composite.frame.release();
            return;
        }
    }
    composite.frameIsCurrent = false;
    composite.frameIsLayered = false;
    // The light table is copied over its whole area first, at this level
    // where the one shown is another's.
    FramePicture const backlight = composite.backlight.scaled(level);
    QRect area = backlight.area();
    for (auto const& [layer, part] : lassoParts)
        area |= AreaReduction::levelRect(part, level);
    composite.frame.reset(level, area, backlight.area());
    QPainter painter;
    if (!composite.frame.begin(painter))
        return;
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    backlight.paintPixels(&painter, backlight.area());
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (auto const& [layer, part] : lassoParts)
        paintLayerPart(painter, *layer, frame, part, level,
                       layer == current ? 1.0 : FrameRecipe::lassoedAway, nullptr);
}

void FrameDisplay::paintActiveStroke(QPainter* painter, QRect const& rect, bool anyLayerType)
{
    // Painted live while drawing: the active layer with its stroke on top
    // of the others.
    VisualLayer const* current = currentLayer();
    int const frame = m_scene.shownFrame();
    bool const backdrop = m_strokeBackdrop.look(frame, m_level, current);
    // The frame as it was shown before the stroke, which holds both what
    // the stroke is painted over and the layer drawn on: what stands in
    // for them while the workers make them.
    Composite const& composite = m_composites[m_level];
    FramePicture const* before =
        composite.currentFrame == frame && composite.current.isMade() ? &composite.current : nullptr;
    auto const* drawLayer = qobject_cast<DrawLayer const*>(current);
    bool const drawn = current && current->isVisible() && drawLayer && isDrawType(current->type());
    if (!drawn) {
        painter->save();
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (backdrop)
            m_strokeBackdrop.paint(painter, rect);
        else if (before)
            before->paint(painter, rect);
        painter->restore();
        if (current && current->isVisible() && anyLayerType)
            current->draw(frame, painter, rect);
        return;
    }
    SingleStroke const* stroke = m_scene.activeStroke();
    QRect const live = stroke ? rect & stroke->boundingRect() : QRect();
    StrokeLayerPicture::Shown const layer = m_strokeLayer.look(frame, m_level, current);
    if (backdrop && layer != StrokeLayerPicture::Shown::Awaited) {
        m_strokeBackdrop.paint(painter, rect);
        if (layer == StrokeLayerPicture::Shown::Live) {
            drawLayer->draw(frame, painter, rect, stroke);
            return;
        }
        m_strokeLayer.paint(painter, rect, live);
        if (!live.isEmpty())
            drawLayer->draw(frame, painter, live, stroke);
        return;
    }
    // Meanwhile the frame as it was stands in away from the stroke; under
    // the stroke, where the layer drawn on is in it too, only until the
    // backdrop comes.
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (QRect const& part : QRegion(rect).subtracted(QRegion(live))) {
        if (before) {
            before->paint(painter, part);
            continue;
        }
        if (backdrop)
            m_strokeBackdrop.paint(painter, part);
        if (layer == StrokeLayerPicture::Shown::Kept)
            m_strokeLayer.paint(painter, part, QRect());
        else if (layer == StrokeLayerPicture::Shown::Live)
            drawLayer->draw(frame, painter, part, stroke);
    }
    // Under the stroke the frame as it was holds the layer as it was: taken
    // out of it and put in again as the stroke changes it, an eraser's
    // marks show and half-transparent ink shows once.
    bool const swapped = !backdrop && before && !live.isEmpty()
                         && StrokeStandIn::paint(painter, *before, *drawLayer, frame,
                                                 m_scene.frameSize(), live, stroke);
    if (!live.isEmpty() && !swapped) {
        if (backdrop)
            m_strokeBackdrop.paint(painter, live);
        else if (before)
            before->paint(painter, live);
    }
    painter->restore();
    if (!live.isEmpty() && !swapped)
        drawLayer->draw(frame, painter, live, stroke);
}

void FrameDisplay::drawDuringStroke(QPainter* painter, QRect const& rect)
{
    // The frame's own picture is neither shown nor made meanwhile: the
    // stroke lands as an edit, shown from the backdrop. A step held for the
    // workers ends, the stroke's frame being the one shown.
    Composite& composite = m_composites[m_level];
    m_strokeDrawn = true;
    if (m_stepHold.isHolding()) {
        m_stepHold.end();
        composite.currentFrame = -1;
    }
    // The light table of before shows, at whatever level it was made,
    // while the workers make it.
    if (m_scene.numVisualLayers() > 0
        && (composite.backlightStale || composite.backlightFrameSize != m_scene.frameSize())
        && !m_lightTable.update(composite, m_level, m_populator && !m_playing)
        && composite.backlightFrameSize != m_scene.frameSize())
        composite.backlight.release();
    noteVisible();
    composite.backlight.paint(painter, rect);
    paintActiveStroke(painter, rect, true);
}

bool FrameDisplay::paintScrub(QPainter* painter, QRect const& rect)
{
    m_level = levelOf(painter);
    // A play may show its frames coarser than the view where memory is short.
    int const level = m_playing && m_populator ? m_populator->playLevel(m_level) : m_level;
    m_scrubLevel = level;
    if (!m_scene.isScrubFrameShown())
        m_scrubWait.end();
    bool const scrub = m_scene.isScrubFrameShown() && composeScrub(level);
    if (scrub)
        m_composites[level].scrub.paint(painter, rect);
    noteVisible();
    return scrub;
}

void FrameDisplay::draw(QPainter* painter, QRect const& exposed)
{
    QRect const r = exposed & QRect(QPoint(0, 0), m_scene.frameSize());
    if (!painter || r.isEmpty() || paintScrub(painter, r))
        return;
    if (m_scene.hasActiveStroke()) {
        drawDuringStroke(painter, r);
        return;
    }
    composeStale(m_level);
    // A stroke that ended without landing on the frame shown leaves its
    // backdrop unused.
    m_strokeBackdrop.release();
    m_landing.release();
    m_strokeLayer.release();
    m_strokeDrawn = false;
    noteVisible();
    Composite const& composite = m_composites[m_level];
    if (!composite.frameIsLayered) {
        composite.shownFrame().paint(painter, r);
        return;
    }
    // As the two copied together would show, in whatever mode the painter
    // is in: the light table replaces what it covers as the copy would.
    composite.backlight.paint(painter, r);
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    composite.shownFrame().paint(painter, r);
    painter->restore();
}

void FrameDisplay::drawOnlyCurrentFrame(QPainter* painter, QRect const& exposed)
{
    QRect const r = exposed & QRect(QPoint(0, 0), m_scene.frameSize());
    if (!painter || r.isEmpty() || paintScrub(painter, r))
        return;
    if (!m_scene.hasActiveStroke()) {
        if (m_scene.numVisualLayers() > 0 && m_composites[m_level].currentStale)
            composeCurrent(m_level);
        noteVisible();
        m_composites[m_level].current.paint(painter, r);
        return;
    }
    paintActiveStroke(painter, r, false);
}

void FrameDisplay::drawOnlyBackLight(QPainter* painter, QRect const& exposed)
{
    QRect const r = exposed & QRect(QPoint(0, 0), m_scene.frameSize());
    if (!painter || r.isEmpty() || m_scene.isScrubFrameShown())
        return;
    int const level = levelOf(painter);
    m_level = level;
    Composite& composite = m_composites[level];
    // While the workers make it, the light table of before shows, at
    // whatever level it was made.
    if (m_scene.numVisualLayers() > 0
        && (composite.backlightStale || composite.backlightFrameSize != m_scene.frameSize())
        && !m_lightTable.update(composite, level, m_populator && !m_playing)
        && composite.backlightFrameSize != m_scene.frameSize())
        composite.backlight.release();
    composite.backlight.paint(painter, r);
}

} // namespace Model
