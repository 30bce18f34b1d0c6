#include "TestSupport.h"

#include "export/ExportImage.h"
#include "export/ExrWriter.h"
#include "export/ImageWriteQueue.h"
#include "files/FileSystem.h"
#include "files/FileWriter.h"
#include "memory/MemoryBudget.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <cerrno>
#include <new>

using Model::ExportImage;
using Model::ImageWriteQueue;

namespace {

constexpr int Images = 24;

// A different picture for each index, so that a file written from the wrong
// image shows.
QImage picture(int index)
{
    QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((x * 7 + y * 3 + index * 11) % 13 < 5)
                image.setPixel(x, y, qRgba(index * 10, x * 4, y * 5, 255));
    return image;
}

QString nameOf(int index)
{
    return QStringLiteral("f%1").arg(index, 4, 10, QLatin1Char('0'));
}

QStringList everything(QString const& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QStringList firstNames(int count, QString const& suffix)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << nameOf(i) + suffix;
    return names;
}

// Whether the folder holds the first files of the series and nothing else,
// no temporary either; at least the first least of them.
bool holdsFirstFiles(QString const& folder, int least, QString const& suffix)
{
    QStringList const files = everything(folder);
    return files.size() >= least && files == firstNames(int(files.size()), suffix);
}

} // namespace

class TestImageWriteQueue : public QObject
{
    Q_OBJECT

private slots:
    void filesMatchThoseWrittenOneByOne_data();
    void filesMatchThoseWrittenOneByOne();
    void aRepeatedImageIsEncodedOnce_data();
    void aRepeatedImageIsEncodedOnce();
    void aFailureKeepsOnlyTheFilesBeforeIt();
    void stoppingDropsTheFilesNotYetInPlace();
    void filesWrittenMeanwhileTakeTheirNamesTogether();
    void anEncoderOutOfMemoryFailsItsFileWithTheReason();
    void encodersInFlightStayWithinTheMemoryBudget();
};

void TestImageWriteQueue::filesMatchThoseWrittenOneByOne_data()
{
    QTest::addColumn<ExportImage::Format>("format");
    QTest::newRow("png") << ExportImage::PNG;
    QTest::newRow("openexr") << ExportImage::OpenEXR;
}

void TestImageWriteQueue::filesMatchThoseWrittenOneByOne()
{
    QFETCH(ExportImage::Format, format);
    QString const suffix = QLatin1Char('.') + ExportImage::extension(format);
    QTemporaryDir queued;
    QTemporaryDir single;
    QList<int> steps;
    {
        ImageWriteQueue queue(format, QSize(64, 48), [&](int step) {
            steps << step;
            return true;
        });
        for (int i = 1; i <= Images; ++i)
            QVERIFY(queue.add(picture(i), queued.filePath(nameOf(i) + suffix), i));
        QVERIFY(queue.finish());
        QVERIFY(!queue.failed());
    }
    QList<int> inOrder;
    for (int i = 1; i <= Images; ++i) {
        inOrder << i;
        // As the exports wrote each image before the queue.
        QString const path = single.filePath(nameOf(i) + suffix);
        QVERIFY(format == ExportImage::OpenEXR
                    ? Model::saveQImageAsExrFile(picture(i), path)
                    : Model::FileWriter::writeImage(path, picture(i), "png", nullptr));
    }
    QCOMPARE(steps, inOrder);
    QCOMPARE(everything(queued.path()), firstNames(Images, suffix));
    for (int i = 1; i <= Images; ++i)
        QCOMPARE(TestSupport::fileContents(queued.filePath(nameOf(i) + suffix)),
                 TestSupport::fileContents(single.filePath(nameOf(i) + suffix)));
}

void TestImageWriteQueue::aRepeatedImageIsEncodedOnce_data()
{
    filesMatchThoseWrittenOneByOne_data();
}

void TestImageWriteQueue::aRepeatedImageIsEncodedOnce()
{
    QFETCH(ExportImage::Format, format);
    QString const suffix = QLatin1Char('.') + ExportImage::extension(format);
    // A cycle of four pictures, then the first again but for what an encoder
    // writes beside its pixels, each of those twice.
    QList<QImage> images;
    for (int i = 0; i < Images; ++i)
        images << picture(i % 4 + 1);
    QImage finer = picture(1);
    finer.setDotsPerMeterX(finer.dotsPerMeterX() * 2);
    QImage titled = picture(1);
    titled.setText(QStringLiteral("Title"), QStringLiteral("cycle"));
    images << finer << titled << finer << titled;
    QTemporaryDir queued;
    QTemporaryDir single;
    ImageWriteQueue queue(format, QSize(64, 48), {});
    for (int i = 0; i < images.size(); ++i)
        QVERIFY(queue.add(images.at(i), queued.filePath(nameOf(i + 1) + suffix), i + 1));
    QVERIFY(queue.finish());
    QCOMPARE(queue.encodedImages(), 6);
    for (int i = 0; i < images.size(); ++i) {
        QString const path = single.filePath(nameOf(i + 1) + suffix);
        QVERIFY(format == ExportImage::OpenEXR
                    ? Model::saveQImageAsExrFile(images.at(i), path)
                    : Model::FileWriter::writeImage(path, images.at(i), "png", nullptr));
        QCOMPARE(TestSupport::fileContents(queued.filePath(nameOf(i + 1) + suffix)),
                 TestSupport::fileContents(path));
    }
}

void TestImageWriteQueue::aFailureKeepsOnlyTheFilesBeforeIt()
{
    QTemporaryDir dir;
    // A folder where the fifth file should go.
    QVERIFY(QDir(dir.path()).mkdir(nameOf(5) + QStringLiteral(".png")));
    ImageWriteQueue queue(ExportImage::PNG, QSize(64, 48), {});
    bool added = true;
    int i = 1;
    for (; i <= Images && added; ++i)
        added = queue.add(picture(i), dir.filePath(nameOf(i) + QStringLiteral(".png")), i);
    QVERIFY(!added || !queue.finish());
    QVERIFY(queue.failed());
    QCOMPARE(queue.failedPath(), dir.filePath(nameOf(5) + QStringLiteral(".png")));
    QVERIFY(!queue.errorString().isEmpty());
    // Nothing more is taken once a file failed.
    QVERIFY(!queue.add(picture(1), dir.filePath(QStringLiteral("late.png")), 99));
    QCOMPARE(everything(dir.path()), firstNames(5, QStringLiteral(".png")));
}

void TestImageWriteQueue::stoppingDropsTheFilesNotYetInPlace()
{
    QTemporaryDir dir;
    int committed = 0;
    {
        ImageWriteQueue queue(ExportImage::PNG, QSize(64, 48), [&](int) { return ++committed < 3; });
        bool added = true;
        for (int i = 1; i <= Images && added; ++i)
            added = queue.add(picture(i), dir.filePath(nameOf(i) + QStringLiteral(".png")), i);
        QVERIFY(!added || !queue.finish());
        QVERIFY(!queue.failed());
        // The files under way are still being written here; they are
        // dropped when the queue goes.
    }
    // The files that took their names with the third one stay.
    QCOMPARE(committed, 3);
    QVERIFY2(holdsFirstFiles(dir.path(), 3, QStringLiteral(".png")),
             qPrintable(everything(dir.path()).join(QLatin1Char(' '))));
}

// While the disk holds the first file's folder sync, the files written
// meanwhile wait for no turn of their own: they are handed on together,
// take their names in order and have their folder synced once.
void TestImageWriteQueue::filesWrittenMeanwhileTakeTheirNamesTogether()
{
    QTemporaryDir dir;
    QString const suffix = QStringLiteral(".png");
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    QList<QStringList> synced;
    Model::FileSystem::setFolderSyncWait([&] {
        std::unique_lock<std::mutex> lock(mutex);
        synced << QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });
    auto const healed = qScopeGuard([] { Model::FileSystem::setFolderSyncWait({}); });
    // As many as the queue takes on one worker without waiting.
    constexpr int Files = 4;
    std::atomic<int> written{0};
    QList<int> steps;
    ImageWriteQueue queue(ExportImage::PNG, QSize(64, 48), [&](int step) {
        steps << step;
        return true;
    });
    queue.setEncodeForTesting([&](QImage const& image, ExportImage::Format format,
                                  Model::FileWriter& file) {
        bool const ok = ExportImage::encode(image, format, file) && file.flush();
        ++written;
        return ok;
    });
    for (int i = 1; i <= Files; ++i) {
        QVERIFY(queue.hasRoom());
        QVERIFY(queue.add([i] { return picture(i); }, dir.filePath(nameOf(i) + suffix), i));
    }
    // The first file goes on as soon as it is written; its sync is held.
    for (;;) {
        QVERIFY(queue.commitReady());
        std::unique_lock<std::mutex> lock(mutex);
        if (changed.wait_for(lock, std::chrono::milliseconds(1), [&] { return !synced.isEmpty(); }))
            break;
    }
    while (written < Files)
        std::this_thread::yield();
    QVERIFY(queue.commitReady());
    {
        std::lock_guard<std::mutex> const lock(mutex);
        released = true;
    }
    changed.notify_all();
    QVERIFY(queue.finish());

    QCOMPARE(steps, (QList<int>{1, 2, 3, 4}));
    QCOMPARE(everything(dir.path()), firstNames(Files, suffix));
    std::lock_guard<std::mutex> const lock(mutex);
    QVERIFY2(synced.size() < Files, qPrintable(QString::number(synced.size())));
    // Each sync saw the first files in place, in order.
    for (QStringList const& names : synced)
        QCOMPARE(names, firstNames(int(names.size()), suffix));
}

void TestImageWriteQueue::anEncoderOutOfMemoryFailsItsFileWithTheReason()
{
    QTemporaryDir dir;
    QString const third = dir.filePath(nameOf(3) + QStringLiteral(".png"));
    ImageWriteQueue queue(ExportImage::PNG, QSize(64, 48), {});
    // Runs on the queue's workers; the third file's encoder has written part
    // of it when the memory runs out.
    queue.setEncodeForTesting([&third](QImage const& image, ExportImage::Format format,
                                       Model::FileWriter& file) {
        if (file.path() == third) {
            file.write(QByteArray(100, 'x'));
            throw std::bad_alloc();
        }
        return ExportImage::encode(image, format, file);
    });
    bool added = true;
    for (int i = 1; i <= Images && added; ++i)
        added = queue.add(picture(i), dir.filePath(nameOf(i) + QStringLiteral(".png")), i);
    QVERIFY(!added || !queue.finish());
    QCOMPARE(queue.failedPath(), third);
    QCOMPARE(queue.errorString(), Model::FileWriter::systemReason(ENOMEM));
    // Nothing half written: the files before it, whole, and no temporary.
    QCOMPARE(everything(dir.path()), firstNames(2, QStringLiteral(".png")));
    for (int i = 1; i <= 2; ++i)
        QCOMPARE(QImage(dir.filePath(nameOf(i) + QStringLiteral(".png"))).size(), QSize(64, 48));
}

// Under a memory limit the budget is small: an export of large frames
// encodes as many of them at once as it has room for, not one per core.
void TestImageWriteQueue::encodersInFlightStayWithinTheMemoryBudget()
{
    Model::MemoryBudget& budget = Model::MemoryBudget::shared();
    qint64 const before = budget.total();
    // Frames of 1024 x 1024 take 8 MB each to encode (the image and the
    // encoder's own); half of this budget has room for one.
    budget.setTotal(qint64(16) << 20);
    std::atomic<int> inFlight{0};
    std::atomic<int> most{0};
    QTemporaryDir dir;
    {
        ImageWriteQueue queue(ExportImage::PNG, QSize(1024, 1024), {});
        queue.setEncodeForTesting([&](QImage const& image, ExportImage::Format format, Model::FileWriter& file) {
            int const now = ++inFlight;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            // Long enough for other workers, were there any, to start theirs.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            --inFlight;
            return ExportImage::encode(image, format, file);
        });
        for (int i = 1; i <= 12; ++i)
            QVERIFY(queue.add(picture(i), dir.filePath(nameOf(i) + QStringLiteral(".png")), i));
        QVERIFY(queue.finish());
    }
    budget.setTotal(before);
    QCOMPARE(most.load(), 1);
    QCOMPARE(everything(dir.path()), firstNames(12, QStringLiteral(".png")));
}

QUILLMERE_TEST_MAIN(TestImageWriteQueue)
#include "tst_imagewritequeue.moc"
