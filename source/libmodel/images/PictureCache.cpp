/*
 * Every picture lookup goes through one BudgetCache of QImages, built on first use and sized by
 * each image's sizeInBytes. It enrols once with the shared MemoryBudget, so its budget is adjusted
 * from there. obtain decodes through the cache and counts each decode. pass returns a cached
 * picture but decodes a missing one without storing it. The remaining methods forward to the
 * cache.
 */
#include "images/PictureCache.h"

#include "images/BudgetCache.h"
#include "memory/MemoryBudget.h"
#include "rendering/WorkerWait.h"

#include <atomic>

namespace Model {

namespace {

BudgetCache<QImage>& cache()
{
    static BudgetCache<QImage> pictures(0, [](QImage const& image) { return qint64(image.sizeInBytes()); });
    // The function-local static runs enrol exactly once, on first call, after pictures already
    // exists for the callbacks to use.
    static int const share = MemoryBudget::shared().enrol(
        PictureCache::budgetPart, [](qint64 bytes) { pictures.setBudget(bytes); },
        [] { return pictures.heldBytes(); }, QStringLiteral("decoded pictures"));
    Q_UNUSED(share);
    return pictures;
}

std::atomic<qint64> decoded{0};

} // namespace

QImage PictureCache::obtain(quint64 key, std::function<QImage()> const& decode, qint64 bytes)
{
    // The GUI thread decodes itself rather than stand still behind a worker.
    return cache().obtain(
        key,
        [&decode] {
            // The count is taken inside the lambda, so cache hits, which never run it, add
            // nothing.
            decoded.fetch_add(1, std::memory_order_relaxed);
            return decode();
        },
        WorkerWait::longestWait(), bytes);
}

QImage PictureCache::pass(quint64 key, std::function<QImage()> const& decode, bool last)
{
    if (QImage cached = cache().find(key); !cached.isNull()) {
        if (last)
            cache().remove(key);
        return cached;
    }
    // This decode is counted too, even though its result is not stored.
    decoded.fetch_add(1, std::memory_order_relaxed);
    return decode();
}

qint64 PictureCache::decodes()
{
    return decoded.load(std::memory_order_relaxed);
}

QImage PictureCache::find(quint64 key)
{
    return cache().find(key);
}

void PictureCache::remove(quint64 key)
{
    cache().remove(key);
}

qint64 PictureCache::budget()
{
    return cache().budget();
}

void PictureCache::setBudget(qint64 bytes)
{
    cache().setBudget(bytes);
}

qint64 PictureCache::heldBytes()
{
    return cache().heldBytes();
}

} // namespace Model
