#include "TestSupport.h"

#include "memory/SpareMemory.h"

#include <QFile>

#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using Model::SpareMemory;

namespace {

constexpr qint64 MB = qint64(1) << 20;

// The process's anonymous resident memory (RssAnon), in bytes.
qint64 anonymous()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray const& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).simplified().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Blocks of the size, written through, made on threads of their own with
// small blocks between them that stay, as pictures are made beside the rest
// of the program's work.
struct Blocks
{
    std::vector<void*> large;
    std::vector<void*> small;

    Blocks(size_t bytes, int threads, int each)
        : large(size_t(threads * each), nullptr)
        , small(size_t(threads * each), nullptr)
    {
        std::vector<std::thread> makers;
        for (int t = 0; t < threads; ++t) {
            makers.emplace_back([this, bytes, t, each] {
                for (int i = t * each; i < (t + 1) * each; ++i) {
                    large[size_t(i)] = std::malloc(bytes);
                    if (large[size_t(i)])
                        std::memset(large[size_t(i)], i + 1, bytes);
                    small[size_t(i)] = std::malloc(64);
                }
            });
        }
        for (std::thread& maker : makers)
            maker.join();
    }
    ~Blocks()
    {
        for (void* block : small)
            std::free(block);
    }
    // On another thread than the ones that made them, in another order.
    void freeLarge()
    {
        std::thread([this] {
            for (size_t i = 0; i < large.size(); i += 2)
                std::free(std::exchange(large[i], nullptr));
            for (size_t i = 1; i < large.size(); i += 2)
                std::free(std::exchange(large[i], nullptr));
        }).join();
    }
};

} // namespace

class TestSpareMemory : public QObject
{
    Q_OBJECT

private slots:
    void freedPicturesGoBackToTheSystem_data();
    void freedPicturesGoBackToTheSystem();
};

void TestSpareMemory::freedPicturesGoBackToTheSystem_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("askBack");

    // As large as a picture of a few megabytes: back at once.
    QTest::newRow("large blocks, freed") << qint64(SpareMemory::largeBlock) << false;
    QTest::newRow("larger blocks, freed") << qint64(SpareMemory::largeBlock * 2) << false;
    // Smaller ones stay in the allocator's heaps until asked for.
    QTest::newRow("smaller blocks, asked back") << qint64(SpareMemory::largeBlock / 2) << true;
}

void TestSpareMemory::freedPicturesGoBackToTheSystem()
{
    QFETCH(qint64, bytes);
    QFETCH(bool, askBack);
    if (!TestSupport::PeakMemory().isAvailable() || anonymous() < 0)
        QSKIP("the process's own memory cannot be read here (or the sanitizer's allocator runs)");
    SpareMemory::returnLargeBlocks();
    // The allocator raises its own threshold for heap blocks to the size of
    // each large block given back, as pictures of tens of megabytes do.
    // (Through a volatile, so that the compiler keeps the pair.)
    void* volatile raise = std::malloc(size_t(24 * MB));
    if (raise)
        std::memset(raise, 1, size_t(24 * MB));
    std::free(raise);

    constexpr int threads = 4;
    int const each = int(96 * MB / bytes / threads);
    qint64 const made = bytes * threads * each;
    Blocks blocks(size_t(bytes), threads, each);
    qint64 const held = anonymous();
    blocks.freeLarge();
    if (askBack)
        SpareMemory::giveBack();
    qint64 const returned = held - anonymous();
    // Most of it: the threads' heaps keep a little at their tops.
    QVERIFY2(returned >= made * 3 / 4,
             qPrintable(QStringLiteral("%1 MB of %2 MB went back").arg(returned / MB).arg(made / MB)));
}

QUILLMERE_TEST_MAIN(TestSpareMemory)
#include "tst_sparememory.moc"
