// The frame-range proxy: which source cell each row of the range shows, the
// previews of the slide and add-clones drags with their limits, and the
// maps between the proxy and the scene item model.
#include "TestSupport.h"

#include "../scene/EditFixture.h"

#include "models/FrameRangeModel.h"
#include "models/SceneModel.h"

#include <QSignalSpy>

using Model::FrameRangeModel;
using Model::SceneModel;

namespace {

// A scene with its item model and the proxy over it, wired as the bundle
// wires them.
struct RangeScene
{
    // The item model gets the scene before the proxy is put over it, and the proxy is then given
    // the same scene, so both read one scene; the tests after this only change the scene or drive
    // the proxy.
    RangeScene()
    {
        source.setScene(&scene);
        proxy.setSourceModel(&source);
        proxy.setScene(&scene);
    }

    // Appends after every other layer, so a layer's column is its place in the order of add and
    // addNotes calls. The pattern is built one character per frame: "A..B..C" is seven frames,
    // drawings at 1, 4 and 7.
    std::shared_ptr<FixtureDrawLayer> add(QString const& name, QString const& pattern)
    {
        auto layer = std::make_shared<FixtureDrawLayer>(name);
        Fixture::build(*layer, pattern);
        scene.addLayer(layer, scene.numLayers());
        return layer;
    }

    // One note for each frame from 1 to frames, appended last like add, so the layer is frames
    // long.
    std::shared_ptr<Model::AnnotationLayer> addNotes(int frames)
    {
        auto notes = std::make_shared<Model::AnnotationLayer>(nullptr);
        notes->setName(QStringLiteral("notes"));
        for (int frame = 1; frame <= frames; ++frame)
            notes->insertFrame(frame, Fixture::note(frame));
        scene.addLayer(notes, scene.numLayers());
        return notes;
    }

    // The column as the exposure sheet would read it, in the notation of
    // the drag examples: a drawing's name, "h" for a hold (or a row the
    // preview turns into one), "+" for the virtual last frame, "-" where
    // the row has no cell.
    QString shown(int column) const
    {
        QStringList parts;
        for (int row = 0; row < proxy.rowCount(); ++row) {
            QModelIndex const index = proxy.index(row, column);
            // Invalid indexes are caught first, so the drawing-name lookup at the end only runs on
            // rows the proxy maps to a cell.
            if (!index.isValid())
                parts << QStringLiteral("-");
            else if (index.data(SceneModel::HoldRole).toBool())
                parts << QStringLiteral("h");
            else if (index.data(SceneModel::VirtualLastFrameRole).toBool())
                parts << QStringLiteral("+");
            else
                parts << source.lookupLayerItem(proxy.mapToSource(index))->drawing->name();
        }
        // At rest, the slide scene's column reads "A h h B h h C +": eight rows for seven frames,
        // the last its virtual last frame.
        return parts.join(QLatin1Char(' '));
    }

    // The source row each row of the column shows, -1 where there is none.
    QString sourceRows(int column) const
    {
        QStringList parts;
        // An invalid proxy index maps to an invalid source index, whose row is -1; that is how
        // rows without a cell print.
        for (int row = 0; row < proxy.rowCount(); ++row)
            parts << QString::number(proxy.mapToSource(proxy.index(row, column)).row());
        return parts.join(QLatin1Char(' '));
    }

    // Declared before both models, so it is destroyed after them and outlives the models given its
    // address.
    Model::Scene scene;
    SceneModel source;
    FrameRangeModel proxy;
};

// A h h B h h C in the range 1-7.
struct SlideScene : RangeScene
{
    // Range 1-7 makes proxy row r show frame r + 1: row 3 is B, rows 1-2 and 4-5 are holds, row 7
    // the virtual last frame.
    SlideScene()
    {
        layer = add(QStringLiteral("ink"), QStringLiteral("A..B..C"));
        scene.setFrameRange(1, 7, 1, 0);
    }
    std::shared_ptr<FixtureDrawLayer> layer;
};

} // namespace

// Qt Test runs each private slot as a test, calling a slot's _data function first for its rows.
class TestFrameRangeModel : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so settings left by one test do not reach the next.
    void init();

    void theRangeAndTheRowAfterIt();
    void headersAndChangesAreShiftedIntoTheRange();
    void aNewRangeChangesTheLayout();

    void slidePreview_data();
    void slidePreview();
    void slideStaysWithinTheHolds();
    void slideBackKeepsTheFarthestReach();
    void previewHoldsHideKeyAndCloneMarks();
    void refusedDrags();

    void addClonesPreview_data();
    void addClonesPreview();
    void addClonesDiscardsOnlyTheHoldsAbove();
    void addClonesGrowsTheRangeEnd_data();
    void addClonesGrowsTheRangeEnd();
    void addClonesMovesTheLinkedLayers();
    void offPegsFollowsThePreview();

    void mapsAreInverse_data();
    void mapsAreInverse();
    void clonesAreFoundInTheRange();
    void dragEndRestoresTheSource();
    void withoutASceneEverythingIsNeutral();
};

void TestFrameRangeModel::init()
{
    TestSupport::clearSettings();
}

// --- range -------------------------------------------------------------------

void TestFrameRangeModel::theRangeAndTheRowAfterIt()
{
    // Columns: a 30-frame layer, a 15-frame layer, three notes, and sound inserted at index 3,
    // which puts it last.
    RangeScene s;
    s.add(QStringLiteral("long"), QStringLiteral("A") + QString(29, QLatin1Char('.')));
    s.add(QStringLiteral("short"), QStringLiteral("B") + QString(14, QLatin1Char('.')));
    s.addNotes(3);
    auto audio = std::make_shared<Model::AudioLayer>(nullptr);
    s.scene.addLayer(audio, 3);
    s.scene.setFrameRange(10, 20, 10, 0);
    FrameRangeModel& p = s.proxy;

    QCOMPARE(p.minimumFrameRangeNumber(), 10);
    QCOMPARE(p.maximumFrameRangeNumber(), 20);
    QCOMPARE(p.maximumFrameNumber(), 30);
    // Rows are end - start + 2: the eleven frames 10-20 plus the one row after them.
    // maximumFrameNumber is the longest layer, 30.
    QCOMPARE(p.rowCount(), 12);
    QCOMPARE(p.columnCount(), 4);

    // Row 0 is frame 10; the long layer's last row is its virtual last frame.
    QCOMPARE(p.mapToSource(p.index(0, 0)), s.source.index(9, 0));
    // Row r is frame r + 10 and source row r + 9: row 10, frame 20, is source row 19.
    QCOMPARE(p.mapToSource(p.index(10, 0)), s.source.index(19, 0));
    // The row after the range is not frame 21 (source row 20) but the long layer's virtual last
    // frame, the source row after its 30 frames.
    QCOMPARE(p.mapToSource(p.index(11, 0)), s.source.index(30, 0));
    QVERIFY(p.index(11, 0).data(SceneModel::VirtualLastFrameRole).toBool());
    // That row is only enabled: neither selectable nor editable.
    QCOMPARE(int(p.flags(p.index(11, 0))), int(Qt::ItemIsEnabled | Qt::ItemNeverHasChildren));

    // The short layer ends inside the range.
    QCOMPARE(s.sourceRows(1), QStringLiteral("9 10 11 12 13 14 15 -1 -1 -1 -1 -1"));
    // The short layer has source rows 0-14, so row 6 (frame 16, source row 15) is its virtual last
    // frame and the rows after it have no index.
    QVERIFY(p.index(6, 1).data(SceneModel::VirtualLastFrameRole).toBool());
    QVERIFY(!p.index(7, 1).isValid());

    // Notes and sound have no row after the range; sound without sound
    // shows no cell in its rows.
    QCOMPARE(p.mapToSource(p.index(0, 2)), s.source.index(9, 2));
    // The notes keep cells through frame 20 though they end at frame 3; for notes and sound row 11
    // is invalid.
    QVERIFY(p.index(10, 2).isValid());
    QVERIFY(!p.index(11, 2).isValid());
    QVERIFY(p.index(10, 3).isValid());
    QVERIFY(!p.index(11, 3).isValid());
    // Sound gives a proxy index in its rows but no source cell.
    QVERIFY(!p.mapToSource(p.index(0, 3)).isValid());

    // A column past the last, a negative row and row 12 give no index, and no cell has children.
    QVERIFY(!p.index(0, 4).isValid());
    QVERIFY(!p.index(-1, 0).isValid());
    QVERIFY(!p.index(12, 0).isValid());
    QVERIFY(!p.parent(p.index(0, 0)).isValid());
    QVERIFY(!p.hasChildren(p.index(0, 0)));
    QCOMPARE(p.rowCount(p.index(0, 0)), 0);

    // The cells a view may address, whatever the drag shows.
    QVERIFY(p.sceneIndex(11, 0).isValid());
    QVERIFY(!p.sceneIndex(12, 0).isValid());
    QVERIFY(p.sceneIndex(6, 1).isValid());
    QVERIFY(!p.sceneIndex(7, 1).isValid());
    QVERIFY(!p.sceneIndex(0, 4).isValid());
    QVERIFY(!p.sceneIndex(-1, 0).isValid());
}

void TestFrameRangeModel::headersAndChangesAreShiftedIntoTheRange()
{
    RangeScene s;
    auto const layer = s.add(QStringLiteral("long"), QStringLiteral("A") + QString(29, QLatin1Char('.')));
    s.scene.setFrameRange(10, 20, 10, 0);
    FrameRangeModel& p = s.proxy;

    QSignalSpy headers(&p, &FrameRangeModel::headerDataChanged);
    s.scene.setScrubFrame(10);
    // Vertical sections are frames, so the scrub at frame 10 lights row 0 alone.
    QVERIFY(p.headerData(0, Qt::Vertical, SceneModel::ScrubFrameRole).toBool());
    QVERIFY(!p.headerData(1, Qt::Vertical, SceneModel::ScrubFrameRole).toBool());
    QCOMPARE(headers.count(), 1);
    // The signal is re-based to proxy rows: frame 10 arrives as sections 0 to 0.
    QCOMPARE(headers.at(0), (QVariantList{QVariant::fromValue(Qt::Vertical), 0, 0}));

    // Frames outside the range are not passed on: leaving the first frame
    // for one after the range names the first row alone.
    headers.clear();
    // Going from 10 to 25, only the old frame lies in the range, so only its row is reported.
    s.scene.setScrubFrame(25);
    QCOMPARE(headers.count(), 1);
    QCOMPARE(headers.at(0), (QVariantList{QVariant::fromValue(Qt::Vertical), 0, 0}));
    headers.clear();
    s.scene.setScrubFrame(28);
    // From 25 to 28 and from 28 to 5 both frames lie outside the range, so nothing is sent.
    QVERIFY(headers.isEmpty());
    s.scene.setScrubFrame(5);
    QVERIFY(headers.isEmpty());

    // A span reaching past the range both ways is cut to it.
    emit s.scene.backlightFramesChanged();
    QCOMPARE(headers.count(), 1);
    QCOMPARE(headers.at(0), (QVariantList{QVariant::fromValue(Qt::Vertical), 0, 11}));

    // Horizontal sections pass through.
    headers.clear();
    // A horizontal header write goes to the scene, which now reports layer 0 linked, and returns
    // as horizontal section 0.
    QVERIFY(p.setHeaderData(0, Qt::Horizontal, true, SceneModel::LayerLinkedRole));
    QVERIFY(s.scene.isLayerLinked(0));
    QCOMPARE(headers.count(), 1);
    QCOMPARE(headers.at(0), (QVariantList{QVariant::fromValue(Qt::Horizontal), 0, 0}));
    QCOMPARE(p.headerData(0, Qt::Horizontal).toString(), QStringLiteral("long"));

    // Cell changes arrive where the cell is shown, and not at all outside.
    QSignalSpy data(&p, &FrameRangeModel::dataChanged);
    // Frame 12 is row 2 in the range 10-20, and only that cell is reported.
    s.scene.setKeyDrawing(0, 12, true);
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.at(0).at(0).toModelIndex(), p.index(2, 0));
    QVERIFY(p.index(2, 0).data(SceneModel::KeyDrawingRole).toBool());
    // Frames 5 and 25 lie outside the range: no dataChanged, though the layer still records the
    // key at 25.
    s.scene.setKeyDrawing(0, 5, true);
    s.scene.setKeyDrawing(0, 25, true);
    QCOMPARE(data.count(), 1);
    QVERIFY(layer->isKeyDrawing(25));
}

void TestFrameRangeModel::aNewRangeChangesTheLayout()
{
    RangeScene s;
    s.add(QStringLiteral("long"), QStringLiteral("A") + QString(29, QLatin1Char('.')));
    s.scene.setFrameRange(1, 30, 1, 0);
    // Row 25 is frame 26, past the new end of 20; row 3 still exists in the new layout.
    QPersistentModelIndex const late(s.proxy.index(25, 0));
    QPersistentModelIndex const early(s.proxy.index(3, 0));
    QSignalSpy aboutToChange(&s.proxy, &FrameRangeModel::layoutAboutToBeChanged);
    QSignalSpy changed(&s.proxy, &FrameRangeModel::layoutChanged);

    // A new range is announced as one layout change pair, not as row inserts or removals.
    s.scene.setFrameRange(10, 20, 10, 0);
    QCOMPARE(aboutToChange.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(s.proxy.rowCount(), 12);
    // An index kept on a row the range no longer has goes invalid.
    QVERIFY(!late.isValid());
    QVERIFY(early.isValid());
}

// --- slide -------------------------------------------------------------------

void TestFrameRangeModel::slidePreview_data()
{
    QTest::addColumn<int>("distance");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("sourceRows");

    // B is grabbed at row 3. Up by two, B lands on row 1 where frame 2 was, and rows 2 and 3 show
    // B's source row 3 as holds; rows below keep their frames.
    QTest::newRow("two up") << -2 << QStringLiteral("A B h h h h C +")
                            << QStringLiteral("0 3 3 3 4 5 6 7");
    QTest::newRow("one up") << -1 << QStringLiteral("A h B h h h C +")
                            << QStringLiteral("0 1 3 3 4 5 6 7");
    QTest::newRow("in place") << 0 << QStringLiteral("A h h B h h C +")
                              << QStringLiteral("0 1 2 3 4 5 6 7");
    // Down by one, row 3 repeats A's hold (source row 2), B moves to row 4, and B's first hold,
    // source row 4, is no longer shown: a slide down eats the holds after the drawing.
    QTest::newRow("one down") << 1 << QStringLiteral("A h h h B h C +")
                              << QStringLiteral("0 1 2 2 3 5 6 7");
    // Down by two, rows 3 and 4 repeat A's last hold and both holds after B are gone, leaving B
    // right above C.
    QTest::newRow("two down") << 2 << QStringLiteral("A h h h h B C +")
                              << QStringLiteral("0 1 2 2 2 3 6 7");
}

void TestFrameRangeModel::slidePreview()
{
    QFETCH(int, distance);
    QFETCH(QString, shown);
    QFETCH(QString, sourceRows);

    SlideScene s;
    // Row 3 is B, a drawing, so a slide may start there.
    QVERIFY(s.proxy.dragStart(FrameRangeModel::Slide, s.proxy.index(3, 0)));
    QCOMPARE(s.proxy.dragMode(), FrameRangeModel::Slide);
    s.proxy.setDragDistanceRows(distance);
    QCOMPARE(s.proxy.dragDistance(), distance);
    QCOMPARE(s.shown(0), shown);
    QCOMPARE(s.sourceRows(0), sourceRows);
    // The grabbed cell follows the drag to row 3 + distance.
    QCOMPARE(s.proxy.currentDragIndex(), s.proxy.index(3 + distance, 0));
    // Both extremes include 0, so a drag one way only leaves the other extreme at 0.
    QCOMPARE(s.proxy.minDraggedDistance(), std::min(distance, 0));
    QCOMPARE(s.proxy.maxDraggedDistance(), std::max(distance, 0));
    // The scene is not touched by a preview.
    QCOMPARE(Fixture::describe(*s.layer), QStringLiteral("A..B..C"));
}

void TestFrameRangeModel::slideStaysWithinTheHolds()
{
    SlideScene s;
    QSignalSpy distances(&s.proxy, &FrameRangeModel::dragDistanceChanged);
    QVERIFY(s.proxy.dragStart(FrameRangeModel::Slide, s.proxy.index(3, 0)));

    // B has two holds after it before C, so 5 is clamped to 2.
    s.proxy.setDragDistanceRows(5);
    QCOMPARE(s.proxy.dragDistance(), 2);
    // 3 and 2 both clamp to the current 2, and the signal is sent only on a change: one signal for
    // three calls.
    s.proxy.setDragDistanceRows(3);
    s.proxy.setDragDistanceRows(2);
    QCOMPARE(distances.count(), 1);
    QCOMPARE(distances.at(0).at(0).toInt(), 2);

    // Two holds above B before A: -9 becomes -2.
    s.proxy.setDragDistanceRows(-9);
    QCOMPARE(s.proxy.dragDistance(), -2);
    QCOMPARE(distances.count(), 2);
    // The extremes cover the whole drag: going from +2 to -2 leaves max at 2.
    QCOMPARE(s.proxy.minDraggedDistance(), -2);
    QCOMPARE(s.proxy.maxDraggedDistance(), 2);
}

void TestFrameRangeModel::slideBackKeepsTheFarthestReach()
{
    RangeScene s;
    // Nine frames, B at frame 5 with three holds on each side; grabbed at row 4.
    s.add(QStringLiteral("ink"), QStringLiteral("A...B...C"));
    s.scene.setFrameRange(1, 9, 1, 0);
    QVERIFY(s.proxy.dragStart(FrameRangeModel::Slide, s.proxy.index(4, 0)));
    // At +3 all three holds after B are eaten and B sits at row 7, right above C.
    s.proxy.setDragDistanceRows(3);
    QCOMPARE(s.shown(0), QStringLiteral("A h h h h h h B C +"));
    // Coming back to +1 does not bring source rows 5-7 back: holds eaten at the farthest reach
    // stay eaten until the drag ends, and the rows left behind show B.
    s.proxy.setDragDistanceRows(1);
    QCOMPARE(s.proxy.maxDraggedDistance(), 3);
    // Rows 6 and 7 still show the grabbed drawing, as holds.
    QCOMPARE(s.sourceRows(0), QStringLiteral("0 1 2 3 3 4 4 4 8 9"));
    QCOMPARE(s.shown(0), QStringLiteral("A h h h h B h h C +"));
}

void TestFrameRangeModel::previewHoldsHideKeyAndCloneMarks()
{
    RangeScene s;
    // Frame 4 is linked as a clone of frame 1 and then marked a key drawing.
    auto const layer = s.add(QStringLiteral("ink"), QStringLiteral("A..*..C"));
    Fixture::link(*layer, 1, *layer, 4);
    s.scene.setKeyDrawing(0, 4, true);
    s.scene.setFrameRange(1, 7, 1, 0);
    FrameRangeModel& p = s.proxy;

    QVERIFY(p.dragStart(FrameRangeModel::Slide, p.index(3, 0)));
    // Up by one, the clone moves from row 3 to row 2.
    p.setDragDistanceRows(-1);
    // Row 2 shows the clone where it lands; row 3 shows it as the hold the
    // old place becomes.
    QCOMPARE(p.mapToSource(p.index(2, 0)), s.source.index(3, 0));
    QCOMPARE(p.mapToSource(p.index(3, 0)), s.source.index(3, 0));
    QModelIndex const lands = p.index(2, 0);
    QModelIndex const left = p.index(3, 0);
    QVERIFY(lands.data(SceneModel::DistantCloneRole).toBool());
    QVERIFY(lands.data(SceneModel::KeyDrawingRole).toBool());
    QVERIFY(!lands.data(SceneModel::HoldRole).toBool());
    QVERIFY(left.data(SceneModel::HoldRole).toBool());
    QVERIFY(!left.data(SceneModel::DistantCloneRole).toBool());
    QVERIFY(!left.data(SceneModel::KeyDrawingRole).toBool());
    // Other rows keep what the source says.
    QVERIFY(p.index(4, 0).data(SceneModel::HoldRole).toBool());
    // A at frame 1, from which frame 4 was linked, still reports itself the original.
    QVERIFY(p.index(0, 0).data(SceneModel::OriginalRole).toBool());
}

void TestFrameRangeModel::refusedDrags()
{
    SlideScene s;
    FrameRangeModel& p = s.proxy;
    QSignalSpy distances(&p, &FrameRangeModel::dragDistanceChanged);

    // Frame 1 and a hold are refused, and a refusal leaves no drag state and the plain one-to-one
    // map.
    QVERIFY(!p.dragStart(FrameRangeModel::Slide, p.index(0, 0)));
    QVERIFY(!p.dragStart(FrameRangeModel::Slide, p.index(1, 0)));
    QCOMPARE(p.dragMode(), FrameRangeModel::NoDrag);
    QCOMPARE(p.dragDistance(), 0);
    QVERIFY(!p.currentDragIndex().isValid());
    QCOMPARE(s.sourceRows(0), QStringLiteral("0 1 2 3 4 5 6 7"));

    // The virtual last frame cannot be grabbed in either mode, nor can an invalid index or an
    // index of the source model instead of the proxy.
    QVERIFY(!p.dragStart(FrameRangeModel::Slide, p.index(7, 0)));
    QVERIFY(!p.dragStart(FrameRangeModel::AddClones, p.index(7, 0)));
    QVERIFY(!p.dragStart(FrameRangeModel::AddClones, QModelIndex()));
    QVERIFY(!p.dragStart(FrameRangeModel::AddClones, s.source.index(3, 0)));
    QCOMPARE(p.dragMode(), FrameRangeModel::NoDrag);

    // Without a drag, a distance is only repeated.
    p.setDragDistanceRows(4);
    // The signal still goes out, carrying the unchanged 0.
    QCOMPARE(distances.count(), 1);
    QCOMPARE(distances.at(0).at(0).toInt(), 0);
    QCOMPARE(p.dragDistance(), 0);

    // Slides start anywhere but on the first frame and holds, also where
    // the range does not start at frame 1.
    s.scene.setFrameRange(3, 7, 4, 0);
    // With the range starting at frame 3, itself a hold, row 1 is frame 4, B.
    QVERIFY(p.dragStart(FrameRangeModel::Slide, p.index(1, 0)));
    // Frames 2 and 3 are both holds, but frame 2 lies before the range, so the reach up stops at
    // -1 and B lands on row 0.
    p.setDragDistanceRows(-5);
    QCOMPARE(p.dragDistance(), -1);
    QCOMPARE(s.shown(0), QStringLiteral("B h h h C +"));
}

// --- add clones --------------------------------------------------------------

void TestFrameRangeModel::addClonesPreview_data()
{
    QTest::addColumn<int>("distance");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("sourceRows");
    QTest::addColumn<int>("rangeEnd");

    // Grabbing the second hold, frame 3: discarding two removes frames 2 and 3, B rises to row 1,
    // and the range end falls from 7 to 5.
    QTest::newRow("two discarded") << -2 << QStringLiteral("A B h h C +")
                                   << QStringLiteral("0 3 4 5 6 7") << 5;
    QTest::newRow("one discarded") << -1 << QStringLiteral("A h B h h C +")
                                   << QStringLiteral("0 1 3 4 5 6 7") << 6;
    QTest::newRow("none") << 0 << QStringLiteral("A h h B h h C +")
                          << QStringLiteral("0 1 2 3 4 5 6 7") << 7;
    // Adding one inserts a row repeating source row 2 after the grabbed row; everything below
    // moves down one and the range end grows to 8.
    QTest::newRow("one added") << 1 << QStringLiteral("A h h h B h h C +")
                               << QStringLiteral("0 1 2 2 3 4 5 6 7") << 8;
    QTest::newRow("two added") << 2 << QStringLiteral("A h h h h B h h C +")
                               << QStringLiteral("0 1 2 2 2 3 4 5 6 7") << 9;
}

void TestFrameRangeModel::addClonesPreview()
{
    QFETCH(int, distance);
    QFETCH(QString, shown);
    QFETCH(QString, sourceRows);
    QFETCH(int, rangeEnd);

    SlideScene s;
    FrameRangeModel& p = s.proxy;
    // The second hold: the two holds above it may be discarded.
    QVERIFY(p.dragStart(FrameRangeModel::AddClones, p.index(2, 0)));
    QCOMPARE(p.dragMode(), FrameRangeModel::AddClones);
    p.setDragDistanceRows(distance);
    QCOMPARE(p.dragDistance(), distance);
    QCOMPARE(s.shown(0), shown);
    QCOMPARE(s.sourceRows(0), sourceRows);
    // Range end, last frame, row count and layer length all move by the distance: at rest they are
    // 7, 7, 8 and 8.
    QCOMPARE(p.maximumFrameRangeNumber(), rangeEnd);
    QCOMPARE(p.maximumFrameNumber(), 7 + distance);
    QCOMPARE(p.rowCount(), rangeEnd + 1);
    QCOMPARE(p.headerData(0, Qt::Horizontal, SceneModel::LayerLengthRole).toInt(), 8 + distance);
    // The grabbed cell follows the drag to row 2 + distance.
    QCOMPARE(p.currentDragIndex(), p.index(2 + distance, 0));
    // The light table shows the committed timing only.
    QVERIFY(!p.headerData(0, Qt::Vertical, SceneModel::BacklightFrameRole).isValid());
    QCOMPARE(Fixture::describe(*s.layer), QStringLiteral("A..B..C"));
}

void TestFrameRangeModel::addClonesDiscardsOnlyTheHoldsAbove()
{
    RangeScene s;
    // first: A1, holds 2-4, B5, hold 6, C7; second: D1, holds 2-3, E4, holds 5-7.
    auto const first = s.add(QStringLiteral("first"), QStringLiteral("A...B.C"));
    auto const second = s.add(QStringLiteral("second"), QStringLiteral("D..E..."));
    s.scene.setFrameRange(1, 7, 1, 0);
    FrameRangeModel& p = s.proxy;

    // An original has no holds to discard.
    QVERIFY(p.dragStart(FrameRangeModel::AddClones, p.index(4, 0)));
    // B is a drawing, so nothing can be discarded: the distance clamps to 0. Each drag here is
    // ended before the next starts.
    p.setDragDistanceRows(-3);
    QCOMPARE(p.dragDistance(), 0);
    p.dragEnd();

    // The third of three holds.
    QVERIFY(p.dragStart(FrameRangeModel::AddClones, p.index(3, 0)));
    // Frames 2-4 are three holds in the first layer: -5 becomes -3.
    p.setDragDistanceRows(-5);
    QCOMPARE(p.dragDistance(), -3);
    // The range end stays with the other layer, which the drag leaves alone.
    QCOMPARE(s.shown(0), QStringLiteral("A B h C + - - -"));
    QCOMPARE(s.shown(1), QStringLiteral("D h h E h h h +"));
    p.dragEnd();

    // Linked, a frame counts as a hold only where every linked layer holds.
    s.scene.setLayerLinked(0, true);
    s.scene.setLayerLinked(1, true);
    // At frame 4 the second layer has E, a drawing, so the grabbed frame is no common hold and
    // nothing is discarded.
    QVERIFY(p.dragStart(FrameRangeModel::AddClones, p.index(3, 0)));
    p.setDragDistanceRows(-5);
    QCOMPARE(p.dragDistance(), 0);
    p.dragEnd();
    // At frame 3 both layers hold at frames 2 and 3, so two rows go from each and both now end at
    // frame 5.
    QVERIFY(p.dragStart(FrameRangeModel::AddClones, p.index(2, 0)));
    p.setDragDistanceRows(-5);
    QCOMPARE(p.dragDistance(), -2);
    QCOMPARE(s.shown(0), QStringLiteral("A h B h C +"));
    QCOMPARE(s.shown(1), QStringLiteral("D E h h h +"));
    // Neither layer is changed by the preview.
    QCOMPARE(Fixture::describe(*first), QStringLiteral("A...B.C"));
    QCOMPARE(Fixture::describe(*second), QStringLiteral("D..E..."));
}

void TestFrameRangeModel::addClonesGrowsTheRangeEnd_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("rangeEnd");

    // The other layer is 10 frames, the same as the range. Grabbing frame 2 and adding two, the
    // end becomes the larger of 10 and length + 2: 12, 11, and 10 for length 5, whose seven frames
    // still end inside.
    QTest::newRow("reaching the range end") << 10 << 12;
    QTest::newRow("one short of it") << 9 << 11;
    QTest::newRow("far short of it") << 5 << 10;
}

void TestFrameRangeModel::addClonesGrowsTheRangeEnd()
{
    QFETCH(int, length);
    QFETCH(int, rangeEnd);

    RangeScene s;
    // A drawing at frame 1 and holds up to frame length.
    s.add(QStringLiteral("grabbed"), QStringLiteral("A") + QString(length - 1, QLatin1Char('.')));
    s.add(QStringLiteral("other"), QStringLiteral("B") + QString(9, QLatin1Char('.')));
    s.scene.setFrameRange(1, 10, 1, 0);
    FrameRangeModel& p = s.proxy;

    QVERIFY(p.dragStart(FrameRangeModel::AddClones, p.index(1, 0)));
    p.setDragDistanceRows(2);
    QCOMPARE(p.maximumFrameRangeNumber(), rangeEnd);
    QCOMPARE(p.rowCount(), rangeEnd + 1);
    // The grabbed layer reaches the grabbed frame, so it grows by the drag.
    QCOMPARE(p.headerData(0, Qt::Horizontal, SceneModel::LayerLengthRole).toInt(), length + 3);
    // Ten frames give 11, unchanged by the drag.
    QCOMPARE(p.headerData(1, Qt::Horizontal, SceneModel::LayerLengthRole).toInt(), 11);
    // Its virtual last frame moved down with it.
    QVERIFY(p.index(length + 2, 0).data(SceneModel::VirtualLastFrameRole).toBool());
    QVERIFY(!p.index(length + 3, 0).isValid());
}

void TestFrameRangeModel::addClonesMovesTheLinkedLayers()
{
    RangeScene s;
    s.add(QStringLiteral("grabbed"), QStringLiteral("A..B..C"));
    s.add(QStringLiteral("linked"), QStringLiteral("D..E..."));
    s.addNotes(7);
    s.add(QStringLiteral("alone"), QStringLiteral("X......"));
    s.scene.setFrameRange(1, 7, 1, 0);
    // Layers 0-2 are linked; "alone", column 3, is not.
    for (int layer : {0, 1, 2})
        s.scene.setLayerLinked(layer, true);
    FrameRangeModel& p = s.proxy;

    QVERIFY(p.dragStart(FrameRangeModel::AddClones, p.index(2, 0)));
    p.setDragDistanceRows(2);
    // Grabbed and linked each gain two rows after row 2; alone keeps its seven frames and has no
    // cells in the two extra rows.
    QCOMPARE(s.shown(0), QStringLiteral("A h h h h B h h C +"));
    QCOMPARE(s.shown(1), QStringLiteral("D h h h h E h h h +"));
    QCOMPARE(s.shown(3), QStringLiteral("X h h h h h h + - -"));

    // The notes move down with their linked layers, without repeating.
    QCOMPARE(s.sourceRows(2), QStringLiteral("0 1 2 2 2 3 4 5 6 -1"));
    QSize const size(16, 8);
    // Row 2 has frame 3's note; rows 3 and 4 map to the same source row but give no thumbnail and
    // no hold mark, and row 5, source row 3, matches the scene's own thumbnail.
    QVERIFY(!p.thumbnail(p.index(2, 2), size).isNull());
    QVERIFY(p.thumbnail(p.index(3, 2), size).isNull());
    QVERIFY(p.thumbnail(p.index(4, 2), size).isNull());
    QCOMPARE(p.thumbnail(p.index(5, 2), size), s.scene.thumbnail(2, 4, size));
    QVERIFY(!p.index(3, 2).data(SceneModel::HoldRole).toBool());

    // The linked layers and the notes report 10, two more than at rest; alone stays at 8.
    QCOMPARE(p.headerData(1, Qt::Horizontal, SceneModel::LayerLengthRole).toInt(), 10);
    QCOMPARE(p.headerData(2, Qt::Horizontal, SceneModel::LayerLengthRole).toInt(), 10);
    QCOMPARE(p.headerData(3, Qt::Horizontal, SceneModel::LayerLengthRole).toInt(), 8);

    // Unlinked, the notes stay where they are; only the grabbed layer moves.
    p.dragEnd();
    s.scene.setLayerLinked(2, false);
    QVERIFY(p.dragStart(FrameRangeModel::AddClones, p.index(2, 0)));
    p.setDragDistanceRows(2);
    // Unlinked, the note rows map one to one, and row 9 has no cell.
    QCOMPARE(s.sourceRows(2), QStringLiteral("0 1 2 3 4 5 6 7 8 -1"));
    QVERIFY(!p.thumbnail(p.index(3, 2), size).isNull());
    // A non-visual layer outside the drag is never longer than the preview.
    QCOMPARE(p.headerData(2, Qt::Horizontal, SceneModel::LayerLengthRole).toInt(), 8);
}

void TestFrameRangeModel::offPegsFollowsThePreview()
{
    RangeScene s;
    auto const grabbed = s.add(QStringLiteral("grabbed"), QStringLiteral("A..B..C"));
    auto const other = s.add(QStringLiteral("other"), QStringLiteral("D......"));
    // Identity transforms first, so only the three cells set below are off the pegs.
    for (auto const& layer : {grabbed, other}) {
        for (auto const& cell : layer->frames())
            cell->setOffPegsTransform(QTransform());
    }
    s.scene.setFrameRange(1, 7, 1, 0);
    grabbed->setOffPegsTransform(3, QTransform::fromTranslate(4, 0));
    grabbed->setOffPegsTransform(5, QTransform::fromTranslate(4, 0));
    other->setOffPegsTransform(2, QTransform::fromTranslate(9, 0));
    FrameRangeModel& p = s.proxy;

    // -5 is a sentinel, so the test sees the column being written.
    int layer = -5;
    // Row 2 is the grabbed layer's frame 3, off the pegs; row 3, frame 4, is on them; row 4, frame
    // 5, is off.
    QVERIFY(p.isOffPegs(2, &layer));
    QCOMPARE(layer, 0);
    QVERIFY(!p.isOffPegs(3, &layer));
    QVERIFY(p.isOffPegs(4, &layer));

    QVERIFY(p.dragStart(FrameRangeModel::AddClones, p.index(2, 0)));
    p.setDragDistanceRows(2);
    // Rows 3 and 4 repeat the grabbed cell, which is off the pegs.
    QVERIFY(p.isOffPegs(3, &layer));
    QCOMPARE(layer, 0);
    QVERIFY(p.isOffPegs(4, &layer));
    // Frame 5's off-pegs cell now shows at row 6, not at row 4's frame.
    QVERIFY(p.isOffPegs(6, &layer));
    QCOMPARE(layer, 0);
    // Row 5 now shows source row 3, frame 4, which is on the pegs.
    QVERIFY(!p.isOffPegs(5, &layer));
    // Another layer's off-pegs cell is not moved by the drag.
    QVERIFY(p.isOffPegs(1, &layer));
    QCOMPARE(layer, 1);
}

// --- maps --------------------------------------------------------------------

void TestFrameRangeModel::mapsAreInverse_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("distance");

    // Rows for no drag and for add-clones at four distances; no slide row is run.
    QTest::newRow("no drag") << int(FrameRangeModel::NoDrag) << 0;
    QTest::newRow("two discarded") << int(FrameRangeModel::AddClones) << -2;
    QTest::newRow("one discarded") << int(FrameRangeModel::AddClones) << -1;
    QTest::newRow("one added") << int(FrameRangeModel::AddClones) << 1;
    QTest::newRow("two added") << int(FrameRangeModel::AddClones) << 2;
}

void TestFrameRangeModel::mapsAreInverse()
{
    QFETCH(int, mode);
    QFETCH(int, distance);

    RangeScene s;
    // Grabbed and linked are 7 frames, long 12, short 3, notes 4; range 2-10 makes row r frame r +
    // 2 and source row r + 1.
    s.add(QStringLiteral("grabbed"), QStringLiteral("A..B..C"));
    s.add(QStringLiteral("linked"), QStringLiteral("D..E..."));
    s.add(QStringLiteral("long"), QStringLiteral("X") + QString(11, QLatin1Char('.')));
    s.add(QStringLiteral("short"), QStringLiteral("Y.Z"));
    s.addNotes(4);
    s.scene.setLayerLinked(0, true);
    s.scene.setLayerLinked(1, true);
    s.scene.setFrameRange(2, 10, 2, 0);
    FrameRangeModel& p = s.proxy;

    int const grabbedRow = 1; // frame 3, the second hold
    if (mode != FrameRangeModel::NoDrag) {
        QVERIFY(p.dragStart(FrameRangeModel::DragMode(mode), p.index(grabbedRow, 0)));
        p.setDragDistanceRows(distance);
        QCOMPARE(p.dragDistance(), distance);
    }

    // Counts the cells checked, so the final check fails if the skips leave too few to prove
    // anything.
    int checked = 0;
    for (int column = 0; column < p.columnCount(); ++column) {
        bool const visual = s.scene.isVisualLayer(column);
        // Outside a drag every column; during it the visual layers, whose
        // rows show cells of their own.
        if (mode != FrameRangeModel::NoDrag && !visual)
            continue;
        for (int row = 0; row < p.rowCount(); ++row) {
            QModelIndex const index = p.index(row, column);
            if (!index.isValid())
                continue;
            // Added holds repeat the grabbed cell, which maps back to its
            // own row.
            if (column < 2 && distance > 0 && row > grabbedRow && row <= grabbedRow + distance)
                continue;
            // Every remaining cell must map to a source cell and back to the same proxy index.
            QModelIndex const source = p.mapToSource(index);
            QVERIFY2(source.isValid(), qPrintable(QStringLiteral("row %1 column %2").arg(row).arg(column)));
            QCOMPARE(p.mapFromSource(source), index);
            ++checked;
        }
    }
    QVERIFY(checked > 20);

    // The discarded holds are not shown anywhere.
    if (distance < 0) {
        // Source row is proxy row + 1 here: at -2, rows 0 and 1 are source rows 1 and 2, frames 2
        // and 3, which mapFromSource no longer finds.
        for (int hidden = grabbedRow + distance + 1; hidden <= grabbedRow; ++hidden) {
            QModelIndex const discarded = s.source.index(hidden + 1, 0);
            QVERIFY(discarded.isValid());
            QVERIFY(!p.mapFromSource(discarded).isValid());
        }
    }
}

void TestFrameRangeModel::clonesAreFoundInTheRange()
{
    RangeScene s;
    // first: A1, B2, hold 3, clone 4; second: C1, hold 2, clone 3, hold 4. The first layer's frame
    // 1 is linked to its own frame 4 and to the second layer's frame 3.
    auto const first = s.add(QStringLiteral("first"), QStringLiteral("AB.*"));
    auto const second = s.add(QStringLiteral("second"), QStringLiteral("C.*."));
    Fixture::link(*first, 1, *first, 4);
    Fixture::link(*first, 1, *second, 3);
    s.scene.setFrameRange(2, 4, 2, 0);
    FrameRangeModel& p = s.proxy;

    // The original at frame 1 lies before the range.
    QList<QModelIndex> const clones = p.cloneIndices(p.index(2, 0));
    QCOMPARE(clones.size(), 3);
    QVERIFY(!clones.at(0).isValid());
    QCOMPARE(clones.at(1), p.index(2, 0));
    QCOMPARE(clones.at(2), p.index(1, 1));
    // Row 1 is frame 3, a hold with no links: no clones.
    QVERIFY(p.cloneIndices(p.index(1, 0)).isEmpty());
}

void TestFrameRangeModel::dragEndRestoresTheSource()
{
    SlideScene s;
    FrameRangeModel& p = s.proxy;
    // With backlight enabled, row 0 reports a backlight frame at rest.
    Model::BacklightSettings backlight;
    backlight.enabled = true;
    s.scene.setBacklightSettings(backlight);
    QVERIFY(p.headerData(0, Qt::Vertical, SceneModel::BacklightFrameRole).toBool());

    QVERIFY(p.dragStart(FrameRangeModel::Slide, p.index(3, 0)));
    p.setDragDistanceRows(1);
    // During a drag the backlight header is withheld.
    QVERIFY(!p.headerData(0, Qt::Vertical, SceneModel::BacklightFrameRole).isValid());

    QSignalSpy distances(&p, &FrameRangeModel::dragDistanceChanged);
    // dragEnd sends one distance change back to 0 and clears the mode and the grabbed index.
    p.dragEnd();
    QCOMPARE(distances.count(), 1);
    QCOMPARE(distances.at(0).at(0).toInt(), 0);
    QCOMPARE(p.dragMode(), FrameRangeModel::NoDrag);
    QCOMPARE(p.dragDistance(), 0);
    QVERIFY(!p.currentDragIndex().isValid());
    // The preview is undone and the backlight header returns.
    QCOMPARE(s.shown(0), QStringLiteral("A h h B h h C +"));
    QVERIFY(p.headerData(0, Qt::Vertical, SceneModel::BacklightFrameRole).toBool());
}

void TestFrameRangeModel::withoutASceneEverythingIsNeutral()
{
    FrameRangeModel p;
    SceneModel source;
    p.setSourceModel(&source);
    // Without a scene, start 0 and end -1 still give -1 - 0 + 2 = 1 row, and there are no columns.
    QCOMPARE(p.rowCount(), 1);
    QCOMPARE(p.columnCount(), 0);
    QCOMPARE(p.minimumFrameRangeNumber(), 0);
    QCOMPARE(p.maximumFrameRangeNumber(), -1);
    QCOMPARE(p.maximumFrameNumber(), 0);
    // Every query gives its empty value and no drag can start.
    QVERIFY(!p.index(0, 0).isValid());
    QVERIFY(!p.sceneIndex(0, 0).isValid());
    QVERIFY(!p.frameSize().isValid());
    QVERIFY(!p.dragStart(FrameRangeModel::Slide, p.index(0, 0)));
    QVERIFY(p.thumbnail(QModelIndex(), QSize(4, 4)).isNull());
    int layer = 3;
    QVERIFY(!p.isOffPegs(0, &layer));
    QVERIFY(p.cloneIndices(QModelIndex()).isEmpty());
    QVERIFY(!p.isAudioAvailable());
    QVERIFY(!p.audioStartsBeyondRange());
    QVERIFY(!p.audioEndsBeyondRange());
    QVERIFY(!p.mapFromSource(QModelIndex()).isValid());
    QVERIFY(!p.headerData(0, Qt::Horizontal, SceneModel::LayerTypeRole).isValid());
}

// The test class is declared in this source file, so its meta-object code comes from the moc file
// included after it.
QUILLMERE_TEST_MAIN(TestFrameRangeModel)
#include "tst_framerangemodel.moc"
