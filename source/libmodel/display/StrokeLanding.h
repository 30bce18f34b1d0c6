#pragma once

#include "display/FramePicture.h"
#include "display/FrameRecipe.h"
#include "display/LevelComposite.h"

#include <QImage>
#include <QRect>

namespace Model {

class DrawLayer;
class Scene;

// A stroke's landing as a change of the frame on screen where the stroke
// went: the frame shown when the stroke began keeps its pixels elsewhere,
// and over the stroke's extent gets the stroke's backdrop with the layer
// drawn on made there alone, however much of the frame that is: made whole
// instead, the landing cost a 4K frame's copy and its layer's picture on
// the GUI thread, which the workers make. Serves only while
// nothing but the stroke changed the frame since it was shown: the scene
// tells the area of every change, which the landing repaints. Where the
// workers have yet to make the backdrop, the landing shows what the stroke
// was drawn over meanwhile, with the layer as the stroke left it over the
// stroke's extent (standIn). Lives on the GUI thread.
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
    // The stroke on layer ended and has yet to change its drawing: where
    // the composite shows the frame, the layer as it is now is kept over
    // the stroke's extent, which the frame is told from at the landing.
    void ended(LevelComposite const& composite, DrawLayer const* layer, int frame);
    // The stroke's frame shown from the one shown before it, its changed
    // area painted from backdrop (the other layers of parts at the level)
    // and the layer drawn on (parts' last): false, leaving the composite as
    // it was, where that would not show the frame as the parts give it.
    // bytes gets what the picture takes.
    bool land(LevelComposite& composite, int frame, int level, FrameRecipe::Parts const& parts,
              FramePicture const& backdrop, qint64* bytes);
    // The stroke's frame where the workers have yet to make its backdrop:
    // the frame the stroke was drawn over, the layer drawn on (parts' last)
    // as the stroke left it over the stroke's extent. That frame is the one
    // the composite shows (the stroke's frame, at whatever level), else the
    // layer's picture of before at the level where kept (layerBefore made),
    // else nothing but the stroke's extent: what the stroke was painted
    // over; a stroke that changed nothing of the frame (drawn off it)
    // leaves that as it is. False, leaving the composite as it was, where
    // anything but the stroke changed the frame. shown gets the level of
    // the picture.
    bool standIn(LevelComposite& composite, int frame, int level, FrameRecipe::Parts const& parts,
                 FramePicture const& layerBefore, int* shown, qint64* bytes);
    // An edit made at once (a cut, a stamp) is about to change layer's
    // drawing over extent (frame pixels): as for a stroke that ended there,
    // the layer as it is now is kept over the extent, and standIn shows the
    // frame as the edit leaves it.
    void editComing(LevelComposite const& composite, DrawLayer const* layer, int frame, int level,
                    QRect const& extent);
    // Lets go of what the stroke that ended kept for its landing.
    void release();

private:
    // The area a change of the frame over changed (frame pixels) repaints
    // at the level, and the area of the pixels made for it, a pixel more
    // around it: a scaled view blends the frame's own pixels at the edge.
    void areasOf(QRect const& changed, int level, QRect* pixels, QRect* made) const;
    // Past so many pieces on the picture (each paint of the frame goes
    // through every one), the landing's piece, pixels and made, grows to
    // cover them all (a pixel more around them for made): true where it
    // did.
    bool joinPieces(FramePicture const& picture, int level, QRect* pixels, QRect* made) const;
    // The frame's pixels at the level.
    QRect wholeAt(int level) const;

    Scene const& m_scene;
    int m_frame = -1;
    int m_level = 0;
    QRect m_changed;
    // The frame the stroke began on, where it changed since, and the layer
    // drawn on as it was there (premultiplied, the pixels of m_beforeArea
    // at m_beforeLevel; transparent where the frame left the layer out)
    // where the composite showed the frame as it ended.
    int m_strokeFrame = -1;
    QRect m_strokeChanged;
    QImage m_before;
    DrawLayer const* m_beforeLayer = nullptr;
    QRect m_beforeArea;
    int m_beforeLevel = 0;
};

} // namespace Model
