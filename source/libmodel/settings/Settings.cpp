/*
 * Keeps the application's preferences in memory and mirrors them to a settings store reached
 * through SettingsStore::Access. Settings::instance() gives one shared object whose fields start
 * from the SettingsData initializers; init() must run before the getters return stored values, and
 * it checks frame defaults, enums and light-table levels as it reads them. Each setter updates the
 * in-memory value first and then writes that one key at once, usually under the Preferences group.
 * Most setters also emit a change signal. Enums are stored by their names, and export folders are
 * kept empty or absolute so that the working directory never decides them.
 */
#include "settings/Settings.h"

#include "settings/SettingsStore.h"

#include <QFileInfo>
#include <QLocale>
#include <QMetaEnum>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace Model {

namespace {

// Root group for nearly every key. The window geometry and recent-file keys are written at the top
// level of the store instead, through value() and setValue().
QString preferencesGroup()
{
    return QStringLiteral("Preferences");
}

// Frame sizes outside these bounds cannot be rendered; a zero side in
// particular makes every scene built from the default unusable.
constexpr int kMaxFrameWidth = 7680;
constexpr int kMaxFrameHeight = 4320;
// Takes the place of a stored or loaded frame size that isValidFrameSize rejects. It is also the
// starting value before init() runs.
constexpr QSize kFallbackFrameSize(1920, 1080);

// Bounds in frames per second. For example, 24.0 passes, while 11.9 and 60.5 fall back to
// kFallbackFrameRate.
constexpr double kMinFrameRate = 12.0;
constexpr double kMaxFrameRate = 60.0;
constexpr double kFallbackFrameRate = 12.0;

// Upper bound for the number of frames a new scene starts with. Any count outside 1..1000 becomes
// 1.
constexpr int kMaxInitialNumberOfFrames = 1000;
// The recent-scenes list never holds more entries than this. addToRecentFiles drops the oldest
// entries beyond it.
constexpr int kMaxRecentFiles = 10;

// Both sides must lie in 1..max. For example, 1920x1080 passes, while 0x1080 and 7681x1080 are
// refused.
bool isValidFrameSize(const QSize& size)
{
    return size.width() >= 1 && size.width() <= kMaxFrameWidth && size.height() >= 1
        && size.height() <= kMaxFrameHeight;
}

bool isValidFrameRate(double rate)
{
    // Written so that NaN fails too.
    return rate >= kMinFrameRate && rate <= kMaxFrameRate;
}

// The store holds an enumerator's name rather than its number, so a stored value still matches
// after the enumerators are renumbered. A value with no enumerator gets a null key from valueToKey
// and is written as empty text, which readEnum later reads as value 0.
template <typename E>
QString enumKey(E value)
{
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value)));
}

// An absent key keeps the fallback; a text that names no enumerator reads as the
// enumerator of value 0, so a damaged store still yields a usable value.
template <typename E>
E readEnum(const QSettings& settings, const QString& key, E fallback)
{
    // Checking the key first matters: an absent key must keep the caller's fallback and not turn
    // into value 0.
    if (!settings.contains(key))
        return fallback;
    // Anything in the store is read as text, so a number stored there is looked up as a name. It
    // only succeeds if some enumerator has that name.
    const QByteArray text = settings.value(key).toString().toLatin1();
    bool ok = false;
    const int value = QMetaEnum::fromType<E>().keyToValue(text.constData(), &ok);
    // For example, "Foo" with no matching enumerator gives static_cast<E>(0), not the fallback.
    return ok ? static_cast<E>(value) : static_cast<E>(0);
}

// Each level is written with two decimals and a trailing separator, so {0.5, 1} becomes
// "0.50;1.00;". arg() without the L flag always uses a dot, which is why readLevels parses with
// the C locale.
QString levelsToText(const QList<double>& levels)
{
    QString text;
    for (double level : levels)
        text += QStringLiteral("%1;").arg(level, 0, 'f', 2);
    return text;
}

// Unreadable pieces are dropped. Levels become alpha values later, so anything
// outside 0..1 is clamped here rather than trusted.
void readLevels(const QSettings& settings, const QString& key, QList<double>& levels)
{
    // An absent key or a non-text value leaves the caller's levels untouched. init() resets them
    // just before, so the reset values remain.
    if (!settings.contains(key))
        return;
    const QVariant stored = settings.value(key);
    if (!stored.canConvert<QString>())
        return;
    QList<double> result;
    // SkipEmptyParts drops the empty piece after the trailing ';' that levelsToText always writes.
    const QStringList parts = stored.toString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        bool ok = false;
        // The C locale reads the dot that levelsToText wrote, whatever the user's locale is.
        const double level = QLocale::c().toDouble(part, &ok);
        if (!ok || std::isnan(level))
            continue;
        // For example, "0.50;abc;1.5;" yields {0.5, 1.0}: "abc" is skipped and 1.5 is clamped.
        result.append(std::clamp(level, 0.0, 1.0));
    }
    // Replaces the levels wholesale, so a stored text with no readable piece leaves an empty list.
    levels = result;
}

// Reads the levels and three enums of one light-table setting from its own subgroup. Fields with
// no stored key keep their current values.
void readBacklightSetting(QSettings& settings, const QString& group, BacklightSetting& setting)
{
    // The caller has already opened Preferences, so this group is nested in it. endGroup below
    // returns to Preferences, which the next read relies on.
    settings.beginGroup(group);
    readLevels(settings, QStringLiteral("OpacityLevelsBefore"), setting.opacityLevelsBefore);
    readLevels(settings, QStringLiteral("OpacityLevelsAfter"), setting.opacityLevelsAfter);
    setting.hueShift = readEnum(settings, QStringLiteral("HueShift"), setting.hueShift);
    setting.showOption = readEnum(settings, QStringLiteral("ShowOption"), setting.showOption);
    setting.layers = readEnum(settings, QStringLiteral("Layers"), setting.layers);
    settings.endGroup();
}

// Mirrors readBacklightSetting key for key. A name changed in one of the two must also change in
// the other, or the value is lost on the next run.
void writeBacklightSetting(QSettings& settings, const QString& group,
                           const BacklightSetting& setting)
{
    settings.beginGroup(group);
    settings.setValue(QStringLiteral("OpacityLevelsBefore"),
                      levelsToText(setting.opacityLevelsBefore));
    settings.setValue(QStringLiteral("OpacityLevelsAfter"), levelsToText(setting.opacityLevelsAfter));
    settings.setValue(QStringLiteral("HueShift"), enumKey(setting.hueShift));
    settings.setValue(QStringLiteral("ShowOption"), enumKey(setting.showOption));
    settings.setValue(QStringLiteral("Layers"), enumKey(setting.layers));
    settings.endGroup();
}

// QDir("") means the working directory, so an empty folder must stay empty in the
// store; otherwise a later run would export into whatever folder it was started from.
QString storedExportDir(const QString& exportDir)
{
    return exportDir.isEmpty() ? QString() : QDir(exportDir).absolutePath();
}

// Reads the keys shared by the three export kinds. The caller must already be inside that kind's
// group, and absent keys keep the record's current values.
void readExportBase(QSettings& settings, ExportSettings& record)
{
    // The folder is read as stored, possibly empty. The public getters substitute the default save
    // folder later, so the store itself keeps the empty value.
    record.exportDir = settings.value(QStringLiteral("ExportDir"), QString()).toString();
    record.layers = readEnum(settings, QStringLiteral("Layers"), record.layers);
    record.frames = readEnum(settings, QStringLiteral("Frames"), record.frames);
}

void writeExportBase(QSettings& settings, const ExportSettings& record)
{
    settings.setValue(QStringLiteral("ExportDir"), record.exportDir);
    settings.setValue(QStringLiteral("Layers"), enumKey(record.layers));
    settings.setValue(QStringLiteral("Frames"), enumKey(record.frames));
}

// Reads the keys written by setExportFramesSettings into the record's current values. Those come
// from the SettingsData initializers on the first init().
void readExportFrames(QSettings& settings, ExportFramesSettings& record)
{
    settings.beginGroup(QStringLiteral("ExportFrames"));
    readExportBase(settings, record);
    record.clones = readEnum(settings, QStringLiteral("Clones"), record.clones);
    // Each bool falls back to the record's own current value, so a missing key changes nothing.
    record.combineLayers =
        settings.value(QStringLiteral("CombineLayers"), record.combineLayers).toBool();
    record.makeAllLinesBlack =
        settings.value(QStringLiteral("MakeAllLinesBlack"), record.makeAllLinesBlack).toBool();
    record.imageFormat = readEnum(settings, QStringLiteral("ImageFormat"), record.imageFormat);
    record.includeAlpha =
        settings.value(QStringLiteral("IncludeAlpha"), record.includeAlpha).toBool();
    settings.endGroup();
}

// Holds only the exposure-sheet options: image format and audio, on top of the shared export keys.
void readExportExposureSheet(QSettings& settings, ExportExposureSheetSettings& record)
{
    settings.beginGroup(QStringLiteral("ExportExposureSheet"));
    readExportBase(settings, record);
    record.imageFormat = readEnum(settings, QStringLiteral("ImageFormat"), record.imageFormat);
    record.includeAudio =
        settings.value(QStringLiteral("IncludeAudio"), record.includeAudio).toBool();
    settings.endGroup();
}

// ScalePercent is read as stored, with no range check, unlike the frame defaults.
void readExportVideo(QSettings& settings, ExportVideoSettings& record)
{
    settings.beginGroup(QStringLiteral("ExportVideo"));
    readExportBase(settings, record);
    record.videoFormat = readEnum(settings, QStringLiteral("VideoFormat"), record.videoFormat);
    record.includeAlpha =
        settings.value(QStringLiteral("IncludeAlpha"), record.includeAlpha).toBool();
    record.includeAudio =
        settings.value(QStringLiteral("IncludeAudio"), record.includeAudio).toBool();
    record.scalePercent =
        settings.value(QStringLiteral("ScalePercent"), record.scalePercent).toInt();
    settings.endGroup();
}

// Opens a fresh store positioned at a tool preset's range keys for reading: a
// preset that was never saved falls back to the tool's Default keys.
void beginToolRangeGroupForReading(QSettings& settings, const QString& toolName,
                                   KW::ToolPreset preset)
{
    settings.beginGroup(preferencesGroup());
    settings.beginGroup(QStringLiteral("Tools"));
    settings.beginGroup(toolName);
    // The Default preset reads straight from the tool's own group, without a nested preset group.
    if (preset != KW::ToolPreset::Default) {
        const QString presetGroup = enumKey(preset);
        // Only a group that already exists is entered. If a saved preset group lacks one of the
        // two keys, that key takes the caller's default argument, not the Default preset's value.
        if (settings.childGroups().contains(presetGroup))
            settings.beginGroup(presetGroup);
    }
}

// Unlike the reading form, this creates the preset group on the first write. From then on, reads
// of that preset no longer fall back to Default.
void beginToolRangeGroupForWriting(QSettings& settings, const QString& toolName,
                                   KW::ToolPreset preset)
{
    settings.beginGroup(preferencesGroup());
    settings.beginGroup(QStringLiteral("Tools"));
    settings.beginGroup(toolName);
    if (preset != KW::ToolPreset::Default)
        settings.beginGroup(enumKey(preset));
}

// Fills lower and upper from the store, using the given defaults for missing keys. Values are not
// checked or ordered, so lower may exceed upper if that was stored.
void readRange(const QString& toolName, KW::ToolPreset preset, const QString& lowerKey,
               const QString& upperKey, double& lower, double& upper, double defaultLower,
               double defaultUpper)
{
    SettingsStore::Access access(SettingsStore::Reading);
    QSettings& settings = *access;
    beginToolRangeGroupForReading(settings, toolName, preset);
    lower = settings.value(lowerKey, defaultLower).toDouble();
    upper = settings.value(upperKey, defaultUpper).toDouble();
}

// Writes both bounds together, each under the key the reading side looks up for the same tool and
// preset.
void writeRange(const QString& toolName, KW::ToolPreset preset, const QString& lowerKey,
                const QString& upperKey, double lower, double upper)
{
    SettingsStore::Access access(SettingsStore::Writing);
    QSettings& settings = *access;
    beginToolRangeGroupForWriting(settings, toolName, preset);
    settings.setValue(lowerKey, lower);
    settings.setValue(upperKey, upper);
}

// Writes one key under Preferences. Each call opens its own Access, so setters do not share one
// open store.
void writePreference(const QString& path, const QVariant& value)
{
    SettingsStore::Access access(SettingsStore::Writing);
    QSettings& settings = *access;
    // A path such as "Grid/Type" forms nested groups, matching the groups init() reads it from.
    settings.setValue(preferencesGroup() + QLatin1Char('/') + path, value);
}

// Two spellings of one file (letter case, redundant separators or "..") must
// count as the same recent scene.
QString recentFileComparisonForm(const QString& path)
{
    // For example, "/work/Scenes/./shot.scene" and "/work/scenes/shot.scene" both become
    // "/work/scenes/shot.scene". Relative paths are first made absolute against the current
    // directory.
    return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath())
        .toLower();
}

// Default for both the save and the import folder when the store has none.
QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Export getters show a real folder even when the stored one is empty or has since been deleted.
// In those cases the default save folder is returned instead.
QString withDefaultExportDir(const QString& exportDir, const QString& defaultSaveDir)
{
    if (exportDir.isEmpty() || !QDir(exportDir).exists())
        return defaultSaveDir;
    return exportDir;
}

} // namespace

// In-memory copy of every preference. The initializers are what the getters return before init()
// and what init() keeps for keys absent from the store.
class SettingsData
{
public:
    // These fields are never read from the store by init(): showBeyondButtons is read there, but
    // slideMode and bitmapRatioForCollapsingVectorData are not.
    bool showBeyondButtons = false;
    bool clonesLockedForDrawing = Settings::defaultClonesLockedForDrawing;
    // Held only in memory. setSlideMode writes no key, so each run starts with false.
    bool slideMode = false;
    KW::GridType gridType = KW::GridType::FieldGuide;
    KW::ThumbnailSize thumbnailSize = KW::ThumbnailSize::ThumbnailMedium;
    KW::TransparencyType transparencyType = Settings::defaultTransparencyType;
    KW::DrawCursorType drawCursorType = KW::DrawCursorType::AdaptToSize;
    KW::DrawCursorOpacity drawCursorOpacity = Settings::defaultDrawCursorOpacity;
    QString defaultSaveDir;
    QString defaultImportDir;
    QSize defaultFrameSize = kFallbackFrameSize;
    double defaultFrameRate = kFallbackFrameRate;
    int defaultInitialNumberOfFrames = 1;
    KW::FitMode defaultChangeFrameSizeFitMode = KW::FitMode::FitModeKeepAspect;
    QStringList recentFiles;
    ExportFramesSettings exportFramesSettings;
    ExportExposureSheetSettings exportExposureSheetSettings;
    ExportVideoSettings exportVideoSettings;
    BacklightSettings backlightSettings;
    bool showVideoTutorialsOnStartup = true;
    KW::ToolBarPosition toolBarPosition = Settings::defaultToolBarPosition;
    bool toolBarVisible = Settings::defaultToolBarVisible;
    QString toolBarSettings = Settings::defaultToolBarSettings;
    QString primarySpeedDialSettings = Settings::defaultPrimarySpeedDialSettings;
    QString secondarySpeedDialSettings = Settings::defaultSecondarySpeedDialSettings;
    // No key or setter in this file touches this field, so it always stays 2.
    int bitmapRatioForCollapsingVectorData = 2;
    bool collapseAutomatically = Settings::defaultCollapseAutomatically;
    bool showXSheetTopBar = Settings::defaultShowXSheetTopBar;
    bool autoSaveEnabled = Settings::defaultAutoSaveEnabled;
    int autoSaveIntervalMins = Settings::defaultAutoSaveIntervalMins;
    int autoSaveNumFiles = Settings::defaultAutoSaveNumFiles;
    int UIScalePercent = Settings::defaultUIScalePercent;
};

// Action names separated by '|', with "Spacer" entries. setToolBarSettings replaces the whole
// string.
const QString Settings::defaultToolBarSettings = QStringLiteral(
    "Draw|Erase|Spacer|BacklightOnOff|Spacer|Pan|Zoom|Rotate|Spacer|AddBlankDrawing|"
    "ClearDrawingMakingBlank|DiscardDrawing");
const QString Settings::defaultPrimarySpeedDialSettings =
    QStringLiteral("Play|Cutter|Erase|FitPaperToView|BacklightOnOff|ResetView|Draw|Lasso");
const QString Settings::defaultSecondarySpeedDialSettings = QStringLiteral(
    "ToggleXSheetDragMode|LoseDrawingMakingHold|AddBlankDrawing|PencilPreset2|PencilPreset1|"
    "BrushPreset1|DiscardDrawing|ClearDrawingMakingBlank");

// The one shared instance, built on first use with no QObject parent and destroyed at program
// exit. Callers still need init() to load the stored values.
Settings* Settings::instance()
{
    static Settings settings(nullptr);
    return &settings;
}

// Reads nothing from the store, so every getter gives the SettingsData initializers until init()
// runs.
Settings::Settings(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<SettingsData>())
{
    // Registers the settings value types with Qt's meta-type system. They can then travel in
    // QVariant and in queued signal connections such as backlightSettingsChanged.
    qRegisterMetaType<Model::BacklightSetting>();
    qRegisterMetaType<Model::BacklightSettings>();
    qRegisterMetaType<Model::ExportSettings>();
    qRegisterMetaType<Model::ExportFramesSettings>();
    qRegisterMetaType<Model::ExportVideoSettings>();
    qRegisterMetaType<Model::ExportExposureSheetSettings>();
}

Settings::~Settings() = default;

// Loads every stored preference into memory in one pass, under one reading Access. Each value
// falls back to its current in-memory value where the store lacks it. It emits no signals, so it
// is meant to run before anything reads the settings.
void Settings::init()
{
    SettingsStore::Access access(SettingsStore::Reading);
    QSettings& settings = *access;

    // Everything from here to the endGroup below is relative to Preferences, which matches the
    // paths that writePreference builds.
    settings.beginGroup(preferencesGroup());
    d->showBeyondButtons =
        settings.value(QStringLiteral("ShowBeyondButtons"), d->showBeyondButtons).toBool();
    d->clonesLockedForDrawing =
        settings.value(QStringLiteral("ClonesLockedForDrawing"), d->clonesLockedForDrawing)
            .toBool();
    // documentsFolder() applies only when the key is absent; a stored folder that no longer exists
    // is kept.
    d->defaultSaveDir = settings.value(QStringLiteral("DefaultSaveDir"), documentsFolder()).toString();
    d->defaultImportDir =
        settings.value(QStringLiteral("DefaultImportDir"), documentsFolder()).toString();

    // The frame defaults feed every new scene, so values the setters would refuse
    // are not trusted from the store either.
    const QSize frameSize =
        settings.value(QStringLiteral("DefaultFrameSize"), d->defaultFrameSize).toSize();
    // For example, a stored 0x0 size becomes 1920x1080. A key missing altogether yields the
    // current value, which is already valid.
    d->defaultFrameSize = isValidFrameSize(frameSize) ? frameSize : kFallbackFrameSize;
    const double frameRate =
        settings.value(QStringLiteral("DefaultFrameRate"), d->defaultFrameRate).toDouble();
    // A stored text that is not a number converts to 0.0, which fails the check and gives 12.0.
    d->defaultFrameRate = isValidFrameRate(frameRate) ? frameRate : kFallbackFrameRate;
    const int numFrames = settings
                              .value(QStringLiteral("DefaultInitialNumberOfFrames"),
                                     d->defaultInitialNumberOfFrames)
                              .toInt();
    // A stored value of 0, -5 or 5000 becomes 1.
    d->defaultInitialNumberOfFrames =
        (numFrames >= 1 && numFrames <= kMaxInitialNumberOfFrames) ? numFrames : 1;

    d->defaultChangeFrameSizeFitMode = readEnum(
        settings, QStringLiteral("DefaultChangeFrameSizeFitMode"), d->defaultChangeFrameSizeFitMode);
    d->showVideoTutorialsOnStartup =
        settings.value(QStringLiteral("ShowVideoTutorialsOnStartup"), d->showVideoTutorialsOnStartup)
            .toBool();
    d->collapseAutomatically =
        settings.value(QStringLiteral("CollapseVectorDataAutomatically"), d->collapseAutomatically)
            .toBool();
    // Read with no range check, so UIScaleFraction returns whatever percentage was stored, divided
    // by 100.
    d->UIScalePercent = settings.value(QStringLiteral("UIScalePercent"), d->UIScalePercent).toInt();

    // The auto-save keys sit in their own subgroup. Closing it right after keeps the Grid/ and
    // later keys relative to Preferences.
    settings.beginGroup(QStringLiteral("AutoSave"));
    d->autoSaveEnabled = settings.value(QStringLiteral("Enabled"), d->autoSaveEnabled).toBool();
    d->autoSaveIntervalMins =
        settings.value(QStringLiteral("IntervalMins"), d->autoSaveIntervalMins).toInt();
    d->autoSaveNumFiles = settings.value(QStringLiteral("NumFiles"), d->autoSaveNumFiles).toInt();
    settings.endGroup();

    // Slash-separated keys reach the subgroups that the matching setters wrote through
    // writePreference.
    d->gridType = readEnum(settings, QStringLiteral("Grid/Type"), d->gridType);
    d->transparencyType = readEnum(settings, QStringLiteral("Transparency/Type"), d->transparencyType);
    d->drawCursorType = readEnum(settings, QStringLiteral("DrawCursor/Type"), d->drawCursorType);
    d->drawCursorOpacity =
        readEnum(settings, QStringLiteral("DrawCursor/Opacity"), d->drawCursorOpacity);

    // Each export reader opens and closes its own subgroup, so the store position is back at
    // Preferences afterwards.
    readExportFrames(settings, d->exportFramesSettings);
    readExportExposureSheet(settings, d->exportExposureSheetSettings);
    readExportVideo(settings, d->exportVideoSettings);

    // Resetting first means a setting with only some keys stored gets defaults for the rest, not
    // leftovers from an earlier init(). enabled and onlyKeyFrames are not read at all.
    d->backlightSettings.resetSettingA();
    readBacklightSetting(settings, QStringLiteral("BacklightSettingA"), d->backlightSettings.settingA);
    d->backlightSettings.resetSettingB();
    readBacklightSetting(settings, QStringLiteral("BacklightSettingB"), d->backlightSettings.settingB);
    // Which setting, A or B, is in use. Unknown text falls back to enumerator 0.
    d->backlightSettings.current = readEnum(settings, QStringLiteral("CurrentBacklightSetting"),
                                            d->backlightSettings.current);

    d->thumbnailSize = readEnum(settings, QStringLiteral("XSheet/ThumbnailSize"), d->thumbnailSize);
    d->showXSheetTopBar =
        settings.value(QStringLiteral("XSheet/ShowTopBar"), d->showXSheetTopBar).toBool();
    d->toolBarSettings =
        settings.value(QStringLiteral("ToolBar/ActionList"), d->toolBarSettings).toString();
    d->toolBarPosition = readEnum(settings, QStringLiteral("ToolBar/Position"), d->toolBarPosition);
    d->toolBarVisible = settings.value(QStringLiteral("ToolBar/Visible"), d->toolBarVisible).toBool();
    d->primarySpeedDialSettings =
        settings.value(QStringLiteral("SpeedDials/PrimaryActionList"), d->primarySpeedDialSettings)
            .toString();
    d->secondarySpeedDialSettings = settings
                                        .value(QStringLiteral("SpeedDials/SecondaryActionList"),
                                               d->secondarySpeedDialSettings)
                                        .toString();
    // Closes Preferences. Recent files are read from the top level, where addToRecentFiles writes
    // them through setValue().
    settings.endGroup();

    // The stored order is kept; the newest scene comes first.
    d->recentFiles =
        settings.value(QStringLiteral("RecentFiles/RecentScenes"), d->recentFiles).toStringList();
}

bool Settings::showBeyondButtons() const { return d->showBeyondButtons; }
bool Settings::clonesLockedForDrawing() const { return d->clonesLockedForDrawing; }
bool Settings::slideMode() const { return d->slideMode; }
KW::GridType Settings::gridType() const { return d->gridType; }
KW::ThumbnailSize Settings::thumbnailSize() const { return d->thumbnailSize; }
KW::TransparencyType Settings::transparencyType() const { return d->transparencyType; }
KW::DrawCursorType Settings::drawCursorType() const { return d->drawCursorType; }
KW::DrawCursorOpacity Settings::drawCursorOpacity() const { return d->drawCursorOpacity; }
// Builds a fresh QDir from the stored absolute path each time it is called.
QDir Settings::defaultSaveDir() const { return QDir(d->defaultSaveDir); }
QDir Settings::defaultImportDir() const { return QDir(d->defaultImportDir); }
QSize Settings::defaultFrameSize() const { return d->defaultFrameSize; }
double Settings::defaultFrameRate() const { return d->defaultFrameRate; }
int Settings::defaultInitialNumberOfFrames() const { return d->defaultInitialNumberOfFrames; }
KW::FitMode Settings::defaultChangeFrameSizeFitMode() const
{
    return d->defaultChangeFrameSizeFitMode;
}
QStringList Settings::recentFiles() const { return d->recentFiles; }

// Returns a copy, so changes made by the caller reach memory and the store only through
// setExportFramesSettings.
ExportFramesSettings Settings::exportFramesSettings() const
{
    ExportFramesSettings record = d->exportFramesSettings;
    // Only the returned copy gets the substitute folder. The stored record keeps its empty or
    // absolute path.
    record.exportDir = withDefaultExportDir(record.exportDir, d->defaultSaveDir);
    return record;
}

ExportExposureSheetSettings Settings::exportExposureSheetSettings() const
{
    ExportExposureSheetSettings record = d->exportExposureSheetSettings;
    record.exportDir = withDefaultExportDir(record.exportDir, d->defaultSaveDir);
    return record;
}

ExportVideoSettings Settings::exportVideoSettings() const
{
    ExportVideoSettings record = d->exportVideoSettings;
    record.exportDir = withDefaultExportDir(record.exportDir, d->defaultSaveDir);
    return record;
}

BacklightSettings Settings::backlightSettings() const { return d->backlightSettings; }
bool Settings::backlightEnabled() const { return d->backlightSettings.enabled; }
bool Settings::onlyBacklightKeyFrames() const { return d->backlightSettings.onlyKeyFrames; }
bool Settings::showVideoTutorialsOnStartup() const { return d->showVideoTutorialsOnStartup; }
KW::ToolBarPosition Settings::toolBarPosition() const { return d->toolBarPosition; }
bool Settings::toolBarVisible() const { return d->toolBarVisible; }
QString Settings::toolBarSettings() const { return d->toolBarSettings; }
QString Settings::primarySpeedDialSettings() const { return d->primarySpeedDialSettings; }
QString Settings::secondarySpeedDialSettings() const { return d->secondarySpeedDialSettings; }
int Settings::bitmapRatioForCollapsingVectorData() const
{
    return d->bitmapRatioForCollapsingVectorData;
}
bool Settings::collapseAutomatically() const { return d->collapseAutomatically; }
bool Settings::showXSheetTopBar() const { return d->showXSheetTopBar; }
bool Settings::autoSaveEnabled() const { return d->autoSaveEnabled; }
int Settings::autoSaveIntervalMins() const { return d->autoSaveIntervalMins; }
int Settings::autoSaveNumFiles() const { return d->autoSaveNumFiles; }
int Settings::UIScalePercent() const { return d->UIScalePercent; }
// For example, 125 percent gives 1.25f.
float Settings::UIScaleFraction() const { return static_cast<float>(d->UIScalePercent * 0.01); }

// Like most setters here, this returns early on an unchanged value, so no store write and no
// signal happen. Otherwise it writes the key before emitting, so slots reading the store see the
// new value.
void Settings::setShowBeyondButtons(bool showBeyondButtons)
{
    if (d->showBeyondButtons == showBeyondButtons)
        return;
    d->showBeyondButtons = showBeyondButtons;
    writePreference(QStringLiteral("ShowBeyondButtons"), showBeyondButtons);
    emit showBeyondButtonsChanged(showBeyondButtons);
}

void Settings::setClonesLockedForDrawing(bool clonesLockedForDrawing)
{
    if (d->clonesLockedForDrawing == clonesLockedForDrawing)
        return;
    d->clonesLockedForDrawing = clonesLockedForDrawing;
    writePreference(QStringLiteral("ClonesLockedForDrawing"), clonesLockedForDrawing);
    emit clonesLockedForDrawingChanged(clonesLockedForDrawing);
}

// Changes memory and emits, but writes nothing to the store.
void Settings::setSlideMode(bool slideMode)
{
    if (d->slideMode == slideMode)
        return;
    d->slideMode = slideMode;
    emit slideModeChanged(slideMode);
}

// Stored as an absolute path, so a relative QDir does not come to depend on the working directory
// of a later run. It has no equality check and emits no signal.
void Settings::setDefaultSaveDir(const QDir& dir)
{
    d->defaultSaveDir = dir.absolutePath();
    writePreference(QStringLiteral("DefaultSaveDir"), d->defaultSaveDir);
}

void Settings::setDefaultImportDir(const QDir& dir)
{
    d->defaultImportDir = dir.absolutePath();
    writePreference(QStringLiteral("DefaultImportDir"), d->defaultImportDir);
}

void Settings::setGridType(KW::GridType gridType)
{
    if (d->gridType == gridType)
        return;
    d->gridType = gridType;
    writePreference(QStringLiteral("Grid/Type"), enumKey(gridType));
    emit gridTypeChanged(gridType);
}

void Settings::setThumbnailSize(KW::ThumbnailSize thumbnailSize)
{
    if (d->thumbnailSize == thumbnailSize)
        return;
    d->thumbnailSize = thumbnailSize;
    writePreference(QStringLiteral("XSheet/ThumbnailSize"), enumKey(thumbnailSize));
    emit thumbnailSizeChanged(thumbnailSize);
}

void Settings::setTransparencyType(KW::TransparencyType transparencyType)
{
    if (d->transparencyType == transparencyType)
        return;
    d->transparencyType = transparencyType;
    writePreference(QStringLiteral("Transparency/Type"), enumKey(transparencyType));
    emit transparencyTypeChanged(transparencyType);
}

void Settings::setDrawCursorType(KW::DrawCursorType drawCursorType)
{
    if (d->drawCursorType == drawCursorType)
        return;
    d->drawCursorType = drawCursorType;
    writePreference(QStringLiteral("DrawCursor/Type"), enumKey(drawCursorType));
    emit drawCursorTypeChanged(drawCursorType);
}

void Settings::setDrawCursorOpacity(KW::DrawCursorOpacity drawCursorOpacity)
{
    if (d->drawCursorOpacity == drawCursorOpacity)
        return;
    d->drawCursorOpacity = drawCursorOpacity;
    writePreference(QStringLiteral("DrawCursor/Opacity"), enumKey(drawCursorOpacity));
    emit drawCursorOpacityChanged(drawCursorOpacity);
}

// Invalid sizes are ignored, with no write, so the store never holds a size that init() would
// reject.
void Settings::setDefaultFrameSize(QSize size)
{
    if (!isValidFrameSize(size))
        return;
    d->defaultFrameSize = size;
    writePreference(QStringLiteral("DefaultFrameSize"), size);
}

void Settings::setDefaultFrameRate(double rate)
{
    if (!isValidFrameRate(rate))
        return;
    d->defaultFrameRate = rate;
    writePreference(QStringLiteral("DefaultFrameRate"), rate);
}

// Never refuses a value: anything outside 2..1000 is stored as 1. For example, 24 stays 24, while
// 0 and 1001 become 1.
void Settings::setDefaultInitialNumberOfFrames(int numFrames)
{
    d->defaultInitialNumberOfFrames =
        (numFrames >= 2 && numFrames <= kMaxInitialNumberOfFrames) ? numFrames : 1;
    writePreference(QStringLiteral("DefaultInitialNumberOfFrames"),
                    d->defaultInitialNumberOfFrames);
}

// Writes even when the mode is unchanged, and emits nothing.
void Settings::setDefaultChangeFrameSizeFitMode(KW::FitMode fitMode)
{
    d->defaultChangeFrameSizeFitMode = fitMode;
    writePreference(QStringLiteral("DefaultChangeFrameSizeFitMode"), enumKey(fitMode));
}

void Settings::setShowVideoTutorialsOnStartup(bool show)
{
    if (d->showVideoTutorialsOnStartup == show)
        return;
    d->showVideoTutorialsOnStartup = show;
    writePreference(QStringLiteral("ShowVideoTutorialsOnStartup"), show);
}

// Stored without a change signal; the new string is returned by the next toolBarSettings() call.
void Settings::setToolBarSettings(const QString& settings)
{
    if (d->toolBarSettings == settings)
        return;
    d->toolBarSettings = settings;
    writePreference(QStringLiteral("ToolBar/ActionList"), settings);
}

void Settings::setToolBarPosition(KW::ToolBarPosition toolBarPosition)
{
    if (d->toolBarPosition == toolBarPosition)
        return;
    d->toolBarPosition = toolBarPosition;
    writePreference(QStringLiteral("ToolBar/Position"), enumKey(toolBarPosition));
    emit toolBarPositionChanged(toolBarPosition);
}

void Settings::setToolBarVisible(bool toolBarVisible)
{
    if (d->toolBarVisible == toolBarVisible)
        return;
    d->toolBarVisible = toolBarVisible;
    writePreference(QStringLiteral("ToolBar/Visible"), toolBarVisible);
    emit toolBarVisibleChanged(toolBarVisible);
}

void Settings::setPrimarySpeedDialSettings(const QString& settings)
{
    if (d->primarySpeedDialSettings == settings)
        return;
    d->primarySpeedDialSettings = settings;
    writePreference(QStringLiteral("SpeedDials/PrimaryActionList"), settings);
}

void Settings::setSecondarySpeedDialSettings(const QString& settings)
{
    if (d->secondarySpeedDialSettings == settings)
        return;
    d->secondarySpeedDialSettings = settings;
    writePreference(QStringLiteral("SpeedDials/SecondaryActionList"), settings);
}

void Settings::setCollapseAutomatically(bool collapse)
{
    if (d->collapseAutomatically == collapse)
        return;
    d->collapseAutomatically = collapse;
    writePreference(QStringLiteral("CollapseVectorDataAutomatically"), collapse);
    emit collapseAutomaticallyChanged(collapse);
}

void Settings::setShowXSheetTopBar(bool show)
{
    if (d->showXSheetTopBar == show)
        return;
    d->showXSheetTopBar = show;
    writePreference(QStringLiteral("XSheet/ShowTopBar"), show);
    emit showXSheetTopBarChanged(show);
}

// All three auto-save setters share the one argument-less autoSaveChanged signal. Listeners read
// the current enabled, interval and count values themselves.
void Settings::setAutoSaveEnabled(bool enabled)
{
    if (d->autoSaveEnabled == enabled)
        return;
    d->autoSaveEnabled = enabled;
    writePreference(QStringLiteral("AutoSave/Enabled"), enabled);
    emit autoSaveChanged();
}

void Settings::setAutoSaveIntervalMins(int minutes)
{
    if (d->autoSaveIntervalMins == minutes)
        return;
    d->autoSaveIntervalMins = minutes;
    writePreference(QStringLiteral("AutoSave/IntervalMins"), minutes);
    emit autoSaveChanged();
}

void Settings::setAutoSaveNumFiles(int numFiles)
{
    if (d->autoSaveNumFiles == numFiles)
        return;
    d->autoSaveNumFiles = numFiles;
    writePreference(QStringLiteral("AutoSave/NumFiles"), numFiles);
    emit autoSaveChanged();
}

// The percentage is stored as given, with no range check.
void Settings::setUIScalePercent(int scalePercent)
{
    if (d->UIScalePercent == scalePercent)
        return;
    d->UIScalePercent = scalePercent;
    writePreference(QStringLiteral("UIScalePercent"), scalePercent);
    emit UIScaleChanged(scalePercent);
}

// Replaces the whole light-table configuration and emits on every call. Only settings A and B and
// the current choice are written; enabled and onlyKeyFrames stay in memory only.
void Settings::setBacklightSettings(const BacklightSettings& backlightSettings)
{
    d->backlightSettings = backlightSettings;
    SettingsStore::Access access(SettingsStore::Writing);
    QSettings& settings = *access;
    // Each setting is written into its own subgroup under Preferences, the same place init() reads
    // it from.
    settings.beginGroup(preferencesGroup());
    writeBacklightSetting(settings, QStringLiteral("BacklightSettingA"),
                          d->backlightSettings.settingA);
    writeBacklightSetting(settings, QStringLiteral("BacklightSettingB"),
                          d->backlightSettings.settingB);
    settings.setValue(QStringLiteral("CurrentBacklightSetting"),
                      enumKey(d->backlightSettings.current));
    settings.endGroup();
    emit backlightSettingsChanged(d->backlightSettings);
}

// Changes memory only. The same backlightSettingsChanged signal carries the whole configuration,
// so listeners need not know which switch changed.
void Settings::setBacklightEnabled(bool enabled)
{
    if (d->backlightSettings.enabled == enabled)
        return;
    d->backlightSettings.enabled = enabled;
    emit backlightSettingsChanged(d->backlightSettings);
}

void Settings::setOnlyBacklightKeyFrames(bool onlyKeyFrames)
{
    if (d->backlightSettings.onlyKeyFrames == onlyKeyFrames)
        return;
    d->backlightSettings.onlyKeyFrames = onlyKeyFrames;
    emit backlightSettingsChanged(d->backlightSettings);
}

// Stores the record in memory and under ExportFrames, with no signal.
void Settings::setExportFramesSettings(const ExportFramesSettings& record)
{
    d->exportFramesSettings = record;
    // The record's name is not kept and not written, so exportFramesSettings() always returns it
    // empty.
    d->exportFramesSettings.name.clear();
    // An empty folder stays empty; anything else becomes absolute.
    d->exportFramesSettings.exportDir = storedExportDir(record.exportDir);
    // Writing from the stored copy, not from the argument, puts the cleared name and the converted
    // folder into the store.
    const ExportFramesSettings& r = d->exportFramesSettings;

    SettingsStore::Access access(SettingsStore::Writing);
    QSettings& settings = *access;
    settings.beginGroup(preferencesGroup());
    settings.beginGroup(QStringLiteral("ExportFrames"));
    writeExportBase(settings, r);
    settings.setValue(QStringLiteral("Clones"), enumKey(r.clones));
    settings.setValue(QStringLiteral("CombineLayers"), r.combineLayers);
    settings.setValue(QStringLiteral("MakeAllLinesBlack"), r.makeAllLinesBlack);
    settings.setValue(QStringLiteral("ImageFormat"), enumKey(r.imageFormat));
    settings.setValue(QStringLiteral("IncludeAlpha"), r.includeAlpha);
}

// Same steps as setExportFramesSettings, with the exposure sheet's keys.
void Settings::setExportExposureSheetSettings(const ExportExposureSheetSettings& record)
{
    d->exportExposureSheetSettings = record;
    d->exportExposureSheetSettings.name.clear();
    d->exportExposureSheetSettings.exportDir = storedExportDir(record.exportDir);
    const ExportExposureSheetSettings& r = d->exportExposureSheetSettings;

    SettingsStore::Access access(SettingsStore::Writing);
    QSettings& settings = *access;
    settings.beginGroup(preferencesGroup());
    settings.beginGroup(QStringLiteral("ExportExposureSheet"));
    writeExportBase(settings, r);
    settings.setValue(QStringLiteral("ImageFormat"), enumKey(r.imageFormat));
    settings.setValue(QStringLiteral("IncludeAudio"), r.includeAudio);
}

// Same steps as setExportFramesSettings, with the video keys, including the unchecked
// ScalePercent.
void Settings::setExportVideoSettings(const ExportVideoSettings& record)
{
    d->exportVideoSettings = record;
    d->exportVideoSettings.name.clear();
    d->exportVideoSettings.exportDir = storedExportDir(record.exportDir);
    const ExportVideoSettings& r = d->exportVideoSettings;

    SettingsStore::Access access(SettingsStore::Writing);
    QSettings& settings = *access;
    settings.beginGroup(preferencesGroup());
    settings.beginGroup(QStringLiteral("ExportVideo"));
    writeExportBase(settings, r);
    settings.setValue(QStringLiteral("VideoFormat"), enumKey(r.videoFormat));
    settings.setValue(QStringLiteral("IncludeAlpha"), r.includeAlpha);
    settings.setValue(QStringLiteral("IncludeAudio"), r.includeAudio);
    settings.setValue(QStringLiteral("ScalePercent"), r.scalePercent);
}

// Puts the path first, drops any other spelling of the same file, and trims the list to
// kMaxRecentFiles before storing it. An empty path is ignored.
void Settings::addToRecentFiles(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString form = recentFileComparisonForm(path);
    // Re-adding a listed scene moves it to the front under the new spelling, instead of adding a
    // second entry.
    d->recentFiles.removeIf(
        [&form](const QString& entry) { return recentFileComparisonForm(entry) == form; });
    d->recentFiles.prepend(path);
    // For example, an 11th distinct scene pushes out the oldest one.
    while (d->recentFiles.size() > kMaxRecentFiles)
        d->recentFiles.removeLast();
    // Written at the top level, outside Preferences, matching where init() reads it.
    setValue(QStringLiteral("RecentFiles/RecentScenes"), d->recentFiles);
}

// Every entry that names the same file as path is removed, whatever its spelling.
void Settings::removeFromRecentFiles(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString form = recentFileComparisonForm(path);
    d->recentFiles.removeIf(
        [&form](const QString& entry) { return recentFileComparisonForm(entry) == form; });
    setValue(QStringLiteral("RecentFiles/RecentScenes"), d->recentFiles);
}

// Stores an empty list rather than removing the key, so init() reads an empty list.
void Settings::clearRecentFiles()
{
    d->recentFiles.clear();
    setValue(QStringLiteral("RecentFiles/RecentScenes"), d->recentFiles);
}

// Fills all five out-parameters from the top-level MainWindow group. Geometry is an empty QVariant
// when never saved, and the others default to the x-sheet docked on the left, visible, with width
// 0.
void Settings::mainWindowSettings(QVariant& geometry, bool& xSheetOnLeft, bool& xSheetDetached,
                                  bool& xSheetVisible, int& xSheetWidth) const
{
    SettingsStore::Access access(SettingsStore::Reading);
    QSettings& settings = *access;
    settings.beginGroup(QStringLiteral("MainWindow"));
    // Left as a QVariant; the caller decides how to restore it.
    geometry = settings.value(QStringLiteral("geometry"));
    xSheetOnLeft = settings.value(QStringLiteral("xSheetOnLeft"), true).toBool();
    xSheetDetached = settings.value(QStringLiteral("xSheetDetached"), false).toBool();
    xSheetVisible = settings.value(QStringLiteral("xSheetVisible"), true).toBool();
    xSheetWidth = settings.value(QStringLiteral("xSheetWidth"), 0).toInt();
}

void Settings::setMainWindowSettings(const QByteArray& geometry, bool xSheetOnLeft,
                                     bool xSheetDetached, bool xSheetVisible, int xSheetWidth)
{
    SettingsStore::Access access(SettingsStore::Writing);
    QSettings& settings = *access;
    settings.beginGroup(QStringLiteral("MainWindow"));
    settings.setValue(QStringLiteral("geometry"), geometry);
    settings.setValue(QStringLiteral("xSheetOnLeft"), xSheetOnLeft);
    settings.setValue(QStringLiteral("xSheetDetached"), xSheetDetached);
    settings.setValue(QStringLiteral("xSheetVisible"), xSheetVisible);
    settings.setValue(QStringLiteral("xSheetWidth"), xSheetWidth);
}

// The key is read at the top level, not under Preferences, and gives an empty QVariant when it is
// absent.
void Settings::xSheetWindowSettings(QVariant& geometry) const
{
    geometry = value(QStringLiteral("XSheetWindow/geometry"));
}

void Settings::setXSheetWindowSettings(const QByteArray& geometry)
{
    setValue(QStringLiteral("XSheetWindow/geometry"), geometry);
}

void Settings::referenceDisplaySettings(QVariant& geometry) const
{
    geometry = value(QStringLiteral("ReferenceDisplay/geometry"));
}

void Settings::setReferenceDisplaySettings(const QByteArray& geometry)
{
    setValue(QStringLiteral("ReferenceDisplay/geometry"), geometry);
}

// Percent bounds for a tool's size range. Where nothing is stored for the tool, lower and upper
// get the caller's defaults.
void Settings::toolSizeRangePercent(const QString& toolName, KW::ToolPreset preset, double& lower,
                                    double& upper, double defaultLower, double defaultUpper) const
{
    readRange(toolName, preset, QStringLiteral("SizeRangeLowerPercent"),
              QStringLiteral("SizeRangeUpperPercent"), lower, upper, defaultLower, defaultUpper);
}

void Settings::toolOpacityRangePercent(const QString& toolName, KW::ToolPreset preset,
                                       double& lower, double& upper, double defaultLower,
                                       double defaultUpper) const
{
    readRange(toolName, preset, QStringLiteral("OpacityRangeLowerPercent"),
              QStringLiteral("OpacityRangeUpperPercent"), lower, upper, defaultLower, defaultUpper);
}

// Writes the size range for this tool and preset. After the first write to a non-Default preset,
// that preset stops following Default.
void Settings::setToolSizeRangePercent(const QString& toolName, KW::ToolPreset preset,
                                       double lower, double upper)
{
    writeRange(toolName, preset, QStringLiteral("SizeRangeLowerPercent"),
               QStringLiteral("SizeRangeUpperPercent"), lower, upper);
}

void Settings::setToolOpacityRangePercent(const QString& toolName, KW::ToolPreset preset,
                                          double lower, double upper)
{
    writeRange(toolName, preset, QStringLiteral("OpacityRangeLowerPercent"),
               QStringLiteral("OpacityRangeUpperPercent"), lower, upper);
}

// Reads any key relative to the store's top level, not Preferences. It opens its own reading
// Access on each call.
QVariant Settings::value(const QString& key, const QVariant& defaultValue) const
{
    SettingsStore::Access access(SettingsStore::Reading);
    QSettings& settings = *access;
    return settings.value(key, defaultValue);
}

// Writes any key relative to the store's top level, opening a writing Access per call. It keeps no
// in-memory copy and emits nothing.
void Settings::setValue(const QString& key, const QVariant& value)
{
    SettingsStore::Access access(SettingsStore::Writing);
    QSettings& settings = *access;
    settings.setValue(key, value);
}

} // namespace Model
