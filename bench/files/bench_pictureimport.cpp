// Importing a long reference sequence as the program imports one (a new
// reference layer, with its progress dialog) into a scene of 1920 x 1080:
// - 240 distinct pictures of 1920 x 1080 in PNG, as an image sequence;
// - a GIF of 120 frames of 960 x 540.
// For each, beside a baseline of the same run:
// - the anonymous memory (RssAnon) the import added, right after it and once
//   the process is idle (work left to other threads is done), as
//   a multiple of the sequence's encoded size (the files together) and of
//   its decoded size;
// - the import's time, and its processor time, against the same files
//   decoded one after another and dropped (the least an import can take on
//   one thread);
// - the longest the GUI thread's event loop went without a turn during the
//   import (gaps between the turns of a zero timer);
// - the first save afterwards against a second save of the same scene, and
//   the first save's processor time.
// The number of pictures may be given as the first argument. Run under X,
// e.g. DISPLAY=:84 LIBGL_ALWAYS_SOFTWARE=1 bench/bench_pictureimport [count]
#include "ProcessMemory.h"

#include "commands/ImportNewReferenceLayer.h"
#include "files/SceneWriter.h"
#include "images/PictureFile.h"
#include "media/GifWriter.h"
#include "scene/Scene.h"
#include "startup/Init.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <ctime>
#include <thread>
#include <vector>

namespace {

double const MB = 1024.0 * 1024.0;

qint64 anonymous()
{
    return ProcessMemory::statusBytes("RssAnon:");
}

// A frame of a moving picture: soft gradients, a disc that travels and
// some grain, so that PNG compresses it about as well as a filmed
// reference and no two frames are alike.
QImage frame(QSize const& size, int index)
{
    QImage image(size, QImage::Format_RGB32);
    double const phase = index * 0.05;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            quint32 grain = quint32(x) * 0x9e3779b1u ^ quint32(y) * 0x85ebca77u
                            ^ quint32(index) * 0xc2b2ae3du;
            grain ^= grain >> 15;
            grain *= 0x2c1b3c6du;
            grain = (grain >> 12) & 7;
            int const r = int(127 + 100 * std::sin(x * 0.004 + phase)) + int(grain);
            int const g = int(127 + 100 * std::sin(y * 0.006 - phase)) + int(grain);
            int const b = (x + y + index * 7) % 256;
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), b);
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(240, 200, 60));
    painter.setPen(Qt::NoPen);
    double const t = index / 24.0;
    painter.drawEllipse(QPointF(size.width() * (0.5 + 0.35 * std::cos(t)),
                                size.height() * (0.5 + 0.35 * std::sin(t))),
                        size.height() / 8.0, size.height() / 8.0);
    return image;
}

// The pictures as numbered PNG files, written on all cores.
QStringList writeSequence(QString const& folder, int count, QSize const& size)
{
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << QStringLiteral("%1/ref_%2.png").arg(folder).arg(i + 1, 4, 10, QLatin1Char('0'));
    std::vector<std::thread> writers;
    int const threads = std::max(1, QThread::idealThreadCount());
    for (int w = 0; w < threads; ++w)
        writers.emplace_back([&files, &size, w, threads, count] {
            for (int i = w; i < count; i += threads)
                frame(size, i).save(files.at(i), "PNG");
        });
    for (std::thread& writer : writers)
        writer.join();
    return files;
}

QString writeGif(QString const& folder, int count, QSize const& size)
{
    MsfGifHandle handle{};
    msf_gif_bgra_flag = 1;
    if (!msf_gif_begin(&handle, size.width(), size.height()))
        return QString();
    for (int i = 0; i < count; ++i) {
        QImage image = frame(size, i).convertToFormat(QImage::Format_ARGB32);
        if (!msf_gif_frame(&handle, image.bits(), 4, 16, int(image.bytesPerLine())))
            return QString();
    }
    MsfGifOutput const output = msf_gif_end(&handle);
    QString const path = folder + QStringLiteral("/reference.gif");
    QFile file(path);
    bool const written = file.open(QIODevice::WriteOnly)
                         && file.write(static_cast<char const*>(output.data), qint64(output.dataSize))
                                == qint64(output.dataSize);
    msf_gif_free(output);
    return written ? path : QString();
}

qint64 filesSize(QStringList const& files)
{
    qint64 total = 0;
    for (QString const& file : files)
        total += QFileInfo(file).size();
    return total;
}

// Every picture of the files decoded and dropped: the decoded size, and the
// time into milliseconds.
qint64 decodeAll(QStringList const& files, double* milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    qint64 decoded = 0;
    for (QString const& path : files) {
        Model::PictureFile file(path);
        for (QImage image = file.read(); !image.isNull(); image = file.read())
            decoded += image.sizeInBytes();
    }
    *milliseconds = clock.nsecsElapsed() / 1e6;
    return decoded;
}

double cpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Waits until the process has been idle for a second (work left to other
// threads is done; three minutes at the most); the anonymous memory then.
qint64 settledAnonymous(double* waitedMs = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    int quiet = 0;
    while (quiet < 2 && clock.elapsed() < 180000) {
        double const cpu = cpuMilliseconds();
        QElapsedTimer window;
        window.start();
        while (window.elapsed() < 500) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(20);
        }
        quiet = cpuMilliseconds() - cpu < 25.0 ? quiet + 1 : 0;
    }
    if (waitedMs)
        *waitedMs = clock.elapsed();
    return anonymous();
}

double saveMilliseconds(Model::Scene* scene, QString const& path)
{
    QElapsedTimer clock;
    clock.start();
    Model::SceneWriter writer(scene, nullptr);
    writer.followSavedFile();
    int const result = writer.writeFile(path);
    double const taken = clock.nsecsElapsed() / 1e6;
    if (result != 0)
        std::printf("  (save failed: %d)\n", result);
    return taken;
}

void measureImport(char const* what, QStringList const& files, QString const& savePath)
{
    double decodeMs = 0.0;
    double const decodeCpuBefore = cpuMilliseconds();
    qint64 const decodedBytes = decodeAll(files, &decodeMs);
    double const decodeCpuMs = cpuMilliseconds() - decodeCpuBefore;
    qint64 const encodedBytes = filesSize(files);

    Model::Scene scene;
    scene.setFrameSize(QSize(1920, 1080), KW::FitMode::FitModeKeepAspect, nullptr);
    // What earlier work left free in the allocator is no part of it.
    malloc_trim(0);
    qint64 const before = settledAnonymous();

    QElapsedTimer turns;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, turns.restart());
    });
    QElapsedTimer clock;
    clock.start();
    double const cpuBefore = cpuMilliseconds();
    turns.start();
    ticker.start();
    auto* command = new Commands::ImportNewReferenceLayer(&scene, files, nullptr);
    longestGap = std::max(longestGap, turns.elapsed());
    ticker.stop();
    double const importMs = clock.nsecsElapsed() / 1e6;
    double const importCpuMs = cpuMilliseconds() - cpuBefore;
    qint64 const afterImport = anonymous();
    if (command->outcome() != Commands::ImportNewReferenceLayer::Outcome::Imported) {
        std::printf("%s: nothing imported\n", what);
        delete command;
        return;
    }
    scene.undoStack()->push(command);
    double settleMs = 0.0;
    qint64 const settled = settledAnonymous(&settleMs);

    double const cpuBeforeSave = cpuMilliseconds();
    double const firstSave = saveMilliseconds(&scene, savePath);
    double const firstSaveCpuMs = cpuMilliseconds() - cpuBeforeSave;
    double const secondSave = saveMilliseconds(&scene, savePath);

    auto const rise = [&](qint64 at) { return double(at - before); };
    std::printf("%s: %d files, %.1f MB encoded, %.1f MB decoded\n", what, int(files.size()),
                encodedBytes / MB, decodedBytes / MB);
    std::printf("  memory after import   %8.1f MB  = %5.2f x encoded, %5.2f x decoded\n",
                rise(afterImport) / MB, rise(afterImport) / encodedBytes, rise(afterImport) / decodedBytes);
    std::printf("  memory settled        %8.1f MB  = %5.2f x encoded, %5.2f x decoded (idle %.0f ms after)\n",
                rise(settled) / MB, rise(settled) / encodedBytes, rise(settled) / decodedBytes, settleMs);
    std::printf("  import                %8.0f ms  = %5.2f x decoding the files alone (%.0f ms)\n",
                importMs, importMs / decodeMs, decodeMs);
    std::printf("  import, processor     %8.0f ms  = %5.2f x decoding the files alone\n",
                importCpuMs, importCpuMs / decodeCpuMs);
    std::printf("  longest event-loop gap %7lld ms\n", static_cast<long long>(longestGap));
    std::printf("  first save            %8.0f ms  = %5.2f x a second save (%.0f ms)\n", firstSave,
                firstSave / secondSave, secondSave);
    std::printf("  first save, processor %8.0f ms\n", firstSaveCpuMs);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Model::init();
    int const count = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 240;
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    QStringList const sequence = writeSequence(folder.path(), count, QSize(1920, 1080));
    QString const gif = writeGif(folder.path(), std::max(1, count / 2), QSize(960, 540));
    if (gif.isEmpty()) {
        std::fprintf(stderr, "no GIF written\n");
        return 1;
    }
    measureImport("PNG sequence 1920 x 1080", sequence, folder.filePath(QStringLiteral("a.kw")));
    measureImport("GIF 960 x 540", {gif}, folder.filePath(QStringLiteral("b.kw")));
    return 0;
}
