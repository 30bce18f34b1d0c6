// Files made to cost far more than the pictures or sound they give, and
// files cut short: each is refused with its reason, or imported whole,
// within the bound every file is held to.
#include "CommandFixture.h"
#include "PictureFileFixtures.h"

#include "../files/SceneReaderFixtures.h"
#include "../media/SoundFixtures.h"

#include "commands/ImportNewAudioLayer.h"
#include "commands/ImportNewReferenceLayer.h"
#include "images/PictureEncoder.h"
#include "startup/Init.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <climits>
#include <memory>


namespace {

using namespace PictureFiles;

// What a file may cost at most, whatever it holds: ten seconds, and 64 MB
// more of the program's own memory (the reader, a process of its own, takes
// its own). Under the address sanitizer every step costs a few times more.
#ifdef __SANITIZE_ADDRESS__
constexpr double mostSeconds = 40.0;
#else
constexpr double mostSeconds = 10.0;
#endif
constexpr qint64 mostBytes = qint64(64) << 20;

} // namespace

class TestHostileFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void craftedPicturesCostNoMoreThanTheirPictures_data();
    void craftedPicturesCostNoMoreThanTheirPictures();
    void aSoundFileLargerThanASceneKeepsIsRefusedUnread();
    void aFileCutShortIsRefusedAsDamaged_data();
    void aFileCutShortIsRefusedAsDamaged();

private:
    QString writeFile(QString const& name, QByteArray const& bytes);

    QTemporaryDir m_folder;
};

void TestHostileFiles::initTestCase()
{
    Model::init();
    QVERIFY(m_folder.isValid());
}

QString TestHostileFiles::writeFile(QString const& name, QByteArray const& bytes)
{
    return writtenFile(m_folder.path(), name, bytes);
}

void TestHostileFiles::craftedPicturesCostNoMoreThanTheirPictures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal"); // a part of it; empty when imported
    QTest::addColumn<int>("cells");

    QByteArray const png = SceneFiles::streamedPng(QSize(1, 1), true).mid(4);
    qsizetype const afterHeader = 8 + 25;
    QTest::newRow("a size beyond any product of ints")
        << SceneFiles::streamedPng(QSize(INT_MAX, INT_MAX), false).mid(4) << "wide.png"
        << "too large: 2147483647 x 2147483647 pixels" << 0;
    // Few pixels, on a side longer than a scene's pictures may be: its
    // stored form would never read back.
    QTest::newRow("a BMP of two rows, each millions of pixels long")
        << bmpInRuns(6711668) << "long.bmp" << "too large: 6711668 x 2 pixels" << 0;
    QByteArray claimed("\x77\x35\x94\x00tEXtComment\0a", 18); // two billion bytes
    QTest::newRow("a text chunk that claims two gigabytes")
        << png.left(afterHeader) + claimed << "text.png" << "Damaged image data" << 0;
    // Behind an optional chunk that readers skip, damaged.
    QByteArray gamma = SceneFiles::pngChunk("gAMA", QByteArray("\0\0\xb1\x8f", 4));
    gamma[gamma.size() - 1] = char(gamma.at(gamma.size() - 1) ^ 1);
    QTest::newRow("a text chunk that claims two gigabytes after a damaged one")
        << png.left(afterHeader) + gamma + claimed << "later.png" << "Damaged image data" << 0;

    enum { R, G, B, W };
    // Four billion pixels in a megabyte and a half, nearly all of them
    // outside the picture, the rows of each pass across all of them.
    GifFrame bomb(1, -1, QRect(0, 0, 65535, 65535), QByteArray(), true);
    bomb.data = lzwBomb(qint64(65535) * 65535);
    QTest::newRow("an interlaced frame of LZW far larger than the picture")
        << gif(QSize(64, 64), R, {bomb}) << "bomb.gif" << QString() << 1;
    // Each frame changes a pixel and is restored to what it covered.
    QList<GifFrame> dots;
    for (int i = 0; i < 10; ++i)
        dots << GifFrame(3, W, QRect(800 * i, 700 * i, 1, 1), QByteArray(1, char(G)));
    QTest::newRow("frames of a pixel on the largest picture")
        << gif(QSize(8192, 8192), R, dots) << "dots.gif" << QString() << 10;
    // Each frame keeps the dots before it.
    dots.clear();
    for (int i = 0; i < 2000; ++i)
        dots << GifFrame(1, W, QRect(4 * i, 4 * i, 1, 1), QByteArray(1, char(G)));
    QTest::newRow("two thousand frames of a pixel on the largest picture")
        << gif(QSize(8192, 8192), R, dots) << "many.gif" << QString() << 2000;
    // Each a cell, and a table of the picture's groups of bands: far more
    // than the few bytes each takes of the file.
    dots.clear();
    for (int i = 0; i < 10000; ++i)
        dots << GifFrame(1, W, QRect(i % 8192, i / 8, 1, 1), QByteArray(1, char(G)));
    QTest::newRow("ten thousand frames of a pixel on the largest picture")
        << gif(QSize(8192, 8192), R, dots) << "pixels.gif" << "take too much memory together" << 0;
    GifFrame none(1, -1, QRect(0, 0, 0, 0), QByteArray());
    none.data = QByteArray("\2\0", 2);
    QTest::newRow("thirty thousand frames of no pixels on the largest picture")
        << gif(QSize(8192, 8192), R, QList<GifFrame>(30000, none)) << "none.gif" << QString() << 30000;
    // Each frame changes every row: as costly to keep as a whole picture.
    QList<GifFrame> columns;
    for (int i = 0; i < 64; ++i)
        columns << GifFrame(1, -1, QRect(i, 0, 1, 8192), QByteArray(8192, char(G + i % 3)));
    QTest::newRow("frames of a column as tall as the largest picture")
        << gif(QSize(8192, 8192), R, columns) << "columns.gif" << "take too much memory together" << 0;
    QList<GifFrame> tiny;
    for (int i = 0; i < 4000; ++i)
        tiny << GifFrame(1, -1, QRect(0, 0, 1, 1), QByteArray(1, char(i % 4)));
    QTest::newRow("four thousand frames of a pixel")
        << gif(QSize(1, 1), R, tiny) << "tiny.gif" << QString() << 4000;

    // Said as it is, not as a kind this version reads.
    QByteArray const mapped("\0\1\1\0\0\2\0\x18\0\0\0\0\2\0\1\0\x08\x20\xff\0\0\0\xff\0\0\1", 26);
    QTest::newRow("a colour-mapped TGA") << mapped << "mapped.tga" << "Unsupported TGA picture: colour-mapped" << 0;

    // A reader of TIFF walks the chain of directories from the start for
    // every page.
    QTest::newRow("two thousand pages of a pixel")
        << tiff(QList<QImage>(2000, QImage(1, 1, QImage::Format_ARGB32))) << "pages.tif" << QString() << 2000;
    // A few bytes of strip give every page.
    QTest::newRow("pages of the largest picture sharing one strip")
        << tiffOf(QList<QList<TiffEntry>>(64, greyPage(QSize(8192, 8192), 16)), QByteArray(16, '\0'))
        << "shared.tif" << "take too much memory together" << 0;
    QTest::newRow("a page too large after one that is not")
        << tiffOf({greyPage(QSize(2, 2), 4), greyPage(QSize(9000, 9000), 4)}, QByteArray(4, '\0'))
        << "later.tif" << "Page 2 of 2: The picture is too large: 9000 x 9000" << 0;
    QList<TiffEntry> unknown = greyPage(QSize(2, 2), 4);
    unknown[3].value = 60000; // a compression no decoder knows
    QTest::newRow("a page that does not decode after one that does")
        << tiffOf({greyPage(QSize(2, 2), 4), unknown}, QByteArray(4, '\0')) << "undecodable.tif"
        << "Page 2 of 2: Damaged image data" << 0;
    QList<TiffEntry> repeated = greyPage(QSize(1, 1), 1);
    for (int i = 0; i < 4000; ++i)
        repeated << TiffEntry{273, 4, 16384, 0, true};
    QTest::newRow("a directory naming one array thousands of times")
        << tiffOf({repeated}, QByteArray(16384 * 4, '\0')) << "repeated.tif" << "structure holds far more" << 0;
    QList<TiffEntry> sharing = greyPage(QSize(1, 1), 1);
    sharing << TiffEntry{324, 4, 65536, 0, true} << TiffEntry{325, 4, 65536, 0, true};
    // A reader told of it walks the chain of directories to it again for
    // every page before.
    QList<QList<TiffEntry>> const pixelPages(2000, greyPage(QSize(1, 1), 1));
    QTest::newRow("pages before a directory of more entries than any")
        << bigTiffOf(pixelPages, QByteArray(1, '\0'), 65536) << "claiming.tif" << "structure holds far more" << 0;
    QTest::newRow("directories sharing one array")
        << tiffOf(QList<QList<TiffEntry>>(2000, sharing), QByteArray(65536 * 4, '\0')) << "sharing.tif"
        << "structure holds far more" << 0;

    // A decoder reads every segment of a JPEG's header, and decodes the
    // picture again for every scan.
    QByteArray const jpeg = photo("JPEG");
    QTest::newRow("a JPEG of twenty thousand comments")
        << jpegWithMore(jpeg, 20000, 0) << "comments.jpg" << "structure holds far more" << 0;
    QTest::newRow("a progressive JPEG with one scan repeated")
        << jpegWithMore(progressiveJpeg(), 0, 2000) << "scans.jpg" << "structure holds far more" << 0;
    // Which a decoder reads on through, taking the bytes after it for
    // markers, the scans too.
    QByteArray const scans = jpegWithMore(progressiveJpeg(), 0, 2000);
    QTest::newRow("a JPEG segment shorter than its own length before many scans")
        << scans.left(2) + QByteArray("\xff\xfe\0\0", 4) + scans.mid(2) << "short.jpg" << "Damaged image data" << 0;
}

void TestHostileFiles::craftedPicturesCostNoMoreThanTheirPictures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    QFETCH(int, cells);

    QString const path = writeFile(name, bytes);
    QVERIFY(!path.isEmpty());
    CommandScene f;
    TestSupport::PeakMemory const memory;
    double const start = TestSupport::processorSeconds();
    auto command = std::make_unique<Commands::ImportNewReferenceLayer>(f.scene, QStringList{path}, nullptr);
    // The workers storing the pictures are part of the cost.
    QVERIFY(Model::PictureEncoder::waitUntilPendingAtMost(0, 60000));
    double const seconds = TestSupport::processorSeconds() - start;
    qint64 const bytesTaken = memory.rise();
    qInfo("%s: %.2f s of processor time, %lld MB", qPrintable(name), seconds, bytesTaken >> 20);
    QVERIFY2(seconds < mostSeconds, qPrintable(QString::number(seconds)));
    if (memory.isAvailable())
        QVERIFY2(bytesTaken < mostBytes, qPrintable(QString::number(bytesTaken >> 20)));

    if (!refusal.isEmpty()) {
        QCOMPARE(command->outcome(), Commands::ImportNewReferenceLayer::Outcome::NothingRead);
        QCOMPARE(command->refusals().size(), 1);
        QVERIFY2(command->refusals().first().reason.contains(refusal),
                 qPrintable(command->refusals().first().reason));
        return;
    }
    QVERIFY(command->refusals().isEmpty());
    QVERIFY(f.push(command.release()));
    auto const* layer = qobject_cast<Model::ReferenceLayer const*>(f.scene->layer(f.scene->numLayers() - 1).get());
    QVERIFY(layer);
    QCOMPARE(layer->frames().size(), cells);
    QImage const last = static_cast<Model::ImageDrawing const*>(layer->frames().last()->drawing.get())->image();
    if (name == QLatin1String("none.gif")) {
        // The frames after the first hold it.
        QCOMPARE(last.size(), QSize(8192, 8192));
        QCOMPARE(qAlpha(last.pixel(4096, 4096)), 0);
        QCOMPARE(layer->frames().last()->kind, Model::LayerItem::Hold);
        QCOMPARE(layer->frames().last()->drawing, layer->frames().first()->drawing);
    } else if (name == QLatin1String("tiny.gif") || name == QLatin1String("pages.tif")) {
        QCOMPARE(last.size(), QSize(1, 1));
    } else if (name == QLatin1String("many.gif")) {
        // A frame in the middle shows the dots up to its own, none after.
        for (int const shown : {1000, 1999}) {
            QImage const frame = static_cast<Model::ImageDrawing const*>(layer->frames().at(shown)->drawing.get())->image();
            QCOMPARE(frame.size(), QSize(8192, 8192));
            QCOMPARE(frame.pixel(0, 0), qRgb(0, 255, 0));
            QCOMPARE(frame.pixel(4 * shown, 4 * shown), qRgb(0, 255, 0));
            QCOMPARE(qAlpha(frame.pixel(4 * shown + 1, 4 * shown)), 0);
            if (shown < 1999)
                QCOMPARE(qAlpha(frame.pixel(4 * shown + 4, 4 * shown + 4)), 0);
        }
    } else if (name == QLatin1String("bomb.gif")) {
        QCOMPARE(last.size(), QSize(64, 64));
        QCOMPARE(letters(last), QStringList(64, QString(64, QLatin1Char('R'))).join(QLatin1Char(' ')));
    } else {
        // Only the last dot shows: each went back to what it covered.
        QCOMPARE(last.size(), QSize(8192, 8192));
        QCOMPARE(last.pixel(7200, 6300), qRgb(0, 255, 0));
        QCOMPARE(qAlpha(last.pixel(6400, 5600)), 0);
        QCOMPARE(qAlpha(last.pixel(0, 0)), 0);
    }
}

// A sound file is kept whole in its scene: one larger than a scene reads
// back is refused before it is read, without memory or time for its size.
void TestHostileFiles::aSoundFileLargerThanASceneKeepsIsRefusedUnread()
{
    QByteArray const header = SoundFixtures::toneWav(0.01).left(44);
    QString const path = writeFile(QStringLiteral("hole.wav"), header);
    QVERIFY(!path.isEmpty());
    // Four gigabytes that take no room on the disk.
    QVERIFY(QFile::resize(path, qint64(4) << 30));

    CommandScene f;
    TestSupport::PeakMemory const memory;
    double const start = TestSupport::processorSeconds();
    auto* command = new Commands::ImportNewAudioLayer(f.scene, path, nullptr);
    double const seconds = TestSupport::processorSeconds() - start;
    QCOMPARE(command->outcome(), Commands::ImportNewAudioLayer::Outcome::NothingRead);
    QVERIFY2(command->refusal().contains(QStringLiteral("too large: 4096 MB")), qPrintable(command->refusal()));
    QVERIFY(command->refusal().contains(QString::number(Model::AudioLayer::maximumFileBytes >> 20)));
    QVERIFY(!f.push(command));
    QVERIFY2(seconds < mostSeconds, qPrintable(QString::number(seconds)));
    if (memory.isAvailable())
        QVERIFY2(memory.rise() < (qint64(64) << 20), qPrintable(QString::number(memory.rise() >> 20)));
}

// A file cut short gave the part before the cut as if it were all: the rest
// of a picture blank, a GIF's frames up to the cut, a sound's start. The
// whole file imports; cut, it is refused, the reason naming its kind.
void TestHostileFiles::aFileCutShortIsRefusedAsDamaged_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("whole");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind");

    auto const cut = [](QByteArray const& bytes) { return bytes.first(bytes.size() * 45 / 100); };
    QByteArray const jpeg = photo("JPEG");
    QTest::newRow("JPEG") << "photo.jpg" << jpeg << cut(jpeg) << "JPEG";
    QByteArray const bmp = photo("BMP");
    QTest::newRow("BMP") << "photo.bmp" << bmp << cut(bmp) << "BMP";
    QByteArray const pages = tiff(threePages());
    QTest::newRow("TIFF") << "pages.tif" << pages << cut(pages) << "TIFF";
    QTest::newRow("TGA in runs") << "runs.tga" << tgaInRuns() << cut(tgaInRuns()) << "TGA";
    enum { R, G, B, W };
    QList<GifFrame> frames;
    for (int i = 0; i < 4; ++i) {
        QByteArray pixels(64, char(R));
        for (int p = i; p < pixels.size(); p += 5)
            pixels[p] = char(G + i % 3);
        frames << GifFrame(1, -1, QRect(0, 0, 8, 8), pixels);
    }
    QByteArray const moving = gif(QSize(8, 8), R, frames);
    QTest::newRow("GIF") << "moving.gif" << moving << cut(moving) << "GIF";

    QByteArray const wav = SoundFixtures::toneWav(0.5);
    QTest::newRow("WAV") << "tone.wav" << wav << cut(wav) << "WAV";
    QString error;
    QByteArray const mp3 = SoundFixtures::encode(wav, QDir(m_folder.path()), QStringLiteral("whole.mp3"),
                                                 {"-c:a", "libmp3lame", "-b:a", "64k"}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTest::newRow("MP3") << "tone.mp3" << mp3 << cut(mp3) << "MP3";
    // Not cut, but its decoding stops as early.
    QByteArray noisy = mp3;
    for (qsizetype i = mp3.size() * 45 / 100; i < mp3.size() * 55 / 100; ++i)
        noisy[i] = char(i * 37);
    QTest::newRow("MP3 with noise where the cut was") << "noisy.mp3" << mp3 << noisy << "MP3";
}

void TestHostileFiles::aFileCutShortIsRefusedAsDamaged()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, whole);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);

    bool const sound = kind == QLatin1String("WAV") || kind == QLatin1String("MP3");
    auto const import = [&](QByteArray const& content, QString* refusal) {
        QString const path = writeFile(name, content);
        CommandScene f;
        if (sound) {
            Commands::ImportNewAudioLayer command(f.scene, path, nullptr);
            *refusal = command.refusal();
            return command.outcome() == Commands::ImportNewAudioLayer::Outcome::Imported;
        }
        Commands::ImportNewReferenceLayer command(f.scene, {path}, nullptr);
        *refusal = command.refusals().isEmpty() ? QString() : command.refusals().first().reason;
        return command.outcome() == Commands::ImportNewReferenceLayer::Outcome::Imported;
    };
    QString refusal;
    QVERIFY2(import(whole, &refusal), qPrintable(refusal));
    QVERIFY(refusal.isEmpty());
    QVERIFY(!import(bytes, &refusal));
    QVERIFY2(refusal.contains(kind) && refusal.contains(QLatin1String("damaged"), Qt::CaseInsensitive),
             qPrintable(refusal));
}

QUILLMERE_TEST_MAIN(TestHostileFiles)

#include "tst_hostilefiles.moc"
