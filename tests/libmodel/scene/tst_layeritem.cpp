/*
 * Unit tests for a single LayerItem. They check what a cell built from a drawing alone starts
 * with, and how changeFrameSize moves the off-pegs translation under each fit mode. They also
 * check that the resize reaches the drawing only for an original, and that the stored transform is
 * kept exactly and is not shared between copies. Each _data function feeds rows through QFETCH to
 * the slot of the same name. CountingDrawing records a forwarded resize instead of performing it.
 */
#include "TestSupport.h"

#include "drawings/ImageDrawing.h"
#include "scene/LayerItem.h"

using Model::LayerItem;

namespace {

// An image drawing whose changeFrameSize only counts calls and keeps the last size and mode,
// without calling the base. A test can then see whether a cell forwarded the resize, and with what
// arguments.
class CountingDrawing : public Model::ImageDrawing
{
public:
    CountingDrawing()
        : ImageDrawing(QImage())
    {
    }
    void changeFrameSize(QSize const& size, KW::FitMode mode) override
    {
        ++calls;
        lastSize = size;
        lastMode = mode;
    }
    int calls = 0;
    QSize lastSize;
    // Starts at the ignore mode. The test reads it only after a call has been counted, so this
    // initial value is never compared.
    KW::FitMode lastMode = KW::FitMode::FitModeIgnore;
};

} // namespace

class TestLayerItem : public QObject
{
    Q_OBJECT

private slots:
    void holdMadeFromADrawing();
    void changeFrameSizeMovesTheOffPegsTranslation_data();
    void changeFrameSizeMovesTheOffPegsTranslation();
    void onlyAnOriginalChangesItsDrawing_data();
    void onlyAnOriginalChangesItsDrawing();
    void offPegsTransformKeptAsSetApartFromCopies_data();
    void offPegsTransformKeptAsSetApartFromCopies();
};

// A cell built from just a drawing is a hold. It takes that drawing and a fresh identifier that
// two such cells do not share, with the identity transform, no key mark, no clones and no
// original.
void TestLayerItem::holdMadeFromADrawing()
{
    auto drawing = std::make_shared<Model::ImageDrawing>(QImage());
    LayerItem first(drawing);
    LayerItem second(drawing);

    QCOMPARE(first.kind, int(LayerItem::Hold));
    QCOMPARE(first.drawing, drawing);
    QVERIFY(!first.identifier.isNull());
    QVERIFY(first.identifier != second.identifier);
    QVERIFY(first.offPegsTransform().isIdentity());
    QVERIFY(!first.keyDrawing);
    QVERIFY(first.clones.isEmpty());
    QVERIFY(first.original.isNull());
}

void TestLayerItem::changeFrameSizeMovesTheOffPegsTranslation_data()
{
    QTest::addColumn<QSize>("newSize");
    QTest::addColumn<KW::FitMode>("mode");
    QTest::addColumn<QTransform>("before");
    QTest::addColumn<QTransform>("after");

    // Every row grows the frame from the slot's fixed 1000x500. Stretch scales x by 2 and y by 1,
    // so 10,10 becomes 20,10. Keep aspect takes the smaller factor, which is 1 here or 0.5 for
    // 500x500 (giving 5,5). Expanding takes the larger, 2, giving 20,20. Crop centre and ignore
    // leave the shift alone.
    QSize const wider(2000, 500);
    QTransform const shift = QTransform::fromTranslate(10, 10);
    QTest::newRow("stretch") << wider << KW::FitMode::FitModeStretch << shift
                             << QTransform::fromTranslate(20, 10);
    QTest::newRow("keep aspect") << wider << KW::FitMode::FitModeKeepAspect << shift << shift;
    QTest::newRow("keep aspect by expanding")
        << wider << KW::FitMode::FitModeKeepAspectByExpanding << shift
        << QTransform::fromTranslate(20, 20);
    QTest::newRow("keep aspect, smaller") << QSize(500, 500) << KW::FitMode::FitModeKeepAspect
                                          << shift << QTransform::fromTranslate(5, 5);
    QTest::newRow("crop centre") << wider << KW::FitMode::FitModeCropCenter << shift << shift;
    QTest::newRow("ignore") << wider << KW::FitMode::FitModeIgnore << shift << shift;
    QTest::newRow("identity stays") << wider << KW::FitMode::FitModeStretch << QTransform()
                                    << QTransform();
    // The shift is applied after the existing transform: a scaled cell moves by
    // the translation's change alone, not by its scaled change.
    QTest::newRow("shift after scale")
        << wider << KW::FitMode::FitModeStretch << QTransform(2, 0, 0, 2, 10, 10)
        << QTransform(2, 0, 0, 2, 20, 10);
}

void TestLayerItem::changeFrameSizeMovesTheOffPegsTranslation()
{
    QFETCH(QSize, newSize);
    QFETCH(KW::FitMode, mode);
    QFETCH(QTransform, before);
    QFETCH(QTransform, after);

    // With no drawing to forward to, only the cell's own transform arithmetic is exercised.
    LayerItem item(LayerItem::Original, QUuid::createUuid(), nullptr);
    item.setOffPegsTransform(before);
    item.changeFrameSize(QSize(1000, 500), newSize, mode);
    QCOMPARE(item.offPegsTransform(), after);
}

void TestLayerItem::onlyAnOriginalChangesItsDrawing_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("calls");
    QTest::newRow("original") << int(LayerItem::Original) << 1;
    QTest::newRow("hold") << int(LayerItem::Hold) << 0;
    QTest::newRow("distant clone") << int(LayerItem::DistantClone) << 0;
}

void TestLayerItem::onlyAnOriginalChangesItsDrawing()
{
    QFETCH(int, kind);
    QFETCH(int, calls);

    // Every kind gets the same counting drawing. An original must forward the new size and mode
    // exactly once, while a hold or distant clone must not forward at all.
    auto drawing = std::make_shared<CountingDrawing>();
    LayerItem item(kind, QUuid::createUuid(), drawing);
    item.changeFrameSize(QSize(1000, 500), QSize(640, 480), KW::FitMode::FitModeCropCenter);
    QCOMPARE(drawing->calls, calls);
    if (calls) {
        QCOMPARE(drawing->lastSize, QSize(640, 480));
        QCOMPARE(drawing->lastMode, KW::FitMode::FitModeCropCenter);
    }
}

void TestLayerItem::offPegsTransformKeptAsSetApartFromCopies_data()
{
    QTest::addColumn<QTransform>("transform");
    QTest::newRow("identity") << QTransform();
    QTest::newRow("translation") << QTransform::fromTranslate(12.5, -7.25);
    QTest::newRow("rotated and scaled") << QTransform().translate(-3, 4).rotate(-135).scale(2, 2);
    // Taken for the identity by isIdentity(), yet not it.
    QTest::newRow("a hair off the identity") << QTransform(1, 0, 0, 1, 1e-13, 0);
}

void TestLayerItem::offPegsTransformKeptAsSetApartFromCopies()
{
    QFETCH(QTransform, transform);

    // Plain == on all nine entries, so the row 1e-13 off the identity fails if the setter rounded
    // it to the identity.
    auto const exactly = [](QTransform const& a, QTransform const& b) {
        return a.m11() == b.m11() && a.m12() == b.m12() && a.m13() == b.m13() && a.m21() == b.m21()
               && a.m22() == b.m22() && a.m23() == b.m23() && a.dx() == b.dx() && a.dy() == b.dy()
               && a.m33() == b.m33();
    };
    LayerItem item(LayerItem::Original, QUuid::createUuid(), nullptr);
    // A non-identity value goes in first, so the identity row is seen to overwrite it rather than
    // pass on a fresh cell's default.
    item.setOffPegsTransform(QTransform::fromTranslate(5, 5));
    item.setOffPegsTransform(transform);
    QVERIFY(exactly(item.offPegsTransform(), transform));

    // A copy keeps it while the cell copied moves on, and the other way.
    LayerItem copy = item;
    // Stretch doubles the x translation and the product adds 1,1. The item therefore ends up
    // different from the row's transform in every row, the identity row included.
    item.changeFrameSize(QSize(1000, 500), QSize(2000, 500), KW::FitMode::FitModeStretch);
    item.setOffPegsTransform(item.offPegsTransform() * QTransform::fromTranslate(1, 1));
    QVERIFY(exactly(copy.offPegsTransform(), transform));
    QTransform const moved = item.offPegsTransform();
    // Now the copy changes, and the item must keep the value it moved to.
    copy.setOffPegsTransform(QTransform());
    QVERIFY(exactly(copy.offPegsTransform(), QTransform()));
    QVERIFY(exactly(item.offPegsTransform(), moved));
}

QUILLMERE_TEST_MAIN(TestLayerItem)
#include "tst_layeritem.moc"
