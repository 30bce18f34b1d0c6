/*
 * Tests for ReferenceLayer. They cover what a new layer holds, and how draw picks a cell for
 * frames inside and past the last cell under each beyond-last mode while applying the layer
 * opacity. They also cover what the full-strength draw overload and thumbnail return, and how
 * clone() copies cells, drawings and clone links. Cells are solid-colour images the size of the
 * frame, so the colour at the centre of a freshly painted frame shows which cell was drawn and at
 * what alpha. draw, layerItem and thumbnail take 1-based frames, while imageDrawing takes a
 * 0-based cell index.
 */
#include "TestSupport.h"

#include "LayerFixture.h"

#include "drawings/ImageDrawing.h"
#include "scene/ReferenceLayer.h"
#include "scene/Scene.h"

#include <QPainter>

using Model::DrawingRef;
using Model::LayerItem;
using Model::ReferenceLayer;

namespace {

// 40x20 keeps a 2:1 aspect, matching the 8x4 thumbnail, and makes 20,10 the centre that painted
// samples.
QSize const frameSize(40, 20);

// An original cell whose image drawing fills the whole frame with one colour.
std::shared_ptr<LayerItem> picture(QColor const& color)
{
    QImage image(frameSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return std::make_shared<LayerItem>(LayerItem::Original, QUuid::createUuid(),
                                       std::make_shared<Model::ImageDrawing>(image));
}

// The colour the layer leaves in the middle of an empty frame.
QColor painted(ReferenceLayer const& layer, int frame, bool fullStrength = false)
{
    // Straight, not premultiplied, ARGB, so the RGB read back stays the cell's colour while the
    // alpha carries the opacity.
    QImage target(frameSize, QImage::Format_ARGB32);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    // The four-argument overload with false is the full-strength path tested below. The
    // three-argument overload applies opacity and the beyond-last mode.
    if (fullStrength)
        layer.draw(frame, &painter, QRect(QPoint(0, 0), frameSize), false);
    else
        layer.draw(frame, &painter, QRect(QPoint(0, 0), frameSize));
    painter.end();
    return target.pixelColor(20, 10);
}

} // namespace

class TestReferenceLayer : public QObject
{
    Q_OBJECT

private slots:
    void newLayerHasOneBlankCell();
    void drawsTheFrameAsTheBeyondLastModeSays_data();
    void drawsTheFrameAsTheBeyondLastModeSays();
    void drawsAtFullStrengthOnlyInsideTheLayer();
    void thumbnail();
    void copyKeepsOnlyTheLinksInsideTheLayer();
    void copyOfALayerInAScene();
};

void TestReferenceLayer::newLayerHasOneBlankCell()
{
    Model::Scene scene;
    ReferenceLayer layer(frameSize, &scene);
    // Type 3 and opacity 0.5, with one original cell whose image drawing holds a null image, so
    // frame 1 paints nothing.
    QCOMPARE(layer.type(), 3);
    QCOMPARE(layer.parent(), &scene);
    QCOMPARE(layer.frameSize(), frameSize);
    QCOMPARE(layer.length(), 1);
    QCOMPARE(layer.opacity(), 0.5);
    QVERIFY(layer.isVisible());

    auto const cell = layer.layerItem(1);
    QCOMPARE(cell->kind, int(LayerItem::Original));
    QVERIFY(!cell->identifier.isNull());
    QVERIFY(cell->offPegsTransform().isIdentity());
    QVERIFY(!cell->keyDrawing);
    QVERIFY(cell->clones.isEmpty());
    QVERIFY(cell->original.isNull());
    QVERIFY(layer.imageDrawing(0));
    QCOMPARE(layer.imageDrawing(0), cell->drawing.get());
    QVERIFY(layer.imageDrawing(0)->image().isNull());
    // Indexes 1 and -1 lie outside the one-cell layer, so both give null.
    QVERIFY(!layer.imageDrawing(1));
    QVERIFY(!layer.imageDrawing(-1));
    QCOMPARE(painted(layer, 1).alpha(), 0);

    // Every blank cell is a new one.
    auto const blank = layer.blankItem();
    // A blank cell shares neither identifier nor drawing with the existing cell.
    QVERIFY(blank->identifier != cell->identifier);
    QVERIFY(blank->drawing != cell->drawing);
    QCOMPARE(blank->drawing->type(), int(Model::Drawing::ImageDrawingType));
}

void TestReferenceLayer::drawsTheFrameAsTheBeyondLastModeSays_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("frame");
    QTest::addColumn<QColor>("expected");

    QColor const none(0, 0, 0, 0);
    // With two cells, cycling shows the first cell on frame 5 and the second on frame 4. Frame 0
    // shows nothing even when cycling. Show nothing leaves frame 5 empty, while freeze last
    // repeats the blue cell there.
    QTest::newRow("inside, frame 2") << 1 << 2 << QColor(Qt::blue);
    QTest::newRow("frame 0") << 3 << 0 << none;
    QTest::newRow("show nothing past the end") << 1 << 5 << none;
    QTest::newRow("freeze last past the end") << 2 << 5 << QColor(Qt::blue);
    QTest::newRow("cycle: frame 5 shows the first") << 3 << 5 << QColor(Qt::red);
    QTest::newRow("cycle: frame 4 shows the second") << 3 << 4 << QColor(Qt::blue);
}

void TestReferenceLayer::drawsTheFrameAsTheBeyondLastModeSays()
{
    QFETCH(int, mode);
    QFETCH(int, frame);
    QFETCH(QColor, expected);

    ReferenceLayer layer(frameSize, nullptr);
    layer.frames() = {picture(Qt::red), picture(Qt::blue)};
    layer.setLayerBeyondLast(Model::Layer::LayerBeyondLast(mode));

    // The layer's opacity, 0.5 by default, applies.
    QColor const half = painted(layer, frame);
    // Half of 255 is 127.5, so the one-step tolerance accepts either rounding, 127 or 128.
    if (expected.alpha() == 0) {
        QCOMPARE(half.alpha(), 0);
    } else {
        QVERIFY2(qAbs(half.alpha() - 128) <= 1, qPrintable(QString::number(half.alpha())));
        QCOMPARE(half.rgb(), expected.rgb());
    }

    // At full opacity, the exact colour or full transparency must come back.
    layer.setOpacity(1.0);
    QCOMPARE(painted(layer, frame), expected);
}

void TestReferenceLayer::drawsAtFullStrengthOnlyInsideTheLayer()
{
    ReferenceLayer layer(frameSize, nullptr);
    layer.frames() = {picture(Qt::red), picture(Qt::blue)};
    // Opacity 0.25 and cycling are both set so the full-strength draw is seen to ignore them.
    // Frame 2 is pure blue, and frame 3, which cycling would map to the first cell, stays empty.
    layer.setOpacity(0.25);
    layer.setLayerBeyondLast(Model::Layer::cycleDrawings);

    QCOMPARE(painted(layer, 2, true), QColor(Qt::blue));
    QCOMPARE(painted(layer, 3, true).alpha(), 0);
    QCOMPARE(painted(layer, 0, true).alpha(), 0);
    // A cell whose drawing is not a picture paints nothing.
    layer.frames().append(std::make_shared<LayerItem>(LayerItem::Original, QUuid::createUuid(), nullptr));
    // Frame 3 now exists, but its cell has no drawing, so it still paints nothing and
    // imageDrawing(2) finds no image.
    QCOMPARE(painted(layer, 3, true).alpha(), 0);
    QVERIFY(!layer.imageDrawing(2));
}

void TestReferenceLayer::thumbnail()
{
    ReferenceLayer layer(frameSize, nullptr);
    layer.frames() = {picture(Qt::red), picture(Qt::blue)};
    // The 40x20 cell scales to 8x4, and the centre pixel 4,2 must be frame 2's blue. Frames 0 and
    // 3 lie outside the two cells and give a null image.
    QImage const thumb = layer.thumbnail(2, QSize(8, 4));
    QCOMPARE(thumb.size(), QSize(8, 4));
    QCOMPARE(thumb.pixelColor(4, 2), QColor(Qt::blue));
    QVERIFY(layer.thumbnail(0, QSize(8, 4)).isNull());
    QVERIFY(layer.thumbnail(3, QSize(8, 4)).isNull());
}

void TestReferenceLayer::copyKeepsOnlyTheLinksInsideTheLayer()
{
    // Source: A (original, clones: one here, one elsewhere), hold, clone of A
    // here, clone of an original on another layer.
    ReferenceLayer source(frameSize, nullptr);
    source.setName(QStringLiteral("pictures"));
    source.setOpacity(0.75);
    source.setVisible(false);
    source.setLayerBeyondLast(Model::Layer::freezeLast);
    auto const a = picture(Qt::red);
    a->drawing->setName(QStringLiteral("A"));
    auto const hold = std::make_shared<LayerItem>(a->drawing);
    auto const inside = std::make_shared<LayerItem>(LayerItem::DistantClone, QUuid::createUuid(), a->drawing);
    auto const outside = picture(Qt::green);
    outside->kind = LayerItem::DistantClone;
    QUuid const elsewhere = QUuid::createUuid();
    DrawingRef const elsewhereOriginal{elsewhere, QUuid::createUuid()};
    DrawingRef const elsewhereClone{elsewhere, QUuid::createUuid()};
    source.frames() = {a, hold, inside, outside};
    // A lists two clones: one on another layer and the inside cell on this layer. A also gets a
    // key mark and a 3,4 transform, to see what the copy keeps of them.
    a->clones = {elsewhereClone, inside->reference(source.identifier())};
    a->keyDrawing = true;
    a->setOffPegsTransform(QTransform::fromTranslate(3, 4));
    inside->original = a->reference(source.identifier());
    outside->original = elsewhereOriginal;

    // The copy gets its own identifier. Its cells keep their identifiers and get copied drawings.
    // Links within the layer are rewritten to the copy's identifier, and A's clone on the other
    // layer is dropped.
    std::unique_ptr<Model::Layer> const made(source.clone());
    auto* const copy = qobject_cast<ReferenceLayer*>(made.get());
    QVERIFY(copy);
    QVERIFY(copy->identifier() != source.identifier());
    QCOMPARE(copy->name(), source.name());
    QCOMPARE(copy->opacity(), 0.75);
    QVERIFY(!copy->isVisible());
    QCOMPARE(copy->layerBeyondLast(), Model::Layer::freezeLast);
    QCOMPARE(copy->frameSize(), frameSize);
    QCOMPARE(copy->length(), 4);

    auto const ca = copy->layerItem(1);
    auto const chold = copy->layerItem(2);
    auto const cinside = copy->layerItem(3);
    auto const coutside = copy->layerItem(4);
    QUuid const id = copy->identifier();

    QCOMPARE(ca->kind, int(LayerItem::Original));
    QCOMPARE(ca->identifier, a->identifier);
    QVERIFY(ca->drawing && ca->drawing != a->drawing);
    QCOMPARE(static_cast<Model::ImageDrawing*>(ca->drawing.get())->image(),
             static_cast<Model::ImageDrawing*>(a->drawing.get())->image());
    QCOMPARE(ca->clones, (QList<DrawingRef>{DrawingRef{id, inside->identifier}}));
    // The copied original comes back with the identity transform and no key mark, although A has
    // both.
    QVERIFY(ca->offPegsTransform().isIdentity());
    QVERIFY(!ca->keyDrawing);

    QCOMPARE(chold->kind, int(LayerItem::Hold));
    // The hold follows the copy's drawing, not the source's.
    QCOMPARE(chold->drawing, ca->drawing);

    QCOMPARE(cinside->kind, int(LayerItem::DistantClone));
    QCOMPARE(cinside->identifier, inside->identifier);
    QCOMPARE(cinside->original, (DrawingRef{id, a->identifier}));
    QVERIFY(cinside->drawing && cinside->drawing != a->drawing);

    // The outside clone keeps its link to the original on the other layer, yet gets its own copied
    // drawing.
    QCOMPARE(coutside->original, elsewhereOriginal);
    QVERIFY(coutside->drawing != outside->drawing);

    // The source is left as it was.
    QCOMPARE(a->clones.size(), 2);
    QCOMPARE(inside->original, a->reference(source.identifier()));
}

void TestReferenceLayer::copyOfALayerInAScene()
{
    // The copy takes the source's parent, the scene, like every layer copy.
    Model::Scene scene;
    // The layer is created without a parent. After addLayer, clone() hands the copy the scene as
    // its parent, as the check below shows.
    auto const source = std::make_shared<ReferenceLayer>(frameSize, nullptr);
    scene.addLayer(source, 0);
    std::shared_ptr<Model::Layer> const copy(source->clone());
    QCOMPARE(copy->parent(), &scene);
    QCOMPARE(scene.addLayer(copy, 1), 1);
    QCOMPARE(scene.numVisualLayers(), 2);
    // drawingIdentifier pairs the layer identifier with the cell identifier. The copy's layer part
    // differs, while the cell part matches because copied cells keep their identifiers.
    QVERIFY(scene.drawingIdentifier(1, 1) != scene.drawingIdentifier(0, 1));
    QCOMPARE(scene.drawingIdentifier(1, 1).drawing, scene.drawingIdentifier(0, 1).drawing);
}

QUILLMERE_TEST_MAIN(TestReferenceLayer)
#include "tst_referencelayer.moc"
