/*
 * Counts how many images of the export show each picture of the layers' picture layers, then hands
 * each image's source back as is or marked for one use, noting whether it was decoded ahead.
 */
#include "export/PictureUses.h"

#include "drawings/PictureSource.h"
#include "scene/ReferenceLayer.h"

namespace Model {

PictureUses::PictureUses(QList<VisualLayer*> const& layers, int firstFrame, int lastFrame)
{
    for (VisualLayer const* layer : layers) {
        auto const* pictures = qobject_cast<ReferenceLayer const*>(layer);
        if (!pictures)
            continue;
        for (int frame = firstFrame; frame <= lastFrame; ++frame)
            if (quint64 const key = pictures->pictureAt(frame).key(); key != 0)
                ++m_shown[key];
    }
}

PictureUses PictureUses::eachOnce()
{
    PictureUses uses;
    uses.m_eachOnce = true;
    return uses;
}

void PictureUses::decodedAhead(quint64 key)
{
    m_ahead.insert(key);
}

PictureSource PictureUses::forImage(PictureSource const& source) const
{
    quint64 const key = source.key();
    // A picture counted twice keeps its source, as when a layer holds it on frames 3 and 4;
    // eachOnce skips the count.
    if (key == 0 || (!m_eachOnce && m_shown.value(key) != 1))
        return source;
    return source.forOneUse(m_ahead.contains(key));
}

} // namespace Model
