#pragma once

#include "export/ExportFrame.h"
#include "workers/WorkerService.h"

#include <QImage>
#include <QList>
#include <QSize>

#include <deque>
#include <future>
#include <memory>

namespace Model {

class LayerPictureCache;
class VisualLayer;

// Makes a movie's frames on the workers (WorkerService, as export encoding),
// a few ahead of the encoder, which takes them in order on its frame
// thread: the compositing of the next frames overlaps the encoding, on the
// cores the service grants, rather than on the encoder's one frame thread.
// A frame that shows what the one before it showed (every layer held) is
// that one's image again, made once.
//
// The layers are the export's own copies, read only on the thread that
// takes the frames; the workers composite from what each frame shows
// (ExportFrame).
class MovieFramesAhead
{
public:
    MovieFramesAhead(QList<VisualLayer*> const& layers, int firstFrame, int lastFrame,
                     QSize const& frameSize, QSize const& exportSize, bool transparent);
    // Drops the frames no worker started, and waits for those under way:
    // stop() and busy() first, where the wait must not block.
    ~MovieFramesAhead();
    MovieFramesAhead(MovieFramesAhead const&) = delete;
    MovieFramesAhead& operator=(MovieFramesAhead const&) = delete;

    // The next frame's image and number, in order, once a worker made it
    // (waited for); null after the last, or once stopped. An opaque image
    // comes as straight ARGB32, which its premultiplied pixels are.
    QImage next(int* frame);

    // Drops the frames no worker started; any thread.
    void stop();
    // Whether workers still make frames.
    bool busy() const;

private:
    void queue(int frame);

    QList<VisualLayer*> m_layers;
    int m_nextFrame;
    int m_lastFrame;
    QSize m_frameSize;
    QSize m_exportSize;
    bool m_transparent;
    int m_depth;
    std::shared_ptr<LayerPictureCache> m_pictures;
    struct Made
    {
        int frame = 0;
        std::shared_future<QImage> image;
    };
    std::deque<Made> m_made;
    // What the frame queued last shows, and its image.
    ExportFrame m_lastShown;
    std::shared_future<QImage> m_lastImage;
    WorkerService::Client m_workers;
};

} // namespace Model
