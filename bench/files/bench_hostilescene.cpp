// What scenes made to be expensive cost to open, each beside a baseline of
// the same run:
// - a drawing of one long stroke (5,000 and 50,000 segments) stored without
//   its coverage buffer, which reading redraws, against the same drawing
//   with its buffer stored (nothing to redraw); and 40,000 one-point strokes
//   the same way;
// - 5,000 distant-clone lookups into a layer of 50,000 cells against the same
//   lookups into a layer of 500 cells;
// - an empty scene of the largest frame (8192 x 8192) against one of
//   1920 x 1080: frame size, renderer buffers and a composite;
// - scene files opened as the program opens them (a file in text mode): ten
//   million holds on a layer, a layer of as many holds as a file may give
//   (and the same with the drawing count the writer gives, against none;
//   only these with the argument --holds),
//   notes of a few bytes each that decode to the sheet's largest image,
//   a scene's start followed by 2 GB of NUL bytes (a sparse file), a
//   layer name of 100 MB and a layer ordering of 100 MB, each against a
//   small file of the same kind;
// - scene files listing where their payloads lie: a notes picture and a
//   drawing each listed over 2 GB of NUL bytes (a sparse file), a small
//   scene followed by a comment of 200 MB that ends the file, and a layer of
//   100,000 drawings on one line, against the same file without the list,
//   with a character after the comment, and with a drawing a line (only
//   these with the argument --listed);
// - four reference pictures of 8192 x 4096 in PNG of 16-bit samples, opened
//   and shown (a thumbnail each, one drawn into a frame), against the same
//   pictures in 8-bit samples.
// Memory is the rise of the resident high-water mark (restarted before each
// measurement), time the processor time of the process; ratios are printed
// beside the figures. Run under X with software OpenGL, e.g.
//   DISPLAY=:91 LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=0 bench/bench_hostilescene
#include "display/FrameDisplay.h"
#include "drawings/ImageDrawing.h"
#include "drawings/StrokeDrawing.h"
#include "files/PayloadIndex.h"
#include "files/SceneReader.h"
#include "images/RleImage.h"
#include "rendering/OffscreenRenderer.h"
#include "scene/LayerItem.h"
#include "scene/Scene.h"
#include "scene/StrokeLayer.h"
#include "scene/VisualLayer.h"
#include "startup/Init.h"
#include "strokes/CompoundStroke.h"
#include "strokes/SingleStroke.h"
#include "tools/PenTool.h"

#include <QApplication>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTransform>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {

double cpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

qint64 statusKilobytes(QByteArray const& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray const& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

struct Cost
{
    double milliseconds = 0.0;
    double megabytes = 0.0;
};

Cost measure(std::function<void()> const& work)
{
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
    reset.close();
    qint64 const start = statusKilobytes("VmRSS:");
    double const before = cpuMilliseconds();
    work();
    Cost cost;
    cost.milliseconds = cpuMilliseconds() - before;
    cost.megabytes = (statusKilobytes("VmHWM:") - start) / 1024.0;
    return cost;
}

// One pen stroke zigzagging across the frame with about segments segments,
// or strokes one-point strokes; the stream form with or without the buffer.
QByteArray drawingBytes(QSize const& size, int strokes, int turns, bool withBuffer, Model::Tool* pen)
{
    Model::CompoundStroke root;
    for (int s = 0; s < strokes; ++s) {
        auto stroke = std::make_unique<Model::SingleStroke>(pen);
        for (int i = 0; i < turns; ++i) {
            Model::Stroke::GuidePoint point;
            point.position = turns == 1 ? QPointF(20 + s % 1800, 20 + s / 1800 * 30)
                                        : QPointF(i % 2 ? size.width() - 40.0 : 40.0,
                                                  40.0 + (size.height() - 80.0) * i / turns);
            point.pressure = 0.6;
            stroke->addPoint(std::move(point));
        }
        stroke->addEndPoint();
        root.appendStroke(std::move(stroke));
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    out << size;
    root.serialize(out);
    if (withBuffer) {
        QImage blank(size, QImage::Format_Alpha8);
        blank.fill(0);
        out << Model::StrokeDrawing::BufferFollows << Model::RleImage(blank);
    } else {
        out << Model::StrokeDrawing::NoBuffer;
    }
    return bytes;
}

Cost readDrawing(QSize const& size, QByteArray const& bytes)
{
    return measure([&] {
        Model::StrokeDrawing drawing(size);
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_6_4);
        in.setFloatingPointPrecision(QDataStream::SinglePrecision);
        in >> drawing;
        if (in.status() != QDataStream::Ok)
            std::printf("  (refused)\n");
    });
}

// Opens the file and writes a scene's start, up to its layers, the scene
// given the attributes too.
bool startSceneFile(QFile* file, QByteArray const& attributes = {})
{
    return file->open(QIODevice::WriteOnly)
           && file->write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE kw>\n<kw version=\"0.4\">\n"
                          "<scene frameWidth=\"64\" frameHeight=\"48\""
                          + attributes + ">\n<layers>\n")
                  > 0;
}

// A scene file of the given layers, written in parts so that a file of
// hundreds of megabytes never sits in memory; size makes it that large with
// NUL bytes after the layers' start instead (a sparse file).
QString writeSceneFile(QTemporaryDir const& folder, QString const& name, QByteArray const& layerStart,
                       QByteArray const& repeated, int count, QByteArray const& layerEnd,
                       qint64 size = 0, QByteArray const& sceneAttributes = {})
{
    QString const path = folder.filePath(name);
    QFile file(path);
    if (!startSceneFile(&file, sceneAttributes))
        return QString();
    if (size > 0) {
        file.resize(size);
        return path;
    }
    file.write(layerStart);
    QByteArray const block = repeated.repeated(10000);
    for (int i = 0; i < count / 10000; ++i)
        file.write(block);
    file.write(repeated.repeated(count % 10000));
    file.write(layerEnd);
    file.write("\n</layers>\n</scene>\n</kw>\n");
    return path;
}

// Opens the file as the program does; then shows the scene when asked to.
Cost openSceneFile(QString const& path, std::function<void(Model::Scene&)> const& show = {})
{
    return measure([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
        Model::Scene scene;
        Model::SceneReader reader(&scene, nullptr);
        if (reader.read(&file) != 0)
            std::printf("  (refused: %s)\n", qPrintable(reader.errorString().section(QLatin1Char('\n'), 0, 0)));
        else if (show)
            show(scene);
    });
}

// A picture of the given format filling 8192 x 4096 with a gradient, as a
// reference cell's element (PNG of 16-bit samples for a 64-bit format).
QByteArray pictureCell(QImage::Format format)
{
    QImage image(8192, 4096, format);
    for (int y = 0; y < image.height(); ++y) {
        QColor const colour = QColor::fromRgbF(float(y) / image.height(), 0.5f, 0.25f);
        QPainter(&image).fillRect(0, y, image.width(), 1, colour);
    }
    QByteArray streamed;
    QDataStream out(&streamed, QIODevice::WriteOnly);
    out << image;
    return "<drawing type=\"original\"><image>" + streamed.toBase64() + "</image></drawing>";
}

// What the sheet and the canvas ask of a reference layer once it is open:
// a thumbnail of each cell and the first cell drawn into the frame.
void showPictures(Model::Scene& scene)
{
    auto* const layer = qobject_cast<Model::VisualLayer*>(scene.layer(0).get());
    if (!layer || layer->frames().isEmpty())
        return;
    for (auto const& cell : layer->frames())
        cell->drawing->thumbnail(QSize(60, 34), {});
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    QPainter painter(&frame);
    if (auto* const picture = dynamic_cast<Model::ImageDrawing*>(layer->frames().first()->drawing.get()))
        picture->draw(&painter, frame.size(), frame.rect());
}

void print(char const* what, Cost const& cost, Cost const& baseline)
{
    std::printf("%-46s %9.0f ms %8.1f MB   baseline %7.0f ms %7.1f MB   ratio %6.1f x time, "
                "%6.1f x memory\n",
                what, cost.milliseconds, cost.megabytes, baseline.milliseconds, baseline.megabytes,
                cost.milliseconds / std::max(1.0, baseline.milliseconds),
                cost.megabytes / std::max(1.0, baseline.megabytes));
}

// A scene file of one layer whose single payload is a hole of NUL bytes of
// the given size (a sparse file), listed after the document or not.
QString writeHoleScene(QTemporaryDir const& folder, QString const& name, QByteArray const& layerStart,
                       QByteArray const& layerEnd, qint64 hole, bool listed)
{
    QString const path = folder.filePath(name);
    QFile file(path);
    if (!startSceneFile(&file))
        return QString();
    file.write(layerStart);
    qint64 const begin = file.pos();
    file.seek(begin + hole);
    file.write(layerEnd);
    file.write("\n</layers>\n</scene>\n</kw>\n");
    if (listed)
        file.write(Model::PayloadIndex::comment({Model::PayloadIndex::Range{qsizetype(begin), qsizetype(hole)}}));
    return path;
}

void listedScenes(Model::Tool* pen)
{
    std::printf("\nOpening scene files that list their payloads\n");
    QTemporaryDir folder;
    qint64 const hole = qint64(2) << 30;
    struct Kind
    {
        char const* what;
        QByteArray start;
        QByteArray end;
    };
    Kind const kinds[] = {
        {"a notes picture over 2 GB of NUL (baseline: unlisted)", "<layer type=\"annotation\"><image>",
         "</image></layer>"},
        {"a drawing over 2 GB of NUL (baseline: unlisted)",
         "<layer type=\"stroke\"><drawing type=\"original\"><strokes>", "</strokes></drawing></layer>"},
    };
    for (Kind const& kind : kinds) {
        Cost const unlisted =
            openSceneFile(writeHoleScene(folder, QStringLiteral("unlisted.kw"), kind.start, kind.end, hole, false));
        Cost const listed =
            openSceneFile(writeHoleScene(folder, QStringLiteral("listed.kw"), kind.start, kind.end, hole, true));
        print(kind.what, listed, unlisted);
    }
    // A small scene followed by a comment of 200 MB, ending the file or
    // followed by one more character.
    auto const commented = [&folder](QString const& name, QByteArray const& end) {
        QString const path = writeSceneFile(folder, name, "<layer type=\"stroke\">", {}, 0, "</layer>");
        QFile file(path);
        if (file.open(QIODevice::Append)) {
            file.write("<!--");
            QByteArray const block(1 << 20, 'A');
            for (int i = 0; i < 200; ++i)
                file.write(block);
            file.write(end);
        }
        return path;
    };
    // The open reads it all for want of a list; the look for the list alone
    // is measured as well.
    auto const lookForList = [](QString const& path) {
        return measure([&] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return;
            uchar const* const bytes = file.map(0, file.size());
            if (bytes && Model::PayloadIndex::find(QByteArrayView(bytes, file.size()), 4000000) >= 0)
                std::printf("  (a list found)\n");
        });
    };
    QString const notEndingPath = commented(QStringLiteral("not-ending.kw"), "-->x\n");
    QString const endingPath = commented(QStringLiteral("ending.kw"), "-->\n");
    Cost const notEnding = openSceneFile(notEndingPath);
    Cost const ending = openSceneFile(endingPath);
    print("a comment of 200 MB ends the file (baseline: not)", ending, notEnding);
    Cost const notEndingLook = lookForList(notEndingPath);
    Cost const endingLook = lookForList(endingPath);
    print("  the look for a list alone (baseline: not)", endingLook, notEndingLook);

    // Where an error or a damaged payload stands is told by line and column:
    // a line of many payloads must not cost the square of their number.
    QByteArray const cell = "<drawing type=\"original\"><strokes>"
                            + drawingBytes(QSize(64, 48), 1, 2, true, pen).toBase64() + "</strokes></drawing>";
    QByteArray const layerStart = "<layer type=\"stroke\">";
    Cost const onLines = openSceneFile(
        writeSceneFile(folder, QStringLiteral("lines.kw"), layerStart, cell + '\n', 100000, "</layer>"));
    Cost const onOneLine =
        openSceneFile(writeSceneFile(folder, QStringLiteral("line.kw"), layerStart, cell, 100000, "</layer>"));
    print("100000 drawings on one line (baseline: a line each)", onOneLine, onLines);
}

// Layers of holds: as many as a layer may hold against a thousand, and as
// many with the drawing count the writer gives, which moved the progress a
// step a hold, against none. Gives the thousand's cost.
Cost openHolds(QTemporaryDir const& folder)
{
    QByteArray const holdsStart = "<layer type=\"stroke\"><drawing type=\"original\"/>";
    QByteArray const hold = "<drawing type=\"clone\"/>";
    QByteArray const layerEnd = "</layer>";
    int const most = Model::SceneReader::maximumFrames - 1;
    Cost const fewHolds = openSceneFile(writeSceneFile(folder, "few-holds.kw", holdsStart, hold, 1000, layerEnd));
    Cost const mostHolds = openSceneFile(writeSceneFile(folder, "most-holds.kw", holdsStart, hold, most, layerEnd));
    print("108000 holds (baseline: 1000)", mostHolds, fewHolds);
    QByteArray const count = " totalNumberOfDrawings=\"" + QByteArray::number(most + 1) + '"';
    Cost const counted =
        openSceneFile(writeSceneFile(folder, "counted-holds.kw", holdsStart, hold, most, layerEnd, 0, count));
    print("108000 holds and their count (baseline: none)", counted, mostHolds);
    return fewHolds;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Model::init();
    QSize const frame(1920, 1080);
    Model::OffscreenRenderer* renderer = Model::OffscreenRenderer::instance();
    if (!renderer->initialize(frame)) {
        std::fprintf(stderr, "no OpenGL context\n");
        return 1;
    }
    QObject owner;
    auto* pen = new Model::PenTool(Model::Tool::Marker, &owner);
    if (argc > 1 && QByteArray(argv[1]) == "--listed") {
        listedScenes(pen);
        return 0;
    }
    bool const holdsOnly = argc > 1 && QByteArray(argv[1]) == "--holds";
    // The renderer's first strokes set up what it keeps.
    readDrawing(frame, drawingBytes(frame, 1, 50, false, pen));
    if (holdsOnly) {
        QTemporaryDir folder;
        openHolds(folder);
        return 0;
    }

    std::printf("Opening stroke drawings without their stored buffer (1920 x 1080)\n");
    for (int turns : {2500, 25000}) {
        Cost const redrawn = readDrawing(frame, drawingBytes(frame, 1, turns, false, pen));
        Cost const stored = readDrawing(frame, drawingBytes(frame, 1, turns, true, pen));
        QByteArray const what = QByteArray::number(2 * turns) + " segments, one stroke";
        print(what.constData(), redrawn, stored);
    }
    {
        Cost const redrawn = readDrawing(frame, drawingBytes(frame, 40000, 1, false, pen));
        Cost const stored = readDrawing(frame, drawingBytes(frame, 40000, 1, true, pen));
        print("40000 one-point strokes", redrawn, stored);
    }

    std::printf("\nLooking up 5000 distant clones' originals\n");
    Cost lookups[2];
    int const lengths[2] = {500, 50000};
    for (int k = 0; k < 2; ++k) {
        Model::Scene scene;
        auto layer = std::make_shared<Model::StrokeLayer>(QColor(Qt::black), QSize(64, 48), &scene);
        QList<std::shared_ptr<Model::LayerItem>>& cells = layer->frames();
        cells.clear();
        for (int i = 0; i < lengths[k]; ++i)
            cells.append(layer->blankItem());
        scene.addLayer(layer, 0);
        QList<Model::DrawingRef> refs;
        for (int i = 0; i < 5000; ++i)
            refs.append(cells.at(lengths[k] - 1 - i % 500)->reference(layer->identifier()));
        lookups[k] = measure([&] {
            int found = 0;
            for (Model::DrawingRef const& ref : std::as_const(refs))
                found += scene.lookupLayerItem(ref) ? 1 : 0;
            if (found != refs.size())
                std::printf("  (lost %lld)\n", qint64(refs.size() - found));
        });
    }
    print("into 50000 cells (baseline: 500 cells)", lookups[1], lookups[0]);

    std::printf("\nAn empty scene\n");
    Cost scenes[2];
    QSize const sizes[2] = {frame, QSize(Model::Scene::maximumFrameSide, Model::Scene::maximumFrameSide)};
    for (int k = 0; k < 2; ++k) {
        scenes[k] = measure([&] {
            Model::Scene scene;
            scene.addLayer(std::make_shared<Model::StrokeLayer>(QColor(Qt::black), scene.frameSize(), &scene), 0);
            renderer->prepareFor(sizes[k]);
            scene.setFrameSize(sizes[k], KW::FitMode::FitModeIgnore, nullptr);
            scene.updateCachedFramePixmap(true);
            QImage view(800, 600, QImage::Format_ARGB32_Premultiplied);
            view.fill(Qt::white);
            QPainter painter(&view);
            Model::FrameDisplay(scene, false).draw(&painter, QRect(QPoint(0, 0), sizes[k]));
        });
    }
    print("8192 x 8192 (baseline: 1920 x 1080)", scenes[1], scenes[0]);

    std::printf("\nOpening scene files made to be expensive\n");
    QTemporaryDir folder;
    QByteArray const holdsStart = "<layer type=\"stroke\"><drawing type=\"original\"/>";
    QByteArray const hold = "<drawing type=\"clone\"/>";
    QByteArray const layerEnd = "</layer>";
    Cost const fewHolds = openHolds(folder);
    QByteArray const notesStart = "<layer type=\"annotation\">";
    // Thirteen bytes that decode to 1024 x 128 pixels.
    QByteArray const note = "<image>AAAEAAAAAIAAAAABCg==</image>";
    Cost const tenMillion = openSceneFile(
        writeSceneFile(folder, "ten-million-holds.kw", holdsStart, hold, 10000000, layerEnd));
    print("10000000 holds, 230 MB (baseline: 1000)", tenMillion, fewHolds);
    Cost const oneNote = openSceneFile(writeSceneFile(folder, "one-note.kw", notesStart, note, 1, layerEnd));
    Cost const manyNotes = openSceneFile(writeSceneFile(folder, "many-notes.kw", notesStart, note, 54000, layerEnd));
    print("54000 notes of 13 bytes, 2 MB (baseline: 1)", manyNotes, oneNote);
    Cost const sparse =
        openSceneFile(writeSceneFile(folder, "sparse.kw", {}, {}, 0, {}, qint64(2) << 30));
    print("2 GB of NUL after the start (baseline: 1 note)", sparse, oneNote);
    // A name of 100 MB: ten million times ten characters.
    Cost const longName = openSceneFile(writeSceneFile(folder, "long-name.kw", "<layer type=\"stroke\" name=\"",
                                                       "0123456789", 10000000, "\"/>"));
    print("a layer name of 100 MB (baseline: 1 note)", longName, oneNote);
    // An ordering of 100 MB: fifty million entries.
    Cost const longOrdering =
        openSceneFile(writeSceneFile(folder, "long-ordering.kw", "<ordering>", "0;", 50000000, "</ordering>"));
    print("a layer ordering of 100 MB (baseline: 1 note)", longOrdering, oneNote);

    std::printf("\nOpening four 8192 x 4096 reference pictures, then a thumbnail of each and a frame\n");
    QByteArray const picturesStart = "<layer type=\"reference\">";
    Cost pictures[2];
    QImage::Format const formats[2] = {QImage::Format_RGB32, QImage::Format_RGBX64};
    for (int k = 0; k < 2; ++k) {
        QString const name = k == 0 ? QStringLiteral("pictures-8.kw") : QStringLiteral("pictures-16.kw");
        QString const path = writeSceneFile(folder, name, picturesStart, pictureCell(formats[k]), 4, layerEnd);
        std::printf("  %s: %.1f MB\n", qPrintable(name), QFileInfo(path).size() / 1048576.0);
        pictures[k] = openSceneFile(path, showPictures);
    }
    print("16-bit samples (baseline: 8-bit samples)", pictures[1], pictures[0]);
    listedScenes(pen);
    return 0;
}
