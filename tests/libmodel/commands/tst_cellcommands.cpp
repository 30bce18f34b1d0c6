// Commands that remove frames or change what cells show, on the real stack.
#include "CommandFixture.h"
#include "FramePicture.h"

#include "commands/ClearDrawingMakingBlank.h"
#include "commands/DeleteCloneDrawing.h"
#include "commands/DiscardDrawing.h"
#include "commands/LoseDrawingMakingHold.h"
#include "commands/MarkAsKeyDrawing.h"
#include "commands/OffPegs.h"
#include "commands/TurnCloneIntoOriginal.h"
#include "commands/UnmarkAllKeyDrawings.h"
#include "startup/Init.h"

#include <QPainter>

#include <functional>

using MakeCommand = std::function<QUndoCommand*(CommandScene&)>;
// Registering the type lets a command-making function be a QTest data column; each row's function
// builds its command only once the test function has made that row's fresh CommandScene.
Q_DECLARE_METATYPE(MakeCommand)

class TestCellCommands : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any test slot, so every CommandScene below is built on an initialised
    // model.
    void initTestCase() { Model::init(); }

    void requestsThatChangeNothing_data();
    void requestsThatChangeNothing();
    void removalsAndChanges_data();
    void removalsAndChanges();
    void discardingFirstFramesOfLinkedLayersKeepsIdentifiers();
    void discardingTheLastDrawingPastTheRange();
    void clearedDrawingKeepsItsCopyId();
    void keyDrawings();
    void offPegsTextsAndMerging();
    void editsOverManyCellsComposeTheFrameOnce_data();
    void editsOverManyCellsComposeTheFrameOnce();
};

// Each row makes a command that has nothing to do in the fixture's scene. The rows agree on Ink
// reading OHOC for frames 1 to 4 beforehand, so frame 1 is an original, 3 an original and 5 only
// the virtual frame past the end.
void TestCellCommands::requestsThatChangeNothing_data()
{
    QTest::addColumn<MakeCommand>("make");

    QTest::newRow("lose the drawing on frame 1") << MakeCommand([](CommandScene& f) -> QUndoCommand* {
        return new Commands::LoseDrawingMakingHold(&f.bundle, f.cell(CommandScene::Ink, 1));
    });
    QTest::newRow("delete a clone that is an original")
        << MakeCommand([](CommandScene& f) -> QUndoCommand* {
               return new Commands::DeleteCloneDrawing(&f.bundle, f.cell(CommandScene::Ink, 3));
           });
    QTest::newRow("discard the virtual last frame")
        << MakeCommand([](CommandScene& f) -> QUndoCommand* {
               return new Commands::DiscardDrawing(&f.bundle, f.cell(CommandScene::Ink, 5));
           });
    QTest::newRow("turn an original into an original")
        << MakeCommand([](CommandScene& f) -> QUndoCommand* {
               return new Commands::TurnCloneIntoOriginal(&f.bundle, f.cell(CommandScene::Ink, 1));
           });
    QTest::newRow("clear without a scene") << MakeCommand([](CommandScene& f) -> QUndoCommand* {
        return new Commands::ClearDrawingMakingBlank(nullptr, f.cell(CommandScene::Ink, 1));
    });
    QTest::newRow("mark a key drawing already marked")
        << MakeCommand([](CommandScene& f) -> QUndoCommand* {
               // Done inside the function, before the snapshot is taken, so this marking counts as
               // part of the state the refused command must leave alone.
               f.scene->setKeyDrawing(CommandScene::Ink, 1, true);
               return new Commands::MarkAsKeyDrawing(f.scene, true);
           });
    QTest::newRow("unmark all key drawings when there are none")
        << MakeCommand([](CommandScene& f) -> QUndoCommand* {
               return new Commands::UnmarkAllKeyDrawings(f.scene);
           });
    QTest::newRow("put on the pegs a frame that is not off them")
        << MakeCommand([](CommandScene& f) -> QUndoCommand* {
               return new Commands::OffPegs(f.scene, QTransform());
           });
}

// A refused push must leave no entry on the stack and no change anywhere in the snapshot.
void TestCellCommands::requestsThatChangeNothing()
{
    QFETCH(MakeCommand, make);

    CommandScene f;
    // The command is made before the snapshot, so any setup its function does is in "before" and
    // only the push itself is judged.
    QUndoCommand* const command = make(f);
    auto const before = f.snapshot();
    // f.push returning false means the stack did not keep the command; the count makes sure no
    // empty entry was left behind.
    QVERIFY(!f.push(command));
    QCOMPARE(f.stack->count(), 0);
    QCOMPARE(f.snapshot().lines(), before.lines());
}

// Each row gives the command's undo text, Ink's kinds after the push and the active frame after
// it. Traced from OHOC: discarding 3 and 2 leaves OC; deleting the hold in 1 to 3 leaves OOC;
// clearing the clone at 4 gives OHOO; losing the original at 3 gives OHHC.
void TestCellCommands::removalsAndChanges_data()
{
    QTest::addColumn<MakeCommand>("make");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("inkAfter");
    QTest::addColumn<int>("activeAfter");

    QTest::newRow("discard a drawing and a hold")
        << MakeCommand([](CommandScene& f) -> QUndoCommand* {
               return new Commands::DiscardDrawing(
                   &f.bundle, QList<QModelIndex>{f.cell(CommandScene::Ink, 3),
                                                 f.cell(CommandScene::Ink, 2)});
           })
        << "Discard Selected Drawings" << "OC" << 2;
    QTest::newRow("delete the hold of a selection")
        << MakeCommand([](CommandScene& f) -> QUndoCommand* {
               return new Commands::DeleteCloneDrawing(
                   &f.bundle, QList<QModelIndex>{f.cell(CommandScene::Ink, 1),
                                                 f.cell(CommandScene::Ink, 2),
                                                 f.cell(CommandScene::Ink, 3)});
           })
        << "Discard Selected Clone Drawings" << "OOC" << 2;
    QTest::newRow("clear a distant clone")
        << MakeCommand([](CommandScene& f) -> QUndoCommand* {
               return new Commands::ClearDrawingMakingBlank(&f.bundle, f.cell(CommandScene::Ink, 4));
           })
        << "Clear Drawing" << "OHOO" << 1;
    QTest::newRow("turn a hold and a clone into originals")
        << MakeCommand([](CommandScene& f) -> QUndoCommand* {
               return new Commands::TurnCloneIntoOriginal(
                   &f.bundle, QList<QModelIndex>{f.cell(CommandScene::Ink, 2),
                                                 f.cell(CommandScene::Ink, 3),
                                                 f.cell(CommandScene::Ink, 4)});
           })
        << "Turn Selected Clones into Originals" << "OOOO" << 1;
    QTest::newRow("lose a drawing into a hold")
        << MakeCommand([](CommandScene& f) -> QUndoCommand* {
               return new Commands::LoseDrawingMakingHold(&f.bundle, f.cell(CommandScene::Ink, 3));
           })
        << "Lose Drawing" << "OHHC" << 1;
}

void TestCellCommands::removalsAndChanges()
{
    QFETCH(MakeCommand, make);
    QFETCH(QString, text);
    QFETCH(QString, inkAfter);
    QFETCH(int, activeAfter);

    CommandScene f;
    QUndoCommand* const command = make(f);
    // The text is read before the push, so it comes from the command's setup, not from what redo
    // did.
    QCOMPARE(command->text(), text);
    auto const before = f.snapshot();
    QVERIFY(f.push(command));
    QCOMPARE(f.kinds(CommandScene::Ink), inkAfter);
    QCOMPARE(f.scene->activeFrame(), activeAfter);
    auto const after = f.snapshot();
    // Checked on top of the kinds and the active frame, using the snapshots taken before and after
    // the push.
    WALK_AND_COMPARE(f, before, after);
}

// With both layers linked, discarding Ink's first drawing also takes Paper's, yet undo and redo
// must give back identical snapshot lines, identifiers included.
void TestCellCommands::discardingFirstFramesOfLinkedLayersKeepsIdentifiers()
{
    CommandScene f;
    f.scene->setLayerLinked(CommandScene::Ink, true);
    f.scene->setLayerLinked(CommandScene::Paper, true);
    auto const before = f.snapshot();
    // A has a distant clone on Paper; Paper's own first drawing goes too.
    QVERIFY(f.push(new Commands::DiscardDrawing(&f.bundle, f.cell(CommandScene::Ink, 1))));
    QCOMPARE(f.kinds(CommandScene::Ink), QStringLiteral("OOC"));
    auto const after = f.snapshot();
    // Three rounds, not one, so a second or third undo must restore exactly what the first one
    // did.
    for (int cycle = 0; cycle < 3; ++cycle) {
        f.undo();
        QCOMPARE(f.snapshot().lines(), before.lines());
        f.redo();
        QCOMPARE(f.snapshot().lines(), after.lines());
    }
}

void TestCellCommands::discardingTheLastDrawingPastTheRange()
{
    CommandScene f;
    // The range ends before frame 4, so the frame after the discarded one falls outside it.
    f.scene->setFrameRange(1, 2, 1, CommandScene::Ink);
    QVERIFY(f.push(new Commands::DiscardDrawing(&f.bundle, f.cell(CommandScene::Ink, 4))));
    // The frame after the discarded one lies past the range's end: the
    // layer's virtual last frame becomes active.
    QCOMPARE(f.scene->activeFrame(), f.scene->virtualLayerLength(CommandScene::Ink));
    QCOMPARE(f.scene->activeLayerIdx(), int(CommandScene::Ink));
}

// Clearing frame 3 leaves a blank drawing with no strokes; a copy id made on that blank must be
// the one redo brings back, round after round.
void TestCellCommands::clearedDrawingKeepsItsCopyId()
{
    CommandScene f;
    QVERIFY(f.push(new Commands::ClearDrawingMakingBlank(&f.bundle, f.cell(CommandScene::Ink, 3))));
    auto const blank = [&f]() {
        return f.model->lookupLayerItem(f.cell(CommandScene::Ink, 3))->drawing;
    };
    QCOMPARE(f.strokes(CommandScene::Ink, 3), 0);
    // Created after the first push and never again, so each redo has to restore this same id
    // rather than make a new one.
    QUuid const copied = blank()->createCopyId();
    for (int cycle = 0; cycle < 2; ++cycle) {
        f.undo();
        QCOMPARE(f.strokes(CommandScene::Ink, 3), 1);
        f.redo();
        QCOMPARE(blank()->currentCopyId(), copied);
    }
}

// Marking acts on the active cell, so each mark is pushed after activating the cell it is meant
// for.
void TestCellCommands::keyDrawings()
{
    CommandScene f;
    f.activate(CommandScene::Ink, 3);
    auto* mark = new Commands::MarkAsKeyDrawing(f.scene, true);
    QCOMPARE(mark->text(), QStringLiteral("Mark as Key Drawing"));
    QVERIFY(f.push(mark));
    f.activate(CommandScene::Paper, 1);
    QVERIFY(f.push(new Commands::MarkAsKeyDrawing(f.scene, true)));
    // Checked after the Paper mark, so the second command did not undo the first.
    QVERIFY(f.scene->isKeyDrawing(CommandScene::Ink, 3));

    QVERIFY(f.push(new Commands::UnmarkAllKeyDrawings(f.scene)));
    QVERIFY(!f.scene->isKeyDrawing(CommandScene::Ink, 3));
    QVERIFY(!f.scene->isKeyDrawing(CommandScene::Paper, 1));
    // One undo brings back both marks, so unmark-all is a single entry covering every key drawing
    // it removed.
    f.undo();
    QVERIFY(f.scene->isKeyDrawing(CommandScene::Ink, 3));
    QVERIFY(f.scene->isKeyDrawing(CommandScene::Paper, 1));

    // Paper frame 1 is still active, so this unmark touches it alone.
    auto* unmark = new Commands::MarkAsKeyDrawing(f.scene, false);
    QCOMPARE(unmark->text(), QStringLiteral("Unmark as Key Drawing"));
    QVERIFY(f.push(unmark));
    QVERIFY(!f.scene->isKeyDrawing(CommandScene::Paper, 1));
    f.undo();
    QVERIFY(f.scene->isKeyDrawing(CommandScene::Paper, 1));
}

// Off-peg moves of the same frame merge into one stack entry, and one that lands back on the pegs
// removes that entry.
void TestCellCommands::offPegsTextsAndMerging()
{
    CommandScene f;
    f.activate(CommandScene::Paper, 2);
    auto* off = new Commands::OffPegs(f.scene, QTransform::fromTranslate(5, 0));
    QCOMPARE(off->text(), QStringLiteral("Take Frame Off the Pegs"));
    QVERIFY(f.push(off));
    QCOMPARE(f.scene->offPegsTransform(2, int(CommandScene::Paper)), QTransform::fromTranslate(5, 0));

    // Its return value goes unchecked: it merges into the entry above, and the count of 1 is what
    // shows it.
    f.push(new Commands::OffPegs(f.scene, QTransform::fromTranslate(9, 3)));
    QCOMPARE(f.stack->count(), 1);
    QCOMPARE(f.scene->offPegsTransform(2, int(CommandScene::Paper)), QTransform::fromTranslate(9, 3));
    // Undoing the merged entry puts frame 2 back on the pegs entirely, not just back at the first
    // move.
    f.undo();
    QVERIFY(!f.scene->isOffPegs(2));
    f.redo();

    auto* on = new Commands::OffPegs(f.scene, QTransform());
    QCOMPARE(on->text(), QStringLiteral("Put Frame On the Pegs"));
    // Back exactly onto the pegs: the merged entry goes.
    f.push(on);
    QCOMPARE(f.stack->count(), 0);
    QVERIFY(!f.scene->isOffPegs(2));
}

// Clearing works on a layer of all distinct drawings; discarding works on a layer whose frames in
// between hold clones.
void TestCellCommands::editsOverManyCellsComposeTheFrameOnce_data()
{
    QTest::addColumn<bool>("clear");
    QTest::newRow("clear the drawings") << true;
    QTest::newRow("discard the clones") << false;
}

void TestCellCommands::editsOverManyCellsComposeTheFrameOnce()
{
    QFETCH(bool, clear);
    // Every composite of the active frame draws the layer once, logged;
    // the scene composes when it is drawn, once however many cells changed.
    QStringList log;
    // Built directly rather than through CommandScene, so the logging layer is the scene's only
    // layer.
    Model::KWScene bundle;
    Model::Scene* scene = bundle.scene();
    auto layer = std::make_shared<FixtureDrawLayer>(QStringLiteral("L"), &log);
    Fixture::build(*layer, clear ? QStringLiteral("ABCDEFGHIJKLMNOP")
                                 : QStringLiteral("A...............B"));
    scene->addLayer(layer, 0);
    scene->setFrameRange(1, layer->length(), 1, 0);
    QList<QModelIndex> cells;
    // Frames 2 to 16, fifteen cells in all, as rows frame - 1 of column 0.
    for (int frame = 2; frame <= 16; ++frame)
        cells << bundle.sceneModel()->index(frame - 1, 0);
    QString const before = Fixture::describe(*layer);
    auto const draw = [scene] {
        QImage image(scene->frameSize(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        TestSupport::displayOf(*scene).draw(&painter, QRect(QPoint(), image.size()));
    };
    // Drawn once before the edit, so the edit is judged against a frame already composed, and the
    // log is cleared afterwards.
    draw();

    log.clear();
    QUndoCommand* const command =
        clear ? static_cast<QUndoCommand*>(new Commands::ClearDrawingMakingBlank(&bundle, cells))
              : new Commands::DeleteCloneDrawing(&bundle, cells);
    // Pushed straight onto the scene's stack; the count of 1 shows the fifteen cell edits make a
    // single entry.
    scene->undoStack()->push(command);
    QCOMPARE(scene->undoStack()->count(), 1);
    QVERIFY(Fixture::describe(*layer) != before);
    draw();
    // One logged draw for fifteen changed cells: the frame was composed once, at drawing time, not
    // once per cell.
    QCOMPARE(log.size(), 1);

    log.clear();
    scene->undoStack()->undo();
    QCOMPARE(Fixture::describe(*layer), before);
    draw();
    // Undo and redo are each held to the same single composite.
    QCOMPARE(log.size(), 1);
    log.clear();
    scene->undoStack()->redo();
    draw();
    QCOMPARE(log.size(), 1);
}

QUILLMERE_TEST_MAIN(TestCellCommands)

#include "tst_cellcommands.moc"
