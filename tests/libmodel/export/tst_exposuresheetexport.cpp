/*
 * Exports scenes as Open Cel Animation packages through exportExposureSheet and reads back the
 * JSON document written inside the package folder, checking its fields, each layer's exposures and
 * the image files beside it. Every test builds an ExportScene, exports into a temporary folder
 * with settings from settingsFor, then compares the folder listing and the parsed document with
 * expected values. The strings made by exposures join frame number, duration and file name, so one
 * comparison covers timing, the sharing of files and naming at once. Further tests cover
 * cancelling, replacing an earlier package, folder syncs, permissions and refused names.
 */
#include "TestSupport.h"

#include "ExportFixture.h"
#include "HeldFolderSync.h"

#include "scene/StrokeLayer.h"
#include "settings/ExportExposureSheetSettings.h"
#include "strokes/BitmapStroke.h"
#include "settings/Settings.h"
#include "startup/Init.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressDialog>
#include <QScopeGuard>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using Model::ExportExposureSheetSettings;
using Model::ExportSettings;
using namespace ExportFixture;

namespace {

// Names the package shot.oca, so the export makes a folder shot.oca that holds a document also
// called shot.oca; every other setting keeps its default.
ExportExposureSheetSettings settingsFor(QString const& folder)
{
    ExportExposureSheetSettings settings;
    settings.name = QStringLiteral("shot.oca");
    settings.exportDir = folder;
    return settings;
}

// Runs the export with a fresh progress dialog and parses the document at shot.oca/shot.oca. A
// file that cannot be opened yields an empty object, which callers test with isEmpty; a parse
// error is only logged, and the returned object is then empty too.
QJsonObject exportAndRead(ExportScene& s, ExportExposureSheetSettings const& settings)
{
    QProgressDialog progress;
    s.scene.exportExposureSheet(settings, progress);
    QFile file(QDir(settings.exportDir).filePath(QStringLiteral("shot.oca/shot.oca")));
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    QJsonParseError error;
    QJsonDocument const document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning() << error.errorString();
    return document.object();
}

// "frameNumber:duration:fileName" for every exposure of the layer.
QStringList exposures(QJsonObject const& layer)
{
    QStringList list;
    for (QJsonValue const& value : layer.value(QStringLiteral("frames")).toArray()) {
        QJsonObject const frame = value.toObject();
        // A blank exposure has no fileName, so its string ends in a colon, as in 4:1:; the blank
        // case of exposuresFollowTheTiming tells blanks apart by that colon.
        list << QStringLiteral("%1:%2:%3")
                    .arg(frame.value(QStringLiteral("frameNumber")).toInt())
                    .arg(frame.value(QStringLiteral("duration")).toInt())
                    .arg(frame.value(QStringLiteral("fileName")).toString());
    }
    return list;
}

QStringList keysOf(QJsonObject const& object)
{
    // QJsonObject keeps its keys sorted, so the expected key lists below are written
    // alphabetically, whatever order the exporter writes them in.
    return object.keys();
}

} // namespace

class TestExposureSheetExport : public QObject
{
    Q_OBJECT

private slots:
    void packageHoldsTheDocumentAndOneFolderPerLayer_data();
    void packageHoldsTheDocumentAndOneFolderPerLayer();
    void exposuresFollowTheTiming_data();
    void exposuresFollowTheTiming();
    void sharedDrawingsPointToOneFile();
    void aCloneOnALayerOfAnotherColourHasItsOwnImage_data();
    void aCloneOnALayerOfAnotherColourHasItsOwnImage();
    void documentDescribesTheSceneAndSpan();
    void imagesAreAtFullLayerOpacity();
    void layerFoldersAreSafeAndUnique();
    void percentSignsOfALayerNameStayInItsFiles_data();
    void percentSignsOfALayerNameStayInItsFiles();
    void anExistingPackageIsReplacedOnlyOnSuccess();
    void theWindowGoesOnWhileTheDiskKeepsThePackageWaiting();
    void packageHasThePermissionsOfAnyNewFolder();
    void refusesAnUnusableName_data();
    void refusesAnUnusableName();
};

void TestExposureSheetExport::packageHoldsTheDocumentAndOneFolderPerLayer_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("colorDepth"); // of the frames' colour: 8-bit or half floats
    // The colour depth follows the image format: PNG frames give U8 and OpenEXR frames give F16,
    // and the document's colorDepth must match the format chosen.
    QTest::newRow("png") << int(ExportExposureSheetSettings::PNG) << QStringLiteral("U8");
    QTest::newRow("exr") << int(ExportExposureSheetSettings::OpenEXR) << QStringLiteral("F16");
}

void TestExposureSheetExport::packageHoldsTheDocumentAndOneFolderPerLayer()
{
    QFETCH(int, format);
    QFETCH(QString, colorDepth);
    QString const ext = format == ExportExposureSheetSettings::OpenEXR ? "exr" : "png";

    ExportScene s;
    s.add(QStringLiteral("Paper"), QStringLiteral("P....."));
    s.add(QStringLiteral("Ink"), QStringLiteral("A...B."));
    QTemporaryDir dir;
    ExportExposureSheetSettings settings = settingsFor(dir.path());
    settings.imageFormat = ExportExposureSheetSettings::ImageFormat(format);
    // The critical list of Prompts is expected to be empty on success and to hold one entry when a
    // name is refused, so it tells a failed export from a good one.
    Prompts prompts;
    QJsonObject const document = exportAndRead(s, settings);

    QCOMPARE(prompts.critical, QStringList());
    // Ink "A...B." has drawings at scene frames 1 and 5, so its folder holds two images named by
    // zero-based frame, 00000 and 00004; Paper's one drawing held over six frames gives a single
    // image.
    QCOMPARE(listing(dir.path()),
             (QStringList{"shot.oca/Ink/Ink_00000." + ext, "shot.oca/Ink/Ink_00004." + ext,
                          "shot.oca/Paper/Paper_00000." + ext, "shot.oca/shot.oca"}));

    // Every field an Open Cel Animation reader requires, and no others.
    QCOMPARE(keysOf(document),
             (QStringList{"backgroundColor", "colorDepth", "endTime", "frameRate", "height",
                          "layers", "name", "ocaVersion", "originApp", "originAppVersion",
                          "startTime", "width"}));
    QCOMPARE(document.value("ocaVersion").toString(), QStringLiteral("1.1.0"));
    QCOMPARE(document.value("colorDepth").toString(), colorDepth);
    QCOMPARE(document.value("originApp").toString(), QStringLiteral("Quillmere"));
    // The version the About box shows, never left empty.
    QVERIFY(!Model::version().isEmpty());
    QCOMPARE(document.value("originAppVersion").toString(), Model::version());
    QCOMPARE(document.value("width").toInt(), FrameSize.width());
    QCOMPARE(document.value("height").toInt(), FrameSize.height());
    QCOMPARE(document.value("frameRate").toDouble(), s.scene.frameRate());

    QJsonArray const layers = document.value("layers").toArray();
    QCOMPARE(layers.size(), 2);
    QJsonObject const paper = layers.at(0).toObject(); // bottom first
    QJsonObject const ink = layers.at(1).toObject();
    QCOMPARE(paper.value("name").toString(), QStringLiteral("Paper"));
    QCOMPARE(keysOf(ink),
             (QStringList{"animated", "blendingMode", "childLayers", "fileType", "frames",
                          "height", "inheritAlpha", "label", "name", "opacity", "passThrough",
                          "position", "reference", "type", "visible", "width"}));
    QCOMPARE(ink.value("type").toString(), QStringLiteral("paintlayer"));
    QCOMPARE(ink.value("fileType").toString(), ext);
    QCOMPARE(ink.value("blendingMode").toString(), QStringLiteral("normal"));
    QCOMPARE(ink.value("position").toArray(), (QJsonArray{4, 3}));

    // A starts at frame 0 and holds four frames until B at frame 4, which lasts the remaining two
    // frames of the six.
    QCOMPARE(exposures(ink),
             (QStringList{"0:4:Ink/Ink_00000." + ext, "4:2:Ink/Ink_00004." + ext}));
    QJsonObject const second = ink.value("frames").toArray().at(1).toObject();
    QCOMPARE(keysOf(second),
             (QStringList{"duration", "fileName", "frameNumber", "name", "opacity", "position"}));
    QCOMPARE(second.value("name").toString(), QStringLiteral("Ink_00004"));
    // Each frame's opacity stays 1.0; the layer's own opacity is kept apart, as
    // imagesAreAtFullLayerOpacity checks.
    QCOMPARE(second.value("opacity").toDouble(), 1.0);
    QCOMPARE(second.value("position").toArray(), (QJsonArray{4, 3}));

    // Only PNG pixels are read back through QImage; B's colour at (1, 1) shows that the second
    // image holds the B drawing and not a copy of A.
    if (format == ExportExposureSheetSettings::PNG) {
        QImage const b(dir.filePath("shot.oca/Ink/Ink_00004.png"));
        QCOMPARE(b.pixelColor(1, 1).rgb(), colourOf(QLatin1Char('B')).rgb());
    }
}

void TestExposureSheetExport::exposuresFollowTheTiming_data()
{
    QTest::addColumn<int>("beyondLast");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QStringList>("inkExposures");
    QTest::addColumn<QStringList>("inkFiles");

    // The three beyondLast modes decide what Ink shows after its last cell, frame 3, in a scene
    // that Paper stretches to eight frames.
    int const nothing = Model::Layer::showNothing;
    int const freeze = Model::Layer::freezeLast;
    int const cycle = Model::Layer::cycleDrawings;
    // Ink is "A.B" in a scene of 8 frames.
    QTest::newRow("show nothing ends the exposures")
        << nothing << 1 << 8 << QStringList{"0:2:Ink/Ink_00000.png", "2:1:Ink/Ink_00002.png"}
        << QStringList{"Ink_00000.png", "Ink_00002.png"};
    QTest::newRow("freeze lasts to the end of the span")
        << freeze << 1 << 8 << QStringList{"0:2:Ink/Ink_00000.png", "2:6:Ink/Ink_00002.png"}
        << QStringList{"Ink_00000.png", "Ink_00002.png"};
    // With cycling, Ink repeats A, A, B every three frames; each repeat points back at the two
    // files of the first cycle instead of writing new ones.
    QTest::newRow("cycled frames point to the first cycle")
        << cycle << 1 << 8
        << QStringList{"0:2:Ink/Ink_00000.png", "2:1:Ink/Ink_00002.png", "3:2:Ink/Ink_00000.png",
                       "5:1:Ink/Ink_00002.png", "6:2:Ink/Ink_00000.png"}
        << QStringList{"Ink_00000.png", "Ink_00002.png"};
    // The first cycle lies before the span: each original is rendered once,
    // named after the first exposure that needs it.
    QTest::newRow("cycle outside the span renders each original once")
        << cycle << 5 << 8
        << QStringList{"4:1:Ink/Ink_00004.png", "5:1:Ink/Ink_00005.png", "6:2:Ink/Ink_00004.png"}
        << QStringList{"Ink_00004.png", "Ink_00005.png"};
    // Frames 2 to 3 start on A's hold: the first exposure gets its own file, Ink_00001, because
    // A's own cell at frame 1 lies outside the span.
    QTest::newRow("a range starting on a hold gets a copy")
        << nothing << 2 << 3 << QStringList{"1:1:Ink/Ink_00001.png", "2:1:Ink/Ink_00002.png"}
        << QStringList{"Ink_00001.png", "Ink_00002.png"};
    // Frames 5 to 8 lie past Ink's three cells under show nothing, so the layer gets a single
    // blank exposure, with no file name and no image in its folder.
    QTest::newRow("a range past the end is one blank")
        << nothing << 5 << 8 << QStringList{"4:1:"} << QStringList{};
}

void TestExposureSheetExport::exposuresFollowTheTiming()
{
    QFETCH(int, beyondLast);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QStringList, inkExposures);
    QFETCH(QStringList, inkFiles);

    ExportScene s;
    s.add(QStringLiteral("Paper"), QStringLiteral("P......."));
    auto ink = s.add(QStringLiteral("Ink"), QStringLiteral("A.B"));
    ink->setLayerBeyondLast(Model::Layer::LayerBeyondLast(beyondLast));
    // With RangeOnly below, only frames first to last are exported, while frameNumber still counts
    // from zero over the whole scene, as 4 for frame 5.
    s.range(first, last);
    QTemporaryDir dir;
    ExportExposureSheetSettings settings = settingsFor(dir.path());
    settings.frames = ExportSettings::RangeOnly;
    QJsonObject const document = exportAndRead(s, settings);

    QJsonObject const layer = document.value("layers").toArray().at(1).toObject();
    QCOMPARE(exposures(layer), inkExposures);
    // Listing Ink's folder, hidden files included, shows that each needed drawing is written once
    // and nothing else is left there.
    QCOMPARE(QDir(dir.filePath("shot.oca/Ink")).entryList(QDir::Files | QDir::Hidden), inkFiles);
    // The expected colour follows Ink's three-frame pattern: a first frame divisible by three
    // falls on B, any other on A; for example first 5 gives 5 % 3 = 2, so A.
    if (!inkExposures.first().endsWith(':')) {
        QJsonObject const firstExposure = layer.value("frames").toArray().at(0).toObject();
        QImage const image(dir.filePath("shot.oca/" + firstExposure.value("fileName").toString()));
        QCOMPARE(image.pixelColor(1, 1).rgb(),
                 colourOf(QLatin1Char(first % 3 == 0 ? 'B' : 'A')).rgb());
    } else {
        QJsonObject const blank = layer.value("frames").toArray().at(0).toObject();
        QCOMPARE(blank.value("name").toString(), QStringLiteral("_blank"));
    }
}

void TestExposureSheetExport::sharedDrawingsPointToOneFile()
{
    ExportScene s;
    auto a = s.add(QStringLiteral("A"), QStringLiteral("XY"));
    auto b = s.add(QStringLiteral("B"), QStringLiteral("C.....*"));
    // Links A's second drawing, Y, into B's seventh cell, so B's exposure at frame 6 should point
    // at A's file instead of a render of its own.
    Fixture::link(*a, 2, *b, 7);
    QTemporaryDir dir;
    QJsonObject document = exportAndRead(s, settingsFor(dir.path()));

    QJsonObject layer = document.value("layers").toArray().at(1).toObject();
    // B's C holds six frames (0:6), then the linked cell points into A's folder; B's folder keeps
    // only its own drawing.
    QCOMPARE(exposures(layer), (QStringList{"0:6:B/B_00000.png", "6:1:A/A_00001.png"}));
    QCOMPARE(QDir(dir.filePath("shot.oca/B")).entryList(QDir::Files | QDir::Hidden),
             QStringList{"B_00000.png"});

    // Without A in the package, B carries its own copy of A's drawing.
    a->setVisible(false);
    ExportExposureSheetSettings visibleOnly = settingsFor(dir.path());
    // With only visible layers exported, B is the sole layer, at index 0, so its linked cell gets
    // its own file, B_00006, showing Y.
    visibleOnly.layers = ExportSettings::VisibleLayers;
    document = exportAndRead(s, visibleOnly);
    layer = document.value("layers").toArray().at(0).toObject();
    QCOMPARE(exposures(layer), (QStringList{"0:6:B/B_00000.png", "6:1:B/B_00006.png"}));
    QImage const copy(dir.filePath("shot.oca/B/B_00006.png"));
    QCOMPARE(copy.pixelColor(1, 1).rgb(), colourOf(QLatin1Char('Y')).rgb());
}

void TestExposureSheetExport::aCloneOnALayerOfAnotherColourHasItsOwnImage_data()
{
    QTest::addColumn<QColor>("cloneColour");
    QTest::addColumn<QString>("cloneFile");
    QTest::newRow("another colour") << QColor(0, 0, 255) << "B/B_00001.png";
    QTest::newRow("the same colour") << QColor(255, 0, 0) << "A/A_00000.png";
}

void TestExposureSheetExport::aCloneOnALayerOfAnotherColourHasItsOwnImage()
{
    QFETCH(QColor, cloneColour);
    QFETCH(QString, cloneFile);
    // A red stroke layer A with one drawing covering the frame, and a stroke
    // layer B whose second frame is a distant clone of it.
    ExportScene s;
    // Adds a stroke layer on top at full opacity, so exported colours compare directly with the
    // layer's colour.
    auto const layer = [&](QString const& name, QColor const& colour) {
        auto strokes = std::make_shared<Model::StrokeLayer>(colour, FrameSize, nullptr);
        strokes->setName(name);
        strokes->setOpacity(1.0);
        s.scene.addLayer(strokes, s.scene.numLayers());
        return strokes;
    };
    auto const a = layer(QStringLiteral("A"), QColor(255, 0, 0));
    // A fully opaque Alpha8 bitmap covering the frame makes every pixel of A's drawing take the
    // colour of the layer that shows it.
    QImage coverage(FrameSize, QImage::Format_Alpha8);
    coverage.fill(QColor(0, 0, 0, 255));
    QVERIFY(a->appendStroke(
        1, std::make_unique<Model::BitmapStroke>(coverage, QRect(QPoint(), FrameSize))));
    auto const b = layer(QStringLiteral("B"), cloneColour);
    // Gives B a second cell, frame 2, to hold the clone of A's frame 1.
    b->insertBlankFrameAfter(1);
    Fixture::link(*a, 1, *b, 2);
    s.scene.updateMaxFrameNumber();
    QTemporaryDir dir;
    QJsonObject const document = exportAndRead(s, settingsFor(dir.path()));

    QJsonObject layerB;
    for (QJsonValue const& value : document.value("layers").toArray())
        if (value.toObject().value("name").toString() == QLatin1String("B"))
            layerB = value.toObject();
    // In another colour the clone renders differently, so B gets B_00001; in the same red it
    // points at A's A_00000.
    QCOMPARE(exposures(layerB).value(1), QStringLiteral("1:1:") + cloneFile);
    // The package shows the clone as the program does, in B's colour.
    QImage const clone(dir.filePath("shot.oca/" + cloneFile));
    QCOMPARE(clone.pixelColor(3, 3).rgb(), cloneColour.rgb());
    QImage const original(dir.filePath("shot.oca/A/A_00000.png"));
    QCOMPARE(original.pixelColor(3, 3).rgb(), QColor(255, 0, 0).rgb());
}

void TestExposureSheetExport::documentDescribesTheSceneAndSpan()
{
    ExportScene s;
    s.add(QStringLiteral("Ink"), QStringLiteral("A........."));
    s.range(5, 10);
    // The large dark checkers setting is expected to give a dark grey background in the document;
    // it is set back to white right after the export so later tests see that setting.
    Model::Settings::instance()->setTransparencyType(KW::TransparencyType::TransparencyLargeCheckersDark);
    QTemporaryDir dir;
    ExportExposureSheetSettings settings = settingsFor(dir.path());
    settings.frames = ExportSettings::RangeOnly;
    QJsonObject const document = exportAndRead(s, settings);
    Model::Settings::instance()->setTransparencyType(KW::TransparencyType::TransparencyWhite);

    QCOMPARE(document.value("name").toString(), QStringLiteral("Scene One"));
    // Range 5 to 10 gives startTime 4 and endTime 10: the document counts frames from zero, and
    // endTime is one past the last frame, zero-based 9.
    QCOMPARE(document.value("startTime").toInt(), 4);
    QCOMPARE(document.value("endTime").toInt(), 10);
    QColor const grey(Qt::darkGray);
    // The background is written as red, green and blue in floating point with an alpha of 1.0.
    QCOMPARE(document.value("backgroundColor").toArray(),
             (QJsonArray{double(grey.redF()), double(grey.greenF()), double(grey.blueF()), 1.0}));
}

void TestExposureSheetExport::imagesAreAtFullLayerOpacity()
{
    ExportScene s;
    // The layer's 0.5 opacity goes into the document while the image keeps full alpha, so a reader
    // applying the layer opacity does not apply it twice.
    s.addHalfOpaqueInk();
    QTemporaryDir dir;
    QJsonObject const document = exportAndRead(s, settingsFor(dir.path()));

    QCOMPARE(document.value("layers").toArray().at(0).toObject().value("opacity").toDouble(), 0.5);
    QImage const image(dir.filePath("shot.oca/Ink/Ink_00000.png"));
    QCOMPARE(image.pixelColor(3, 3).alpha(), 255);
}

void TestExposureSheetExport::layerFoldersAreSafeAndUnique()
{
    ExportScene s;
    s.add(QStringLiteral("Ink"), QStringLiteral("A"));
    s.add(QStringLiteral("Ink"), QStringLiteral("B"));
    // A name with a path separator, and one equal to the document's own name, check that folder
    // names stay inside the package and do not collide with the document.
    s.add(QStringLiteral("../x"), QStringLiteral("C"));
    s.add(QStringLiteral("shot.oca"), QStringLiteral("D"));
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    Prompts prompts;
    QJsonObject const document = exportAndRead(s, settingsFor(dir.filePath("out")));

    QCOMPARE(prompts.critical, QStringList());
    // A repeated name gets a _2 suffix, the slash becomes an underscore, and shot.oca becomes
    // shot.oca_2 because the document already has that name.
    QCOMPARE(listing(dir.path()),
             (QStringList{"out/shot.oca/.._x/.._x_00000.png", "out/shot.oca/Ink/Ink_00000.png",
                          "out/shot.oca/Ink_2/Ink_2_00000.png",
                          "out/shot.oca/shot.oca",
                          "out/shot.oca/shot.oca_2/shot.oca_2_00000.png"}));
    QStringList names;
    for (QJsonValue const& layer : document.value("layers").toArray())
        names << layer.toObject().value("name").toString();
    // The document keeps each layer's name as the user typed it; only folder and file names are
    // changed.
    QCOMPARE(names, (QStringList{"Ink", "Ink", "../x", "shot.oca"}));
}

void TestExposureSheetExport::percentSignsOfALayerNameStayInItsFiles_data()
{
    QTest::addColumn<QString>("layer");
    // Each name holds % signs followed by digits, another % or an L, the way QString::arg markers
    // are written, including two markers out of order.
    for (char const* name : {"%1", "%00x", "%%", "%L1", "%2 of %1"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// A layer's name is the user's text: markers of QString::arg in it are
// text, and the files and the document name the same images.
void TestExposureSheetExport::percentSignsOfALayerNameStayInItsFiles()
{
    QFETCH(QString, layer);
    ExportScene s;
    s.add(layer, QStringLiteral("AB"));
    QTemporaryDir dir;
    Prompts prompts;
    QJsonObject const document = exportAndRead(s, settingsFor(dir.path()));

    QCOMPARE(prompts.critical, QStringList());
    QString const first = layer + QStringLiteral("/") + layer + QStringLiteral("_00000.png");
    QString const second = layer + QStringLiteral("/") + layer + QStringLiteral("_00001.png");
    QStringList expected{QStringLiteral("shot.oca/") + first, QStringLiteral("shot.oca/") + second,
                         QStringLiteral("shot.oca/shot.oca")};
    // listing returns paths sorted, so the expected list is sorted to match whatever characters
    // the name holds.
    expected.sort();
    QCOMPARE(listing(dir.path()), expected);
    QJsonObject const exported = document.value(QStringLiteral("layers")).toArray().first().toObject();
    QCOMPARE(exposures(exported), (QStringList{QStringLiteral("0:1:") + first,
                                               QStringLiteral("1:1:") + second}));
    // The frame's name is the layer name with the zero-based frame number, with no marker
    // replaced.
    QCOMPARE(exported.value(QStringLiteral("frames")).toArray().first().toObject().value(
                 QStringLiteral("name")),
             QJsonValue(layer + QStringLiteral("_00000")));
}

void TestExposureSheetExport::anExistingPackageIsReplacedOnlyOnSuccess()
{
    ExportScene s;
    s.add(QStringLiteral("Ink"), QStringLiteral("A.B"));
    QTemporaryDir dir;
    // An earlier package holding a file the export never writes, so its presence afterwards shows
    // whether the old package was kept or replaced.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("shot.oca/Old")));
    QFile marker(dir.filePath(QStringLiteral("shot.oca/Old/keep.txt")));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    QStringList const old = listing(dir.path());

    // Cancelled: the old package stays whole and nothing else is left.
    {
        QProgressDialog progress;
        // Cancelling before the export starts must leave the old package whole; the second check
        // shows that no sibling folder or file is left beside it.
        progress.cancel();
        s.scene.exportExposureSheet(settingsFor(dir.path()), progress);
    }
    QCOMPARE(listing(dir.path()), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"shot.oca"});

    // Cancelled once the bar shows the first image written: the files under
    // way are dropped too.
    {
        QProgressDialog progress;
        // Cancels once the bar reaches 1, after writing has begun, so the files already under way
        // must be dropped as well.
        cancelWhenTheBarShows(progress, 1);
        s.scene.exportExposureSheet(settingsFor(dir.path()), progress);
        QVERIFY(progress.wasCanceled());
    }
    QCOMPARE(listing(dir.path()), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"shot.oca"});

    // Completed: the new package takes the old one's place.
    exportAndRead(s, settingsFor(dir.path()));
    QCOMPARE(listing(dir.path()),
             (QStringList{"shot.oca/Ink/Ink_00000.png", "shot.oca/Ink/Ink_00002.png",
                          "shot.oca/shot.oca"}));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"shot.oca"});
}

void TestExposureSheetExport::theWindowGoesOnWhileTheDiskKeepsThePackageWaiting()
{
    ExportScene s;
    s.add(QStringLiteral("Paper"), QStringLiteral("P..."));
    s.add(QStringLiteral("Ink"), QStringLiteral("A.B."));
    QTemporaryDir dir;
    Prompts prompts;
    // Over an earlier package, so that the swap's syncs count too.
    QVERIFY(!exportAndRead(s, settingsFor(dir.path())).isEmpty());
    // HeldFolderSync counts the folder syncs made while it lives; every sync counted must also be
    // counted by syncsWhileTurning.
    HeldFolderSync const held;
    QJsonObject const document = exportAndRead(s, settingsFor(dir.path()));

    // Three images and the document, each in its folder (the two images of
    // one folder once, when they take their names together); the package's
    // two layer folders and its own; the folder that holds it.
    QVERIFY2(held.syncs() >= 7 && held.syncs() <= 8, qPrintable(QString::number(held.syncs())));
    QCOMPARE(held.syncsWhileTurning(), held.syncs());
    QCOMPARE(prompts.critical, QStringList());
    QCOMPARE(document.value(QStringLiteral("layers")).toArray().size(), 2);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"shot.oca"});
    QCOMPARE(listing(dir.path()),
             (QStringList{"shot.oca/Ink/Ink_00000.png", "shot.oca/Ink/Ink_00002.png",
                          "shot.oca/Paper/Paper_00000.png", "shot.oca/shot.oca"}));
}

void TestExposureSheetExport::packageHasThePermissionsOfAnyNewFolder()
{
#ifdef Q_OS_UNIX
    // The usual mask, under which new folders are open to all: a package
    // private to its owner then stands out.
    mode_t const mask = ::umask(022);
    // The guard puts the previous mask back even when a check below fails and returns early.
    auto const restore = qScopeGuard([mask] { ::umask(mask); });
#endif
    ExportScene s;
    s.add(QStringLiteral("Ink"), QStringLiteral("A.B"));
    QTemporaryDir dir;
    // A folder made and removed here shows the permissions a new folder gets under the current
    // mask; the package and its layer folders must match them.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("fresh")));
    QFile::Permissions const ordinary = QFile::permissions(dir.filePath(QStringLiteral("fresh")));
    QVERIFY(QDir(dir.path()).rmdir(QStringLiteral("fresh")));

    QVERIFY(!exportAndRead(s, settingsFor(dir.path())).isEmpty());
    QCOMPARE(QFile::permissions(dir.filePath(QStringLiteral("shot.oca"))), ordinary);
    QCOMPARE(QFile::permissions(dir.filePath(QStringLiteral("shot.oca/Ink"))), ordinary);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"shot.oca"});
}

void TestExposureSheetExport::refusesAnUnusableName_data()
{
    QTest::addColumn<QString>("name");
    // An empty name, an extension with no name before it, and a path that leaves the chosen
    // folder.
    QTest::newRow("empty") << QString();
    QTest::newRow("extension alone") << QStringLiteral(".oca");
    QTest::newRow("path separator") << QStringLiteral("../shot.oca");
}

void TestExposureSheetExport::refusesAnUnusableName()
{
    QFETCH(QString, name);

    ExportScene s;
    s.add(QStringLiteral("Ink"), QStringLiteral("A"));
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    ExportExposureSheetSettings settings = settingsFor(dir.filePath("out"));
    settings.name = name;
    Prompts prompts;
    QProgressDialog progress;
    s.scene.exportExposureSheet(settings, progress);

    // A refused name gives exactly one critical message and writes nothing, neither in out nor
    // beside it.
    QCOMPARE(prompts.critical.size(), 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"out"});
    QCOMPARE(listing(dir.path()), QStringList());
}

QUILLMERE_TEST_MAIN(TestExposureSheetExport)

#include "tst_exposuresheetexport.moc"
