#pragma once

#include "display/FramePicture.h"
#include "display/FrameRecipe.h"
#include "display/LevelComposite.h"

#include <QRect>

namespace Model {

class Scene;

// A stroke's landing as a change of the frame on screen where the stroke
// went: the frame shown when the stroke began keeps its pixels elsewhere,
// and over the stroke's extent gets the stroke's backdrop with the layer
// drawn on made there alone. Made whole instead, the landing cost a 4K
// frame's copy and its layer's picture on the GUI thread. Serves only while
// nothing but the stroke changed the frame since it was shown: the scene
// tells the area of every change, which the landing repaints. Lives on the
// GUI thread.
class StrokeLanding
{
public:
    explicit StrokeLanding(Scene const& scene);
    StrokeLanding(StrokeLanding const&) = delete;
    StrokeLanding& operator=(StrokeLanding const&) = delete;

    // A stroke begins over what the composite shows at the level: the
    // frame, as it stands, unless it is stale or coarser.
    void begin(LevelComposite const& composite, int frame, int level);
    // The scene changed its pictures over rect (frame pixels).
    void changed(QRect const& rect);
    // The stroke's frame shown from the one shown before it, its changed
    // area painted from backdrop (the other layers of parts at the level)
    // and the layer drawn on (parts' last): false, leaving the composite as
    // it was, where that would not show the frame as the parts give it.
    // bytes gets what the picture takes.
    bool land(LevelComposite& composite, int frame, int level, FrameRecipe::Parts const& parts,
              FramePicture const& backdrop, qint64* bytes);

private:
    Scene const& m_scene;
    int m_frame = -1;
    int m_level = 0;
    QRect m_changed;
};

} // namespace Model
