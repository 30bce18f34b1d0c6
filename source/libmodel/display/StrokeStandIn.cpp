/*
 * Builds the picture that stands in for the frame under a stroke while its backdrop is not yet
 * made. paint works out the level's pixels under live, then makes three images of that one size:
 * picturePart copies what the shown frame picture has there, and layerPart renders the layer drawn
 * on twice, without and with the stroke. swapped takes the old layer out of the frame's pixels and
 * puts the new one in, and paint draws the result back at frame scale, clipped to live.
 */
#include "display/StrokeStandIn.h"

#include "display/FramePicture.h"
#include "rendering/AreaReduction.h"
#include "scene/DrawLayer.h"

#include <QPainter>

#include <algorithm>

namespace Model {

QImage StrokeStandIn::swapped(QImage const& frame, QImage const& before, QImage const& after)
{
    if (frame.isNull() || frame.size() != before.size() || frame.size() != after.size())
        return QImage();
    QImage out = frame;
    for (int y = 0; y < out.height(); ++y) {
        auto* shown = reinterpret_cast<QRgb*>(out.scanLine(y));
        auto const* was = reinterpret_cast<QRgb const*>(before.constScanLine(y));
        auto const* is = reinterpret_cast<QRgb const*>(after.constScanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Pixels the stroke left alone keep the frame's value as it is.
            if (was[x] == is[x])
                continue;
            int const wasAlpha = qAlpha(was[x]);
            // Under an opaque layer nothing of the frame below is known, and hidden would be zero
            // in the division below.
            if (wasAlpha == 255) {
                shown[x] = is[x];
                continue;
            }
            // Under the layer lay (frame - before) / (1 - before's alpha),
            // which the layer as it is covers by its own alpha.
            int const through = 255 - qAlpha(is[x]);
            int const hidden = 255 - wasAlpha;
            // Example: frame red 100 over a layer that was transparent (hidden 255) and is now red
            // 128 at alpha 128 (through 127) gives 128 + (100*127 + 127)/255 = 178. The hidden/2
            // term rounds the division.
            auto const channel = [&](int f, int b, int a) {
                int const under = std::max(0, f - b);
                return std::min(255, a + (under * through + hidden / 2) / hidden);
            };
            int const alpha = channel(qAlpha(shown[x]), wasAlpha, qAlpha(is[x]));
            // Each colour is held to the alpha so that the pixel stays valid premultiplied.
            shown[x] = qRgba(std::min(alpha, channel(qRed(shown[x]), qRed(was[x]), qRed(is[x]))),
                             std::min(alpha, channel(qGreen(shown[x]), qGreen(was[x]), qGreen(is[x]))),
                             std::min(alpha, channel(qBlue(shown[x]), qBlue(was[x]), qBlue(is[x]))),
                             alpha);
        }
    }
    return out;
}

QImage StrokeStandIn::layerPart(DrawLayer const& layer, int frame, QRect const& pixels, int level,
                                SingleStroke const* stroke)
{
    // A size the image cannot take yields a null image, which swapped turns down.
    QImage part(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    if (part.isNull())
        return part;
    // The layer draws only where it has content, so the rest must start out transparent.
    part.fill(Qt::transparent);
    QPainter painter(&part);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Translated first, then scaled: a frame point p lands at p/level - pixels.topLeft(), so
    // pixels' corner becomes the image's origin.
    painter.translate(-pixels.topLeft());
    painter.scale(1.0 / level, 1.0 / level);
    QRect const rect = AreaReduction::frameRect(pixels, level);
    if (stroke)
        layer.draw(frame, &painter, rect, stroke);
    else
        layer.draw(frame, &painter, rect);
    return part;
}

QImage StrokeStandIn::picturePart(FramePicture const& picture, QRect const& pixels)
{
    QImage part(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    if (part.isNull())
        return part;
    QPainter painter(&part);
    painter.translate(-pixels.topLeft());
    // Source copies the picture's pixels, alpha included, instead of blending them over the image.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    picture.paintPixels(&painter, pixels);
    return part;
}

bool StrokeStandIn::paint(QPainter* painter, FramePicture const& shown, DrawLayer const& layer,
                          int frame, QSize const& frameSize, QRect const& live,
                          SingleStroke const* stroke)
{
    int const level = shown.level();
    QRect const pixels = AreaReduction::levelRect(live, level)
                         & AreaReduction::levelRect(QRect(QPoint(0, 0), frameSize), level);
    if (pixels.isEmpty())
        return false;
    QImage const out = swapped(picturePart(shown, pixels), layerPart(layer, frame, pixels, level, nullptr),
                               layerPart(layer, frame, pixels, level, stroke));
    if (out.isNull())
        return false;
    painter->save();
    // The level's pixels, scaled back, can reach past live, and the clip keeps the paint inside
    // live.
    painter->setClipRect(live, Qt::IntersectClip);
    painter->drawImage(QRectF(AreaReduction::frameRect(pixels, level)), out);
    painter->restore();
    return true;
}

} // namespace Model
