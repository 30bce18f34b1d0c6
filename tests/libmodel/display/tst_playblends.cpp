// A play's frames blended by the workers: the canvas's display shows each
// frame due as a worker blended it, in a cache of room for half the frames
// or for all, begun as the canvas opens (its first frame still the workers'
// to make) or from that frame on screen, and the GUI thread makes no picture
// and blends no frame; what it shows is what a render of the frame from
// nothing shows.
#include "FramePicture.h"
#include "TestSupport.h"
#include "WorkerGate.h"

#include "display/FrameDisplay.h"
#include "display/FrameRecipe.h"
#include "display/PicturePopulator.h"
#include "display/PlaybackPlan.h"
#include "drawings/ImageDrawing.h"
#include "rendering/LayerPictureCache.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"
#include "scene/Scene.h"

#include <QDeadlineTimer>
#include <QPainter>
#include <QTest>
#include <QUuid>

#include <memory>

namespace {

QSize const FrameSize(64, 48);
constexpr int Frames = 12;

// A picture of one colour for each frame and layer, half of the frame's
// width for the upper layer, so that the two blend.
std::shared_ptr<Model::LayerItem> picture(int frame, int layer)
{
    QImage image(FrameSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(layer == 0 ? image.rect() : QRect(0, 0, FrameSize.width() / 2, FrameSize.height()),
                     QColor(frame * 40, 200 - layer * 120, layer * 200, layer == 0 ? 255 : 160));
    painter.end();
    return std::make_shared<Model::LayerItem>(Model::LayerItem::Original, QUuid::createUuid(),
                                              std::make_shared<Model::ImageDrawing>(image));
}

QImage paint(Model::FrameDisplay& display)
{
    QImage image(FrameSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    display.draw(&painter, QRect(QPoint(), FrameSize));
    return image;
}

} // namespace

class TestPlayBlends : public QObject
{
    Q_OBJECT

private slots:
    void aPlayShowsTheFramesTheWorkersBlended_data();
    void aPlayShowsTheFramesTheWorkersBlended();
};

void TestPlayBlends::aPlayShowsTheFramesTheWorkersBlended_data()
{
    QTest::addColumn<qint64>("budget");
    // The play begins once the canvas shows its first frame as the workers
    // made it, not while it shows the paper in its stead.
    QTest::addColumn<bool>("fromTheFrame");
    qint64 const frame = qint64(FrameSize.width()) * FrameSize.height() * 4;
    // Each frame ahead takes its two pictures and its blend: half the
    // frames fit.
    QTest::newRow("room for half the frames") << 40 * frame << false;
    QTest::newRow("room for all") << (qint64(64) << 20) << false;
    QTest::newRow("room for half the frames, from the frame shown") << 40 * frame << true;
}

void TestPlayBlends::aPlayShowsTheFramesTheWorkersBlended()
{
    QFETCH(qint64, budget);
    QFETCH(bool, fromTheFrame);
    Model::Scene scene;
    scene.setFrameSize(FrameSize, KW::FitMode::FitModeKeepAspect, nullptr);
    for (int layer = 0; layer < 2; ++layer) {
        auto pictures = std::make_shared<Model::ReferenceLayer>(FrameSize, nullptr);
        pictures->frames().clear();
        for (int frame = 1; frame <= Frames; ++frame)
            pictures->frames().append(picture(frame, layer));
        scene.addLayer(pictures, scene.numLayers());
    }
    scene.setFrameRange(1, Frames, 1, 0);
    Model::LayerPictureCache cache(budget, 2);
    WorkerGate gate;
    gate.open();
    cache.setMakeHookForTesting([&gate] { gate.pass(); });
    Model::FrameDisplay display(scene, true, cache);
    // The holds never run out: the play waits for the workers as long as
    // they take.
    display.populator()->setClock([] { return qint64(0); });
    paint(display);
    cache.waitForPrefetch();
    if (fromTheFrame)
        QTRY_VERIFY_WITH_TIMEOUT((cache.waitForPrefetch(), TestSupport::deliverPostedEvents(),
                                  paint(display), !display.showsCoarser()),
                                 30000);
    int const madeBefore = gate.madeOnGuiThread;
    int const blendedBefore = cache.framesMadeOnDemand();

    display.setPlan(Model::PlaybackPlan(1, Frames, false, true, 10.0));
    for (int due = 2; due <= Frames; ++due) {
        // The workers have made what the play asked for ahead before the
        // frame comes due: a frame due before they made it would send the
        // play's asks further ahead, past the frames this loop shows.
        cache.waitForPrefetch();
        TestSupport::deliverPostedEvents();
        scene.setScrubFrame(due);
        QImage shown = paint(display);
        QDeadlineTimer const deadline(30000);
        while (display.visibleFrame() != due && !deadline.hasExpired()) {
            cache.waitForPrefetch();
            TestSupport::deliverPostedEvents();
            shown = paint(display);
        }
        QCOMPARE(display.visibleFrame(), due);
        QCOMPARE(gate.madeOnGuiThread.load(), madeBefore);
        QCOMPARE(cache.framesMadeOnDemand(), blendedBefore);
        // The frame on screen is the one the workers blended.
        int const level = display.populator()->playLevel(1);
        std::optional<Model::LayerPictureCache::Request> const blended =
            Model::FrameRecipe::frameRequest(Model::FrameRecipe(scene).scrubLayerParts(due), due, level);
        QVERIFY(blended);
        QVERIFY2(!cache.find(*blended).isNull(), qPrintable(QStringLiteral("frame %1").arg(due)));

        // What a view that makes its own pictures shows of the frame.
        Model::LayerPictureCache fresh(budget, 1);
        Model::FrameDisplay made(scene, false, fresh);
        QImage exact;
        TestSupport::drawOnceMade(made, fresh, [&] { exact = paint(made); });
        QCOMPARE(shown, exact);
    }
    display.setPlan(Model::PlaybackPlan());
    cache.setMakeHookForTesting({});
}

QUILLMERE_TEST_MAIN(TestPlayBlends)
#include "tst_playblends.moc"
