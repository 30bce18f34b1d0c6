#pragma once

#include <QImage>
#include <QSize>

#include <vector>

namespace Model {

// The canvases of an export's frames, used again once whoever took a frame
// on (an encoder on another thread) has let go of it. A fresh frame-sized
// canvas is first touched page by page, which on a large frame costs more
// than compositing it; one used before is only filled again. Used by one
// thread; the holders that let go may be on any thread.
class CanvasPool
{
public:
    // Canvases of that size; keeps at most that many of them, and more
    // frames held at once get new ones that are not kept.
    CanvasPool(QSize const& size, int capacity);

    // A canvas as ExportImage::canvas makes it: premultiplied, filled white,
    // or transparent.
    QImage take(bool transparent);
    // The canvas a frame was drawn on (under any format of its depth), to be
    // taken again once every other holder let go of it. An image of another
    // size is not kept.
    void keep(QImage const& canvas);
    // Keeps at most that many from now on; those past it go (once their
    // holders let go of them).
    void setCapacity(int capacity);

private:
    QSize m_size;
    int m_capacity;
    std::vector<QImage> m_kept;
};

} // namespace Model
