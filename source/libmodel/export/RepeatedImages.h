#pragma once

#include "export/ImageWriteQueue.h"

#include <QImage>
#include <QMutex>

#include <cstddef>
#include <deque>

namespace Model {

// The images an export encoded lately, so that an image whose pixels repeat
// an earlier one's takes that file's bytes instead of being encoded again:
// a cycle of drawings, or copies of one drawing, show the same image on
// frames far apart, and encoding is most of an export's work. Only an exact
// repeat counts (the same pixels, size, format and everything an encoder
// writes beside them), so the bytes are those the image would be encoded to.
//
// Safe on any thread. The images are kept within a memory budget, the
// oldest going first.
class RepeatedImages
{
public:
    explicit RepeatedImages(qint64 budget);

    // The bytes (perhaps still to come) of an earlier image the same as this
    // one; otherwise none, and this image is kept with its own bytes for the
    // images after it.
    ImageWriteQueue::Bytes claim(QImage const& image, ImageWriteQueue::Bytes const& bytes);

private:
    struct Kept
    {
        std::size_t hash = 0;
        QImage image;
        ImageWriteQueue::Bytes bytes;
    };

    qint64 const m_budget;
    QMutex m_mutex;
    std::deque<Kept> m_kept;
    qint64 m_used = 0;
};

} // namespace Model
