// The scene item model: what each role answers at the cells and header
// sections of a scene, which indexes exist, the cell size hints, the scene's
// signals as model signals, and the edit entry points whose reversed
// records undo an edit through the undo stack.
#include "../media/SoundFixtures.h"
#include "TestSupport.h"

#include "../scene/EditFixture.h"

#include "models/SceneModel.h"
#include "scene/StrokeLayer.h"
#include "strokes/SingleStroke.h"
#include "settings/Settings.h"

#include <QMimeData>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QUndoCommand>
#include <QUndoStack>

#include <cmath>
#include <functional>

using Model::SceneChange;
using Model::SceneModel;

namespace {

using ModelEdit = std::function<QList<SceneChange>(SceneModel&, QModelIndex const&)>;
using SceneEdit = std::function<QList<SceneChange>(Model::Scene&, int layer, int frame)>;

// Colour given to the stroke layer that RoleScene appends. The header roles expect it back from
// LayerColorRole, while the reference layer's colour is compared against black, so the two layers
// can be told apart.
QColor const strokeColour(10, 120, 200);

// The edit scene with a real stroke layer appended as layer 7, a linked
// layer, a hidden and faded reference layer, a cycling layer and a scrub
// frame, so that every role has something to tell apart.
struct RoleScene : EditScene
{
    // Column of the appended stroke layer. addLayer at numLayers() places it after the edit
    // scene's layers, and a plain EditScene shows seven columns, so it sits at index 7 and column
    // 8 lies past the end.
    static constexpr int Colour = 7;

    // Each setting below makes one layer, or the backlight, answer differently from the edit
    // scene's defaults. The model is given the scene only after all of them are in place.
    RoleScene()
    {
        // A StrokeLayer proper, so that LayerColorRole and IsDrawLayerRole report a stroke layer's
        // answers at column Colour.
        colour = std::make_shared<Model::StrokeLayer>(strokeColour, QSize(1000, 500), nullptr);
        colour->setName(QStringLiteral("colour"));
        scene.addLayer(colour, scene.numLayers());
        scene.setLayerLinked(Paper, true);
        scene.setLayerVisible(Ref, false);
        scene.setLayerOpacity(Ref, 0.25);
        // Timing cycles past its last drawing; the header roles expect BeyondLastRole to give 3
        // here and 0 for the notes.
        scene.setLayerBeyondLast(Timing, Model::Layer::cycleDrawings);
        // Backlight is switched on so that the vertical BacklightFrameRole has a section that
        // answers true.
        Model::BacklightSettings backlight;
        backlight.enabled = true;
        scene.setBacklightSettings(backlight);
        model.setScene(&scene);
    }

    // The appended layer, reachable directly at scene column Colour.
    std::shared_ptr<Model::StrokeLayer> colour;
    // Declared last and so destroyed first, before the stroke layer and the EditScene base that
    // holds the scene it points at.
    SceneModel model;
};

// Everything the model tells of the scene, cell by cell and section by
// section, one or two rows past the cells so that disappearing indexes show.
QStringList modelState(SceneModel const& model)
{
    // The first line holds the table's shape, so a change in the row or column count shows even
    // when every cell looks alike.
    QStringList lines;
    lines << QStringLiteral("rows %1 columns %2").arg(model.rowCount()).arg(model.columnCount());
    // One block per column: the header name and layer length, then a line for each row.
    for (int column = 0; column < model.columnCount(); ++column) {
        lines << QStringLiteral("column %1 '%2' length %3")
                     .arg(column)
                     .arg(model.headerData(column, Qt::Horizontal).toString())
                     .arg(model.headerData(column, Qt::Horizontal, SceneModel::LayerLengthRole).toInt());
        // Goes two rows past rowCount(): the longest layer's virtual last frame sits at
        // rowCount(), and one more row catches an index that appears or vanishes.
        for (int row = 0; row < model.rowCount() + 2; ++row) {
            QModelIndex const index = model.index(row, column);
            // Invalid cells print as "-", so whether an index exists is part of the snapshot.
            if (!index.isValid()) {
                lines << QStringLiteral("  %1 -").arg(row);
                continue;
            }
            QStringList roles;
            // Writes every role numbered from OriginalRole to VirtualLastFrameRole as one digit, 0
            // or 1. The loop counts on those roles being consecutive.
            for (int role = SceneModel::OriginalRole; role <= SceneModel::VirtualLastFrameRole; ++role)
                roles << QString::number(index.data(role).toBool());
            // Flags go in as their integer value and the annotation image as its hash, so the line
            // stays short yet changes whenever the note does.
            lines << QStringLiteral("  %1 flags %2 roles %3 note %4")
                         .arg(row)
                         .arg(int(model.flags(index)))
                         .arg(roles.join(QString()))
                         .arg(Structure::hashOf(index.data(SceneModel::AnnotationImageRole).value<QImage>()));
        }
    }
    // The lists are compared whole in the undo and redo test, so a difference on any line fails
    // it.
    return lines;
}

// Keeps the list an edit entry point returns and hands it back to the model
// to undo, as the undo commands do.
class ModelEditCommand : public QUndoCommand
{
public:
    // Keeps the row and column rather than a QModelIndex, because the index is rebuilt at each
    // redo, after undos and redos may have shifted the rows.
    ModelEditCommand(SceneModel& model, int row, int column, ModelEdit edit)
        : m_model(model)
        , m_row(row)
        , m_column(column)
        , m_edit(std::move(edit))
    {
    }

    // QUndoStack::push calls redo at once, so the edit first runs on push. Each later redo runs
    // the edit again and replaces the saved records.
    void redo() override { m_changes = m_edit(m_model, m_model.index(m_row, m_column)); }
    // Undo hands the model exactly the list that the last redo returned, for the model to reverse.
    void undo() override { m_model.reverseChanges(m_changes); }

    // Read right after push to check that the edit returned at least one record.
    QList<SceneChange> const& changes() const { return m_changes; }

private:
    // Held by reference; the command does not own the model.
    SceneModel& m_model;
    int m_row;
    int m_column;
    ModelEdit m_edit;
    QList<SceneChange> m_changes;
};

using SoundFixtures::toneWav;

} // namespace

// Registering the two function types lets QTest data columns and QFETCH carry the edit lambdas.
Q_DECLARE_METATYPE(ModelEdit)
Q_DECLARE_METATYPE(SceneEdit)

class TestSceneModel : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void refusedStrokeStaysWithTheCaller();

    void cellRoles_data();
    void cellRoles();
    void headerRoles_data();
    void headerRoles();
    void indexesAndFlags_data();
    void indexesAndFlags();
    void toolTipsAndThumbnailsComeFromTheCell();
    void soundHasIndexesWhereItPlays();

    void sizeHints_data();
    void sizeHints();
    void sizeHintsFollowTheScene();

    void settingHeaderDataReachesTheScene();
    void annotationImagesAreSetOnlyOnTheAnnotationLayer();
    void drawingChangesArriveAsCellChanges();
    void scrubFrameChangesRefreshTheirSections_data();
    void scrubFrameChangesRefreshTheirSections();
    void layerOrderAndBacklightRefreshTheHeaders();
    void aLongerSceneChangesTheLayout();
    void aNewSceneResetsTheModel();

    void cellsAreFoundByReferenceAndClone();
    void clipboardDataStartsAtTheEarliestIndex();

    void editsReturnTheScenesRecordsReversed_data();
    void editsReturnTheScenesRecordsReversed();
    void editsAreUndoneAndRedoneThroughTheStack_data();
    void editsAreUndoneAndRedoneThroughTheStack();

    void withoutASceneEverythingIsNeutral();
};

void TestSceneModel::init()
{
    // QTest calls init before every test function. Each test therefore starts from cleared
    // settings, and a value one test stores cannot alter what another test expects.
    TestSupport::clearSettings();
}

// --- roles -------------------------------------------------------------------

void TestSceneModel::cellRoles_data()
{
    QTest::addColumn<int>("layer");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");

    using E = EditScene;
    // The frame argument is a model row, and row 0 is frame 1. The tool tip test shows this by
    // matching row 2 against the scene's frame 3.
    auto const row = [](char const* name, int layer, int frame, int role, QVariant expected) {
        QTest::newRow(name) << layer << frame << role << expected;
    };
    // Ink row 0 holds an original drawing; rows 1 and 2 are holds that repeat it.
    row("original", E::Ink, 0, SceneModel::OriginalRole, true);
    row("original is no hold", E::Ink, 0, SceneModel::HoldRole, false);
    row("original key drawing", E::Ink, 0, SceneModel::KeyDrawingRole, true);
    row("hold", E::Ink, 1, SceneModel::HoldRole, true);
    row("hold is no original", E::Ink, 1, SceneModel::OriginalRole, false);
    row("hold is no key drawing", E::Ink, 1, SceneModel::KeyDrawingRole, false);
    // Ink row 4 is a distant clone. It counts as a key drawing even though it is not the original.
    row("distant clone", E::Ink, 4, SceneModel::DistantCloneRole, true);
    row("distant clone key drawing", E::Ink, 4, SceneModel::KeyDrawingRole, true);
    row("distant clone is no original", E::Ink, 4, SceneModel::OriginalRole, false);
    row("clone on another layer", E::Sketch, 1, SceneModel::DistantCloneRole, true);
    row("clone on a reference layer", E::Ref, 3, SceneModel::DistantCloneRole, true);
    // Ink has eight cells, rows 0 to 7, so row 8 is its virtual last frame. Sketch's cells end at
    // row 3, which puts its virtual last frame at row 4.
    row("virtual last frame", E::Ink, 8, SceneModel::VirtualLastFrameRole, true);
    row("virtual last frame is no original", E::Ink, 8, SceneModel::OriginalRole, false);
    row("last cell is not virtual", E::Ink, 7, SceneModel::VirtualLastFrameRole, false);
    row("short layer's virtual last frame", E::Sketch, 4, SceneModel::VirtualLastFrameRole, true);
    // Notes row 1 carries the fixture note for frame 2. A notes frame with no note gives a null
    // QImage, while a stroke layer gives an empty QVariant, so the two answers differ in type.
    row("note", E::Notes, 1, SceneModel::AnnotationImageRole, Fixture::note(2));
    row("frame without a note", E::Notes, 2, SceneModel::AnnotationImageRole, QImage());
    row("note asked of a stroke layer", E::Ink, 0, SceneModel::AnnotationImageRole, QVariant());
    // Header-only roles and DisplayRole give an empty QVariant on a cell, even on the stroke layer
    // whose header does report a colour.
    row("header role asked of a cell", E::Ink, 0, SceneModel::LayerTypeRole, QVariant());
    row("colour asked of a cell", RoleScene::Colour, 0, SceneModel::LayerColorRole, QVariant());
    row("backlight asked of a cell", E::Ink, 0, SceneModel::BacklightFrameRole, QVariant());
    row("display asked of a cell", E::Ink, 0, Qt::DisplayRole, QVariant());
}

void TestSceneModel::cellRoles()
{
    QFETCH(int, layer);
    QFETCH(int, row);
    QFETCH(int, role);
    QFETCH(QVariant, expected);

    RoleScene s;
    QModelIndex const index = s.model.index(row, layer);
    // Checks validity first, so a missing cell fails here rather than passing on by comparing an
    // empty answer.
    QVERIFY(index.isValid());
    QCOMPARE(s.model.data(index, role), expected);
}

void TestSceneModel::headerRoles_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");

    using E = EditScene;
    int const C = RoleScene::Colour;
    auto const row = [](char const* name, int section, Qt::Orientation orientation, int role,
                        QVariant expected) {
        QTest::newRow(name) << section << orientation << role << expected;
    };
    Qt::Orientation const H = Qt::Horizontal;
    Qt::Orientation const V = Qt::Vertical;

    row("name", E::Ink, H, Qt::DisplayRole, QStringLiteral("ink"));
    row("name of the notes", E::Notes, H, Qt::DisplayRole, QStringLiteral("notes"));
    // The audio layer's DisplayRole is its offset in frames, a double, in place of a name. The
    // sound test reads 4.0 after setting an offset of 4.
    row("sound offset in place of a name", E::Audio, H, Qt::DisplayRole, 0.0);
    row("type of a draw layer", E::Ink, H, SceneModel::LayerTypeRole, 1);
    row("type of a reference layer", E::Ref, H, SceneModel::LayerTypeRole, 3);
    row("type of the audio layer", E::Audio, H, SceneModel::LayerTypeRole, 4);
    row("type of the notes", E::Notes, H, SceneModel::LayerTypeRole, 5);
    // LayerTypeRole ignores orientation: vertical section 7 answers as column 7 does.
    row("type asked vertically", C, V, SceneModel::LayerTypeRole, 1);
    row("linked", E::Paper, H, SceneModel::LayerLinkedRole, true);
    row("not linked", E::Ink, H, SceneModel::LayerLinkedRole, false);
    row("visible", E::Ink, H, SceneModel::LayerVisibleRole, true);
    row("hidden", E::Ref, H, SceneModel::LayerVisibleRole, false);
    // The notes layer reports itself invisible, with zero opacity, and not visual.
    row("notes are never visible", E::Notes, H, SceneModel::LayerVisibleRole, false);
    row("silent without sound", E::Audio, H, SceneModel::LayerAudibleRole, false);
    row("stroke layer colour", C, H, SceneModel::LayerColorRole, strokeColour);
    // The reference layer reports black and the stroke layer its own colour. The audio layer gives
    // an invalid QColor rather than an empty QVariant.
    row("reference layer colour", E::Ref, H, SceneModel::LayerColorRole, QColor(Qt::black));
    row("audio layer has no colour", E::Audio, H, SceneModel::LayerColorRole, QColor());
    row("full opacity", E::Ink, H, SceneModel::LayerOpacityRole, 1.0);
    row("faded", E::Ref, H, SceneModel::LayerOpacityRole, 0.25);
    row("notes have no opacity", E::Notes, H, SceneModel::LayerOpacityRole, 0.0);
    row("draw layer", C, H, SceneModel::IsDrawLayerRole, true);
    row("reference is no draw layer", E::Ref, H, SceneModel::IsDrawLayerRole, false);
    row("reference is visual", E::Ref, H, SceneModel::IsVisualLayerRole, true);
    row("audio is not visual", E::Audio, H, SceneModel::IsVisualLayerRole, false);
    row("notes are not visual", E::Notes, H, SceneModel::IsVisualLayerRole, false);
    row("cycling", E::Timing, H, SceneModel::BeyondLastRole, 3);
    row("beyond mode of the notes", E::Notes, H, SceneModel::BeyondLastRole, 0);
    // Lengths count the virtual last frame: Ink's eight cells plus one give 9, and Sketch's four
    // give 5. Notes report 10, one more than the scene's nine rows.
    row("length with the virtual last frame", E::Ink, H, SceneModel::LayerLengthRole, 9);
    row("length of a short layer", E::Sketch, H, SceneModel::LayerLengthRole, 5);
    row("notes are as long as the scene", E::Notes, H, SceneModel::LayerLengthRole, 10);
    // Backlight and scrub roles answer only for vertical sections; asked horizontally, they give
    // an empty QVariant.
    row("active frame under the backlight", 0, V, SceneModel::BacklightFrameRole, true);
    row("backlight asked horizontally", 0, H, SceneModel::BacklightFrameRole, QVariant());
    row("scrub frame", 2, V, SceneModel::ScrubFrameRole, true);
    row("other frame than the scrub frame", 1, V, SceneModel::ScrubFrameRole, false);
    row("scrub frame asked horizontally", 2, H, SceneModel::ScrubFrameRole, QVariant());
    // Cell roles asked of a header section give an empty QVariant.
    row("cell role asked of a section", E::Ink, H, SceneModel::HoldRole, QVariant());
    row("note asked of a section", E::Notes, H, SceneModel::AnnotationImageRole, QVariant());
}

void TestSceneModel::headerRoles()
{
    QFETCH(int, section);
    QFETCH(Qt::Orientation, orientation);
    QFETCH(int, role);
    QFETCH(QVariant, expected);

    RoleScene s;
    // Scrub frame 3 appears at vertical section 2, because sections are frames minus one.
    s.scene.setScrubFrame(3);
    QCOMPARE(s.model.headerData(section, orientation, role), expected);
}

void TestSceneModel::indexesAndFlags_data()
{
    QTest::addColumn<int>("layer");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("flags");

    using E = EditScene;
    // Ordinary cells are selectable and enabled. The virtual last frame is enabled but not
    // selectable, and notes cells carry only ItemNeverHasChildren.
    int const cell = int(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
    int const virtualLast = int(Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
    int const inert = int(Qt::ItemNeverHasChildren);
    auto const row = [](char const* name, int layer, int frameRow, bool valid, int flags) {
        QTest::newRow(name) << layer << frameRow << valid << flags;
    };
    row("first cell", E::Ink, 0, true, cell);
    row("last cell", E::Ink, 7, true, cell);
    row("virtual last frame", E::Ink, 8, true, virtualLast);
    // A layer's indexes end at its virtual last frame, one row after its last cell.
    row("after the virtual last frame", E::Ink, 9, false, 0);
    row("virtual last frame of a short layer", E::Sketch, 4, true, virtualLast);
    row("after a short layer", E::Sketch, 5, false, 0);
    // Timing is the longest layer. Its virtual last frame at row 9 lies past the scene's nine rows
    // yet still has an index.
    row("virtual last frame of the longest layer", E::Timing, 9, true, virtualLast);
    row("negative row", E::Ink, -1, false, 0);
    row("notes", E::Notes, 0, true, inert);
    // The notes layer has an index at any non-negative row, even at row 20, well past the last
    // frame.
    row("notes past the scene's end", E::Notes, 20, true, inert);
    // An audio layer without sound has no index anywhere.
    row("sound without sound", E::Audio, 0, false, 0);
    // Column 8 is one past the eight layers of RoleScene.
    row("column past the layers", 8, 0, false, 0);
    row("negative column", -1, 0, false, 0);
}

void TestSceneModel::indexesAndFlags()
{
    QFETCH(int, layer);
    QFETCH(int, row);
    QFETCH(bool, valid);
    QFETCH(int, flags);

    RoleScene s;
    QModelIndex const index = s.model.index(row, layer);
    QCOMPARE(index.isValid(), valid);
    // An invalid index gives flags of 0, so the comparison also holds for the invalid cases.
    QCOMPARE(int(s.model.flags(index)), flags);
    if (valid) {
        QCOMPARE(index.row(), row);
        QCOMPARE(index.column(), layer);
        // Indexes carry no internal pointer; the row and column alone name a cell.
        QCOMPARE(index.internalPointer(), nullptr);
    }
}

void TestSceneModel::toolTipsAndThumbnailsComeFromTheCell()
{
    RoleScene s;
    QModelIndex const hold = s.model.index(2, EditScene::Ink);
    // The tip is checked for being non-empty, so the comparison cannot pass on two empty strings.
    QString const tip = s.scene.toolTip(EditScene::Ink, 3);
    QVERIFY(!tip.isEmpty());
    QCOMPARE(hold.data(Qt::ToolTipRole).toString(), tip);

    // The model's thumbnail for notes row 0 equals the scene's thumbnail for frame 1 at the size
    // asked for.
    QImage const note = s.model.thumbnail(s.model.index(0, EditScene::Notes), QSize(12, 6));
    QCOMPARE(note.size(), QSize(12, 6));
    QCOMPARE(note, s.scene.thumbnail(EditScene::Notes, 1, QSize(12, 6)));
    QVERIFY(s.model.thumbnail(s.model.index(1, EditScene::Notes), QSize(12, 6)).size()
            == QSize(12, 6));
    // Notes row 2, frame 3, holds no note, so its thumbnail is a null image.
    QVERIFY(s.model.thumbnail(s.model.index(2, EditScene::Notes), QSize(12, 6)).isNull());
}

void TestSceneModel::soundHasIndexesWhereItPlays()
{
    // One second of sound at 12 frames a second, starting after frame 4.
    Model::Scene scene;
    scene.setFrameRate(12.0);
    auto const frames = std::make_shared<FixtureDrawLayer>(QStringLiteral("frames"));
    // Twenty-four frames on the drawing layer give the scene rows well past where the sound stops.
    Fixture::build(*frames, QString(24, QLatin1Char('A')));
    scene.addLayer(frames, 0);
    auto const audio = std::make_shared<Model::AudioLayer>(nullptr);
    audio->setOriginalAudioData(toneWav(1.0));
    // VERIFY2 reports a sound that fails to decode as such, rather than as missing indexes further
    // down.
    QVERIFY2(audio->isAudioAvailable(), "the test sound does not decode");
    scene.addLayer(audio, 1);
    scene.setAudioOffsetFrames(4.0);
    SceneModel model;
    model.setScene(&scene);

    // With an offset of 4 and twelve frames of sound, indexes run from row 4 through row 15. There
    // are none before row 4 and none at row 20.
    QVERIFY(!model.index(0, 1).isValid());
    QVERIFY(!model.index(3, 1).isValid());
    QVERIFY(model.index(4, 1).isValid());
    QVERIFY(model.index(15, 1).isValid());
    QVERIFY(!model.index(20, 1).isValid());
    // Sound cells are neither selectable nor enabled.
    QCOMPARE(int(model.flags(model.index(4, 1))), int(Qt::ItemNeverHasChildren));
    // The header shows the offset set above, as a double.
    QCOMPARE(model.headerData(1, Qt::Horizontal), QVariant(4.0));
    QVERIFY(model.headerData(1, Qt::Horizontal, SceneModel::LayerAudibleRole).toBool());
    // The audible flag is accepted here because the layer has sound. The same call on Ink is
    // refused in the property test.
    QVERIFY(model.setHeaderData(1, Qt::Horizontal, false, SceneModel::LayerAudibleRole));
    QVERIFY(!model.headerData(1, Qt::Horizontal, SceneModel::LayerAudibleRole).toBool());
}

// --- size hints --------------------------------------------------------------

void TestSceneModel::sizeHints_data()
{
    QTest::addColumn<QSize>("frameSize");
    QTest::addColumn<KW::ThumbnailSize>("thumbnailSize");
    QTest::addColumn<int>("scalePercent");
    QTest::addColumn<QSize>("cell");
    QTest::addColumn<QSize>("notes");

    using T = KW::ThumbnailSize;
    // Each row gives the frame size, thumbnail size and UI scale, then the expected hints of the
    // drawing column and the notes column. The two columns share one height.
    QTest::newRow("full HD, medium") << QSize(1920, 1080) << T::ThumbnailMedium << 100
                                     << QSize(56, 31) << QSize(188, 31);
    QTest::newRow("wide, tiny") << QSize(4000, 1000) << T::ThumbnailTiny << 100 << QSize(56, 14)
                                << QSize(86, 14);
    // At 3000 by 1000 with height 63, the cell takes the frame's 3:1 shape: 189 by 63.
    QTest::newRow("wide, large, enlarged UI") << QSize(3000, 1000) << T::ThumbnailLarge << 150
                                              << QSize(189, 63) << QSize(380, 63);
    // 8000 by 500 is sixteen times wider than tall, but the cell width stops at six heights, 6 ×
    // 21 = 126.
    QTest::newRow("very wide is capped at six heights")
        << QSize(8000, 500) << T::ThumbnailSmall << 100 << QSize(126, 21) << QSize(128, 21);
    QTest::newRow("square, large, enlarged UI") << QSize(1000, 1000) << T::ThumbnailLarge << 150
                                                << QSize(114, 114) << QSize(686, 114);
    // The width does not follow the frame here: 800/2000 of 68 would be about 27, and the case
    // expects 46.
    QTest::newRow("tall frames stop at two thirds")
        << QSize(800, 2000) << T::ThumbnailSmall << 100 << QSize(46, 68) << QSize(410, 68);
    // 2570/1000 × 14 = 35.98, giving 36. The 4000 by 1000 case at the same height gives 4 × 14 =
    // 56.
    QTest::newRow("just below wide") << QSize(2570, 1000) << T::ThumbnailTiny << 100
                                     << QSize(36, 14) << QSize(86, 14);
}

void TestSceneModel::sizeHints()
{
    QFETCH(QSize, frameSize);
    QFETCH(KW::ThumbnailSize, thumbnailSize);
    QFETCH(int, scalePercent);
    QFETCH(QSize, cell);
    QFETCH(QSize, notes);

    Model::Settings::instance()->setUIScalePercent(scalePercent);
    // Puts the scale back to 100 on every exit from the function, including a failing comparison
    // that returns early.
    auto const restoreScale = qScopeGuard([] { Model::Settings::instance()->setUIScalePercent(100); });
    Model::Scene scene;
    scene.setFrameSize(frameSize, KW::FitMode::FitModeStretch, nullptr);
    scene.setThumbnailSize(thumbnailSize, true);
    scene.addLayer(std::make_shared<FixtureDrawLayer>(QStringLiteral("a")), 0);
    scene.addLayer(std::make_shared<Model::AnnotationLayer>(nullptr), 1);

    SceneModel model;
    model.setScene(&scene);
    // Size hints are asked of the horizontal header: section 0 for the drawing column, section 1
    // for the notes.
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::SizeHintRole).toSize(), cell);
    QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::SizeHintRole).toSize(), notes);
    // The model reports the frame size set on the scene.
    QCOMPARE(model.frameSize(), frameSize);
}

void TestSceneModel::sizeHintsFollowTheScene()
{
    Model::Scene scene;
    scene.addLayer(std::make_shared<FixtureDrawLayer>(QStringLiteral("a")), 0);
    scene.addLayer(std::make_shared<Model::AnnotationLayer>(nullptr), 1);
    scene.setFrameSize(QSize(1920, 1080), KW::FitMode::FitModeStretch, nullptr);
    scene.setThumbnailSize(KW::ThumbnailSize::ThumbnailTiny, true);
    SceneModel model;
    model.setScene(&scene);
    // Full HD at the tiny size gives 36 by 20, since 1920/1080 × 20 is about 35.6.
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::SizeHintRole).toSize(), QSize(36, 20));

    // The spies start after the first reading, so they count only what the thumbnail size change
    // sends.
    QSignalSpy data(&model, &SceneModel::dataChanged);
    QSignalSpy headers(&model, &SceneModel::headerDataChanged);
    scene.setThumbnailSize(KW::ThumbnailSize::ThumbnailMedium, true);
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::SizeHintRole).toSize(), QSize(56, 31));
    QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::SizeHintRole).toSize(), QSize(188, 31));
    // One dataChanged covers only cell (0, 0) with SizeHintRole, alongside one horizontal
    // headerDataChanged over columns 0 to 1.
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.at(0).at(0).toModelIndex(), model.index(0, 0));
    QCOMPARE(data.at(0).at(1).toModelIndex(), model.index(0, 0));
    QCOMPARE(data.at(0).at(2).value<QList<int>>(), QList<int>{Qt::SizeHintRole});
    QCOMPARE(headers.count(), 1);
    QCOMPARE(headers.at(0), (QVariantList{QVariant::fromValue(Qt::Horizontal), 0, 1}));

    data.clear();
    headers.clear();
    // A frame size change refreshes the hints too. The medium height drops from 31 to 28, so the
    // height also depends on the frame's shape.
    scene.setFrameSize(QSize(4000, 1000), KW::FitMode::FitModeStretch, nullptr);
    // Still medium, now wide.
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::SizeHintRole).toSize(), QSize(112, 28));
    // Data changes may arrive more than once here; only the last one is required to name
    // SizeHintRole.
    QVERIFY(!data.isEmpty());
    QCOMPARE(data.last().at(2).value<QList<int>>(), QList<int>{Qt::SizeHintRole});
    QVERIFY(headers.contains(QVariantList{QVariant::fromValue(Qt::Horizontal), 0, 1}));
}

// --- edits of properties and the relayed signals -----------------------------

void TestSceneModel::settingHeaderDataReachesTheScene()
{
    RoleScene s;
    QSignalSpy headers(&s.model, &SceneModel::headerDataChanged);

    QVERIFY(s.model.setHeaderData(EditScene::Ink, Qt::Horizontal, true, SceneModel::LayerLinkedRole));
    QVERIFY(s.scene.isLayerLinked(EditScene::Ink));
    QCOMPARE(headers.count(), 1);
    // Linking sends one signal, for horizontal section 0 alone.
    QCOMPARE(headers.at(0), (QVariantList{QVariant::fromValue(Qt::Horizontal), 0, 0}));

    QVERIFY(s.model.setHeaderData(EditScene::Ink, Qt::Horizontal, false, SceneModel::LayerVisibleRole));
    QVERIFY(!s.scene.isLayerVisible(EditScene::Ink));
    QVERIFY(s.model.setHeaderData(RoleScene::Colour, Qt::Horizontal, QColor(Qt::red),
                                  SceneModel::LayerColorRole));
    QCOMPARE(s.model.headerData(RoleScene::Colour, Qt::Horizontal, SceneModel::LayerColorRole),
             QVariant(QColor(Qt::red)));
    QVERIFY(s.model.setHeaderData(EditScene::Ink, Qt::Horizontal, 1.5, SceneModel::LayerOpacityRole));
    // 1.5 is clamped to 1.0, and the clamped set still counts among the header signals below.
    QCOMPARE(s.scene.layerOpacity(EditScene::Ink), 1.0);
    QVERIFY(s.model.setHeaderData(EditScene::Ink, Qt::Horizontal, 0.5, SceneModel::LayerOpacityRole));
    QCOMPARE(s.scene.layerOpacity(EditScene::Ink), 0.5);
    QVERIFY(s.model.setHeaderData(EditScene::Sketch, Qt::Horizontal, QStringLiteral("pencil"),
                                  Qt::DisplayRole));
    QCOMPARE(s.model.headerData(EditScene::Sketch, Qt::Horizontal).toString(), QStringLiteral("pencil"));
    // Six accepted sets give six signals: linked, visible, colour, both opacities and the name.
    QCOMPARE(headers.count(), 6);

    // What the scene refuses, the model refuses.
    headers.clear();
    QVERIFY(!s.model.setHeaderData(EditScene::Ink, Qt::Horizontal, 3, SceneModel::LayerTypeRole));
    QVERIFY(!s.model.setHeaderData(EditScene::Ref, Qt::Horizontal, QColor(Qt::red),
                                   SceneModel::LayerColorRole));
    QVERIFY(!s.model.setHeaderData(EditScene::Notes, Qt::Horizontal, false,
                                   SceneModel::LayerVisibleRole));
    QVERIFY(!s.model.setHeaderData(EditScene::Ink, Qt::Horizontal, true, SceneModel::LayerAudibleRole));
    QVERIFY(!s.model.setHeaderData(EditScene::Ink, Qt::Horizontal, 4, SceneModel::BeyondLastRole));
    QCOMPARE(s.scene.layerType(EditScene::Ink), 1);
    QCOMPARE(s.scene.layerColor(EditScene::Ref), QColor(Qt::black));
    // None of the refused sets sends a header signal.
    QVERIFY(headers.isEmpty());
}

void TestSceneModel::annotationImagesAreSetOnlyOnTheAnnotationLayer()
{
    RoleScene s;
    QModelIndex const notes = s.model.index(2, EditScene::Notes);
    // Notes row 2 is frame 3, where the image lands on the annotation layer.
    QVERIFY(s.model.setData(notes, Fixture::note(7), SceneModel::AnnotationImageRole));
    QCOMPARE(notes.data(SceneModel::AnnotationImageRole).value<QImage>(), Fixture::note(7));
    QCOMPARE(s.notes->annotationImage(3), Fixture::note(7));

    QModelIndex const ink = s.model.index(2, EditScene::Ink);
    // Refused on a stroke cell, for a value that is not an image, and under DisplayRole. The image
    // set earlier stays in place.
    QVERIFY(!s.model.setData(ink, Fixture::note(7), SceneModel::AnnotationImageRole));
    QVERIFY(!s.model.setData(notes, QStringLiteral("text"), SceneModel::AnnotationImageRole));
    QVERIFY(!s.model.setData(notes, Fixture::note(8), Qt::DisplayRole));
    QCOMPARE(s.notes->annotationImage(3), Fixture::note(7));
}

void TestSceneModel::drawingChangesArriveAsCellChanges()
{
    RoleScene s;
    QSignalSpy data(&s.model, &SceneModel::dataChanged);
    // A key drawing set at Timing frame 3 arrives as one change at row 2. Its roles list is empty,
    // meaning every role.
    s.scene.setKeyDrawing(EditScene::Timing, 3, true);
    QCOMPARE(data.count(), 1);
    QModelIndex const changed = s.model.index(2, EditScene::Timing);
    QCOMPARE(data.at(0).at(0).toModelIndex(), changed);
    QCOMPARE(data.at(0).at(1).toModelIndex(), changed);
    QVERIFY(data.at(0).at(2).value<QList<int>>().isEmpty());
    QVERIFY(changed.data(SceneModel::KeyDrawingRole).toBool());

    // One change for each reported cell, and none for cells that are gone.
    data.clear();
    // Pairs are frame, then layer: frame 1 maps to row 0 and frame 4 to row 3. Frame 30 lies past
    // Ink, and the audio layer has no sound and so no index, leaving two signals.
    emit s.scene.drawingsChanged({{1, EditScene::Ink}, {4, EditScene::Paper}, {30, EditScene::Ink},
                                  {1, EditScene::Audio}});
    QCOMPARE(data.count(), 2);
    QCOMPARE(data.at(0).at(0).toModelIndex(), s.model.index(0, EditScene::Ink));
    QCOMPARE(data.at(1).at(0).toModelIndex(), s.model.index(3, EditScene::Paper));
}

void TestSceneModel::scrubFrameChangesRefreshTheirSections_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QList<int>>("sections");

    // Frame 0 means no scrub frame, so only the other end's section changes. Going from 7 to 3
    // refreshes the old section 6 first, then 2.
    QTest::newRow("none to 5") << 0 << 5 << QList<int>{4};
    QTest::newRow("7 to 3") << 7 << 3 << QList<int>{6, 2};
    QTest::newRow("3 to 4") << 3 << 4 << QList<int>{2, 3};
    QTest::newRow("3 to 7") << 3 << 7 << QList<int>{2, 6};
    QTest::newRow("5 to none") << 5 << 0 << QList<int>{4};
}

void TestSceneModel::scrubFrameChangesRefreshTheirSections()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QList<int>, sections);

    RoleScene s;
    s.scene.setScrubFrame(from);
    QSignalSpy headers(&s.model, &SceneModel::headerDataChanged);
    s.scene.setScrubFrame(to);
    // Only the frames left and reached, not those between them.
    QList<int> refreshed;
    // Sections are gathered from each signal's first to last, so one signal over 2 to 3 and two
    // separate signals produce the same list.
    for (QVariantList const& signal : std::as_const(headers)) {
        QCOMPARE(signal.at(0).value<Qt::Orientation>(), Qt::Vertical);
        for (int section = signal.at(1).toInt(); section <= signal.at(2).toInt(); ++section)
            refreshed << section;
    }
    QCOMPARE(refreshed, sections);
    // Afterwards only section to − 1 answers true; with to = 0, no section does.
    for (int section = 0; section < s.model.rowCount(); ++section)
        QCOMPARE(s.model.headerData(section, Qt::Vertical, SceneModel::ScrubFrameRole).toBool(),
                 section == to - 1);
}

void TestSceneModel::layerOrderAndBacklightRefreshTheHeaders()
{
    RoleScene s;
    QSignalSpy headers(&s.model, &SceneModel::headerDataChanged);
    QVERIFY(s.scene.moveLayer(EditScene::Ink, 0, 2));
    QCOMPARE(headers.count(), 1);
    // Moving a layer refreshes every horizontal section, 0 to 7, the eight columns of RoleScene.
    QCOMPARE(headers.at(0), (QVariantList{QVariant::fromValue(Qt::Horizontal), 0, 7}));

    headers.clear();
    emit s.scene.backlightFramesChanged();
    QCOMPARE(headers.count(), 1);
    // A backlight change refreshes every vertical section, 0 to 8, the scene's nine rows.
    QCOMPARE(headers.at(0), (QVariantList{QVariant::fromValue(Qt::Vertical), 0, 8}));
}

void TestSceneModel::aLongerSceneChangesTheLayout()
{
    RoleScene s;
    QPersistentModelIndex const kept(s.model.index(8, EditScene::Timing));
    QSignalSpy aboutToChange(&s.model, &SceneModel::layoutAboutToBeChanged);
    QSignalSpy changed(&s.model, &SceneModel::layoutChanged);

    // Row 8 is Timing's last cell. Two holds after it lengthen the scene from nine rows to eleven,
    // and each layoutChanged is paired with a layoutAboutToBeChanged.
    QVERIFY(!s.model.addCloneDrawingsAfter(s.model.index(8, EditScene::Timing), 2).isEmpty());
    QVERIFY(!changed.isEmpty());
    QCOMPARE(aboutToChange.count(), changed.count());
    QCOMPARE(s.model.rowCount(), 11);
    // A persistent index on a cell that still exists stays valid through the change.
    QVERIFY(kept.isValid());

    // Shorter again: an index kept on a cell that no longer exists goes
    // invalid instead of pointing past the layer.
    QPersistentModelIndex const gone(s.model.index(10, EditScene::Timing));
    QVERIFY(gone.isValid());
    changed.clear();
    // Removing the two added frames from row 9 on brings the scene back to nine rows.
    s.model.removeFrames(s.model.index(9, EditScene::Timing), 2);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(s.model.rowCount(), 9);
    QVERIFY(!gone.isValid());
    QVERIFY(kept.isValid());
}

void TestSceneModel::aNewSceneResetsTheModel()
{
    RoleScene s;
    EditScene other;
    QSignalSpy reset(&s.model, &SceneModel::modelReset);
    QSignalSpy headers(&s.model, &SceneModel::headerDataChanged);
    // Setting the same scene again sends no reset.
    s.model.setScene(&s.scene);
    QCOMPARE(reset.count(), 0);

    s.model.setScene(&other.scene);
    QCOMPARE(reset.count(), 1);
    // A plain EditScene has seven columns, with no appended stroke layer.
    QCOMPARE(s.model.columnCount(), 7);
    // The old scene no longer reaches the model.
    s.scene.setLayerLinked(EditScene::Ink, true);
    QVERIFY(headers.isEmpty());
    other.scene.setLayerLinked(EditScene::Ink, true);
    QCOMPARE(headers.count(), 1);

    // A null scene resets the model to zero rows and zero columns.
    s.model.setScene(nullptr);
    QCOMPARE(reset.count(), 2);
    QCOMPARE(s.model.columnCount(), 0);
    QCOMPARE(s.model.rowCount(), 0);
}

// --- lookups -----------------------------------------------------------------

void TestSceneModel::cellsAreFoundByReferenceAndClone()
{
    RoleScene s;
    using E = EditScene;
    SceneModel& m = s.model;

    // Fixture::ref names a frame, so frame 1 is row 0 and frame 2 is row 1.
    Model::DrawingRef const a = Fixture::ref(*s.ink, 1);
    QCOMPARE(m.drawingIdentifier(m.index(0, E::Ink)), a);
    QCOMPARE(m.drawingIdentifier(m.index(1, E::Ink)), Fixture::ref(*s.ink, 2));
    // The virtual last frame and notes cells have no drawing identifier.
    QVERIFY(m.drawingIdentifier(m.index(8, E::Ink)).isNull());
    QVERIFY(m.drawingIdentifier(m.index(0, E::Notes)).isNull());

    // The original a cell shows: its own, the one before a hold, or a clone's.
    QCOMPARE(m.originalDrawingIdentifier(m.index(0, E::Ink)), a);
    QCOMPARE(m.originalDrawingIdentifier(m.index(2, E::Ink)), a);
    QCOMPARE(m.originalDrawingIdentifier(m.index(2, E::Paper)), a);
    QCOMPARE(m.originalDrawingIdentifier(m.index(5, E::Ink)), a);
    QVERIFY(m.originalDrawingIdentifier(m.index(0, E::Notes)).isNull());

    // lookupIdentifier turns a reference back into its index. An unknown drawing id on Ink gives
    // an invalid index.
    QCOMPARE(m.lookupIdentifier(Fixture::ref(*s.paper, 4)), m.index(3, E::Paper));
    QCOMPARE(m.lookupIdentifier(a), m.index(0, E::Ink));
    QVERIFY(!m.lookupIdentifier(Model::DrawingRef{s.ink->identifier(), QUuid::createUuid()}).isValid());
    // Looked up by index, Ink row 3 maps to layer item 4, again frame = row + 1.
    QCOMPARE(m.lookupLayerItem(m.index(3, E::Ink)), s.ink->layerItem(4));
    QCOMPARE(m.lookupLayerItem(Fixture::ref(*s.sketch, 1)), s.sketch->layerItem(1));
    QVERIFY(!m.lookupLayerItem(m.index(0, E::Notes)));

    // The original at Ink row 0, its distant clone at Ink row 4 and its clone on Paper at row 2,
    // in that order, whichever of them is asked. A hold such as Ink row 1 gives none.
    QList<QModelIndex> const clonesOfA{m.index(0, E::Ink), m.index(4, E::Ink), m.index(2, E::Paper)};
    QCOMPARE(m.cloneIndices(m.index(0, E::Ink)), clonesOfA);
    QCOMPARE(m.cloneIndices(m.index(2, E::Paper)), clonesOfA);
    QVERIFY(m.cloneIndices(m.index(1, E::Ink)).isEmpty());

    // A copy id made from Paper frame 4's drawing leads back to that frame's reference; a fresh
    // uuid gives a null reference.
    QUuid const copyId = s.paper->layerItem(4)->drawing->createCopyId();
    QCOMPARE(m.lookupCopyId(copyId), Fixture::ref(*s.paper, 4));
    QVERIFY(m.lookupCopyId(QUuid::createUuid()).isNull());

    // Every fixture cell stands off the pegs: the topmost layer answers
    // until its cell is put back on them.
    int layer = -1;
    QVERIFY(m.isOffPegs(3, &layer));
    QCOMPARE(layer, int(E::Ink));
    // An identity transform on Ink's frame 3 puts that cell back on the pegs, so the answer passes
    // down to Paper.
    s.scene.setOffPegsTransform(3, E::Ink, QTransform());
    QVERIFY(m.isOffPegs(3, &layer));
    QCOMPARE(layer, int(E::Paper));
}

void TestSceneModel::clipboardDataStartsAtTheEarliestIndex()
{
    RoleScene s;
    s.scene.setName(QStringLiteral("shot"));
    SceneModel& m = s.model;
    int const ref = EditScene::Ref;

    std::unique_ptr<QMimeData> const run(
        m.createMimeData(QList<QModelIndex>{m.index(3, ref), m.index(1, ref), m.index(2, ref)}));
    QVERIFY(run);
    QVERIFY(run->hasFormat(QStringLiteral("application/x-quillmere")));
    QVERIFY2(run->text().endsWith(QStringLiteral("scene shot, Layer ref, frames 2-4")),
             qPrintable(run->text()));

    // A single index gives the singular "frame 3".
    std::unique_ptr<QMimeData> const one(m.createMimeData(m.index(2, ref)));
    QVERIFY(one);
    QVERIFY2(one->text().endsWith(QStringLiteral("scene shot, Layer ref, frame 3")),
             qPrintable(one->text()));

    // No indexes, or a notes cell, give no mime data at all.
    QVERIFY(!m.createMimeData(QList<QModelIndex>{}));
    QVERIFY(!m.createMimeData(m.index(0, EditScene::Notes)));
}

// --- edit entry points -------------------------------------------------------

void TestSceneModel::editsReturnTheScenesRecordsReversed_data()
{
    QTest::addColumn<ModelEdit>("modelEdit");
    QTest::addColumn<SceneEdit>("sceneEdit");
    QTest::addColumn<int>("layer");
    QTest::addColumn<int>("row");

    using E = EditScene;
    using M = SceneModel;
    using S = Model::Scene;
    // Each case pairs a model entry point with the scene call it should match. The scene call is
    // given frame row + 1.
    auto const row = [](char const* name, ModelEdit modelEdit, SceneEdit sceneEdit, int layer,
                        int frameRow) {
        QTest::newRow(name) << modelEdit << sceneEdit << layer << frameRow;
    };
    row("blank drawing before", [](M& m, QModelIndex const& i) { return m.insertBlankDrawingAt(i); },
        [](S& s, int l, int f) { return s.addBlankDrawingBefore2(l, f); }, E::Paper, 3);
    row("hold after", [](M& m, QModelIndex const& i) { return m.addCloneDrawingAfter(i); },
        [](S& s, int l, int f) { return s.addCloneDrawingAfter2(l, f, false); }, E::Paper, 3);
    row("holds after", [](M& m, QModelIndex const& i) { return m.addCloneDrawingsAfter(i, 3); },
        [](S& s, int l, int f) { return s.addCloneDrawingsAfter2(l, f, 3); }, E::Paper, 3);
    row("blank drawing after", [](M& m, QModelIndex const& i) { return m.addBlankDrawingAfter(i); },
        [](S& s, int l, int f) { return s.addBlankDrawingAfter2(l, f); }, E::Ink, 0);
    row("removing a frame", [](M& m, QModelIndex const& i) { return m.removeFrame(i); },
        [](S& s, int l, int f) { return s.removeFrame(l, f); }, E::Paper, 3);
    // The model removes from row 1, while the scene's removeFrames is given frame row + 3, here 4.
    // The records must still match once reversed.
    row("removing frames from the first one on",
        [](M& m, QModelIndex const& i) { return m.removeFrames(i, 3); },
        [](S& s, int l, int f) { return s.removeFrames(l, f + 2, 3); }, E::Ink, 1);
}

void TestSceneModel::editsReturnTheScenesRecordsReversed()
{
    QFETCH(ModelEdit, modelEdit);
    QFETCH(SceneEdit, sceneEdit);
    QFETCH(int, layer);
    QFETCH(int, row);

    // Two scenes built alike: one edited directly, one through the model.
    EditScene direct;
    EditScene throughModel;
    // Both scenes link Ink and Paper alike, so the same edit spreads the same way in each.
    direct.scene.setLayerLinked(EditScene::Ink, true);
    direct.scene.setLayerLinked(EditScene::Paper, true);
    throughModel.scene.setLayerLinked(EditScene::Ink, true);
    throughModel.scene.setLayerLinked(EditScene::Paper, true);
    SceneModel model;
    model.setScene(&throughModel.scene);

    QList<SceneChange> const scenes = sceneEdit(direct.scene, layer, row + 1);
    QList<SceneChange> const models = modelEdit(model, model.index(row, layer));
    // At least two records are required, since a list of one reads the same reversed.
    QVERIFY(scenes.size() > 1);
    QList<SceneChange> reversed = scenes;
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(Fixture::describe(models), Fixture::describe(reversed));
}

void TestSceneModel::editsAreUndoneAndRedoneThroughTheStack_data()
{
    QTest::addColumn<ModelEdit>("edit");
    QTest::addColumn<int>("layer");
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<int>>("linked");

    using E = EditScene;
    using M = SceneModel;
    // No linked layers.
    QList<int> const alone;
    auto const row = [](char const* name, ModelEdit edit, int layer, int frameRow,
                        QList<int> linked) {
        QTest::newRow(name) << edit << layer << frameRow << linked;
    };
    row("blank drawing before a hold", [](M& m, QModelIndex const& i) { return m.insertBlankDrawingAt(i); },
        E::Ink, 2, alone);
    row("blank drawing on linked layers with notes",
        [](M& m, QModelIndex const& i) { return m.insertBlankDrawingAt(i); }, E::Ink, 1,
        {E::Ink, E::Paper, E::Notes});
    row("hold after a clone", [](M& m, QModelIndex const& i) { return m.addCloneDrawingAfter(i); },
        E::Ink, 4, alone);
    // Timing row 8 is the longest layer's last cell. Three holds lengthen the scene, so undo must
    // shorten it again.
    row("holds past the longest layer",
        [](M& m, QModelIndex const& i) { return m.addCloneDrawingsAfter(i, 3); }, E::Timing, 8, alone);
    row("blank drawing after an original with holds",
        [](M& m, QModelIndex const& i) { return m.addBlankDrawingAfter(i); }, E::Ink, 0, alone);
    row("removing an original with clones", [](M& m, QModelIndex const& i) { return m.removeFrame(i); },
        E::Ink, 0, alone);
    row("removing frames on linked layers",
        [](M& m, QModelIndex const& i) { return m.removeFrames(i, 3); }, E::Ink, 3,
        {E::Ink, E::Timing});
    // Sketch has four cells, so removing four from row 0 empties it.
    row("removing a layer's every frame", [](M& m, QModelIndex const& i) { return m.removeFrames(i, 4); },
        E::Sketch, 0, alone);
    row("hold in place of a clone",
        [](M& m, QModelIndex const& i) { return m.replaceDrawingWithHold(i, false); }, E::Paper, 2,
        alone);
    row("original in place of a hold",
        [](M& m, QModelIndex const& i) { return m.replaceDrawingWithOriginal(i, QUuid::createUuid()); },
        E::Ink, 2, alone);
    row("clone in place of an original",
        [](M& m, QModelIndex const& i) {
            // The drawing at Ink row 3 is placed as a distant clone at Timing row 2.
            return m.replaceDrawingWithDistantClone(i, m.drawingIdentifier(m.index(3, EditScene::Ink)),
                                                    false);
        },
        E::Timing, 2, alone);
    row("new drawing passing clones on",
        [](M& m, QModelIndex const& i) {
            return m.replaceDrawing(i, Fixture::namedDrawing(QStringLiteral("N")), true, false);
        },
        E::Ink, 0, alone);
}

void TestSceneModel::editsAreUndoneAndRedoneThroughTheStack()
{
    QFETCH(ModelEdit, edit);
    QFETCH(int, layer);
    QFETCH(int, row);
    QFETCH(QList<int>, linked);

    EditScene s;
    for (int const l : linked)
        s.scene.setLayerLinked(l, true);
    SceneModel model;
    model.setScene(&s.scene);
    QUndoStack* const stack = s.scene.undoStack();

    // Both snapshots are taken before the edit, to compare against after each undo.
    QStringList const before = modelState(model);
    QStringList const sceneBefore = Structure::of(s.scene);

    // The stack owns the command once pushed, and push runs the edit.
    auto* const command = new ModelEditCommand(model, row, layer, edit);
    stack->push(command);
    QVERIFY(!command->changes().isEmpty());
    QStringList const edited = modelState(model);
    // The edit must change what the model reports, or the undo comparisons below would pass
    // trivially.
    QVERIFY(edited != before);

    stack->undo();
    QCOMPARE(modelState(model), before);
    // The frame range and active cell are the commands' own to restore.
    QCOMPARE(Structure::of(s.scene).mid(1), sceneBefore.mid(1));

    // Redo runs the edit afresh and must reach the same state as the first run. A second undo then
    // checks undoing after a redo.
    stack->redo();
    QCOMPARE(modelState(model), edited);
    stack->undo();
    QCOMPARE(modelState(model), before);
}

// --- no scene ----------------------------------------------------------------

void TestSceneModel::withoutASceneEverythingIsNeutral()
{
    // A model that was never given a scene: every query answers empty, null or false.
    SceneModel model;
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 0);
    QVERIFY(!model.index(0, 0).isValid());
    QVERIFY(!model.data(model.index(0, 0), SceneModel::OriginalRole).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::DisplayRole).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical, SceneModel::ScrubFrameRole).isValid());
    QVERIFY(!model.setHeaderData(0, Qt::Horizontal, true, SceneModel::LayerLinkedRole));
    QVERIFY(!model.setHeaderData(0, Qt::Horizontal, QStringLiteral("x"), Qt::DisplayRole));
    QVERIFY(!model.frameSize().isValid());
    QVERIFY(model.thumbnail(QModelIndex(), QSize(10, 10)).isNull());
    // The layer is preset to a non-default value before isOffPegs is asked.
    int layer = 7;
    QVERIFY(!model.isOffPegs(1, &layer));
    QVERIFY(model.cloneIndices(QModelIndex()).isEmpty());
    QVERIFY(model.drawingIdentifier(QModelIndex()).isNull());
    QVERIFY(model.originalDrawingIdentifier(QModelIndex()).isNull());
    QVERIFY(!model.lookupIdentifier(Model::DrawingRef{QUuid::createUuid(), QUuid::createUuid()}).isValid());
    QVERIFY(model.lookupCopyId(QUuid::createUuid()).isNull());
    QVERIFY(!model.lookupLayerItem(QModelIndex()));
    QVERIFY(!model.createMimeData(QModelIndex()));
    QVERIFY(model.insertBlankDrawingAt(QModelIndex()).isEmpty());
    QVERIFY(model.removeFrames(QModelIndex(), 2).isEmpty());
    QVERIFY(!model.removeLastStroke(QModelIndex()));
    // Reversing a record with no scene must simply return; reaching the end of the function is the
    // check.
    model.reverseChanges({SceneChange(Model::LayerChange::RemoveFrame, 1, nullptr, 0)});
}

void TestSceneModel::refusedStrokeStaysWithTheCaller()
{
    // A scene with no layers, so index(0, 0) is invalid and no layer can take the stroke.
    Model::Scene scene;
    Model::SceneModel model;
    model.setScene(&scene);
    // No layer to take it: the stroke must not be destroyed behind the
    // caller's back, since an undo command still owns it.
    std::unique_ptr<Model::Stroke> stroke = std::make_unique<Model::SingleStroke>();
    Model::Stroke* const kept = stroke.get();
    // appendStroke answers 0 when it refuses the stroke.
    QCOMPARE(model.appendStroke(model.index(0, 0), std::move(stroke)), 0);
    // The unique_ptr still holds the same stroke, so appendStroke did not take it; the stroke is
    // freed when the pointer goes out of scope.
    QCOMPARE(stroke.get(), kept);
}

// Defines the test program's main for TestSceneModel.
QUILLMERE_TEST_MAIN(TestSceneModel)
#include "tst_scenemodel.moc"
