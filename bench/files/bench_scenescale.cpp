// Opening, playing and saving scenes of production size, beside an empty Qt
// Widgets window with one OpenGL context started in the same run
// (bench_startup_empty, as bench_startup uses it).
//
// Two generated scenes, kept in a folder between runs (QUILLMERE_BENCH_DATA,
// else /tmp/quillmere-scenescale):
//   reference  240 frames x 3 reference layers of distinct 1920 x 1080
//              pictures and a 10 s sound;
//   short      a 3-minute short at 24 fps and clean-up density: 4320 frames
//              on twos, background pictures, rough, clean-up (50-300 strokes
//              of 50-400 points), colour and tone layers, and the sound;
//              built as a ladder of parts of it (1/16, 1/8, 1/4, 1/2, and
//              the whole with "full").
//
// For each scene the program is started as a user starts it with a file
// (its own process, window and libraries) and reports: the time to the first
// frame on the canvas, to when the user can work (the open returns) and to
// the end of the checks of the rest of the file, with the longest time the
// event loop went without turning from the window's show to that end
// (LoopGaps), against the program's own
// start to a new scene in the same run (the main figure) and against the
// empty window's start; its anonymous memory (RssAnon: not the file's mapped
// pages) once idle, as a multiple of the file, and its peak through the
// open, a play (10 s unless asked), 48 steps and a save; its resident memory
// once idle, and both again when the window was left alone 25 s after the
// play and the steps, which is what a window at rest holds once anything
// was played (who holds it, by owner, goes to the standard error; the
// window has the memory watch the program's own start gives it); the frames shown while playing,
// how far the frame shown lay behind the one due (the sound's place; median
// and worst), and the program's processor time per frame shown beside what
// making one frame from nothing costs on one thread (the reference scene
// plays in a view at 50 %);
// the save (Save As, then Save in place) against a plain copy of the file
// (read, write, sync) in the same process; the longest the event loop went
// without a turn through Save As, Save, an autosave and the first seconds of
// an MP4 and of a PNG export (and of their cancel, apart). Over the ladder, the growth exponent of open time and memory with
// the file's size (1 is linear).
//
// Arguments: the scenes to run (reference, 1/16, 1/8, 1/4, 1/2, full;
// default reference 1/16 1/8 1/4), "rounds=N" (default 3), "play=S" seconds
// of play (default 10; 180 plays the whole short), "cold" to empty the
// system's page cache before the save and before the copy (as for a file
// larger than the cache; needs root, and slows whatever else runs), "first"
// to time only the first frame, of the file as generated (written as earlier
// versions wrote scenes) and of the same scene saved by the program, which
// lists where its payloads lie, with what was read from storage by then
// (with "cold", each open from an empty page cache), "--busy N" to run every
// child beside N busy loops at normal priority, "both" to run each scene
// quiet and then beside N (8 unless asked) busy loops in the same run.
// The start-up's longest gap is that of the program's own start to a new
// scene, over its first 3 s. Needs a display:
//   DISPLAY=:91 LIBGL_ALWAYS_SOFTWARE=1 bench/bench_scenescale reference 1/16
#include "BenchPictures.h"
#include "BenchProcess.h"
#include "BenchWindow.h"
#include "BusyLoad.h"
#include "FrameCost.h"
#include "HeldKeySteps.h"
#include "LoopGaps.h"
#include "PaintCounter.h"
#include "ProcessMemory.h"

#include "application/Application.h"
#include "canvas/Paper.h"
#include "display/FrameDisplay.h"
#include "images/RleImage.h"
#include "logging/Logging.h"
#include "mainwindow/MainWindow.h"
#include "memory/MemoryBudget.h"
#include "memory/MemoryCount.h"
#include "memory/MemoryWatch.h"
#include "playback/PlaybackController.h"
#include "rendering/LayerPictureCache.h"
#include "scene/KWScene.h"
#include "scene/Scene.h"
#include "settings/ExportFramesSettings.h"
#include "settings/ExportVideoSettings.h"
#include "strokes/CompoundStroke.h"
#include "strokes/SingleStroke.h"
#include "tools/PenTool.h"
#include "BenchRendering.h"
#include "StartupIdle.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QProgressDialog>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

QSize const FrameSize(1920, 1080);
constexpr int Fps = 24;
constexpr int ShortFrames = 4320;
constexpr int Steps = 48;
// How long each export runs before it is cancelled: its start is what is measured.
constexpr int ExportSeconds = 4;
// How long the window is left alone after the play and the steps before
// what it holds is taken: the caches go back to what the screen needs
// within it.
constexpr int RestSeconds = 25;

// --- the process's own figures -------------------------------------------------

qint64 anonymousBytes()
{
    return ProcessMemory::anonymous();
}

using ProcessMemory::AnonymousPeak;

// Who holds the process's memory, a line an owner.
QString heldByOwner()
{
    return Model::MemoryCount::take(Model::MemoryBudget::shared()).describe();
}

// Turns the window's own event loop, not one nested in it: what the window
// keeps back until the loops nested in its own return (an opened scene's
// verdict, which ends its checks) comes as it does for a user.
void runEventLoopFor(int milliseconds)
{
    QDeadlineTimer const deadline(milliseconds, Qt::PreciseTimer);
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    wake.start(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void say(char const* word, double value)
{
    std::printf("%s %.3f\n", word, value);
    std::fflush(stdout);
}

// The bytes this process had the system fetch from storage so far.
double storageReadMb()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1.0;
    for (QByteArray const& line : io.readAll().split('\n')) {
        if (line.startsWith("read_bytes:"))
            return line.mid(11).trimmed().toDouble() / 1e6;
    }
    return -1.0;
}

// --- generating the scenes -----------------------------------------------------------

QByteArray wav(int seconds)
{
    int const rate = 44100;
    int const frames = rate * seconds;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + frames * 4);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(2) << quint32(rate) << quint32(rate * 4) << quint16(4)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(frames * 4);
    for (int i = 0; i < frames; ++i) {
        qint16 const sample = qint16(8000 * std::sin(i * 2.0 * M_PI * 440.0 / rate));
        out << sample << sample;
    }
    return bytes;
}

// A picture's payload as the writer stores it, from a few flat shapes
// (a scanned or rendered reference compresses about as well), or from noisy
// paint for a background.
QByteArray pictureText(int seed, bool painted)
{
    QImage image = BenchPictures::flatShapes(FrameSize, seed);
    QRandomGenerator random(quint32(seed) * 7919u + 17u);
    if (painted) {
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                int const n = int(random.generate() & 15) - 8;
                QRgb const p = line[x];
                line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                               std::clamp(qBlue(p) + n, 0, 255));
            }
        }
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << image;
    return bytes.toBase64();
}

struct Density
{
    int minStrokes, maxStrokes, minPoints, maxPoints;
    double minSize, maxSize; // pen size range in percent
};

// A stroke drawing's payload as the writer stores it: strokes built by the
// program's own segment builder from wandering pen input, and their coverage
// painted along the segments (the stored form only needs the right size).
QByteArray strokesText(Model::Tool* pen, Density const& density, quint32 seed)
{
    QRandomGenerator random(seed);
    Model::CompoundStroke root;
    int const strokes = density.minStrokes + random.bounded(density.maxStrokes - density.minStrokes + 1);
    for (int s = 0; s < strokes; ++s) {
        int const points = density.minPoints + random.bounded(density.maxPoints - density.minPoints + 1);
        root.appendStroke(BenchRendering::wanderingStroke(pen, FrameSize, random, points, 2.0, 4.0));
    }
    QImage coverage(FrameSize, QImage::Format_Alpha8);
    coverage.fill(Qt::transparent);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        BenchRendering::paintSegments(painter, root);
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    out << FrameSize;
    root.serialize(out);
    out << qint32(2) << Model::RleImage(coverage);
    return bytes.toBase64();
}

QString uuid()
{
    return QUuid::createUuid().toString();
}

class SceneText
{
public:
    explicit SceneText(QFile& file)
        : m_file(file)
    {
    }
    void put(QByteArray const& text) { m_ok = m_ok && m_file.write(text) == text.size(); }
    void put(QString const& text) { put(text.toUtf8()); }
    bool ok() const { return m_ok; }

private:
    QFile& m_file;
    bool m_ok = true;
};

void startLayer(SceneText& out, QString const& name, char const* type)
{
    out.put(QStringLiteral("        <layer identifier=\"%1\" name=\"%2\" linked=\"no\" visible=\"yes\" type=\"%3\">\n")
                .arg(uuid(), name, QLatin1String(type)));
}

// A layer of drawings, one every `every` frames and held between, the
// payload of each given by text(frame index).
template <typename Text>
void drawingLayer(SceneText& out, QString const& name, bool strokes, int frames, int every, Text&& text)
{
    startLayer(out, name, strokes ? "stroke" : "reference");
    out.put(QByteArray(strokes ? "            <opacity>1</opacity>\n            <color>#1a1a1a</color>\n"
                               : "            <opacity>0.5</opacity>\n"));
    char const* element = strokes ? "strokes" : "image";
    for (int f = 0; f < frames; ++f) {
        if (f % every != 0) {
            out.put(QByteArray("            <drawing type=\"clone\"/>\n"));
            continue;
        }
        out.put(QStringLiteral("            <drawing type=\"original\" identifier=\"%1\">\n                <%2>")
                    .arg(uuid(), QLatin1String(element)));
        out.put(text(f));
        out.put(QStringLiteral("</%1>\n            </drawing>\n").arg(QLatin1String(element)));
    }
    out.put(QByteArray("        </layer>\n"));
}

bool generate(QString const& kind, double part, QString const& path)
{
    QString const partial = path + QStringLiteral(".part");
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    SceneText out(file);
    bool const reference = kind == QLatin1String("reference");
    int const frames = reference ? 240 : std::max(2, int(std::lround(ShortFrames * part)) / 2 * 2);
    int const pictureLayers = reference ? 3 : 1;
    int const strokeLayers = reference ? 0 : 4;
    int const drawings = reference ? 3 * frames : (frames + 95) / 96 + 4 * frames / 2;
    int const layers = pictureLayers + strokeLayers + 2;
    out.put(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE kw>\n<kw version=\"0.4\">\n"
                           "    <scene frameWidth=\"%1\" frameHeight=\"%2\" frameRange=\"1;%3\" "
                           "activeFrameNumber=\"1\" activeLayerIndex=\"0\" highestUsedLayerNumber=\"%4\" "
                           "fps=\"%5\" totalNumberOfDrawings=\"%6\">\n        <layers>\n")
                .arg(FrameSize.width())
                .arg(FrameSize.height())
                .arg(frames)
                .arg(layers)
                .arg(Fps)
                .arg(drawings));
    QStringList ordering;
    for (int i = 0; i < layers; ++i)
        ordering << QString::number(i);
    out.put(QStringLiteral("            <ordering>%1</ordering>\n").arg(ordering.join(QLatin1Char(';'))));

    if (reference) {
        // Every picture its own; encoded on the cores.
        for (int l = 0; l < 3; ++l) {
            std::vector<QByteArray> texts(static_cast<size_t>(frames));
            std::vector<std::thread> workers;
            std::atomic<int> next{0};
            for (int w = 0; w < 6; ++w)
                workers.emplace_back([&] {
                    for (int i = next++; i < frames; i = next++)
                        texts[size_t(i)] = pictureText(l * 1000 + i, false);
                });
            for (std::thread& worker : workers)
                worker.join();
            drawingLayer(out, QStringLiteral("Reference %1").arg(l + 1), false, frames, 1,
                         [&](int f) { return texts[size_t(f)]; });
        }
    } else {
        // Backgrounds change every 96 frames; drawings come from pools of
        // distinct ones per layer.
        drawingLayer(out, QStringLiteral("Background"), false, frames, 96, [&](int f) {
            return pictureText(5000 + (f / 96) % 12, true);
        });
        QObject owner;
        auto* pen = new Model::PenTool(Model::Tool::Pencil, &owner);
        struct Kind
        {
            char const* name;
            Density density;
            int pool;
        };
        Kind const kinds[] = {{"Rough", {60, 160, 40, 200, 0.5, 1.5}, 24},
                              {"Clean-up", {50, 300, 50, 400, 0.3, 0.8}, 32},
                              {"Colour", {20, 60, 100, 300, 3.0, 6.0}, 16},
                              {"Tone", {10, 40, 50, 200, 2.0, 4.0}, 16}};
        quint32 seed = 1;
        for (Kind const& k : kinds) {
            pen->setSizeRangePercent(k.density.minSize, k.density.maxSize);
            std::vector<QByteArray> pool;
            for (int i = 0; i < k.pool; ++i)
                pool.push_back(strokesText(pen, k.density, seed++));
            drawingLayer(out, QLatin1String(k.name), true, frames, 2,
                         [&](int f) { return pool[size_t((f / 2) * 7 % k.pool)]; });
        }
    }
    startLayer(out, QStringLiteral("Sound"), "audio");
    out.put(QStringLiteral("            <offsetFrames>0</offsetFrames>\n            <originalAudioData>"));
    out.put(wav(reference ? 10 : std::max(1, frames / Fps)).toBase64());
    out.put(QStringLiteral("</originalAudioData>\n        </layer>\n"));
    startLayer(out, QStringLiteral("Notes"), "annotation");
    for (int f = 0; f < frames; ++f)
        out.put(QByteArray("            <image>AAAAAAAAAAAAAAABCg==</image>\n"));
    out.put(QByteArray("        </layer>\n        </layers>\n    </scene>\n</kw>\n"));
    bool const written = out.ok() && file.flush();
    file.close();
    return written && QFile::rename(partial, path);
}

// --- the program, as a user starts it with a file ----------------------------------

// Empties the system's page cache: the file is then read from disk, as one
// larger than the cache is.
void dropPageCache()
{
    ::sync();
    int const control = ::open("/proc/sys/vm/drop_caches", O_WRONLY);
    if (control < 0 || ::write(control, "3", 1) != 1)
        std::fprintf(stderr, "the page cache could not be emptied\n");
    if (control >= 0)
        ::close(control);
}

// A plain copy of the file: read, write and sync in large pieces.
double copyMilliseconds(QString const& from, QString const& to)
{
    QElapsedTimer timer;
    timer.start();
    int const in = ::open(QFile::encodeName(from).constData(), O_RDONLY);
    int const out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> buffer(size_t(8) << 20);
    ssize_t got = 0;
    while (in >= 0 && out >= 0 && (got = ::read(in, buffer.data(), buffer.size())) > 0) {
        if (::write(out, buffer.data(), size_t(got)) != got)
            break;
    }
    if (out >= 0) {
        ::fsync(out);
        ::close(out);
    }
    if (in >= 0)
        ::close(in);
    return timer.nsecsElapsed() / 1e6;
}

// The scene as the program itself saves it, which lists where its payloads
// lie; the generated file is written as earlier versions wrote scenes.
QString listedPath(QString const& path)
{
    return path + QStringLiteral(".listed.kw");
}

// The first paint of the canvas that shows the scene's frame itself: not
// the paper or a coarser level standing in while the workers make it.
class FirstPaint : public QObject
{
public:
    // onlyFirst: the run ends at the first frame.
    FirstPaint(UI::Paper* canvas, bool onlyFirst)
        : m_canvas(canvas)
        , m_onlyFirst(onlyFirst)
    {
        canvas->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == m_canvas && event->type() == QEvent::Paint && Model::KWScene::currentKWScene()
            && !m_looking) {
            m_looking = true;
            // Once the paint is done.
            QTimer::singleShot(0, this, [this] {
                m_looking = false;
                if (Model::FrameDisplay const* display = m_canvas->frameDisplay();
                    display && display->showsCoarser())
                    return;
                m_canvas->removeEventFilter(this);
                say("first_read_mb", storageReadMb());
                say("first", 0.0);
                if (m_onlyFirst)
                    std::_Exit(0);
            });
        }
        return false;
    }

private:
    UI::Paper* m_canvas;
    bool m_onlyFirst;
    bool m_looking = false;
};

// How long ago this process started (its creation, as the kernel counts it
// in ticks since boot), in milliseconds: the user's wait from the launch.
double processAgeMs()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    timespec now{};
    if (!stat.open(QIODevice::ReadOnly) || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1.0;
    QByteArray const line = stat.readAll();
    // The fields after the name; the start time is the 22nd field in all.
    QList<QByteArray> const fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1.0;
    double const started = fields[19].toDouble() / double(sysconf(_SC_CLK_TCK));
    return (double(now.tv_sec) + now.tv_nsec / 1e9 - started) * 1000.0;
}

void pressRight(QWidget& window)
{
    QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QApplication::postEvent(keys, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
    QApplication::postEvent(keys, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier));
}

// "usable": Right pressed as soon as the open returned and the window is
// the active one (its shortcuts take keys from then on); ends once the frame
// after is on screen, with how long after the process's start that was.
void stepOnceOpened(MainWindow& window, Model::Scene& scene, UI::Paper& canvas)
{
    say("usable_opened_ms", processAgeMs());
    int const target = scene.activeFrame() + 1;
    QObject::connect(canvas.frameDisplay(), &Model::FrameDisplay::visibleFrameChanged, &canvas,
                     [target, &canvas](int frame) {
                         if (frame != target)
                             return;
                         say("usable_ms", processAgeMs());
                         // Shown coarser than the view while the workers make it.
                         say("usable_coarser", canvas.frameDisplay()->showsCoarser() ? 1.0 : 0.0);
                         std::_Exit(0);
                     });
    if (QApplication::activeWindow() == &window) {
        pressRight(window);
    } else {
        auto const activated = std::make_shared<QMetaObject::Connection>();
        *activated = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &window, [activated, &window] {
            if (QApplication::activeWindow() != &window)
                return;
            QObject::disconnect(*activated);
            say("usable_active_ms", processAgeMs());
            pressRight(window);
        });
        window.activateWindow();
    }
    QTimer::singleShot(60000, [] {
        std::fprintf(stderr, "the step was not shown within a minute\n");
        std::_Exit(1);
    });
}

// mode: "cold" or "warm" for the whole run, "first" to end at the first
// frame, "list" to save the scene as the program writes it, beside it,
// "play" to end after the play (for a profile of it), "steps" to step
// through the scene with Right held and end (HeldKeySteps), "usable" to step
// once as soon as the scene opens and end when the step shows, "checks" to
// end with the open's checks, and "checks-play" to play from the open on and
// end with them.
int runWindow(int argc, char** argv, QString const& path, int playSeconds, QByteArray const& mode)
{
    bool const cold = mode == "cold" || mode == "saves-cold";
    bool const list = mode == "list";
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quillmere.org"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillmere"));
    Application app(argc, argv);
    Logging::setupDebugging();
    Model::init();
    UI::init();
    // As the program's own start has it: the caches follow the machine,
    // and go back to what the screen needs once they stand still.
    Model::MemoryWatch const memoryWatch(Model::MemoryBudget::shared());
    Model::Settings::instance()->setShowVideoTutorialsOnStartup(false);
    Model::Settings::instance()->setAutoSaveEnabled(false);
    Model::Prompter::setHandler([](Model::Prompter::Request const& request) {
        std::fprintf(stderr, "asked: %s\n", qPrintable(request.text));
        Model::Prompter::Reply reply;
        reply.button = QMessageBox::Discard;
        return reply;
    });
    AnonymousPeak peak;
    LoopGaps gaps;
    MainWindow window;
    FirstPaint first(window.findChild<UI::Paper*>(), mode == "first");
    QTimer::singleShot(0, &window, [&window, path, playSeconds, cold, list, mode, &peak, &gaps] {
        if (path == QLatin1String("-")) {
            // The program's own start, with the new scene it makes without
            // a file: what the open of a file comes on top of. The longest
            // gap from the loop's first turn spans the libraries loaded once
            // the window stands idle.
            gaps.restart();
            window.newSceneIfNoneOpen();
            say("opened", 0.0);
            runEventLoopFor(mode == "first" ? 500 : 3000);
            say("startup_gap_ms", gaps.longestMs());
            std::_Exit(0);
        }
        gaps.restart();
        // As a window manager makes a window shown the active one.
        if (mode == "usable")
            window.activateWindow();
        if (!window.openFile(path)) {
            std::fprintf(stderr, "the scene does not open\n");
            std::_Exit(1);
        }
        // The user works from here on; the checks of the rest go on.
        say("opened", 0.0);
        if (mode == "usable") {
            stepOnceOpened(window, *window.quillmereScene(), *window.findChild<UI::Paper*>());
            return;
        }
        // "checks-play": the user plays the scene as soon as it opens, and
        // the checks go on beside the play.
        QElapsedTimer checking;
        checking.start();
        if (mode == "checks-play")
            window.findChild<PlaybackController*>()->startPlayback();
        while (window.isCheckingOpenedScene())
            runEventLoopFor(5);
        say("checked", 0.0);
        if (mode.startsWith("checks")) {
            say("checks_ms", checking.nsecsElapsed() / 1e6);
            std::_Exit(0);
        }
        say("open_gap_ms", gaps.longestMs());
        if (!window.quillmereScene() || window.quillmereScene()->filename() != path) {
            std::fprintf(stderr, "the scene was refused\n");
            std::_Exit(1);
        }
        if (list) {
            bool const saved = window.saveScene(window.quillmereScene(), listedPath(path));
            std::_Exit(saved ? 0 : 1);
        }
        runEventLoopFor(2000);
        say("idle_anon_mb", anonymousBytes() / 1e6);
        say("idle_rss_mb", ProcessMemory::resident() / 1e6);
        std::fprintf(stderr, "  held once idle:\n%s\n", qPrintable(heldByOwner()));
        say("open_peak_anon_mb", peak.peak() / 1e6);
        bool const onlySaves = mode.startsWith("saves");

        Model::Scene* scene = window.quillmereScene();
        auto* controller = window.findChild<PlaybackController*>();
        auto* canvas = window.findChild<UI::Paper*>();
        if (!onlySaves && QFileInfo(path).fileName().startsWith(QLatin1String("reference"))) {
            canvas->setZoomLevel(0.5);
            runEventLoopFor(500);
        }
        // "steps": Right held from frame 1, at the key's auto-repeat rate;
        // the figures of the steps alone.
        if (mode == "steps") {
            BenchWindow::PaintCounter counter(canvas);
            HeldKeySteps::Figures const steps = HeldKeySteps::run(window, *scene, counter, 75, 25.0);
            say("steps_pressed", steps.pressed);
            say("steps_shown_per_pressed", double(steps.shown) / std::max(1, steps.pressed));
            say("steps_longest_gap_ms", steps.longestGapMs);
            say("steps_last_after_release_ms", steps.lastAfterReleaseMs);
            say("steps_last_frame", steps.lastFrame);
            std::_Exit(0);
        }
        // "saves" (or "saves-cold"): the open and the saves alone, for a
        // closer look at them.
        if (!onlySaves) {
            int const last = scene->maximumFrameRangeNumber();
            QList<int> made;
            for (int frame = 1; frame <= last; frame += std::max(1, last / 4))
                made << frame;
            say("frame_cost_s", FrameCost::makingSeconds(*scene, made));
            BenchWindow::PaintCounter counter(canvas);
            // The layer pictures the workers make through the play: what
            // share of them is shown tells the work made for nothing.
            auto const picturesMade = std::make_shared<std::atomic<int>>(0);
            Model::LayerPictureCache& cache = Model::LayerPictureCache::shared();
            quint64 const madeListener = cache.addListener([picturesMade] { ++*picturesMade; });
            int const madeHereBefore = cache.madeOnDemand();
            int const picturesPerFrame = std::max<qsizetype>(
                1, Model::FrameRecipe(*scene).scrubRequests(scene->activeFrame(), 2).size());
            QElapsedTimer wall;
            wall.start();
            double const cpu0 = BenchProcess::cpuSeconds();
            double const gui0 = BenchProcess::threadCpuSeconds();
            auto const threads0 = BenchProcess::cpuSecondsByThreadName();
            counter.startTimeline(scene->activeFrame(), Fps, scene->minimumFrameRangeNumber(), last);
            QObject::connect(controller, &PlaybackController::showFrame, &counter,
                             [&counter](int frame) { counter.noteDue(frame); });
            controller->startPlayback();
            runEventLoopFor(playSeconds * 1000);
            controller->stopPlayback();
            cache.removeListener(madeListener);
            say("play_pictures_made_here", cache.madeOnDemand() - madeHereBefore);
            say("play_shown_per_made",
                counter.shown / std::max(1.0, double(picturesMade->load()) / picturesPerFrame));
            say("play_cpu_per_shown_s", (BenchProcess::cpuSeconds() - cpu0) / std::max(1, counter.shown));
            auto const threads1 = BenchProcess::cpuSecondsByThreadName();
            std::fprintf(stderr, "  processor by thread while playing: %s\n",
                qPrintable(BenchProcess::cpuSecondsSpent(threads0, threads1)));
            // The workers' threads still running, and every thread but this
            // one (the GUI thread's), those gone since included.
            double workers = 0.0;
            for (auto const& [name, seconds] : threads1) {
                auto const before = threads0.find(name);
                if (name.startsWith(QLatin1String("Worker")))
                    workers += seconds - (before == threads0.end() ? 0.0 : before->second);
            }
            say("play_shown", counter.shown);
            say("play_worker_cpu_s", workers);
            say("play_not_gui_cpu_s",
                BenchProcess::cpuSeconds() - cpu0 - (BenchProcess::threadCpuSeconds() - gui0));
            say("play_lag_median", counter.medianLag());
            say("play_lag_worst", counter.worstLag());
            say("play_sound_lag_median", counter.medianSoundLag());
            say("play_sound_lag_worst", counter.worstSoundLag());
            say("play_sound_behind_frames", counter.soundBehindTimeline());
            say("play_shown_per_due", counter.shown / std::max(1.0, wall.elapsed() * Fps / 1000.0 + 1.0));
            say("play_longest_hold_ms", counter.longestGapMs);
            say("play_back_steps", counter.backSteps);
            std::fprintf(stderr, "  the longest hold ended %.0f ms into the play, on frame %d\n",
                         counter.longestGapEndedAtMs, counter.longestGapFrame);
            if (mode == "play")
                std::_Exit(0);
            runEventLoopFor(300);

            window.activateWindow();
            for (int i = 0; i < Steps; ++i) {
                QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
                QTest::keyClick(target, Qt::Key_Right);
                runEventLoopFor(1000 / Fps);
            }
            runEventLoopFor(300);
        }
        say("play_step_peak_anon_mb", peak.peak() / 1e6);
        if (!onlySaves) {
            // Left alone after the play and the steps, as a user leaves it.
            std::fprintf(stderr, "  held after the play and steps:\n%s\n", qPrintable(heldByOwner()));
            runEventLoopFor(RestSeconds * 1000);
            say("rest_anon_mb", anonymousBytes() / 1e6);
            say("rest_rss_mb", ProcessMemory::resident() / 1e6);
            std::fprintf(stderr, "  held %d s later:\n%s\n", RestSeconds, qPrintable(heldByOwner()));
        }

        // Saved as another file beside it (Save As), that file copied
        // plainly, then saved again in place (Save, as Ctrl+S saves a changed
        // scene: the file replaced is the one its payloads are read from),
        // that file copied, and a backup made.
        QString const saved = path + QStringLiteral(".saved.kw");
        QString const copied = path + QStringLiteral(".copied.kw");
        // The disk is shared: a save that would leave it nearly full is not tried.
        qint64 const fileBytes = QFileInfo(path).size();
        // The file saved and its copy stand beside it at once.
        if (QStorageInfo(QFileInfo(path).absolutePath()).bytesAvailable() < 2 * fileBytes + (qint64(4) << 30)) {
            std::fprintf(stderr, "not enough free disk to save a copy\n");
            say("save_ms", 0.0);
            say("copy_ms", 1.0);
            say("peak_anon_mb", peak.peak() / 1e6);
            std::_Exit(0);
        }
        LoopGaps meter;
        auto const timedSave = [&](char const* word, char const* gapWord, QString const& from) {
            if (cold)
                dropPageCache();
            QElapsedTimer saving;
            double ms = 0.0;
            bool ok = false;
            double const gap = meter.measure([&] {
                saving.start();
                ok = window.saveScene(scene, saved);
                ms = saving.nsecsElapsed() / 1e6;
            });
            if (!ok)
                std::fprintf(stderr, "the save failed\n");
            if (cold)
                dropPageCache();
            double const copyMs = copyMilliseconds(from, copied);
            QFile::remove(copied);
            say(word, ms);
            say(gapWord, gap);
            return copyMs;
        };
        say("copy_ms", timedSave("save_ms", "save_gap_ms", path));
        scene->undoStack()->push(new QUndoCommand(QStringLiteral("edit")));
        say("resave_copy_ms", timedSave("resave_ms", "resave_gap_ms", saved));
        scene->undoStack()->push(new QUndoCommand(QStringLiteral("edit")));
        // An edit younger than two seconds (counted in whole seconds) is left
        // to settle before a backup: the backup would come later, unmeasured.
        runEventLoopFor(3500);
        say("autosave_gap_ms", meter.measure([&] { window.autosaveScene(); }));
        QFile::remove(saved);
        // The backup goes beside the file saved, as large as it.
        QDir const folder = QFileInfo(saved).absoluteDir();
        for (QString const& backup :
             folder.entryList({QFileInfo(saved).completeBaseName() + QStringLiteral("_backup*")}, QDir::Files))
            QFile::remove(folder.filePath(backup));
        say("peak_anon_mb", peak.peak() / 1e6);
        if (onlySaves)
            std::_Exit(0);

        // The start of each export, as the window runs one (under its modal
        // progress dialog), cancelled after a few seconds; the cancel's own
        // longest gap, to its return, is told apart.
        QTemporaryDir exports;
        double stopGap = 0.0;
        auto const exportGap = [&](auto&& work) {
            double startGap = 0.0;
            stopGap = meter.measure([&] {
                QProgressDialog progress(&window);
                progress.setWindowModality(Qt::WindowModal);
                progress.setMinimumDuration(1000);
                QTimer::singleShot(ExportSeconds * 1000, &progress, [&] {
                    startGap = meter.longestMs();
                    meter.restart();
                    progress.cancel();
                });
                work(progress);
            });
            return startGap;
        };
        Model::ExportVideoSettings movie;
        movie.name = QStringLiteral("m.mp4");
        movie.exportDir = exports.path();
        movie.videoFormat = Model::ExportVideoSettings::MP4;
        movie.includeAudio = true;
        say("mp4_gap_ms", exportGap([&](QProgressDialog& progress) { scene->exportVideo(movie, progress); }));
        say("mp4_stop_gap_ms", stopGap);
        Model::ExportFramesSettings frames;
        frames.name = QStringLiteral("f");
        frames.exportDir = exports.path();
        frames.combineLayers = true;
        say("png_gap_ms", exportGap([&](QProgressDialog& progress) { scene->exportFrames(frames, progress); }));
        say("png_stop_gap_ms", stopGap);
        std::fflush(stdout);
        // The process ends without its destructors: the exported frames
        // would stay behind, some 180 MB a run.
        exports.remove();
        std::_Exit(0);
    });
    window.resize(1600, 1000);
    window.show();
    return QApplication::exec();
}

// --- the judge ------------------------------------------------------------------------

struct Run
{
    std::map<QByteArray, double> values; // figures the child said, and "t_" times
};

Run runChild(QString const& program, QStringList const& arguments, QProcessEnvironment const& environment,
             int timeoutMs)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    child.start(program, arguments);
    Run run;
    QByteArray pending;
    while (child.state() != QProcess::NotRunning || child.bytesAvailable() > 0) {
        if (!child.waitForReadyRead(timeoutMs) && child.bytesAvailable() == 0)
            break;
        double const at = clock.nsecsElapsed() / 1e6;
        pending += child.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            QList<QByteArray> const words = pending.left(end).trimmed().split(' ');
            pending.remove(0, end + 1);
            if (words.isEmpty() || words[0].isEmpty())
                continue;
            if (words[0] == StartupIdle::Word)
                run.values["t_idle"] = at;
            else {
                run.values[words[0]] = words.value(1).toDouble();
                run.values["t_" + words[0]] = at;
            }
        }
    }
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished();
    }
    return run;
}

struct Scene
{
    QString label;
    QString kind;
    double part;
};

// The first frame of the file as generated (as earlier versions wrote
// scenes, without the list of where its payloads lie) and of the same scene
// saved by the program, which lists them, run alternately; from an empty
// page cache when cold. Beside each, what the process read from storage by
// then.
bool firstFrames(QString const& label, QString const& path, double fileMb, int rounds, bool cold,
                 QProcessEnvironment const& environment)
{
    QString const self = QCoreApplication::applicationFilePath();
    QString const listed = listedPath(path);
    if (!QFileInfo::exists(listed)) {
        std::printf("saving %s as the program writes it...\n", qPrintable(path));
        std::fflush(stdout);
        runChild(self, {QStringLiteral("--window"), path, QStringLiteral("1"), QStringLiteral("list")}, environment,
                 3600000);
        if (!QFileInfo::exists(listed)) {
            std::fprintf(stderr, "the scene could not be saved\n");
            return false;
        }
    }
    std::vector<double> own, ownRead, time[2], read[2];
    for (int round = 0; round < rounds; ++round) {
        if (cold)
            dropPageCache();
        Run const n = runChild(self, {QStringLiteral("--window"), QStringLiteral("-"), QStringLiteral("1"), QStringLiteral("first")},
                               environment, 60000);
        if (n.values.count("t_first")) {
            own.push_back(n.values.at("t_first"));
            ownRead.push_back(n.values.at("first_read_mb"));
        }
        for (int k = 0; k < 2; ++k) {
            int const which = (k + round) % 2;
            if (cold)
                dropPageCache();
            Run const r = runChild(self, {QStringLiteral("--window"), which ? listed : path, QStringLiteral("1"), QStringLiteral("first")},
                                   environment, 600000);
            if (!r.values.count("t_first")) {
                std::fprintf(stderr, "a run did not show its first frame\n");
                return false;
            }
            time[which].push_back(r.values.at("t_first"));
            read[which].push_back(r.values.at("first_read_mb"));
        }
        std::printf("  round %d: own start %.0f ms; first frame unlisted %.0f ms (%.0f MB read), listed %.0f ms (%.0f MB read)\n",
                    round, own.empty() ? 0.0 : own.back(), time[0].back(), read[0].back(), time[1].back(), read[1].back());
        std::fflush(stdout);
    }
    double const ownMs = BenchProcess::median(own);
    std::printf("%s: file %.0f MB, median of %d runs%s\n", qPrintable(label), fileMb, rounds,
                cold ? ", each from an empty page cache" : "");
    std::printf("  the program's own start to a new scene: %.0f ms, %.0f MB read\n", ownMs, BenchProcess::median(ownRead));
    char const* const names[2] = {"as generated (no list)", "saved by the program (listed)"};
    for (int which = 0; which < 2; ++which)
        std::printf("  %s: first frame %.0f ms = %.2f x own start; %.0f MB read by then = %.2f x file\n", names[which],
                    BenchProcess::median(time[which]), BenchProcess::median(time[which]) / ownMs,
                    BenchProcess::median(read[which]), BenchProcess::median(read[which]) / fileMb);
    std::printf("  listed / unlisted first frame: %.2f\n", BenchProcess::median(time[1]) / BenchProcess::median(time[0]));
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 4 && std::strcmp(argv[1], "--window") == 0)
        return runWindow(argc, argv, QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), QByteArray(argv[4]));

    int const busy = BusyLoad::requested(argc, argv);
    QApplication app(argc, argv);
    QStringList requested;
    int rounds = 3;
    int playSeconds = 10;
    bool cold = false;
    bool onlyFirst = false;
    bool both = false;
    for (QString const& argument : QCoreApplication::arguments().mid(1)) {
        if (argument.startsWith(QLatin1String("rounds=")))
            rounds = std::max(1, argument.mid(7).toInt());
        else if (argument.startsWith(QLatin1String("play=")))
            playSeconds = std::clamp(argument.mid(5).toInt(), 1, 3600);
        else if (argument == QLatin1String("cold"))
            cold = true;
        else if (argument == QLatin1String("first"))
            onlyFirst = true;
        else if (argument == QLatin1String("both"))
            both = true;
        else
            requested << argument;
    }
    if (requested.isEmpty())
        requested = {QStringLiteral("reference"), QStringLiteral("1/16"), QStringLiteral("1/8"),
                     QStringLiteral("1/4")};
    std::vector<Scene> scenes;
    for (QString const& name : requested) {
        if (name == QLatin1String("reference"))
            scenes.push_back({name, name, 1.0});
        else if (name == QLatin1String("full"))
            scenes.push_back({QStringLiteral("short"), QStringLiteral("short"), 1.0});
        else if (name.startsWith(QLatin1String("1/")))
            scenes.push_back({QStringLiteral("1/%1 of the short").arg(name.mid(2)), QStringLiteral("short"),
                              1.0 / name.mid(2).toDouble()});
    }

    QString const folder = qEnvironmentVariable("QUILLMERE_BENCH_DATA", QStringLiteral("/tmp/quillmere-scenescale"));
    QDir().mkpath(folder);
    QString const self = QCoreApplication::applicationFilePath();
    QString const empty = QFileInfo(self).dir().filePath(QStringLiteral("bench_startup_empty"));
    QTemporaryDir home;
    QProcessEnvironment const environment = BenchProcess::childEnvironment(home);

    // Beside the busy loops for the whole run, or, with "both", every scene
    // quiet and then beside them (8 unless asked) in the same run.
    std::optional<BusyLoad::Loops> loops;
    if (!both)
        loops.emplace(busy);
    struct Point
    {
        double file, open, idle;
    };
    std::vector<Point> ladder;
    // One scene's rounds, quiet or beside the busy loops; false when a run did not finish.
    auto const measure = [&](Scene const& scene, QString const& path, double fileMb, char const* beside) {
        std::vector<double> emptyTimes, newTimes, first, opened, checked, openGap, idle, idleRss, rest, restRss,
            openPeak, playPeak, peak,
            shown, save, copy, resave, recopy, lag, worstLag, cpuPerShown, frameCost, startupGap, hold, backSteps, shownMade;
        std::map<QByteArray, std::vector<double>> gaps;
        char const* const gapWords[] = {"save_gap_ms", "resave_gap_ms", "autosave_gap_ms", "mp4_gap_ms",
                                        "png_gap_ms", "mp4_stop_gap_ms", "png_stop_gap_ms"};
        for (int round = 0; round < rounds; ++round) {
            Run const e = runChild(empty, {}, environment, 60000);
            Run const n = runChild(self, {QStringLiteral("--window"), QStringLiteral("-"), QStringLiteral("1"), QStringLiteral("warm")}, environment, 60000);
            if (n.values.count("t_first"))
                newTimes.push_back(n.values.at("t_first"));
            if (n.values.count("startup_gap_ms"))
                startupGap.push_back(n.values.at("startup_gap_ms"));
            Run const w = runChild(self, {QStringLiteral("--window"), path, QString::number(playSeconds),
                                          cold ? QStringLiteral("cold") : QStringLiteral("warm")}, environment, 600000);
            if (!e.values.count("t_idle") || !w.values.count("peak_anon_mb")) {
                std::fprintf(stderr, "a run did not finish\n");
                return false;
            }
            emptyTimes.push_back(e.values.at("t_idle"));
            first.push_back(w.values.count("t_first") ? w.values.at("t_first") : w.values.at("t_opened"));
            opened.push_back(w.values.at("t_opened"));
            checked.push_back(w.values.at("t_checked"));
            openGap.push_back(w.values.at("open_gap_ms"));
            idle.push_back(w.values.at("idle_anon_mb"));
            idleRss.push_back(w.values.count("idle_rss_mb") ? w.values.at("idle_rss_mb") : 0.0);
            if (w.values.count("rest_anon_mb")) {
                rest.push_back(w.values.at("rest_anon_mb"));
                restRss.push_back(w.values.at("rest_rss_mb"));
            }
            openPeak.push_back(w.values.at("open_peak_anon_mb"));
            playPeak.push_back(w.values.at("play_step_peak_anon_mb"));
            peak.push_back(w.values.at("peak_anon_mb"));
            shown.push_back(w.values.at("play_shown_per_due"));
            hold.push_back(w.values.at("play_longest_hold_ms"));
            backSteps.push_back(w.values.count("play_back_steps") ? w.values.at("play_back_steps") : 0.0);
            if (w.values.count("play_shown_per_made"))
                shownMade.push_back(w.values.at("play_shown_per_made"));
            lag.push_back(w.values.at("play_lag_median"));
            worstLag.push_back(w.values.at("play_lag_worst"));
            cpuPerShown.push_back(w.values.at("play_cpu_per_shown_s"));
            frameCost.push_back(w.values.at("frame_cost_s"));
            save.push_back(w.values.at("save_ms"));
            copy.push_back(w.values.at("copy_ms"));
            if (w.values.count("resave_ms")) {
                resave.push_back(w.values.at("resave_ms"));
                recopy.push_back(w.values.at("resave_copy_ms"));
            }
            for (char const* word : gapWords) {
                if (w.values.count(word))
                    gaps[word].push_back(w.values.at(word));
            }
            std::printf("  round %d: empty %.0f ms; first frame %.0f ms, usable %.0f ms, checked %.0f ms, "
                        "longest gap in open %.0f ms, idle %.0f MB\n",
                        round, emptyTimes.back(), first.back(), opened.back(), checked.back(), openGap.back(),
                        idle.back());
            std::fflush(stdout);
        }
        double const e = BenchProcess::median(emptyTimes);
        double const own = BenchProcess::median(newTimes);
        double const firstMs = BenchProcess::median(first);
        double const openedMs = BenchProcess::median(opened);
        std::printf("%s: file %.0f MB, median of %d runs%s\n", qPrintable(scene.label), fileMb, rounds,
                    beside ? ", beside the busy loops" : "");
        // The main figure: what the open costs beside the program's own start
        // to a new scene, at the same load.
        double const checkedMs = BenchProcess::median(checked);
        std::printf("  first frame %.0f ms = %.2f x the program's own start to a new scene (%.0f ms); "
                    "usable %.0f ms = %.2f x; checks done %.0f ms = %.2f x\n",
                    firstMs, firstMs / own, own, openedMs, openedMs / own, checkedMs, checkedMs / own);
        std::printf("  beside an empty Qt window's start (%.0f ms): first frame %.2f x, usable %.2f x, "
                    "checks done %.2f x, the program's own start %.2f x\n",
                    e, firstMs / e, openedMs / e, checkedMs / e, own / e);
        std::printf("  longest event-loop gap from the window's show to the checks' end (open): %.0f ms, "
                    "largest of the runs %.0f ms\n",
                    BenchProcess::median(openGap), *std::max_element(openGap.begin(), openGap.end()));
        std::printf("  anonymous memory once idle %.0f MB = %.2f x file; peak in open %.0f MB, through "
                    "play and steps %.0f MB, through the save %.0f MB\n",
                    BenchProcess::median(idle), BenchProcess::median(idle) / fileMb, BenchProcess::median(openPeak), BenchProcess::median(playPeak), BenchProcess::median(peak));
        std::printf("  resident once idle %.0f MB", BenchProcess::median(idleRss));
        if (!rest.empty())
            std::printf("; %d s after the play and steps: anonymous %.0f MB, resident %.0f MB", RestSeconds,
                        BenchProcess::median(rest), BenchProcess::median(restRss));
        std::printf("\n");
        std::printf("  playing: behind the sound by %.0f frames (median; worst %.0f); processor %.3f s "
                    "per frame shown = %.1f x making one frame (%.3f s)\n",
                    BenchProcess::median(lag), BenchProcess::median(worstLag),
                    BenchProcess::median(cpuPerShown),
                    BenchProcess::median(cpuPerShown) / std::max(1e-9, BenchProcess::median(frameCost)),
                    BenchProcess::median(frameCost));
        std::printf("  frames shown while playing %.2f of due; the longest a frame stayed on screen %.0f ms "
                    "(the worst run); steps back to an earlier frame %.0f (the worst run)\n",
                    BenchProcess::median(shown), *std::max_element(hold.begin(), hold.end()),
                    *std::max_element(backSteps.begin(), backSteps.end()));
        if (!shownMade.empty())
            std::printf("  frames shown of those the workers made while playing %.2f\n", BenchProcess::median(shownMade));
        // The main figures of a save: against cp and sync of the same file.
        std::printf("  Save As %.0f ms / cp+sync of the file %.0f ms = %.2f%s\n", BenchProcess::median(save),
                    BenchProcess::median(copy), BenchProcess::median(save) / BenchProcess::median(copy),
                    cold ? " (each from an empty page cache)" : "");
        if (!resave.empty())
            std::printf("  Save %.0f ms / cp+sync of the file saved %.0f ms = %.2f\n", BenchProcess::median(resave),
                        BenchProcess::median(recopy), BenchProcess::median(resave) / BenchProcess::median(recopy));
        if (!gaps.empty()) {
            // The longest of the runs: one freeze is felt, whatever the others did.
            auto const longest = [&gaps](char const* word) {
                std::vector<double> const& all = gaps[word];
                return all.empty() ? 0.0 : *std::max_element(all.begin(), all.end());
            };
            std::printf("  longest event-loop gap (ms), the worst run: start-up to a new scene %.0f, Save As %.0f, "
                        "Save %.0f, autosave %.0f, MP4 export's start %.0f (its cancel %.0f), PNG export's start %.0f "
                        "(its cancel %.0f)\n",
                        startupGap.empty() ? 0.0 : *std::max_element(startupGap.begin(), startupGap.end()),
                        longest("save_gap_ms"), longest("resave_gap_ms"), longest("autosave_gap_ms"),
                        longest("mp4_gap_ms"), longest("mp4_stop_gap_ms"), longest("png_gap_ms"),
                        longest("png_stop_gap_ms"));
        }
        std::fflush(stdout);
        if (scene.kind == QLatin1String("short") && beside == nullptr)
            ladder.push_back({fileMb, BenchProcess::median(opened), BenchProcess::median(idle)});
        return true;
    };
    std::printf("load before: %s\n", qPrintable(BenchProcess::load()));
    for (Scene const& scene : scenes) {
        QString const path = QDir(folder).filePath(
            scene.kind == QLatin1String("reference")
                ? QStringLiteral("reference.kw")
                : QStringLiteral("short-%1.kw").arg(int(std::lround(1.0 / scene.part))));
        if (!QFileInfo::exists(path)) {
            std::printf("generating %s...\n", qPrintable(path));
            std::fflush(stdout);
            if (!generate(scene.kind, scene.part, path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
        double const fileMb = QFileInfo(path).size() / 1e6;
        if (onlyFirst) {
            if (!firstFrames(scene.label, path, fileMb, rounds, cold, environment))
                return 1;
            continue;
        }
        if (!measure(scene, path, fileMb, nullptr))
            return 1;
        if (both) {
            BusyLoad::Loops const beside(busy > 0 ? busy : 8);
            std::printf("%s beside %d busy loops:\n", qPrintable(scene.label), beside.count());
            if (!measure(scene, path, fileMb, "busy"))
                return 1;
        }
    }
    if (ladder.size() >= 2) {
        // Least squares slope of log(figure) over log(file).
        auto const exponent = [&](double Point::*figure) {
            double sx = 0, sy = 0, sxx = 0, sxy = 0;
            for (Point const& p : ladder) {
                double const x = std::log(p.file), y = std::log(p.*figure);
                sx += x, sy += y, sxx += x * x, sxy += x * y;
            }
            double const n = double(ladder.size());
            return (n * sxy - sx * sy) / (n * sxx - sx * sx);
        };
        std::printf("growth exponent over the ladder: open time %.2f, memory once idle %.2f\n",
                    exponent(&Point::open), exponent(&Point::idle));
    }
    std::printf("load after: %s\n", qPrintable(BenchProcess::load()));
    return 0;
}
