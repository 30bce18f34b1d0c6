#include "display/StrokeLanding.h"

#include "rendering/AreaReduction.h"
#include "rendering/LayerPicture.h"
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

} // namespace

StrokeLanding::StrokeLanding(Scene const& scene)
    : m_scene(scene)
{
}

void StrokeLanding::begin(LevelComposite const& composite, int frame, int level)
{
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
    auto const& [layer, part] = parts.last();
    std::optional<FrameComposition::Layer> const cached =
        FrameRecipe::cachedPart(*layer, frame, part, level, 1.0, nullptr);
    // The layer's coverage, or nothing of it, as the frame's blend has it.
    if (!cached || !cached->request.picture.isNull() || cached->request.frame)
        return false;
    QRect const whole = AreaReduction::levelRect(QRect(QPoint(0, 0), m_scene.frameSize()), level);
    // A pixel of the level more, where nothing changed: a scaled view
    // blends the frame's own pixels at the pieces' edge with it.
    QRect pixels = AreaReduction::levelRect(changed.adjusted(-edge, -edge, edge, edge), level)
                       .adjusted(-1, -1, 1, 1)
                   & whole;
    if (composite.current.patches() >= maximumPatches)
        pixels |= composite.current.patchedArea();
    // Where the change covers most of the frame, the frame made whole costs
    // little more.
    if (pixels.isEmpty() || qint64(pixels.width()) * pixels.height() * 2
                                > qint64(whole.width()) * whole.height())
        return false;
    // A pixel more around it, which a scaled view blends its edge with.
    QRect const made = pixels.adjusted(-1, -1, 1, 1) & whole;
    QImage image(made.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return false;
    QPainter painter(&image);
    painter.translate(-made.topLeft());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    backdrop.paintPixels(&painter, made);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QRect const inked = made & AreaReduction::levelRect(part, level);
    if (!cached->request.isNull() && !inked.isEmpty()) {
        LayerPicture::ofCoverage(cached->request.coverage, cached->request.table, level, inked)
            .paint(&painter, inked);
    }
    painter.end();
    composite.current.patch(pixels, image, made);
    m_frame = frame;
    if (bytes)
        *bytes = composite.current.sizeInBytes();
    return true;
}

} // namespace Model
