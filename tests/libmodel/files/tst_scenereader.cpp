// Reading scenes: hand-written files read with every fallback, clones,
// the layer ordering and the active layer taken only when they make sense.
// Damaged and hostile files are the damaged-scene test's.
#include "TestSupport.h"

#include "SceneReaderFixtures.h"

#include "rendering/OffscreenRenderer.h"
#include "startup/Init.h"
#include "tools/PenTool.h"

#include <QFile>
#include <QSet>
#include <QSignalSpy>

using namespace SceneFiles;
using Model::LayerItem;

namespace {

// Returns the bytes of a file in the test data directory, or an empty array when it cannot be
// opened. Text mode turns "\r\n" into "\n" on reading, so a data file checked out with either line
// ending gives the same bytes.
QByteArray fileData(QString const& name)
{
    QFile file(testDataDir() + name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QByteArray();
    return file.readAll();
}

// Names by storage index 0 to numLayers() - 1, not in logical order, so a test can show that a
// stored ordering leaves the storage order as the file gave it.
QStringList layerNames(Model::Scene const& scene)
{
    QStringList names;
    for (int i = 0; i < scene.numLayers(); ++i)
        names << scene.layer(i)->name();
    return names;
}

} // namespace

// Each test reads bytes into a fresh Model::Scene and checks what came out. Each slot ending in
// _data supplies QTest rows to the slot of the same name without the suffix.
class TestSceneReader : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test slot.
    void initTestCase();

    void fallbacksOfAHandWrittenFile();
    void distantClonesAcrossLayersAndTheOrdering();
    void distantClonesShowOnlyAnOriginalOfTheirKind();
    void wrongRootOrVersionReadsNothing_data();
    void wrongRootOrVersionReadsNothing();
    void frameRangeForms_data();
    void frameRangeForms();
    void orderingIsAppliedOnlyWhenItIsAPermutation_data();
    void orderingIsAppliedOnlyWhenItIsAPermutation();
    void manyLayersInAStoredOrderAreSetInOneGo();
    void activeLayerIndexIsCheckedBeforeUse_data();
    void activeLayerIndexIsCheckedBeforeUse();
    void readingReplacesTheScenesLayers();
    void manyDistantClonesOfALongLayer();
    void distantClonesOnManyLayers_data();
    void distantClonesOnManyLayers();
    void pictureOfTheLargestFrameIsRead();
    void payloadsReadInEveryFormXmlAllows_data();
    void payloadsReadInEveryFormXmlAllows();
    void largeScenesReadWholeWithPayloadsPassedBy();
    void anOriginalListingItselfDropsTheEntry();

private:
    // Parent of the pen tool, so the tool lives as long as the test object and is deleted with it.
    QObject m_toolOwner;
    // Not owned through this pointer; m_toolOwner deletes the tool.
    Model::PenTool* m_pen = nullptr;
};

void TestSceneReader::initTestCase()
{
    // As the program starts: among other things, it lets the image readers
    // take a picture of the largest frame.
    Model::init();
    // A failed check here fails initTestCase, and Qt Test then runs none of the test slots.
    QVERIFY(Model::OffscreenRenderer::instance()->initialize(QSize(64, 48)));
    // The size range is set once and holds for the whole run.
    m_pen = new Model::PenTool(Model::Tool::Marker, &m_toolOwner);
    m_pen->setSizeRangePercent(3.0, 6.0);
}

// Reads fallbacks.kw and checks, layer by layer, what the reader puts in place of each attribute
// or element that is missing, malformed or of an unknown kind.
void TestSceneReader::fallbacksOfAHandWrittenFile()
{
    Model::Scene scene;
    // Taken before reading, so the check below shows that 15 came from the file and not from the
    // scene's own default.
    double const defaultRate = scene.frameRate();
    QString error;
    // 0 means the scene was read; on any other result, error holds the message that QVERIFY2
    // prints.
    int const result = read(&scene, fileData(QStringLiteral("fallbacks.kw")), &error);
    QVERIFY2(result == 0, qPrintable(error));

    // The scene element outside kw's own scene child is skipped; paint,
    // untyped and unknown layers are dropped.
    QCOMPARE(scene.frameSize(), QSize(64, 48));
    QCOMPARE(scene.frameRate(), 15.0);
    QVERIFY(scene.frameRate() != defaultRate);
    QCOMPARE(scene.numLayers(), 4);
    QCOMPARE(scene.layer(0)->name(), QStringLiteral("Bare"));
    QCOMPARE(scene.layer(1)->name(), QStringLiteral("Flagged"));
    // The name is compared with that of a newly made ReferenceLayer: the file gives this layer no
    // name, so it keeps the default, whatever that is.
    QCOMPARE(scene.layer(2)->name(), Model::ReferenceLayer(QSize(1, 1), nullptr).name());
    QCOMPARE(scene.layer(3)->name(), QStringLiteral("Notes"));
    // With no ordering element, the logical order is the storage order.
    QCOMPARE(scene.getLogicalLayerIndices(), (QList<int>{0, 1, 2, 3}));

    // Absent visible and linked: hidden and unlinked; no colour: red; an
    // opacity above 1 is clamped.
    auto* bare = qobject_cast<Model::StrokeLayer*>(scene.layer(0).get());
    // Also fails if the first layer came out as a layer of another class.
    QVERIFY(bare);
    QVERIFY(!bare->isVisible());
    QVERIFY(!bare->isLinked());
    QCOMPARE(bare->color(), QColor(Qt::red));
    QCOMPARE(bare->opacity(), 1.0);
    // Compared with a new StrokeLayer's value, so an absent beyond attribute leaves the default.
    QCOMPARE(bare->layerBeyondLast(), Model::StrokeLayer(Qt::red, QSize(1, 1), nullptr).layerBeyondLast());

    // The leading hold, the untyped drawing and the unknown type are
    // dropped, so the cells that follow move up.
    QCOMPARE(bare->length(), 5);
    // Frames count from 1, so the loop runs from 1 to length() inclusive.
    QList<int> kinds;
    for (int f = 1; f <= bare->length(); ++f)
        kinds << bare->layerItem(f)->kind;
    QCOMPARE(kinds, (QList<int>{LayerItem::Original, LayerItem::Hold, LayerItem::Original,
                                LayerItem::Original, LayerItem::Original}));
    auto const first = bare->layerItem(1);
    // An original keeps the identifier the file gives it.
    QCOMPARE(first->identifier, QUuid::fromString(u"{11111111-0000-0000-0000-000000000001}"));
    QCOMPARE(first->drawing->currentCopyId(),
             QUuid::fromString(u"{22222222-0000-0000-0000-000000000001}"));
    // The drawing of a stroke layer's original is a stroke drawing.
    QVERIFY(dynamic_cast<Model::StrokeDrawing*>(first->drawing.get()));
    // A hold shares the drawing before it, under a new identifier.
    auto const held = bare->layerItem(2);
    // The shared pointers are equal, so both cells point at one drawing object.
    QCOMPARE(held->drawing, first->drawing);
    QVERIFY(!held->identifier.isNull());
    QVERIFY(held->identifier != QUuid::fromString(u"{11111111-0000-0000-0000-000000000003}"));
    // An original without payload is a blank with a fresh identifier.
    auto const blank = bare->layerItem(3);
    QVERIFY(!blank->identifier.isNull());
    QVERIFY(blank->identifier != QUuid::fromString(u"{11111111-0000-0000-0000-000000000002}"));
    // A null copy identifier means that no payload was decoded into this drawing.
    QVERIFY(blank->drawing->currentCopyId().isNull());
    // The blank gets a drawing of its own and does not share the one held by the first two cells.
    QVERIFY(blank->drawing != first->drawing);
    // keyDrawing counts only when it is exactly "yes"; a payload wrapped over
    // lines still decodes.
    QVERIFY(!bare->layerItem(4)->keyDrawing);
    QCOMPARE(bare->layerItem(4)->identifier, QUuid::fromString(u"{11111111-0000-0000-0000-000000000004}"));
    QVERIFY(bare->layerItem(5)->keyDrawing);
    QCOMPARE(bare->layerItem(5)->identifier, QUuid::fromString(u"{11111111-0000-0000-0000-000000000005}"));
    // None of the five cells comes out with an off-pegs transform.
    for (int f = 1; f <= 5; ++f)
        QVERIFY(bare->layerItem(f)->offPegsTransform().isIdentity());

    // Linked unless "no", a known beyond word, a colour with opacity, an
    // opacity below 0 clamped.
    auto* flagged = qobject_cast<Model::StrokeLayer*>(scene.layer(1).get());
    QVERIFY(flagged);
    QVERIFY(flagged->isVisible());
    QVERIFY(flagged->isLinked());
    // cycleDrawings is what the file's beyond word maps to.
    QCOMPARE(flagged->layerBeyondLast(), Model::Layer::cycleDrawings);
    QCOMPARE(flagged->color(), QColor(0, 255, 0, 128));
    QCOMPARE(flagged->opacity(), 0.0);
    QCOMPARE(flagged->length(), 1);

    // An identifier that is no identifier leaves a fresh one; an opacity
    // that is no number reads as 0; the picture decodes.
    auto* reference = qobject_cast<Model::ReferenceLayer*>(scene.layer(2).get());
    QVERIFY(reference);
    // The reader puts a fresh identifier in place of the unreadable one, so this one is not null.
    QVERIFY(!reference->identifier().isNull());
    QVERIFY(!reference->isVisible());
    QVERIFY(!reference->isLinked());
    QCOMPARE(reference->opacity(), 0.0);
    QCOMPARE(reference->length(), 1);
    QCOMPARE(reference->layerItem(1)->identifier, QUuid::fromString(u"{33333333-0000-0000-0000-000000000001}"));
    // Drawing accessors take 0-based indices, while layerItem takes a 1-based frame, so
    // imageDrawing(0) is the drawing of frame 1.
    QImage const picture = reference->imageDrawing(0)->image();
    // The picture decodes to 2×1 with both pixels intact, opaque red and then opaque blue.
    QCOMPARE(picture.size(), QSize(2, 1));
    QCOMPARE(picture.pixel(0, 0), qRgba(255, 0, 0, 255));
    QCOMPARE(picture.pixel(1, 0), qRgba(0, 0, 255, 255));

    // "scribble" is an annotation layer; its images come in order.
    auto* notes = qobject_cast<Model::AnnotationLayer*>(scene.layer(3).get());
    QVERIFY(notes);
    // Frame numbers are 1-based here too. The checks read the raw bytes of the one scan line.
    QImage const note = notes->annotationImage(1);
    QCOMPARE(note.size(), QSize(2, 1));
    QCOMPARE(note.constScanLine(0)[0], uchar(255));
    QCOMPARE(note.constScanLine(0)[1], uchar(128));
    QVERIFY(notes->annotationImage(2).isNull());
    QCOMPARE(notes->annotationImage(3), note);

    // No range, active frame or active layer: the whole scene, frame 1 of
    // layer 0.
    QCOMPARE(scene.maximumFrameNumber(), 5);
    // Bare's five frames make it the longest of the four layers, so with no stored range the range
    // runs from 1 to 5.
    QCOMPARE(scene.minimumFrameRangeNumber(), 1);
    QCOMPARE(scene.maximumFrameRangeNumber(), 5);
    QCOMPARE(scene.activeFrame(), 1);
    QCOMPARE(scene.activeLayerIdx(), 0);
}

// Reads clones.kw, whose three layers come out in logical order 1, 2, 0, with distant clones that
// link the two visual layers in both directions.
void TestSceneReader::distantClonesAcrossLayersAndTheOrdering()
{
    Model::Scene scene;
    QString error;
    int const result = read(&scene, fileData(QStringLiteral("clones.kw")), &error);
    QVERIFY2(result == 0, qPrintable(error));
    QCOMPARE(scene.numLayers(), 3);
    QCOMPARE(scene.getLogicalLayerIndices(), (QList<int>{1, 2, 0}));
    QCOMPARE(scene.highestUsedLayerNumber(), 12);
    QCOMPARE(scene.frameRate(), 24.0);
    QCOMPARE(scene.minimumFrameRangeNumber(), 2);
    QCOMPARE(scene.maximumFrameRangeNumber(), 3);

    auto* front = visualAt(scene, 0);
    auto* back = visualAt(scene, 1);
    QVERIFY(front && back);
    QUuid const frontId = QUuid::fromString(u"{aaaaaaaa-0000-0000-0000-000000000000}");
    QUuid const backId = QUuid::fromString(u"{bbbbbbbb-0000-0000-0000-000000000000}");
    QCOMPARE(front->identifier(), frontId);
    QCOMPARE(back->identifier(), backId);

    // A distant clone without a valid original is dropped.
    QCOMPARE(front->length(), 3);
    // Back keeps both of its cells.
    QCOMPARE(back->length(), 2);

    auto const a1 = front->layerItem(1);
    auto const a2 = front->layerItem(2);
    auto const a3 = front->layerItem(3);
    auto const b1 = back->layerItem(1);
    auto const b2 = back->layerItem(2);

    // The clone list keeps the valid entries only.
    QCOMPARE(a1->clones, (QList<Model::DrawingRef>{
                             {backId, QUuid::fromString(u"{bbbbbbbb-0000-0000-0000-000000000002}")}}));
    // A clone of an original on a later layer gets its drawing once all
    // layers are in; the hold after it follows.
    QCOMPARE(a2->kind, int(LayerItem::DistantClone));
    // a2 keeps the identifier the file gives it, even though its drawing comes from another layer.
    QCOMPARE(a2->identifier, QUuid::fromString(u"{aaaaaaaa-0000-0000-0000-000000000002}"));
    QCOMPARE(a2->original, (Model::DrawingRef{backId, b1->identifier}));
    QCOMPARE(a2->drawing, b1->drawing);
    QCOMPARE(a3->kind, int(LayerItem::Hold));
    QCOMPARE(a3->drawing, b1->drawing);
    // The link is kept in both directions: b1's clone list gains an entry for a2 on the front
    // layer.
    QVERIFY(b1->clones.contains(Model::DrawingRef{frontId, a2->identifier}));
    // The last valid original element names the original.
    QCOMPARE(b2->kind, int(LayerItem::DistantClone));
    // b2 clones in the opposite direction, from the back layer to a1 on the front.
    QCOMPARE(b2->original, (Model::DrawingRef{frontId, a1->identifier}));
    QCOMPARE(b2->drawing, a1->drawing);
    // a1 and b1 are distinct originals, so the two chains of clones never share a drawing.
    QVERIFY(a1->drawing != b1->drawing);
    // a1's stroke drawing has a size of 64×48.
    QCOMPARE(dynamic_cast<Model::StrokeDrawing*>(a1->drawing.get())->size(), QSize(64, 48));
}

// Builds the layers from literal markup instead of a data file, so each case sits next to its
// checks.
void TestSceneReader::distantClonesShowOnlyAnOriginalOfTheirKind()
{
    // A picture layer's clone of an ink original, and an ink clone whose
    // original is nowhere: neither may show a borrowed or a placeholder
    // drawing, nor be saved back as a clone.
    QString const ink = QStringLiteral("{aaaaaaaa-0000-0000-0000-000000000000}");
    QString const pictures = QStringLiteral("{bbbbbbbb-0000-0000-0000-000000000000}");
    QString const inkOriginal = QStringLiteral("{aaaaaaaa-0000-0000-0000-000000000001}");
    // %1 and %2 are the two layers' identifiers, %3 is the ink original's and %4 is the
    // emptyStrokes fixture. The ink clone names a cell ending in ff that no layer holds.
    QString const layers =
        QStringLiteral("<layer identifier=\"%1\" visible=\"yes\" type=\"stroke\">"
                       "<drawing type=\"original\" identifier=\"%3\"><strokes>%4</strokes></drawing>"
                       "<drawing type=\"distantClone\" identifier=\"{aaaaaaaa-0000-0000-0000-000000000002}\">"
                       "<original layer=\"%1\" drawing=\"{aaaaaaaa-0000-0000-0000-0000000000ff}\"/></drawing>"
                       "<drawing type=\"clone\"/></layer>"
                       "<layer identifier=\"%2\" visible=\"yes\" type=\"reference\">"
                       "<drawing type=\"distantClone\" identifier=\"{bbbbbbbb-0000-0000-0000-000000000001}\">"
                       "<original layer=\"%1\" drawing=\"%3\"/></drawing></layer>")
            .arg(ink, pictures, inkOriginal, QLatin1String(emptyStrokes));
    Model::Scene scene;
    QString error;
    QVERIFY2(read(&scene, document(QString(), layers), &error) == 0, qPrintable(error));

    auto* strokes = qobject_cast<Model::StrokeLayer*>(scene.layer(0).get());
    auto* reference = qobject_cast<Model::ReferenceLayer*>(scene.layer(1).get());
    QVERIFY(strokes && reference);
    // Three cells: the original, the orphaned clone and the clone element after it.
    QCOMPARE(strokes->length(), 3);
    QCOMPARE(reference->length(), 1);

    auto const orphan = strokes->layerItem(2);
    // The orphan becomes an original with an empty reference, and it holds a blank stroke drawing
    // of 64×48.
    QCOMPARE(orphan->kind, int(LayerItem::Original));
    QCOMPARE(orphan->original, Model::DrawingRef());
    auto const* blank = dynamic_cast<Model::StrokeDrawing const*>(orphan->drawing.get());
    QVERIFY(blank);
    QCOMPARE(blank->size(), QSize(64, 48));
    // The clone element that follows shares the orphan's blank drawing.
    QCOMPARE(strokes->layerItem(3)->drawing, orphan->drawing);

    auto const stranger = reference->layerItem(1);
    // The picture layer's clone of an ink original becomes an original with an image drawing, and
    // the ink original records no clone.
    QCOMPARE(stranger->kind, int(LayerItem::Original));
    QVERIFY(dynamic_cast<Model::ImageDrawing const*>(stranger->drawing.get()));
    QVERIFY(strokes->layerItem(1)->clones.isEmpty());

    // Saved back, both are originals of their own.
    QByteArray const saved = write(&scene);
    // The written bytes contain no distantClone type, and when read again they describe the same
    // scene.
    QVERIFY(!saved.contains("distantClone"));
    Model::Scene again;
    QCOMPARE(read(&again, saved), 0);
    QCOMPARE(describe(again), describe(scene));
}

// Rows of bytes that the reader must refuse, each with the start of the error it must give.
void TestSceneReader::wrongRootOrVersionReadsNothing_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("message");

    // The message goes on with a line position, which the test leaves open by comparing only the
    // start.
    const QString notOurs = QStringLiteral("The file is not a KW version 0.4 file\nLine ");
    const QString newer = QStringLiteral("The file was written by a newer version of %1 (file version %2)");
    QTest::newRow("root is not kw") << fileData(QStringLiteral("wrong-root.kw")) << notOurs;
    // An older version is refused as not ours, not reported as older.
    QTest::newRow("version 0.3") << fileData(QStringLiteral("wrong-version.kw")) << notOurs;
    QTest::newRow("no version") << QByteArray("<kw><scene/></kw>") << notOurs;
    QTest::newRow("version with spaces") << QByteArray("<kw version=\" 0.4\"><scene/></kw>") << notOurs;
    QTest::newRow("version with a suffix") << QByteArray("<kw version=\"0.5beta\"><scene/></kw>") << notOurs;
    // A version needs two parts: "2" alone is refused as not ours rather than as newer.
    QTest::newRow("one number") << QByteArray("<kw version=\"2\"><scene/></kw>") << notOurs;
    QTest::newRow("overlong version")
        << QByteArray("<kw version=\"0.4000000000000000001\"><scene/></kw>") << notOurs;
    // "0.40" counts as newer, not as 0.4: the part after the point is compared as the whole number
    // 40, which is above 4.
    QTest::newRow("version 0.40") << QByteArray("<kw version=\"0.40\"><scene/></kw>")
                                  << newer.arg(QCoreApplication::applicationName(), "0.40");
    QTest::newRow("version 1.2") << QByteArray("<kw version=\"1.2\"><scene/></kw>")
                                 << newer.arg(QCoreApplication::applicationName(), "1.2");
}

// A refused file leaves the scene as it was: read returns 1, no layers are added and the frame
// size keeps its default.
void TestSceneReader::wrongRootOrVersionReadsNothing()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, message);
    // fileData returns an empty array when a data file is missing, and that would fail the read
    // for another reason.
    QVERIFY(!data.isEmpty());

    Model::Scene scene;
    QSize const size = scene.frameSize();
    QString error;
    QCOMPARE(read(&scene, data, &error), 1);
    QVERIFY2(error.startsWith(message), qPrintable(error));
    QCOMPARE(scene.numLayers(), 0);
    QCOMPARE(scene.frameSize(), size);
}

// Rows of frameRange values, each with the range it must give in a scene of twelve frames.
void TestSceneReader::frameRangeForms_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");

    // Twelve frames in the scene.
    QTest::newRow("absent") << QString() << 1 << 12;
    // With two numbers, the first is the minimum and the second the maximum.
    QTest::newRow("minimum and maximum") << QStringLiteral("frameRange=\"3;7\"") << 3 << 7;
    QTest::newRow("one number") << QStringLiteral("frameRange=\"5\"") << 1 << 12;
    // Empty parts are dropped before counting, so "5;" is a single number and, like "5" or three
    // numbers, leaves the whole scene as the range.
    QTest::newRow("one number and a separator") << QStringLiteral("frameRange=\"5;\"") << 1 << 12;
    QTest::newRow("leading separator dropped") << QStringLiteral("frameRange=\";5;9\"") << 5 << 9;
    QTest::newRow("three numbers") << QStringLiteral("frameRange=\"3;4;5\"") << 1 << 12;
    // "a" reads as 0, and the minimum is raised to 1.
    QTest::newRow("text counts as 0") << QStringLiteral("frameRange=\"a;7\"") << 1 << 7;
    // -1 and any maximum past frame 12 both end the range at 12.
    QTest::newRow("maximum -1 is the scene's end") << QStringLiteral("frameRange=\"4;-1\"") << 4 << 12;
    QTest::newRow("beyond the scene") << QStringLiteral("frameRange=\"2;99\"") << 2 << 12;
}

void TestSceneReader::frameRangeForms()
{
    QFETCH(QString, attributes);
    QFETCH(int, first);
    QFETCH(int, last);

    Model::Scene scene;
    QCOMPARE(read(&scene, document(attributes, strokeLayer(QStringLiteral("L"), 12))), 0);
    // This confirms that the layer holds 12 frames before the range is compared.
    QCOMPARE(scene.maximumFrameNumber(), 12);
    QCOMPARE(scene.minimumFrameRangeNumber(), first);
    QCOMPARE(scene.maximumFrameRangeNumber(), last);
}

// Rows of ordering contents, each with the logical order it must give for three layers. Anything
// but exactly three distinct indices from 0 to 2 leaves the file's order.
void TestSceneReader::orderingIsAppliedOnlyWhenItIsAPermutation_data()
{
    QTest::addColumn<QString>("ordering");
    QTest::addColumn<QList<int>>("logical");

    QList<int> const fileOrder{0, 1, 2};
    QTest::newRow("a permutation") << QStringLiteral("2;0;1") << QList<int>{2, 0, 1};
    QTest::newRow("empty parts dropped") << QStringLiteral(";1;;2;0;") << QList<int>{1, 2, 0};
    // "x" reads as 0, so "1;x;2" becomes 1, 0, 2, which is still a permutation and so is applied.
    QTest::newRow("text counts as 0") << QStringLiteral("1;x;2") << QList<int>{1, 0, 2};
    // A repeat or an index that is out of range rejects the whole list; none of it is applied.
    QTest::newRow("a repeated index") << QStringLiteral("0;0;1") << fileOrder;
    QTest::newRow("an index past the layers") << QStringLiteral("0;1;5") << fileOrder;
    QTest::newRow("a negative index") << QStringLiteral("-1;0;1") << fileOrder;
    QTest::newRow("too few entries") << QStringLiteral("1;0") << fileOrder;
    QTest::newRow("too many entries") << QStringLiteral("3;2;1;0") << fileOrder;
    QTest::newRow("empty") << QString() << fileOrder;
}

void TestSceneReader::orderingIsAppliedOnlyWhenItIsAPermutation()
{
    QFETCH(QString, ordering);
    QFETCH(QList<int>, logical);

    Model::Scene scene;
    QString const layers = QStringLiteral("<ordering>%1</ordering>").arg(ordering)
                           + strokeLayer(QStringLiteral("A"), 2) + strokeLayer(QStringLiteral("B"), 2)
                           + strokeLayer(QStringLiteral("C"), 2);
    QCOMPARE(read(&scene, document(QString(), layers)), 0);
    // The storage order stays A, B, C whatever the ordering; only the logical and visual lists
    // change.
    QCOMPARE(layerNames(scene), (QStringList{"A", "B", "C"}));
    // For "2;0;1" the logical list is 2, 0, 1, so visual[2] = 0, visual[0] = 1 and visual[1] = 2,
    // which gives the visual list 1, 2, 0.
    QCOMPARE(scene.getLogicalLayerIndices(), logical);
    // The two order lists stay inverse to each other.
    for (int position = 0; position < logical.size(); ++position)
        QCOMPARE(scene.getVisualLayerIndices().at(logical.at(position)), position);
}

// Reads 4 layers and then 400, each stored in reverse order, and counts the rectChanged signals
// for each read.
void TestSceneReader::manyLayersInAStoredOrderAreSetInOneGo()
{
    // The frame is composed and the views told of it a fixed number of times
    // however many layers the stored order moves: a move and a recomposition
    // per layer made reading quadratic in the layers.
    int composedFor[2] = {};
    // For n = 4 the ordering text is "3;2;1;0".
    int const counts[2] = {4, 400};
    for (int i = 0; i < 2; ++i) {
        int const n = counts[i];
        QStringList order;
        QString layers;
        QList<int> reversed;
        for (int l = 0; l < n; ++l) {
            order << QString::number(n - 1 - l);
            reversed << n - 1 - l;
            layers += strokeLayer(QStringLiteral("L%1").arg(l), 1);
        }
        Model::Scene scene;
        // The spy counts from before the read, so every emission during reading is counted.
        QSignalSpy composed(&scene, &Model::Scene::rectChanged);
        QCOMPARE(read(&scene, document(QString(), QStringLiteral("<ordering>%1</ordering>").arg(order.join(';'))
                                                      + layers)),
                 0);
        QCOMPARE(scene.numLayers(), n);
        // A reversal is its own inverse, so both lists equal reversed.
        QCOMPARE(scene.getLogicalLayerIndices(), reversed);
        QCOMPARE(scene.getVisualLayerIndices(), reversed);
        composedFor[i] = int(composed.size());
    }
    // Reading 400 layers must not emit more signals than reading 4.
    QCOMPARE(composedFor[1], composedFor[0]);
}

// Rows of activeLayerIndex values, each with the layer it must make active. The audio layer S is
// third in storage.
void TestSceneReader::activeLayerIndexIsCheckedBeforeUse_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("activeLayer");

    // Layer 1 is on top, layer 2 (sound) is no place for the active cell.
    QTest::newRow("absent") << QString() << 0;
    // An absent attribute gives the same result as "0".
    QTest::newRow("first layer") << QStringLiteral("activeLayerIndex=\"0\"") << 0;
    QTest::newRow("second layer") << QStringLiteral("activeLayerIndex=\"1\"") << 1;
    // Any index that names no layer, whether large or negative, gives layer 1 instead of the
    // file's value.
    QTest::newRow("past the layers") << QStringLiteral("activeLayerIndex=\"7\"") << 1;
    QTest::newRow("far past the layers") << QStringLiteral("activeLayerIndex=\"2147483647\"") << 1;
    QTest::newRow("negative") << QStringLiteral("activeLayerIndex=\"-3\"") << 1;
    // "top" reads as 0, which is a valid index, so it is taken.
    QTest::newRow("text counts as 0") << QStringLiteral("activeLayerIndex=\"top\"") << 0;
}

void TestSceneReader::activeLayerIndexIsCheckedBeforeUse()
{
    QFETCH(QString, attributes);
    QFETCH(int, activeLayer);

    Model::Scene scene;
    QString const layers = QStringLiteral("<ordering>1;0;2</ordering>")
                           + strokeLayer(QStringLiteral("A"), 3) + strokeLayer(QStringLiteral("B"), 3)
                           + QStringLiteral("<layer name=\"S\" type=\"audio\"/>");
    // activeFrameNumber 2 lies within the three frames of A and B, so that frame is taken in every
    // row.
    QCOMPARE(read(&scene, document(attributes + QStringLiteral(" activeFrameNumber=\"2\""), layers)), 0);
    QCOMPARE(scene.numLayers(), 3);
    QCOMPARE(scene.activeLayerIdx(), activeLayer);
    QCOMPARE(scene.activeFrame(), 2);
}

void TestSceneReader::readingReplacesTheScenesLayers()
{
    Model::Scene scene;
    // The two layers added before reading are gone afterwards; only the file's layer remains, at
    // logical position 0.
    scene.addLayer(std::make_shared<Model::StrokeLayer>(QColor(Qt::black), scene.frameSize(), nullptr), 0);
    scene.addLayer(std::make_shared<Model::AnnotationLayer>(nullptr), 1);
    QCOMPARE(read(&scene, document(QString(), strokeLayer(QStringLiteral("Only"), 2))), 0);
    QCOMPARE(layerNames(scene), QStringList{QStringLiteral("Only")});
    QCOMPARE(scene.getLogicalLayerIndices(), QList<int>{0});
}

void TestSceneReader::manyDistantClonesOfALongLayer()
{
    // A layer of 50,000 drawings, the last 5,000 of them cloned by a second
    // layer: every clone finds its original however far down it lies.
    constexpr int Cells = 50000;
    constexpr int Clones = 5000;
    // id('a', 7) gives {aaaaaaaa-0000-0000-0000-000000000007}; cell 0 serves as the layer's own
    // identifier.
    auto const id = [](char layer, int cell) {
        return QStringLiteral("{%1-0000-0000-0000-%2}")
            .arg(QString(8, QLatin1Char(layer)))
            .arg(cell, 12, 10, QLatin1Char('0'));
    };
    QString originals;
    for (int cell = 1; cell <= Cells; ++cell)
        originals += QStringLiteral("<drawing type=\"original\" identifier=\"%1\">"
                                    "<strokes>%2</strokes></drawing>")
                         .arg(id('a', cell), QLatin1String(emptyStrokes));
    QString clones;
    // Clone k points at original Cells - Clones + k, so clone 1 points at cell 45001 and clone
    // 5000 at cell 50000.
    for (int cell = 1; cell <= Clones; ++cell)
        clones += QStringLiteral("<drawing type=\"distantClone\" identifier=\"%1\">"
                                 "<original layer=\"%2\" drawing=\"%3\"/></drawing>")
                      .arg(id('b', cell), id('a', 0), id('a', Cells - Clones + cell));
    QByteArray const data = document(
        QString(), QStringLiteral("<layer type=\"stroke\" identifier=\"%1\">%2</layer>"
                                  "<layer type=\"stroke\" identifier=\"%3\">%4</layer>")
                       .arg(id('a', 0), originals, id('b', 0), clones));

    Model::Scene scene;
    QString error;
    QVERIFY2(read(&scene, data, &error) == 0, qPrintable(error));
    auto* const cloning = visualAt(scene, 1);
    auto* const cloned = visualAt(scene, 0);
    QVERIFY(cloning && cloned);
    QCOMPARE(cloned->length(), Cells);
    QCOMPARE(cloning->length(), Clones);
    // Checks each clone against its own original, and checks that each of those originals lists
    // that one clone and no other.
    for (int frame = 1; frame <= Clones; ++frame) {
        auto const clone = cloning->layerItem(frame);
        auto const original = cloned->layerItem(Cells - Clones + frame);
        QCOMPARE(clone->kind, int(LayerItem::DistantClone));
        QCOMPARE(clone->drawing, original->drawing);
        QCOMPARE(original->clones,
                 QList<Model::DrawingRef>{clone->reference(cloning->identifier())});
    }
}

// The two rows differ only in whether the layers share one set of identifiers.
void TestSceneReader::distantClonesOnManyLayers_data()
{
    QTest::addColumn<bool>("ownIdentifiers");

    QTest::newRow("layers of their own identifiers") << true;
    // Damage: the first layer keeps the identifier, the others are given
    // their own.
    QTest::newRow("layers of one identifier") << false;
}

void TestSceneReader::distantClonesOnManyLayers()
{
    QFETCH(bool, ownIdentifiers);

    // Each layer holds an original and, but for the first, a distant clone
    // of the first layer's original: every clone found its original by going through every layer
    // before it, which made the file cost the square of its layers.
    constexpr int Layers = 1000;
    // The layer number plus one goes in the first group, padded to 8 digits, so id(0, 1) is
    // {00000001-0000-0000-0000-000000000001}.
    auto const id = [](int layer, int cell) {
        return QStringLiteral("{%1-0000-0000-0000-%2}")
            .arg(layer + 1, 8, 10, QLatin1Char('0'))
            .arg(cell, 12, 10, QLatin1Char('0'));
    };
    QString layers;
    for (int layer = 0; layer < Layers; ++layer) {
        // In the damaged row, every layer takes layer 0's identifiers for itself, its original and
        // its clone.
        int const named = ownIdentifiers ? layer : 0;
        // Every clone names layer 0 and its cell 1, which is the first layer's original.
        QString const clone = layer == 0 ? QString()
                                         : QStringLiteral("<drawing type=\"distantClone\" identifier=\"%1\">"
                                                          "<original layer=\"%2\" drawing=\"%3\"/></drawing>")
                                               .arg(id(named, 2), id(0, 0), id(0, 1));
        layers += QStringLiteral("<layer type=\"stroke\" identifier=\"%1\">"
                                 "<drawing type=\"original\" identifier=\"%2\"><strokes>%3</strokes></drawing>"
                                 "%4</layer>")
                      .arg(id(named, 0), id(named, 1), QLatin1String(emptyStrokes), clone);
    }

    Model::Scene scene;
    QString error;
    QVERIFY2(read(&scene, document(QString(), layers), &error) == 0, qPrintable(error));
    QCOMPARE(scene.numLayers(), Layers);
    auto const original = visualAt(scene, 0)->layerItem(1);
    QVERIFY(original);
    for (int layer = 1; layer < Layers; ++layer) {
        auto const clone = visualAt(scene, layer)->layerItem(2);
        QVERIFY(clone);
        QCOMPARE(clone->kind, int(LayerItem::DistantClone));
        QCOMPARE(clone->drawing, original->drawing);
    }
    // 999 entries, one for each layer but the first.
    QCOMPARE(original->clones.size(), Layers - 1);
    // In both rows the layers end up with 1000 distinct identifiers, and the first layer keeps the
    // one the file gives.
    QSet<QUuid> identifiers;
    for (int layer = 0; layer < Layers; ++layer)
        identifiers.insert(visualAt(scene, layer)->identifier());
    QCOMPARE(identifiers.size(), Layers);
    QVERIFY(identifiers.contains(QUuid::fromString(id(0, 0))));
}

// A single reference layer whose picture is a PNG of maximumFrameSide pixels on each side, in
// base64 inside an image element. It relies on the Model::init call in initTestCase.
void TestSceneReader::pictureOfTheLargestFrameIsRead()
{
    QSize const largest(Model::Scene::maximumFrameSide, Model::Scene::maximumFrameSide);
    QByteArray const data = document(
        QString(), QStringLiteral("<layer type=\"reference\"><drawing type=\"original\">"
                                  "<image>%1</image></drawing></layer>")
                       .arg(QString::fromLatin1(streamedPng(largest, true).toBase64())));
    Model::Scene scene;
    QString error;
    QVERIFY2(read(&scene, data, &error) == 0, qPrintable(error));
    auto const* layer = qobject_cast<Model::ReferenceLayer const*>(visualAt(scene, 0));
    QVERIFY(layer);
    // Only the size of the decoded image is compared.
    QCOMPARE(layer->imageDrawing(0)->image().size(), largest);
}

// Rows of one stroke payload written in different XML forms; every row must decode to the bytes of
// noiseStrokes(1, 11).
void TestSceneReader::payloadsReadInEveryFormXmlAllows_data()
{
    QTest::addColumn<QString>("payload"); // the strokes element's content

    QString const text = QString::fromLatin1(noiseStrokes(1, 11).toBase64());
    QTest::newRow("plain") << text;
    // The text is split after characters 20 and 50, with a newline and indentation between the
    // first two parts and a space and a tab between the last two.
    QTest::newRow("wrapped and indented") << text.left(20) + QStringLiteral("\n    ") + text.mid(20, 30)
                                                 + QStringLiteral(" \t") + text.mid(50) + QStringLiteral("\n");
    // The first character is written as a hexadecimal character reference; an 'A', for example,
    // would become &#x41;.
    QTest::newRow("a character reference") << QStringLiteral("&#x%1;").arg(text.at(0).unicode(), 0, 16) + text.mid(1);
    QTest::newRow("in CDATA") << QStringLiteral("<![CDATA[%1]]>").arg(text);
    // The comment and the processing instruction each hold a strokes element of their own, and
    // that element must not be read as a payload.
    QTest::newRow("after a comment") << QStringLiteral("<!-- <strokes>AAAA</strokes> -->") + text;
    QTest::newRow("after a processing instruction") << QStringLiteral("<?note <strokes>A</strokes>?>") + text;
}

void TestSceneReader::payloadsReadInEveryFormXmlAllows()
{
    QFETCH(QString, payload);

    QByteArray const expected = noiseStrokes(1, 11);
    // Payloads in elements the reader passes over come before and after.
    QString const passedOver = QStringLiteral("<unknown><strokes>AAAA</strokes><image>!</image></unknown>");
    // Each cell list holds the passed-over element, the row's payload, the passed-over element
    // again and then the same bytes in plain base64, so both drawings must decode to equal bytes.
    QString const cells = passedOver + QStringLiteral("<drawing type=\"original\"><strokes>%1</strokes></drawing>")
                                           .arg(payload)
                          + passedOver
                          + QStringLiteral("<drawing type=\"original\"><strokes>%1</strokes></drawing>")
                                .arg(QString::fromLatin1(expected.toBase64()));
    Model::Scene scene;
    QString error;
    QCOMPARE(read(&scene, document(QString(), strokeLayer(QStringLiteral("L"), 0, cells)), &error), 0);
    auto const* layer = qobject_cast<Model::StrokeLayer*>(scene.layer(0).get());
    QVERIFY(layer);
    // Two cells: the unknown elements add none.
    QCOMPARE(layer->length(), 2);
    // strokeDrawing takes 0-based indices.
    QCOMPARE(strokeBytes(*layer->strokeDrawing(0)), expected);
    QCOMPARE(strokeBytes(*layer->strokeDrawing(1)), expected);
}

void TestSceneReader::largeScenesReadWholeWithPayloadsPassedBy()
{
    // Megabytes of payloads, decoded on other threads ahead of the reader,
    // with runs of payloads it passes over (a layer of a kind it does not
    // know) between those it takes.
    constexpr int cells = 24;
    QString layers;
    QList<QByteArray> drawings;
    // For each of three layers: first a future layer of 30 payloads that the reader must pass
    // over, then a stroke layer of 24 payloads that it takes.
    for (int layer = 0; layer < 3; ++layer) {
        layers += QStringLiteral("<layer type=\"future\">");
        // Seeds 1000 to 1029 lie apart from the seeds of the cells that are taken.
        for (int i = 0; i < 30; ++i)
            layers += QStringLiteral("<drawing type=\"original\"><strokes>%1</strokes></drawing>")
                          .arg(QString::fromLatin1(noiseStrokes(1, 1000 + i).toBase64()));
        layers += QStringLiteral("</layer>");
        QString strokes;
        for (int i = 0; i < cells; ++i) {
            // The seed is different for every taken cell (layer * 24 + i, from 0 to 71), so a
            // payload placed in the wrong cell shows up as a mismatch.
            drawings << noiseStrokes(6, quint32(layer * cells + i));
            strokes += QStringLiteral("<drawing type=\"original\"><strokes>%1</strokes></drawing>")
                           .arg(QString::fromLatin1(drawings.last().toBase64()));
        }
        layers += strokeLayer(QStringLiteral("L%1").arg(layer), 0, strokes);
    }
    QByteArray const data = document(QString(), layers);
    // Checks that the document is as large as the test means it to be.
    QVERIFY(data.size() > 6 * 1024 * 1024);

    Model::Scene scene;
    QString error;
    QCOMPARE(read(&scene, data, &error), 0);
    // The future layers leave nothing behind: only the three stroke layers remain.
    QCOMPARE(scene.numLayers(), 3);
    for (int layer = 0; layer < 3; ++layer) {
        auto const* strokes = qobject_cast<Model::StrokeLayer*>(scene.layer(layer).get());
        QVERIFY(strokes);
        QCOMPARE(strokes->length(), cells);
        // On a mismatch, the message names the layer and the 1-based cell.
        for (int i = 0; i < cells; ++i)
            QVERIFY2(strokeBytes(*strokes->strokeDrawing(i)) == drawings.at(layer * cells + i),
                     qPrintable(QStringLiteral("layer %1, cell %2").arg(layer).arg(i + 1)));
    }
}

void TestSceneReader::anOriginalListingItselfDropsTheEntry()
{
    // A clone entry naming its own original links nothing; kept, it was
    // written back with the scene.
    QString const layer = QStringLiteral("{aaaaaaaa-0000-0000-0000-000000000000}");
    QString const cell = QStringLiteral("{aaaaaaaa-0000-0000-0000-000000000001}");
    QString const other = QStringLiteral("{bbbbbbbb-0000-0000-0000-000000000000}");
    // The cell lists three clone entries: itself, the other layer with the same cell identifier,
    // and its own layer with a different cell.
    QString const layers =
        QStringLiteral("<layer identifier=\"%1\" visible=\"yes\" type=\"stroke\">"
                       "<drawing type=\"original\" identifier=\"%2\">"
                       "<clone layer=\"%1\" drawing=\"%2\"/>"
                       "<clone layer=\"%3\" drawing=\"%2\"/>"
                       "<clone layer=\"%1\" drawing=\"{aaaaaaaa-0000-0000-0000-000000000002}\"/>"
                       "<strokes>%4</strokes></drawing></layer>")
            .arg(layer, cell, other, QLatin1String(emptyStrokes));
    Model::Scene scene;
    QString error;
    QVERIFY2(read(&scene, document(QString(), layers), &error) == 0, qPrintable(error));
    auto* const strokes = visualAt(scene, 0);
    QVERIFY(strokes);
    // The cell keeps the file's identifier, so the first entry really does name the cell itself.
    QCOMPARE(strokes->layerItem(1)->identifier, QUuid::fromString(cell));
    // Entries that only share the layer or the cell's identifier stay.
    QCOMPARE(strokes->layerItem(1)->clones,
             (QList<Model::DrawingRef>{
                 {QUuid::fromString(other), QUuid::fromString(cell)},
                 {QUuid::fromString(layer), QUuid::fromString(u"{aaaaaaaa-0000-0000-0000-000000000002}")}}));
    // When the scene is written out again, the dropped entry does not come back.
    QByteArray const saved = write(&scene);
    QVERIFY(!saved.contains(QStringLiteral("<clone layer=\"%1\" drawing=\"%2\"/>").arg(layer, cell).toUtf8()));
}

QUILLMERE_TEST_MAIN(TestSceneReader)
#include "tst_scenereader.moc"
