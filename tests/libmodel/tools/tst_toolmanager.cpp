/*
 * Qt Test cases for ToolManager. Each case builds a manager, calls init(), drives it through tool
 * selection, pen and eraser type swaps, preset save, load and reset, size-range steps, and zoom
 * and device pixel ratio changes. Results are checked through signal spies, the manager's getters
 * and the QSettings store, which is read directly under "Preferences/Tools". init() runs before
 * every case and clears the store and the static zoom, pixel ratio and cursors, so no case sees
 * another's state. The only exception is the cursor type, which initTestCase sets once.
 */
#include "TestSupport.h"

#include "settings/Settings.h"
#include "tools/Cursor.h"
#include "tools/EraserTool.h"
#include "tools/PenTool.h"
#include "tools/ScrubbingTool.h"
#include "tools/ToolManager.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStringList>

#include <cmath>
#include <limits>
#include <memory>

using Model::DrawingTool;
using Model::Tool;
using Model::ToolManager;

namespace {

// Four percentages in the order size min, size max, opacity min, opacity max, so a live tool and
// the store can be checked by one macro.
struct Ranges
{
    double sizeMin;
    double sizeMax;
    double opacityMin;
    double opacityMax;
};

// Takes the four percent getters of a live tool, in the order of Ranges.
Ranges rangesOf(const DrawingTool* tool)
{
    return {tool->sizeMinPercent(), tool->sizeMaxPercent(), tool->opacityMinPercent(),
            tool->opacityMaxPercent()};
}

// The stored ranges of a tool and preset, read straight from the store;
// NaN where a key is missing.
Ranges storedRanges(const QString& toolName, const QString& presetGroup = QString())
{
    // The group path is built from the tool name and an optional preset. For example, "Marker"
    // with "Preset3" reads keys under "Preferences/Tools/Marker/Preset3/", and "Marker" alone
    // reads "Preferences/Tools/Marker/".
    QSettings settings;
    QString group = QStringLiteral("Preferences/Tools/") + toolName + QLatin1Char('/');
    if (!presetGroup.isEmpty())
        group += presetGroup + QLatin1Char('/');
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto read = [&](const char* key) {
        const QVariant value = settings.value(group + QLatin1String(key));
        // A missing key yields NaN rather than 0, so a stored zero can be told from a key that was
        // never written. NaN never compares equal, so callers test for it with std::isnan.
        return value.isValid() ? value.toDouble() : nan;
    };
    return {read("SizeRangeLowerPercent"), read("SizeRangeUpperPercent"),
            read("OpacityRangeLowerPercent"), read("OpacityRangeUpperPercent")};
}

// allKeys() is recursive, so preset subgroups count too. An empty list means the manager wrote
// nothing at all under the tools group.
QStringList toolKeys()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Preferences/Tools"));
    return settings.allKeys();
}

// Converting both cursors to one pixel format lets two cursors be compared pixel by pixel,
// whatever format their pixmaps came in.
QImage imageOf(const QCursor& cursor)
{
    return cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// The actual value is evaluated once into r_, and each expected value is cast to double, so
// integer literals such as 100 match QCOMPARE's double overload. A failing QCOMPARE returns from
// the test function, so later fields are not checked. do/while(false) makes the macro a single
// statement.
#define COMPARE_RANGES(actual, expectedSizeMin, expectedSizeMax, expectedOpacityMin,           \
                       expectedOpacityMax)                                                     \
    do {                                                                                       \
        const Ranges r_ = (actual);                                                            \
        QCOMPARE(r_.sizeMin, double(expectedSizeMin));                                         \
        QCOMPARE(r_.sizeMax, double(expectedSizeMax));                                         \
        QCOMPARE(r_.opacityMin, double(expectedOpacityMin));                                   \
        QCOMPARE(r_.opacityMax, double(expectedOpacityMax));                                   \
    } while (false)

// QTest runs the private slots in declared order and calls init() before each one. Each _data slot
// supplies the rows for the slot of the same name.
class TestToolManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void freshStoreGivesBuiltInRangesAndWritesNothing_data();
    void freshStoreGivesBuiltInRangesAndWritesNothing();
    void toolsByType();
    void scribbleTools();

    void settingTheCurrentToolAnnouncesChanges();
    void lastToolsFollowTheirSets_data();
    void lastToolsFollowTheirSets();
    void scrubbingAnnouncesNoCursor();
    void setLastDrawingToolOnlyBetweenDrawings();
    void toggleDrawErase();

    void penTypeSwapReplacesTheCurrentPenInPlace();
    void eraserTypeSwapReplacesTheCurrentEraser();
    void swapWhileAnotherToolIsCurrent();

    void rangesOfTheCurrentDrawingToolAreWrittenAtOnce();
    void presetsRoundTripThroughTheSettingsFile();
    void presetWithoutItsOwnGroupReadsTheDefaultKeys();
    void resetWritesEveryPresetWithBuiltInValues();

    void sizeStepsShrinkAndGrow_data();
    void sizeStepsShrinkAndGrow();
    void sizeStepsShowOneOverrideCursorForHalfASecond();

    void zoomAndDevicePixelRatioRepaintCursors();
};

void TestToolManager::initTestCase()
{
    // Set once for the whole run, not in init(). The cursor size checks further down expect
    // cursors that follow the tool size.
    Model::Settings::instance()->setDrawCursorType(KW::DrawCursorType::AdaptToSize);
}

void TestToolManager::init()
{
    // The store is emptied first, so every manager created in a case starts from built-in values.
    TestSupport::clearSettings();
    // m_zoomLevel is static and shared by every tool, and two cases change it, so it is put back
    // here.
    Tool::m_zoomLevel = 1.0;
    // The pixel ratio is set before initStaticCursors(), so the static cursors are painted at 1.0
    // again after the pixel-ratio case changed it to 2.0.
    Model::Cursor::setDevicePixelRatio(1.0);
    Model::Cursor::initStaticCursors();
}

void TestToolManager::freshStoreGivesBuiltInRangesAndWritesNothing_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<double>("sizeLower");
    QTest::addColumn<double>("sizeUpper");
    QTest::addColumn<double>("opacityLower");
    QTest::addColumn<double>("opacityUpper");
    QTest::addColumn<double>("sizeMin");
    QTest::addColumn<double>("sizeMax");
    QTest::addColumn<double>("opacityMin");
    QTest::addColumn<double>("opacityMax");

    // The first four numbers in each row are the tool's absolute lower and upper limits for size
    // and opacity. The last four are the built-in percentages within those limits.
    QTest::newRow("Pencil") << "Pencil" << 0.5 << 45.0 << 0.0 << 0.75 << 5.0 << 12.31 << 2.0
                            << 56.0;
    QTest::newRow("Marker") << "Marker" << 0.5 << 90.0 << 0.1 << 1.0 << 2.33 << 4.33 << 5.0
                            << 80.0;
    QTest::newRow("Brush") << "Brush" << 0.5 << 180.0 << 0.5 << 1.0 << 0.0 << 6.67 << 100.0
                           << 100.0;
    QTest::newRow("KneadedEraser") << "KneadedEraser" << 10.0 << 135.0 << 0.0 << 0.75 << 0.0
                                   << 24.1 << 10.0 << 100.0;
    QTest::newRow("RubberEraser") << "RubberEraser" << 0.5 << 90.0 << 0.25 << 1.0 << 1.67
                                  << 22.05 << 100.0 << 100.0;
    QTest::newRow("VinylEraser") << "VinylEraser" << 30.0 << 180.0 << 0.5 << 1.0 << 5.0 << 47.18
                                 << 100.0 << 100.0;
}

void TestToolManager::freshStoreGivesBuiltInRangesAndWritesNothing()
{
    QFETCH(QString, tool);
    QFETCH(double, sizeLower);
    QFETCH(double, sizeUpper);
    QFETCH(double, opacityLower);
    QFETCH(double, opacityUpper);
    QFETCH(double, sizeMin);
    QFETCH(double, sizeMax);
    QFETCH(double, opacityMin);
    QFETCH(double, opacityMax);

    ToolManager manager;
    manager.init();
    const DrawingTool* drawingTool = nullptr;
    // Searches the three pen types and the three eraser types, 0 to 2, for the tool whose settings
    // name matches the row. The QVERIFY below catches a name that matched nothing.
    for (int i = 0; i < 3; ++i) {
        if (manager.penTool(Tool::PenType(i))->settingsName() == tool)
            drawingTool = manager.penTool(Tool::PenType(i));
        if (manager.eraserTool(Tool::EraserType(i))->settingsName() == tool)
            drawingTool = manager.eraserTool(Tool::EraserType(i));
    }
    QVERIFY(drawingTool);
    QCOMPARE(drawingTool->parent(), &manager);
    QCOMPARE(drawingTool->sizeLowerLimit(), sizeLower);
    QCOMPARE(drawingTool->sizeUpperLimit(), sizeUpper);
    QCOMPARE(drawingTool->opacityLowerLimit(), opacityLower);
    QCOMPARE(drawingTool->opacityUpperLimit(), opacityUpper);
    COMPARE_RANGES(rangesOf(drawingTool), sizeMin, sizeMax, opacityMin, opacityMax);

    // The built-in ranges come from code, so reading them must not create any key. A new manager
    // also has no current tool and starts with the Pencil pen and the Rubber eraser.
    QVERIFY(toolKeys().isEmpty());
    QCOMPARE(manager.currentToolType(), Tool::NoTool);
    QCOMPARE(manager.currentToolState(), Tool::Usable);
    QCOMPARE(manager.currentPenToolType(), Tool::Pencil);
    QCOMPARE(manager.currentEraserToolType(), Tool::Rubber);
}

void TestToolManager::toolsByType()
{
    ToolManager manager;
    manager.init();
    // Draw and Erase resolve to the current pen and the current eraser, which are the defaults
    // here.
    QCOMPARE(manager.tool(Tool::Draw), manager.penTool(Tool::Pencil));
    QCOMPARE(manager.tool(Tool::Erase), manager.eraserTool(Tool::Rubber));
    // The loop relies on the types from Hand to PenAdjustment being contiguous in the enum. Each
    // of them must have a tool whose type() matches and which the manager owns.
    for (int type = Tool::Hand; type <= Tool::PenAdjustment; ++type) {
        Tool* tool = manager.tool(Tool::Type(type));
        QVERIFY(tool);
        QCOMPARE(int(tool->type()), type);
        QCOMPARE(tool->parent(), &manager);
    }
    QCOMPARE(manager.tool(Tool::NoTool), nullptr);

    // ignoreMessage also fails the case if the warning is not emitted. This pins down the fallback
    // branch for a value outside the listed types.
    QTest::ignoreMessage(QtWarningMsg, "Tool *Model::ToolManager::tool(Tool::Type) const It "
                                       "seems a new tool added but not listed here");
    QCOMPARE(manager.tool(Tool::Type(40)), nullptr);

    // An unknown type leaves no current tool behind.
    QTest::ignoreMessage(QtWarningMsg, "Tool *Model::ToolManager::tool(Tool::Type) const It "
                                       "seems a new tool added but not listed here");
    // Each ignoreMessage absorbs one message, so the second lookup, made inside setCurrentTool,
    // needs its own.
    manager.setCurrentTool(Tool::Type(40), Tool::Usable);
    QCOMPARE(manager.currentToolType(), Tool::NoTool);
    QVERIFY(!manager.isDrawingTool());
}

void TestToolManager::scribbleTools()
{
    ToolManager manager;
    manager.init();
    // The scribble tools are separate instances, not the pen and eraser returned by penTool() and
    // eraserTool(): a Marker pen and a Rubber eraser with the fixed widths and opacities checked
    // below. qobject_cast yields null for the wrong class, which the QVERIFYs catch.
    auto* pen = qobject_cast<Model::PenTool*>(manager.scribbleTool(Tool::Draw));
    auto* eraser = qobject_cast<Model::EraserTool*>(manager.scribbleTool(Tool::Erase));
    QVERIFY(pen);
    QVERIFY(eraser);
    QCOMPARE(pen->penType(), Tool::Marker);
    QVERIFY(pen != manager.penTool(Tool::Marker));
    QCOMPARE(eraser->eraserType(), Tool::Rubber);
    QVERIFY(eraser != manager.eraserTool(Tool::Rubber));
    QCOMPARE(pen->minimumWidth(), 1.5);
    QCOMPARE(pen->widthRange(), 1.5);
    QCOMPARE(pen->minimumOpacity(), 0.1);
    QCOMPARE(pen->opacityRange(), 0.9);
    QCOMPARE(eraser->minimumWidth(), 5.0);
    QCOMPARE(eraser->widthRange(), 10.0);
    QCOMPARE(eraser->minimumOpacity(), 1.0);
    QCOMPARE(eraser->opacityRange(), 0.0);

    QTest::ignoreMessage(QtWarningMsg, "Tool *Model::ToolManager::scribbleTool(Tool::Type) const "
                                       "scribbleTool() should always be a DrawingTool");
    // A type that is not a drawing type yields nullptr and a warning instead of a cast.
    QCOMPARE(manager.scribbleTool(Tool::Hand), nullptr);

    // The annotation tools are never stored.
    pen->setSizeRangePercent(10.0, 20.0);
    // A range change on a scribble tool leaves the store untouched.
    QVERIFY(toolKeys().isEmpty());
}

void TestToolManager::settingTheCurrentToolAnnouncesChanges()
{
    ToolManager manager;
    manager.init();
    QSignalSpy typeSpy(&manager, &ToolManager::currentToolTypeChanged);
    QSignalSpy cursorSpy(&manager, &ToolManager::cursorChanged);

    // No tool and a request for none: nothing at all.
    manager.setCurrentTool(Tool::NoTool, Tool::Usable);
    // Asking for no tool while no tool is current emits nothing.
    QCOMPARE(typeSpy.count(), 0);

    manager.setCurrentTool(Tool::Draw, Tool::Usable);
    // Repeating the same type and state emits nothing more, so the count stays at one. The
    // signal's arguments are the new type and then the previous one.
    manager.setCurrentTool(Tool::Draw, Tool::Usable);
    QCOMPARE(typeSpy.count(), 1);
    QCOMPARE(typeSpy.at(0).at(0).value<Tool::Type>(), Tool::Draw);
    QCOMPARE(typeSpy.at(0).at(1).value<Tool::Type>(), Tool::NoTool);
    QCOMPARE(cursorSpy.count(), 1);
    // The pen's cursor is a painted bitmap, not a standard shape.
    QCOMPARE(cursorSpy.at(0).at(0).value<QCursor>().shape(), Qt::BitmapCursor);

    // A new state for the same type still emits a type change, with current and previous both
    // Draw. The cursor becomes the static forbidden cursor.
    manager.setCurrentTool(Tool::Draw, Tool::Forbidden);
    QCOMPARE(typeSpy.count(), 2);
    QCOMPARE(typeSpy.at(1).at(0).value<Tool::Type>(), Tool::Draw);
    QCOMPARE(typeSpy.at(1).at(1).value<Tool::Type>(), Tool::Draw);
    QCOMPARE(manager.currentToolState(), Tool::Forbidden);
    QVERIFY(cursorSpy.last().at(0).value<QCursor>() == Model::Cursor::m_cursorForbidden);
    QVERIFY(manager.cursor() == Model::Cursor::m_cursorForbidden);
    // The cursor and the current type are also readable as properties, which must agree with the
    // getters.
    QVERIFY(manager.property("cursor").value<QCursor>() == Model::Cursor::m_cursorForbidden);
    QCOMPARE(manager.property("currentToolType").value<Tool::Type>(), Tool::Draw);

    manager.setCurrentTool(Tool::NoTool, Tool::Usable);
    QCOMPARE(typeSpy.count(), 3);
    QCOMPARE(typeSpy.last().at(1).value<Tool::Type>(), Tool::Draw);
    QCOMPARE(manager.currentToolType(), Tool::NoTool);
    // With no tool current, the manager falls back to the standard arrow cursor.
    QCOMPARE(manager.cursor().shape(), Qt::ArrowCursor);

    // Cursor changes of a tool that is no longer current are not forwarded.
    const int cursorsSoFar = cursorSpy.count();
    manager.penTool(Tool::Pencil)->setSizeRangePercent(1.0, 2.0);
    QCOMPARE(cursorSpy.count(), cursorsSoFar);
    // The one extra cursor signal comes from making Hand current. The pencil's second range change
    // adds none, because the pencil is not current.
    manager.setCurrentTool(Tool::Hand, Tool::Usable);
    manager.penTool(Tool::Pencil)->setSizeRangePercent(3.0, 4.0);
    QCOMPARE(cursorSpy.count(), cursorsSoFar + 1);
}

void TestToolManager::lastToolsFollowTheirSets_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("lastDrawing");
    QTest::addColumn<int>("lastPrimary");
    QTest::addColumn<int>("lastUndo");

    // Starting from Draw: all three are Draw.
    QTest::newRow("Lasso") << int(Tool::Lasso) << 0 << int(Tool::Lasso) << 0;
    QTest::newRow("Cutter") << int(Tool::Cutter) << 0 << int(Tool::Cutter) << 0;
    QTest::newRow("FloatingSelection") << int(Tool::FloatingSelection) << 0
                                       << int(Tool::FloatingSelection)
                                       << int(Tool::FloatingSelection);
    QTest::newRow("Hand") << int(Tool::Hand) << 0 << 0 << 0;
    QTest::newRow("ZPR") << int(Tool::ZPR) << 0 << 0 << 0;
    QTest::newRow("PenAdjustment") << int(Tool::PenAdjustment) << 0 << 0 << 0;
    QTest::newRow("Erase") << int(Tool::Erase) << int(Tool::Erase) << int(Tool::Erase)
                           << int(Tool::Erase);
}

void TestToolManager::lastToolsFollowTheirSets()
{
    QFETCH(int, type);
    QFETCH(int, lastDrawing);
    QFETCH(int, lastPrimary);
    QFETCH(int, lastUndo);

    ToolManager manager;
    manager.init();
    // Before any drawing tool has been current, there is no last drawing tool and the getter
    // returns nullptr.
    QCOMPARE(manager.lastDrawingToolType(), Tool::NoTool);
    QCOMPARE(manager.lastDrawingTool(), nullptr);
    manager.setCurrentTool(Tool::Draw, Tool::Usable);
    manager.setCurrentTool(Tool::Type(type), Tool::Usable);
    QCOMPARE(int(manager.currentToolType()), type);
    QCOMPARE(int(manager.lastDrawingToolType()), lastDrawing);
    QCOMPARE(int(manager.lastPrimaryToolType()), lastPrimary);
    QCOMPARE(int(manager.lastUndoToolType()), lastUndo);
    // Expected last tool: Erase maps to the default Rubber eraser, and anything else here maps to
    // the default Pencil, which Draw chose first.
    DrawingTool* const expectedLast = lastDrawing == Tool::Erase
                                          ? static_cast<DrawingTool*>(manager.eraserTool(Tool::Rubber))
                                          : manager.penTool(Tool::Pencil);
    QCOMPARE(manager.lastDrawingTool(), expectedLast);
    // The manager's predicates must agree with Tool's static ones for the current type.
    QCOMPARE(manager.isPrimaryTool(), Tool::isPrimaryType(Tool::Type(type)));
    QCOMPARE(manager.isUndoTool(), Tool::isUndoType(Tool::Type(type)));
    QCOMPARE(manager.isLassoingTool(), Tool::isLassoingType(Tool::Type(type)));
    QCOMPARE(manager.isDrawingTool(), Tool::isDrawingType(Tool::Type(type)));
}

void TestToolManager::scrubbingAnnouncesNoCursor()
{
    ToolManager manager;
    manager.init();
    QSignalSpy cursorSpy(&manager, &ToolManager::cursorChanged);
    QSignalSpy typeSpy(&manager, &ToolManager::currentToolTypeChanged);
    manager.setCurrentTool(Tool::Scrubbing, Tool::Usable);
    QCOMPARE(typeSpy.count(), 1);
    // The scrubbing tool announces its type but no cursor.
    QCOMPARE(cursorSpy.count(), 0);
    manager.setCurrentTool(Tool::Lasso, Tool::LayerNotVisible);
    // A Lasso on a hidden layer shows the layer-not-visible cursor in place of the lasso's own.
    QCOMPARE(cursorSpy.count(), 1);
    QVERIFY(cursorSpy.at(0).at(0).value<QCursor>() == Model::Cursor::m_cursorLayerNotVisible);
}

void TestToolManager::setLastDrawingToolOnlyBetweenDrawings()
{
    ToolManager manager;
    manager.init();
    manager.setCurrentTool(Tool::Hand, Tool::Usable);
    // While a tool that is not a drawing tool is current, Erase is accepted as the last drawing
    // tool.
    manager.setLastDrawingTool(Tool::Erase);
    QCOMPARE(manager.lastDrawingToolType(), Tool::Erase);
    QCOMPARE(manager.lastDrawingTool(), manager.eraserTool(Tool::Rubber));
    // A type that is not a drawing type is ignored, and Erase stays the last drawing tool.
    manager.setLastDrawingTool(Tool::Lasso);
    QCOMPARE(manager.lastDrawingToolType(), Tool::Erase);

    manager.setCurrentTool(Tool::Draw, Tool::Usable);
    // While a drawing tool is current, the call is ignored, so the last type stays Draw.
    manager.setLastDrawingTool(Tool::Erase);
    QCOMPARE(manager.lastDrawingToolType(), Tool::Draw);
}

void TestToolManager::toggleDrawErase()
{
    ToolManager manager;
    manager.init();
    // With no current tool, toggling does nothing.
    manager.toggleDrawErase();
    QCOMPARE(manager.currentToolType(), Tool::NoTool);

    manager.setCurrentTool(Tool::Draw, Tool::Forbidden);
    // Draw toggles to Erase with the state reset to Usable, whatever state Draw had.
    manager.toggleDrawErase();
    QCOMPARE(manager.currentToolType(), Tool::Erase);
    QCOMPARE(manager.currentToolState(), Tool::Usable);
    manager.toggleDrawErase();
    QCOMPARE(manager.currentToolType(), Tool::Draw);

    manager.setCurrentTool(Tool::Zoom, Tool::Usable);
    // A current tool that is not a drawing tool is left in place.
    manager.toggleDrawErase();
    QCOMPARE(manager.currentToolType(), Tool::Zoom);
}

void TestToolManager::penTypeSwapReplacesTheCurrentPenInPlace()
{
    ToolManager manager;
    manager.init();
    manager.setCurrentTool(Tool::Draw, Tool::LayerOpacityZero);

    QStringList order;
    connect(&manager, &ToolManager::cursorChanged, this, [&] { order << "cursor"; });
    connect(&manager, &ToolManager::currentToolTypeChanged, this,
            [&](Tool::Type current, Tool::Type previous) {
                order << QStringLiteral("type %1 %2").arg(current).arg(previous);
            });
    connect(&manager, &ToolManager::currentPenToolTypeChanged, this,
            [&](Tool::PenType current, Tool::PenType previous) {
                order << QStringLiteral("pen %1 %2").arg(current).arg(previous);
            });

    manager.setCurrentPenToolType(Tool::Brush);
    // Order of signals: first the cursor, then the type change with Draw as both current and
    // previous ("type 0 0"), then the pen change from Pencil (0) to Brush (2).
    QCOMPARE(order, QStringList({"cursor", "type 0 0", "pen 2 0"}));
    QCOMPARE(manager.currentPenToolType(), Tool::Brush);
    QCOMPARE(manager.tool(Tool::Draw), manager.penTool(Tool::Brush));
    // The state describes the active layer, so the new pen takes it over.
    QCOMPARE(manager.currentToolState(), Tool::LayerOpacityZero);
    QVERIFY(manager.cursor() == Model::Cursor::m_cursorLayerOpacityZero);

    // The new pen is connected: its range changes are stored, the old pen's not.
    manager.penTool(Tool::Brush)->setSizeRangePercent(10.0, 20.0);
    manager.penTool(Tool::Pencil)->setSizeRangePercent(30.0, 40.0);
    QCOMPARE(storedRanges("Brush").sizeMax, 20.0);
    QVERIFY(std::isnan(storedRanges("Pencil").sizeMax));

    // The same type again: only the pen signal.
    order.clear();
    manager.setCurrentPenToolType(Tool::Brush);
    // Choosing the current pen type again still emits the pen signal, with equal arguments, but no
    // cursor or type change.
    QCOMPARE(order, QStringList({"pen 2 2"}));

    // A type that names no pen changes nothing.
    order.clear();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no pen of type"));
    // 3 is past the three pen types. A warning is logged, nothing is emitted, and Draw still
    // resolves to Brush.
    manager.setCurrentPenToolType(Tool::PenType(3));
    QVERIFY(order.isEmpty());
    QCOMPARE(manager.tool(Tool::Draw), manager.penTool(Tool::Brush));
}

void TestToolManager::eraserTypeSwapReplacesTheCurrentEraser()
{
    ToolManager manager;
    manager.init();
    manager.setCurrentTool(Tool::Erase, Tool::Usable);
    QSignalSpy typeSpy(&manager, &ToolManager::currentToolTypeChanged);
    QSignalSpy cursorSpy(&manager, &ToolManager::cursorChanged);
    QSignalSpy penSpy(&manager, &ToolManager::currentPenToolTypeChanged);

    manager.setCurrentEraserToolType(Tool::Vinyl);
    QCOMPARE(manager.tool(Tool::Erase), manager.eraserTool(Tool::Vinyl));
    QCOMPARE(manager.currentEraserToolType(), Tool::Vinyl);
    // An eraser swap while Erase is current emits one type change (Erase to Erase) and one cursor
    // change, and no pen signal.
    QCOMPARE(typeSpy.count(), 1);
    QCOMPARE(typeSpy.at(0).at(0).value<Tool::Type>(), Tool::Erase);
    QCOMPARE(typeSpy.at(0).at(1).value<Tool::Type>(), Tool::Erase);
    QCOMPARE(cursorSpy.count(), 1);
    QCOMPARE(penSpy.count(), 0);
    // The announced cursor is Vinyl's. Comparing it with Rubber's also shows the two erasers draw
    // different cursors.
    QCOMPARE(imageOf(manager.cursor()), imageOf(manager.eraserTool(Tool::Vinyl)->cursor()));
    QVERIFY(imageOf(manager.cursor()) != imageOf(manager.eraserTool(Tool::Rubber)->cursor()));
}

void TestToolManager::swapWhileAnotherToolIsCurrent()
{
    ToolManager manager;
    manager.init();
    manager.setCurrentTool(Tool::Hand, Tool::Usable);
    QSignalSpy typeSpy(&manager, &ToolManager::currentToolTypeChanged);
    QSignalSpy penSpy(&manager, &ToolManager::currentPenToolTypeChanged);
    manager.setCurrentPenToolType(Tool::Marker);
    manager.setCurrentEraserToolType(Tool::Kneaded);
    // While Hand is current, swapping emits no type change; only the pen signal fires, once. The
    // eraser swap's own signal is not spied here.
    QCOMPARE(typeSpy.count(), 0);
    QCOMPARE(penSpy.count(), 1);
    QCOMPARE(manager.currentToolType(), Tool::Hand);

    manager.setCurrentTool(Tool::Draw, Tool::Usable);
    // The swapped pen and eraser take effect once Draw or Erase becomes current.
    QCOMPARE(manager.tool(Tool::Draw), manager.penTool(Tool::Marker));
    manager.toggleDrawErase();
    QCOMPARE(manager.tool(Tool::Erase), manager.eraserTool(Tool::Kneaded));
    // The toggle also moves the last drawing tool to the swapped eraser.
    QCOMPARE(manager.lastDrawingTool(), manager.eraserTool(Tool::Kneaded));
}

void TestToolManager::rangesOfTheCurrentDrawingToolAreWrittenAtOnce()
{
    ToolManager manager;
    manager.init();
    manager.setCurrentTool(Tool::Erase, Tool::Usable);
    DrawingTool* eraser = manager.eraserTool(Tool::Rubber);
    // Changes to the current drawing tool are stored at once, under its settings name and outside
    // any preset group.
    eraser->setSizeRangePercent(12.5, 60.0);
    eraser->setOpacityRangePercent(40.0, 90.0);
    COMPARE_RANGES(storedRanges("RubberEraser"), 12.5, 60.0, 40.0, 90.0);

    // The slots write under the Default preset or the given one.
    manager.saveSizeRange(QStringLiteral("Marker"), 1.0, 2.0);
    manager.saveOpacityRange(QStringLiteral("Marker"), KW::ToolPreset::Preset3, 3.0, 4.0);
    QCOMPARE(storedRanges("Marker").sizeMax, 2.0);
    QCOMPARE(storedRanges("Marker", "Preset3").opacityMin, 3.0);

    // Once another tool is current, nothing more is written.
    manager.setCurrentTool(Tool::Lasso, Tool::Usable);
    // Once the eraser is no longer current, its changes stop reaching the store, so the stored
    // minimum stays 12.5.
    eraser->setSizeRangePercent(1.0, 2.0);
    QCOMPARE(storedRanges("RubberEraser").sizeMin, 12.5);
}

void TestToolManager::presetsRoundTripThroughTheSettingsFile()
{
    {
        ToolManager manager;
        manager.init();
        DrawingTool* marker = manager.penTool(Tool::Marker);
        marker->setSizeRangePercent(7.25, 31.5);
        marker->setOpacityRangePercent(12.0, 88.75);
        // saveAsPreset takes a copy of the current ranges. The changes that follow do not alter
        // Preset2, which loadPreset then restores.
        manager.saveAsPreset(Tool::Marker, KW::ToolPreset::Preset2);
        marker->setSizeRangePercent(50.0, 60.0);
        marker->setOpacityRangePercent(0.0, 10.0);

        manager.loadPreset(Tool::Marker, KW::ToolPreset::Preset2);
        COMPARE_RANGES(rangesOf(marker), 7.25, 31.5, 12.0, 88.75);

        // As the current pen it also leaves its last-used ranges behind.
        manager.setCurrentPenToolType(Tool::Marker);
        manager.setCurrentTool(Tool::Draw, Tool::Usable);
        marker->setSizeRangePercent(3.5, 9.0);
        marker->setOpacityRangePercent(20.0, 70.0);
    }

    // The values are in the store's file on disk, under the tool's groups.
    QSettings().sync();
    const QString fileName = QSettings().fileName();
    QVERIFY(QFileInfo::exists(fileName));
    QSettings file(fileName, QSettings::IniFormat);
    QCOMPARE(file.value("Preferences/Tools/Marker/Preset2/SizeRangeLowerPercent").toDouble(), 7.25);
    QCOMPARE(file.value("Preferences/Tools/Marker/Preset2/OpacityRangeUpperPercent").toDouble(),
             88.75);
    QCOMPARE(file.value("Preferences/Tools/Marker/SizeRangeUpperPercent").toDouble(), 9.0);

    // A new manager starts from the last-used ranges and finds the preset.
    ToolManager next;
    next.init();
    DrawingTool* marker = next.penTool(Tool::Marker);
    // A new manager loads the last-used Marker ranges, not the preset, until loadPreset asks for
    // Preset2.
    COMPARE_RANGES(rangesOf(marker), 3.5, 9.0, 20.0, 70.0);
    next.loadPreset(Tool::Marker, KW::ToolPreset::Preset2);
    COMPARE_RANGES(rangesOf(marker), 7.25, 31.5, 12.0, 88.75);
    // The pencil was never touched.
    COMPARE_RANGES(rangesOf(next.penTool(Tool::Pencil)), 5.0, 12.31, 2.0, 56.0);
}

void TestToolManager::presetWithoutItsOwnGroupReadsTheDefaultKeys()
{
    ToolManager manager;
    manager.init();
    DrawingTool* pencil = manager.penTool(Tool::Pencil);

    // Nothing stored: the built-in Preset3 ranges.
    manager.loadPreset(Tool::Pencil, KW::ToolPreset::Preset3);
    COMPARE_RANGES(rangesOf(pencil), 1.17, 8.21, 3.0, 100.0);
    QVERIFY(toolKeys().isEmpty());

    // Stored Default ranges stand in for a preset without a group.
    manager.saveSizeRange(QStringLiteral("Pencil"), 7.0, 30.0);
    manager.saveOpacityRange(QStringLiteral("Pencil"), 15.0, 45.0);
    manager.loadPreset(Tool::Pencil, KW::ToolPreset::Preset3);
    COMPARE_RANGES(rangesOf(pencil), 7.0, 30.0, 15.0, 45.0);

    // Once the preset has a group of its own, that group is read.
    manager.saveSizeRange(QStringLiteral("Pencil"), KW::ToolPreset::Preset3, 2.0, 3.0);
    manager.saveOpacityRange(QStringLiteral("Pencil"), KW::ToolPreset::Preset3, 4.0, 5.0);
    manager.loadPreset(Tool::Pencil, KW::ToolPreset::Preset3);
    COMPARE_RANGES(rangesOf(pencil), 2.0, 3.0, 4.0, 5.0);
    manager.loadPreset(Tool::Pencil, KW::ToolPreset::Preset2);
    COMPARE_RANGES(rangesOf(pencil), 7.0, 30.0, 15.0, 45.0);
}

void TestToolManager::resetWritesEveryPresetWithBuiltInValues()
{
    ToolManager manager;
    manager.init();
    manager.setCurrentTool(Tool::Draw, Tool::Usable);
    for (int i = 0; i < 3; ++i) {
        manager.penTool(Tool::PenType(i))->setSizeRangePercent(60.0, 70.0);
        manager.eraserTool(Tool::EraserType(i))->setSizeRangePercent(60.0, 70.0);
    }

    // The pens' reset writes all three presets and the default keys for every pen. The default
    // keys equal Preset1, and the pens themselves take the default values, as the loop below
    // checks.
    manager.resetDrawingToolSettings();
    COMPARE_RANGES(storedRanges("Pencil", "Preset1"), 5.0, 12.31, 2.0, 56.0);
    COMPARE_RANGES(storedRanges("Pencil", "Preset2"), 8.72, 32.82, 2.0, 40.0);
    COMPARE_RANGES(storedRanges("Pencil", "Preset3"), 1.17, 8.21, 3.0, 100.0);
    COMPARE_RANGES(storedRanges("Pencil"), 5.0, 12.31, 2.0, 56.0);
    COMPARE_RANGES(storedRanges("Marker", "Preset1"), 2.33, 4.33, 5.0, 80.0);
    COMPARE_RANGES(storedRanges("Marker", "Preset2"), 2.83, 10.75, 67.0, 100.0);
    COMPARE_RANGES(storedRanges("Marker", "Preset3"), 1.67, 22.0, 0.0, 44.5);
    COMPARE_RANGES(storedRanges("Marker"), 2.33, 4.33, 5.0, 80.0);
    COMPARE_RANGES(storedRanges("Brush", "Preset1"), 0.0, 6.67, 100.0, 100.0);
    COMPARE_RANGES(storedRanges("Brush", "Preset2"), 0.27, 16.5, 0.0, 100.0);
    COMPARE_RANGES(storedRanges("Brush", "Preset3"), 3.07, 38.97, 80.0, 100.0);
    COMPARE_RANGES(storedRanges("Brush"), 0.0, 6.67, 100.0, 100.0);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(manager.penTool(Tool::PenType(i))->sizeMinPercent(),
                 storedRanges(manager.penTool(Tool::PenType(i))->settingsName()).sizeMin);
    // The erasers are left alone by the pens' reset.
    QCOMPARE(manager.eraserTool(Tool::Vinyl)->sizeMaxPercent(), 70.0);

    // The erasers' reset writes only the default keys, so no eraser preset group is created
    // (Preset1 reads as NaN), and it applies them to the erasers.
    manager.resetErasingToolSettings();
    COMPARE_RANGES(storedRanges("KneadedEraser"), 0.0, 24.1, 10.0, 100.0);
    COMPARE_RANGES(storedRanges("RubberEraser"), 1.67, 22.05, 100.0, 100.0);
    COMPARE_RANGES(storedRanges("VinylEraser"), 5.0, 47.18, 100.0, 100.0);
    COMPARE_RANGES(rangesOf(manager.eraserTool(Tool::Vinyl)), 5.0, 47.18, 100.0, 100.0);
    QVERIFY(std::isnan(storedRanges("VinylEraser", "Preset1").sizeMin));
}

void TestToolManager::sizeStepsShrinkAndGrow_data()
{
    QTest::addColumn<double>("startMin");
    QTest::addColumn<double>("startMax");
    QTest::addColumn<QString>("steps"); // "-" shrink, "+" grow
    QTest::addColumn<double>("workingMin");
    QTest::addColumn<double>("workingMax");
    QTest::addColumn<double>("appliedMin");
    QTest::addColumn<double>("appliedMax");

    // x -> (x + 4) x 0.8 - 4 and x -> (x + 4) x 1.25 - 4.
    QTest::newRow("shrink from full") << 0.0 << 100.0 << "-" << -0.8 << 79.2 << 0.0 << 79.2;
    QTest::newRow("shrink and grow back") << 0.0 << 100.0 << "-+" << 0.0 << 100.0 << 0.0 << 100.0;
    // 5 becomes 9 x 1.25 - 4 = 7.25 and then 11.25 x 1.25 - 4 = 10.0625. 12.31 becomes 16.3875 and
    // then 21.484375.
    QTest::newRow("pencil grows twice") << 5.0 << 12.31 << "++" << 10.0625 << 21.484375
                                        << 10.0625 << 21.484375;
    // 90 becomes 94 x 1.25 - 4 = 113.5. The working maximum keeps 113.5 and the applied one is
    // clamped to 100, which lets "++--" return to 60 and 90.
    QTest::newRow("grow past 100") << 60.0 << 90.0 << "+" << 76.0 << 113.5 << 76.0 << 100.0;
    QTest::newRow("grow past 100 and back") << 60.0 << 90.0 << "++--" << 60.0 << 90.0 << 60.0
                                            << 90.0;
    // A range with both ends at 0, or both at 100, does not move, although a lone minimum of 0
    // still moves to -0.8 in the first row.
    QTest::newRow("shrink at 0 stays") << 0.0 << 0.0 << "-" << 0.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("grow at 100 stays") << 100.0 << 100.0 << "+" << 100.0 << 100.0 << 100.0
                                       << 100.0;
}

void TestToolManager::sizeStepsShrinkAndGrow()
{
    QFETCH(double, startMin);
    QFETCH(double, startMax);
    QFETCH(QString, steps);
    QFETCH(double, workingMin);
    QFETCH(double, workingMax);
    QFETCH(double, appliedMin);
    QFETCH(double, appliedMax);

    ToolManager manager;
    manager.init();
    // Steps act only on the current drawing tool, so Draw is made current first.
    manager.setCurrentTool(Tool::Draw, Tool::Usable);
    DrawingTool* pencil = manager.penTool(Tool::Pencil);
    pencil->setSizeRangePercent(startMin, startMax);
    for (const QChar step : steps) {
        if (step == '-')
            manager.decreaseDrawingToolSizeRange();
        else
            manager.increaseDrawingToolSizeRange();
    }
    QCOMPARE(pencil->incDecSizeMinPercent(), workingMin);
    QCOMPARE(pencil->incDecSizeMaxPercent(), workingMax);
    QCOMPARE(pencil->sizeMinPercent(), appliedMin);
    QCOMPARE(pencil->sizeMaxPercent(), appliedMax);
    // The applied range is the last-used one in the store.
    QCOMPARE(storedRanges("Pencil").sizeMax, appliedMax);

    // Steps act on the current drawing tool only.
    manager.setCurrentTool(Tool::Hand, Tool::Usable);
    manager.increaseDrawingToolSizeRange();
    QCOMPARE(pencil->sizeMaxPercent(), appliedMax);

    // Each step shows a temporary override cursor. Waiting until it is gone keeps it from leaking
    // into the next case, which expects none at its start.
    QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::overrideCursor(), 30000);
}

void TestToolManager::sizeStepsShowOneOverrideCursorForHalfASecond()
{
    ToolManager manager;
    manager.init();
    // Set after init() so the cursor below is painted at zoom 2, which is why the expected widths
    // are doubled.
    Tool::m_zoomLevel = 2.0;
    manager.setCurrentTool(Tool::Erase, Tool::Usable);
    DrawingTool* eraser = manager.eraserTool(Tool::Rubber);
    QVERIFY(!QGuiApplication::overrideCursor());

    // The first step sets an override cursor.
    manager.increaseDrawingToolSizeRange();
    QVERIFY(QGuiApplication::overrideCursor());
    QTest::qWait(200);
    // The second step, 200 ms later, replaces the first step's cursor; its half-second period is
    // timed from this step.
    manager.increaseDrawingToolSizeRange();
    QElapsedTimer sinceSecondStep;
    sinceSecondStep.start();

    // The override cursor shows the size range after the second step.
    const double width = eraser->minimumWidth();
    const QImage expected = imageOf(
        eraser->createCursorSizeMinMax(2.0 * width, 2.0 * (width + eraser->widthRange()), 2.0));
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(imageOf(*QGuiApplication::overrideCursor()), expected);

    QTest::qWait(300);
    // Asserted only when the wait really ended before 450 ms, so a slow machine does not fail the
    // check.
    if (sinceSecondStep.elapsed() < 450)
        QVERIFY(QGuiApplication::overrideCursor());
    // One restore removes it: the second step replaced the first cursor
    // instead of stacking another.
    QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::overrideCursor(), 30000);
    // Qt's coarse timers may fire up to 5 % early.
    QVERIFY(sinceSecondStep.elapsed() >= 450);
}

void TestToolManager::zoomAndDevicePixelRatioRepaintCursors()
{
    ToolManager manager;
    manager.init();
    manager.setCurrentTool(Tool::Draw, Tool::Usable);
    QSignalSpy cursorSpy(&manager, &ToolManager::cursorChanged);
    const QSize before = manager.cursor().pixmap().size();

    // A zoom change updates the static zoom shared by the tools and announces one cursor change,
    // carrying the new, larger pixmap.
    manager.setZoomLevel(4.0);
    QCOMPARE(Tool::m_zoomLevel, 4.0);
    QCOMPARE(cursorSpy.count(), 1);
    const QSize after = manager.cursor().pixmap().size();
    QVERIFY(after.width() > before.width());
    QCOMPARE(cursorSpy.at(0).at(0).value<QCursor>().pixmap().size(), after);

    // The pencil's 5 % - 12.31 % of 0.5 - 45 at zoom 4: 2Dz = 47.8 rounds to
    // 48, a 76 x 76 pixmap.
    QCOMPARE(after, QSize(76, 76));

    cursorSpy.clear();
    manager.updateCursor();
    QCOMPARE(cursorSpy.count(), 2); // the tool's, forwarded, and the manager's own

    // The new ratio is stored statically and the static cursors are repainted with it. The
    // forbidden cursor shown afterwards carries the ratio 2.0.
    manager.updateDevicePixelRatio(2.0);
    QCOMPARE(Model::Cursor::m_devicePixelRatioF, 2.0);
    QCOMPARE(Model::Cursor::m_cursorForbidden.pixmap().devicePixelRatio(), 2.0);
    manager.setCurrentTool(Tool::Draw, Tool::Forbidden);
    QCOMPARE(manager.cursor().pixmap().devicePixelRatio(), 2.0);
}

QUILLMERE_TEST_MAIN(TestToolManager)
#include "tst_toolmanager.moc"
