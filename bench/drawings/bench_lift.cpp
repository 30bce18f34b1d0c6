// A lasso's lift of a small piece of a 3840 x 2160 drawing of many short pen
// strokes (and of one cut once, its strokes nested under the cut): the
// strokes copied and clipped to the lasso as the lift does it now, only
// those whose rectangles meet the lasso's, and for the baseline in the same
// run every stroke copied and then clipped, as it did before. Prints for
// each drawing the median milliseconds of both, their ratio, and whether
// both lifted the same piece.
//   bench/bench_lift [runs=N] [strokes=N]
// No OpenGL: nothing is drawn.
#include "BenchProcess.h"

#include "strokes/CompoundStroke.h"
#include "strokes/SingleStroke.h"
#include "tools/PenTool.h"

#include <QBuffer>
#include <QDataStream>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

QSize const FrameSize(3840, 2160);

// A short stroke of 20 to 60 guide points somewhere on the frame.
std::unique_ptr<Model::SingleStroke> shortStroke(Model::Tool* pen, QRandomGenerator& random)
{
    auto stroke = std::make_unique<Model::SingleStroke>(pen);
    QPointF position(FrameSize.width() * random.generateDouble(), FrameSize.height() * random.generateDouble());
    double heading = random.bounded(2.0 * M_PI);
    int const points = 20 + random.bounded(41);
    for (int i = 0; i < points; ++i) {
        Model::Stroke::GuidePoint guide;
        guide.position = position;
        guide.pressure = 0.3 + 0.5 * std::abs(std::sin(i * 0.1));
        guide.time = quint64(i) * 8;
        stroke->addPoint(std::move(guide));
        heading += random.bounded(0.5) - 0.25;
        position += QPointF(std::cos(heading), std::sin(heading)) * (3.0 + random.bounded(4.0));
    }
    stroke->addEndPoint();
    return stroke;
}

std::unique_ptr<Model::CompoundStroke> drawing(Model::Tool* pen, int strokes, bool cutOnce)
{
    QRandomGenerator random(7);
    auto root = std::make_unique<Model::CompoundStroke>();
    for (int i = 0; i < strokes; ++i) {
        root->appendStroke(shortStroke(pen, random));
        if (cutOnce && i == strokes / 2) {
            QPainterPath cut;
            cut.addEllipse(QRectF(300, 300, 500, 400));
            root->appendCut(cut);
        }
    }
    return root;
}

QPainterPath lasso()
{
    QPainterPath path;
    path.addEllipse(QRectF(1700, 900, 420, 300));
    return path.simplified();
}

QByteArray bytesOf(Model::CompoundStroke const& stroke)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    stroke.serialize(out);
    return bytes;
}

std::unique_ptr<Model::CompoundStroke> lifted(Model::CompoundStroke const& root, bool within)
{
    QPainterPath const path = lasso();
    std::unique_ptr<Model::CompoundStroke> copy =
        within ? root.copyWithin(path.controlPointRect()) : std::make_unique<Model::CompoundStroke>(root);
    copy->ensureIdentityTransform();
    copy->setBoundingPath(path);
    return copy;
}

double medianMs(int runs, std::function<void()> const& run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        run();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    return BenchProcess::median(times);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int runs = 9;
    int strokes = 3000;
    for (QString const& argument : QCoreApplication::arguments().mid(1)) {
        if (argument.startsWith(QLatin1String("runs=")))
            runs = std::clamp(argument.mid(5).toInt(), 1, 101);
        else if (argument.startsWith(QLatin1String("strokes=")))
            strokes = std::clamp(argument.mid(8).toInt(), 1, 100000);
    }
    Model::PenTool pen(Model::Tool::Pencil, nullptr);
    pen.setSizeRangePercent(5.0, 15.0);
    std::printf("load before: %s\n", qPrintable(BenchProcess::load()));
    for (bool const cutOnce : {false, true}) {
        std::unique_ptr<Model::CompoundStroke> const root = drawing(&pen, strokes, cutOnce);
        bool const same = bytesOf(*lifted(*root, true)) == bytesOf(*lifted(*root, false));
        double const within = medianMs(runs, [&] { lifted(*root, true); });
        double const whole = medianMs(runs, [&] { lifted(*root, false); });
        std::printf("%d strokes%s: the strokes meeting the lasso %7.2f ms   all strokes %7.2f ms   ratio %.2f   %s\n",
                    root->numTotalStrokes(), cutOnce ? ", cut once" : "", within, whole, within / whole,
                    same ? "the same piece" : "PIECES DIFFER");
        std::fflush(stdout);
    }
    std::printf("load after: %s\n", qPrintable(BenchProcess::load()));
    return 0;
}
