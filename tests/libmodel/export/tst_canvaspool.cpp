// The canvases of an export's frames: one is drawn on again only once no
// one else holds it, and then comes back as a new canvas would.
#include "TestSupport.h"

#include "export/CanvasPool.h"
#include "export/ExportImage.h"

class TestCanvasPool : public QObject
{
    Q_OBJECT

private slots:
    void aCanvasComesBackOnlyOnceLetGo_data();
    void aCanvasComesBackOnlyOnceLetGo();
};

void TestCanvasPool::aCanvasComesBackOnlyOnceLetGo_data()
{
    QTest::addColumn<bool>("transparent");
    QTest::newRow("opaque") << false;
    QTest::newRow("transparent") << true;
}

void TestCanvasPool::aCanvasComesBackOnlyOnceLetGo()
{
    QFETCH(bool, transparent);
    QSize const size(40, 30);
    Model::CanvasPool pool(size, 1);
    QImage const fresh = Model::ExportImage::canvas(size, transparent);

    QImage held = pool.take(transparent);
    QCOMPARE(held, fresh);
    held.fill(QColor(10, 200, 30));
    // Handed on as an opaque frame is, under the straight format.
    held.reinterpretAsFormat(QImage::Format_ARGB32);
    uchar const* const pixels = held.constBits();
    pool.keep(held);
    // Another size is not kept, and takes no room.
    pool.keep(QImage(size / 2, QImage::Format_ARGB32_Premultiplied));

    // Still held: another canvas, and the held one keeps its pixels.
    QImage const other = pool.take(transparent);
    QVERIFY(other.constBits() != pixels);
    QCOMPARE(other, fresh);
    QCOMPARE(held.pixelColor(5, 5), QColor(10, 200, 30));

    held = QImage();
    QImage const again = pool.take(transparent);
    QCOMPARE(again.constBits(), pixels);
    QCOMPARE(again.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(again, fresh);
}

QUILLMERE_TEST_MAIN(TestCanvasPool)
#include "tst_canvaspool.moc"
