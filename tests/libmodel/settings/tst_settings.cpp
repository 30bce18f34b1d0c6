/*
 * Tests for Model::Settings, which keeps user preferences in memory, writes most of them through
 * QSettings, and validates values on both the setter side and the loading side. Each test starts
 * from an empty store, which init() provides. The common pattern is to build a writer with
 * loadedSettings() inside an inner block, change values, and then check two things: the raw
 * QSettings entry through rawValue(), and a second, freshly loaded Settings that acts as a
 * restart. Data-driven tests describe each setting as a row that holds its key, an Apply setter
 * and a Read getter wrapped in a QVariant. The final test ends the store's background writer
 * thread, so it must run after all the others.
 */
#include "TestSupport.h"

#include "settings/Settings.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using Apply = std::function<void(Model::Settings&)>;
using Read = std::function<QVariant(const Model::Settings&)>;
// Registering the std::function aliases as metatypes lets QTest::addColumn and QFETCH carry
// setters and getters as table columns, so one test body can cover every setting.
Q_DECLARE_METATYPE(Apply)
Q_DECLARE_METATYPE(Read)

namespace {

// init() makes the object load from the store. Tests compare this against Settings(nullptr) alone,
// which keeps only the built-in defaults.
std::unique_ptr<Model::Settings> loadedSettings()
{
    // A null parent leaves ownership entirely with the returned unique_ptr, so the object dies
    // when the pointer goes out of scope.
    auto settings = std::make_unique<Model::Settings>(nullptr);
    settings->init();
    return settings;
}

// Reads through a fresh default QSettings instead of Settings, so a test sees exactly what was
// stored, including its QVariant type.
QVariant rawValue(const QString& key)
{
    return QSettings().value(key);
}

// Bypasses Settings to plant values that its setters would reject, such as out-of-range sizes or
// unknown enum text. This tests the validation done at load time.
void writeRaw(const QString& key, const QVariant& value)
{
    QSettings settings;
    settings.setValue(key, value);
    // sync() makes sure the value is in the backing store before a Settings object created next
    // reads it.
    settings.sync();
}

// Wraps a KW enum in a QVariant of its own metatype, so expected enum values and the results of
// Read lambdas can sit in the same QVariant column and compare equal.
template <typename E>
QVariant v(E value)
{
    return QVariant::fromValue(value);
}

} // namespace

// Private slots are QtTest functions. Each slot with a _data partner runs once per row added
// there.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void defaults_data();
    void defaults();
    void defaultFoldersAreTheDocumentsFolder();

    void persistsAcrossRestart_data();
    void persistsAcrossRestart();
    void foldersPersistAsAbsolutePaths();

    void enumsStoredAsKeyText_data();
    void enumsStoredAsKeyText();
    void storedEnumTextIsReadByKey_data();
    void storedEnumTextIsReadByKey();

    void frameSizeBounds_data();
    void frameSizeBounds();
    void storedFrameSizeOutsideBounds_data();
    void storedFrameSizeOutsideBounds();
    void frameRateBounds_data();
    void frameRateBounds();
    void storedFrameRateOutsideBounds_data();
    void storedFrameRateOutsideBounds();
    void initialNumberOfFrames_data();
    void initialNumberOfFrames();
    void storedInitialNumberOfFramesOutsideBounds();

    void signalOnlyOnChange_data();
    void signalOnlyOnChange();
    void memoryOnlySettingsAreNotStored();
    void uiScaleFraction();

    void recentFilesReplaceSameFile_data();
    void recentFilesReplaceSameFile();
    void recentFilesKeepTen();
    void recentFilesIgnoreEmptyPath();
    void recentFilesRemoveAndClear();

    void toolRanges_data();
    void toolRanges();

    void windowGeometry();
    void genericValueAtRoot();
    // Last: it ends the store's thread.
    void aChangeReachesTheFileSoonOrAsTheProgramEnds();
};

// QtTest calls init() before each test function, and before each row of a data-driven one.
// Clearing here gives every case an empty store. The "no keys written" checks in defaults and
// memoryOnlySettingsAreNotStored depend on this.
void TestSettings::init()
{
    TestSupport::clearSettings();
}

// The same expectations hold for a freshly built object and for one that loaded
// an empty store: an absent key never disturbs the built-in default.
void TestSettings::defaults_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::newRow("built") << false;
    QTest::newRow("loaded from empty store") << true;
}

// Runs twice, once for each row of defaults_data. The same defaults must hold whether or not
// init() ran against the empty store.
void TestSettings::defaults()
{
    QFETCH(bool, loaded);
    // Constructing without init() is the "built" row. With init() it is the "loaded from empty
    // store" row.
    Model::Settings s(nullptr);
    if (loaded)
        s.init();

    QCOMPARE(s.showBeyondButtons(), false);
    QCOMPARE(s.clonesLockedForDrawing(), false);
    QCOMPARE(s.slideMode(), false);
    QCOMPARE(s.gridType(), KW::GridType::FieldGuide);
    QCOMPARE(s.thumbnailSize(), KW::ThumbnailSize::ThumbnailMedium);
    QCOMPARE(s.transparencyType(), KW::TransparencyType::TransparencyWhite);
    QCOMPARE(s.drawCursorType(), KW::DrawCursorType::AdaptToSize);
    QCOMPARE(s.drawCursorOpacity(), KW::DrawCursorOpacity::Faint);
    QCOMPARE(s.defaultFrameSize(), QSize(1920, 1080));
    QCOMPARE(s.defaultFrameRate(), 12.0);
    QCOMPARE(s.defaultInitialNumberOfFrames(), 1);
    QCOMPARE(s.defaultChangeFrameSizeFitMode(), KW::FitMode::FitModeKeepAspect);
    QVERIFY(s.recentFiles().isEmpty());
    QCOMPARE(s.showVideoTutorialsOnStartup(), true);
    QCOMPARE(s.toolBarPosition(), KW::ToolBarPosition::Right);
    QCOMPARE(s.toolBarVisible(), true);
    // The tool bar and speed dial settings are single strings of action names separated by "|".
    // Spacer entries are part of the layout.
    QCOMPARE(s.toolBarSettings(),
             QStringLiteral("Draw|Erase|Spacer|BacklightOnOff|Spacer|Pan|Zoom|Rotate|Spacer|"
                            "AddBlankDrawing|ClearDrawingMakingBlank|DiscardDrawing"));
    QCOMPARE(s.primarySpeedDialSettings(),
             QStringLiteral("Play|Cutter|Erase|FitPaperToView|BacklightOnOff|ResetView|Draw|Lasso"));
    QCOMPARE(s.secondarySpeedDialSettings(),
             QStringLiteral("ToggleXSheetDragMode|LoseDrawingMakingHold|AddBlankDrawing|"
                            "PencilPreset2|PencilPreset1|BrushPreset1|DiscardDrawing|"
                            "ClearDrawingMakingBlank"));
    // Both the collapse ratio and the auto-save numbers are plain integers with defaults. None of
    // them are derived from other settings.
    QCOMPARE(s.bitmapRatioForCollapsingVectorData(), 2);
    QCOMPARE(s.collapseAutomatically(), false);
    QCOMPARE(s.showXSheetTopBar(), false);
    QCOMPARE(s.autoSaveEnabled(), false);
    QCOMPARE(s.autoSaveIntervalMins(), 15);
    QCOMPARE(s.autoSaveNumFiles(), 3);
    QCOMPARE(s.UIScalePercent(), 100);
    // The fraction is the percent divided by 100 as a float, so the default 100 gives 1.0f.
    QCOMPARE(s.UIScaleFraction(), 1.0f);
    QCOMPARE(s.backlightEnabled(), false);
    QCOMPARE(s.onlyBacklightKeyFrames(), false);

    // The public constants are what the preferences page restores from.
    QCOMPARE(s.toolBarSettings(), Model::Settings::defaultToolBarSettings);
    QCOMPARE(s.primarySpeedDialSettings(), Model::Settings::defaultPrimarySpeedDialSettings);
    QCOMPARE(s.secondarySpeedDialSettings(), Model::Settings::defaultSecondarySpeedDialSettings);
    QCOMPARE(s.transparencyType(), Model::Settings::defaultTransparencyType);
    QCOMPARE(s.drawCursorOpacity(), Model::Settings::defaultDrawCursorOpacity);
    QCOMPARE(s.toolBarPosition(), Model::Settings::defaultToolBarPosition);
    QCOMPARE(s.UIScalePercent(), Model::Settings::defaultUIScalePercent);

    // Reading must not fill the store.
    QVERIFY(QSettings().allKeys().isEmpty());
}

// Both default folders resolve to the platform's writable Documents location. Comparing
// QDir::path() forms keeps the check independent of how the string was built.
void TestSettings::defaultFoldersAreTheDocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const auto s = loadedSettings();
    QCOMPARE(s->defaultSaveDir().path(), QDir(documents).path());
    QCOMPARE(s->defaultImportDir().path(), QDir(documents).path());
}

// Each row holds the stored key, a setter, a getter, and the expected value. The expected value
// must differ from the default, because persistsAcrossRestart checks that before applying. Most
// keys live under Preferences/, but the recent-files list lives under RecentFiles/.
void TestSettings::persistsAcrossRestart_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Apply>("apply");
    QTest::addColumn<Read>("read");
    QTest::addColumn<QVariant>("expected");

    using S = Model::Settings;
    QTest::newRow("ShowBeyondButtons")
        << "Preferences/ShowBeyondButtons" << Apply([](S& s) { s.setShowBeyondButtons(true); })
        << Read([](const S& s) { return QVariant(s.showBeyondButtons()); }) << QVariant(true);
    QTest::newRow("ClonesLockedForDrawing")
        << "Preferences/ClonesLockedForDrawing"
        << Apply([](S& s) { s.setClonesLockedForDrawing(true); })
        << Read([](const S& s) { return QVariant(s.clonesLockedForDrawing()); }) << QVariant(true);
    QTest::newRow("DefaultFrameSize")
        << "Preferences/DefaultFrameSize"
        << Apply([](S& s) { s.setDefaultFrameSize(QSize(1280, 720)); })
        << Read([](const S& s) { return QVariant(s.defaultFrameSize()); })
        << QVariant(QSize(1280, 720));
    // 23.976 lies inside the accepted 12 to 60 range checked in frameRateBounds, so it is stored
    // unchanged rather than rejected.
    QTest::newRow("DefaultFrameRate")
        << "Preferences/DefaultFrameRate" << Apply([](S& s) { s.setDefaultFrameRate(23.976); })
        << Read([](const S& s) { return QVariant(s.defaultFrameRate()); }) << QVariant(23.976);
    QTest::newRow("DefaultInitialNumberOfFrames")
        << "Preferences/DefaultInitialNumberOfFrames"
        << Apply([](S& s) { s.setDefaultInitialNumberOfFrames(48); })
        << Read([](const S& s) { return QVariant(s.defaultInitialNumberOfFrames()); })
        << QVariant(48);
    QTest::newRow("DefaultChangeFrameSizeFitMode")
        << "Preferences/DefaultChangeFrameSizeFitMode"
        << Apply([](S& s) { s.setDefaultChangeFrameSizeFitMode(KW::FitMode::FitModeCropCenter); })
        << Read([](const S& s) { return v(s.defaultChangeFrameSizeFitMode()); })
        << v(KW::FitMode::FitModeCropCenter);
    QTest::newRow("ShowVideoTutorialsOnStartup")
        << "Preferences/ShowVideoTutorialsOnStartup"
        << Apply([](S& s) { s.setShowVideoTutorialsOnStartup(false); })
        << Read([](const S& s) { return QVariant(s.showVideoTutorialsOnStartup()); })
        << QVariant(false);
    QTest::newRow("CollapseVectorDataAutomatically")
        << "Preferences/CollapseVectorDataAutomatically"
        << Apply([](S& s) { s.setCollapseAutomatically(true); })
        << Read([](const S& s) { return QVariant(s.collapseAutomatically()); }) << QVariant(true);
    QTest::newRow("UIScalePercent")
        << "Preferences/UIScalePercent" << Apply([](S& s) { s.setUIScalePercent(125); })
        << Read([](const S& s) { return QVariant(s.UIScalePercent()); }) << QVariant(125);
    QTest::newRow("AutoSave/Enabled")
        << "Preferences/AutoSave/Enabled" << Apply([](S& s) { s.setAutoSaveEnabled(true); })
        << Read([](const S& s) { return QVariant(s.autoSaveEnabled()); }) << QVariant(true);
    QTest::newRow("AutoSave/IntervalMins")
        << "Preferences/AutoSave/IntervalMins" << Apply([](S& s) { s.setAutoSaveIntervalMins(5); })
        << Read([](const S& s) { return QVariant(s.autoSaveIntervalMins()); }) << QVariant(5);
    QTest::newRow("AutoSave/NumFiles")
        << "Preferences/AutoSave/NumFiles" << Apply([](S& s) { s.setAutoSaveNumFiles(7); })
        << Read([](const S& s) { return QVariant(s.autoSaveNumFiles()); }) << QVariant(7);
    QTest::newRow("Grid/Type")
        << "Preferences/Grid/Type" << Apply([](S& s) { s.setGridType(KW::GridType::Renaissance); })
        << Read([](const S& s) { return v(s.gridType()); }) << v(KW::GridType::Renaissance);
    QTest::newRow("Transparency/Type")
        << "Preferences/Transparency/Type"
        << Apply([](S& s) { s.setTransparencyType(KW::TransparencyType::TransparencyDarkGrey); })
        << Read([](const S& s) { return v(s.transparencyType()); })
        << v(KW::TransparencyType::TransparencyDarkGrey);
    QTest::newRow("DrawCursor/Type")
        << "Preferences/DrawCursor/Type"
        << Apply([](S& s) { s.setDrawCursorType(KW::DrawCursorType::FixedSmall); })
        << Read([](const S& s) { return v(s.drawCursorType()); })
        << v(KW::DrawCursorType::FixedSmall);
    QTest::newRow("DrawCursor/Opacity")
        << "Preferences/DrawCursor/Opacity"
        << Apply([](S& s) { s.setDrawCursorOpacity(KW::DrawCursorOpacity::Opaque); })
        << Read([](const S& s) { return v(s.drawCursorOpacity()); })
        << v(KW::DrawCursorOpacity::Opaque);
    QTest::newRow("XSheet/ThumbnailSize")
        << "Preferences/XSheet/ThumbnailSize"
        << Apply([](S& s) { s.setThumbnailSize(KW::ThumbnailSize::ThumbnailTiny); })
        << Read([](const S& s) { return v(s.thumbnailSize()); })
        << v(KW::ThumbnailSize::ThumbnailTiny);
    QTest::newRow("XSheet/ShowTopBar")
        << "Preferences/XSheet/ShowTopBar" << Apply([](S& s) { s.setShowXSheetTopBar(true); })
        << Read([](const S& s) { return QVariant(s.showXSheetTopBar()); }) << QVariant(true);
    // An empty entry between two pipes is kept verbatim. The string is stored as given, not parsed
    // or cleaned.
    QTest::newRow("ToolBar/ActionList")
        << "Preferences/ToolBar/ActionList"
        << Apply([](S& s) { s.setToolBarSettings(QStringLiteral("Draw||NewToolBarColumn|Erase")); })
        << Read([](const S& s) { return QVariant(s.toolBarSettings()); })
        << QVariant(QStringLiteral("Draw||NewToolBarColumn|Erase"));
    QTest::newRow("ToolBar/Position")
        << "Preferences/ToolBar/Position"
        << Apply([](S& s) { s.setToolBarPosition(KW::ToolBarPosition::Left); })
        << Read([](const S& s) { return v(s.toolBarPosition()); }) << v(KW::ToolBarPosition::Left);
    QTest::newRow("ToolBar/Visible")
        << "Preferences/ToolBar/Visible" << Apply([](S& s) { s.setToolBarVisible(false); })
        << Read([](const S& s) { return QVariant(s.toolBarVisible()); }) << QVariant(false);
    QTest::newRow("SpeedDials/PrimaryActionList")
        << "Preferences/SpeedDials/PrimaryActionList"
        << Apply([](S& s) { s.setPrimarySpeedDialSettings(QStringLiteral("Play||||||Draw|")); })
        << Read([](const S& s) { return QVariant(s.primarySpeedDialSettings()); })
        << QVariant(QStringLiteral("Play||||||Draw|"));
    QTest::newRow("SpeedDials/SecondaryActionList")
        << "Preferences/SpeedDials/SecondaryActionList"
        << Apply([](S& s) { s.setSecondarySpeedDialSettings(QStringLiteral("Lasso|Cutter")); })
        << Read([](const S& s) { return QVariant(s.secondarySpeedDialSettings()); })
        << QVariant(QStringLiteral("Lasso|Cutter"));
    // Adding one.kw and then two.kw lists two.kw first, because the recent-files list is ordered
    // newest first.
    QTest::newRow("RecentFiles/RecentScenes")
        << "RecentFiles/RecentScenes"
        << Apply([](S& s) {
               s.addToRecentFiles(QStringLiteral("/scenes/one.kw"));
               s.addToRecentFiles(QStringLiteral("/scenes/two.kw"));
           })
        << Read([](const S& s) { return QVariant(s.recentFiles()); })
        << QVariant(QStringList{QStringLiteral("/scenes/two.kw"), QStringLiteral("/scenes/one.kw")});
}

// Each row is checked three ways: in memory right after the setter, as a key present in QSettings
// once the writer is gone, and through a new loaded Settings.
void TestSettings::persistsAcrossRestart()
{
    QFETCH(QString, key);
    QFETCH(Apply, apply);
    QFETCH(Read, read);
    QFETCH(QVariant, expected);

    {
        auto writer = loadedSettings();
        // This guards the row itself. If the expected value were already the default, the later
        // reload comparison would pass even if nothing was stored.
        QVERIFY(read(*writer) != expected);
        apply(*writer);
        QCOMPARE(read(*writer), expected);
    }
    // The key is checked after the inner block ends, so the writer object no longer exists when
    // the store is examined.
    QVERIFY2(QSettings().contains(key), qPrintable(key));
    QCOMPARE(read(*loadedSettings()), expected);
}

// Default folders are stored as absolute path strings and read back as QDir objects pointing to
// the same place.
void TestSettings::foldersPersistAsAbsolutePaths()
{
    QTemporaryDir save;
    QTemporaryDir import;
    QVERIFY(save.isValid() && import.isValid());
    {
        auto writer = loadedSettings();
        // A relative folder is stored as the absolute path it names now.
        const QString workingDir = QDir::currentPath();
        QDir::setCurrent(save.path());
        writer->setDefaultSaveDir(QDir(QStringLiteral(".")));
        QDir::setCurrent(workingDir);
        writer->setDefaultImportDir(QDir(import.path()));
    }
    // The raw stored strings equal the temporary folders' absolute paths. This shows the stored
    // form is the path resolved at the moment the setter ran.
    QCOMPARE(rawValue(QStringLiteral("Preferences/DefaultSaveDir")).toString(), save.path());
    QCOMPARE(rawValue(QStringLiteral("Preferences/DefaultImportDir")).toString(), import.path());
    const auto reader = loadedSettings();
    QCOMPARE(reader->defaultSaveDir().absolutePath(), save.path());
    QCOMPARE(reader->defaultImportDir().absolutePath(), import.path());
}

// Enum settings are stored as the enumerator's name, for example "Safety" for
// KW::GridType::Safety, not as its integer value.
void TestSettings::enumsStoredAsKeyText_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Apply>("apply");
    QTest::addColumn<QString>("text");

    using S = Model::Settings;
    QTest::newRow("grid") << "Preferences/Grid/Type"
                          << Apply([](S& s) { s.setGridType(KW::GridType::Safety); }) << "Safety";
    QTest::newRow("transparency")
        << "Preferences/Transparency/Type"
        << Apply([](S& s) { s.setTransparencyType(KW::TransparencyType::TransparencyBlack); })
        << "TransparencyBlack";
    QTest::newRow("cursor type")
        << "Preferences/DrawCursor/Type"
        << Apply([](S& s) { s.setDrawCursorType(KW::DrawCursorType::FixedSmall); })
        << "FixedSmall";
    QTest::newRow("cursor opacity")
        << "Preferences/DrawCursor/Opacity"
        << Apply([](S& s) { s.setDrawCursorOpacity(KW::DrawCursorOpacity::Opaque); }) << "Opaque";
    QTest::newRow("thumbnail")
        << "Preferences/XSheet/ThumbnailSize"
        << Apply([](S& s) { s.setThumbnailSize(KW::ThumbnailSize::ThumbnailLarge); })
        << "ThumbnailLarge";
    QTest::newRow("tool bar")
        << "Preferences/ToolBar/Position"
        << Apply([](S& s) { s.setToolBarPosition(KW::ToolBarPosition::Left); }) << "Left";
    // Written even when it equals the value in memory.
    QTest::newRow("fit mode unchanged")
        << "Preferences/DefaultChangeFrameSizeFitMode"
        << Apply([](S& s) { s.setDefaultChangeFrameSizeFitMode(KW::FitMode::FitModeKeepAspect); })
        << "FitModeKeepAspect";
}

// The setter runs on a temporary loaded object. The raw value must then be a QString holding
// exactly the enumerator name.
void TestSettings::enumsStoredAsKeyText()
{
    QFETCH(QString, key);
    QFETCH(Apply, apply);
    QFETCH(QString, text);

    apply(*loadedSettings());
    const QVariant raw = rawValue(key);
    // Checking the type as well as the text catches an enum stored as a number. A number would
    // also fail to load, as the "grid number is no key" row shows.
    QCOMPARE(raw.typeId(), QMetaType::QString);
    QCOMPARE(raw.toString(), text);
}

// Stored text is matched against enumerator names exactly and case-sensitively. Numbers,
// wrong-case text, empty text and unknown names all fall back. For several types the fallback is
// not the setting's default: the tool bar falls back to Left although the default is Right, and
// the thumbnail size falls back to ThumbnailTiny although the default is ThumbnailMedium.
void TestSettings::storedEnumTextIsReadByKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<Read>("read");
    QTest::addColumn<QVariant>("expected");

    using S = Model::Settings;
    const Read grid([](const S& s) { return v(s.gridType()); });
    const Read position([](const S& s) { return v(s.toolBarPosition()); });
    const Read transparency([](const S& s) { return v(s.transparencyType()); });
    const Read thumbnail([](const S& s) { return v(s.thumbnailSize()); });
    const Read fitMode([](const S& s) { return v(s.defaultChangeFrameSizeFitMode()); });
    const Read cursorType([](const S& s) { return v(s.drawCursorType()); });
    const Read cursorOpacity([](const S& s) { return v(s.drawCursorOpacity()); });

    QTest::newRow("grid key") << "Preferences/Grid/Type" << QVariant("Diagonals") << grid
                              << v(KW::GridType::Diagonals);
    QTest::newRow("grid unknown") << "Preferences/Grid/Type" << QVariant("Hexagons") << grid
                                  << v(KW::GridType::FieldGuide);
    // The integer 2 is rejected even though it might match an enumerator's numeric value. Only the
    // name text is accepted.
    QTest::newRow("grid number is no key") << "Preferences/Grid/Type" << QVariant(2) << grid
                                           << v(KW::GridType::FieldGuide);
    QTest::newRow("grid wrong case") << "Preferences/Grid/Type" << QVariant("safety") << grid
                                     << v(KW::GridType::FieldGuide);
    QTest::newRow("tool bar unknown") << "Preferences/ToolBar/Position" << QVariant("Top")
                                      << position << v(KW::ToolBarPosition::Left);
    QTest::newRow("tool bar empty") << "Preferences/ToolBar/Position" << QVariant("") << position
                                    << v(KW::ToolBarPosition::Left);
    // The fallbacks for transparency (TransparencySmallCheckersLight) and fit mode
    // (FitModeStretch) also differ from the defaults checked in defaults(). Any change to how
    // unknown text is handled must keep these exact results.
    QTest::newRow("transparency unknown")
        << "Preferences/Transparency/Type" << QVariant("Sepia") << transparency
        << v(KW::TransparencyType::TransparencySmallCheckersLight);
    QTest::newRow("thumbnail unknown") << "Preferences/XSheet/ThumbnailSize" << QVariant("Huge")
                                       << thumbnail << v(KW::ThumbnailSize::ThumbnailTiny);
    QTest::newRow("fit mode unknown") << "Preferences/DefaultChangeFrameSizeFitMode"
                                      << QVariant("Squash") << fitMode
                                      << v(KW::FitMode::FitModeStretch);
    QTest::newRow("cursor type key") << "Preferences/DrawCursor/Type" << QVariant("FixedSmall")
                                     << cursorType << v(KW::DrawCursorType::FixedSmall);
    QTest::newRow("cursor opacity unknown") << "Preferences/DrawCursor/Opacity"
                                            << QVariant("Half") << cursorOpacity
                                            << v(KW::DrawCursorOpacity::Faint);
}

// The raw value is written first, so the loaded Settings sees it during init().
void TestSettings::storedEnumTextIsReadByKey()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(Read, read);
    QFETCH(QVariant, expected);

    writeRaw(key, stored);
    QCOMPARE(read(*loadedSettings()), expected);
}

// Accepted sizes run from 1x1 to 7680x4320, both ends included. A zero or negative side, or the
// invalid QSize() (which is -1 x -1), is rejected.
void TestSettings::frameSizeBounds_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("largest") << QSize(7680, 4320) << true;
    QTest::newRow("smallest") << QSize(1, 1) << true;
    QTest::newRow("too wide") << QSize(7681, 1080) << false;
    QTest::newRow("too high") << QSize(1920, 4321) << false;
    QTest::newRow("negative width") << QSize(-1, 1080) << false;
    QTest::newRow("zero width") << QSize(0, 1080) << false;
    QTest::newRow("zero height") << QSize(1920, 0) << false;
    QTest::newRow("invalid") << QSize() << false;
}

// A rejected size leaves the previous value in place rather than resetting to the default. For
// example, 7681x1080 leaves 640x480 in memory, in the store, and after reload.
void TestSettings::frameSizeBounds()
{
    QFETCH(QSize, size);
    QFETCH(bool, accepted);

    // 640x480 is set first, and it differs from the 1920x1080 default. That way "unchanged" can be
    // told apart from "reset to default".
    const QSize before(640, 480);
    {
        auto writer = loadedSettings();
        writer->setDefaultFrameSize(before);
        writer->setDefaultFrameSize(size);
        QCOMPARE(writer->defaultFrameSize(), accepted ? size : before);
    }
    QCOMPARE(rawValue(QStringLiteral("Preferences/DefaultFrameSize")).toSize(),
             accepted ? size : before);
    QCOMPARE(loadedSettings()->defaultFrameSize(), accepted ? size : before);
}

// When a stored size is out of bounds or not a size at all, loading falls back to the 1920x1080
// default. Such values are never clamped. For example, 8000x1080 loads as 1920x1080, not
// 7680x1080.
void TestSettings::storedFrameSizeOutsideBounds_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("valid") << QVariant(QSize(800, 600)) << QSize(800, 600);
    QTest::newRow("zero width") << QVariant(QSize(0, 1080)) << QSize(1920, 1080);
    QTest::newRow("zero height") << QVariant(QSize(1920, 0)) << QSize(1920, 1080);
    QTest::newRow("too wide") << QVariant(QSize(8000, 1080)) << QSize(1920, 1080);
    QTest::newRow("negative") << QVariant(QSize(-5, -5)) << QSize(1920, 1080);
    QTest::newRow("not a size") << QVariant("large") << QSize(1920, 1080);
}

void TestSettings::storedFrameSizeOutsideBounds()
{
    QFETCH(QVariant, stored);
    QFETCH(QSize, expected);

    writeRaw(QStringLiteral("Preferences/DefaultFrameSize"), stored);
    QCOMPARE(loadedSettings()->defaultFrameSize(), expected);
}

// Accepted rates run from 12 to 60 inclusive, so 11.99 and 60.01 are rejected while 29.97 is kept.
// NaN is rejected too, since it fails every range comparison.
void TestSettings::frameRateBounds_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("12") << 12.0 << true;
    QTest::newRow("60") << 60.0 << true;
    QTest::newRow("29.97") << 29.97 << true;
    QTest::newRow("6") << 6.0 << false;
    QTest::newRow("11.99") << 11.99 << false;
    QTest::newRow("60.01") << 60.01 << false;
    QTest::newRow("75") << 75.0 << false;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << false;
}

// As with the frame size, a rejected rate keeps the previous value, here 25.0, and that value is
// what persists.
void TestSettings::frameRateBounds()
{
    QFETCH(double, rate);
    QFETCH(bool, accepted);

    const double before = 25.0;
    {
        auto writer = loadedSettings();
        writer->setDefaultFrameRate(before);
        writer->setDefaultFrameRate(rate);
        QCOMPARE(writer->defaultFrameRate(), accepted ? rate : before);
    }
    QCOMPARE(loadedSettings()->defaultFrameRate(), accepted ? rate : before);
}

// A rate of 0 (what an unreadable number converts to) would divide by zero in
// every frame-duration computation.
void TestSettings::storedFrameRateOutsideBounds_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<double>("expected");

    QTest::newRow("valid") << QVariant(24.0) << 24.0;
    QTest::newRow("zero") << QVariant(0.0) << 12.0;
    QTest::newRow("negative") << QVariant(-24.0) << 12.0;
    QTest::newRow("too fast") << QVariant(240.0) << 12.0;
    QTest::newRow("unreadable") << QVariant("fast") << 12.0;
}

// Each stored value outside 12 to 60, or unreadable, loads as the 12.0 default.
void TestSettings::storedFrameRateOutsideBounds()
{
    QFETCH(QVariant, stored);
    QFETCH(double, expected);

    writeRaw(QStringLiteral("Preferences/DefaultFrameRate"), stored);
    QCOMPARE(loadedSettings()->defaultFrameRate(), expected);
}

// Unlike size and rate, an out-of-range frame count does not keep the previous value. It becomes
// 1. The accepted range is 1 to 1000, so 1001, 0 and -5 all become 1.
void TestSettings::initialNumberOfFrames_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("expected");

    QTest::newRow("0") << 0 << 1;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("2") << 2 << 2;
    QTest::newRow("1000") << 1000 << 1000;
    QTest::newRow("1001") << 1001 << 1;
    QTest::newRow("-5") << -5 << 1;
}

// 24 is set first so the expected value 1 for rejected requests cannot be confused with "kept the
// previous value".
void TestSettings::initialNumberOfFrames()
{
    QFETCH(int, requested);
    QFETCH(int, expected);

    {
        auto writer = loadedSettings();
        writer->setDefaultInitialNumberOfFrames(24);
        writer->setDefaultInitialNumberOfFrames(requested);
        QCOMPARE(writer->defaultInitialNumberOfFrames(), expected);
    }
    QCOMPARE(rawValue(QStringLiteral("Preferences/DefaultInitialNumberOfFrames")).toInt(), expected);
    QCOMPARE(loadedSettings()->defaultInitialNumberOfFrames(), expected);
}

// Loading applies the same rule: stored 0 and 5000 both read back as 1.
void TestSettings::storedInitialNumberOfFramesOutsideBounds()
{
    writeRaw(QStringLiteral("Preferences/DefaultInitialNumberOfFrames"), 0);
    QCOMPARE(loadedSettings()->defaultInitialNumberOfFrames(), 1);
    writeRaw(QStringLiteral("Preferences/DefaultInitialNumberOfFrames"), 5000);
    QCOMPARE(loadedSettings()->defaultInitialNumberOfFrames(), 1);
}

// Signals are given as SIGNAL() strings so QSignalSpy can connect by signature. All three
// auto-save setters share one argumentless autoSaveChanged signal, so their rows carry an invalid
// QVariant. Each row changes its value away from the default, so the first call must emit.
void TestSettings::signalOnlyOnChange_data()
{
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<Apply>("apply");
    QTest::addColumn<QVariant>("argument"); // invalid for a signal without argument

    using S = Model::Settings;
    QTest::newRow("showBeyondButtons")
        << QByteArray(SIGNAL(showBeyondButtonsChanged(bool)))
        << Apply([](S& s) { s.setShowBeyondButtons(true); }) << QVariant(true);
    QTest::newRow("clonesLocked") << QByteArray(SIGNAL(clonesLockedForDrawingChanged(bool)))
                                  << Apply([](S& s) { s.setClonesLockedForDrawing(true); })
                                  << QVariant(true);
    QTest::newRow("slideMode") << QByteArray(SIGNAL(slideModeChanged(bool)))
                               << Apply([](S& s) { s.setSlideMode(true); }) << QVariant(true);
    QTest::newRow("gridType") << QByteArray(SIGNAL(gridTypeChanged(KW::GridType)))
                              << Apply([](S& s) { s.setGridType(KW::GridType::Thirds); })
                              << v(KW::GridType::Thirds);
    QTest::newRow("thumbnailSize")
        << QByteArray(SIGNAL(thumbnailSizeChanged(KW::ThumbnailSize)))
        << Apply([](S& s) { s.setThumbnailSize(KW::ThumbnailSize::ThumbnailSmall); })
        << v(KW::ThumbnailSize::ThumbnailSmall);
    QTest::newRow("transparencyType")
        << QByteArray(SIGNAL(transparencyTypeChanged(KW::TransparencyType)))
        << Apply([](S& s) { s.setTransparencyType(KW::TransparencyType::TransparencyLightGrey); })
        << v(KW::TransparencyType::TransparencyLightGrey);
    QTest::newRow("drawCursorType")
        << QByteArray(SIGNAL(drawCursorTypeChanged(KW::DrawCursorType)))
        << Apply([](S& s) { s.setDrawCursorType(KW::DrawCursorType::FixedSmall); })
        << v(KW::DrawCursorType::FixedSmall);
    QTest::newRow("drawCursorOpacity")
        << QByteArray(SIGNAL(drawCursorOpacityChanged(KW::DrawCursorOpacity)))
        << Apply([](S& s) { s.setDrawCursorOpacity(KW::DrawCursorOpacity::Opaque); })
        << v(KW::DrawCursorOpacity::Opaque);
    QTest::newRow("collapseAutomatically")
        << QByteArray(SIGNAL(collapseAutomaticallyChanged(bool)))
        << Apply([](S& s) { s.setCollapseAutomatically(true); }) << QVariant(true);
    QTest::newRow("showXSheetTopBar") << QByteArray(SIGNAL(showXSheetTopBarChanged(bool)))
                                      << Apply([](S& s) { s.setShowXSheetTopBar(true); })
                                      << QVariant(true);
    QTest::newRow("autoSave enabled") << QByteArray(SIGNAL(autoSaveChanged()))
                                      << Apply([](S& s) { s.setAutoSaveEnabled(true); })
                                      << QVariant();
    QTest::newRow("autoSave interval") << QByteArray(SIGNAL(autoSaveChanged()))
                                       << Apply([](S& s) { s.setAutoSaveIntervalMins(30); })
                                       << QVariant();
    QTest::newRow("autoSave files") << QByteArray(SIGNAL(autoSaveChanged()))
                                    << Apply([](S& s) { s.setAutoSaveNumFiles(5); }) << QVariant();
    QTest::newRow("toolBarPosition")
        << QByteArray(SIGNAL(toolBarPositionChanged(KW::ToolBarPosition)))
        << Apply([](S& s) { s.setToolBarPosition(KW::ToolBarPosition::Left); })
        << v(KW::ToolBarPosition::Left);
    QTest::newRow("toolBarVisible") << QByteArray(SIGNAL(toolBarVisibleChanged(bool)))
                                    << Apply([](S& s) { s.setToolBarVisible(false); })
                                    << QVariant(false);
    QTest::newRow("UIScale") << QByteArray(SIGNAL(UIScaleChanged(int)))
                             << Apply([](S& s) { s.setUIScalePercent(150); }) << QVariant(150);
}

// Applying the same setter twice must emit exactly once. A setter that receives the value already
// held stays silent.
void TestSettings::signalOnlyOnChange()
{
    QFETCH(QByteArray, signal);
    QFETCH(Apply, apply);
    QFETCH(QVariant, argument);

    auto s = loadedSettings();
    QSignalSpy spy(s.get(), signal.constData());
    QVERIFY(spy.isValid());

    apply(*s);
    apply(*s);
    QCOMPARE(spy.count(), 1);
    // For signals that carry an argument, the single emission must hold the new value. For
    // autoSaveChanged, the emission must have no arguments.
    if (argument.isValid()) {
        QCOMPARE(spy.at(0).size(), 1);
        QCOMPARE(spy.at(0).at(0), argument);
    } else {
        QVERIFY(spy.at(0).isEmpty());
    }
}

// Slide mode and the two backlight flags live only in memory. Setting them writes no keys, and a
// newly loaded object starts them all false.
void TestSettings::memoryOnlySettingsAreNotStored()
{
    {
        auto writer = loadedSettings();
        writer->setSlideMode(true);
        writer->setBacklightEnabled(true);
        writer->setOnlyBacklightKeyFrames(true);
        QVERIFY(writer->slideMode());
        QVERIFY(writer->backlightEnabled());
        QVERIFY(writer->onlyBacklightKeyFrames());
    }
    QVERIFY(QSettings().allKeys().isEmpty());
    const auto reader = loadedSettings();
    QVERIFY(!reader->slideMode());
    QVERIFY(!reader->backlightEnabled());
    QVERIFY(!reader->onlyBacklightKeyFrames());
}

// 75 percent gives 0.75f and 150 percent gives 1.5f, which confirms the percent divided by 100.
void TestSettings::uiScaleFraction()
{
    auto s = loadedSettings();
    s->setUIScalePercent(75);
    QCOMPARE(s->UIScaleFraction(), 0.75f);
    s->setUIScalePercent(150);
    QCOMPARE(s->UIScaleFraction(), 1.5f);
}

// Each row pairs a listed path with a differently spelled path to the same file. The spellings
// differ by letter case, a ".." step, a double slash, or a relative name resolved against the
// working directory. The list must treat each pair as one file.
void TestSettings::recentFilesReplaceSameFile_data()
{
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("added");

    QTest::newRow("letter case") << "/scenes/Walk/cycle.kw"
                                 << "/SCENES/walk/Cycle.KW";
    QTest::newRow("dot dot") << "/scenes/walk/cycle.kw"
                             << "/scenes/walk/takes/../cycle.kw";
    QTest::newRow("double slash") << "/scenes/walk/cycle.kw"
                                  << "/scenes//walk/cycle.kw";
    QTest::newRow("relative") << QDir::current().absoluteFilePath(QStringLiteral("cycle.kw"))
                              << "cycle.kw";
}

// Adding listed, then other, then the variant moves that file to the front under the new spelling
// and drops the old entry. The result is {added, other}, not three entries.
void TestSettings::recentFilesReplaceSameFile()
{
    QFETCH(QString, listed);
    QFETCH(QString, added);

    const QString other = QStringLiteral("/scenes/other.kw");
    {
        auto writer = loadedSettings();
        writer->addToRecentFiles(listed);
        writer->addToRecentFiles(other);
        writer->addToRecentFiles(added);
        QCOMPARE(writer->recentFiles(), (QStringList{added, other}));
    }
    QCOMPARE(loadedSettings()->recentFiles(), (QStringList{added, other}));
}

// Eleven additions leave ten entries, newest first. The first path added, scene1, is the one
// dropped. The trimmed list also persists.
void TestSettings::recentFilesKeepTen()
{
    auto s = loadedSettings();
    QStringList newestFirst;
    for (int i = 1; i <= 11; ++i) {
        const QString path = QStringLiteral("/scenes/scene%1.kw").arg(i);
        s->addToRecentFiles(path);
        newestFirst.prepend(path);
    }
    newestFirst.removeLast(); // scene1, the oldest
    QCOMPARE(s->recentFiles(), newestFirst);
    QCOMPARE(loadedSettings()->recentFiles(), newestFirst);
}

// An empty path is neither added nor used for removal, so the list stays exactly {a.kw}.
void TestSettings::recentFilesIgnoreEmptyPath()
{
    auto s = loadedSettings();
    s->addToRecentFiles(QStringLiteral("/scenes/a.kw"));
    s->addToRecentFiles(QString());
    s->removeFromRecentFiles(QString());
    QCOMPARE(s->recentFiles(), QStringList{QStringLiteral("/scenes/a.kw")});
}

// Removal matches paths the same way additions do. "/Scenes/x/../B.kw" removes "/scenes/b.kw", and
// the order of the rest is kept.
void TestSettings::recentFilesRemoveAndClear()
{
    {
        auto writer = loadedSettings();
        writer->addToRecentFiles(QStringLiteral("/scenes/a.kw"));
        writer->addToRecentFiles(QStringLiteral("/scenes/b.kw"));
        writer->addToRecentFiles(QStringLiteral("/scenes/c.kw"));
        writer->removeFromRecentFiles(QStringLiteral("/Scenes/x/../B.kw"));
        QCOMPARE(writer->recentFiles(),
                 (QStringList{QStringLiteral("/scenes/c.kw"), QStringLiteral("/scenes/a.kw")}));
    }
    auto reader = loadedSettings();
    QCOMPARE(reader->recentFiles(),
             (QStringList{QStringLiteral("/scenes/c.kw"), QStringLiteral("/scenes/a.kw")}));
    // Clearing stores an empty list rather than deleting the key, so RecentFiles/RecentScenes is
    // still present afterwards, and a reload sees the list empty.
    reader->clearRecentFiles();
    QVERIFY(reader->recentFiles().isEmpty());
    QVERIFY(QSettings().contains(QStringLiteral("RecentFiles/RecentScenes")));
    QVERIFY(loadedSettings()->recentFiles().isEmpty());
}

// QPointF carries a (lower, upper) pair. The expected ranges show which source wins: stored
// Default ranges, a stored preset range, or the defaults the caller passes.
void TestSettings::toolRanges_data()
{
    QTest::addColumn<bool>("storeDefault");
    QTest::addColumn<bool>("storePresetSize");
    QTest::addColumn<QPointF>("expectedSize");    // (lower, upper)
    QTest::addColumn<QPointF>("expectedOpacity"); // (lower, upper)

    const QPointF callerDefaults(1.0, 99.0);
    const QPointF storedDefault(10.0, 60.0);
    const QPointF storedPreset(25.0, 35.0);

    QTest::newRow("nothing stored") << false << false << callerDefaults << callerDefaults;
    QTest::newRow("only Default stored") << true << false << storedDefault << storedDefault;
    // When Preset2 has a stored size range, its opacity comes from the caller defaults (1, 99),
    // not from the stored Default (10, 60). Once the preset's group exists, Default is no longer
    // consulted.
    QTest::newRow("preset stored") << true << true << storedPreset << callerDefaults;
    QTest::newRow("preset without Default") << false << true << storedPreset << callerDefaults;
}

// Preset2 of the marker: a preset that was never saved falls back to the tool's
// Default ranges; once its own group exists, only that group is consulted.
void TestSettings::toolRanges()
{
    QFETCH(bool, storeDefault);
    QFETCH(bool, storePresetSize);
    QFETCH(QPointF, expectedSize);
    QFETCH(QPointF, expectedOpacity);

    const QString tool = QStringLiteral("Marker");
    auto s = loadedSettings();
    // Default ranges are stored directly under Preferences/Tools/<tool>/. Preset ranges get a
    // further group named after the preset, as the Preset2 key below shows.
    if (storeDefault) {
        s->setToolSizeRangePercent(tool, KW::ToolPreset::Default, 10.0, 60.0);
        s->setToolOpacityRangePercent(tool, KW::ToolPreset::Default, 10.0, 60.0);
        QCOMPARE(rawValue(QStringLiteral("Preferences/Tools/Marker/SizeRangeLowerPercent")).toDouble(),
                 10.0);
        QCOMPARE(rawValue(QStringLiteral("Preferences/Tools/Marker/OpacityRangeUpperPercent"))
                     .toDouble(),
                 60.0);
    }
    if (storePresetSize) {
        s->setToolSizeRangePercent(tool, KW::ToolPreset::Preset2, 25.0, 35.0);
        QCOMPARE(rawValue(QStringLiteral("Preferences/Tools/Marker/Preset2/SizeRangeUpperPercent"))
                     .toDouble(),
                 35.0);
    }

    // -1 is outside every expected value, so the comparisons prove the getter wrote both outputs.
    double lower = -1.0;
    double upper = -1.0;
    s->toolSizeRangePercent(tool, KW::ToolPreset::Preset2, lower, upper, 1.0, 99.0);
    QCOMPARE(QPointF(lower, upper), expectedSize);
    s->toolOpacityRangePercent(tool, KW::ToolPreset::Preset2, lower, upper, 1.0, 99.0);
    QCOMPARE(QPointF(lower, upper), expectedOpacity);

    // Writing a preset never touches the Default ranges, and other tools are apart.
    s->toolSizeRangePercent(tool, KW::ToolPreset::Default, lower, upper, 1.0, 99.0);
    // Default is read back after possibly writing Preset2. It must hold either the stored (10, 60)
    // or the caller defaults, never the preset's (25, 35).
    QCOMPARE(QPointF(lower, upper), storeDefault ? QPointF(10.0, 60.0) : QPointF(1.0, 99.0));
    // Pencil has nothing stored, so it returns the caller's (2, 3). Ranges stored for Marker do
    // not leak to other tools.
    s->toolSizeRangePercent(QStringLiteral("Pencil"), KW::ToolPreset::Preset2, lower, upper, 2.0,
                            3.0);
    QCOMPARE(QPointF(lower, upper), QPointF(2.0, 3.0));
}

// Every output starts with a value unlike the expected one, so the checks prove the getter
// overwrites each of them. With nothing stored, geometry becomes an invalid QVariant, onLeft true,
// detached false, visible true and width 0.
void TestSettings::windowGeometry()
{
    auto s = loadedSettings();
    QVariant geometry(QStringLiteral("stale"));
    bool onLeft = false;
    bool detached = true;
    bool visible = false;
    int width = -1;
    s->mainWindowSettings(geometry, onLeft, detached, visible, width);
    QVERIFY(!geometry.isValid());
    QCOMPARE(onLeft, true);
    QCOMPARE(detached, false);
    QCOMPARE(visible, true);
    QCOMPARE(width, 0);

    // The explicit length makes the QByteArray keep every byte of the literal, not just those
    // before a zero byte. The round trip below shows such geometry survives storage byte for byte.
    const QByteArray mainGeometry("\x01\x00\xffmain", 7);
    s->setMainWindowSettings(mainGeometry, false, true, false, 320);
    s->setXSheetWindowSettings(QByteArray("xsheet"));
    s->setReferenceDisplaySettings(QByteArray("reference"));

    // The reader is loaded while the writer s is still alive, so these values reach the store
    // without waiting for the writer to be destroyed.
    const auto reader = loadedSettings();
    reader->mainWindowSettings(geometry, onLeft, detached, visible, width);
    QCOMPARE(geometry.toByteArray(), mainGeometry);
    QCOMPARE(onLeft, false);
    QCOMPARE(detached, true);
    QCOMPARE(visible, false);
    QCOMPARE(width, 320);
    reader->xSheetWindowSettings(geometry);
    QCOMPARE(geometry.toByteArray(), QByteArray("xsheet"));
    reader->referenceDisplaySettings(geometry);
    QCOMPARE(geometry.toByteArray(), QByteArray("reference"));
    // Window geometries are stored under their own root groups, XSheetWindow and ReferenceDisplay,
    // not under Preferences.
    QCOMPARE(rawValue(QStringLiteral("XSheetWindow/geometry")).toByteArray(), QByteArray("xsheet"));
    QCOMPARE(rawValue(QStringLiteral("ReferenceDisplay/geometry")).toByteArray(),
             QByteArray("reference"));
}

// value() and setValue() work on keys at the root of the store, not under Preferences. The given
// default, here 7, is returned only while the key is absent.
void TestSettings::genericValueAtRoot()
{
    auto s = loadedSettings();
    QCOMPARE(s->value(QStringLiteral("LastTip"), 7).toInt(), 7);
    s->setValue(QStringLiteral("LastTip"), 3);
    QCOMPARE(rawValue(QStringLiteral("LastTip")).toInt(), 3);
    QVERIFY(!QSettings().contains(QStringLiteral("Preferences/LastTip")));
    QCOMPARE(loadedSettings()->value(QStringLiteral("LastTip"), 7).toInt(), 3);
}

// The Access object is kept in its own block only long enough to read the backing file's name. The
// Settings here is not loaded, because only writes are tested.
void TestSettings::aChangeReachesTheFileSoonOrAsTheProgramEnds()
{
    QString path;
    {
        Model::SettingsStore::Access access(Model::SettingsStore::Reading);
        path = (*access).fileName();
    }
    Model::Settings settings(nullptr);
    // The store's thread writes it a moment later...
    settings.setValue(QStringLiteral("Test/Soon"), 7);
    // QTRY_VERIFY polls the file until the line appears, so the write may arrive later than
    // setValue returns.
    QTRY_VERIFY(TestSupport::fileContents(path).contains("Soon=7"));
    // ... and what is still pending as the program ends is written then.
    settings.setValue(QStringLiteral("Test/AtTheEnd"), 8);
    // finish() writes what is still pending. After it returns, setValue writes at once, so the
    // next check needs no polling.
    Model::SettingsStore::finish();
    QVERIFY(TestSupport::fileContents(path).contains("AtTheEnd=8"));
    // After that, at once.
    settings.setValue(QStringLiteral("Test/Later"), 9);
    QVERIFY(TestSupport::fileContents(path).contains("Later=9"));
}

QUILLMERE_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
