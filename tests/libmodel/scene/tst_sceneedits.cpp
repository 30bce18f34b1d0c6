// Cell edits of the scene: blanks and holds inserted, frames removed, an
// original slid over its holds, a drawing put into a cell; their change
// records, the frame bookkeeping that follows them, and addChanges with the
// repairs it makes around restored cells.
#include "TestSupport.h"

#include "EditFixture.h"

using Model::LayerChange;
using Model::LayerItem;
using Model::SceneChange;

namespace {

using Cells = QList<std::pair<int, int>>;

// Builds a drawing layer whose cell string has one letter per frame, so lettered("long", 12) gives
// "ABCDEFGHIJKL". It lets the range tests set a layer's length without spelling out the cells.
std::shared_ptr<FixtureDrawLayer> lettered(QString const& name, int length)
{
    auto layer = std::make_shared<FixtureDrawLayer>(name);
    QString cells;
    // The modulo keeps every letter within A to Z, so a 27th frame would get A again rather than a
    // character past Z.
    for (int i = 0; i < length; ++i)
        cells += QChar(u'A' + i % 26);
    Fixture::build(*layer, cells);
    return layer;
}

// Cells are pairs of frame then layer. This returns the list carried by the last emission's first
// argument, or an empty list when the spy caught nothing, so a missing emission compares equal to
// Cells{}.
Cells reportedCells(QSignalSpy const& spy)
{
    return spy.isEmpty() ? Cells() : spy.last().first().value<Cells>();
}

} // namespace

class TestSceneEdits : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void insertsOnLinkedLayers();
    void insertsMoveTheRangeAndTheActiveFrame_data();
    void insertsMoveTheRangeAndTheActiveFrame();
    void insertingBeforeTheVirtualLastFrameAppends();
    void severalHoldsAreAnnouncedOnce();
    void integerFormsReturnTheNewFrame();
    void insertsRefuseFramesOutsideTheLayer_data();
    void insertsRefuseFramesOutsideTheLayer();

    void removalKeepsTheRange_data();
    void removalKeepsTheRange();
    void removingAnOriginalHandsItsHoldsToTheDrawingBefore();
    void removeFramesWalksBackwards();

    void slideOfTheWorkedExample();
    void slideRefusesWhatItCannotDo_data();
    void slideRefusesWhatItCannotDo();

    void replacingAHoldMakesItAnOriginal();
    void replacingRestoresTransformAndKeyMarkOnUndo();
    void quietEditsAreNotHeard_data();
    void quietEditsAreNotHeard();

    void updateHolds_data();
    void updateHolds();
    void changedCellsAreSortedWithoutRepeats();
    void holdRestoredByReplaceShowsTheDrawingBefore();
    void emptyListStillRefreshes();
    void annotationRecordsReachTheNotes();
    void distantCloneResolvesOnlyToAnOriginalOfItsKind_data();
    void distantCloneResolvesOnlyToAnOriginalOfItsKind();
};

// Qt Test calls init before every test function and every data row, so stored settings from one
// case cannot change the next.
void TestSceneEdits::init()
{
    TestSupport::clearSettings();
}

void TestSceneEdits::insertsOnLinkedLayers()
{
    EditScene s;
    // Ink, Sketch, Audio and Notes are all linked, so an insert on Sketch also reaches the other
    // linked layers that can hold frames.
    for (int const layer : {EditScene::Ink, EditScene::Sketch, EditScene::Audio, EditScene::Notes})
        s.scene.setLayerLinked(layer, true);
    QSignalSpy layers(&s.scene, &Model::Scene::layersChanged);

    // The "2" forms return the change records for undo, not a frame number. The integer forms are
    // checked in integerFormsReturnTheNewFrame.
    QList<SceneChange> const changes = s.scene.addBlankDrawingBefore2(EditScene::Sketch, 3);

    // One removal record per layer that changed, highest index first; the
    // audio layer has no frames to insert.
    QCOMPARE(Fixture::describe(changes), QStringLiteral("3@3:6 3@3:2 3@3:0"));
    QCOMPARE(Fixture::describe(*s.sketch), QStringLiteral("H*0.*"));
    QCOMPARE(Fixture::describe(*s.ink), QStringLiteral("A...B*.C."));
    // The linked notes layer gets an empty image at frame 3, and its note from frame 4 moves on to
    // 5.
    QCOMPARE(s.notes->annotationImage(3), QImage());
    QCOMPARE(s.notes->annotationImage(5), Fixture::note(4));
    // Paper was not linked, so its cells match the unedited fixture.
    QCOMPARE(Fixture::describe(*s.paper), QStringLiteral("D.*E.."));
    // Three layers changed, yet layersChanged fires only once, naming just the edited layer as
    // both of its arguments.
    QCOMPARE(layers.count(), 1);
    QCOMPARE(layers.first(), (QVariantList{EditScene::Sketch, EditScene::Sketch}));
}

void TestSceneEdits::insertsMoveTheRangeAndTheActiveFrame_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("scrub");

    // A layer of 12 frames, range 5-10, active frame 7, scrub frame 9.
    QTest::newRow("before the range") << 3 << 6 << 11 << 8 << 10;
    // An insert at 8 falls inside the 5 to 10 range. The end grows to 11 and scrub 9 moves to 10,
    // while active 7 lies before the insert and stays.
    QTest::newRow("inside the range") << 8 << 5 << 11 << 7 << 10;
    // An insert at 11 lies just past the range end of 10, so the range stretches to take it in.
    // Scrub 9 lies before it and stays put.
    QTest::newRow("just after the range") << 11 << 5 << 11 << 7 << 9;
    // At 12, only the maximum frame number changes, from 12 to 13. The range, active and scrub
    // frames are all untouched.
    QTest::newRow("past the range") << 12 << 5 << 10 << 7 << 9;
}

void TestSceneEdits::insertsMoveTheRangeAndTheActiveFrame()
{
    QFETCH(int, frame);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, active);
    QFETCH(int, scrub);

    Model::Scene scene;
    scene.addLayer(lettered("long", 12), 0);
    scene.setFrameRange(5, 10, 7, 0);
    scene.setScrubFrame(9);
    QSignalSpy range(&scene, &Model::Scene::frameRangeChanged);
    QSignalSpy maximum(&scene, &Model::Scene::maximumFrameNumberChanged);

    QList<SceneChange> const changes = scene.addBlankDrawingBefore2(0, frame);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(scene.minimumFrameRangeNumber(), first);
    QCOMPARE(scene.maximumFrameRangeNumber(), last);
    QCOMPARE(scene.activeFrame(), active);
    QCOMPARE(scene.scrubFrame(), scrub);
    // frameRangeChanged fires once when either bound moved and not at all when the range stays 5
    // to 10. That is why the expected count depends on last.
    QCOMPARE(range.count(), last == 10 ? 0 : 1);
    QCOMPARE(maximum.count(), 1);
    // Every row adds one frame to the 12-frame layer, so the maximum becomes 13.
    QCOMPARE(scene.maximumFrameNumber(), 13);

    // Undoing takes the frame out again but leaves the range where the
    // insert put it: the scene is still long enough for it.
    scene.addChanges(changes);
    QCOMPARE(scene.maximumFrameNumber(), 12);
    QCOMPARE(scene.minimumFrameRangeNumber(), first);
    QCOMPARE(scene.maximumFrameRangeNumber(), last);
}

void TestSceneEdits::insertingBeforeTheVirtualLastFrameAppends()
{
    EditScene s;
    auto const cells = s.ink->frames();
    // The ink layer has eight frames, so 9 is its virtual last frame. Inserting before it appends
    // a ninth frame and leaves frames 1 to 8 as they were.
    QCOMPARE(s.scene.addBlankDrawingBefore2(EditScene::Ink, 9).size(), 1);
    QCOMPARE(s.ink->frames().mid(0, 8), cells);
    QCOMPARE(s.ink->length(), 9);
    QCOMPARE(s.ink->drawingType(9), int(LayerItem::Original));
    // The appended original has its own drawing, not a copy of the last cell's drawing.
    QVERIFY(s.ink->layerItem(9)->drawing != cells.last()->drawing);
}

void TestSceneEdits::severalHoldsAreAnnouncedOnce()
{
    Model::Scene scene;
    scene.addLayer(lettered("short", 4), 0);
    scene.setFrameRange(1, 4, 1, 0);
    auto const spies = Fixture::spyOnAllSignals(&scene);

    // Three holds go after frame 4. Each of the three records names frame 5 of layer 0, and
    // together they restore the four-frame layer when applied.
    QList<SceneChange> const changes = scene.addCloneDrawingsAfter2(0, 4, 3);
    QCOMPARE(Fixture::describe(changes), QStringLiteral("3@5:0 3@5:0 3@5:0"));
    auto const layer = qobject_cast<Model::VisualLayer*>(scene.layer(0).get());
    QCOMPARE(Fixture::describe(*layer), QStringLiteral("ABCD..."));
    // Each scene signal may fire at most once for the whole batch, not once per hold. QVERIFY2
    // prints the signal's name when this fails.
    for (auto const& spy : spies)
        QVERIFY2(spy->count() <= 1, spy->signal().constData());
    // The range end was 4, the old last frame, and it grows with the layer to 7.
    QCOMPARE(scene.maximumFrameNumber(), 7);
    QCOMPARE(scene.maximumFrameRangeNumber(), 7);
    QVERIFY(!scene.signalsBlocked());
}

void TestSceneEdits::integerFormsReturnTheNewFrame()
{
    EditScene s;
    // The integer forms return the new frame number. A blank after paper frame 2 lands at 3 and
    // shifts the later cells along.
    QCOMPARE(s.scene.addBlankDrawingAfter(EditScene::Paper, 2), 3);
    QCOMPARE(Fixture::describe(*s.paper), QStringLiteral("D.0*E.."));
    QCOMPARE(s.scene.addCloneDrawingAfter(EditScene::Paper, 7), 8);
    // With a count, the return value is the last new frame: three holds after frame 1 give 1 + 3 =
    // 4.
    QCOMPARE(s.scene.addCloneDrawingsAfter(EditScene::Sketch, 1, 3), 4);
    QCOMPARE(Fixture::describe(*s.sketch), QStringLiteral("H...*.*"));
    // The clone above made paper eight frames long, so 9 is its virtual last frame. Nothing may go
    // after it, and the integer forms signal a refusal with -1.
    QCOMPARE(s.scene.addBlankDrawingAfter(EditScene::Paper, 9), -1);
    QCOMPARE(s.scene.addCloneDrawingsAfter(EditScene::Sketch, 1, 0), -1);
    QCOMPARE(s.scene.addCloneDrawingsAfter(EditScene::Sketch, -1, 2), -1);
    // A new scene's first layer is drawn out with holds from frame 1.
    Model::Scene scene;
    scene.addLayer(lettered("new", 1), 0);
    // One original plus 23 holds ends at frame 1 + 23 = 24, which becomes both the return value
    // and the scene's maximum frame.
    QCOMPARE(scene.addCloneDrawingsAfter(0, 1, 23), 24);
    QCOMPARE(scene.maximumFrameNumber(), 24);
}

void TestSceneEdits::insertsRefuseFramesOutsideTheLayer_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("layer");
    QTest::addColumn<int>("frame");

    // Frames count from 1, so "before 0" is refused. Layer 0 accepts an insert before 9 (see
    // insertingBeforeTheVirtualLastFrameAppends) but not before 10 or after 9.
    QTest::newRow("before frame 1") << "before" << 0 << 0;
    QTest::newRow("before past the virtual last frame") << "before" << 0 << 10;
    QTest::newRow("after frame -1") << "after" << 0 << -1;
    QTest::newRow("after the virtual last frame") << "after" << 0 << 9;
    QTest::newRow("hold after the virtual last frame") << "clone" << 0 << 9;
    QTest::newRow("no such layer") << "before" << 7 << 1;
    QTest::newRow("negative layer") << "clone" << -1 << 1;
    QTest::newRow("no count") << "clones0" << 0 << 1;
    QTest::newRow("annotation layer after frame 0") << "before" << EditScene::Notes << 1;
}

void TestSceneEdits::insertsRefuseFramesOutsideTheLayer()
{
    QFETCH(QString, edit);
    QFETCH(int, layer);
    QFETCH(int, frame);

    EditScene s;
    // The structure is captured before the edit so the test can show that a refused edit leaves
    // every layer exactly as it was.
    QStringList const before = Structure::of(s.scene);
    auto const spies = Fixture::spyOnAllSignals(&s.scene);
    QList<SceneChange> changes;
    if (edit == QLatin1String("before"))
        changes = s.scene.addBlankDrawingBefore2(layer, frame);
    else if (edit == QLatin1String("after"))
        changes = s.scene.addBlankDrawingAfter2(layer, frame);
    else if (edit == QLatin1String("clone"))
        changes = s.scene.addCloneDrawingAfter2(layer, frame, false);
    else
        changes = s.scene.addCloneDrawingsAfter2(layer, frame, 0);
    QVERIFY(changes.isEmpty());
    QCOMPARE(Structure::of(s.scene), before);
    // Fixture::caught lists the signals the spies recorded. An empty list means a refused edit
    // emits nothing at all.
    QCOMPARE(Fixture::caught(spies), QStringList());
}

void TestSceneEdits::removalKeepsTheRange_data()
{
    QTest::addColumn<QString>("other");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("active");

    // "main" has 12 frames, the range is 4-8 and frame 6 of "main" is
    // active; "other" is a second, unlinked layer.
    // Removing the range's last frame makes the active layer's virtual last
    // frame active, ready for a new drawing.
    QTest::newRow("last frame of the range, another layer reaching past it")
        << "ABCDEFGHIJ" << 8 << 4 << 8 << 12;
    // Removing frame 8 of main leaves it 11 frames long. When no other layer reaches frame 8, the
    // range end drops to 7, and the active frame moves to 12, main's new virtual last frame.
    QTest::newRow("last frame of the range, no other layer reaching it")
        << "ABC" << 8 << 4 << 7 << 12;
    // Removing a frame inside or before the range moves each bound that lies after it down by one:
    // 4 to 8 becomes 4 to 7 or 3 to 7. The active frame stays 6 in both rows.
    QTest::newRow("inside the range, no other layer reaching its end")
        << "ABC" << 5 << 4 << 7 << 6;
    QTest::newRow("before the range, no other layer reaching its end")
        << "ABC" << 2 << 3 << 7 << 6;
    // Nothing inside the range moved: it stays as it was.
    QTest::newRow("past the range") << "ABC" << 10 << 4 << 8 << 6;
}

void TestSceneEdits::removalKeepsTheRange()
{
    QFETCH(QString, other);
    QFETCH(int, frame);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, active);

    Model::Scene scene;
    scene.addLayer(lettered("main", 12), 0);
    auto const second = std::make_shared<FixtureDrawLayer>(QStringLiteral("other"));
    Fixture::build(*second, other);
    scene.addLayer(second, 1);
    scene.setFrameRange(4, 8, 6, 0);

    // Each removal yields one record, and main goes from 12 to 11 frames, so the maximum is 11
    // even when "other" is only 3 frames long.
    QCOMPARE(scene.removeFrame(0, frame).size(), 1);
    QCOMPARE(scene.minimumFrameRangeNumber(), first);
    QCOMPARE(scene.maximumFrameRangeNumber(), last);
    QCOMPARE(scene.activeFrame(), active);
    QCOMPARE(scene.maximumFrameNumber(), 11);
}

void TestSceneEdits::removingAnOriginalHandsItsHoldsToTheDrawingBefore()
{
    Model::Scene scene;
    auto const layer = std::make_shared<FixtureDrawLayer>(QStringLiteral("l"));
    Fixture::build(*layer, QStringLiteral("ABCD..E"));
    scene.addLayer(layer, 0);
    auto const d = layer->layerItem(4);
    QSignalSpy layers(&scene, &Model::Scene::layersChanged);
    QSignalSpy rect(&scene, &Model::Scene::rectChanged);

    // D at frame 4 had holds at 5 and 6. Once it is gone, those holds follow C at frame 3.
    QList<SceneChange> const changes = scene.removeFrame(0, 4);
    QCOMPARE(Fixture::describe(changes), QStringLiteral("1@4:0"));
    QCOMPARE(Fixture::describe(*layer), QStringLiteral("ABC..E"));
    QCOMPARE(layer->layerItem(5)->drawing, layer->layerItem(3)->drawing);
    QCOMPARE(layers.last(), (QVariantList{0, 0}));
    // rectChanged carries the whole frame rectangle, not just the area of the removed drawing.
    QCOMPARE(rect.last().first().toRect(), QRect(QPoint(0, 0), scene.frameSize()));

    // Undo puts back the same item object, not a copy, and the holds at 6 and 7 again show its
    // drawing.
    scene.addChanges(changes);
    QCOMPARE(layer->layerItem(4), d);
    QCOMPARE(Fixture::describe(*layer), QStringLiteral("ABCD..E"));
    QCOMPARE(layer->layerItem(6)->drawing, d->drawing);
}

void TestSceneEdits::removeFramesWalksBackwards()
{
    EditScene s;
    auto const cells = s.ink->frames();
    // Removes frames 8, 7 and 6 of the eight-frame ink layer, leaving five frames.
    QList<SceneChange> const changes = s.scene.removeFrames(EditScene::Ink, 8, 3);
    QCOMPARE(Fixture::describe(*s.ink), QStringLiteral("A..B*"));
    // The lowest frame is put back first.
    QCOMPARE(Fixture::describe(changes), QStringLiteral("1@6:0 1@7:0 1@8:0"));
    // Steps whose frame is gone contribute nothing.
    QCOMPARE(s.scene.removeFrames(EditScene::Sketch, 5, 3).size(), 2);
    // A count of 0 removes nothing and returns no records.
    QVERIFY(s.scene.removeFrames(EditScene::Ink, 3, 0).isEmpty());
    s.scene.addChanges(changes);
    // After undo, the ink layer holds the very same cell objects, in their original order.
    QCOMPARE(s.ink->frames(), cells);
}

void TestSceneEdits::slideOfTheWorkedExample()
{
    EditScene s;
    auto const cells = s.timing->frames();
    // frames() starts at frame 1, so index 2 is frame 3 (K) and index 5 is frame 6 (O).
    auto const k = cells.at(2)->drawing;
    auto const o = cells.at(5);
    QSignalSpy drawings(&s.scene, &Model::Scene::drawingsChanged);
    QSignalSpy range(&s.scene, &Model::Scene::frameRangeChanged);
    QSignalSpy maximum(&s.scene, &Model::Scene::maximumFrameNumberChanged);

    // Moves the original at frame 6 forward by a distance of 1, which must lie within the allowed
    // span of -2 to 3.
    QList<SceneChange> const changes = s.scene.slideOriginalDrawing(EditScene::Timing, 6, 1, -2, 3);

    QCOMPARE(Fixture::describe(*s.timing), QStringLiteral("J.K...O.."));
    // O's cell object is now at frame 7, and K's holds stretch to cover frame 6. The layer stays
    // nine frames long, so neither the range nor the maximum changes.
    QCOMPARE(s.timing->layerItem(7), o);
    for (int f = 4; f <= 6; ++f)
        QCOMPARE(s.timing->layerItem(f)->drawing, k);
    QCOMPARE(Fixture::describe(changes),
             QStringLiteral("3@4:3 3@4:3 3@4:3 3@5:3 3@5:3 1@5:3 1@5:3 1@5:3 1@4:3 1@4:3"));
    QCOMPARE(drawings.count(), 1);
    // The slide announces drawingsChanged once, with an empty cell list rather than the cells it
    // touched.
    QVERIFY(reportedCells(drawings).isEmpty());
    QCOMPARE(range.count(), 0);
    QCOMPARE(maximum.count(), 0);
    QCOMPARE(s.scene.activeFrame(), 1);
}

void TestSceneEdits::slideRefusesWhatItCannotDo_data()
{
    QTest::addColumn<int>("layer");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("distance");
    QTest::addColumn<int>("smallest");
    QTest::addColumn<int>("largest");

    QTest::newRow("the first frame") << int(EditScene::Timing) << 1 << 1 << 0 << 1;
    QTest::newRow("a hold") << int(EditScene::Timing) << 5 << 1 << 0 << 1;
    QTest::newRow("past the layer") << int(EditScene::Timing) << 10 << 1 << 0 << 1;
    QTest::newRow("the annotation layer") << int(EditScene::Notes) << 2 << 1 << 0 << 1;
    // The distance must lie between smallest and largest: -1 is below 0 and 2 is above 1. In the
    // last two rows the distance is within bounds but more than the holds available on that side.
    QTest::newRow("smallest above the distance") << int(EditScene::Timing) << 6 << -1 << 0 << 1;
    QTest::newRow("largest below the distance") << int(EditScene::Timing) << 6 << 2 << 0 << 1;
    QTest::newRow("more holds after than there are") << int(EditScene::Timing) << 6 << 4 << 0 << 4;
    QTest::newRow("more holds before than there are") << int(EditScene::Timing) << 6 << -4 << -4 << 0;
}

void TestSceneEdits::slideRefusesWhatItCannotDo()
{
    QFETCH(int, layer);
    QFETCH(int, frame);
    QFETCH(int, distance);
    QFETCH(int, smallest);
    QFETCH(int, largest);

    EditScene s;
    QStringList const before = Structure::of(s.scene);
    auto const spies = Fixture::spyOnAllSignals(&s.scene);
    QVERIFY(s.scene.slideOriginalDrawing(layer, frame, distance, smallest, largest).isEmpty());
    QCOMPARE(Structure::of(s.scene), before);
    QCOMPARE(Fixture::caught(spies), QStringList());
}

void TestSceneEdits::replacingAHoldMakesItAnOriginal()
{
    EditScene s;
    auto const hold = s.ink->layerItem(2);
    QUuid const id = hold->identifier;
    auto const drawing = Fixture::namedDrawing("N");
    QSignalSpy drawings(&s.scene, &Model::Scene::drawingsChanged);
    QSignalSpy kind(&s.scene, &Model::Scene::currentDrawingTypeUpdated);

    // Ink frame 2 is a hold. The replace turns that same item into an original with the new
    // drawing, keeping its identifier.
    QList<SceneChange> const changes = s.scene.replaceDrawing(EditScene::Ink, 2, drawing, true, false);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().kind, int(LayerChange::ReplaceCell));
    // The undo record holds a cell with no drawing.
    QVERIFY(!changes.first().cell->drawing);

    QCOMPARE(hold->kind, int(LayerItem::Original));
    QCOMPARE(hold->identifier, id);
    QCOMPARE(hold->drawing, std::shared_ptr<Model::Drawing>(drawing));
    // The hold at frame 3 now shows the new drawing, so drawingsChanged reports frames 2 and 3 of
    // layer 0.
    QCOMPARE(s.ink->layerItem(3)->drawing, hold->drawing);
    QCOMPARE(reportedCells(drawings), (Cells{{2, 0}, {3, 0}}));
    QCOMPARE(kind.count(), 1);
}

void TestSceneEdits::replacingRestoresTransformAndKeyMarkOnUndo()
{
    // Undo records keep the cell's place off the pegs and its key mark.
    EditScene s;
    auto const a = s.ink->layerItem(1);
    // Translation followed by a 7-degree rotation, so the test would catch a restore that dropped
    // either part.
    QTransform const offPegs = QTransform::fromTranslate(12, -3).rotate(7);
    a->setOffPegsTransform(offPegs);
    QVERIFY(a->keyDrawing);

    QList<SceneChange> const changes =
        s.scene.replaceDrawing(EditScene::Ink, 1, Fixture::namedDrawing("N"), false, false);
    // The record captures the transform and key mark as they are when the replace is made.
    QCOMPARE(changes.first().cell->offPegsTransform(), offPegs);
    QVERIFY(changes.first().cell->keyDrawing);

    // The cell is changed on, meanwhile, as the user might.
    a->setOffPegsTransform(QTransform());
    a->keyDrawing = false;
    s.scene.addChanges(changes);
    auto const restored = s.ink->layerItem(1);
    QCOMPARE(restored->offPegsTransform(), offPegs);
    QVERIFY(restored->keyDrawing);
    QCOMPARE(restored->drawing->name(), QStringLiteral("A"));
    // Frame 5 shows the restored drawing again, so the undo also reaches cells that shared the
    // replaced drawing.
    QCOMPARE(s.ink->layerItem(5)->drawing, restored->drawing);
}

void TestSceneEdits::quietEditsAreNotHeard_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<bool>("blockedBefore");

    QTest::newRow("hold added") << 0 << false;
    QTest::newRow("drawing replaced") << 1 << false;
    QTest::newRow("drawing replaced, signals already blocked") << 1 << true;
    QTest::newRow("hold made") << 2 << false;
    QTest::newRow("distant clone made") << 3 << false;
}

void TestSceneEdits::quietEditsAreNotHeard()
{
    QFETCH(int, edit);
    QFETCH(bool, blockedBefore);

    EditScene s;
    auto const spies = Fixture::spyOnAllSignals(&s.scene);
    // Rows with blockedBefore true start with signals already blocked. The final check then shows
    // a quiet edit leaves the blocked state as it found it instead of always unblocking.
    s.scene.blockSignals(blockedBefore);
    QList<SceneChange> changes;
    switch (edit) {
    case 0:
        changes = s.scene.addCloneDrawingAfter2(EditScene::Ink, 1, true);
        break;
    case 1:
        changes = s.scene.replaceDrawing(EditScene::Ink, 1, Fixture::namedDrawing("N"), true, true);
        break;
    case 2:
        changes = s.scene.replaceDrawingWithHold(EditScene::Ink, 4, true);
        break;
    default:
        // The distant clone at ink frame 4 refers to paper frame 1 through its drawing identifier.
        changes = s.scene.replaceDrawingWithDistantClone(EditScene::Ink, 4,
                                                         s.scene.drawingIdentifier(EditScene::Paper, 1),
                                                         true);
        break;
    }
    QVERIFY(!changes.isEmpty());
    QCOMPARE(Fixture::caught(spies), QStringList());
    QCOMPARE(s.scene.signalsBlocked(), blockedBefore);
}

void TestSceneEdits::updateHolds_data()
{
    QTest::addColumn<int>("layer");
    QTest::addColumn<int>("frame");
    QTest::addColumn<Cells>("cells");

    // Ink is "A..B*.C.". A at 1 carries holds 2 and 3, while B at 4 is followed by a cell that is
    // not a hold, so only frame 4 is reported.
    QTest::newRow("original with holds") << 0 << 1 << Cells{{1, 0}, {2, 0}, {3, 0}};
    QTest::newRow("followed by an original") << 0 << 4 << Cells{{4, 0}};
    QTest::newRow("a hold passes its drawing on") << 0 << 2 << Cells{{2, 0}, {3, 0}};
    // Layer 3 is the timing layer, whose O at frame 6 holds through 9, the layer's end.
    QTest::newRow("holds up to the layer's end") << 3 << 6 << Cells{{6, 3}, {7, 3}, {8, 3}, {9, 3}};
    QTest::newRow("past the layer") << 0 << 9 << Cells{};
    QTest::newRow("frame 0") << 0 << 0 << Cells{};
    QTest::newRow("the audio layer") << 5 << 1 << Cells{};
    QTest::newRow("no such layer") << 9 << 1 << Cells{};
}

void TestSceneEdits::updateHolds()
{
    QFETCH(int, layer);
    QFETCH(int, frame);
    QFETCH(Cells, cells);

    EditScene s;
    auto const visual = qobject_cast<Model::VisualLayer*>(s.scene.layer(layer).get());
    std::shared_ptr<Model::Drawing> const replacement = Fixture::namedDrawing("N");
    // Only a valid frame on a visual layer gets the new drawing. Each row that fails this expects
    // an empty list, so the loop below never reaches the null layer pointer.
    if (visual && visual->isFrameValid(frame))
        visual->layerItem(frame)->drawing = replacement;
    // updateHolds takes the frame before the layer. It spreads the cell's drawing to the holds
    // after it and returns the cells it changed.
    QCOMPARE(s.scene.updateHolds(frame, layer), cells);
    for (auto const& [f, l] : cells)
        QCOMPARE(visual->layerItem(f)->drawing, replacement);
}

void TestSceneEdits::changedCellsAreSortedWithoutRepeats()
{
    Model::Scene scene;
    QSignalSpy drawings(&scene, &Model::Scene::drawingsChanged);
    Cells cells{{3, 1}, {1, 2}, {3, 0}, {1, 2}, {2, 5}, {3, 0}};
    // The list is sorted in place by frame, then layer, and its repeats are dropped: six entries
    // become four. The emitted list matches the list as changed.
    scene.internalDrawingsChanged(cells);
    Cells const expected{{1, 2}, {2, 5}, {3, 0}, {3, 1}};
    QCOMPARE(cells, expected);
    QCOMPARE(reportedCells(drawings), expected);
}

void TestSceneEdits::holdRestoredByReplaceShowsTheDrawingBefore()
{
    EditScene s;
    auto const hold = s.timing->layerItem(4);
    QList<SceneChange> const changes =
        s.scene.replaceDrawing(EditScene::Timing, 4, Fixture::namedDrawing("N"), false, false);
    QCOMPARE(s.timing->layerItem(5)->drawing->name(), QStringLiteral("N"));

    QSignalSpy drawings(&s.scene, &Model::Scene::drawingsChanged);
    s.scene.addChanges(changes);
    auto const k = s.timing->layerItem(3)->drawing;
    // Undo brings the cell back as a hold with its old identifier, and frames 4 and 5 show K from
    // frame 3 again.
    QCOMPARE(s.timing->layerItem(4)->kind, int(LayerItem::Hold));
    QCOMPARE(s.timing->layerItem(4)->identifier, hold->identifier);
    QCOMPARE(s.timing->layerItem(4)->drawing, k);
    QCOMPARE(s.timing->layerItem(5)->drawing, k);
    QCOMPARE(reportedCells(drawings), (Cells{{4, 3}, {5, 3}}));
}

void TestSceneEdits::emptyListStillRefreshes()
{
    EditScene s;
    QStringList const before = Structure::of(s.scene);
    QSignalSpy rect(&s.scene, &Model::Scene::rectChanged);
    QSignalSpy drawings(&s.scene, &Model::Scene::drawingsChanged);
    QSignalSpy layers(&s.scene, &Model::Scene::layersChanged);
    // An empty list changes nothing, yet it still emits rectChanged and drawingsChanged once each.
    // It does not emit layersChanged.
    s.scene.addChanges({});
    QCOMPARE(Structure::of(s.scene), before);
    QCOMPARE(rect.count(), 1);
    QCOMPARE(drawings.count(), 1);
    QVERIFY(reportedCells(drawings).isEmpty());
    QCOMPARE(layers.count(), 0);
}

void TestSceneEdits::annotationRecordsReachTheNotes()
{
    EditScene s;
    QImage const scribble = Fixture::note(9);
    // The records apply in list order. The replace puts the scribble at 2; the insert at 1 pushes
    // the old notes down, so the scribble moves to 3 and note 1 to 2. The removal at 4 then brings
    // note 4 back to frame 4.
    s.scene.addChanges({SceneChange(LayerChange::ReplaceImage, 2, scribble, EditScene::Notes),
                        SceneChange(LayerChange::InsertImage, 1, scribble, EditScene::Notes),
                        SceneChange(LayerChange::RemoveImage, 4, QImage(), EditScene::Notes),
                        // Records for a layer of the wrong sort are skipped.
                        SceneChange(LayerChange::InsertImage, 1, scribble, EditScene::Ink),
                        SceneChange(LayerChange::InsertCell, 1, Fixture::original("X"), EditScene::Notes)});
    QCOMPARE(s.notes->annotationImage(1), scribble);
    QCOMPARE(s.notes->annotationImage(2), Fixture::note(1));
    QCOMPARE(s.notes->annotationImage(3), scribble);
    QCOMPARE(s.notes->annotationImage(4), Fixture::note(4));
    QCOMPARE(s.notes->annotationImage(5), QImage());
    // The ink layer is unchanged, so the skipped ink record had no effect.
    QCOMPARE(Fixture::describe(*s.ink), QStringLiteral("A..B*.C."));
}

void TestSceneEdits::distantCloneResolvesOnlyToAnOriginalOfItsKind_data()
{
    QTest::addColumn<QString>("original");

    QTest::newRow("original gone") << "gone";
    QTest::newRow("original on a draw layer") << "draw";
    QTest::newRow("not an original") << "hold";
}

void TestSceneEdits::distantCloneResolvesOnlyToAnOriginalOfItsKind()
{
    QFETCH(QString, original);

    // A cell of the reference layer comes back as a distant clone whose
    // original it must not show.
    EditScene s;
    // By default the target names an identifier no cell has, which is the "gone" row.
    Model::DrawingRef target{s.ink->identifier(), QUuid::createUuid()};
    if (original == QLatin1String("draw"))
        target = Fixture::ref(*s.ink, 4);
    else if (original == QLatin1String("hold"))
        target = Fixture::ref(*s.ref, 2);
    // The restored cell reuses the identifier of ref frame 3 and starts with no drawing, so any
    // drawing it ends with comes from addChanges.
    auto const cell = std::make_shared<LayerItem>(LayerItem::DistantClone, s.ref->layerItem(3)->identifier,
                                                  nullptr);
    cell->original = target;
    auto const targetCell = s.scene.lookupLayerItem(target);
    // The target's clone list is copied first so the test can show that addChanges never registers
    // the refused clone with it.
    auto const targetClones = targetCell ? targetCell->clones : QList<Model::DrawingRef>();

    s.scene.addChanges({SceneChange(LayerChange::ReplaceCell, 3, cell, EditScene::Ref)});

    QCOMPARE(s.ref->layerItem(3), cell);
    QCOMPARE(cell->kind, int(LayerItem::Original));
    QVERIFY(cell->original.isNull());
    QVERIFY(cell->drawing);
    QCOMPARE(cell->drawing->type(), int(Model::Drawing::ImageDrawingType));
    // In every row, the cell ends as an original with its own image drawing, never sharing the
    // target's drawing.
    QVERIFY(!s.scene.lookupLayerItem(target) || cell->drawing != targetCell->drawing);
    QVERIFY(s.ref->imageDrawing(2));
    if (targetCell)
        QCOMPARE(targetCell->clones, targetClones);
}

QUILLMERE_TEST_MAIN(TestSceneEdits)
#include "tst_sceneedits.moc"
