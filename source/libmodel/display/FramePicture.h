#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QRegion>

class QPainter;

namespace Model {

// A cached picture of a frame that holds pixels only where something was
// painted: its image (premultiplied, so that ink is blended straight into
// it) covers one rectangle of the frame, and the rest of the
// frame is transparent. A picture of a level above 1 holds the frame at
// 1/level of its size (see AreaReduction): its area and its pixels are the
// level's, and painting it maps them back onto the frame. A composite of thin ink then costs memory and copies
// in proportion to the ink, not to the frame, and a large empty frame costs
// nothing at all.
class FramePicture
{
public:
    // Starts a new, transparent picture whose pixels cover area (frame
    // coordinates; empty for a picture without any), reusing the memory when
    // it is large enough. The part replaced, which the caller paints over at
    // once with a mode that replaces pixels, is left as it was.
    void reset(QRect const& area, QRect const& replaced = QRect());
    // As reset, for a picture of another level (area in its pixels).
    void reset(int level, QRect const& area, QRect const& replaced = QRect());
    // Takes image, composed elsewhere, as the pixels of area (the level's)
    // and shares them rather than copying.
    void adopt(int level, QRect const& area, QImage const& image);
    // Lays image (premultiplied, its pixels those of imageArea, which holds
    // area and may reach a pixel past it) over area (the level's pixels):
    // the picture shows it there in place of what it held, the latest of
    // such pieces on top, without writing into its own pixels, which it may
    // share with the cache's frame. A view that scales the picture blends
    // each pixel at a piece's edge with the image's pixel beyond it, as it
    // would the whole picture's. A stroke's landing changes the picture so
    // at the cost of the stroke's extent, where a copy of a shared 4K frame
    // cost the GUI thread more than the stroke.
    void patch(QRect const& area, QImage const& image, QRect const& imageArea);
    // The pieces laid over the picture since it was made, and where they
    // lie together.
    qsizetype patches() const { return m_patches.size(); }
    QRect patchedArea() const;
    // What the picture's pixels and pieces take.
    qint64 sizeInBytes() const;
    // The picture at another level, its pixels stretched or shrunk to the
    // level's (the nearest one each): what the picture shows, for the moment
    // the level's own is made.
    FramePicture scaled(int level) const;
    // Opens painter on the picture in the coordinates of its level (frame
    // coordinates at level 1), its pieces first blended into its own pixels;
    // false when the picture has no pixels.
    bool begin(QPainter& painter);

    // Where it holds pixels, its pieces' areas included.
    QRect area() const;
    // The level of its pixels.
    int level() const { return m_level; }
    // Reset or adopted since made or released: it paints what it holds.
    bool isMade() const { return m_made; }
    // Paints the part rect (frame coordinates) of the picture onto painter
    // at rect, exactly as copying that part of a full-frame picture would,
    // transparent pixels included; a picture of a higher level is stretched
    // back to the frame's size. Nothing before the first reset.
    void paint(QPainter* painter, QRect const& rect) const;
    // As paint, in the picture's own pixels: rect is a rectangle of its
    // level, painted at the same place.
    void paintPixels(QPainter* painter, QRect const& rect) const;

    // Lets go of the pixels; the next reset makes them anew.
    void release();

private:
    struct Patch
    {
        QRect area;
        QImage image;
        QRect imageArea;
    };
    // Draws what lies in pixels (the level's) to where place puts each part
    // of them; returns where it drew (place's coordinates).
    template<typename Place>
    QRegion drawParts(QPainter* painter, QRect const& pixels, Place const& place) const;
    // The pieces blended into the picture's own pixels.
    void fold();

    QImage m_image;
    QList<Patch> m_patches;
    QRect m_area;
    int m_level = 1;
    bool m_made = false;
};

} // namespace Model
