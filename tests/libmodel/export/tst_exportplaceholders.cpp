// A picture that checks but does not decode shows as a crossed-out
// placeholder; an export that would write it so says which cells first.
#include "TestSupport.h"

#include "ExportFixture.h"

#include "../files/SceneReaderFixtures.h"

#include "drawings/StoredStrokes.h"
#include "drawings/StrokeDrawing.h"
#include "files/Base64Decoder.h"
#include "files/DocumentStore.h"
#include "files/PayloadText.h"
#include "images/PictureCache.h"

#include <QScopeGuard>

#include <atomic>

using namespace ExportFixture;

namespace {

enum class Answer { Export, Cancel };

// What a scene file may hold: a PNG whose checksums hold over pixel data
// that is no deflate stream.
std::shared_ptr<Model::ImageDrawing> undecodablePicture()
{
    QByteArray const png = SceneFiles::streamedPng(FrameSize, true);
    QByteArray const crafted = png.left(4 + 8 + 25) + SceneFiles::pngChunk("IDAT", QByteArray(64, '\x5a'))
                               + SceneFiles::pngChunk("IEND", QByteArray());
    return std::make_shared<Model::ImageDrawing>(Model::PayloadText(crafted));
}

} // namespace

class TestExportPlaceholders : public QObject
{
    Q_OBJECT

private slots:
    void anExportOverAPlaceholderAsksFirst_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<int>("last");       // the last frame exported
        QTest::addColumn<QStringList>("cells"); // named in the question
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("strokes"); // the placeholder's: a damaged stroke drawing's, or a picture's
        QStringList const third{QStringLiteral("pictures, frame 3")};
        QTest::newRow("frames, cancel") << Kind::PngFrames << Answer::Cancel << 4 << third << QStringLiteral("shot") << false;
        QTest::newRow("frames, export") << Kind::PngFrames << Answer::Export << 4 << third << QStringLiteral("shot") << false;
        QTest::newRow("package, cancel")
            << Kind::PackageOfPngs << Answer::Cancel << 4 << third << QStringLiteral("shot.oca") << false;
        QTest::newRow("package, export")
            << Kind::PackageOfPngs << Answer::Export << 4 << third << QStringLiteral("shot.oca") << false;
        QTest::newRow("gif, cancel") << Kind::Gif << Answer::Cancel << 4 << third << QStringLiteral("shot.gif") << false;
        QTest::newRow("gif, export") << Kind::Gif << Answer::Export << 4 << third << QStringLiteral("shot.gif") << false;
        // Frames before the placeholder's cell: nothing to ask.
        QTest::newRow("frames before it") << Kind::PngFrames << Answer::Cancel << 2 << QStringList()
                                          << QStringLiteral("shot") << false;
        QTest::newRow("frames, a damaged stroke drawing, cancel")
            << Kind::PngFrames << Answer::Cancel << 4 << QStringList{QStringLiteral("ink, frame 3")}
            << QStringLiteral("shot") << true;
    }

    void anExportOverAPlaceholderAsksFirst()
    {
        QFETCH(Kind, kind);
        QFETCH(Answer, answer);
        QFETCH(int, last);
        QFETCH(QStringList, cells);
        QFETCH(QString, name);
        QFETCH(bool, strokes);
        ExportScene s;
        auto const layer = s.add(QStringLiteral("pictures"), QStringLiteral("ABC."));
        if (strokes) {
            auto ink = std::make_shared<Model::StrokeLayer>(QColor(0, 0, 255), FrameSize, nullptr);
            ink->setName(QStringLiteral("ink"));
            s.scene.addLayer(ink, 0);
            Fixture::build(*ink, QStringLiteral("ABC."));
            for (int frame : {1, 2})
                ink->layerItem(frame)->drawing = std::make_shared<Model::StrokeDrawing>(FrameSize);
            // A drawing as a damaged file holds it: its stream ends early.
            QByteArray const cut = QByteArray::fromBase64(SceneFiles::emptyStrokes).chopped(8);
            auto damaged = std::make_shared<Model::StrokeDrawing>(FrameSize);
            damaged->setStored(std::make_shared<Model::StoredStrokes>(Model::PayloadText(cut), FrameSize));
            QVERIFY(damaged->isDamaged());
            ink->layerItem(3)->drawing = damaged;
            ink->layerItem(4)->drawing = damaged;
        } else {
            // Shown by its cell and the hold after it: named once.
            layer->layerItem(3)->drawing = undecodablePicture();
            layer->layerItem(4)->drawing = layer->layerItem(3)->drawing;
        }
        s.range(1, last);

        QStringList questions;
        Model::Prompter::setHandler([&](Model::Prompter::Request const& request) {
            questions << request.text;
            Model::Prompter::Reply reply;
            reply.result = answer == Answer::Export ? QMessageBox::Ok : QMessageBox::Cancel;
            reply.button = QMessageBox::Ok;
            return reply;
        });
        auto const restore = qScopeGuard([] { Model::Prompter::setHandler({}); });
        QTemporaryDir dir;
        exportAs(kind, s.scene, dir.path(), name, Model::ExportSettings::RangeOnly);

        if (cells.isEmpty()) {
            QCOMPARE(questions, QStringList());
            QVERIFY(!listing(dir.path()).isEmpty());
            return;
        }
        QCOMPARE(questions, QStringList{QStringLiteral("Some pictures of this export cannot be shown: they would "
                                                       "be exported as crossed-out placeholders.\n%1\n\nExport all "
                                                       "the same?")
                                            .arg(cells.join(QLatin1Char('\n')))});
        if (answer == Answer::Cancel)
            QCOMPARE(listing(dir.path()), QStringList());
        else
            QVERIFY(!listing(dir.path()).isEmpty());
    }

    // More pictures than the PictureCache keeps, as a file keeps them: those
    // decoded ahead of the export are those it finds there, and it decodes
    // each of the others once. Decoding all ahead pushed the first out before
    // the export came to them: every picture was decoded twice.
    void noPictureOfALongSceneIsDecodedTwice()
    {
        ExportScene s;
        QString const pattern = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX");
        auto const layer = s.add(QStringLiteral("pictures"), pattern);
        QSize const size(64, 48);
        QByteArray const text = SceneFiles::streamedPng(size, true).toBase64();
        auto const store = Model::DocumentStore::fromBytes(text.repeated(pattern.size()));
        for (int frame = 1; frame <= pattern.size(); ++frame) {
            auto picture = std::make_shared<Model::ImageDrawing>(
                Model::PayloadText(store, (frame - 1) * text.size(), text.size()));
            QCOMPARE(picture->checkPayload().outcome, Model::ImageDrawing::Check::Read);
            layer->layerItem(frame)->drawing = std::move(picture);
        }
        qint64 const budget = Model::PictureCache::budget();
        auto const restore = qScopeGuard([budget] {
            Model::PictureCache::setBudget(budget);
            Model::PayloadText::setDecodeForTesting({});
        });
        // Room for a third of them.
        Model::PictureCache::setBudget(qint64(size.width()) * size.height() * 4 * pattern.size() / 3);
        std::atomic<int> decodes{0};
        Model::PayloadText::setDecodeForTesting([&decodes](char const* text, qsizetype size, QByteArray* bytes) {
            ++decodes;
            return Model::Base64Decoder::decode(text, size, bytes);
        });

        QTemporaryDir dir;
        exportAs(Kind::PngFrames, s.scene, dir.path(), QStringLiteral("shot"));

        QCOMPARE(listing(dir.path()).size(), pattern.size());
        // A worker and the thread that waits for it may both decode one.
        QVERIFY2(decodes.load() <= pattern.size() + pattern.size() / 8, qPrintable(QString::number(decodes.load())));
    }
};

QUILLMERE_TEST_MAIN(TestExportPlaceholders)
#include "tst_exportplaceholders.moc"
