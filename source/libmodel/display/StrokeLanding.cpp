#include "display/StrokeLanding.h"

#include "display/StrokeStandIn.h"
#include "rendering/AreaReduction.h"
#include "rendering/LayerPicture.h"
#include "scene/DrawLayer.h"
#include "scene/Scene.h"

#include <QPainter>

#include <utility>

namespace Model {

namespace {

// Pieces a frame takes before the next landing's covers them all: each
// paint of the frame goes through every one.
constexpr int maximumPatches = 8;
// How far a stroke's antialiased edge may reach past its bounds.
constexpr int edge = 2;

// Paints the layer's part (frame pixels) of the frame over made (the
// level's pixels; painter in them) as the frame's blend has it: false where
// the blend has it from anything but its coverage.
bool paintLayer(QPainter& painter, VisualLayer const& layer, int frame, QRect const& part, int level,
                QRect const& made)
{
    std::optional<FrameComposition::Layer> const cached =
        FrameRecipe::cachedPart(layer, frame, part, level, 1.0, nullptr);
    // The layer's coverage, or nothing of it, as the frame's blend has it.
    if (!cached || !cached->request.picture.isNull() || cached->request.frame)
        return false;
    QRect const inked = made & AreaReduction::levelRect(part, level);
    if (!cached->request.isNull() && !inked.isEmpty()) {
        LayerPicture::ofCoverage(cached->request.coverage, cached->request.table, level, inked)
            .paint(&painter, inked);
    }
    return true;
}

// The layer drawn on (parts' last) painted over image, the pixels of made:
// false where paintLayer would not paint it.
bool paintLayerOver(QImage& image, FrameRecipe::Parts const& parts, int frame, int level,
                    QRect const& made)
{
    if (image.isNull() || parts.isEmpty())
        return false;
    QPainter painter(&image);
    painter.translate(-made.topLeft());
    auto const& [layer, part] = parts.last();
    return paintLayer(painter, *layer, frame, part, level, made);
}

// The layer drawn on over made alone, over transparent: null where
// paintLayer would not paint it.
QImage layerPixels(FrameRecipe::Parts const& parts, int frame, int level, QRect const& made)
{
    QImage image(made.size(), QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull())
        image.fill(Qt::transparent);
    return paintLayerOver(image, parts, frame, level, made) ? image : QImage();
}

} // namespace

StrokeLanding::StrokeLanding(Scene const& scene)
    : m_scene(scene)
{
}

void StrokeLanding::begin(LevelComposite const& composite, int frame, int level)
{
    // The pen pressed again as the last stroke ended, before its landing
    // was shown: the two land together, over what the last one kept of the
    // layer as shown. Begun anew, the landing knew nothing of the last
    // stroke and made the layer whole on the GUI thread.
    if (m_strokeFrame != frame || m_strokeChanged.isEmpty() || m_before.isNull()) {
        m_strokeFrame = frame;
        m_strokeChanged = QRect();
        m_before = QImage();
    }
    bool const made = composite.currentFrame == frame && composite.current.isMade()
                      && composite.current.level() == level;
    // A landing's pieces show the frame as it stands but where the scene
    // changed since, which is told from then on.
    if (made && m_frame == frame && m_level == level && composite.current.patches() > 0)
        return;
    m_frame = made && !composite.currentStale && !composite.currentCoarse ? frame : -1;
    m_level = level;
    m_changed = QRect();
}

void StrokeLanding::changed(QRect const& rect)
{
    if (m_frame >= 1)
        m_changed |= rect;
    if (m_strokeFrame >= 1)
        m_strokeChanged |= rect;
}

QRect StrokeLanding::wholeAt(int level) const
{
    return AreaReduction::levelRect(QRect(QPoint(0, 0), m_scene.frameSize()), level);
}

void StrokeLanding::areasOf(QRect const& changed, int level, QRect* pixels, QRect* made) const
{
    *pixels = AreaReduction::levelRect(changed.adjusted(-edge, -edge, edge, edge), level)
                  .adjusted(-1, -1, 1, 1)
              & wholeAt(level);
    *made = pixels->adjusted(-1, -1, 1, 1) & wholeAt(level);
}

bool StrokeLanding::joinPieces(FramePicture const& picture, int level, QRect* pixels, QRect* made) const
{
    if (picture.patches() < maximumPatches)
        return false;
    *pixels |= picture.patchedArea();
    *made = pixels->adjusted(-1, -1, 1, 1) & wholeAt(level);
    return true;
}

void StrokeLanding::ended(LevelComposite const& composite, DrawLayer const* layer, int frame)
{
    // What a stroke ended before it and not yet shown kept: the layer as
    // shown, where that stroke went.
    QImage const earlier = std::exchange(m_before, QImage());
    QRect const earlierArea = m_beforeArea;
    bool const sameLayer = m_beforeLayer == layer && m_beforeLevel == composite.current.level();
    if (m_strokeFrame != frame || !layer || m_strokeChanged.isEmpty()
        || composite.currentFrame != frame || !composite.current.isMade())
        return;
    if (!earlier.isNull() && !sameLayer)
        return;
    // The stroke's last piece and its rim may reach a little past what it
    // told while drawn.
    QRect pixels;
    areasOf(m_strokeChanged.adjusted(-edge, -edge, edge, edge), composite.current.level(), &pixels,
            &m_beforeArea);
    m_beforeLevel = composite.current.level();
    m_beforeLayer = layer;
    FrameRecipe::Parts const parts = FrameRecipe(m_scene).shownLayerParts(frame, layer);
    if (!parts.isEmpty() && parts.last().first == layer) {
        m_before = layerPixels(parts, frame, m_beforeLevel, m_beforeArea);
    } else {
        // A layer left out of the frame showed nothing there: a stroke on
        // a blank cell takes nothing out of the frame on screen. Not kept,
        // the landing made the layer's whole picture on the GUI thread.
        m_before = QImage(m_beforeArea.size(), QImage::Format_ARGB32_Premultiplied);
        if (!m_before.isNull())
            m_before.fill(Qt::transparent);
    }
    if (earlier.isNull() || m_before.isNull())
        return;
    // The layer now holds the earlier stroke, which the frame on screen
    // does not show yet: there the layer is as that stroke found it.
    QPainter painter(&m_before);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(earlierArea.topLeft() - m_beforeArea.topLeft(), earlier);
}

bool StrokeLanding::land(LevelComposite& composite, int frame, int level,
                         FrameRecipe::Parts const& parts, FramePicture const& backdrop,
                         qint64* bytes)
{
    // Once: whatever is shown next, the stroke is over.
    int const began = std::exchange(m_frame, -1);
    QRect const changed = std::exchange(m_changed, QRect());
    // The frame shown is still the one the stroke began over: as it was
    // made, or with the pieces of the landings since.
    if (began != frame || m_level != level || parts.isEmpty() || composite.currentFrame != frame
        || !composite.current.isMade() || composite.current.level() != level
        || (composite.currentCoarse && composite.current.patches() == 0) || !backdrop.isMade()
        || backdrop.level() != level)
        return false;
    QRect pixels;
    QRect made;
    areasOf(changed, level, &pixels, &made);
    joinPieces(composite.current, level, &pixels, &made);
    if (pixels.isEmpty())
        return false;
    QImage image = StrokeStandIn::picturePart(backdrop, made);
    if (!paintLayerOver(image, parts, frame, level, made))
        return false;
    composite.current.patch(pixels, image, made);
    m_frame = frame;
    if (bytes)
        *bytes = composite.current.sizeInBytes();
    return true;
}

bool StrokeLanding::standIn(LevelComposite& composite, int frame, int level,
                            FrameRecipe::Parts const& parts, FramePicture const& layerBefore,
                            int* shown, qint64* bytes)
{
    int const began = std::exchange(m_strokeFrame, -1);
    QRect const changed = std::exchange(m_strokeChanged, QRect());
    QImage const before = std::exchange(m_before, QImage());
    if (began != frame || parts.isEmpty() || !qobject_cast<DrawLayer const*>(parts.last().first))
        return false;
    bool const onScreen = composite.currentFrame == frame && composite.current.isMade();
    int const at = onScreen ? composite.current.level() : level;
    QRect pixels;
    QRect made;
    areasOf(changed, at, &pixels, &made);
    // A stroke that changed nothing of the frame (one drawn off it, beside
    // the paper) leaves what it was drawn over as it is: refused, the
    // landing made the layer drawn on whole on the GUI thread.
    QImage image;
    if (!pixels.isEmpty()) {
        image = layerPixels(parts, frame, at, made);
        if (image.isNull())
            return false;
    }
    if (!onScreen) {
        // Nothing but the layer was shown under the stroke, or nothing: so
        // it stays until the workers make the frame, the stroke's extent as
        // it is.
        if (layerBefore.isMade() && layerBefore.level() == level)
            composite.current = layerBefore;
        else
            composite.current.reset(level, QRect());
    } else if (!image.isNull()) {
        // The frame as shown with the layer taken out and put in again as
        // the stroke left it; known only where the layer was kept as the
        // stroke ended, and only the stroke changed the frame since.
        if (before.isNull() || m_beforeLevel != at || !m_beforeArea.contains(made)
            || parts.last().first != m_beforeLayer)
            return false;
        image = StrokeStandIn::swapped(StrokeStandIn::picturePart(composite.current, made),
                                       before.copy(made.translated(-m_beforeArea.topLeft())),
                                       image);
        if (image.isNull())
            return false;
        // The pieces of the landings before it become one with its own, the
        // frame as shown over them all: refused, the landing made the layer
        // whole on the GUI thread once strokes had piled up unseen by the
        // workers.
        if (QRect const stroke = made; joinPieces(composite.current, at, &pixels, &made)) {
            QImage all = StrokeStandIn::picturePart(composite.current, made);
            if (all.isNull())
                return false;
            QPainter painter(&all);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(stroke.topLeft() - made.topLeft(), image);
            painter.end();
            image = std::move(all);
        }
    }
    if (!image.isNull())
        composite.current.patch(pixels, image, made);
    if (shown)
        *shown = at;
    if (bytes)
        *bytes = composite.current.sizeInBytes();
    return true;
}

void StrokeLanding::editComing(LevelComposite const& composite, DrawLayer const* layer, int frame,
                               int level, QRect const& extent)
{
    begin(composite, frame, level);
    m_strokeChanged = extent;
    ended(composite, layer, frame);
}

void StrokeLanding::release()
{
    m_strokeFrame = -1;
    m_strokeChanged = QRect();
    m_before = QImage();
}

} // namespace Model
