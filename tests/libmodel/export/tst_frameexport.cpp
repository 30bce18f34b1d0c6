/*
 * Runs Scene::exportFrames on small fixture scenes into temporary folders and checks what lands
 * there. It covers file names for each mix of options, frame size and background in PNG and EXR,
 * and layer opacity. It also checks the files kept after a write failure or a cancel, and the
 * critical messages gathered in Prompts. Several tests reach into the export's timing through
 * hooks: FrameExporter::setFrameHook is called with a frame number as images are made, and
 * FileSystem::setFolderSyncWait stands in for the wait on a folder sync. Each test that sets a
 * hook clears it with a scope guard. The memory tests point MemoryBudget at a machine crafted by
 * groupOfOneFrame and compare the output byte for byte with an export on the real budget.
 */
#include "CraftedMachine.h"
#include "HeldFolderSync.h"
#include "LoopTurnWait.h"
#include "NoTimers.h"
#include "TestSupport.h"

#include "ExportFixture.h"

#include "export/ExportMemory.h"
#include "export/ExrWriter.h"
#include "export/FrameExporter.h"
#include "export/ImageWriteQueue.h"
#include "files/FileSystem.h"
#include "memory/MemoryBudget.h"
#include "settings/ExportFramesSettings.h"
#include "workers/WorkerService.h"

#include <QProgressDialog>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>

#include <tinyexr.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

using Model::ExportFramesSettings;
using Model::ExportSettings;
using namespace ExportFixture;

namespace {

// Bottom "A": A1 held to 3, B at 4. Top "B": C1 held at 2, a distant clone
// of A1 at 3, held at 4.
struct TwoLayers : ExportScene
{
    // Makes B the active layer at frame 1, so the ActiveLayerOnly rows export B alone.
    TwoLayers()
    {
        a = add(QStringLiteral("A"), QStringLiteral("A..B"));
        b = add(QStringLiteral("B"), QStringLiteral("C.*."));
        Fixture::link(*a, 1, *b, 3);
        scene.setActiveFrameAndLayer(1, scene.getLayerIndex(b), Model::Scene::AcceptVirtualLastFrame);
    }
    std::shared_ptr<Model::ReferenceLayer> a;
    std::shared_ptr<Model::ReferenceLayer> b;
};

// Base name "shot" in the given folder. The other fields keep their defaults, under which the
// tests below expect one PNG per layer named shot.<layer>.<frame>.png.
ExportFramesSettings settingsFor(QString const& folder)
{
    ExportFramesSettings settings;
    settings.name = QStringLiteral("shot");
    settings.exportDir = folder;
    return settings;
}

// Every entry of the folder itself, sorted by name, with hidden ones included and . and .. left
// out, so a leftover temporary file shows up.
QStringList everything(QString const& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The files in the folder, each with its bytes.
QMap<QString, QByteArray> contentsOf(QString const& folder)
{
    QMap<QString, QByteArray> contents;
    for (QString const& name : everything(folder)) {
        QFile file(QDir(folder).filePath(name));
        // A file that cannot be opened maps to an empty array but still counts as present.
        contents.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return contents;
}

// The process in a control group whose limit leaves the program's budget
// room for one small frame in flight and no more.
CraftedMachine::Files groupOfOneFrame(qint64 frameBytes)
{
    // The group reads a limit of four frames with three already used, leaving one frame's bytes
    // free. For frameBytes 1000, the limit is 4000 and the usage 3000, with total_rss matching the
    // usage. oneFrameInFlightWritesTheSameFiles checks through ExportMemory that this allows
    // exactly one frame.
    QByteArray const limit = QByteArray::number(4 * frameBytes);
    QByteArray const used = QByteArray::number(3 * frameBytes);
    QString const group = QStringLiteral("sys/memory/export/");
    return {{QStringLiteral("proc/meminfo"),
             "MemTotal:       16384000 kB\nMemAvailable:    8192000 kB\n"},
            {QStringLiteral("proc/self/status"), "Name:\tquillmere\nRssAnon:\t  0 kB\n"},
            {QStringLiteral("proc/self/cgroup"), "4:memory:/export\n"},
            {group + "memory.limit_in_bytes", limit + '\n'},
            {group + "memory.usage_in_bytes", used + '\n'},
            {group + "memory.stat", "total_rss " + used + "\ntotal_shmem 0\n"},
            {QStringLiteral("sys/memory/memory.limit_in_bytes"), "9223372036854771712\n"}};
}

// The files of one layer's frames from the first on.
QStringList firstFrames(int count)
{
    // For count 3: shot.A.0001.png, shot.A.0002.png, shot.A.0003.png, with the numbers padded to
    // four digits.
    QStringList names;
    for (int frame = 1; frame <= count; ++frame)
        names << QStringLiteral("shot.A.%1.png").arg(frame, 4, 10, QLatin1Char('0'));
    return names;
}

} // namespace

class TestFrameExport : public QObject
{
    Q_OBJECT

private slots:
    void namesFollowTheOptions_data();
    void namesFollowTheOptions();
    void frameNumbersKeepAllTheirDigits();
    void layerNamesAreMadeSafeAndUnique();
    void longLayerNamesFitTheFileSystem();
    void imagesHaveTheFrameSizeAndBackground_data();
    void imagesHaveTheFrameSizeAndBackground();
    void combinedFramesApplyLayerOpacityOnce();
    void stopsAtTheFirstFileItCannotWrite();
    void cancellingKeepsTheFramesBeforeIt();
    void theWindowGoesOnWhileTheDiskKeepsTheFilesWaiting();
    void filesHeldFromTheirNamesFollowInOrderWithNoTimer();
    void theWindowGoesOnWhileTheEncodersLag();
    void oneFrameInFlightWritesTheSameFiles_data();
    void oneFrameInFlightWritesTheSameFiles();
    void framesInFlightFollowABudgetDropMidExport();
    void refusesABaseNameOutsideTheFolder_data();
    void refusesABaseNameOutsideTheFolder();
};

void TestFrameExport::namesFollowTheOptions_data()
{
    QTest::addColumn<bool>("combine");
    QTest::addColumn<int>("layers");
    QTest::addColumn<int>("clones");
    QTest::addColumn<bool>("hideAll");
    QTest::addColumn<QStringList>("files");

    int const all = ExportSettings::AllLayers;
    int const active = ExportSettings::ActiveLayerOnly;
    int const visible = ExportSettings::VisibleLayers;
    int const exclude = ExportFramesSettings::ExcludeClones;
    int const include = ExportFramesSettings::IncludeClones;
    int const simple = ExportFramesSettings::IncludeClonesSimpleSequence;

    // Unchanged frames get .hold. B's frame 3, the clone of A1, is named after its source as
    // clone.A.0001.
    QTest::newRow("per layer, clones included")
        << false << all << include << false
        << QStringList{"shot.A.0001.png", "shot.A.0002.hold.png", "shot.A.0003.hold.png",
                       "shot.A.0004.png", "shot.B.0001.png", "shot.B.0002.hold.png",
                       "shot.B.0003.clone.A.0001.png", "shot.B.0004.hold.png"};
    // Excluding clones drops the holds and the clone, leaving only frames with a drawing of their
    // own.
    QTest::newRow("per layer, clones excluded")
        << false << all << exclude << false
        << QStringList{"shot.A.0001.png", "shot.A.0004.png", "shot.B.0001.png"};
    // A simple sequence writes all four frames of each layer with plain numbers.
    QTest::newRow("per layer, simple sequence")
        << false << all << simple << false
        << QStringList{"shot.A.0001.png", "shot.A.0002.png", "shot.A.0003.png", "shot.A.0004.png",
                       "shot.B.0001.png", "shot.B.0002.png", "shot.B.0003.png", "shot.B.0004.png"};
    QTest::newRow("per layer, active layer") << false << active << include << false
                                             << QStringList{"shot.B.0001.png", "shot.B.0002.hold.png",
                                                            "shot.B.0003.clone.A.0001.png",
                                                            "shot.B.0004.hold.png"};
    // Combined, frame 2 is a hold because both layers hold there. Frames 3 and 4 change in one
    // layer or the other, so they are images.
    QTest::newRow("combined, clones included")
        << true << all << include << false
        << QStringList{"shot.0001.png", "shot.0002.hold.png", "shot.0003.png", "shot.0004.png"};
    QTest::newRow("combined, clones excluded")
        << true << all << exclude << false
        << QStringList{"shot.0001.png", "shot.0003.png", "shot.0004.png"};
    QTest::newRow("combined, simple sequence")
        << true << all << simple << false
        << QStringList{"shot.0001.png", "shot.0002.png", "shot.0003.png", "shot.0004.png"};
    // One layer exported combined takes that layer's name, and its clone frame becomes a plain
    // image instead of a clone name.
    QTest::newRow("combined, one layer names it")
        << true << active << include << false
        << QStringList{"shot.B.0001.png", "shot.B.0002.hold.png", "shot.B.0003.png",
                       "shot.B.0004.hold.png"};
    // With every layer hidden, a combined export still writes one hold per frame. It writes none
    // once clones are excluded, and a per-layer export writes nothing.
    QTest::newRow("combined, every layer hidden")
        << true << visible << include << true
        << QStringList{"shot.0001.hold.png", "shot.0002.hold.png", "shot.0003.hold.png",
                       "shot.0004.hold.png"};
    QTest::newRow("combined, every layer hidden, clones excluded")
        << true << visible << exclude << true << QStringList{};
    QTest::newRow("per layer, every layer hidden") << false << visible << include << true
                                                   << QStringList{};
}

void TestFrameExport::namesFollowTheOptions()
{
    QFETCH(bool, combine);
    QFETCH(int, layers);
    QFETCH(int, clones);
    QFETCH(bool, hideAll);
    QFETCH(QStringList, files);

    TwoLayers s;
    if (hideAll) {
        s.a->setVisible(false);
        s.b->setVisible(false);
    }
    QTemporaryDir dir;
    ExportFramesSettings settings = settingsFor(dir.path());
    settings.combineLayers = combine;
    settings.layers = ExportSettings::Layers(layers);
    settings.clones = ExportFramesSettings::Clones(clones);
    Prompts prompts;
    QProgressDialog progress;
    // The checks below rely on exportFrames having put every file in place by the time it returns.
    s.scene.exportFrames(settings, progress);

    QCOMPARE(listing(dir.path()), files);
    QCOMPARE(prompts.critical, QStringList());
}

void TestFrameExport::frameNumbersKeepAllTheirDigits()
{
    ExportScene s;
    // "A" then 9999 dots: one drawing held to frame 10000, so the range 9998 to 10000 gives only
    // holds.
    s.add(QStringLiteral("A"), QStringLiteral("A") + QString(9999, QLatin1Char('.')));
    s.range(9998, 10000);
    QTemporaryDir dir;
    ExportFramesSettings settings = settingsFor(dir.path());
    settings.frames = ExportSettings::RangeOnly;
    settings.clones = ExportFramesSettings::IncludeClones;
    QProgressDialog progress;
    s.scene.exportFrames(settings, progress);

    // Frame 10000 keeps all five digits; the listing sorts as text, which puts it before 9998.
    QCOMPARE(listing(dir.path()), (QStringList{"shot.A.10000.hold.png", "shot.A.9998.hold.png",
                                               "shot.A.9999.hold.png"}));
}

void TestFrameExport::layerNamesAreMadeSafeAndUnique()
{
    ExportScene s;
    s.add(QStringLiteral("../up"), QStringLiteral("A"));
    s.add(QString(), QStringLiteral("B"));
    s.add(QStringLiteral("Ink"), QStringLiteral("C"));
    s.add(QStringLiteral("Ink"), QStringLiteral("D"));
    s.add(QStringLiteral("a\\b:c\td"), QStringLiteral("E"));
    s.add(QStringLiteral(".."), QStringLiteral("F"));
    QTemporaryDir dir;
    // Exporting into out lets the parent's listing catch a file that escapes it through "../up".
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    ExportFramesSettings settings = settingsFor(dir.filePath(QStringLiteral("out")));
    QProgressDialog progress;
    s.scene.exportFrames(settings, progress);

    // Slash, backslash, colon and tab each become "_". So "../up" gives ".._up", and the file name
    // starts with three dots. An empty name becomes "Layer", ".." alone becomes "__", and the
    // second "Ink" gets "_2".
    QCOMPARE(listing(dir.path()),
             (QStringList{"out/shot..._up.0001.png", "out/shot.Ink.0001.png",
                          "out/shot.Ink_2.0001.png", "out/shot.Layer.0001.png",
                          "out/shot.__.0001.png", "out/shot.a_b_c_d.0001.png"}));
    // Bottom first: the lower "Ink" keeps its name.
    QImage const lowerInk(dir.filePath(QStringLiteral("out/shot.Ink.0001.png")));
    QCOMPARE(lowerInk.pixelColor(1, 1).rgb(), colourOf(QLatin1Char('C')).rgb());
}

void TestFrameExport::longLayerNamesFitTheFileSystem()
{
    // A million characters each: one-byte, repeated, two-byte and four-byte
    // (surrogate pairs) in UTF-8; the last layer clones the first, so one
    // file name carries two layer names.
    QString const ascii(1000000, QLatin1Char('x'));
    QString const accented(1000000, QChar(0x00e9));
    QString emoji;
    for (int i = 0; i < 500000; ++i)
        emoji += QString::fromUcs4(U"\U0001F600");
    ExportScene s;
    auto const first = s.add(ascii, QStringLiteral("A"));
    s.add(ascii, QStringLiteral("B"));
    s.add(accented, QStringLiteral("C"));
    auto const last = s.add(emoji, QStringLiteral("D*"));
    Fixture::link(*first, 1, *last, 2);
    QTemporaryDir dir;
    ExportFramesSettings settings = settingsFor(dir.path());
    settings.clones = ExportFramesSettings::IncludeClones;
    Prompts prompts;
    QProgressDialog progress;
    s.scene.exportFrames(settings, progress);

    QCOMPARE(prompts.critical, QStringList());
    auto const repeat = [](QString const& unit, int times) { return unit.repeated(times); };
    // Each layer name is cut to 64 bytes of UTF-8 at whole characters: 64 "x", 32 two-byte "é" or
    // 16 four-byte emoji. The duplicate "x" keeps 62 so that "_2" fits in the same 64.
    QString const x64 = repeat(QStringLiteral("x"), 64);
    QString const e32 = repeat(QString(QChar(0x00e9)), 32);
    QString const smile16 = repeat(QString::fromUcs4(U"\U0001F600"), 16);
    QStringList expected{
        "shot." + x64 + ".0001.png",
        "shot." + x64.left(62) + "_2.0001.png",
        "shot." + e32 + ".0001.png",
        "shot." + smile16 + ".0001.png",
        "shot." + smile16 + ".0002.clone." + x64 + ".0001.png",
    };
    expected.sort();
    QStringList const files = listing(dir.path());
    QCOMPARE(files, expected);
    // Each name stays within 255 bytes. The longest is the clone file: 5 + 64 + 12 + 64 + 9 = 154
    // bytes.
    for (QString const& file : files)
        QVERIFY2(file.toUtf8().size() <= 255, qPrintable(QString::number(file.toUtf8().size())));
}

void TestFrameExport::imagesHaveTheFrameSizeAndBackground_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("alpha");

    QTest::newRow("png with alpha") << int(ExportFramesSettings::PNG) << true;
    QTest::newRow("png on white") << int(ExportFramesSettings::PNG) << false;
    QTest::newRow("exr with alpha") << int(ExportFramesSettings::OpenEXR) << true;
    QTest::newRow("exr on white") << int(ExportFramesSettings::OpenEXR) << false;
}

void TestFrameExport::imagesHaveTheFrameSizeAndBackground()
{
    QFETCH(int, format);
    QFETCH(bool, alpha);

    ExportScene s;
    // A small picture in the middle of a larger frame leaves the corners
    // empty.
    auto layer = s.add(QStringLiteral("Ink"), QStringLiteral("A"));
    QImage picture(2, 2, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::blue);
    layer->layerItem(1)->drawing = std::make_shared<Model::ImageDrawing>(picture);
    QTemporaryDir dir;
    ExportFramesSettings settings = settingsFor(dir.path());
    settings.imageFormat = ExportFramesSettings::ImageFormat(format);
    settings.includeAlpha = alpha;
    settings.combineLayers = true;
    QProgressDialog progress;
    s.scene.exportFrames(settings, progress);

    bool const exr = format == ExportFramesSettings::OpenEXR;
    // A combined export of a single layer is still named after that layer.
    QString const path = dir.filePath(exr ? "shot.Ink.0001.exr" : "shot.Ink.0001.png");
    QColor corner;
    QSize size;
    if (exr) {
        float* rgba = nullptr;
        int width = 0;
        int height = 0;
        // If LoadEXR fails, the QCOMPARE returns before rgba is read; no error text is asked for.
        QCOMPARE(LoadEXR(&rgba, &width, &height, path.toUtf8().constData(), nullptr),
                 TINYEXR_SUCCESS);
        size = QSize(width, height);
        // The first four floats are pixel (0, 0), a corner outside the 2x2 picture.
        corner = QColor::fromRgbF(rgba[0], rgba[1], rgba[2], rgba[3]);
        std::free(rgba);
    } else {
        QImage const image(path);
        size = image.size();
        corner = image.pixelColor(0, 0);
    }
    QCOMPARE(size, FrameSize);
    // Both formats must agree: with alpha the corner is transparent black, without it opaque
    // white.
    QCOMPARE(corner.rgba(), alpha ? qRgba(0, 0, 0, 0) : qRgba(255, 255, 255, 255));
}

void TestFrameExport::combinedFramesApplyLayerOpacityOnce()
{
    ExportScene s;
    s.addHalfOpaqueInk();

    // Half opacity must show as alpha 128 ± 1 at (3, 3), whether layers are combined or written
    // one by one. Applied a second time, it would halve again.
    for (bool const combine : {true, false}) {
        QTemporaryDir dir;
        ExportFramesSettings settings = settingsFor(dir.path());
        settings.combineLayers = combine;
        QProgressDialog progress;
        s.scene.exportFrames(settings, progress);
        QImage const image(dir.filePath(QStringLiteral("shot.Ink.0001.png")));
        QVERIFY2(qAbs(image.pixelColor(3, 3).alpha() - 128) <= 1,
                 qPrintable(QString::number(image.pixelColor(3, 3).alpha())));
    }
}

void TestFrameExport::stopsAtTheFirstFileItCannotWrite()
{
    TwoLayers s;
    QTemporaryDir dir;
    // A folder where the second frame's file should go.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("shot.0002.png")));
    ExportFramesSettings settings = settingsFor(dir.path());
    settings.combineLayers = true;
    // Simple sequence makes frame 2 a plain shot.0002.png, the name the folder blocks, rather than
    // a hold.
    settings.clones = ExportFramesSettings::IncludeClonesSimpleSequence;
    Prompts prompts;
    QProgressDialog progress;
    s.scene.exportFrames(settings, progress);

    // Frame 1 stays and nothing after the failure is written. The single critical message starts
    // with "Export failed|" and names the blocked path.
    QCOMPARE(listing(dir.path()), QStringList{"shot.0001.png"});
    QCOMPARE(prompts.critical.size(), 1);
    QVERIFY2(prompts.critical.first().startsWith(QStringLiteral("Export failed|")),
             qPrintable(prompts.critical.first()));
    QVERIFY2(prompts.critical.first().contains(dir.filePath(QStringLiteral("shot.0002.png"))),
             qPrintable(prompts.critical.first()));
}

void TestFrameExport::cancellingKeepsTheFramesBeforeIt()
{
    // Frames made at the pace of the window's turns, so that the cancel
    // comes while later ones are still being made however fast the machine.
    LoopTurnWait lagging(20);
    // lagging.hold() runs as each frame is made. The guard clears the hook on every way out of the
    // test, a failed check included.
    Model::FrameExporter::setFrameHook([&lagging](int) { lagging.hold(); });
    auto const healed = qScopeGuard([] { Model::FrameExporter::setFrameHook({}); });
    ExportScene s;
    s.add(QStringLiteral("A"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX"));
    QTemporaryDir dir;
    ExportFramesSettings settings = settingsFor(dir.path());
    Prompts prompts;
    QProgressDialog progress;
    cancelWhenTheBarShows(progress, 3);
    s.scene.exportFrames(settings, progress);

    // Hidden entries included: no temporary of a frame under way is left.
    // The files that took their names with the third stay, the first ones
    // in order.
    QStringList const files = everything(dir.path());
    // At least three files, fewer than all 24, and exactly the first N frames with no gap.
    QVERIFY2(files.size() >= 3 && files.size() < 24 && files == firstFrames(int(files.size())),
             qPrintable(files.join(QLatin1Char(' '))));
    QCOMPARE(prompts.critical, QStringList());
}

void TestFrameExport::theWindowGoesOnWhileTheDiskKeepsTheFilesWaiting()
{
    HeldFolderSync const held;
    ExportScene s;
    s.add(QStringLiteral("A"), QStringLiteral("ABCD"));
    QTemporaryDir dir;
    Prompts prompts;
    QProgressDialog progress;
    s.scene.exportFrames(settingsFor(dir.path()), progress);

    // Files that wait for the disk together have their folder synced once.
    QVERIFY2(held.syncs() >= 1 && held.syncs() <= 4, qPrintable(QString::number(held.syncs())));
    QCOMPARE(held.syncsWhileTurning(), held.syncs());
    // With hidden entries included, the folder holds exactly the four frames and no temporaries.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                        QDir::Name),
             (QStringList{"shot.A.0001.png", "shot.A.0002.png", "shot.A.0003.png",
                          "shot.A.0004.png"}));
    QCOMPARE(prompts.critical, QStringList());
}

// The disk holds the first file's folder sync while the workers make more
// frames. No timer fires meanwhile: the files written and the files put in
// place wake the export themselves, and every file takes its name, in order.
void TestFrameExport::filesHeldFromTheirNamesFollowInOrderWithNoTimer()
{
    // One frame per letter of the pattern below.
    constexpr int Frames = 12;
    ExportScene s;
    s.add(QStringLiteral("A"), QStringLiteral("ABCDEFGHIJKL"));
    QTemporaryDir dir;
    std::mutex mutex;
    std::condition_variable changed;
    int made = 0;
    QList<QStringList> synced;
    // Counts frames made and wakes the sync wait, which sleeps on the same condition.
    Model::FrameExporter::setFrameHook([&](int) {
        std::lock_guard<std::mutex> const lock(mutex);
        ++made;
        changed.notify_all();
    });
    // Records the files present at each sync. The first sync blocks up to 20 seconds until four
    // frames are made, so later files wait behind it.
    Model::FileSystem::setFolderSyncWait([&] {
        std::unique_lock<std::mutex> lock(mutex);
        synced << QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        if (synced.size() == 1)
            changed.wait_for(lock, std::chrono::seconds(20), [&] { return made >= 4; });
    });
    auto const healed = qScopeGuard([] {
        Model::FileSystem::setFolderSyncWait({});
        Model::FrameExporter::setFrameHook({});
    });
    Prompts prompts;
    {
        QProgressDialog progress;
        // Should this run, the export is cancelled and the folder ends short of twelve files,
        // failing the listing check.
        NoTimers const noTimers([&progress] {
            progress.cancel();
            emit progress.canceled();
        });
        s.scene.exportFrames(settingsFor(dir.path()), progress);
    }

    QCOMPARE(prompts.critical, QStringList());
    QCOMPARE(everything(dir.path()), firstFrames(Frames));
    // made and synced are shared with the hook and the sync wait, so they are read under the
    // mutex.
    std::lock_guard<std::mutex> const lock(mutex);
    QVERIFY(made >= 4);
    // No more syncs than files.
    QVERIFY(!synced.isEmpty() && synced.size() <= Frames);
    // Each sync saw a prefix of the final sequence, so files took their names strictly in order.
    for (QStringList const& names : synced)
        QCOMPARE(names, firstFrames(int(names.size())));
}

// Encoders that lag behind, with a file per layer and frame, more files than
// the queue takes at once: each image is made only once the window's event
// loop has turned for a while, longer than the files before it take to be
// put in place, so a GUI thread that waited for one would stall.
void TestFrameExport::theWindowGoesOnWhileTheEncodersLag()
{
    LoopTurnWait lagging(100);
    Model::FrameExporter::setFrameHook([&lagging](int) { lagging.hold(); });
    auto const healed = qScopeGuard([] { Model::FrameExporter::setFrameHook({}); });
    // Twice the workers plus two frames per layer, capped at 26 letters. For example, 4 workers
    // give 10 frames, 40 files and 40 holds.
    int const frames = std::min(26, 2 * Model::WorkerService::shared().workers() + 2);
    QString const pattern = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ").left(frames);
    ExportScene s;
    for (QString const& name : QStringList{"A", "B", "C", "D"})
        s.add(name, pattern);
    QTemporaryDir dir;
    Prompts prompts;
    QProgressDialog progress;
    s.scene.exportFrames(settingsFor(dir.path()), progress);

    QCOMPARE(prompts.critical, QStringList());
    QCOMPARE(everything(dir.path()).size(), 4 * frames);
    // One hold per image, so the hook ran once per layer and frame.
    QCOMPARE(lagging.holds(), 4 * frames);
    QCOMPARE(lagging.holdsWhileTurning(), lagging.holds());
}

void TestFrameExport::oneFrameInFlightWritesTheSameFiles_data()
{
    QTest::addColumn<bool>("combine");
    QTest::addColumn<int>("format");

    QTest::newRow("combined png") << true << int(ExportFramesSettings::PNG);
    QTest::newRow("png per layer") << false << int(ExportFramesSettings::PNG);
    QTest::newRow("combined exr") << true << int(ExportFramesSettings::OpenEXR);
}

void TestFrameExport::oneFrameInFlightWritesTheSameFiles()
{
    QFETCH(bool, combine);
    QFETCH(int, format);

    TwoLayers s;
    // A third layer of 12 frames gives the export at least 12 files to compare.
    s.add(QStringLiteral("C"), QStringLiteral("DEFGHIJKLMNO"));
    auto const exportTo = [&s, combine, format](QString const& folder) {
        ExportFramesSettings settings = settingsFor(folder);
        settings.combineLayers = combine;
        settings.imageFormat = ExportFramesSettings::ImageFormat(format);
        Prompts prompts;
        QProgressDialog progress;
        s.scene.exportFrames(settings, progress);
        return prompts.critical;
    };
    QTemporaryDir roomy;
    // The first export, on the real budget, gives the reference files.
    QCOMPARE(exportTo(roomy.path()), QStringList());

    Model::MemoryBudget& budget = Model::MemoryBudget::shared();
    qint64 const before = budget.total();
    // Puts the budget back on the real machine and restores its former total on every way out.
    auto const restored = qScopeGuard([&budget, before] {
        budget.follow(Model::MachineMemory::read());
        budget.setTotal(before);
    });
    // The queue's estimate for one image of this format at FrameSize, which groupOfOneFrame turns
    // into room for one frame.
    qint64 const frameBytes = Model::ImageWriteQueue::bytesInFlight(
        format == ExportFramesSettings::OpenEXR ? Model::ExportImage::OpenEXR : Model::ExportImage::PNG,
        FrameSize);
    std::optional<Model::MachineMemory::Figures> const figures =
        CraftedMachine::read(groupOfOneFrame(frameBytes));
    QVERIFY(figures);
    budget.follow(*figures);
    // Precondition: the crafted budget allows one frame in flight, so the second export really
    // runs with one.
    QCOMPARE(Model::ExportMemory(frameBytes, Model::WorkerService::shared().workers()).frames(), 1);
    QTemporaryDir tight;
    QCOMPARE(exportTo(tight.path()), QStringList());

    QMap<QString, QByteArray> const expected = contentsOf(roomy.path());
    QVERIFY(expected.size() >= 12);
    // Byte for byte the same files as the roomy export.
    QCOMPARE(contentsOf(tight.path()), expected);
}

// Another program takes memory inside the export's limit while every worker
// is in the middle of a frame: those frames are done, and from then on one
// frame is in flight at a time. Frames are held in the hook, by number, until
// the test lets them go.
void TestFrameExport::framesInFlightFollowABudgetDropMidExport()
{
    int const workers = Model::WorkerService::shared().workers();
    if (workers < 2)
        QSKIP("one worker has one frame in flight whatever the budget");
    ExportScene s;
    s.add(QStringLiteral("A"), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    // Matches the pattern's 20 letters.
    int const frames = 20;
    QTemporaryDir roomy;
    {
        Prompts prompts;
        QProgressDialog progress;
        s.scene.exportFrames(settingsFor(roomy.path()), progress);
        QCOMPARE(prompts.critical, QStringList());
    }

    Model::MemoryBudget& budget = Model::MemoryBudget::shared();
    qint64 const before = budget.total();
    // Computed now, but applied only once every worker is inside a frame.
    std::optional<Model::MachineMemory::Figures> const tight = CraftedMachine::read(
        groupOfOneFrame(Model::ImageWriteQueue::bytesInFlight(Model::ExportImage::PNG, FrameSize)));
    QVERIFY(tight);
    std::mutex mutex;
    std::condition_variable changed;
    int inside = 0;
    int released = 0;
    bool dropped = false;
    QSet<int> entered;
    // The most frames held at once, counted as each frame started after the
    // drop comes in.
    int mostAfterDrop = 0;
    // Each frame marks itself inside and records the peak count for frames started after the drop.
    // It then wakes the test and blocks until letGo reaches its number.
    Model::FrameExporter::setFrameHook([&](int frame) {
        std::unique_lock<std::mutex> lock(mutex);
        ++inside;
        entered.insert(frame);
        // Frames up to workers started before the drop and are left out of the peak.
        if (dropped && frame > workers)
            mostAfterDrop = std::max(mostAfterDrop, inside);
        changed.notify_all();
        changed.wait(lock, [&] { return frame <= released; });
        --inside;
    });
    // Releases every frame numbered up to upTo.
    auto const letGo = [&](int upTo) {
        std::lock_guard<std::mutex> const lock(mutex);
        released = upTo;
        changed.notify_all();
    };
    // Releases all frames first so no worker stays blocked in the hook, then clears the hook and
    // restores the budget.
    auto const healed = qScopeGuard([&] {
        letGo(frames);
        Model::FrameExporter::setFrameHook({});
        budget.follow(Model::MachineMemory::read());
        budget.setTotal(before);
    });
    auto const count = [&](auto const& of) {
        std::lock_guard<std::mutex> const lock(mutex);
        return of();
    };
    QObject context;
    // Runs on the event loop that exportFrames keeps turning. It waits until every worker holds a
    // frame, drops the budget and releases that batch. It then lets each later frame go only once
    // it has entered, so a second frame in flight would be caught inside.
    QTimer::singleShot(0, &context, [&] {
        // Releases all frames whenever the lambda leaves, including when a QTRY check gives up and
        // returns early, so the export can finish.
        auto const done = qScopeGuard([&] { letGo(frames); });
        // A frame on each worker, on a roomy machine.
        QTRY_COMPARE_WITH_TIMEOUT(count([&] { return inside; }), workers, 20000);
        budget.follow(*tight);
        {
            std::lock_guard<std::mutex> const lock(mutex);
            dropped = true;
        }
        letGo(workers);
        for (int frame = workers + 1; frame <= frames; ++frame) {
            QTRY_VERIFY_WITH_TIMEOUT(count([&] { return entered.contains(frame); }), 20000);
            letGo(frame);
        }
    });
    QTemporaryDir dir;
    Prompts prompts;
    QProgressDialog progress;
    s.scene.exportFrames(settingsFor(dir.path()), progress);

    QCOMPARE(prompts.critical, QStringList());
    // All 20 frame numbers passed through the hook.
    QCOMPARE(count([&] { return int(entered.size()); }), frames);
    // After the drop, no more than one later frame was held at once.
    QCOMPARE(count([&] { return mostAfterDrop; }), 1);
    QMap<QString, QByteArray> const expected = contentsOf(roomy.path());
    QCOMPARE(expected.size(), frames);
    QCOMPARE(contentsOf(dir.path()), expected);
}

void TestFrameExport::refusesABaseNameOutsideTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    // Rows: an empty name, a path with a slash, one with a backslash, and "..".
    QTest::newRow("slash") << QStringLiteral("../shot");
    QTest::newRow("backslash") << QStringLiteral("a\\shot");
    QTest::newRow("dot dot") << QStringLiteral("..");
}

void TestFrameExport::refusesABaseNameOutsideTheFolder()
{
    QFETCH(QString, name);

    TwoLayers s;
    QTemporaryDir dir;
    // Exporting into out lets the parent's listing show a file written beside it; that listing
    // must stay empty.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    ExportFramesSettings settings = settingsFor(dir.filePath(QStringLiteral("out")));
    settings.name = name;
    Prompts prompts;
    QProgressDialog progress;
    s.scene.exportFrames(settings, progress);

    QCOMPARE(listing(dir.path()), QStringList());
    // Each refused name raises exactly one critical message.
    QCOMPARE(prompts.critical.size(), 1);
}

QUILLMERE_TEST_MAIN(TestFrameExport)

#include "tst_frameexport.moc"
