// Imports read by the import reader, a process of its own: one stopped at a
// limit, crashing or sending what it never writes gives a refusal and leaves
// the scene, its undo stack and the program's memory as they were; the
// readers' own reasons arrive word for word; what arrives is checked.
#include "../commands/CommandFixture.h"
#include "../commands/PictureFileFixtures.h"
#include "../media/SoundFixtures.h"

#include "commands/ImportNewAudioLayer.h"
#include "commands/ImportNewReferenceLayer.h"
#include "drawings/ImageDrawing.h"
#include "images/BandedPng.h"
#include "images/PictureFile.h"
#include "imports/ImportProcess.h"
#include "imports/ImportReply.h"
#include "startup/Init.h"

#include <QTemporaryDir>
#include <QtEndian>

namespace {

using namespace PictureFiles;
using Record = Model::ImportReply::Record;

constexpr qint64 MB = qint64(1) << 20;

// The records of a reply fed whole; the reply is left for its verdict.
QList<Record> records(Model::ImportReply& reply, QByteArray const& bytes)
{
    reply.feed(bytes);
    QList<Record> taken;
    while (std::optional<Record> record = reply.next())
        taken << *record;
    return taken;
}

// The first band of a small picture as BandedPng keeps it.
Model::BandedPicture::Band firstBand()
{
    QImage picture(6, 4, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba(x * 40, y * 60, 90, 200));
    Model::BandedPng banded;
    banded.update(picture, 0, picture.height() - 1);
    return *banded.snapshot()->groups().front()->front();
}

} // namespace

class TestImportProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void aReaderStoppedShortIsRefusedAndLeavesTheSceneAsItWas_data();
    void aReaderStoppedShortIsRefusedAndLeavesTheSceneAsItWas();
    void theReadersReasonsArriveWordForWord_data();
    void theReadersReasonsArriveWordForWord();
    void aReplyTheReaderNeverWritesIsMalformed_data();
    void aReplyTheReaderNeverWritesIsMalformed();
    void aWholeReplyIsTakenInAnyPieces();
    void cellsAreCheckedAsAScenesPayloads_data();
    void cellsAreCheckedAsAScenesPayloads();

private:
    QTemporaryDir m_folder;
};

void TestImportProcess::initTestCase()
{
    Model::init();
    QVERIFY(m_folder.isValid());
    QVERIFY2(!Model::ImportProcess::readerPath().isEmpty(), "the import reader is built beside the program");
}

void TestImportProcess::cleanup()
{
    Model::ImportProcess::setHookForTesting(QByteArray());
    Model::ImportProcess::setLimitsForTesting(std::nullopt);
}

void TestImportProcess::aReaderStoppedShortIsRefusedAndLeavesTheSceneAsItWas_data()
{
    QTest::addColumn<QByteArray>("hook");
    QTest::addColumn<int>("processorSeconds");
    QTest::addColumn<int>("clockSeconds");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<QString>("reason");

    // Each limit far from the one that is to stop the reader, so that a busy
    // machine changes nothing.
    QTest::newRow("spinning past its processor time") << QByteArray("spin") << 1 << 600 << false
                                                      << "Reading it took more than 1 s";
    QTest::newRow("spinning past its processor time, reading a sound")
        << QByteArray("spin") << 1 << 600 << true << "Reading it took more than 1 s";
    QTest::newRow("asleep past its time on the clock") << QByteArray("sleep") << 600 << 2 << false
                                                       << "Reading it took more than 2 s";
    QTest::newRow("allocating without end") << QByteArray("allocate") << 600 << 600 << false
                                            << "Reading it took more than 256 MB";
    QTest::newRow("allocating without end, reading a sound")
        << QByteArray("allocate") << 600 << 600 << true << "Reading it took more than 256 MB";
    QTest::newRow("crashing") << QByteArray("crash") << 600 << 600 << false
                              << "The reader stopped (signal SIGABRT)";
    QTest::newRow("crashing, reading a sound") << QByteArray("crash") << 600 << 600 << true
                                               << "The reader stopped (signal SIGABRT)";
}

void TestImportProcess::aReaderStoppedShortIsRefusedAndLeavesTheSceneAsItWas()
{
    QFETCH(QByteArray, hook);
    QFETCH(int, processorSeconds);
    QFETCH(int, clockSeconds);
    QFETCH(bool, sound);
    QFETCH(QString, reason);
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer's shadow memory leaves the reader's address space
    // unbounded.
    if (hook == "allocate")
        QSKIP("no address space limit under the address sanitizer");
#endif
    Model::ImportProcess::setLimitsForTesting(Model::ImportProcess::Limits{256 * MB, processorSeconds, clockSeconds});
    Model::ImportProcess::setHookForTesting(hook);

    // Files that import whole without the hook.
    QStringList const files{writtenFile(m_folder.path(), QStringLiteral("first.png"), pictureFile(QImage::Format_RGB32, "PNG")),
                            writtenFile(m_folder.path(), QStringLiteral("second.png"), pictureFile(QImage::Format_ARGB32, "PNG"))};
    QString const wav = writtenFile(m_folder.path(), QStringLiteral("tone.wav"), SoundFixtures::toneWav(0.5));

    CommandScene f;
    int const layers = f.scene->numLayers();
    int const highest = f.scene->highestUsedLayerNumber();
    int const commands = f.stack->count();
    TestSupport::PeakMemory const memory;
    if (sound) {
        Commands::ImportNewAudioLayer command(f.scene, wav, nullptr);
        QCOMPARE(command.outcome(), Commands::ImportNewAudioLayer::Outcome::NothingRead);
        QCOMPARE(command.refusal(), reason);
    } else {
        Commands::ImportNewReferenceLayer command(f.scene, files, nullptr);
        QCOMPARE(command.outcome(), Commands::ImportNewReferenceLayer::Outcome::NothingRead);
        // The reader stopped at the first file; another read the second,
        // and stopped there too.
        QCOMPARE(command.refusals().size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(command.refusals().at(i).file, files.at(i));
            QCOMPARE(command.refusals().at(i).reason, reason);
        }
    }
    QCOMPARE(f.scene->numLayers(), layers);
    QCOMPARE(f.scene->highestUsedLayerNumber(), highest);
    QCOMPARE(f.stack->count(), commands);
    QCOMPARE(f.scene->layer(f.scene->audioLayerIdx()).get(), f.sound.get());
    if (memory.isAvailable())
        QVERIFY2(memory.rise() < 64 * MB, qPrintable(QString::number(memory.rise() / MB)));
}

void TestImportProcess::theReadersReasonsArriveWordForWord_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    QByteArray damaged = pictureFile(QImage::Format_RGB32, "PNG");
    damaged[damaged.size() / 2] = char(damaged.at(damaged.size() / 2) ^ 0x5a);
    QTest::newRow("a damaged PNG") << "damaged.png" << damaged;
    QByteArray const jpeg = photo("JPEG");
    QTest::newRow("a JPEG cut short") << "cut.jpg" << jpeg.left(jpeg.size() * 2 / 3);
    QTest::newRow("a page too large after one that is not")
        << "large.tif" << tiffOf({greyPage(QSize(2, 2), 4), greyPage(QSize(9000, 9000), 4)}, QByteArray(4, '\0'));
    QByteArray const mapped("\0\1\1\0\0\2\0\x18\0\0\0\0\2\0\1\0\x08\x20\xff\0\0\0\xff\0\0\1", 26);
    QTest::newRow("a kind not read") << "mapped.tga" << mapped;
    QByteArray const wav = SoundFixtures::toneWav(0.5);
    QTest::newRow("a WAV cut short") << "cut.wav" << wav.left(wav.size() / 2);
    QTest::newRow("a sound of a kind not read") << "sound.wav" << QByteArray("fLaC").append(60, '\0');
    QTest::newRow("a sound of no kind at all") << "nothing.mp3" << QByteArray(100, 'x');
}

void TestImportProcess::theReadersReasonsArriveWordForWord()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QString const path = writtenFile(m_folder.path(), name, bytes);
    bool const sound = name.endsWith(QLatin1String(".wav")) || name.endsWith(QLatin1String(".mp3"));

    // What the readers say when they read the file here.
    QString expected;
    if (sound) {
        Model::AudioLayer here;
        QVERIFY(!here.loadFile(path, nullptr, &expected));
    } else {
        Model::PictureFile here(path);
        while (!here.read().isNull()) {
        }
        expected = here.refusal();
    }
    QVERIFY(!expected.isEmpty());

    CommandScene f;
    if (sound) {
        Commands::ImportNewAudioLayer command(f.scene, path, nullptr);
        QCOMPARE(command.outcome(), Commands::ImportNewAudioLayer::Outcome::NothingRead);
        QCOMPARE(command.refusal(), expected);
    } else {
        Commands::ImportNewReferenceLayer command(f.scene, {path}, nullptr);
        QCOMPARE(command.outcome(), Commands::ImportNewReferenceLayer::Outcome::NothingRead);
        QCOMPARE(command.refusals().size(), 1);
        QCOMPARE(command.refusals().first().reason, expected);
    }
}

void TestImportProcess::aReplyTheReaderNeverWritesIsMalformed_data()
{
    using Reply = Model::ImportReply;
    QTest::addColumn<QByteArray>("bytes");

    QByteArray const header = Reply::header();
    QByteArray const picture = Reply::picture(0, QByteArray("stored"));
    Model::BandedPicture::Band band = firstBand();
    // A record as written, but of another kind, file or length.
    auto const retold = [](QByteArray record, quint32 kind, quint32 file, quint64 length) {
        qToLittleEndian<quint32>(kind, record.data());
        qToLittleEndian<quint32>(file, record.data() + 4);
        qToLittleEndian<quint64>(length, record.data() + 8);
        return record;
    };

    QTest::newRow("no header") << picture + Reply::fileEnd(0);
    QTest::newRow("a record of a file not asked for") << header + Reply::picture(1, "stored");
    QTest::newRow("a record after the last file ended") << header + Reply::fileEnd(0) + picture;
    QTest::newRow("a kind never written") << header + retold(picture, 99, 0, 6);
    // Refused on its length alone, before its bytes come.
    QTest::newRow("a picture larger than a scene keeps") << header + retold(picture, 1, 0, quint64(1) << 40);
    QTest::newRow("an end that holds something") << header + retold(picture, 7, 0, 6);
    Model::BandedPicture::Band empty = band;
    empty.rawSize = 0;
    QTest::newRow("a band of no rows") << header + Reply::band(0, empty);
    QTest::newRow("a group of a band not sent") << header + Reply::group(0, {0});
    QTest::newRow("a frame of a group not sent") << header + Reply::band(0, band) + Reply::frame(0, QSize(6, 4), {0});
    QByteArray const grouped = header + Reply::band(0, band) + Reply::group(0, {0});
    QTest::newRow("a frame its bands do not fill") << grouped + Reply::frame(0, QSize(6, 5), {0});
    QTest::newRow("a frame its bands overfill") << grouped + Reply::frame(0, QSize(6, 3), {0});
    QTest::newRow("a frame larger than the largest picture") << grouped + Reply::frame(0, QSize(100000, 100000), {0});
    QByteArray notText = Reply::refusal(0, QStringLiteral("ab"));
    notText.replace(notText.size() - 2, 2, "\xff\xfe");
    QTest::newRow("a reason that is no text") << header + notText;
    QTest::newRow("two reasons") << header + Reply::refusal(0, QStringLiteral("a")) + Reply::refusal(0, QStringLiteral("b"));
    QTest::newRow("progress beyond its total") << header + Reply::progress(0, 5, 4);
    QByteArray const sound = Reply::sound(0, QByteArray("RIFF"), QByteArray(8, '\1'), 8000, false);
    QTest::newRow("a second sound") << header + sound + sound;
    QTest::newRow("a sound after pictures") << header + picture + sound;
    QTest::newRow("samples that are not whole")
        << header + Reply::sound(0, QByteArray("RIFF"), QByteArray(7, '\1'), 8000, false);
    QTest::newRow("a sample rate of none") << header + Reply::sound(0, QByteArray("RIFF"), QByteArray(8, '\1'), 0, false);
}

void TestImportProcess::aReplyTheReaderNeverWritesIsMalformed()
{
    QFETCH(QByteArray, bytes);
    Model::ImportReply reply(1);
    records(reply, bytes);
    QVERIFY(reply.isMalformed());
    QVERIFY(!reply.next());
    QVERIFY(!reply.isComplete());
}

void TestImportProcess::aWholeReplyIsTakenInAnyPieces()
{
    using Reply = Model::ImportReply;
    Model::BandedPicture::Band const band = firstBand();
    QByteArray const stored = Model::ImageDrawing::storedForm(QImage(3, 2, QImage::Format_RGB32));
    QByteArray const pcm(16, '\2');
    QByteArray const whole = Reply::header() + Reply::picture(0, stored) + Reply::band(0, band)
                             + Reply::group(0, {0}) + Reply::frame(0, QSize(6, 4), {0})
                             + Reply::frame(0, QSize(6, 4), {0}) + Reply::fileEnd(0)
                             + Reply::progress(1, 3, 9) + Reply::refusal(1, QStringLiteral("Zu groß"))
                             + Reply::fileEnd(1) + Reply::sound(2, QByteArray("RIFF"), pcm, 44100, true)
                             + Reply::fileEnd(2);

    Reply reply(3);
    QList<Record> taken;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        QVERIFY(!reply.isComplete());
        reply.feed(whole.mid(i, 1));
        while (std::optional<Record> record = reply.next())
            taken << *record;
    }
    QVERIFY(reply.isComplete());
    QList<Record::Kind> kinds;
    for (Record const& record : taken)
        kinds << record.kind;
    QCOMPARE(kinds, (QList<Record::Kind>{Record::Picture, Record::Band, Record::Frame, Record::Frame,
                                         Record::FileEnd, Record::Progress, Record::Refusal, Record::FileEnd,
                                         Record::Sound, Record::FileEnd}));
    QCOMPARE(taken.at(0).bytes, stored);
    QCOMPARE(taken.at(1).band->deflated, band.deflated);
    // Both frames share the one band received.
    QCOMPARE(taken.at(2).banded->size(), QSize(6, 4));
    QCOMPARE(taken.at(2).banded->groups().front()->front(), taken.at(1).band);
    QCOMPARE(taken.at(3).banded->groups().front(), taken.at(2).banded->groups().front());
    QCOMPARE(taken.at(2).banded->streamed(), taken.at(3).banded->streamed());
    QCOMPARE(taken.at(5).done, 3);
    QCOMPARE(taken.at(5).total, 9);
    QCOMPARE(taken.at(6).file, 1);
    QCOMPARE(taken.at(6).text, QStringLiteral("Zu groß"));
    QCOMPARE(taken.at(8).bytes, QByteArray("RIFF"));
    QCOMPARE(taken.at(8).pcm, pcm);
    QCOMPARE(taken.at(8).sampleRate, 44100);
    QVERIFY(taken.at(8).cut);
}

void TestImportProcess::cellsAreCheckedAsAScenesPayloads_data()
{
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("change"); // 0: none, 1: a byte, 2: the rows' length, 3: the rows' checksum
    QTest::addColumn<bool>("checks");

    QImage image(5, 3, QImage::Format_ARGB32);
    image.fill(qRgba(10, 200, 30, 128));
    QByteArray const stored = Model::ImageDrawing::storedForm(image);
    QTest::newRow("a picture as stored") << true << stored << 0 << true;
    QTest::newRow("a picture with a byte changed") << true << stored << 1 << false;
    QTest::newRow("a picture cut short") << true << stored.left(stored.size() - 8) << 0 << false;
    QTest::newRow("a band as made") << false << QByteArray() << 0 << true;
    QTest::newRow("a band with a byte changed") << false << QByteArray() << 1 << false;
    QTest::newRow("a band of rows said longer") << false << QByteArray() << 2 << false;
    QTest::newRow("a band of rows with another checksum") << false << QByteArray() << 3 << false;
}

void TestImportProcess::cellsAreCheckedAsAScenesPayloads()
{
    QFETCH(bool, picture);
    QFETCH(QByteArray, bytes);
    QFETCH(int, change);
    QFETCH(bool, checks);
    if (picture) {
        if (change == 1)
            bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x21);
        QCOMPARE(Model::ImportReply::checkPicture(bytes), checks);
        return;
    }
    Model::BandedPicture::Band band = firstBand();
    if (change == 1)
        band.deflated[band.deflated.size() / 2] = char(band.deflated.at(band.deflated.size() / 2) ^ 0x21);
    if (change == 2)
        band.rawSize += 1;
    if (change == 3)
        band.adler ^= 1;
    QCOMPARE(Model::ImportReply::checkBand(band), checks);
}

QUILLMERE_TEST_MAIN(TestImportProcess)

#include "tst_importprocess.moc"
