// A picture shrunk to a level from the whole one a cache holds, in each
// format a decoded picture comes in: the pixels converting it whole and
// shrinking that gave, with no block of memory the size of a whole converted
// copy taken meanwhile.
#include "TestSupport.h"

#include "drawings/PictureSource.h"
#include "rendering/AreaReduction.h"
#include "rendering/LayerPicture.h"

#include <QPainter>
#include <QRandomGenerator>

#include <atomic>
#include <cstdlib>

namespace {

// The largest block of memory allocated while watched, on any thread.
std::atomic<bool> watching{false};
std::atomic<size_t> largest{0};

void note(size_t size)
{
    if (!watching.load(std::memory_order_relaxed))
        return;
    size_t seen = largest.load();
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define QUILLMERE_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLMERE_SANITIZED_ALLOCATOR 1
#endif
#endif

} // namespace

#ifdef QUILLMERE_SANITIZED_ALLOCATOR
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
namespace {
void hookAllocations()
{
    __sanitizer_install_malloc_and_free_hooks([](const volatile void*, size_t size) { note(size); },
                                              nullptr);
}
} // namespace
#else
// Pixels come from malloc (QImage's own, and the picture buffers'): the
// process's allocations pass through here on their way to the C library.
extern "C" void* __libc_malloc(size_t);
extern "C" void* malloc(size_t size)
{
    note(size);
    return __libc_malloc(size);
}
namespace {
void hookAllocations() {}
} // namespace
#endif

namespace {

QSize const PictureSize(257, 163);

QImage picture(QImage::Format format)
{
    QRandomGenerator random(quint32(format) * 7919u);
    QImage argb(PictureSize, QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        auto* const line = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // Some blank and some solid pixels, as pictures have.
            int const alpha = x % 7 == 0 ? 0 : x % 5 == 0 ? 255 : int(random.bounded(256));
            line[x] = qRgba(int(random.bounded(256)), int(random.bounded(256)),
                            int(random.bounded(256)), alpha);
        }
    }
    if (format != QImage::Format_Indexed8)
        return argb.convertToFormat(format);
    QImage indexed(PictureSize, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table.append(argb.pixel(i % argb.width(), i / argb.width()));
    indexed.setColorTable(table);
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x)
            indexed.scanLine(y)[x] = uchar(random.bounded(256));
    return indexed;
}

// What the layer picture shows, at its level's size.
QImage shown(Model::LayerPicture const& layerPicture, QSize const& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    layerPicture.paint(&painter, image.rect());
    return image;
}

} // namespace

class TestLayerPicture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { hookAllocations(); }

    void reducedFromTheWholePictureWithoutCopyingIt_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<int>("level");
        struct Named
        {
            QImage::Format format;
            char const* name;
        };
        for (Named const named : {Named{QImage::Format_ARGB32, "with alpha"},
                                  Named{QImage::Format_ARGB32_Premultiplied, "premultiplied"},
                                  Named{QImage::Format_RGB32, "opaque"},
                                  Named{QImage::Format_Grayscale8, "grey"},
                                  Named{QImage::Format_Indexed8, "palette"},
                                  Named{QImage::Format_Mono, "two colours"}})
            for (int const level : {2, 3, 4})
                QTest::addRow("%s, level %d", named.name, level) << named.format << level;
    }

    void reducedFromTheWholePictureWithoutCopyingIt()
    {
        QFETCH(QImage::Format, format);
        QFETCH(int, level);
        QImage const whole = picture(format);
        QImage const expected = Model::AreaReduction::reduce(
            whole.convertToFormat(QImage::Format_ARGB32_Premultiplied), level);
        Model::PictureSource const source = Model::PictureSource::fromImage(whole, 1);

        largest = 0;
        watching = true;
        Model::LayerPicture const reduced = Model::LayerPicture::ofPicture(source, PictureSize, level);
        watching = false;

        QCOMPARE(shown(reduced, expected.size()), expected);
        qsizetype const copy = qsizetype(PictureSize.width()) * PictureSize.height() * 4;
        QVERIFY2(qsizetype(largest.load()) < copy,
                 qPrintable(QStringLiteral("a block of %1 bytes, a whole copy being %2")
                                .arg(largest.load())
                                .arg(copy)));
    }
};

QUILLMERE_TEST_MAIN(TestLayerPicture)

#include "tst_layerpicture.moc"
