// Shrinking by a level against the plain definition: each pixel the rounded
// mean of its block, pixels past the edge counting as blank; over odd sizes,
// so that blocks at the edges and the fast path's leftovers are reached; and
// stored coverage decoded straight to a level, part by part.
#include "TestSupport.h"

#include "images/RleImage.h"
#include "rendering/AreaReduction.h"

#include <QRandomGenerator>

namespace {

// Fills an image of the given format with pixels from a generator seeded with seed, so the same
// arguments always give the same picture and a failing row can be run again as it was.
QImage noise(QSize const& size, QImage::Format format, quint32 seed)
{
    QImage image(size, format);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        uchar* const line = image.scanLine(y);
        if (format == QImage::Format_Alpha8) {
            for (int x = 0; x < size.width(); ++x)
                line[x] = uchar(random.bounded(256));
            continue;
        }
        // RGB32 and premultiplied ARGB32 both hold four bytes a pixel, so each line is read as
        // 32-bit words.
        auto* const pixels = reinterpret_cast<quint32*>(line);
        if (format == QImage::Format_RGB32) {
            // Whatever lies in the unused byte, the picture is opaque.
            for (int x = 0; x < size.width(); ++x)
                pixels[x] = random.generate();
            continue;
        }
        for (int x = 0; x < size.width(); ++x) {
            // Premultiplied: no channel above its alpha; some blank and some
            // solid pixels as drawings have.
            quint32 const alpha = x % 7 == 0 ? 0 : x % 5 == 0 ? 255 : random.bounded(256);
            // Alpha goes in the top byte, and each colour channel is drawn from 0 to alpha, so the
            // pixel keeps the premultiplied rule; at x 0, 7, 14 alpha is 0 and the whole pixel is
            // 0.
            quint32 pixel = alpha << 24;
            for (int shift = 0; shift < 24; shift += 8)
                pixel |= quint32(random.bounded(alpha + 1)) << shift;
            pixels[x] = pixel;
        }
    }
    return image;
}

// The reference: each output pixel is the rounded mean of its level by level block, taken channel
// by channel. Pixels past the edge add nothing to the sum while the divisor stays the full block
// area, so they count as blank.
QImage plainMean(QImage image, int level)
{
    // After conversion the unused byte reads as 255, so the expected pixels of an opaque picture
    // are fully opaque.
    if (image.format() == QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    bool const coverage = image.format() == QImage::Format_Alpha8;
    int const channels = coverage ? 1 : 4;
    // Rounds up so partial blocks at the edges still give a pixel: 37 by 23 halved gives 19 by 12.
    QSize const size((image.width() + level - 1) / level, (image.height() + level - 1) / level);
    QImage out(size, image.format());
    int const area = level * level;
    for (int by = 0; by < size.height(); ++by) {
        for (int bx = 0; bx < size.width(); ++bx) {
            quint32 pixel = 0;
            for (int c = 0; c < channels; ++c) {
                int sum = 0;
                // Clamped to the image, so only pixels inside are summed.
                for (int y = by * level; y < std::min(image.height(), (by + 1) * level); ++y)
                    for (int x = bx * level; x < std::min(image.width(), (bx + 1) * level); ++x) {
                        uchar const* const line = image.constScanLine(y);
                        sum += coverage ? line[x]
                                        : (reinterpret_cast<quint32 const*>(line)[x] >> (8 * c)) & 0xff;
                    }
                // Adding half the area rounds halves up: at level 2, a sum of 6 gives (6 + 2) / 4
                // = 2.
                pixel |= quint32((sum + area / 2) / area) << (8 * c);
            }
            if (coverage)
                out.scanLine(by)[bx] = uchar(pixel);
            else
                reinterpret_cast<quint32*>(out.scanLine(by))[bx] = pixel;
        }
    }
    return out;
}

} // namespace

class TestAreaReduction : public QObject
{
    Q_OBJECT

private slots:
    void eachPixelIsItsBlocksRoundedMean_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("level");
        QTest::addColumn<QImage::Format>("format");
        // Each format gets every size: even and odd, smaller than one step, and level 256, where
        // 300 by 260 gives 2 by 2 from blocks mostly past the edge.
        for (QImage::Format const format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32,
                                             QImage::Format_Alpha8}) {
            char const* const kind = format == QImage::Format_Alpha8 ? "coverage"
                                     : format == QImage::Format_RGB32 ? "opaque" : "colour";
            QTest::addRow("%s, halved, even", kind) << QSize(64, 32) << 2 << format;
            QTest::addRow("%s, halved, odd both ways", kind) << QSize(37, 23) << 2 << format;
            QTest::addRow("%s, halved, narrower than a step", kind) << QSize(5, 3) << 2 << format;
            QTest::addRow("%s, a third", kind) << QSize(31, 17) << 3 << format;
            QTest::addRow("%s, an eighth", kind) << QSize(70, 41) << 8 << format;
            QTest::addRow("%s, largest level", kind) << QSize(300, 260) << 256 << format;
        }
    }

    void eachPixelIsItsBlocksRoundedMean()
    {
        QFETCH(QSize, size);
        QFETCH(int, level);
        QFETCH(QImage::Format, format);
        // The seed depends on width and level, so rows of one format see different noise.
        QImage const image = noise(size, format, quint32(size.width() * 1000 + level));
        QCOMPARE(Model::AreaReduction::reduce(image, level), plainMean(image, level));
    }

    // Coverage as drawings have it: blank rows and stretches between runs.
    void storedCoverageDecodesStraightToTheLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QRect>("area");
        QTest::newRow("the whole, halved") << 2 << QRect(0, 0, 97, 61);
        QTest::newRow("a part, a third, its right and bottom past the drawing")
            << 3 << QRect(9, 6, 200, 200);
        QTest::newRow("a part within, an eighth") << 8 << QRect(16, 8, 45, 29);
        QTest::newRow("rows with nothing at the part's end") << 4 << QRect(0, 40, 97, 21);
    }

    void storedCoverageDecodesStraightToTheLevel()
    {
        QFETCH(int, level);
        QFETCH(QRect, area);
        // Noise first, then blanked below: rows 7 to 10 of every 11 and a diagonal of five-pixel
        // stripes, so some rows are empty and runs have gaps.
        QImage coverage = noise(QSize(97, 61), QImage::Format_Alpha8, 7);
        for (int y = 0; y < coverage.height(); ++y) {
            uchar* const line = coverage.scanLine(y);
            for (int x = 0; x < coverage.width(); ++x) {
                if (y % 11 > 6 || (x / 5 + y) % 3 == 0)
                    line[x] = 0;
            }
        }
        Model::RleImage const stored(coverage);
        // The part is clipped to the drawing: (9, 6, 200, 200) becomes 88 by 55 from (9, 6), which
        // a third shrinks to 30 by 19.
        QRect const part = area & coverage.rect();
        // The decoder reads the stored runs of the part straight to the level, and it must match
        // the mean of a plain copy of that part.
        QImage const reduced = Model::AreaReduction::reduceRuns(
            part.size(), level,
            [&](Model::AreaReduction::Run const& run) { return stored.walkRuns(part, run); });
        QCOMPARE(reduced, plainMean(coverage.copy(part), level));
    }
};

QUILLMERE_TEST_MAIN(TestAreaReduction)

#include "tst_areareduction.moc"
