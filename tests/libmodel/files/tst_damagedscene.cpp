// Damaged and hostile scene files: each refused with a message placed where
// the fault is, or read within bounds of what the program itself writes,
// instead of crashing, hanging or taking memory without bound.
#include "TestSupport.h"

#include "SceneReaderFixtures.h"

#include "files/Base64Decoder.h"
#include "files/PayloadText.h"
#include "rendering/LayerPictureCache.h"
#include "drawings/ImageDrawing.h"
#include "images/PictureCache.h"
#include "images/PictureFaults.h"
#include "rendering/OffscreenRenderer.h"
#include "tools/PenTool.h"

#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>

#include <atomic>
#include <climits>
#include <new>
#include <thread>

using namespace SceneFiles;

namespace {

// The stream form of a 64 x 48 stroke drawing holding one bitmap stroke of
// 4 x 4 pixels whose run-length image is damaged: its first run passes the
// end of the row.
QByteArray damagedBitmapStrokes()
{
    QImage image(4, 4, QImage::Format_Alpha8);
    image.fill(0x7f);
    Model::StrokeDrawing drawing(QSize(64, 48));
    drawing.appendStroke(std::make_unique<Model::BitmapStroke>(image, QRect(0, 0, 4, 4)));
    QByteArray bytes = strokeBytes(drawing);
    qsizetype const run = bytes.indexOf(QByteArray("\x03\x04\x7f\x7f\x7f\x7f\x06", 7));
    if (run >= 0)
        bytes[run + 1] = 9;
    return bytes;
}

// The stream form of a 64 x 48 stroke drawing whose one stroke is of a kind
// this version does not know, followed by data of its own; inside a group of
// strokes when grouped.
QByteArray unknownKindStrokes(qint32 kind, bool grouped = false)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    out << QSize(64, 48) << qint64(1);
    if (grouped)
        out << qint32(1) << qint64(1); // a compound stroke of one child
    out << kind << qint32(-1) << qint32(-1) << qint32(-1);
    return bytes;
}

// Where Qt's XML reader, reading the whole document, stands when it finds
// the document malformed (payload < 0) or at the end tag of the given
// payload element (strokes, image, originalAudioData; counted from 0).
QString positionInDocument(QByteArray const& document, int payload)
{
    QXmlStreamReader xml(document);
    int seen = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        bool const isPayload = xml.name() == QLatin1String("strokes") || xml.name() == QLatin1String("image")
                               || xml.name() == QLatin1String("originalAudioData");
        if (xml.isEndElement() && isPayload && ++seen == payload)
            break;
    }
    return QStringLiteral("Line %1, column %2").arg(xml.lineNumber()).arg(xml.columnNumber());
}

} // namespace

class TestDamagedScene : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void damagedFilesAreRefusedWithAMessage_data();
    void damagedFilesAreRefusedWithAMessage();
    void truncatedSavedScenesAreRefused_data();
    void truncatedSavedScenesAreRefused();
    void errorsArePlacedWhereTheyAreInTheFile_data();
    void errorsArePlacedWhereTheyAreInTheFile();
    void aByteThatIsNoUtf8IsPlacedWhereItStands_data();
    void aByteThatIsNoUtf8IsPlacedWhereItStands();
    void layerNumbersStayInTheRangeTheProgramCounts_data();
    void layerNumbersStayInTheRangeTheProgramCounts();
    void cellsAndNotesAreBoundedByTheMostFrames_data();
    void cellsAndNotesAreBoundedByTheMostFrames();
    void hugeFileEndsAtItsFirstInvalidByte_data();
    void hugeFileEndsAtItsFirstInvalidByte();
    void progressMovesThroughALayerOfManyCells_data();
    void progressMovesThroughALayerOfManyCells();
    void aPayloadTooLargeForTheMemoryLeftRefusesTheFile_data();
    void aPayloadTooLargeForTheMemoryLeftRefusesTheFile();
    void aFileCutWhileItIsReadIsRefused_data();
    void aFileCutWhileItIsReadIsRefused();
    void aPictureThatChecksButDoesNotDecodeIsKeptAsRead();
    void layerNamesAreBoundedByTheRenameField_data();
    void layerNamesAreBoundedByTheRenameField();

private:
    QObject m_toolOwner;
    Model::PenTool* m_pen = nullptr;
};

void TestDamagedScene::initTestCase()
{
    QVERIFY(Model::OffscreenRenderer::instance()->initialize(QSize(64, 48)));
    m_pen = new Model::PenTool(Model::Tool::Marker, &m_toolOwner);
    m_pen->setSizeRangePercent(3.0, 6.0);
}

void TestDamagedScene::damagedFilesAreRefusedWithAMessage_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("message"); // a part of the message, or empty for Qt's own

    auto const strokes = [](QString const& payload) {
        return document(QString(), strokeLayer(QStringLiteral("L"), 0,
                                               QStringLiteral("<drawing type=\"original\"><strokes>%1</strokes></drawing>")
                                                   .arg(payload)));
    };
    auto const picture = [](QString const& payload) {
        return document(QString(), QStringLiteral("<layer type=\"reference\"><drawing type=\"original\">"
                                                  "<image>%1</image></drawing></layer>")
                                       .arg(payload));
    };
    auto const notes = [](QString const& payload) {
        return document(QString(), QStringLiteral("<layer type=\"annotation\"><image>%1</image></layer>").arg(payload));
    };
    auto const sound = [](QString const& offset, QString const& data) {
        return document(QString(), QStringLiteral("<layer type=\"audio\"><offsetFrames>%1</offsetFrames>"
                                                  "<originalAudioData>%2</originalAudioData></layer>")
                                       .arg(offset, data));
    };
    auto const sized = [](QString const& width, QString const& height) {
        return QStringLiteral("<kw version=\"0.4\"><scene frameWidth=\"%1\" frameHeight=\"%2\"><layers/></scene></kw>")
            .arg(width, height)
            .toUtf8();
    };
    auto const offPegs = [](QString const& attributes) {
        return document(QString(), strokeLayer(QStringLiteral("L"), 0,
                                               QStringLiteral("<drawing %1 type=\"original\"/>").arg(attributes)));
    };

    // XML itself.
    QTest::newRow("empty file") << QByteArray() << QString();
    QTest::newRow("not XML") << QByteArray("a scene, honestly") << QString();
    QTest::newRow("cut inside a tag") << document(QString(), strokeLayer(QStringLiteral("L"), 3)).left(150)
                                      << QString();
    QTest::newRow("root never closed")
        << QByteArray("<kw version=\"0.4\"><scene frameWidth=\"64\" frameHeight=\"48\"><layers/></scene>")
        << QString();
    QTest::newRow("tags crossed") << QByteArray("<kw version=\"0.4\"><scene><layers></scene></layers></kw>")
                                  << QString();
    QTest::newRow("text element with children")
        << document(QString(), strokeLayer(QStringLiteral("L"), 1, QStringLiteral("<opacity><b/></opacity>")))
        << QString();
    QTest::newRow("undeclared entity")
        << document(QString(), strokeLayer(QStringLiteral("&nothing;"), 1)) << QString();
    QByteArray bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE kw [\n<!ENTITY a \"aaaaaaaaaa\">\n";
    for (char c = 'b'; c <= 'j'; ++c)
        bomb += QStringLiteral("<!ENTITY %1 \"%2\">\n")
                    .arg(QChar(c), QStringLiteral("&%1;").arg(QChar(c - 1)).repeated(10))
                    .toLatin1();
    bomb += "]>\n<kw version=\"0.4\"><scene><layers><layer type=\"stroke\" name=\"&j;\"/></layers></scene></kw>";
    QTest::newRow("entity expansion bomb") << bomb << QString();
    // One entity of a few thousand characters, used a hundred thousand times
    // in a file of a few hundred kilobytes, would expand to a gigabyte.
    QString const entityDeclared = QStringLiteral("<!DOCTYPE kw [<!ENTITY e \"%1\">]>\n");
    QString const entityMessage = QStringLiteral("The file declares entities, which scene files never use");
    QTest::newRow("declared entity in use")
        << QByteArray(document(QString(), strokeLayer(QStringLiteral("&e;&e;&e;"), 1))
                          .replace("<!DOCTYPE kw>\n", entityDeclared.arg(QString(4000, QLatin1Char('x'))).toUtf8()))
        << entityMessage;
    QTest::newRow("declared entity unused")
        << QByteArray(document(QString(), strokeLayer(QStringLiteral("L"), 1))
                          .replace("<!DOCTYPE kw>\n", entityDeclared.arg(QStringLiteral("x")).toUtf8()))
        << entityMessage;

    // Payloads that are no base64.
    QTest::newRow("strokes not base64") << strokes(QStringLiteral("!!!!")) << QStringLiteral("Invalid base64 data in strokes");
    QTest::newRow("strokes with bad padding") << strokes(QStringLiteral("AAA=A")) << QStringLiteral("Invalid base64 data in strokes");
    QTest::newRow("picture not base64") << picture(QStringLiteral("AA*A")) << QStringLiteral("Invalid base64 data in image");
    QTest::newRow("notes not base64") << notes(QStringLiteral("\u00e9t\u00e9")) << QStringLiteral("Invalid base64 data in image");
    QTest::newRow("sound not base64") << sound(QStringLiteral("0"), QStringLiteral("RIFF?"))
                                      << QStringLiteral("Invalid base64 data in originalAudioData");

    // Payloads whose stream form is damaged.
    QTest::newRow("strokes cut short") << strokes(QStringLiteral("AAAA")) << QStringLiteral("Damaged strokes data");
    QTest::newRow("strokes of no size")
        << strokes(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAP4AAAAAAAAAAAAAAAAAAAD+AAAAAAAAAAAAAAAAAAAA/gAAA/////w=="))
        << QStringLiteral("Damaged strokes data");
    QTest::newRow("strokes of an absurd size")
        << strokes(QStringLiteral("AA9CQAAPQkAAAAAAAAAAAAAAAAAAAAAAP4AAAAAAAAAAAAAAAAAAAD+AAAAAAAAAAAAAAAAAAAA/gAAA/////w=="))
        << QStringLiteral("Damaged strokes data");
    QTest::newRow("strokes with an absurd count") << strokes(QStringLiteral("AAAAQAAAADBAAAAAAAAAAA=="))
                                                  << QStringLiteral("Damaged strokes data");
    QTest::newRow("strokes beyond what a drawing holds")
        << strokes(QString::fromLatin1(StrokeFixtures::dotDrawing(QSize(64, 48),
                                                                  Model::StrokeDrawing::maximumStrokes + 1,
                                                                  1, false, false)
                                           .toBase64()))
        << QStringLiteral("Damaged strokes data");
    QTest::newRow("picture without its image") << picture(QStringLiteral("AAAAAQ==")) << QStringLiteral("Damaged image data");
    QTest::newRow("picture of an absurd size")
        << picture(QStringLiteral("AAAAAYlQTkcNChoKAAAADUlIRFIAAYagAAGGoAgGAAAAqFILyAAAAABJRU5ErkJggg=="))
        << QStringLiteral("The picture is too large: 100000 x 100000 pixels, where a picture may take "
                          "at most 256 MB, as much as a frame of 8192 x 8192");
    QTest::newRow("picture a pixel wider than the largest frame")
        << picture(QString::fromLatin1(streamedPng(QSize(8193, 8192), false).toBase64()))
        << QStringLiteral("The picture is too large: 8193 x 8192 pixels, where a picture may take "
                          "at most 256 MB, as much as a frame of 8192 x 8192");
    QTest::newRow("picture cut short")
        << picture(QString::fromLatin1(streamedPng(QSize(16, 16), true).chopped(40).toBase64()))
        << QStringLiteral("Damaged image data");
    // A checksum that does not hold is damage, in whichever chunk: also in
    // one that decoders skip when it is damaged.
    QByteArray const png = streamedPng(QSize(16, 16), true);
    qsizetype const endChunk = png.size() - 12;
    QByteArray dataSumWrong = png;
    dataSumWrong[endChunk - 1] = char(dataSumWrong[endChunk - 1] ^ 1);
    QByteArray noteSumWrong = png;
    noteSumWrong.insert(endChunk, pngChunk("tEXt", QByteArray("Comment\0walk cycle", 18)));
    noteSumWrong[noteSumWrong.size() - 13] = char(noteSumWrong[noteSumWrong.size() - 13] ^ 1);
    QTest::newRow("picture whose pixel data's checksum is wrong")
        << picture(QString::fromLatin1(dataSumWrong.toBase64())) << QStringLiteral("Damaged image data");
    // Decoders would skip it: which chunk is damaged is told.
    QTest::newRow("picture whose text chunk's checksum is wrong")
        << picture(QString::fromLatin1(noteSumWrong.toBase64()))
        << QStringLiteral("Damaged image data: the checksum of its tEXt chunk does not hold");
    QTest::newRow("picture without its end chunk")
        << picture(QString::fromLatin1(png.chopped(12).toBase64())) << QStringLiteral("Damaged image data");
    QTest::newRow("notes of an absurd size") << notes(QStringLiteral("AAGGoAABhqAAAAABCg=="))
                                             << QStringLiteral("Damaged annotation image data");
    QTest::newRow("notes cut short") << notes(QStringLiteral("AAAAAgAAAAEAAAAFAwL/"))
                                     << QStringLiteral("Damaged annotation image data");
    QTest::newRow("notes running past their row") << notes(QStringLiteral("AAAAAgAAAAEAAAAFAwn/gAo="))
                                                  << QStringLiteral("Damaged annotation image data");
    QTest::newRow("notes of three bytes") << notes(QStringLiteral("AAAA")) << QStringLiteral("Damaged annotation image data");
    // Thirteen bytes that would decode to a quarter of a gigabyte; notes are
    // never larger than the sheet makes them (1024 x 128 at most).
    QTest::newRow("notes of 16384 x 16384") << notes(QStringLiteral("AABAAAAAQAAAAAABCg=="))
                                            << QStringLiteral("Damaged annotation image data");
    QTest::newRow("notes a pixel wider than the sheet makes them")
        << notes(QStringLiteral("AAAEAQAAADgAAAABCg==")) << QStringLiteral("Damaged annotation image data");
    QTest::newRow("notes a pixel taller than the sheet makes them")
        << notes(QStringLiteral("AAAAAQAAAIEAAAABCg==")) << QStringLiteral("Damaged annotation image data");
    // Thirteen bytes each that decode to a whole image of the sheet's
    // largest size.
    QTest::newRow("notes decoding to more than 256 MB")
        << notes(QStringLiteral("AAAEAAAAAIAAAAABCg==</image><image>").repeated(2048) + QStringLiteral("AAAEAAAAAIAAAAABCg=="))
        << QStringLiteral("The notes take more than 256 MB");
    // A header's rate of 2^31 - 1 overflowed the bytes per second of the
    // sound's timing.
    QTest::newRow("sound at a rate no sound device plays")
        << sound(QStringLiteral("0"), QString::fromLatin1(SoundFixtures::wav16(INT_MAX, 2, 4096, [](int f, int) {
                                                             return qint16(f * 8);
                                                         }).toBase64()))
        << QStringLiteral("Damaged sound data");
    QTest::newRow("sound that is no sound file")
        << sound(QStringLiteral("0"), QString::fromLatin1(QByteArray("Not a sound at all.").toBase64()))
        << QStringLiteral("Damaged sound data");
    QTest::newRow("sound that is a playlist")
        << sound(QStringLiteral("0"),
                 QString::fromLatin1(QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n"
                                                "file:/dev/null\n#EXT-X-ENDLIST\n")
                                         .toBase64()))
        << QStringLiteral("Damaged sound data");
    // Well formed, in what this version does not read.
    QTest::newRow("sound in FLAC")
        << sound(QStringLiteral("0"),
                 QString::fromLatin1((QByteArray("fLaC\x80\0\0\x22", 8) + QByteArray(34, '\1')).toBase64()))
        << QStringLiteral("Unsupported sound format: FLAC; this version reads WAV and MP3 sound");
    QTest::newRow("sound in Ogg")
        << sound(QStringLiteral("0"), QString::fromLatin1((QByteArray("OggS\0\2", 6) + QByteArray(52, '\1')).toBase64()))
        << QStringLiteral("Unsupported sound format: Ogg; this version reads WAV and MP3 sound");
    QTest::newRow("strokes of a kind this version does not know")
        << strokes(QString::fromLatin1(unknownKindStrokes(7).toBase64()))
        << QStringLiteral("Unsupported strokes data: a stroke of kind 7, which this version does not know");
    QTest::newRow("strokes of an unknown kind inside a group")
        << strokes(QString::fromLatin1(unknownKindStrokes(12, true).toBase64()))
        << QStringLiteral("Unsupported strokes data: a stroke of kind 12, which this version does not know");
    QTest::newRow("bitmap stroke with a damaged image")
        << strokes(QString::fromLatin1(damagedBitmapStrokes().toBase64())) << QStringLiteral("Damaged strokes data");

    // Frame sizes the drawings cannot take.
    QTest::newRow("width 0") << sized(QStringLiteral("0"), QStringLiteral("48")) << QStringLiteral("Invalid frameWidth \"0\"");
    QTest::newRow("negative height") << sized(QStringLiteral("64"), QStringLiteral("-5")) << QStringLiteral("Invalid frameHeight \"-5\"");
    QTest::newRow("width no number") << sized(QStringLiteral("wide"), QStringLiteral("48")) << QStringLiteral("Invalid frameWidth \"wide\"");
    QTest::newRow("width beyond int") << sized(QStringLiteral("99999999999"), QStringLiteral("48"))
                                      << QStringLiteral("Invalid frameWidth \"99999999999\"");
    QTest::newRow("height beyond drawings") << sized(QStringLiteral("64"), QStringLiteral("16385"))
                                            << QStringLiteral("Invalid frameHeight \"16385\"");
    QTest::newRow("width beyond the scene's limit") << sized(QStringLiteral("8193"), QStringLiteral("2"))
                                                    << QStringLiteral("Invalid frameWidth \"8193\"");
    QTest::newRow("lone bad width")
        << QByteArray("<kw version=\"0.4\"><scene frameWidth=\"0\"/></kw>") << QStringLiteral("Invalid frameWidth \"0\"");

    // Numbers that are not finite.
    for (char const* value : {"nan", "inf", "-inf", "1e999"}) {
        QString const v = QString::fromLatin1(value);
        QTest::addRow("fps %s", value) << document(QStringLiteral("fps=\"%1\"").arg(v), strokeLayer(QStringLiteral("L"), 1))
                                       << QStringLiteral("Invalid fps \"%1\"").arg(v);
        QTest::addRow("opacity %s", value)
            << document(QString(), strokeLayer(QStringLiteral("L"), 1, QStringLiteral("<opacity>%1</opacity>").arg(v)))
            << QStringLiteral("Invalid opacity \"%1\"").arg(v);
        QTest::addRow("offsetFrames %s", value) << sound(v, QString()) << QStringLiteral("Invalid offsetFrames \"%1\"").arg(v);
        QTest::addRow("xOffset %s", value) << offPegs(QStringLiteral("xOffset=\"%1\"").arg(v))
                                           << QStringLiteral("Invalid xOffset \"%1\"").arg(v);
        QTest::addRow("yOffset %s", value) << offPegs(QStringLiteral("xOffset=\"1\" yOffset=\"%1\"").arg(v))
                                           << QStringLiteral("Invalid yOffset \"%1\"").arg(v);
        QTest::addRow("rotationDeg %s", value) << offPegs(QStringLiteral("rotationDeg=\"%1\"").arg(v))
                                               << QStringLiteral("Invalid rotationDeg \"%1\"").arg(v);
    }
    QTest::newRow("offsetFrames beyond any sound") << sound(QStringLiteral("-1e9"), QString())
                                                   << QStringLiteral("Invalid offsetFrames \"-1e9\"");

    // Off-pegs numbers far beyond any frame.
    QTest::newRow("xOffset 1e308")
        << offPegs(QStringLiteral("xOffset=\"1e308\" yOffset=\"-1e308\" rotationDeg=\"1e308\""))
        << QStringLiteral("Invalid xOffset \"1e308\"");
    QTest::newRow("yOffset beyond ten million") << offPegs(QStringLiteral("yOffset=\"-10000001\""))
                                                << QStringLiteral("Invalid yOffset \"-10000001\"");
    QTest::newRow("rotationDeg beyond a turn") << offPegs(QStringLiteral("rotationDeg=\"361\""))
                                               << QStringLiteral("Invalid rotationDeg \"361\"");
}

void TestDamagedScene::damagedFilesAreRefusedWithAMessage()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, message);

    Model::Scene scene;
    QString error;
    QCOMPARE(read(&scene, data, &error), 1);
    QVERIFY2(error.contains(QStringLiteral("\nLine ")), qPrintable(error));
    QVERIFY2(!error.startsWith(QLatin1Char('\n')), qPrintable(error));
    if (!message.isEmpty())
        QVERIFY2(error.startsWith(message + QLatin1Char('\n')), qPrintable(error));
}

void TestDamagedScene::truncatedSavedScenesAreRefused_data()
{
    // Of the scene, before the list of its payloads that follows it.
    QTest::addColumn<double>("fraction");
    for (double const fraction : {0.0005, 0.01, 0.1, 0.3, 0.5, 0.7, 0.9, 0.99, 0.9995})
        QTest::addRow("%g", fraction) << fraction;
}

void TestDamagedScene::truncatedSavedScenesAreRefused()
{
    QFETCH(double, fraction);

    static QByteArray const complete = [this] {
        RichScene rich(m_pen);
        return write(&rich.scene);
    }();
    qsizetype const scene = complete.lastIndexOf("<!--payloads ");
    QVERIFY(scene > 0);
    Model::Scene read1;
    QString error;
    QCOMPARE(read(&read1, complete.left(qsizetype(scene * fraction)), &error), 1);
    QVERIFY(!error.isEmpty());

    // Cut in the list, the whole scene is still there to read.
    Model::Scene whole;
    QCOMPARE(read(&whole, complete), 0);
    Model::Scene cutList;
    QCOMPARE(read(&cutList, complete.left(scene + (complete.size() - scene) / 2)), 0);
    QCOMPARE(describe(cutList), describe(whole));
}

void TestDamagedScene::errorsArePlacedWhereTheyAreInTheFile_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("payload"); // the damaged payload element, or -1 for malformed XML

    // Payloads are read apart from the rest of the document: the positions
    // must still count their text, on their own line and after it.
    QString const good = QStringLiteral("<drawing type=\"original\"><strokes>%1</strokes></drawing>")
                             .arg(QLatin1String(emptyStrokes));
    auto const strokes = [&](QString const& name, QString const& payload, QString const& after = QString()) {
        return document(QString(), strokeLayer(name, 0,
                                               good + good
                                                   + QStringLiteral("<drawing type=\"original\"><strokes>%1</strokes></drawing>")
                                                         .arg(payload)
                                                   + after));
    };

    QTest::newRow("payload no base64, after others on its line")
        << strokes(QStringLiteral("L"), QStringLiteral("QQ=A")) << QStringLiteral("Invalid base64 data in strokes") << 2;
    QTest::newRow("payload damaged, after others on its line")
        << strokes(QStringLiteral("L"), QStringLiteral("AAAA")) << QStringLiteral("Damaged strokes data") << 2;
    QTest::newRow("payload damaged, after a name of many encoded characters")
        << strokes(QStringLiteral("\u00e9t\u00e9 \U0001F600 &amp; sur la ligne"), QStringLiteral("AAAA"))
        << QStringLiteral("Damaged strokes data") << 2;
    QTest::newRow("payload damaged, lines ending in CR LF")
        << QByteArray(strokes(QStringLiteral("L"), QStringLiteral("AAAA")).replace("\n", "\r\n"))
        << QStringLiteral("Damaged strokes data") << 2;
    QTest::newRow("payload wrapped over lines, after others")
        << strokes(QStringLiteral("L"), QStringLiteral("AAAA\n  AAAA\n  AA=A")) << QStringLiteral("Invalid base64 data in strokes")
        << 2;
    QTest::newRow("tags crossed after payloads on their line")
        << strokes(QStringLiteral("L"), QLatin1String(emptyStrokes), QStringLiteral("<b></c>")) << QString() << -1;
    QTest::newRow("tags crossed on the line after payloads")
        << strokes(QStringLiteral("L"), QLatin1String(emptyStrokes), QStringLiteral("\n  <b></c>")) << QString() << -1;
    QTest::newRow("character not allowed in a payload")
        << strokes(QStringLiteral("L"), QStringLiteral("AA\x01A")) << QString() << -1;

    // The sound is decoded while the reading goes on: its fault is still
    // told where it lies when another comes after it, and not when one
    // comes before it.
    QString const damagedSound = QStringLiteral("<layer type=\"audio\"><originalAudioData>%1</originalAudioData></layer>")
                                     .arg(QLatin1String(QByteArray("Not a sound at all.").toBase64()));
    QString const damagedDrawing =
        strokeLayer(QStringLiteral("L"), 0, QStringLiteral("<drawing type=\"original\"><strokes>AAAA</strokes></drawing>"));
    QTest::newRow("damaged sound, then a damaged drawing")
        << document(QString(), damagedSound + damagedDrawing) << QStringLiteral("Damaged sound data") << 0;
    QTest::newRow("damaged drawing, then a damaged sound")
        << document(QString(), damagedDrawing + damagedSound) << QStringLiteral("Damaged strokes data") << 0;
    QTest::newRow("damaged sound, then tags crossed")
        << document(QString(), damagedSound + QStringLiteral("<b></c>")) << QStringLiteral("Damaged sound data") << 0;
}

void TestDamagedScene::errorsArePlacedWhereTheyAreInTheFile()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, message);
    QFETCH(int, payload);

    Model::Scene scene;
    QString error;
    QCOMPARE(read(&scene, data, &error), 1);
    if (!message.isEmpty())
        QVERIFY2(error.startsWith(message + QLatin1Char('\n')), qPrintable(error));
    QString const expected = positionInDocument(QByteArray(data).replace("\r\n", "\n"), payload);
    QVERIFY2(error.endsWith(QLatin1Char('\n') + expected), qPrintable(error + QStringLiteral(" / ") + expected));
}

void TestDamagedScene::aByteThatIsNoUtf8IsPlacedWhereItStands_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("place"); // empty: none told

    // Nine layers, then one whose name holds the bad byte ('@' here) on line
    // 15; the XML reader told where it stood when it decoded the piece of the
    // file that holds the byte, on the first line.
    auto const tenth = [](QString const& name, QByteArray const& bad, int payloadLength = 0) {
        QStringList layers;
        for (int i = 0; i < 9; ++i) {
            QString const payload = payloadLength > 0 ? QStringLiteral("<drawing type=\"original\"><strokes>%1</strokes></drawing>")
                                                            .arg(QString(payloadLength, QLatin1Char('A')))
                                                      : QString();
            layers << strokeLayer(QString::number(i), 0, payload);
        }
        layers << strokeLayer(name, 0);
        return document(QString(), layers.join(QLatin1Char('\n'))).replace("@", bad);
    };
    QTest::newRow("on line 15") << tenth(QStringLiteral("ab@c"), "\xff") << "Line 15, column 16";
    // Columns count characters as the reader does, in UTF-16 units.
    QTest::newRow("after characters of two and four bytes")
        << tenth(QStringLiteral("\u00e9\U0001F600@"), "\xc0\xaf") << "Line 15, column 17";
    QTest::newRow("a sequence cut short") << tenth(QStringLiteral("x@"), "\xe2\x82") << "Line 15, column 15";
    QTest::newRow("a surrogate") << tenth(QStringLiteral("x@"), "\xed\xa0\x80") << "Line 15, column 15";
    QTest::newRow("lines ending in CR LF")
        << QByteArray(tenth(QStringLiteral("ab@c"), "\xfe").replace("\n", "\r\n")) << "Line 15, column 16";
    QTest::newRow("behind payloads of megabytes")
        << tenth(QStringLiteral("ab@c"), "\x80", 400000) << "Line 15, column 16";
    // The reader takes the document for UTF-8, but it does not start as a
    // document the outline follows.
    QTest::newRow("after a byte-order mark")
        << QByteArray("\xef\xbb\xbf" + tenth(QStringLiteral("ab@c"), "\xff")) << QString();
}

void TestDamagedScene::aByteThatIsNoUtf8IsPlacedWhereItStands()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, place);

    Model::Scene scene;
    QString error;
    QCOMPARE(read(&scene, data, &error), 1);
    QString const message = QStringLiteral("Encountered incorrectly encoded content.");
    QCOMPARE(error, place.isEmpty() ? message : message + QLatin1Char('\n') + place);
}

void TestDamagedScene::layerNumbersStayInTheRangeTheProgramCounts_data()
{
    QTest::addColumn<QString>("highest");
    QTest::addColumn<QStringList>("names"); // of the next two new layers

    QTest::newRow("as written") << QStringLiteral("7") << QStringList{"8", "9"};
    // Counting on from the largest int wrapped to negative names.
    QTest::newRow("the largest int") << QStringLiteral("2147483647")
                                     << QStringList{"2147483647", "2147483647"};
    QTest::newRow("one below the largest int") << QStringLiteral("2147483646")
                                               << QStringList{"2147483647", "2147483647"};
    QTest::newRow("negative") << QStringLiteral("-5") << QStringList{"1", "2"};
    QTest::newRow("beyond int counts as 0") << QStringLiteral("99999999999") << QStringList{"1", "2"};
}

void TestDamagedScene::layerNumbersStayInTheRangeTheProgramCounts()
{
    QFETCH(QString, highest);
    QFETCH(QStringList, names);

    Model::Scene scene;
    QString error;
    QVERIFY2(read(&scene, document(QStringLiteral("highestUsedLayerNumber=\"%1\"").arg(highest),
                                   strokeLayer(QStringLiteral("L"), 1)),
                  &error)
                 == 0,
             qPrintable(error));
    QStringList next;
    next << scene.getNextLayerName() << scene.getNextLayerName();
    QCOMPARE(next, names);
    QVERIFY(scene.highestUsedLayerNumber() > 0);
}

void TestDamagedScene::cellsAndNotesAreBoundedByTheMostFrames_data()
{
    QTest::addColumn<QString>("layers");
    QTest::addColumn<QString>("message"); // empty when the scene opens

    // Holds and empty notes are a few bytes each: millions of them took
    // minutes and gigabytes. As many as a scene may have frames still open.
    int const most = Model::SceneReader::maximumFrames;
    auto const holds = [](int count) {
        return strokeLayer(QStringLiteral("L"), 0,
                           QStringLiteral("<drawing type=\"original\"/>")
                               + QStringLiteral("<drawing type=\"clone\"/>").repeated(count - 1));
    };
    auto const notes = [](int count) {
        return QStringLiteral("<layer type=\"annotation\">%1</layer>")
            .arg(QStringLiteral("<image>AAAAAAAAAAAAAAABCg==</image>").repeated(count));
    };
    QString const tooManyCells = QStringLiteral("A layer holds more than %1 cells").arg(most);
    QString const tooManyNotes = QStringLiteral("The notes hold more than %1 frames").arg(most);
    QTest::newRow("cells on the most frames") << holds(most) << QString();
    QTest::newRow("a cell more") << holds(most + 1) << tooManyCells;
    QTest::newRow("notes on the most frames") << holds(most) + notes(most) << QString();
    QTest::newRow("notes on a frame more") << notes(most + 1) << tooManyNotes;
}

void TestDamagedScene::cellsAndNotesAreBoundedByTheMostFrames()
{
    QFETCH(QString, layers);
    QFETCH(QString, message);

    Model::Scene scene;
    QString error;
    int const result = read(&scene, document(QString(), layers), &error);
    if (message.isEmpty()) {
        QVERIFY2(result == 0, qPrintable(error));
        QCOMPARE(scene.maximumFrameNumber(), Model::SceneReader::maximumFrames);
    } else {
        QCOMPARE(result, 1);
        QVERIFY2(error.startsWith(message), qPrintable(error));
    }
}

void TestDamagedScene::hugeFileEndsAtItsFirstInvalidByte_data()
{
    QTest::addColumn<QByteArray>("start"); // what comes before the NUL bytes

    QByteArray const whole = document(QString(), strokeLayer(QStringLiteral("L"), 3));
    qsizetype const layer = whole.indexOf("<layer ");
    QTest::newRow("between elements") << whole.left(layer);
    QTest::newRow("in an element's name") << whole.left(layer + 4);
    QTest::newRow("in an attribute") << whole.left(whole.indexOf("L\"", layer));
    QTest::newRow("in a comment") << whole.left(layer) + "<!-- ";
}

void TestDamagedScene::hugeFileEndsAtItsFirstInvalidByte()
{
    QFETCH(QByteArray, start);

    // A scene's start, then two gigabytes of nothing (a sparse file, which
    // takes no disk): the whole file was read into memory, then scanned,
    // before the first byte after the start was found invalid.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString const path = folder.filePath(QStringLiteral("sparse.kw"));
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(start), start.size());
        QVERIFY(out.resize(qint64(2) << 30));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    Model::Scene scene;
    Model::SceneReader reader(&scene, nullptr);
    TestSupport::PeakMemory memory;
    QCOMPARE(reader.read(&file), 1);
    qint64 const rise = memory.rise();
    QString const line = QStringLiteral("\nLine %1, column ").arg(start.count('\n') + 1);
    QVERIFY2(reader.errorString().contains(line), qPrintable(reader.errorString()));
    // A few pages of the file, not its size.
    if (memory.isAvailable())
        QVERIFY2(rise < 64 * 1024 * 1024, qPrintable(QStringLiteral("%1 bytes more").arg(rise)));
}

void TestDamagedScene::progressMovesThroughALayerOfManyCells_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("cells");
    QTest::addColumn<int>("mostSteps");

    // Without a drawing count the progress moved only from layer to layer,
    // so it stood still for the whole layer.
    QString originals;
    for (int i = 0; i < 2000; ++i)
        originals += QStringLiteral("<drawing type=\"original\"><strokes>%1</strokes></drawing>")
                         .arg(QLatin1String(emptyStrokes));
    QTest::newRow("no drawing count") << document(QString(), strokeLayer(QStringLiteral("L"), 0, originals)) << 2000
                                      << INT_MAX;
    // Holds of a few bytes each and the count the writer gives: the dialog
    // repainted for every one, which took longer than reading them.
    int const holds = 20000;
    QString const held = QStringLiteral("<drawing type=\"original\"/>")
                         + QStringLiteral("<drawing type=\"clone\"/>").repeated(holds - 1);
    QTest::newRow("thousands of holds and their count")
        << document(QStringLiteral("totalNumberOfDrawings=\"%1\"").arg(holds), strokeLayer(QStringLiteral("L"), 0, held))
        << holds << holds / 10;
}

void TestDamagedScene::progressMovesThroughALayerOfManyCells()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, cells);
    QFETCH(int, mostSteps);

    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    Model::Scene scene;
    Model::SceneReader reader(&scene, nullptr);
    auto* const bar = reader.progressDialog()->findChild<QProgressBar*>();
    QVERIFY(bar);
    QList<int> partway;
    connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
        if (value > bar->minimum() && value < bar->maximum())
            partway << value;
    });
    QCOMPARE(reader.read(&buffer), 0);
    QCOMPARE(visualAt(scene, 0)->length(), cells);
    QVERIFY2(partway.size() > 100 && partway.size() < mostSteps, qPrintable(QString::number(partway.size())));
    QVERIFY(std::is_sorted(partway.cbegin(), partway.cend()));
}

void TestDamagedScene::aPayloadTooLargeForTheMemoryLeftRefusesTheFile_data()
{
    QTest::addColumn<int>("drawings");
    QTest::addColumn<bool>("onHelpers"); // large enough to be decoded ahead of the reader

    QTest::newRow("small, decoded by the reader") << 3 << false;
    QTest::newRow("large, decoded on helper threads") << 48 << true;
}

void TestDamagedScene::aPayloadTooLargeForTheMemoryLeftRefusesTheFile()
{
    QFETCH(int, drawings);
    QFETCH(bool, onHelpers);
    if (onHelpers && QThread::idealThreadCount() < 2)
        QSKIP("One core: every payload is decoded by the reader");

    // The second drawing is the one no memory is left for; its size tells
    // it from the others.
    QString cells;
    qsizetype tooLarge = 0;
    for (int i = 0; i < drawings; ++i) {
        QByteArray const text = noiseStrokes(i == 1 ? 7 : 6, quint32(i)).toBase64();
        if (i == 1)
            tooLarge = text.size();
        cells += QStringLiteral("<drawing type=\"original\"><strokes>%1</strokes></drawing>")
                     .arg(QString::fromLatin1(text));
    }
    QByteArray const data = document(QString(), strokeLayer(QStringLiteral("L"), 0, cells));
    QCOMPARE(data.size() > 4 * 1024 * 1024, onHelpers);

    std::thread::id const reader = std::this_thread::get_id();
    std::atomic<bool> failedOnHelper{false};
    QSemaphore helperFailed;
    Model::PayloadText::setDecodeForTesting([&](char const* text, qsizetype size, QByteArray* bytes) {
        bool const onReader = std::this_thread::get_id() == reader;
        if (size == tooLarge) {
            if (!onReader) {
                failedOnHelper = true;
                helperFailed.release();
            }
            throw std::bad_alloc();
        }
        // The helpers claim payloads in order, so once one runs the second
        // payload is theirs; the reader decodes the first itself only when
        // it got there before any helper started, and waits for them then.
        if (onReader && onHelpers && helperFailed.tryAcquire(1, 60000))
            helperFailed.release();
        return Model::Base64Decoder::decode(text, size, bytes);
    });
    // Pictures made ahead of the scene decode through the same function on
    // the cache's workers, and may still run once the file is refused: the
    // function and what it refers to outlive them.
    auto const restore = qScopeGuard([] {
        Model::LayerPictureCache::shared().waitForPrefetch();
        Model::PayloadText::setDecodeForTesting({});
    });

    Model::Scene scene;
    QString error;
    QCOMPARE(read(&scene, data, &error), 1);
    QVERIFY2(error.startsWith(QStringLiteral("Not enough memory to read the file\n")), qPrintable(error));
    QCOMPARE(failedOnHelper.load(), onHelpers);
}

void TestDamagedScene::aFileCutWhileItIsReadIsRefused_data()
{
    QTest::addColumn<int>("drawings");
    QTest::addColumn<qint64>("cutTo");

    // Small files are decoded by the reader alone, large ones by helper
    // threads too, which then meet the vanished pages.
    QTest::newRow("cut to its first page") << 1000 << qint64(4096);
    QTest::newRow("cut inside its first page") << 1000 << qint64(100);
    QTest::newRow("cut to nothing") << 1000 << qint64(0);
    QTest::newRow("large, cut to its first page") << 48 << qint64(4096);
}

void TestDamagedScene::aFileCutWhileItIsReadIsRefused()
{
    QFETCH(int, drawings);
    QFETCH(qint64, cutTo);

    // The reader maps the file; another program cutting it between two of
    // the reader's reads took the mapped pages away, and touching one ended
    // the program (SIGBUS).
    QString cells;
    for (int i = 0; i < drawings; ++i) {
        QByteArray const text = drawings > 100 ? QByteArray(emptyStrokes) : noiseStrokes(6, quint32(i)).toBase64();
        cells += QStringLiteral("<drawing type=\"original\"><strokes>%1</strokes></drawing>")
                     .arg(QString::fromLatin1(text));
    }
    QByteArray const data = document(QString(), strokeLayer(QStringLiteral("L"), 0, cells));
    QVERIFY(data.size() > 16 * 4096);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString const path = folder.filePath(QStringLiteral("cut.kw"));
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(data), data.size());
    }
    bool cut = false;
    Model::SceneReader::setPayloadHookForTesting([&](int payload) {
        if (payload == 1 && !cut)
            cut = QFile::resize(path, cutTo);
    });
    auto const restore = qScopeGuard([] { Model::SceneReader::setPayloadHookForTesting({}); });

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    Model::Scene scene;
    Model::SceneReader reader(&scene, nullptr);
    QCOMPARE(reader.read(&file), 3);
    QVERIFY(cut);
}

// Checksums that hold over data that does not decode: only a file made so
// has it. The scene opens; the picture shows as a marked placeholder of its
// size, is told of once, and goes back to the file as it was read.
void TestDamagedScene::aPictureThatChecksButDoesNotDecodeIsKeptAsRead()
{
    QByteArray const png = streamedPng(QSize(16, 16), true);
    // The marker, the signature and the header chunk, then pixel data that
    // is no deflate stream.
    QByteArray const crafted = png.left(4 + 8 + 25) + pngChunk("IDAT", QByteArray(64, '\x5a'))
                               + pngChunk("IEND", QByteArray());
    QByteArray const text = crafted.toBase64();
    QByteArray const data = document(QString(), QStringLiteral("<layer type=\"reference\"><drawing type=\"original\">"
                                                               "<image>%1</image></drawing></layer>")
                                                    .arg(QString::fromLatin1(text)));
    QSignalSpy told(Model::PictureFaults::instance(), &Model::PictureFaults::undecodablePicture);
    Model::Scene scene;
    QString error;
    QCOMPARE(read(&scene, data, &error), 0);
    auto const* picture = dynamic_cast<Model::ImageDrawing const*>(visualAt(scene, 0)->frames().at(0)->drawing.get());
    QVERIFY(picture);
    QCOMPARE(picture->size(), QSize(16, 16));

    // Decoded again each time it is asked for, told of once.
    qint64 const budget = Model::PictureCache::budget();
    Model::PictureCache::setBudget(0);
    auto const restore = qScopeGuard([budget] { Model::PictureCache::setBudget(budget); });
    for (int i = 0; i < 2; ++i) {
        QImage const shown = picture->image();
        QCOMPARE(shown.size(), QSize(16, 16));
        QColor const plain = shown.pixelColor(8, 3);
        QColor const mark = shown.pixelColor(8, 8);
        QVERIFY2(plain != mark && mark.red() > 2 * mark.green(), "the placeholder is marked");
    }
    QCOMPARE(told.size(), 1);

    int written = -1;
    QByteArray const saved = write(&scene, &written);
    QCOMPARE(written, 0);
    QVERIFY(saved.contains("<image>" + text + "</image>"));
}

void TestDamagedScene::layerNamesAreBoundedByTheRenameField_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kept"); // characters of the name the layer keeps

    int const most = Model::Layer::maximumNameLength;
    QCOMPARE(most, QLineEdit().maxLength());
    QTest::newRow("as long as the field takes") << QString(most, QLatin1Char('n')) << most;
    QTest::newRow("a character longer") << QString(most + 1, QLatin1Char('n')) << most;
    QTest::newRow("four million characters") << QString(4 << 20, QLatin1Char('n')) << most;
    // Never half a character.
    QTest::newRow("a pair of surrogates across the limit")
        << QString(most - 1, QLatin1Char('n')) + QString::fromUtf8("\xf0\x9f\x98\x80") + QStringLiteral("nn")
        << most - 1;
}

void TestDamagedScene::layerNamesAreBoundedByTheRenameField()
{
    QFETCH(QString, name);
    QFETCH(int, kept);

    // A name is as long as the file makes it: a layer of a name of 100 MB
    // took seconds to show and gigabytes of memory.
    Model::Scene scene;
    QString error;
    QCOMPARE(read(&scene, document(QString(), strokeLayer(name, 1)), &error), 0);
    QCOMPARE(scene.layer(0)->name().size(), kept);
    QVERIFY(name.startsWith(scene.layer(0)->name()));
}

QUILLMERE_TEST_MAIN(TestDamagedScene)
#include "tst_damagedscene.moc"
