// What a save costs once the picture layer of a scene was discarded, its
// pictures then held by the undo stack alone, beside a save of the same
// scene after one stroke: the anonymous memory the save adds (and keeps,
// for as long as undo holds the layer) and its time as a ratio to the
// one-stroke save, each round both saves in turn, the layer brought back
// and saved again between rounds.
//   QT_QPA_PLATFORM=offscreen bench/bench_heldsave [pictures=100] [width=1280] [height=720] [rounds=3]
#include "BenchScene.h"
#include "ProcessMemory.h"
#include "TestSupport.h"

#include "commands/DiscardLayer.h"
#include "drawings/ImageDrawing.h"
#include "files/SceneWriter.h"
#include "scene/KWScene.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"
#include "scene/Scene.h"
#include "scene/StrokeLayer.h"
#include "startup/Init.h"
#include "strokes/BitmapStroke.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

int argument(QStringList const& arguments, QString const& name, int fallback)
{
    for (QString const& argument : arguments) {
        if (argument.startsWith(name + QLatin1Char('=')))
            return argument.mid(name.size() + 1).toInt();
    }
    return fallback;
}

// Saves in place, following the file written as the window's saves do;
// milliseconds, or -1 when the save failed.
double save(Model::Scene* scene, QString const& path)
{
    QElapsedTimer timer;
    timer.start();
    Model::SceneWriter writer(scene, nullptr);
    writer.followSavedFile();
    return writer.writeFile(path) == 0 ? timer.nsecsElapsed() / 1e6 : -1.0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Model::init();
    QStringList const arguments = app.arguments();
    int const pictures = argument(arguments, QStringLiteral("pictures"), 100);
    QSize const size(argument(arguments, QStringLiteral("width"), 1280), argument(arguments, QStringLiteral("height"), 720));
    int const rounds = argument(arguments, QStringLiteral("rounds"), 3);

    QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/bench_heldsave-XXXXXX"));
    QString const path = folder.filePath(QStringLiteral("held.kw"));
    {
        Model::Scene built;
        built.setFrameSize(size, KW::FitMode::FitModeKeepAspect, nullptr);
        built.addLayer(std::make_shared<Model::StrokeLayer>(QColor(0, 0, 255), size, nullptr), 0);
        auto layer = std::make_shared<Model::ReferenceLayer>(size, nullptr);
        layer->frames().clear();
        for (int i = 0; i < pictures; ++i)
            layer->frames() << std::make_shared<Model::LayerItem>(Model::LayerItem::Original, QUuid::createUuid(),
                                                                  std::make_shared<Model::ImageDrawing>(TestSupport::noise(size, 7u + i)));
        built.addLayer(layer, 1);
        built.updateMaxFrameNumber();
        if (save(&built, path) < 0) {
            std::fprintf(stderr, "the scene could not be written\n");
            return 1;
        }
    }
    Model::KWScene bundle;
    Model::Scene* const scene = bundle.scene();
    if (!BenchScene::open(scene, path)) {
        std::fprintf(stderr, "the scene could not be read\n");
        return 1;
    }
    int pictureLayer = -1;
    int strokeLayer = -1;
    for (int i = 0; i < scene->numLayers(); ++i) {
        if (qobject_cast<Model::ReferenceLayer*>(scene->layer(i).get()))
            pictureLayer = i;
        else if (qobject_cast<Model::StrokeLayer*>(scene->layer(i).get()))
            strokeLayer = i;
    }
    std::printf("%d pictures of %dx%d, file %.0f MB\n", pictures, size.width(), size.height(),
                QFileInfo(path).size() / 1048576.0);

    std::vector<double> strokeSaves;
    std::vector<double> heldSaves;
    std::vector<double> added;
    std::vector<double> peaks;
    ProcessMemory::AnonymousPeak peak;
    for (int round = 1; round <= rounds; ++round) {
        auto* strokes = qobject_cast<Model::StrokeLayer*>(scene->layer(strokeLayer).get());
        QImage coverage(size / 4, QImage::Format_Alpha8);
        coverage.fill(QColor(0, 0, 0, 255));
        strokes->appendStroke(1, std::make_unique<Model::BitmapStroke>(coverage, QRect(QPoint(round, round), coverage.size())));
        double const strokeSave = save(scene, path);

        double const before = ProcessMemory::anonymous() / 1048576.0;
        scene->undoStack()->push(new Commands::DiscardLayer(scene, pictureLayer));
        peak.reset();
        double const heldSave = save(scene, path);
        double const after = ProcessMemory::anonymous() / 1048576.0;
        std::printf("round %d: one-stroke save %.0f ms, save after the discard %.0f ms (%.2fx), "
                    "anonymous memory added %.1f MB (at most %.1f MB during it)\n",
                    round, strokeSave, heldSave, heldSave / strokeSave, after - before,
                    peak.peak() / 1048576.0 - before);
        std::fflush(stdout);
        strokeSaves.push_back(strokeSave);
        heldSaves.push_back(heldSave);
        added.push_back(after - before);
        peaks.push_back(peak.peak() / 1048576.0 - before);
        // The layer back, and saved with it again.
        scene->undoStack()->undo();
        if (save(scene, path) < 0)
            return 1;
    }
    std::printf("median: one-stroke save %.0f ms, save after the discard %.0f ms = %.2fx; memory added %.1f MB "
                "(at most %.1f MB during it)\n",
                median(strokeSaves), median(heldSaves), median(heldSaves) / median(strokeSaves), median(added),
                median(peaks));
    return 0;
}
