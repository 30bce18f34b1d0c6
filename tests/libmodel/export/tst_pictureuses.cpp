// An export decodes the pictures it shows once for itself and lets them go:
// kept in the decoded pictures' cache, a long export's pictures pushed out
// what the window shows and filled it for nothing. A picture it shows again
// stays there for the images after it, one the cache held before the export
// is used from there and stays, and none is decoded twice.
#include "TestSupport.h"

#include "ExportFixture.h"

#include "../files/SceneReaderFixtures.h"

#include "export/ExposureSheetExporter.h"
#include "export/FrameExporter.h"
#include "export/MovieExporter.h"
#include "files/Base64Decoder.h"
#include "files/DocumentStore.h"
#include "files/PayloadText.h"
#include "images/PictureCache.h"

#include <QHash>
#include <QScopeGuard>

#include <atomic>

using namespace ExportFixture;

namespace {

// Straight through the exporter: the scene's own export lets the caches go
// after it (SpareMemory), which would hide what the export kept there.
void exportDirectly(Kind kind, Model::Scene& scene, QString const& folder)
{
    QProgressDialog progress;
    if (kind == Kind::PngFrames) {
        Model::ExportFramesSettings settings;
        settings.name = QStringLiteral("shot");
        settings.exportDir = folder;
        settings.combineLayers = true;
        Model::FrameExporter(scene, settings, progress).run();
    } else if (kind == Kind::Mp4) {
        Model::ExportVideoSettings settings;
        settings.name = QStringLiteral("shot.mp4");
        settings.exportDir = folder;
        settings.videoFormat = Model::ExportVideoSettings::MP4;
        Model::MovieExporter(scene, progress).exportVideo(settings);
    } else {
        Model::ExportExposureSheetSettings settings;
        settings.name = QStringLiteral("shot.oca");
        settings.exportDir = folder;
        Model::ExposureSheetExporter(scene, settings, progress).run();
    }
}

} // namespace

class TestPictureUses : public QObject
{
    Q_OBJECT

private slots:
    void picturesShownOnceAreNotKept_data();
    void picturesShownOnceAreNotKept();
};

void TestPictureUses::picturesShownOnceAreNotKept_data()
{
    QTest::addColumn<Kind>("kind");
    // Whether the held picture is kept: a package writes each drawing once.
    QTest::addColumn<bool>("heldKept");

    QTest::newRow("png frames") << Kind::PngFrames << true;
    QTest::newRow("mp4") << Kind::Mp4 << true;
    QTest::newRow("package") << Kind::PackageOfPngs << false;
}

void TestPictureUses::picturesShownOnceAreNotKept()
{
    QFETCH(Kind, kind);
    QFETCH(bool, heldKept);

    // A, B and D are shown by one frame each, C by three. Each is kept
    // encoded, as a scene's file keeps it.
    ExportScene s;
    QString const pattern = QStringLiteral("ABC..D");
    auto const layer = s.add(QStringLiteral("pictures"), pattern);
    QByteArray const text = SceneFiles::streamedPng(FrameSize, true).toBase64();
    auto const store = Model::DocumentStore::fromBytes(text.repeated(4));
    QHash<QChar, std::shared_ptr<Model::ImageDrawing>> pictures;
    std::shared_ptr<Model::ImageDrawing> shown;
    for (int frame = 1; frame <= pattern.size(); ++frame) {
        QChar const letter = pattern.at(frame - 1);
        if (letter != QLatin1Char('.')) {
            shown = std::make_shared<Model::ImageDrawing>(
                Model::PayloadText(store, pictures.size() * text.size(), text.size()));
            QCOMPARE(shown->checkPayload().outcome, Model::ImageDrawing::Check::Read);
            pictures.insert(letter, shown);
        }
        layer->layerItem(frame)->drawing = shown;
    }
    auto const cached = [&pictures](char letter) {
        return !Model::PictureCache::find(pictures.value(QLatin1Char(letter))->pictureSource().key()).isNull();
    };

    auto const restore = qScopeGuard([] { Model::PayloadText::setDecodeForTesting({}); });
    // B is on screen. D was shown once and let go: it is known to decode,
    // and the export does not decode it ahead (A and C it does).
    QVERIFY(!pictures.value(QLatin1Char('B'))->image().isNull());
    QVERIFY(!pictures.value(QLatin1Char('D'))->image().isNull());
    Model::PictureCache::remove(pictures.value(QLatin1Char('D'))->pictureSource().key());
    QVERIFY(cached('B'));
    std::atomic<int> decodes{0};
    Model::PayloadText::setDecodeForTesting([&decodes](char const* text, qsizetype size, QByteArray* bytes) {
        ++decodes;
        return Model::Base64Decoder::decode(text, size, bytes);
    });

    QTemporaryDir dir;
    exportDirectly(kind, s.scene, dir.path());

    QVERIFY(!listing(dir.path()).isEmpty());
    QCOMPARE(decodes.load(), 3);
    QVERIFY(cached('B'));
    QVERIFY(!cached('A'));
    QVERIFY(!cached('D'));
    QCOMPARE(cached('C'), heldKept);
}

QUILLMERE_TEST_MAIN(TestPictureUses)
#include "tst_pictureuses.moc"
