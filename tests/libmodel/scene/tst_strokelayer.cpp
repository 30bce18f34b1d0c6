// Stroke layers: the colour table, painting a frame in the layer colour with
// coverage as alpha (plain, black, with a live stroke, as backlight), the
// beyond-last modes, stroke edits by frame, copying the layer and lifting a
// floating selection. Live strokes need the off-screen renderer (software
// OpenGL under X).
#include "TestSupport.h"

#include "../strokes/StrokeFixtures.h"

#include "drawings/StrokeDrawing.h"
#include "rendering/OffscreenRenderer.h"
#include "scene/LayerItem.h"
#include "scene/StrokeLayer.h"
#include "strokes/BitmapStroke.h"
#include "strokes/Blending.h"
#include "strokes/FloatingSelection.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace StrokeFixtures;
using Model::BitmapStroke;
using Model::DrawingRef;
using Model::LayerItem;
using Model::StrokeDrawing;
using Model::StrokeLayer;

namespace {

// Every layer, canvas and renderer in these tests uses this size unless a data row gives its own.
// At 300 columns, the 256-column gradient fits with room to spare.
const QSize FrameSize(300, 120);
// The whole frame. It is passed as the exposed rect when every pixel is to be painted.
const QRect FrameRect(QPoint(0, 0), FrameSize);

// A bitmap stroke whose coverage in column x of rect is x - rect.left()
// (0 to 255), so that every coverage value appears where it can be found.
std::unique_ptr<BitmapStroke> gradient(const QRect& rect = QRect(0, 0, 256, 40))
{
    // Alpha8 holds one byte per pixel, so scanLine(y)[x] is the coverage value itself.
    QImage image(rect.size(), QImage::Format_Alpha8);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.scanLine(y)[x] = uchar(std::min(x, 255));
    // In the default 256-wide rect, column 200 holds coverage 200. std::min keeps every byte at
    // 255 or below if a wider rect is given.
    return std::make_unique<BitmapStroke>(image, rect);
}

// A stroke over rect built from blank() of the rect's size with value. It uses full coverage by
// default and serves where only the place and area of ink matter.
std::unique_ptr<BitmapStroke> block(const QRect& rect, uchar value = 255)
{
    return std::make_unique<BitmapStroke>(blank(rect.size(), value), rect);
}

// Cuts and selections take paths. This wraps a rectangle for appendCut and
// createNewFloatingSelection.
QPainterPath rectPath(const QRectF& rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

// What a paint call leaves on a transparent ARGB32 canvas.
template <typename Paint>
QImage painted(Paint paint, double painterOpacity = 1.0)
{
    // Because the canvas starts fully transparent, any alpha on the result comes from the paint
    // call alone.
    QImage canvas(FrameSize, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // The opacity is set before painting, so tests can check that the layer multiplies its own
    // opacity with the painter's.
    painter.setOpacity(painterOpacity);
    paint(&painter);
    // end() finishes painting before the image is copied out and returned.
    painter.end();
    return canvas;
}

// Keeps only the alpha channel of a canvas, in an image from blank(). Two paintings can then be
// compared by coverage while their colours are ignored.
QImage alphaOf(const QImage& canvas)
{
    QImage alpha = blank(canvas.size());
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            alpha.scanLine(y)[x] = uchar(qAlpha(canvas.pixel(x, y)));
    return alpha;
}

} // namespace

// Each slot builds its own StrokeLayer. Only the renderer and the marker tool are shared, and
// initTestCase sets them up once.
class TestStrokeLayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void newLayerHasOneBlankCellAndItsTable();
    void setColorRebuildsTableAndDropsThumbnails();
    void drawPaintsTheLayerColourWithCoverageAsAlpha_data();
    void drawPaintsTheLayerColourWithCoverageAsAlpha();
    void blackVariant();
    void backlightTurnsTheHueAndScalesTheCoverage_data();
    void backlightTurnsTheHueAndScalesTheCoverage();
    void liveVariantCombinesTheStroke();
    void framesBeyondTheLastFollowTheMode_data();
    void framesBeyondTheLastFollowTheMode();
    void strokeEditsGoToTheFramesDrawing_data();
    void strokeEditsGoToTheFramesDrawing();
    void copyRebuildsTheCells();
    void liftingMakesAFloatingSelection_data();
    void liftingMakesAFloatingSelection();
    void liftingNothingGivesNoSelection();

private:
    // Parent of the marker, so the tool is deleted with the test object.
    QObject m_toolOwner;
    // The marker pen that strokeThrough draws live strokes with. It is null until initTestCase
    // runs.
    Model::PenTool* m_marker = nullptr;
};

// Must run before the live-stroke test. If the off-screen renderer can't be initialised at the
// frame size, the test stops here.
void TestStrokeLayer::initTestCase()
{
    QVERIFY(Model::OffscreenRenderer::instance()->initialize(FrameSize));
    m_marker = new Model::PenTool(Model::Tool::Marker, &m_toolOwner);
    // Fixes the marker's size range at 3 to 5 percent, so live strokes drawn with it have a set
    // width.
    m_marker->setSizeRangePercent(3.0, 5.0);
}

void TestStrokeLayer::newLayerHasOneBlankCellAndItsTable()
{
    StrokeLayer layer(QColor(200, 0, 0), FrameSize, nullptr);
    QCOMPARE(layer.type(), 1);
    QCOMPARE(layer.length(), 1);
    // A new layer has one Original cell with an identifier and no off-pegs transform.
    QCOMPARE(layer.frames().first()->kind, int(LayerItem::Original));
    QVERIFY(!layer.frames().first()->identifier.isNull());
    QVERIFY(layer.frames().first()->offPegsTransform().isIdentity());
    StrokeDrawing* drawing = layer.strokeDrawing(0);
    QVERIFY(drawing);
    QCOMPARE(drawing->size(), FrameSize);
    QCOMPARE(drawing->numTotalStrokes(), 0);
    // strokeDrawing() gives null for an index outside the cells, on either side.
    QVERIFY(!layer.strokeDrawing(1));
    QVERIFY(!layer.strokeDrawing(-1));

    // Entry i is the layer colour with alpha i. With (200,0,0), entry 0 is fully transparent,
    // entry 100 is qRgba(200,0,0,100) and entry 255 is opaque.
    const QList<unsigned int>& table = layer.colorTable();
    QCOMPARE(table.size(), 256);
    for (int i = 0; i < 256; ++i)
        QCOMPARE(table.at(i), qRgba(200, 0, 0, i));

    // Every blank cell is new.
    auto a = layer.blankItem();
    // Each call builds a fresh cell with its own identifier and its own drawing.
    auto b = layer.blankItem();
    QVERIFY(a->identifier != b->identifier);
    QVERIFY(a->drawing != b->drawing);
}

void TestStrokeLayer::setColorRebuildsTableAndDropsThumbnails()
{
    const QColor red(200, 0, 0);
    StrokeLayer layer(red, FrameSize, nullptr);
    // A hold after frame 1 makes frame 2 repeat frame 1's drawing.
    layer.insertHoldFrameAfter(1);
    QVERIFY(layer.appendStroke(1, block(QRect(20, 20, 100, 50))));
    // cacheKey identifies the image data. Equal keys show that a cached thumbnail was handed back
    // rather than a new one drawn.
    const qint64 first = layer.thumbnail(1, QSize(60, 24)).cacheKey();
    QCOMPARE(layer.thumbnail(2, QSize(60, 24)).cacheKey(), first); // the hold shows the same

    // Setting the colour the layer already has keeps the cached thumbnails.
    layer.setColor(red);
    QCOMPARE(layer.thumbnail(1, QSize(60, 24)).cacheKey(), first);

    layer.setColor(Qt::blue);
    QCOMPARE(layer.color(), QColor(Qt::blue));
    QCOMPARE(layer.colorTable().at(255), qRgba(0, 0, 255, 255));
    QCOMPARE(layer.colorTable().at(7), qRgba(0, 0, 255, 7));
    const QImage blue = layer.thumbnail(1, QSize(60, 24));
    // The 60x24 thumbnail is the 300x120 frame scaled by 0.2, so the block at (20,20)-(120,70)
    // lands at (4,4)-(24,14) and pixel (12,8) is inside it. qUnpremultiply undoes the
    // premultiplied alpha so the plain RGB can be compared.
    QCOMPARE(QColor::fromRgba(qUnpremultiply(blue.pixel(12, 8))).rgb(), qRgb(0, 0, 255));

    // Back to red: the old thumbnail was dropped with the change.
    layer.setColor(red);
    const QImage again = layer.thumbnail(1, QSize(60, 24));
    QVERIFY(again.cacheKey() != first);
    QCOMPARE(QColor::fromRgba(qUnpremultiply(again.pixel(12, 8))).rgb(), qRgb(200, 0, 0));

    // Frame 0, and frame 3 past the hold, show nothing, so their thumbnails are null images.
    QVERIFY(layer.thumbnail(0, QSize(60, 24)).isNull());
    QVERIFY(layer.thumbnail(3, QSize(60, 24)).isNull());
}

void TestStrokeLayer::drawPaintsTheLayerColourWithCoverageAsAlpha_data()
{
    QTest::addColumn<double>("layerOpacity");
    QTest::addColumn<double>("painterOpacity");
    // The two opacities multiply. The last row expects alpha at 0.125 of coverage, so coverage 200
    // paints at 25.
    QTest::newRow("opaque") << 1.0 << 1.0;
    QTest::newRow("half layer") << 0.5 << 1.0;
    QTest::newRow("half painter, quarter layer") << 0.25 << 0.5;
}

void TestStrokeLayer::drawPaintsTheLayerColourWithCoverageAsAlpha()
{
    QFETCH(double, layerOpacity);
    QFETCH(double, painterOpacity);
    const QColor colour(20, 140, 230);
    StrokeLayer layer(colour, FrameSize, nullptr);
    layer.setOpacity(layerOpacity);
    QVERIFY(layer.appendStroke(1, gradient()));
    // The stroke lands unchanged in cell 0's buffer: column x holds coverage x on row 10.
    const QImage& buffer = layer.strokeDrawing(0)->buffer();
    for (int x = 0; x < 256; ++x)
        QCOMPARE(int(at(buffer, x, 10)), x);

    // The 200x30 rect limits the paint. Columns 200 to 255 and rows 30 to 39 of the gradient must
    // stay transparent.
    const QRect rect(0, 0, 200, 30);
    const QImage canvas = painted([&](QPainter* p) { layer.draw(1, p, rect); }, painterOpacity);
    const double scale = layerOpacity * painterOpacity;
    for (int y = 0; y < FrameSize.height(); ++y) {
        for (int x = 0; x < FrameSize.width(); ++x) {
            const QRgb pixel = canvas.pixel(x, y);
            // Inside rect the alpha is coverage times both opacities, rounded. For example,
            // coverage 100 at half layer opacity gives 50. One step off is allowed for the
            // painter's own rounding.
            const int expected = rect.contains(x, y) ? int(std::lround(at(buffer, x, y) * scale)) : 0;
            QVERIFY2(qAbs(qAlpha(pixel) - expected) <= 1,
                     qPrintable(QStringLiteral("alpha %1 at %2,%3, expected %4")
                                    .arg(qAlpha(pixel))
                                    .arg(x)
                                    .arg(y)
                                    .arg(expected)));
            // Faint pixels carry too little colour precision to check, so only pixels with alpha
            // of 64 or more must show the layer colour within 4.
            if (qAlpha(pixel) >= 64) {
                const QColor shown = QColor::fromRgba(pixel);
                QVERIFY(qAbs(shown.red() - 20) <= 4 && qAbs(shown.green() - 140) <= 4
                        && qAbs(shown.blue() - 230) <= 4);
            }
        }
    }
    // The painter comes back as it was given.
    QImage canvas2(FrameSize, QImage::Format_ARGB32);
    QPainter painter(&canvas2);
    painter.setOpacity(painterOpacity);
    layer.draw(1, &painter, rect);
    // draw must hand the painter back with the opacity it was given.
    QCOMPARE(painter.opacity(), painterOpacity);
}

void TestStrokeLayer::blackVariant()
{
    StrokeLayer layer(QColor(20, 140, 230), FrameSize, nullptr);
    layer.setOpacity(0.5);
    layer.appendStroke(1, gradient());
    // The boolean picks black instead of the layer colour. Passing false must paint the same as
    // leaving it out.
    const QImage black = painted([&](QPainter* p) { layer.draw(1, p, FrameRect, true); });
    const QImage colour = painted([&](QPainter* p) { layer.draw(1, p, FrameRect, false); });
    const QImage plain = painted([&](QPainter* p) { layer.draw(1, p, FrameRect); });
    QCOMPARE(colour, plain);
    QCOMPARE(alphaOf(black), alphaOf(plain));
    // Column 250 has coverage 250, dense enough to read its colour: black in one variant, the
    // layer colour in the other.
    QCOMPARE(QColor::fromRgba(black.pixel(250, 10)).rgb(), qRgb(0, 0, 0));
    QCOMPARE(QColor::fromRgba(plain.pixel(250, 10)).rgb(), qRgb(20, 140, 230));
}

void TestStrokeLayer::backlightTurnsTheHueAndScalesTheCoverage_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("shift");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("layerOpacity");
    QTest::addColumn<int>("hue");
    // Hues wrap modulo 360. 350+30=380 gives 20, 120-150=-30 gives 330, 60+90 gives 150, and
    // 10+725=735 gives 15.
    QTest::newRow("350 + 30 wraps to 20") << QColor::fromHsv(350, 200, 220) << 30 << 0.5 << 1.0 << 20;
    QTest::newRow("120 - 150 wraps to 330") << QColor::fromHsv(120, 255, 255) << -150 << 1.0 << 1.0 << 330;
    QTest::newRow("no shift, faint") << QColor::fromHsv(200, 180, 240) << 0 << 0.2 << 1.0 << 200;
    QTest::newRow("layer opacity applies") << QColor::fromHsv(60, 255, 200) << 90 << 0.8 << 0.5 << 150;
    QTest::newRow("more than a turn") << QColor::fromHsv(10, 255, 255) << 725 << 1.0 << 1.0 << 15;
}

void TestStrokeLayer::backlightTurnsTheHueAndScalesTheCoverage()
{
    QFETCH(QColor, colour);
    QFETCH(int, shift);
    QFETCH(double, step);
    QFETCH(double, layerOpacity);
    QFETCH(int, hue);

    StrokeLayer layer(colour, FrameSize, nullptr);
    layer.setOpacity(layerOpacity);
    layer.appendStroke(1, gradient());
    const QImage canvas =
        painted([&](QPainter* p) { layer.drawBacklight(1, p, FrameRect, shift, step); });

    // The backlight keeps the layer colour's saturation and value and only turns its hue.
    const QColor expected = QColor::fromHsv(hue, colour.hsvSaturation(), colour.value());
    for (int x = 0; x < 256; ++x) {
        const QRgb pixel = canvas.pixel(x, 10);
        // Entry x of the backlight table has alpha round(x * step), halves
        // away from zero; the layer opacity scales what is painted.
        const int entry = int(std::floor(x * step + 0.5));
        // For example, in the row with step 0.8 and layer opacity 0.5, x=100 gives entry 80,
        // painted at alpha 40.
        QVERIFY2(qAbs(qAlpha(pixel) - std::lround(entry * layerOpacity)) <= 1,
                 qPrintable(QStringLiteral("x %1: alpha %2").arg(x).arg(qAlpha(pixel))));
        if (qAlpha(pixel) >= 64) {
            const QColor shown = QColor::fromRgba(pixel);
            QVERIFY2(qAbs(shown.red() - expected.red()) <= 4
                         && qAbs(shown.green() - expected.green()) <= 4
                         && qAbs(shown.blue() - expected.blue()) <= 4,
                     qPrintable(shown.name() + QStringLiteral(" for ") + expected.name()));
        }
    }
    // Row 80 lies below the 40-row gradient, so nothing may be painted there.
    QCOMPARE(qAlpha(canvas.pixel(100, 80)), 0);
    // The layer colour itself is left alone.
    QCOMPARE(layer.color(), colour);
}

void TestStrokeLayer::liveVariantCombinesTheStroke()
{
    StrokeLayer layer(QColor(0, 90, 0), FrameSize, nullptr);
    layer.setOpacity(0.6);
    layer.appendStroke(1, gradient());
    // A live stroke through three points across the frame, drawn with the marker set up in
    // initTestCase.
    auto live = strokeThrough(m_marker, {{10, 100}, {150, 20}, {290, 100}}, FrameSize);
    // Passing a stroke pointer selects the live overload of draw.
    const QImage viaLayer = painted([&](QPainter* p) { layer.draw(1, p, FrameRect, live.get()); });
    // The reference is the drawing's own draw, using the layer's table under the layer's 0.6
    // opacity. The layer call must match it pixel for pixel.
    const QImage viaDrawing = painted([&](QPainter* p) {
        p->setOpacity(0.6);
        layer.strokeDrawing(0)->draw(p, layer.colorTable(), FrameRect, live.get());
    });
    QCOMPARE(viaLayer, viaDrawing);
    // The live stroke adds coverage, so the total alpha must be larger than the plain draw's.
    QVERIFY(total(alphaOf(viaLayer)) > total(alphaOf(painted([&](QPainter* p) {
                layer.draw(1, p, FrameRect);
            }))));

    // Without a stroke in progress the live variant paints nothing.
    QCOMPARE(total(alphaOf(painted([&](QPainter* p) {
                 // The cast makes the null pointer select the live overload.
                 layer.draw(1, p, FrameRect, static_cast<const Model::SingleStroke*>(nullptr));
             }))),
             0);
}

void TestStrokeLayer::framesBeyondTheLastFollowTheMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("cell"); // -1: nothing is painted
    // Three cells. With cycling, frame f shows cell (f-1) mod 3, so frame 7 gives cell 0 and frame
    // 6 gives cell 2. Freezing shows cell 2, the last.
    QTest::newRow("cycle, frame 7 of 3") << int(Model::Layer::cycleDrawings) << 7 << 0;
    QTest::newRow("cycle, frame 6 of 3") << int(Model::Layer::cycleDrawings) << 6 << 2;
    QTest::newRow("freeze, frame 7 of 3") << int(Model::Layer::freezeLast) << 7 << 2;
    QTest::newRow("nothing, frame 7 of 3") << int(Model::Layer::showNothing) << 7 << -1;
    // Inside the cells the mode plays no part: frame 2 shows cell 1.
    QTest::newRow("inside, frame 2") << int(Model::Layer::showNothing) << 2 << 1;
    // Frames count from 1, so frame 0 and negative frames paint nothing in any mode.
    QTest::newRow("frame 0") << int(Model::Layer::cycleDrawings) << 0 << -1;
    QTest::newRow("negative frame") << int(Model::Layer::freezeLast) << -3 << -1;
}

void TestStrokeLayer::framesBeyondTheLastFollowTheMode()
{
    QFETCH(int, mode);
    QFETCH(int, frame);
    QFETCH(int, cell);

    StrokeLayer layer(Qt::black, FrameSize, nullptr);
    // Two blank frames give three separate cells on frames 1 to 3.
    layer.insertBlankFrameAfter(1);
    layer.insertBlankFrameAfter(2);
    QCOMPARE(layer.length(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY(layer.appendStroke(i + 1, block(QRect(20 + 90 * i, 20, 40, 40))));
    layer.setLayerBeyondLast(Model::Layer::LayerBeyondLast(mode));

    const QImage shown = alphaOf(painted([&](QPainter* p) { layer.draw(frame, p, FrameRect); }));
    QImage expected = blank(FrameSize);
    if (cell >= 0)
        Model::Blending::blendImages(expected, layer.strokeDrawing(cell)->buffer(), FrameRect, true);
    QCOMPARE(shown, expected);

    // Without cells nothing is painted, whatever the mode.
    layer.frames().clear();
    QCOMPARE(total(alphaOf(painted([&](QPainter* p) { layer.draw(frame, p, FrameRect); }))), 0);
}

void TestStrokeLayer::strokeEditsGoToTheFramesDrawing_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<bool>("inside");
    QTest::newRow("frame 1") << 1 << true;
    QTest::newRow("frame 2") << 2 << true;
    QTest::newRow("frame 0") << 0 << false;
    // Frame 3 is one past the two cells. Neither it nor frame 0 nor frame 1000 holds a drawing to
    // edit.
    QTest::newRow("virtual last frame") << 3 << false;
    QTest::newRow("far away") << 1000 << false;
}

void TestStrokeLayer::strokeEditsGoToTheFramesDrawing()
{
    QFETCH(int, frame);
    QFETCH(bool, inside);
    StrokeLayer layer(Qt::black, FrameSize, nullptr);
    layer.insertBlankFrameAfter(1);

    // Each edit reports whether it reached a cell, so all four calls must agree with inside.
    QCOMPARE(layer.appendStroke(frame, block(QRect(10, 10, 50, 50))), inside);
    QCOMPARE(layer.appendStroke(frame, block(QRect(100, 10, 50, 50))), inside);
    // The cut covers (0,0)-(80,80). That is the whole first block at (10,10)-(60,60) and none of
    // the second at x 100.
    QCOMPARE(layer.appendCut(frame, rectPath(QRectF(0, 0, 80, 80))), inside);
    std::unique_ptr<Model::Stroke> removed = layer.removeLastStroke(frame);
    QCOMPARE(bool(removed), inside);
    if (!inside) {
        QCOMPARE(layer.strokeDrawing(0)->numTotalStrokes(), 0);
        QCOMPARE(layer.strokeDrawing(1)->numTotalStrokes(), 0);
        return;
    }
    StrokeDrawing* drawing = layer.strokeDrawing(frame - 1);
    // Frame 1 or 2 picks cell 0 or 1, so 2 - frame is the other cell, which must stay empty.
    StrokeDrawing* other = layer.strokeDrawing(2 - frame);
    QCOMPARE(other->numTotalStrokes(), 0);
    QVERIFY(drawing->numTotalStrokes() > 0);
    QCOMPARE(drawing->buffer().size(), FrameSize);
    // The first block was cut away, the second removed.
    QCOMPARE(total(drawing->buffer()), 0);
}

void TestStrokeLayer::copyRebuildsTheCells()
{
    StrokeLayer source(QColor(10, 20, 30), FrameSize, nullptr);
    source.setName(QStringLiteral("Ink"));
    source.setOpacity(0.7);
    const QUuid otherLayer = QUuid::createUuid();
    // A reference to the source's cell list, so the edits below change the source itself.
    auto& cells = source.frames();

    // A stray hold first, then: original A, its hold, original B (key
    // drawing, off the pegs), a distant clone of A and one of a cell on
    // another layer.
    auto stray = source.blankItem();
    stray->kind = LayerItem::Hold;
    // The first cell is replaced, so frame 1 is a hold with its own drawing and nothing before it.
    cells[0] = stray;
    auto a = source.blankItem();
    auto b = source.blankItem();
    auto cloneOfA = source.blankItem();
    auto cloneOfOther = source.blankItem();
    // The cells become, by index: 0 stray hold, 1 A, 2 hold sharing A's drawing, 3 B, 4 clone of
    // A, 5 clone of the other layer's cell.
    cells << a << std::make_shared<LayerItem>(a->drawing) << b << cloneOfA << cloneOfOther;
    static_cast<StrokeDrawing&>(*a->drawing).appendStroke(block(QRect(10, 10, 30, 30)));
    static_cast<StrokeDrawing&>(*b->drawing).appendStroke(block(QRect(60, 10, 30, 30)));
    b->keyDrawing = true;
    b->setOffPegsTransform(QTransform::fromTranslate(5, 7));
    cloneOfA->kind = LayerItem::DistantClone;
    cloneOfA->drawing = a->drawing;
    cloneOfA->original = a->reference(source.identifier());
    cloneOfOther->kind = LayerItem::DistantClone;
    cloneOfOther->original = DrawingRef{otherLayer, QUuid::createUuid()};
    // A lists two clones: one on this layer and one on the other layer.
    a->clones << cloneOfA->reference(source.identifier()) << DrawingRef{otherLayer, QUuid::createUuid()};

    std::unique_ptr<Model::Layer> copied(source.clone());
    auto* copy = qobject_cast<StrokeLayer*>(copied.get());
    QVERIFY(copy);
    QVERIFY(copy->identifier() != source.identifier());
    QCOMPARE(copy->name(), source.name());
    QCOMPARE(copy->color(), source.color());
    QCOMPARE(copy->colorTable(), source.colorTable());
    QCOMPARE(copy->opacity(), 0.7);
    QCOMPARE(copy->length(), source.length());

    const auto& out = copy->frames();
    for (int i = 0; i < out.size(); ++i) {
        QCOMPARE(out.at(i)->kind, cells.at(i)->kind);
        // The copy resets every off-pegs transform and key-drawing flag, B's included.
        QVERIFY(out.at(i)->offPegsTransform().isIdentity());
        QVERIFY(!out.at(i)->keyDrawing);
        QVERIFY(out.at(i)->drawing);
        // Every copied cell has a drawing object of its own, while the buffers match index by
        // index.
        QVERIFY(out.at(i)->drawing != cells.at(i)->drawing);
        // Non-hold cells keep their identifiers. Holds get new ones, as checked for index 2 below.
        if (cells.at(i)->kind != LayerItem::Hold)
            QCOMPARE(out.at(i)->identifier, cells.at(i)->identifier);
        QCOMPARE(copy->strokeDrawing(i)->buffer(), source.strokeDrawing(i)->buffer());
    }
    // The hold repeats the copied original; the stray hold has its own copy.
    QVERIFY(out.at(2)->identifier != cells.at(2)->identifier);
    // The copied hold shares the copied A's drawing, just as the source hold shares A's.
    QCOMPARE(out.at(2)->drawing, out.at(1)->drawing);
    QVERIFY(out.at(0)->drawing != out.at(1)->drawing);
    // Links inside the layer follow the copy, links elsewhere go or stay.
    const QList<DrawingRef> kept{DrawingRef{copy->identifier(), cloneOfA->identifier}};
    // Of A's two clone links, only the one inside the layer survives, now naming the copy.
    QCOMPARE(out.at(1)->clones, kept);
    QCOMPARE(out.at(4)->original, (DrawingRef{copy->identifier(), a->identifier}));
    // The link to another layer's cell is kept as it was.
    QCOMPARE(out.at(5)->original, cloneOfOther->original);
    // The source is untouched.
    QCOMPARE(cells.at(1)->clones.size(), 2);
    QVERIFY(cells.at(3)->keyDrawing);
}

void TestStrokeLayer::liftingMakesAFloatingSelection_data()
{
    QTest::addColumn<QSize>("frameSize");
    QTest::addColumn<QRect>("strokes");
    QTest::addColumn<QSize>("preview");
    // Small previews are enlarged. 10x40 scaled by 2.5 gives 25x100.
    QTest::newRow("small is enlarged to 25") << QSize(200, 160) << QRect(50, 50, 10, 40) << QSize(25, 100);
    // Large previews shrink to fit the frame. 4000x1000 scaled by 0.48 gives 1920x480, keeping the
    // aspect ratio.
    QTest::newRow("large is fitted into the frame")
        << QSize(1920, 1080) << QRect(0, 0, 4000, 1000) << QSize(1920, 480);
    // 60x30 is neither enlarged nor shrunk.
    QTest::newRow("fits as it is") << QSize(200, 160) << QRect(30, 40, 60, 30) << QSize(60, 30);
}

void TestStrokeLayer::liftingMakesAFloatingSelection()
{
    QFETCH(QSize, frameSize);
    QFETCH(QRect, strokes);
    QFETCH(QSize, preview);

    StrokeLayer layer(QColor(0, 60, 200), frameSize, nullptr);
    layer.setOpacity(0.4);
    QVERIFY(layer.appendStroke(1, block(strokes)));
    // Cell 0 is written out through prepare() before lifting, so the drawing can be compared byte
    // for byte afterwards.
    const QByteArray before = [&] {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        prepare(out);
        out << *layer.strokeDrawing(0);
        return bytes;
    }();

    std::unique_ptr<Model::FloatingSelection> selection =
        layer.createNewFloatingSelection(1, rectPath(QRectF(strokes).adjusted(-5, -5, 5, 5)));
    QVERIFY(selection);
    // The bounding rect shrinks to the ink, not to the path.
    QCOMPARE(selection->boundingRect(), strokes);
    QCOMPARE(selection->opacity(), 0.4);
    // The transform's centre starts at the centre of the lifted ink.
    QCOMPARE(selection->transform().centre, QPointF(strokes.center()));
    const QImage image = selection->indexedImage();
    QCOMPARE(image.size(), preview);
    QCOMPARE(image.format(), QImage::Format_Indexed8);
    // The preview is indexed through the layer's table, so index 255 shows the layer colour fully
    // opaque.
    QCOMPARE(image.colorTable(), layer.colorTable());
    // The middle of the preview falls inside the solid block, which has coverage 255.
    QCOMPARE(int(image.constScanLine(preview.height() / 2)[preview.width() / 2]), 255);

    // Lifting copies; the drawing stays as it was.
    QByteArray after;
    QDataStream out(&after, QIODevice::WriteOnly);
    prepare(out);
    out << *layer.strokeDrawing(0);
    QCOMPARE(after, before);
}

void TestStrokeLayer::liftingNothingGivesNoSelection()
{
    StrokeLayer layer(Qt::black, FrameSize, nullptr);
    // An empty layer lifts nothing.
    QVERIFY(!layer.createNewFloatingSelection(1, rectPath(QRectF(0, 0, 100, 100))));
    layer.appendStroke(1, block(QRect(200, 60, 40, 40)));
    // The path (0,0)-(100,100) misses the block at (200,60).
    QVERIFY(!layer.createNewFloatingSelection(1, rectPath(QRectF(0, 0, 100, 100))));
    // Frames 0 and 2 lie outside the single cell, so even a path over the block lifts nothing.
    QVERIFY(!layer.createNewFloatingSelection(0, rectPath(QRectF(150, 0, 150, 120))));
    QVERIFY(!layer.createNewFloatingSelection(2, rectPath(QRectF(150, 0, 150, 120))));
    // Only the right frame, with a path over the block, gives a selection.
    QVERIFY(layer.createNewFloatingSelection(1, rectPath(QRectF(150, 0, 150, 120))));
}

QUILLMERE_TEST_MAIN(TestStrokeLayer)
#include "tst_strokelayer.moc"
