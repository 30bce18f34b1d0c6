/*
 * Builds cells and keeps their off-pegs translation in step with a change of frame size.
 * changeFrameSize first hands the new size to an original's drawing. It then rescales only the
 * translation part of a non-identity off-pegs transform, by the ratio the fit mode gives.
 * setOffPegsTransform stores either a freshly made shared OffPegs block or none, so a change never
 * alters a block that copies still share.
 */
#include "scene/LayerItem.h"

#include "drawings/Drawing.h"

#include <utility>

namespace Model {

LayerItem::LayerItem() = default;

LayerItem::LayerItem(std::shared_ptr<Drawing> drawing)
    : kind(Hold)
    , identifier(QUuid::createUuid())
    , drawing(std::move(drawing))
{
}

LayerItem::LayerItem(int kind, QUuid identifier, std::shared_ptr<Drawing> drawing)
    : kind(kind)
    , identifier(identifier)
    , drawing(std::move(drawing))
{
}

void LayerItem::changeFrameSize(QSize const& oldSize, QSize const& newSize, KW::FitMode fitMode)
{
    if (kind == Original && drawing)
        drawing->changeFrameSize(newSize, fitMode);

    if (!m_offPegs || m_offPegs->transform.isIdentity())
        return;
    // Without an old extent there is nothing to scale against.
    if (oldSize.width() <= 0 || oldSize.height() <= 0)
        return;

    // Example: old 100x100 and new 200x100. KeepAspect gives 100x100, so dx 10 shifts by
    // 10*100/100-10 = 0. Stretch gives 200x100, so dx 10 shifts by 10*200/100-10 = 10, ending at
    // 20.
    QSize scale;
    switch (fitMode) {
    case KW::FitMode::FitModeStretch:
        scale = newSize;
        break;
    case KW::FitMode::FitModeKeepAspect:
        scale = oldSize.scaled(newSize, Qt::KeepAspectRatio);
        break;
    case KW::FitMode::FitModeKeepAspectByExpanding:
        scale = oldSize.scaled(newSize, Qt::KeepAspectRatioByExpanding);
        break;
    // Cropping around the centre and ignoring the change both leave the translation where it is.
    case KW::FitMode::FitModeCropCenter:
    case KW::FitMode::FitModeIgnore:
        return;
    }

    QTransform const& transform = m_offPegs->transform;
    qreal const dx = transform.dx();
    qreal const dy = transform.dy();
    qreal const shiftX = dx * scale.width() / oldSize.width() - dx;
    qreal const shiftY = dy * scale.height() / oldSize.height() - dy;
    // Multiplying by a translation on the right adds shiftX and shiftY to dx and dy and leaves the
    // scale and rotation parts as they were.
    setOffPegsTransform(transform * QTransform::fromTranslate(shiftX, shiftY));
}

void LayerItem::setOffPegsTransform(QTransform const& transform)
{
    // Only the exact identity goes unstored: a transform that merely rounds
    // to it is kept as given.
    if (transform == QTransform())
        m_offPegs.reset();
    else
        m_offPegs = QExplicitlySharedDataPointer<OffPegs>(new OffPegs(transform));
}

} // namespace Model
