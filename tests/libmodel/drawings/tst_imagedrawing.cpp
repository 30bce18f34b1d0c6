/*
 * Tests how ImageDrawing paints a picture fitted into a frame, builds and caches thumbnails,
 * clones itself and makes the payload of a picture given as stored bytes. Where the assertions
 * need numbers, the tests measure memory from outside: PictureCache::heldBytes shows what the
 * cache kept, and a replaced malloc records the largest block asked for while the thread-local
 * watching flag is set. Each test that raises the cache budget restores it before its first
 * assertion, so a failed comparison, which returns early, cannot leave the budget raised for later
 * tests.
 */
#include "TestSupport.h"

#include "drawings/ImageDrawing.h"
#include "images/PictureCache.h"

#include <QDataStream>

#include <QPainter>
#include <QRegularExpression>

#include <cstdlib>

using Model::ImageDrawing;

namespace {

// The largest block the watching thread asked of the allocator while it
// watched. A sanitizer owns the allocator and is not watched.
thread_local bool watching = false;
// Thread-local, so allocations by other threads are never counted; a test resets it to zero before
// it sets watching.
thread_local std::size_t largestBlock = 0;
#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the malloc below is not compiled in, so nothing is recorded and the test
// that needs it skips.
constexpr bool blocksWatched = false;
#else
constexpr bool blocksWatched = true;
#endif

} // namespace

#if !defined(__SANITIZE_ADDRESS__)
// The replacement forwards here, to glibc's own allocator, so it never calls itself.
extern "C" void* __libc_malloc(std::size_t size);

// Replaces malloc for the whole test program. It only raises largestBlock, so after a watched call
// it holds the largest single request, not a total.
extern "C" void* malloc(std::size_t size)
{
    if (watching && size > largestBlock)
        largestBlock = size;
    return __libc_malloc(size);
}
#endif

namespace {

// RGB32 is opaque, so every pixel painted from this picture has alpha 255.
QImage solid(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Starts fully transparent, so alpha 0 marks exactly the pixels no painting reached; paintedRows
// depends on that.
QImage canvas(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The rows of column x that received paint, as a half-open range.
std::pair<int, int> paintedRows(QImage const& image, int x)
{
    // Only the first and last painted rows are tracked, so gaps between them are not seen. For
    // example, rows 50 to 149 painted give (50, 150), and nothing painted gives (0, 0).
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        if (qAlpha(image.pixel(x, y)) == 0)
            continue;
        if (first < 0)
            first = y;
        last = y;
    }
    return first < 0 ? std::pair(0, 0) : std::pair(first, last + 1);
}

} // namespace

class TestImageDrawing : public QObject
{
    Q_OBJECT

private slots:
    void drawFitsThePictureIntoTheFrame_data();
    void drawFitsThePictureIntoTheFrame();
    void drawAtFrameSizeCopiesTheExposedPart();
    void drawLeavesThePainterAsItWas();
    void thumbnailIsCachedPerSize();
    void thumbnailIsCentred();
    void thumbnailOfANullPicture();
    void thumbnailOfAStoredPictureKeepsNoWholePicture_data();
    void thumbnailOfAStoredPictureKeepsNoWholePicture();
    void thumbnailOfACachedPictureCopiesNoWholePicture_data();
    void thumbnailOfACachedPictureCopiesNoWholePicture();
    void cloneStartsWithoutNameAndCopyId();
    void aStoredFormGivenIsCheckedAndPaidOnceByAllCopies_data();
    void aStoredFormGivenIsCheckedAndPaidOnceByAllCopies();
};

// The expected rows follow from fitting a 100 x 50 picture into a 200 x 200 frame: it becomes 200
// x 100 with 50 spare rows above, covering rows 50 to 150. Each exposed rect then clips that band,
// and an exposed rect ending at row 40 leaves nothing painted.
void TestImageDrawing::drawFitsThePictureIntoTheFrame_data()
{
    QTest::addColumn<QRect>("exposed");
    QTest::addColumn<int>("firstRow");
    QTest::addColumn<int>("endRow");

    QTest::newRow("whole frame") << QRect(0, 0, 200, 200) << 50 << 150;
    QTest::newRow("above the picture") << QRect(0, 0, 200, 40) << 0 << 0;
    QTest::newRow("top half") << QRect(0, 0, 200, 100) << 50 << 100;
    QTest::newRow("inside the picture") << QRect(0, 120, 200, 10) << 120 << 130;
}

void TestImageDrawing::drawFitsThePictureIntoTheFrame()
{
    QFETCH(QRect, exposed);
    QFETCH(int, firstRow);
    QFETCH(int, endRow);

    ImageDrawing const drawing(solid(QSize(100, 50), Qt::red));
    QImage target = canvas(QSize(200, 200));
    {
        QPainter painter(&target);
        drawing.draw(&painter, QSize(200, 200), exposed);
    }

    // The left edge, centre and right edge show that the picture spans the whole width.
    for (int x : {0, 100, 199})
        QCOMPARE(paintedRows(target, x), std::pair(firstRow, endRow));
    // The colour is only checked when some row was painted, and it is read at the middle of the
    // painted band.
    if (endRow > firstRow)
        QCOMPARE(QColor(target.pixel(100, (firstRow + endRow) / 2)), QColor(Qt::red));
}

// The frame is the picture's own size, so no scaling happens. The exposed rect covers x 15 to 24
// and y 10 to 14, which straddles the blue and green halves; the pixels just left of and just
// below it must stay transparent.
void TestImageDrawing::drawAtFrameSizeCopiesTheExposedPart()
{
    QImage picture = solid(QSize(40, 40), Qt::blue);
    QPainter(&picture).fillRect(QRect(20, 0, 20, 40), Qt::green);
    ImageDrawing const drawing(picture);

    QImage target = canvas(QSize(40, 40));
    {
        QPainter painter(&target);
        drawing.draw(&painter, QSize(40, 40), QRect(15, 10, 10, 5));
    }
    QCOMPARE(QColor(target.pixel(15, 10)), QColor(Qt::blue));
    QCOMPARE(QColor(target.pixel(24, 14)), QColor(Qt::green));
    QCOMPARE(qAlpha(target.pixel(14, 10)), 0);
    QCOMPARE(qAlpha(target.pixel(15, 15)), 0);
}

// Opacity and the smoothing hint are set to non-default values, so a draw that changed them
// without restoring them would show. The null picture's path is held to the same rule.
void TestImageDrawing::drawLeavesThePainterAsItWas()
{
    QImage target = canvas(QSize(10, 10));
    QPainter painter(&target);
    painter.setOpacity(0.5);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);

    ImageDrawing(solid(QSize(5, 5), Qt::red)).draw(&painter, QSize(10, 10), QRect(0, 0, 10, 10));
    ImageDrawing(QImage()).draw(&painter, QSize(10, 10), QRect(0, 0, 10, 10));

    QVERIFY(!painter.testRenderHint(QPainter::SmoothPixmapTransform));
    QCOMPARE(painter.opacity(), 0.5);
}

void TestImageDrawing::thumbnailIsCachedPerSize()
{
    ImageDrawing drawing(solid(QSize(160, 90), Qt::red));

    QImage const small = drawing.thumbnail(QSize(64, 36), {});
    QCOMPARE(small.size(), QSize(64, 36));
    // An equal cacheKey means the same image data came back, not a rebuilt one.
    QCOMPARE(drawing.thumbnail(QSize(64, 36), {}).cacheKey(), small.cacheKey());

    QImage const larger = drawing.thumbnail(QSize(96, 54), {});
    QCOMPARE(larger.size(), QSize(96, 54));
    QVERIFY(larger.cacheKey() != small.cacheKey());

    // After invalidation the rebuild has new data (a new key) but equal pixels.
    drawing.invalidateThumbnail();
    QImage const rebuilt = drawing.thumbnail(QSize(96, 54), {});
    QCOMPARE(rebuilt.size(), QSize(96, 54));
    QVERIFY(rebuilt.cacheKey() != larger.cacheKey());
    QCOMPARE(rebuilt, larger);

    QVERIFY(drawing.thumbnail(QSize(-1, 10), {}).isNull());
    // A refused size leaves the cache alone.
    QCOMPARE(drawing.thumbnail(QSize(96, 54), {}).cacheKey(), rebuilt.cacheKey());
    // Any warning at all from this point fails the test, so a zero size must be refused silently.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QVERIFY(drawing.thumbnail(QSize(0, 0), {}).isNull());
}

void TestImageDrawing::thumbnailIsCentred()
{
    // 10 x 3 scales to 64 x 19 in a 64 x 36 box: 17 spare rows, 8.5 rounded up above.
    ImageDrawing const drawing(solid(QSize(10, 3), Qt::red));
    QImage const thumb = drawing.thumbnail(QSize(64, 36), {});
    // Premultiplied ARGB, because the bands left around a centred picture must be transparent.
    QCOMPARE(thumb.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(paintedRows(thumb, 0), std::pair(9, 28));
    QCOMPARE(paintedRows(thumb, 63), std::pair(9, 28));
}

void TestImageDrawing::thumbnailOfANullPicture()
{
    // A null picture still gives a thumbnail of the requested size, with nothing painted in it.
    ImageDrawing const drawing{QImage()};
    QImage const thumb = drawing.thumbnail(QSize(30, 20), {});
    QCOMPARE(thumb.size(), QSize(30, 20));
    QCOMPARE(paintedRows(thumb, 15), std::pair(0, 0));
}

void TestImageDrawing::thumbnailOfAStoredPictureKeepsNoWholePicture_data()
{
    QTest::addColumn<bool>("asPayload");
    QTest::newRow("over a payload") << true;
    QTest::newRow("over its stored form") << false;
}

// A sheet of thumbnails kept every picture it showed whole in the picture
// cache (megabytes each, most of the memory of a scene open and idle): the
// picture is reduced as it is decoded instead.
void TestImageDrawing::thumbnailOfAStoredPictureKeepsNoWholePicture()
{
    QFETCH(bool, asPayload);
    QByteArray stored;
    {
        QDataStream out(&stored, QIODevice::WriteOnly);
        // This is the picture's QDataStream form, at 1280 x 720 x 4 = 3,686,400 bytes decoded.
        out << solid(QSize(1280, 720), QColor(200, 40, 40));
    }
    ImageDrawing const drawing = asPayload ? ImageDrawing(Model::PayloadText(stored)) : ImageDrawing(stored);
    qint64 const budget = Model::PictureCache::budget();
    // A budget of 64 MiB has room for the whole decoded picture, so a picture kept in the cache
    // would show up in heldBytes.
    Model::PictureCache::setBudget(qint64(64) << 20);
    qint64 const before = Model::PictureCache::heldBytes();

    QImage const thumb = drawing.thumbnail(QSize(64, 36), {});
    qint64 const kept = Model::PictureCache::heldBytes() - before;
    Model::PictureCache::setBudget(budget);
    QCOMPARE(kept, qint64(0));
    QCOMPARE(thumb.size(), QSize(64, 36));
    QRgb const centre = thumb.pixel(32, 18);
    // A tolerance of 2 allows for rounding while the picture is reduced.
    QVERIFY2(qAbs(qRed(centre) - 200) <= 2 && qAbs(qGreen(centre) - 40) <= 2 && qAlpha(centre) == 255,
             qPrintable(QString::number(centre, 16)));
}

void TestImageDrawing::thumbnailOfACachedPictureCopiesNoWholePicture_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::newRow("opaque") << QImage::Format_RGB32;
    QTest::newRow("with alpha") << QImage::Format_ARGB32;
    // Grey and paletted formats are included, so reading in place must handle formats other than
    // 32-bit.
    QTest::newRow("grey") << QImage::Format_Grayscale8;
    QTest::newRow("paletted") << QImage::Format_Indexed8;
}

// A sheet of large pictures at hand in the picture cache made each cell's
// thumbnail from a converted copy of the whole picture: the picture is read
// where it lies instead.
void TestImageDrawing::thumbnailOfACachedPictureCopiesNoWholePicture()
{
    if (!blocksWatched)
        QSKIP("the sanitizer owns the allocator");
    QFETCH(QImage::Format, format);
    QColor const colour(60, 160, 90);
    QImage picture = solid(QSize(1920, 1080), colour).convertToFormat(format);
    // The colour is read back after conversion, because grey and paletted forms change it.
    QColor const kept = picture.pixelColor(0, 0);
    QByteArray stored;
    {
        QDataStream out(&stored, QIODevice::WriteOnly);
        out << picture;
    }
    qint64 const budget = Model::PictureCache::budget();
    Model::PictureCache::setBudget(qint64(64) << 20);
    qint64 const before = Model::PictureCache::heldBytes();
    ImageDrawing const drawing(picture, Model::PayloadText(stored));
    // This proves the whole picture sits in the cache before the thumbnail is made.
    QVERIFY(Model::PictureCache::heldBytes() - before >= picture.sizeInBytes());

    largestBlock = 0;
    watching = true;
    QImage const thumb = drawing.thumbnail(QSize(96, 54), {});
    watching = false;
    Model::PictureCache::setBudget(budget);
    // The bound is an eighth of the picture. For RGB32 that is 8,294,400 / 8 = 1,036,800 bytes, so
    // any whole-picture copy or conversion exceeds it.
    QVERIFY2(largestBlock < std::size_t(picture.sizeInBytes() / 8), qPrintable(QString::number(largestBlock)));
    QCOMPARE(thumb.size(), QSize(96, 54));
    QColor const centre = thumb.pixelColor(48, 27);
    QVERIFY2(qAbs(centre.red() - kept.red()) <= 2 && qAbs(centre.green() - kept.green()) <= 2
                 && qAbs(centre.blue() - kept.blue()) <= 2 && centre.alpha() == 255,
             qPrintable(centre.name(QColor::HexArgb)));
}

void TestImageDrawing::cloneStartsWithoutNameAndCopyId()
{
    ImageDrawing drawing(solid(QSize(16, 9), Qt::red));
    drawing.setName(QStringLiteral("scan.png"));
    QUuid const copyId = drawing.createCopyId();
    QVERIFY(!copyId.isNull());
    QCOMPARE(drawing.currentCopyId(), copyId);
    QCOMPARE(drawing.toolTip(), QStringLiteral("scan.png"));
    QImage const thumb = drawing.thumbnail(QSize(32, 18), {});

    // The clone must carry neither the name nor the copy id, but it must show the same image.
    std::unique_ptr<Model::Drawing> clone(drawing.clone());
    QCOMPARE(clone->type(), int(Model::Drawing::ImageDrawingType));
    QVERIFY(clone->name().isEmpty());
    QVERIFY(clone->currentCopyId().isNull());
    QCOMPARE(static_cast<ImageDrawing*>(clone.get())->image(), drawing.image());
    // The cached thumbnail travels with the copy.
    QCOMPARE(clone->thumbnail(QSize(32, 18), {}).cacheKey(), thumb.cacheKey());
    // Cloning leaves the source's name and copy id in place.
    QCOMPARE(drawing.name(), QStringLiteral("scan.png"));
    QCOMPARE(drawing.currentCopyId(), copyId);
}

void TestImageDrawing::aStoredFormGivenIsCheckedAndPaidOnceByAllCopies_data()
{
    QByteArray stored;
    {
        QDataStream out(&stored, QIODevice::WriteOnly);
        out << solid(QSize(8, 4), Qt::red);
    }
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QSize>("size");
    QTest::newRow("whole") << stored << int(ImageDrawing::Check::Read) << QSize(8, 4);
    // Twenty bytes short: the header still gives the size, but the picture is reported damaged.
    QTest::newRow("cut short") << stored.left(stored.size() - 20) << int(ImageDrawing::Check::Damaged) << QSize(8, 4);
    // Only four bytes remain, too few for any picture, so no size is known.
    QTest::newRow("no picture after the marker") << stored.left(4) << int(ImageDrawing::Check::Damaged) << QSize();
}

// The payload of a picture given as its stored form (an import's page) is
// made when first asked for, once for every copy taken before: a save then
// moves all of them into the file it wrote.
void TestImageDrawing::aStoredFormGivenIsCheckedAndPaidOnceByAllCopies()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, outcome);
    QFETCH(QSize, size);

    ImageDrawing const drawing(stored);
    std::unique_ptr<Model::Drawing> const clone(drawing.clone());
    auto const& copy = static_cast<ImageDrawing const&>(*clone);
    QCOMPARE(int(copy.checkPayload().outcome), outcome);
    // The static check on the same bytes must agree with the copy's check.
    QCOMPARE(ImageDrawing::check(Model::PayloadText(stored)).outcome, copy.checkPayload().outcome);
    QCOMPARE(copy.checkPayload().size, size);
    // Asked of the original, while checkPayload was asked of the copy; both are expected to agree.
    QCOMPARE(drawing.isDamaged(), outcome != ImageDrawing::Check::Read);
    QVERIFY(copy.isEncoded());

    Model::PayloadText const payload = copy.payload();
    QVERIFY(!payload.isNull());
    QCOMPARE(drawing.payload().link(), payload.link());
    QByteArray decoded;
    // Even damaged input decodes back to exactly the bytes given.
    QVERIFY(payload.decode(&decoded));
    QCOMPARE(decoded, stored);
    if (outcome == ImageDrawing::Check::Read)
        QCOMPARE(drawing.image().convertToFormat(QImage::Format_RGB32), solid(QSize(8, 4), Qt::red));
}

QUILLMERE_TEST_MAIN(TestImageDrawing)
#include "tst_imagedrawing.moc"
