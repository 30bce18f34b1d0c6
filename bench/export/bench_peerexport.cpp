// The exports of a scene file as a user makes them, one per process, for a
// comparison with another animation program (bench/export/peer-beside.sh
// runs both, alternating):
//   bench_peerexport export mp4|png SCENE.kw OUTPUT_FOLDER
//     opens the scene as the window does, then exports every frame of its
//     visible layers: an MP4 movie with the scene's sound (crf 18, profile
//     high) or opaque PNG frames combined from the layers. Prints one line
//     "open S export S processor S": the time to open, the export's own
//     time and the processor time the export used on all its threads; for
//     the movie, the processor time of its own stages on their threads.
//   bench_peerexport convert SCENE.kw FOLDER
//     writes the scene as a Pencil2D 0.6 project folder (main.xml and a
//     data folder; zipped, it is a .pclx): a camera of the scene's frame
//     size, one bitmap layer per visible layer, bottom first, with one
//     picture wherever the layer shows a new one (drawn as the export draws
//     it, the layer's opacity in its alpha), and the sound. Pencil2D then
//     composes the same frames over white as the export does.
//   DISPLAY=:91 LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb bench/bench_peerexport export mp4 scene.kw out
#include "BenchRendering.h"
#include "BenchScene.h"

#include "audio/AudioLayer.h"
#include "export/ExportPlan.h"
#include "export/MovieExporter.h"
#include "media/FfmpegLibraries.h"
#include "scene/Scene.h"
#include "scene/VisualLayer.h"
#include "settings/ExportFramesSettings.h"
#include "settings/ExportVideoSettings.h"
#include "startup/Init.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProgressDialog>
#include <QThread>

#include <sys/resource.h>

#include <cstdio>

namespace {

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int exportScene(QString const& format, QString const& path, QString const& folder)
{
    // As the main window has them loaded once it is up.
    FfmpegLibraries::loadInBackground();
    QElapsedTimer timer;
    timer.start();
    Model::Scene scene;
    if (!BenchScene::open(&scene, path)) {
        std::fprintf(stderr, "%s does not open\n", qPrintable(path));
        return 1;
    }
    double const opened = timer.nsecsElapsed() / 1e9;
    if (!BenchRendering::start(scene.frameSize()) || !QDir().mkpath(folder))
        return 1;
    QProgressDialog progress;
    double stages[3] = {-1.0, -1.0, -1.0};
    Model::MovieExporter::setStageHook([&stages](double making, double converting, double encoding) {
        stages[0] = making;
        stages[1] = converting;
        stages[2] = encoding;
    });
    double const processorBefore = processorSeconds();
    timer.restart();
    auto const everyVisibleFrame = [&folder](Model::ExportSettings& settings, char const* name) {
        settings.name = QLatin1String(name);
        settings.exportDir = folder;
        settings.layers = Model::ExportSettings::VisibleLayers;
    };
    if (format == QLatin1String("mp4")) {
        Model::ExportVideoSettings movie;
        everyVisibleFrame(movie, "movie.mp4");
        movie.videoFormat = Model::ExportVideoSettings::MP4;
        movie.includeAlpha = false;
        movie.includeAudio = true;
        movie.audioAvailable = scene.audioLayerIdx() >= 0;
        scene.exportVideo(movie, progress);
    } else {
        Model::ExportFramesSettings frames;
        everyVisibleFrame(frames, "frame");
        frames.clones = Model::ExportFramesSettings::IncludeClones;
        frames.combineLayers = true;
        frames.includeAlpha = false;
        scene.exportFrames(frames, progress);
    }
    double const exported = timer.nsecsElapsed() / 1e9;
    std::printf("open %.3f export %.3f processor %.3f\n", opened, exported, processorSeconds() - processorBefore);
    if (stages[0] >= 0.0)
        std::printf("  processor time of the movie's stages: making the frames on the frame thread (the "
                    "workers' share aside) %.2f s, conversion %.2f s, "
                    "the encoder's calls %.2f s\n", stages[0], stages[1], stages[2]);
    return 0;
}

bool writeFile(QString const& path, QByteArray const& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

int convert(QString const& path, QString const& folder)
{
    Model::Scene scene;
    if (!BenchScene::open(&scene, path)) {
        std::fprintf(stderr, "%s does not open\n", qPrintable(path));
        return 1;
    }
    QDir const data(QDir(folder).filePath(QStringLiteral("data")));
    if (!QDir().mkpath(data.path()))
        return 1;
    QSize const size = scene.frameSize();
    int const left = -size.width() / 2;
    int const top = -size.height() / 2;
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE PencilDocument>\n"
                                 "<document>\n <projectdata>\n  <version>0.6.6</version>\n"
                                 "  <fps value=\"%1\"/>\n </projectdata>\n <object>\n"
                                 "  <layer id=\"1\" name=\"Camera Layer\" visibility=\"1\" type=\"5\" "
                                 "width=\"%2\" height=\"%3\">\n"
                                 "   <camera frame=\"1\" m11=\"1\" m12=\"0\" m21=\"0\" m22=\"1\" dx=\"0\" dy=\"0\"/>\n"
                                 "  </layer>\n")
                      .arg(qRound(scene.frameRate()))
                      .arg(size.width())
                      .arg(size.height());
    Model::ExportPlan const plan(scene, Model::ExportSettings::VisibleLayers, Model::ExportSettings::AllFrames, {});
    int id = 2;
    for (Model::VisualLayer const* layer : plan.layers()) {
        xml += QStringLiteral("  <layer id=\"%1\" name=\"Layer %1\" visibility=\"1\" type=\"1\">\n").arg(id);
        int shown = 0;
        for (int frame = plan.firstFrame(); frame <= plan.lastFrame(); ++frame) {
            int const cell = layer->shownFrame(frame);
            if (cell == shown)
                continue;
            shown = cell;
            QImage picture(size, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            {
                QPainter painter(&picture);
                layer->draw(frame, &painter, picture.rect());
            }
            QString const name = QStringLiteral("%1.%2.png").arg(id, 3, 10, QLatin1Char('0')).arg(frame, 3, 10, QLatin1Char('0'));
            if (!picture.save(data.filePath(name)))
                return 1;
            xml += QStringLiteral("   <image frame=\"%1\" src=\"%2\" topLeftX=\"%3\" topLeftY=\"%4\"/>\n")
                       .arg(frame - plan.firstFrame() + 1)
                       .arg(name)
                       .arg(left)
                       .arg(top);
        }
        xml += QStringLiteral("  </layer>\n");
        ++id;
    }
    if (int const index = scene.audioLayerIdx(); index >= 0) {
        auto const* sound = qobject_cast<Model::AudioLayer const*>(scene.layer(index).get());
        if (sound && !sound->originalAudioData().isEmpty()) {
            QString const name = QStringLiteral("sound_%1_001.wav").arg(id, 3, 10, QLatin1Char('0'));
            if (!writeFile(data.filePath(name), sound->originalAudioData()))
                return 1;
            xml += QStringLiteral("  <layer id=\"%1\" name=\"Sound\" visibility=\"1\" type=\"4\">\n"
                                  "   <sound frame=\"%2\" src=\"%3\" name=\"sound.wav\"/>\n  </layer>\n")
                       .arg(id)
                       .arg(qRound(1 + sound->offsetFrames()))
                       .arg(name);
        }
    }
    xml += QStringLiteral(" </object>\n</document>\n");
    return writeFile(QDir(folder).filePath(QStringLiteral("main.xml")), xml.toUtf8()) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Model::init();
    QStringList const arguments = app.arguments().mid(1);
    if (arguments.size() == 4 && arguments.at(0) == QLatin1String("export")
        && (arguments.at(1) == QLatin1String("mp4") || arguments.at(1) == QLatin1String("png")))
        return exportScene(arguments.at(1), arguments.at(2), arguments.at(3));
    if (arguments.size() == 3 && arguments.at(0) == QLatin1String("convert"))
        return BenchRendering::start(QSize(1920, 1080)) ? convert(arguments.at(1), arguments.at(2)) : 1;
    std::fprintf(stderr, "usage: bench_peerexport export mp4|png SCENE.kw FOLDER | convert SCENE.kw FOLDER\n");
    return 2;
}
