// The count of who holds the process's memory adds up to what the system
// says the process holds, as pictures come and go on several threads, and
// as the program's caches share a picture.
#include "TestSupport.h"

#include "memory/MemoryBudget.h"
#include "memory/MemoryCount.h"
#include "memory/SpareMemory.h"
#include "images/PictureCache.h"
#include "rendering/LayerPictureCache.h"

#include <QImage>
#include <QMutex>

#include <QtTest>

#include <cstdlib>
#include <thread>
#include <vector>

using Model::MemoryBudget;
using Model::MemoryCount;

namespace {

constexpr qint64 MB = qint64(1) << 20;

// Pictures the size of a frame, made on threads of their own, held as a
// cache holds them.
struct Pictures
{
    QMutex mutex;
    std::vector<QImage> images;

    void make(int threads, int each)
    {
        std::vector<std::thread> makers;
        for (int t = 0; t < threads; ++t) {
            makers.emplace_back([this, t, each] {
                for (int i = 0; i < each; ++i) {
                    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
                    image.fill(qRgba(t, i, 7, 255));
                    QMutexLocker const lock(&mutex);
                    images.push_back(image);
                }
            });
        }
        for (std::thread& maker : makers)
            maker.join();
    }
    qint64 bytes()
    {
        QMutexLocker const lock(&mutex);
        qint64 sum = 0;
        for (QImage const& image : images)
            sum += image.sizeInBytes();
        return sum;
    }
};

// What the count leaves out is within a tenth of the process's figure.
void checkAddsUp(MemoryCount::Figures const& figures)
{
    QVERIFY(figures.anonymous > 0);
    QVERIFY2(std::abs(figures.outside()) <= figures.anonymous / 10, qPrintable(figures.describe()));
}

qint64 heldBy(MemoryCount::Figures const& figures, QString const& owner)
{
    for (MemoryCount::Owner const& one : figures.owners)
        if (one.name == owner)
            return one.bytes;
    return -1;
}

} // namespace

// The address sanitizer's allocator stands in for the C library's, whose
// figures the count reads, and keeps freed blocks and shadow besides.
#if !defined(__GLIBC__)
#define SKIP_UNLESS_THE_ALLOCATOR_SAYS() QSKIP("the allocator does not say what it holds")
#elif defined(__SANITIZE_ADDRESS__)
#define SKIP_UNLESS_THE_ALLOCATOR_SAYS() QSKIP("the sanitizer's allocator does not say what it holds")
#else
#define SKIP_UNLESS_THE_ALLOCATOR_SAYS() (void)0
#endif

class TestMemoryCount : public QObject
{
    Q_OBJECT

private slots:
    void addsUpToTheAnonymousMemory();
    void aPictureTwoCachesShareCountsOnce();
};

void TestMemoryCount::addsUpToTheAnonymousMemory()
{
    SKIP_UNLESS_THE_ALLOCATOR_SAYS();
    MemoryBudget budget(1024 * MB);
    Pictures pictures;
    budget.enrol(500, [](qint64) {}, [&pictures] { return pictures.bytes(); },
                 QStringLiteral("pictures"));
    pictures.make(4, 6);

    MemoryCount::Figures const full = MemoryCount::take(budget);
    QVERIFY(!full.owners.isEmpty());
    QCOMPARE(full.owners.first().name, QStringLiteral("pictures"));
    QCOMPARE(full.owners.first().bytes, 24 * 1920 * 1080 * qint64(4));
    checkAddsUp(full);

    // Half of them let go on this thread, the rest of the program's
    // memory untouched: the count follows, given back or not.
    pictures.images.resize(pictures.images.size() / 2);
    checkAddsUp(MemoryCount::take(budget));
    Model::SpareMemory::giveBack();
    MemoryCount::Figures const half = MemoryCount::take(budget);
    QCOMPARE(half.owners.first().bytes, 12 * 1920 * 1080 * qint64(4));
    checkAddsUp(half);
    QVERIFY(half.anonymous < full.anonymous - 64 * MB);
}

void TestMemoryCount::aPictureTwoCachesShareCountsOnce()
{
    SKIP_UNLESS_THE_ALLOCATOR_SAYS();
    QString const decodedPictures = QStringLiteral("decoded pictures");
    QString const layerPictures = QStringLiteral("layer pictures and composed frames");
    MemoryBudget& budget = MemoryBudget::shared();
    // Both caches enrol at their first use, then get room for all.
    Model::PictureCache::heldBytes();
    Model::LayerPictureCache& layers = Model::LayerPictureCache::shared();
    budget.setTotal(2048 * MB);

    // A full-size picture's layer picture is the decoded picture itself.
    constexpr int Count = 24;
    QSize const size(1920, 1080);
    qint64 const each = qint64(size.width()) * size.height() * 4;
    quint64 const firstKey = 0x51ab0000;
    for (int i = 0; i < Count; ++i) {
        quint64 const key = firstKey + quint64(i);
        QImage const decoded = Model::PictureCache::obtain(key, [i, size] {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(qRgba(i, 40, 80, 255));
            return image;
        });
        Model::LayerPictureCache::Request request;
        request.picture = Model::PictureSource::fromImage(decoded, key);
        request.frameSize = size;
        QVERIFY(!layers.take(request).isNull());
    }
    QCOMPARE(layers.bytes() / each, Count);
    MemoryCount::Figures const shared = MemoryCount::take(budget);
    QCOMPARE(heldBy(shared, decodedPictures), Count * each);
    QVERIFY2(heldBy(shared, layerPictures) < each, qPrintable(shared.describe()));
    checkAddsUp(shared);

    // Let go by the decoded pictures' cache, they are the layer pictures'
    // alone.
    for (int i = 0; i < Count; ++i)
        Model::PictureCache::remove(firstKey + quint64(i));
    MemoryCount::Figures const alone = MemoryCount::take(budget);
    QCOMPARE(heldBy(alone, decodedPictures), 0);
    QVERIFY2(heldBy(alone, layerPictures) >= Count * each, qPrintable(alone.describe()));
    checkAddsUp(alone);
}

QUILLMERE_TEST_MAIN(TestMemoryCount)
#include "tst_memorycount.moc"
