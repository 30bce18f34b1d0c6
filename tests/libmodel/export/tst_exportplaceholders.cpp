// A picture that checks but does not decode shows as a crossed-out
// placeholder; an export that would write it so says which cells first.
#include "TestSupport.h"

#include "ExportFixture.h"

#include "../files/SceneReaderFixtures.h"

#include "files/PayloadText.h"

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
        QStringList const third{QStringLiteral("pictures, frame 3")};
        QTest::newRow("frames, cancel") << Kind::PngFrames << Answer::Cancel << 4 << third << QStringLiteral("shot");
        QTest::newRow("frames, export") << Kind::PngFrames << Answer::Export << 4 << third << QStringLiteral("shot");
        QTest::newRow("package, cancel")
            << Kind::PackageOfPngs << Answer::Cancel << 4 << third << QStringLiteral("shot.oca");
        QTest::newRow("package, export")
            << Kind::PackageOfPngs << Answer::Export << 4 << third << QStringLiteral("shot.oca");
        QTest::newRow("gif, cancel") << Kind::Gif << Answer::Cancel << 4 << third << QStringLiteral("shot.gif");
        QTest::newRow("gif, export") << Kind::Gif << Answer::Export << 4 << third << QStringLiteral("shot.gif");
        // Frames before the placeholder's cell: nothing to ask.
        QTest::newRow("frames before it") << Kind::PngFrames << Answer::Cancel << 2 << QStringList()
                                          << QStringLiteral("shot");
    }

    void anExportOverAPlaceholderAsksFirst()
    {
        QFETCH(Kind, kind);
        QFETCH(Answer, answer);
        QFETCH(int, last);
        QFETCH(QStringList, cells);
        QFETCH(QString, name);
        ExportScene s;
        auto const layer = s.add(QStringLiteral("pictures"), QStringLiteral("ABC."));
        // Shown by its cell and the hold after it: named once.
        layer->layerItem(3)->drawing = undecodablePicture();
        layer->layerItem(4)->drawing = layer->layerItem(3)->drawing;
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
};

QUILLMERE_TEST_MAIN(TestExportPlaceholders)
#include "tst_exportplaceholders.moc"
