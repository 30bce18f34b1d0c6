#include "export/MovieFramesAhead.h"

#include "memory/MemoryBudget.h"
#include "rendering/LayerPictureCache.h"
#include "scene/VisualLayer.h"

#include <algorithm>
#include <new>

namespace Model {

namespace {

// Coloured ink of the drawings the movie shows: enough for those of many
// frames, which holds and clones show again.
constexpr qint64 InkBudget = qint64(256) << 20;

// Frames made ahead: enough to keep the workers busy while the encoder takes
// one, within a part of the memory budget that large frames would exceed.
int depthFor(QSize const& frameSize, QSize const& exportSize)
{
    qint64 const perFrame =
        qint64(std::max(1, frameSize.width())) * std::max(1, frameSize.height()) * 4
        + qint64(std::max(1, exportSize.width())) * std::max(1, exportSize.height()) * 4;
    qint64 const budget = std::min(qint64(256) << 20, MemoryBudget::shared().total() / 8);
    return int(std::clamp<qint64>(budget / perFrame, 1, WorkerService::shared().workers() + 1));
}

} // namespace

MovieFramesAhead::MovieFramesAhead(QList<VisualLayer*> const& layers, int firstFrame,
                                   int lastFrame, QSize const& frameSize, QSize const& exportSize,
                                   bool transparent)
    : m_layers(layers)
    , m_nextFrame(firstFrame)
    , m_lastFrame(lastFrame)
    , m_frameSize(frameSize)
    , m_exportSize(exportSize)
    , m_transparent(transparent)
    , m_depth(depthFor(frameSize, exportSize))
    , m_pictures(std::make_shared<LayerPictureCache>(InkBudget, 1))
    , m_lastShown(frameSize, transparent)
{
    m_workers.setMostRunning(m_depth);
}

MovieFramesAhead::~MovieFramesAhead() = default;

QImage MovieFramesAhead::next(int* frame)
{
    while (int(m_made.size()) < m_depth && m_nextFrame <= m_lastFrame)
        queue(m_nextFrame++);
    if (m_made.empty())
        return QImage();
    Made const made = std::move(m_made.front());
    m_made.pop_front();
    *frame = made.frame;
    try {
        return made.image.get();
    } catch (std::future_error const&) {
        // Dropped by a stop before a worker started on it.
        return QImage();
    }
}

void MovieFramesAhead::queue(int frame)
{
    ExportFrame shown(m_frameSize, m_transparent);
    for (VisualLayer const* layer : m_layers)
        shown.addLayer(*layer, frame, layer->opacity(), false);
    if (m_lastImage.valid() && shown.showsSameAs(m_lastShown)) {
        m_made.push_back({frame, m_lastImage});
        return;
    }
    auto const made = std::make_shared<std::promise<QImage>>();
    m_lastImage = made->get_future().share();
    m_made.push_back({frame, m_lastImage});
    m_workers.post(WorkerService::ExportEncoding,
                   [shown, made, pictures = m_pictures, exportSize = m_exportSize,
                    transparent = m_transparent] {
                       QImage image;
                       try {
                           image = shown.composite(*pictures);
                           if (!image.isNull() && image.size() != exportSize)
                               image = image.scaled(exportSize, Qt::IgnoreAspectRatio,
                                                    Qt::SmoothTransformation);
                           // An opaque frame's premultiplied pixels are its
                           // straight ones: so told, the encoder takes them
                           // as they are rather than dividing each by an
                           // alpha of one.
                           if (!transparent)
                               image.reinterpretAsFormat(QImage::Format_ARGB32);
                       } catch (std::bad_alloc const&) {
                           image = QImage();
                       }
                       made->set_value(image);
                   });
    m_lastShown = std::move(shown);
}

void MovieFramesAhead::stop()
{
    m_workers.cancel();
}

bool MovieFramesAhead::busy() const
{
    return m_workers.pending() > 0;
}

} // namespace Model
