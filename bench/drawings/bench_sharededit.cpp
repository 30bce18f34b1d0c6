// A cut, a stamp and a stamp's undo on a 3840 x 2160 drawing drawn on in
// this session (its coverage a buffer of its own), as the lasso makes them:
// each beside a copy of the drawing that shares its buffer, as the copy a
// cut keeps for its undo does, and, for the baseline in the same run, on a
// drawing alike that nothing shares. Prints for each the median of the
// edit's milliseconds both ways and their ratio (1 is what sharing should
// cost; a whole copy of the buffer at the edit's first write shows above).
//   bench/bench_sharededit [runs=N]
// No OpenGL: the drawing's strokes are bitmaps.
#include "BenchProcess.h"

#include "drawings/StrokeDrawing.h"
#include "strokes/BitmapStroke.h"
#include "strokes/Blending.h"
#include "strokes/CompoundStroke.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainterPath>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

QSize const FrameSize(3840, 2160);
// The lasso's piece, and where its stamp goes.
QRect const Lassoed(1200, 700, 600, 500);
QPoint const StampedBy(900, 300);

// A drawing inked over much of the frame in small blocks, as a busy drawing
// is, its coverage its own buffer.
std::unique_ptr<Model::StrokeDrawing> drawn()
{
    QImage block(24, 24, QImage::Format_Alpha8);
    block.fill(200);
    auto drawing = std::make_unique<Model::StrokeDrawing>(FrameSize);
    for (int i = 0; i < 3000; ++i) {
        QPoint const at((i * 137) % (FrameSize.width() - 24), (i * 71) % (FrameSize.height() - 24));
        drawing->appendStroke(std::make_unique<Model::BitmapStroke>(block, QRect(at, block.size())));
    }
    // Unpacked and its own, as a drawing drawn on in this session.
    drawing->buffer();
    return drawing;
}

QPainterPath lasso()
{
    QPainterPath path;
    path.addRect(Lassoed);
    return path;
}

std::unique_ptr<Model::Stroke> piece(Model::StrokeDrawing const& drawing)
{
    std::unique_ptr<Model::Stroke> lifted = drawing.createNewFloatingSelection(lasso());
    auto* moved = static_cast<Model::CompoundStroke*>(lifted.get());
    moved->setTransform(moved->transform() * QTransform::fromTranslate(StampedBy.x(), StampedBy.y()));
    return lifted;
}

// Milliseconds of the edit on a drawing made for it, beside a copy sharing
// its buffer where shared.
double editMs(char const* edit, bool shared)
{
    std::unique_ptr<Model::StrokeDrawing> const drawing = drawn();
    std::unique_ptr<Model::Stroke> stamp = piece(*drawing);
    if (std::strcmp(edit, "stamp undone") == 0)
        drawing->appendStroke(piece(*drawing));
    std::unique_ptr<Model::StrokeDrawing> const copy(shared ? drawing->clone() : nullptr);
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    if (std::strcmp(edit, "cut") == 0)
        done = drawing->appendCut(lasso());
    else if (std::strcmp(edit, "stamp") == 0)
        done = drawing->appendStroke(std::move(stamp));
    else
        done = drawing->removeLastStroke() != nullptr;
    double const ms = clock.nsecsElapsed() / 1e6;
    if (!done)
        std::fprintf(stderr, "the %s changed nothing\n", edit);
    return ms;
}

double medianMs(int runs, std::function<double()> const& run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(run());
    return BenchProcess::median(times);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Model::Blending::initLookupTables();
    int runs = 9;
    for (QString const& argument : QCoreApplication::arguments().mid(1)) {
        if (argument.startsWith(QLatin1String("runs=")))
            runs = std::clamp(argument.mid(5).toInt(), 1, 101);
    }
    std::printf("load before: %s\n", qPrintable(BenchProcess::load()));
    for (char const* edit : {"cut", "stamp", "stamp undone"}) {
        double const shared = medianMs(runs, [&] { return editMs(edit, true); });
        double const alone = medianMs(runs, [&] { return editMs(edit, false); });
        std::printf("%-14s beside a copy sharing its buffer %7.2f ms   alone %7.2f ms   ratio %.2f\n", edit,
                    shared, alone, shared / alone);
        std::fflush(stdout);
    }
    std::printf("load after: %s\n", qPrintable(BenchProcess::load()));
    return 0;
}
