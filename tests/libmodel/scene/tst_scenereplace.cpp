// Turning cells into holds, originals and distant clones, cutting a lasso
// path out of a shown drawing, and merging one draw layer onto another, on
// stroke layers with real strokes. Rasterising needs the off-screen renderer
// (software OpenGL under X).
#include "TestSupport.h"

#include "../strokes/StrokeFixtures.h"
#include "EditFixture.h"

#include "drawings/StrokeDrawing.h"
#include "rendering/OffscreenRenderer.h"
#include "scene/StrokeLayer.h"

#include <QPainterPath>

using Model::LayerChange;
using Model::LayerItem;
using Model::SceneChange;
using Model::StrokeDrawing;
using Model::StrokeLayer;

namespace {

using Cells = QList<std::pair<int, int>>;

// Shared by the off-screen renderer, every layer and every drawing built here, so rendered buffers
// compare pixel for pixel; the restore test also checks that a blank drawing it gets has this
// size.
QSize const FrameSize(200, 100);

// Turns a rectangle into the lasso shape that appendCut takes; the empty-path case builds a
// QPainterPath directly instead.
QPainterPath rectPath(QRectF const& rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

// Reads the cell list from the first argument of the most recent emission, so only the last
// drawingsChanged counts; with no emission it returns an empty list rather than indexing an empty
// spy.
Cells reportedCells(QSignalSpy const& spy)
{
    return spy.isEmpty() ? Cells() : spy.last().first().value<Cells>();
}

} // namespace

// Each slot builds its own scene, either the EditScene fixture or stroke layers filled by build.
// It calls one replace, cut or merge entry point and checks the cells, the shared drawing pointers
// and the emitted signals; where steps come back, it adds them to the scene again and expects the
// earlier structure.
class TestSceneReplace : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any slot: the renderer must be ready at FrameSize before any stroke is
    // rasterised, and the marker pen is needed by build.
    void initTestCase();
    // Clears stored settings before every slot, so no slot inherits state from another.
    void init();

    void holdRefusedOnTheFirstFrame();
    void holdOfAHoldChangesNoCell();
    void holdInPlaceOfAnOriginalWithTwoClones();
    void originalFromAHoldIsIndependent();
    void originalFromADistantCloneLeavesItsOriginal();
    void distantCloneRefusesTargets_data();
    void distantCloneRefusesTargets();
    void distantCloneJoinsItsTargetsList();

    void cutOnAHoldCutsTheSharedDrawing();
    void cutThroughADistantCloneCutsItsOriginal();
    void cutThatTakesNothingIsNoStep_data();
    void cutThatTakesNothingIsNoStep();

    void mergeExtendsAndAddsTheSource();
    void mergeRefusesOtherLayers_data();
    void mergeRefusesOtherLayers();

    void restoredCloneWithoutOriginalGetsItsLayersBlank();

private:
    std::shared_ptr<StrokeLayer> strokeLayer(QString const& name) const;
    // Replaces the layer's cells: a letter is an original with a stroke of
    // its own, '.' a hold, '0' a blank original.
    void build(StrokeLayer& layer, QString const& pattern) const;

    // Parent of the marker tool, so the tool lives as long as the test object.
    QObject m_toolOwner;
    // Pen used for every stroke drawn here; null until initTestCase runs.
    Model::PenTool* m_marker = nullptr;
};

void TestSceneReplace::initTestCase()
{
    QVERIFY(Model::OffscreenRenderer::instance()->initialize(FrameSize));
    m_marker = new Model::PenTool(Model::Tool::Marker, &m_toolOwner);
}

void TestSceneReplace::init()
{
    TestSupport::clearSettings();
}

// Gives every layer the same colour and FrameSize, so only the name set here tells layers apart.
std::shared_ptr<StrokeLayer> TestSceneReplace::strokeLayer(QString const& name) const
{
    auto layer = std::make_shared<StrokeLayer>(QColor(200, 0, 0), FrameSize, nullptr);
    layer->setName(name);
    return layer;
}

void TestSceneReplace::build(StrokeLayer& layer, QString const& pattern) const
{
    // A reference to the layer's own list, so clearing and appending rebuild the layer in place.
    auto& cells = layer.frames();
    cells.clear();
    for (QChar const ch : pattern) {
        if (ch == QLatin1Char('.')) {
            // A hold shares the previous cell's drawing pointer, so a pattern must not start with
            // '.'; in "PQ." the third cell points at Q's drawing.
            cells.append(std::make_shared<LayerItem>(cells.last()->drawing));
            continue;
        }
        auto drawing = std::make_shared<StrokeDrawing>(FrameSize);
        if (ch != QLatin1Char('0')) {
            // Each letter draws a line of its own across the frame.
            qreal const y = 10 + (ch.unicode() - u'A') * 7 % 80;
            // A failed append makes QVERIFY return from build only; the slot still records the
            // failure.
            QVERIFY(drawing->appendStroke(
                StrokeFixtures::strokeThrough(m_marker, {{20, y}, {100, y + 5}, {180, y}})));
        }
        drawing->setName(QString(ch));
        // Every original, a blank '0' included, gets a fresh identifier of its own.
        cells.append(std::make_shared<LayerItem>(LayerItem::Original, QUuid::createUuid(), drawing));
        // After the append, size() is this cell's frame number, so originals get distinct offsets,
        // such as (3, 1) for the third cell; holds get no such call.
        cells.last()->setOffPegsTransform(QTransform::fromTranslate(cells.size(), 1));
    }
}

void TestSceneReplace::holdRefusedOnTheFirstFrame()
{
    EditScene s;
    QStringList const before = Structure::of(s.scene);
    auto const spies = Fixture::spyOnAllSignals(&s.scene);
    // Frame 1 has no earlier cell whose drawing a hold could show.
    QVERIFY(s.scene.replaceDrawingWithHold(EditScene::Ink, 1, false).isEmpty());
    // A frame past the layer's end is refused the same way.
    QVERIFY(s.scene.replaceDrawingWithHold(EditScene::Ink, 9, false).isEmpty());
    // The audio layer is refused even on a later frame.
    QVERIFY(s.scene.replaceDrawingWithHold(EditScene::Audio, 2, false).isEmpty());
    QCOMPARE(Structure::of(s.scene), before);
    QCOMPARE(Fixture::caught(spies), QStringList());
}

void TestSceneReplace::holdOfAHoldChangesNoCell()
{
    EditScene s;
    QStringList const before = Structure::of(s.scene);
    QSignalSpy drawings(&s.scene, &Model::Scene::drawingsChanged);
    QSignalSpy kind(&s.scene, &Model::Scene::currentDrawingTypeUpdated);
    QVERIFY(s.scene.replaceDrawingWithHold(EditScene::Ink, 2, false).isEmpty());
    QCOMPARE(Structure::of(s.scene), before);
    // The finishing steps run all the same.
    QCOMPARE(reportedCells(drawings), (Cells{{2, 0}, {3, 0}}));
    // The drawing-type update is still emitted exactly once.
    QCOMPARE(kind.count(), 1);
}

void TestSceneReplace::holdInPlaceOfAnOriginalWithTwoClones()
{
    Model::Scene scene;
    auto const one = strokeLayer("one");
    auto const two = strokeLayer("two");
    auto const three = strokeLayer("three");
    // Q on frame 2 is an original with a hold after it; the two blank cells at frame 1 of the
    // other layers become its distant clones through the links below.
    build(*one, "PQ.");
    build(*two, "0R");
    build(*three, "0");
    for (auto const& layer : {one, two, three})
        scene.addLayer(layer, scene.numLayers());
    Fixture::link(*one, 2, *two, 1);
    Fixture::link(*one, 2, *three, 1);
    scene.setFrameRange(1, 3, 1, 0);
    // Keeps the cell object and its drawing from before the call: the same object is changed in
    // place and checked afterwards.
    auto const q = one->layerItem(2);
    auto const qDrawing = q->drawing;
    QStringList const before = Structure::of(scene);
    QSignalSpy drawings(&scene, &Model::Scene::drawingsChanged);

    QList<SceneChange> const changes = scene.replaceDrawingWithHold(0, 2, false);

    // A single step on layer 0 frame 2 is returned, although cells on the other two layers changed
    // too.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().kind, int(LayerChange::ReplaceCell));
    QCOMPARE(changes.first().frame, 2);
    QCOMPARE(changes.first().layer, 0);
    auto const first = two->layerItem(1);
    auto const second = three->layerItem(1);
    // Q's drawing passes to its first clone, which becomes the original, and the second clone now
    // refers to that cell.
    QCOMPARE(first->kind, int(LayerItem::Original));
    QVERIFY(first->original.isNull());
    QCOMPARE(first->clones, QList<Model::DrawingRef>{Fixture::ref(*three, 1)});
    QCOMPARE(second->original, Fixture::ref(*two, 1));
    QCOMPARE(first->drawing, qDrawing);
    QCOMPARE(second->drawing, qDrawing);
    QCOMPARE(q->kind, int(LayerItem::Hold));
    // The old cell now holds P, and the hold on frame 3 follows it to P's drawing.
    QCOMPARE(q->drawing, one->layerItem(1)->drawing);
    QCOMPARE(one->layerItem(3)->drawing, one->layerItem(1)->drawing);
    QCOMPARE(reportedCells(drawings), (Cells{{1, 0}, {1, 1}, {2, 0}, {3, 0}}));

    // The returned steps carry the replaced cells, so adding them back serves as undo.
    scene.addChanges(changes);
    QCOMPARE(Structure::of(scene), before);
}

void TestSceneReplace::originalFromAHoldIsIndependent()
{
    Model::Scene scene;
    auto const layer = strokeLayer("one");
    build(*layer, "P..");
    scene.addLayer(layer, 0);
    scene.setFrameRange(1, 3, 1, 0);
    QStringList const before = Structure::of(scene);
    auto const p = std::static_pointer_cast<StrokeDrawing>(layer->layerItem(1)->drawing);
    // Deep copy, so the comparison later is against a snapshot and not a shared image.
    QImage const pBuffer = p->buffer().copy();
    QUuid const copyId = QUuid::createUuid();
    QSignalSpy drawings(&scene, &Model::Scene::drawingsChanged);

    QList<SceneChange> const changes = scene.replaceDrawingWithOriginal(0, 3, copyId);
    QCOMPARE(changes.size(), 1);
    // The saved cell was a hold, so it carries no drawing of its own.
    QVERIFY(!changes.first().cell->drawing);
    auto const cell = layer->layerItem(3);
    QCOMPARE(cell->kind, int(LayerItem::Original));
    QVERIFY(cell->drawing != layer->layerItem(1)->drawing);
    // The new drawing takes the copy identifier passed in.
    QCOMPARE(cell->drawing->currentCopyId(), copyId);
    auto const own = std::static_pointer_cast<StrokeDrawing>(cell->drawing);
    QCOMPARE(own->buffer(), pBuffer);
    // The hold before it is reported with it.
    QCOMPARE(reportedCells(drawings), (Cells{{2, 0}, {3, 0}}));

    // Drawing on the new original leaves the drawing before it alone.
    QVERIFY(own->appendStroke(StrokeFixtures::strokeThrough(m_marker, {{10, 90}, {190, 90}})));
    QCOMPARE(p->buffer(), pBuffer);

    // An original stays as it is.
    QVERIFY(scene.replaceDrawingWithOriginal(0, 1, copyId).isEmpty());

    scene.addChanges(changes);
    QCOMPARE(Structure::of(scene), before);
}

void TestSceneReplace::originalFromADistantCloneLeavesItsOriginal()
{
    EditScene s;
    auto const a = s.ink->layerItem(1);
    QList<SceneChange> const changes = s.scene.replaceDrawingWithOriginal(EditScene::Paper, 3, QUuid());
    QCOMPARE(changes.size(), 1);
    // Ink frame 1's clone list drops the paper cell and keeps only its clone at ink frame 5.
    QCOMPARE(a->clones, QList<Model::DrawingRef>{Fixture::ref(*s.ink, 5)});
    auto const cell = s.paper->layerItem(3);
    QCOMPARE(cell->kind, int(LayerItem::Original));
    QVERIFY(cell->original.isNull());
    QVERIFY(cell->drawing != a->drawing);
}

void TestSceneReplace::distantCloneRefusesTargets_data()
{
    QTest::addColumn<int>("layer");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("targetLayer");
    QTest::addColumn<int>("targetFrame");

    // Indices refer to the EditScene fixture's layers and frames; the row names say which case
    // each pair forms.
    QTest::newRow("a drawing of a reference layer") << 0 << 2 << 4 << 1;
    QTest::newRow("the cell itself") << 0 << 4 << 0 << 4;
    QTest::newRow("a hold") << 0 << 4 << 1 << 2;
    QTest::newRow("another distant clone") << 0 << 4 << 1 << 3;
    QTest::newRow("no such target") << 0 << 4 << 1 << 9;
    QTest::newRow("past the layer") << 0 << 9 << 1 << 1;
    QTest::newRow("frame 0") << 0 << 0 << 1 << 1;
    QTest::newRow("the annotation layer") << 6 << 1 << 1 << 1;
}

// Any refusal returns no step, leaves the structure alone and emits no signal at all.
void TestSceneReplace::distantCloneRefusesTargets()
{
    QFETCH(int, layer);
    QFETCH(int, frame);
    QFETCH(int, targetLayer);
    QFETCH(int, targetFrame);

    EditScene s;
    QStringList const before = Structure::of(s.scene);
    auto const spies = Fixture::spyOnAllSignals(&s.scene);
    QVERIFY(s.scene
                .replaceDrawingWithDistantClone(layer, frame,
                                                s.scene.drawingIdentifier(targetLayer, targetFrame),
                                                false)
                .isEmpty());
    QCOMPARE(Structure::of(s.scene), before);
    QCOMPARE(Fixture::caught(spies), QStringList());
}

void TestSceneReplace::distantCloneJoinsItsTargetsList()
{
    EditScene s;
    auto const b = s.ink->layerItem(4);
    auto const d = s.paper->layerItem(1);
    // Taken before the replace, so the drawing B had can be recognised in the saved step.
    QUuid const copyId = b->drawing->createCopyId();
    QSignalSpy drawings(&s.scene, &Model::Scene::drawingsChanged);

    QList<SceneChange> const changes = s.scene.replaceDrawingWithDistantClone(
        EditScene::Ink, 4, s.scene.drawingIdentifier(EditScene::Paper, 1), false);

    QCOMPARE(changes.size(), 1);
    // The saved drawing keeps the copy identifier, which the paste command
    // recognises drawings by.
    QCOMPARE(changes.first().cell->drawing->currentCopyId(), copyId);
    QCOMPARE(b->kind, int(LayerItem::DistantClone));
    QCOMPARE(b->original, Fixture::ref(*s.paper, 1));
    QCOMPARE(b->drawing, d->drawing);
    QVERIFY(b->clones.isEmpty());
    // The target's clone list gains B's cell.
    QCOMPARE(d->clones, QList<Model::DrawingRef>{Fixture::ref(*s.ink, 4)});
    // B's clone on the sketch layer holds B's drawing on as an original.
    QCOMPARE(s.sketch->layerItem(4)->kind, int(LayerItem::Original));
    QCOMPARE(reportedCells(drawings), (Cells{{1, 1}, {4, 0}, {4, 2}}));
}

void TestSceneReplace::cutOnAHoldCutsTheSharedDrawing()
{
    Model::Scene scene;
    auto const one = strokeLayer("one");
    auto const two = strokeLayer("two");
    // Q on frame 2 has holds on frames 3 and 4 and, after the link, a distant clone at frame 1 of
    // layer two, all sharing one drawing.
    build(*one, "PQ..");
    build(*two, "0R.");
    scene.addLayer(one, 0);
    scene.addLayer(two, 1);
    Fixture::link(*one, 2, *two, 1);
    // Resolves the links added above before the cut.
    scene.fixupReferences();
    scene.setFrameRange(1, 4, 1, 0);
    QStringList const before = Structure::of(scene);
    auto const q = std::static_pointer_cast<StrokeDrawing>(one->layerItem(2)->drawing);
    QImage const uncut = q->buffer().copy();
    QSignalSpy drawings(&scene, &Model::Scene::drawingsChanged);
    QSignalSpy rect(&scene, &Model::Scene::rectChanged);

    // Spans the full height from x 60.3, crossing every stroke, which runs from x 20 to 180.
    QRectF const area(60.3, 0, 40.2, 100);
    // Cutting on frame 4, a hold, cuts Q's drawing itself.
    QList<SceneChange> const changes = scene.appendCut(0, 4, rectPath(area));

    QCOMPARE(Fixture::describe(changes), QStringLiteral("2@2:0"));
    QVERIFY(q->buffer() != uncut);
    // The original, its holds and its distant clone all show the cut drawing.
    for (int f = 2; f <= 4; ++f)
        QCOMPARE(one->layerItem(f)->drawing, std::shared_ptr<Model::Drawing>(q));
    QCOMPARE(two->layerItem(1)->drawing, std::shared_ptr<Model::Drawing>(q));
    // The reported rectangle covers the cut area in whole pixels: 60.3 plus 40.2 ends at 100.5,
    // giving x 60 with width 41.
    QCOMPARE(rect.last().first().toRect(), QRect(60, 0, 41, 100));
    QCOMPARE(reportedCells(drawings), (Cells{{1, 1}, {2, 0}, {3, 0}, {4, 0}}));

    scene.addChanges(changes);
    QCOMPARE(Structure::of(scene), before);
    // Undo restores the strokes as well as the structure: frame 3 shares the drawing and shows the
    // uncut buffer again.
    QCOMPARE(std::static_pointer_cast<StrokeDrawing>(one->layerItem(3)->drawing)->buffer(), uncut);
}

void TestSceneReplace::cutThroughADistantCloneCutsItsOriginal()
{
    Model::Scene scene;
    auto const one = strokeLayer("one");
    auto const two = strokeLayer("two");
    build(*one, "PQ");
    build(*two, "0R.");
    scene.addLayer(one, 0);
    scene.addLayer(two, 1);
    // Frame 2 of layer two becomes a distant clone of Q, and frame 3 holds it.
    Fixture::link(*one, 2, *two, 2);
    scene.fixupReferences();
    scene.setFrameRange(1, 3, 1, 0);
    QStringList const before = Structure::of(scene);

    // Cut on the hold of the distant clone; the returned step names Q's own cell on layer one.
    QList<SceneChange> const changes = scene.appendCut(1, 3, rectPath(QRectF(0, 0, 100, 100)));
    QCOMPARE(Fixture::describe(changes), QStringLiteral("2@2:0"));
    QCOMPARE(changes.first().cell->identifier, one->layerItem(2)->identifier);
    QVERIFY(Structure::of(scene) != before);
    scene.addChanges(changes);
    QCOMPARE(Structure::of(scene), before);
}

void TestSceneReplace::cutThatTakesNothingIsNoStep_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<bool>("hidden");

    // Frame 1 of "0Q." is the blank original, so nothing lies inside the area.
    QTest::newRow("a drawing without strokes") << 1 << QRectF(0, 0, 200, 100) << false;
    // A null rectangle selects an empty QPainterPath below instead of a rectangle path.
    QTest::newRow("an empty path") << 2 << QRectF() << false;
    QTest::newRow("a hidden layer") << 2 << QRectF(0, 0, 200, 100) << true;
    // "0Q." has three frames, so frame 4 lies past its end.
    QTest::newRow("past the layer") << 4 << QRectF(0, 0, 200, 100) << false;
}

void TestSceneReplace::cutThatTakesNothingIsNoStep()
{
    QFETCH(int, frame);
    QFETCH(QRectF, area);
    QFETCH(bool, hidden);

    Model::Scene scene;
    auto const layer = strokeLayer("one");
    build(*layer, "0Q.");
    scene.addLayer(layer, 0);
    layer->setVisible(!hidden);
    QStringList const before = Structure::of(scene);
    auto const spies = Fixture::spyOnAllSignals(&scene);
    // Each case must return no step, keep the structure and emit nothing.
    QVERIFY(scene.appendCut(0, frame, area.isNull() ? QPainterPath() : rectPath(area)).isEmpty());
    QCOMPARE(Structure::of(scene), before);
    QCOMPARE(Fixture::caught(spies), QStringList());
}

void TestSceneReplace::mergeExtendsAndAddsTheSource()
{
    Model::Scene scene;
    auto const source = strokeLayer("source");
    auto const destination = strokeLayer("destination");
    auto const elsewhere = strokeLayer("elsewhere");
    build(*source, "S.T");
    build(*destination, "D");
    build(*elsewhere, "0");
    for (auto const& layer : {source, destination, elsewhere})
        scene.addLayer(layer, scene.numLayers());
    // The destination's only cell gets a distant clone on the third layer, which the merge must
    // leave on the old drawing.
    Fixture::link(*destination, 1, *elsewhere, 1);
    auto const dDrawing = destination->layerItem(1)->drawing;
    auto const bufferOf = [](std::shared_ptr<Model::Drawing> const& drawing) {
        return std::static_pointer_cast<StrokeDrawing>(drawing)->buffer();
    };
    // What a frame must show: its own drawing with the source's on top.
    auto const merged = [](std::shared_ptr<Model::Drawing> const& own,
                           std::shared_ptr<Model::Drawing> const& added) {
        // Works on a clone, so adding the source strokes leaves the real drawing untouched; the
        // unique_ptr owns the clone.
        std::unique_ptr<StrokeDrawing> copy(std::static_pointer_cast<StrokeDrawing>(own)->clone());
        copy->add(added.get());
        return copy->buffer();
    };
    // Stands for the frames past the destination's single cell, which the merge must add.
    auto const blank = std::make_shared<StrokeDrawing>(FrameSize);
    // Frame 2 of "S.T" is a hold, so its expected picture uses S's drawing, like frame 1.
    QImage const expected1 = merged(dDrawing, source->layerItem(1)->drawing);
    QImage const expected2 = merged(blank, source->layerItem(1)->drawing);
    QImage const expected3 = merged(blank, source->layerItem(3)->drawing);
    QImage const dBuffer = bufferOf(dDrawing).copy();
    // Set after the expected buffers; the key flag and the off-pegs transform on the hold must
    // carry over to the destination cells.
    source->layerItem(3)->keyDrawing = true;
    QTransform const offPegs = QTransform::fromTranslate(5, 6);
    source->layerItem(2)->setOffPegsTransform(offPegs);
    QSignalSpy drawings(&scene, &Model::Scene::drawingsChanged);

    // Source layer 0 is merged onto layer 1.
    scene.copyLayerOnto(0, 1);

    // The destination grows from one cell to the source's three.
    QCOMPARE(destination->length(), 3);
    for (int f = 1; f <= 3; ++f)
        QCOMPARE(destination->drawingType(f), int(LayerItem::Original));
    // Frame 1 gets a new drawing, so the old one stays intact for its clone.
    QVERIFY(destination->layerItem(1)->drawing != dDrawing);
    QCOMPARE(bufferOf(destination->layerItem(1)->drawing), expected1);
    QCOMPARE(bufferOf(destination->layerItem(2)->drawing), expected2);
    QCOMPARE(bufferOf(destination->layerItem(3)->drawing), expected3);
    // Guards that frame 2 followed the hold to S rather than taking T.
    QVERIFY(expected2 != expected3);
    QCOMPARE(destination->layerItem(2)->offPegsTransform(), offPegs);
    QVERIFY(destination->isKeyDrawing(3));
    // The source is left as it was; the old clone keeps the old drawing.
    QCOMPARE(Fixture::describe(*source), QStringLiteral("S.T"));
    QCOMPARE(elsewhere->layerItem(1)->kind, int(LayerItem::Original));
    QCOMPARE(elsewhere->layerItem(1)->drawing, dDrawing);
    QCOMPARE(bufferOf(dDrawing), dBuffer);
    // Only the former clone's cell is reported by this signal.
    QCOMPARE(reportedCells(drawings), (Cells{{1, 2}}));
}

void TestSceneReplace::mergeRefusesOtherLayers_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("destination");

    // The two layers must differ, both must be stroke layers, and both indices must exist.
    QTest::newRow("onto itself") << 0 << 0;
    QTest::newRow("onto a reference layer") << 0 << 1;
    QTest::newRow("from a reference layer") << 1 << 0;
    QTest::newRow("no such layer") << 0 << 5;
}

void TestSceneReplace::mergeRefusesOtherLayers()
{
    QFETCH(int, source);
    QFETCH(int, destination);

    Model::Scene scene;
    auto const strokes = strokeLayer("strokes");
    build(*strokes, "S.T");
    scene.addLayer(strokes, 0);
    auto const reference = std::make_shared<Model::ReferenceLayer>(FrameSize, nullptr);
    scene.addLayer(reference, 1);
    QStringList const before = Structure::of(scene);
    auto const spies = Fixture::spyOnAllSignals(&scene);
    // The merge returns nothing, so a refusal shows only as an unchanged structure and no signals.
    scene.copyLayerOnto(source, destination);
    QCOMPARE(Structure::of(scene), before);
    QCOMPARE(Fixture::caught(spies), QStringList());
}

void TestSceneReplace::restoredCloneWithoutOriginalGetsItsLayersBlank()
{
    Model::Scene scene;
    auto const strokes = strokeLayer("strokes");
    build(*strokes, "PQ");
    scene.addLayer(strokes, 0);
    auto const reference = std::make_shared<Model::ReferenceLayer>(FrameSize, nullptr);
    scene.addLayer(reference, 1);

    // A stroke-layer cell whose original is gone gets a blank stroke drawing
    // of the layer's frame size.
    auto const lost = std::make_shared<LayerItem>(LayerItem::DistantClone,
                                                  strokes->layerItem(2)->identifier, nullptr);
    // A random item identifier on the reference layer, so no original can be found.
    lost->original = Model::DrawingRef{reference->identifier(), QUuid::createUuid()};
    // A reference-layer cell whose original is a stroke drawing gets a blank
    // picture instead.
    auto const foreign = std::make_shared<LayerItem>(LayerItem::DistantClone,
                                                     reference->layerItem(1)->identifier, nullptr);
    // The original exists, but it is a stroke drawing on a stroke layer.
    foreign->original = Fixture::ref(*strokes, 1);

    // Both replacements go in one call: frame 2 of layer 0 and frame 1 of layer 1.
    scene.addChanges({SceneChange(LayerChange::ReplaceCell, 2, lost, 0),
                      SceneChange(LayerChange::ReplaceCell, 1, foreign, 1)});

    // With no usable original, the lost cell becomes an original with a blank drawing of its
    // layer's kind.
    QCOMPARE(lost->kind, int(LayerItem::Original));
    auto const* blankStrokes = dynamic_cast<StrokeDrawing const*>(lost->drawing.get());
    QVERIFY(blankStrokes);
    QCOMPARE(blankStrokes->size(), FrameSize);
    QCOMPARE(blankStrokes->numTotalStrokes(), 0);

    QCOMPARE(foreign->kind, int(LayerItem::Original));
    QVERIFY(foreign->original.isNull());
    // The reference layer's cell is also made an original, holding an image drawing with a null
    // image.
    QVERIFY(reference->imageDrawing(0));
    QVERIFY(reference->imageDrawing(0)->image().isNull());
    // The stroke original gains no clone entry from the foreign cell.
    QVERIFY(strokes->layerItem(1)->clones.isEmpty());
}

QUILLMERE_TEST_MAIN(TestSceneReplace)
#include "tst_scenereplace.moc"
