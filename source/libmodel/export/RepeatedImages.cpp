/*
 * Returns the bytes of an earlier kept image equal to a new one, in pixels and in what an encoder
 * writes beside them; otherwise it keeps the new image. Kept images stay within a byte budget,
 * oldest out first, under one mutex.
 */
#include "export/RepeatedImages.h"

#include <QColorSpace>
#include <QHash>
#include <QMutexLocker>

namespace Model {

namespace {

// QImage's own comparison looks at the pixels alone; an encoder also writes
// the resolution, the offset, the texts and the colour space.
bool sameImage(QImage const& one, QImage const& other)
{
    return one.dotsPerMeterX() == other.dotsPerMeterX()
           && one.dotsPerMeterY() == other.dotsPerMeterY() && one.offset() == other.offset()
           && one.colorSpace() == other.colorSpace() && one.textKeys() == other.textKeys()
           && [&] {
                  for (QString const& key : one.textKeys())
                      if (one.text(key) != other.text(key))
                          return false;
                  return true;
              }()
           && one == other;
}

} // namespace

RepeatedImages::RepeatedImages(qint64 budget)
    : m_budget(budget)
{
}

ImageWriteQueue::Bytes RepeatedImages::claim(QImage const& image,
                                             ImageWriteQueue::Bytes const& bytes)
{
    qint64 const size = image.sizeInBytes();
    if (image.isNull() || size > m_budget)
        return {};
    // The hash covers the pixel bytes alone and only screens candidates; sameImage confirms.
    std::size_t const hash = qHashBits(image.constBits(), std::size_t(size));
    QMutexLocker lock(&m_mutex);
    for (Kept const& kept : m_kept)
        if (kept.hash == hash && sameImage(kept.image, image))
            return kept.bytes;
    m_kept.push_back(Kept{hash, image, bytes});
    m_used += size;
    // Example: budget 100 MB, kept 60 and 30, new 20 makes 110, so the 60 goes, leaving 50; the
    // new image itself never goes, as its size fits the budget.
    while (m_used > m_budget) {
        m_used -= m_kept.front().image.sizeInBytes();
        m_kept.pop_front();
    }
    return {};
}

} // namespace Model
