// A composed frame gives the pixels of its layers painted in order over a
// transparent frame, even when its memory held another frame before and a
// background picture is taken to hide it: over pictures that hide all of
// it, part of it or none, at two levels.
#include "TestSupport.h"

#include "drawings/ColouredInk.h"
#include "drawings/CoverageSource.h"
#include "drawings/PictureSource.h"
#include "rendering/AreaReduction.h"
#include "rendering/FrameComposition.h"
#include "rendering/LayerPicture.h"

#include <QPainter>
#include <QRandomGenerator>

#include <memory>

namespace {

// Large enough for its memory to be kept for the next frame of its size.
QSize const FrameSize(640, 480);

// Opaque noise keeps the raw random words; other formats are premultiplied so that no channel
// exceeds its alpha.
QImage noise(QSize const& size, QImage::Format format, quint32 seed)
{
    QImage image(size, format);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* const pixels = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            pixels[x] = format == QImage::Format_RGB32 ? random.generate()
                                                       : qPremultiply(random.generate());
    }
    return image;
}

// Keeps a composition together with the layer pictures it is composed from, in layer order, since
// compose takes them as a list.
struct Composed
{
    Model::FrameComposition composition;
    QList<Model::LayerPicture> pictures;
};

// A picture layer over the whole frame, under a stroke drawing.
Composed compose(QImage const& picture, double opacity, int level, quint64 key)
{
    QList<Model::FrameComposition::Layer> layers;
    QList<Model::LayerPicture> pictures;

    // The bottom layer covers the whole frame and carries the row's opacity.
    Model::FrameComposition::Layer background;
    background.request.picture = Model::PictureSource::fromImage(picture, key);
    background.request.frameSize = FrameSize;
    background.request.level = level;
    background.part = QRect(QPoint(0, 0), FrameSize);
    background.opacity = opacity;
    layers.append(background);
    // The pictures are appended in layer order: the background at 0 and the ink at 1, which the
    // expected painting relies on.
    pictures.append(Model::LayerPicture::ofPicture(background.request.picture, FrameSize, level));

    QImage coverage(FrameSize, QImage::Format_Alpha8);
    coverage.fill(0);
    // Odd width and height, so at levels 2 and 3 the inked area's edges fall inside a block.
    QRect const inked(100, 80, 301, 203);
    for (int y = inked.top(); y <= inked.bottom(); ++y)
        for (int x = inked.left(); x <= inked.right(); ++x)
            coverage.scanLine(y)[x] = uchar((x * 3 + y) % 256);
    Model::FrameComposition::Layer ink;
    // The ink's key is one past the picture's, so the two sources never share a key.
    ink.request.coverage = Model::CoverageSource::fromBuffer(coverage, inked, key + 1, 1);
    // Coverage i maps to a premultiplied blue of alpha i, so coverage 0 is fully transparent.
    for (int i = 0; i < 256; ++i)
        ink.request.table[i] = qPremultiply(qRgba(32, 80, 160, i));
    ink.request.level = level;
    ink.part = inked;
    layers.append(ink);
    pictures.append(Model::LayerPicture::ofCoverage(ink.request.coverage, ink.request.table, level));
    return {Model::FrameComposition(level, layers), pictures};
}

} // namespace

class TestFrameComposition : public QObject
{
    Q_OBJECT

private slots:
    void composesAsPaintingOverTransparency_data();
    void composesAsPaintingOverTransparency();
};

void TestFrameComposition::composesAsPaintingOverTransparency_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<int>("level");

    QImage const opaque = noise(FrameSize, QImage::Format_RGB32, 1);
    QTest::newRow("opaque picture") << opaque << 1.0 << 1;
    QTest::newRow("opaque picture, level 2") << opaque << 1.0 << 2;
    QTest::newRow("opaque picture at half opacity") << opaque << 0.5 << 1;
    QTest::newRow("picture with transparency")
        << noise(FrameSize, QImage::Format_ARGB32_Premultiplied, 2) << 1.0 << 1;
    QTest::newRow("opaque picture of another shape")
        << noise(QSize(400, 400), QImage::Format_RGB32, 3) << 1.0 << 1;
    QTest::newRow("opaque picture of another shape, level 3")
        << noise(QSize(400, 400), QImage::Format_RGB32, 3) << 1.0 << 3;
}

void TestFrameComposition::composesAsPaintingOverTransparency()
{
    QFETCH(QImage, picture);
    QFETCH(double, opacity);
    QFETCH(int, level);

    // A frame of other pixels first, let go: its memory serves the next.
    {
        // A frame of other pixels under a different key, composed and released at the end of this
        // scope before the frame under test.
        Composed const other = compose(noise(FrameSize, QImage::Format_RGB32, 9), 1.0, level, 100);
        QVERIFY(!other.composition.compose(other.pictures).frameImage().isNull());
    }
    Composed const composed = compose(picture, opacity, level, 200);
    Model::LayerPicture const frame = composed.composition.compose(composed.pictures);
    // The composed frame must report the area its composition covers.
    QCOMPARE(frame.frameArea(), composed.composition.area());

    // The expected frame starts transparent and is translated so that the composition area's
    // corner falls at the origin.
    QImage expected(composed.composition.area().size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        painter.translate(-composed.composition.area().topLeft());
        painter.setOpacity(opacity);
        // Each picture is painted over its own rectangle taken to the level, the background at the
        // row's opacity and the ink fully opaque on top.
        composed.pictures.at(0).paint(&painter, Model::AreaReduction::levelRect(QRect(QPoint(0, 0), FrameSize), level));
        painter.setOpacity(1.0);
        composed.pictures.at(1).paint(&painter, Model::AreaReduction::levelRect(QRect(100, 80, 301, 203), level));
    }
    QCOMPARE(frame.frameImage(), expected);
}

QUILLMERE_TEST_MAIN(TestFrameComposition)
#include "tst_framecomposition.moc"
