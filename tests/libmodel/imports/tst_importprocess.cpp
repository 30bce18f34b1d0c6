// Imports read by the import reader, a process of its own: one stopped at a
// limit, crashing or sending what it never writes gives a refusal and leaves
// the scene, its undo stack and the program's memory as they were, also when
// the reader was started ahead; the readers' own reasons arrive word for
// word; what arrives is checked; the reading of one file shows its progress,
// and cancelled in the middle of a file or of its checks leaves no reader
// and nothing else.
#include "../commands/CommandFixture.h"
#include "../commands/PictureFileFixtures.h"
#include "../media/SoundFixtures.h"
#include "ReaderProcesses.h"

#include "commands/ImportNewAudioLayer.h"
#include "commands/ImportNewReferenceLayer.h"
#include "drawings/ImageDrawing.h"
#include "images/BandedPng.h"
#include "images/PictureFile.h"
#include "imports/ImportProcess.h"
#include "imports/ImportReply.h"
#include "startup/Init.h"

#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

using namespace PictureFiles;
using namespace ReaderProcesses;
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

// A WAV of 16-bit stereo, as the program keeps sound, of some megabytes:
// more than the program takes of a reply in one turn of its event loop.
QByteArray longStereoWav()
{
    return SoundFixtures::wav16(48000, 2, 48000 * 30, [](int frame, int channel) {
        return qint16((frame * (channel + 3) * 37) % 20000 - 10000);
    });
}

// A GIF of frames that each change part of the picture.
QByteArray manyFramedGif(int frames)
{
    QList<GifFrame> list;
    for (int i = 0; i < frames; ++i) {
        QByteArray pixels(16 * 16, char(i % 4));
        pixels[i % pixels.size()] = char((i + 1) % 4);
        list << GifFrame(1, -1, QRect((i % 4) * 16, (i / 4 % 4) * 16, 16, 16), pixels);
    }
    return gif(QSize(64, 64), 3, list);
}

// A TIFF of large pages (tiff()), encoded beside their reading, the last of
// which does not decode: its data is said to be in a fax's coding, which
// takes pixels of a bit.
QByteArray tiffWithLastPageDamaged(int pages)
{
    QList<QImage> images;
    QRandomGenerator noise(5);
    for (int i = 0; i < pages; ++i) {
        QImage page(400, 300, QImage::Format_ARGB32);
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                page.setPixel(x, y, noise.generate() | 0xff000000u);
        images << page;
    }
    QByteArray bytes = tiff(images);
    quint32 directory = qFromLittleEndian<quint32>(bytes.constData() + 4);
    for (int i = 1; i < pages; ++i) {
        quint16 const entries = qFromLittleEndian<quint16>(bytes.constData() + directory);
        directory = qFromLittleEndian<quint32>(bytes.constData() + directory + 2 + 12 * entries);
    }
    quint16 const entries = qFromLittleEndian<quint16>(bytes.constData() + directory);
    for (int e = 0; e < entries; ++e) {
        char* const entry = bytes.data() + directory + 2 + 12 * e;
        if (qFromLittleEndian<quint16>(entry) == 259)
            qToLittleEndian<quint16>(2, entry + 8);
    }
    return bytes;
}

// A TIFF of pages of those sizes in a file of some kilobytes: each page a
// strip of RGBA rows of one colour of its own, coded by deflate.
QByteArray deflatedTiff(QList<QSize> const& sizes)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(8) << quint16(8) << quint16(8) << quint16(8); // the bits of each sample
    QList<QList<TiffEntry>> directories;
    for (int page = 0; page < sizes.size(); ++page) {
        QSize const size = sizes.at(page);
        QByteArray row;
        for (int x = 0; x < size.width(); ++x)
            row.append(char(40 + 100 * page)).append(char(120)).append(char(200 - 80 * page)).append(char(255));
        QByteArray strip(4096, Qt::Uninitialized);
        z_stream deflating{};
        if (deflateInit(&deflating, Z_BEST_SPEED) != Z_OK)
            return {};
        for (int y = 0; y < size.height(); ++y) {
            deflating.next_in = reinterpret_cast<Bytef*>(row.data());
            deflating.avail_in = uInt(row.size());
            int const flush = y + 1 < size.height() ? Z_NO_FLUSH : Z_FINISH;
            int result;
            do {
                if (deflating.total_out + 1024 > uLong(strip.size()))
                    strip.resize(strip.size() * 2);
                deflating.next_out = reinterpret_cast<Bytef*>(strip.data()) + deflating.total_out;
                deflating.avail_out = uInt(strip.size() - qsizetype(deflating.total_out));
                result = deflate(&deflating, flush);
            } while (deflating.avail_in > 0 || (flush == Z_FINISH && result != Z_STREAM_END));
        }
        strip.resize(qsizetype(deflating.total_out));
        deflateEnd(&deflating);
        quint32 const at = quint32(data.size());
        out.writeRawData(strip.constData(), int(strip.size()));
        if (data.size() & 1)
            out << quint8(0);
        directories << QList<TiffEntry>{{256, 4, 1, quint32(size.width())}, {257, 4, 1, quint32(size.height())},
                                        {258, 3, 4, 0, true}, {259, 3, 1, 8}, {262, 3, 1, 2}, {273, 4, 1, at, true},
                                        {277, 3, 1, 4}, {278, 4, 1, quint32(size.height())},
                                        {279, 4, 1, quint32(strip.size())}, {338, 3, 1, 2}};
    }
    return tiffOf(directories, data);
}

// A window for an import's progress, and a user who cancels once the
// progress shows and the moment has come.
struct CancellingUser
{
    QWidget window;
    QTimer user;
    bool clicked = false;

    // Whether the window came up; the user watches from then on.
    bool watch(std::function<bool(QProgressDialog const&)> moment)
    {
        window.resize(400, 300);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        QObject::connect(&user, &QTimer::timeout, &window, [this, moment = std::move(moment)] {
            auto* const dialog = window.findChild<QProgressDialog*>();
            if (clicked || !dialog || !dialog->isVisible() || !moment(*dialog))
                return;
            clicked = true;
            if (auto* const cancel = dialog->findChild<QPushButton*>())
                QTest::mouseClick(cancel, Qt::LeftButton);
        });
        user.start(50);
        return true;
    }
};

} // namespace

class TestImportProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void aReaderStoppedShortIsRefusedAndLeavesTheSceneAsItWas_data();
    void aReaderStoppedShortIsRefusedAndLeavesTheSceneAsItWas();
    void aReplyThatWouldHoldTooMuchIsRefusedAsItComes_data();
    void aReplyThatWouldHoldTooMuchIsRefusedAsItComes();
    void anImportAfterItsSessionEndedIsReadByAnother();
    void aFileCutShortWhileReadIsRefusedAndLeavesTheSceneAsItWas();
    void aWholeReplyEndsTheImportWhateverTheReaderDoesAfter_data();
    void aWholeReplyEndsTheImportWhateverTheReaderDoesAfter();
    void theReadingOfOneFileShowsItsProgress_data();
    void theReadingOfOneFileShowsItsProgress();
    void cancelledInTheMiddleOfAFileLeavesNothing();
    void cancelledWhileACheckRunsReturnsAtOnceAndLeavesNothing();
    void everyPageOfAManyPagedFileIsChecked();
    void largePagesImportUnderTheLeastMemory_data();
    void largePagesImportUnderTheLeastMemory();
    void theReadersReasonsArriveWordForWord_data();
    void theReadersReasonsArriveWordForWord();
    void aReplyTheReaderNeverWritesIsMalformed_data();
    void aReplyTheReaderNeverWritesIsMalformed();
    void aWholeReplyIsTakenInAnyPieces_data();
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
    Commands::ImportNewReferenceLayer::setCheckHookForTesting(nullptr);
}

void TestImportProcess::aReaderStoppedShortIsRefusedAndLeavesTheSceneAsItWas_data()
{
    QTest::addColumn<QByteArray>("hook");
    QTest::addColumn<int>("processorSeconds");
    QTest::addColumn<int>("clockSeconds");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("ahead"); // a reader started before, waiting
    QTest::addColumn<QString>("reason");

    // Each limit far from the one that is to stop the reader, so that a busy
    // machine changes nothing.
    QTest::newRow("spinning past its processor time") << QByteArray("spin") << 1 << 600 << false << false
                                                      << "Reading it took more than 1 s";
    QTest::newRow("spinning past its processor time, reading a sound")
        << QByteArray("spin") << 1 << 600 << true << false << "Reading it took more than 1 s";
    QTest::newRow("spinning past its processor time, started ahead")
        << QByteArray("spin") << 1 << 600 << false << true << "Reading it took more than 1 s";
    QTest::newRow("asleep past its time on the clock") << QByteArray("sleep") << 600 << 2 << false << false
                                                       << "Reading it took more than 2 s";
    QTest::newRow("allocating without end") << QByteArray("allocate") << 600 << 600 << false << false
                                            << "Reading it took more than 256 MB";
    QTest::newRow("allocating without end, reading a sound")
        << QByteArray("allocate") << 600 << 600 << true << false << "Reading it took more than 256 MB";
    QTest::newRow("allocating without end, reading a sound, started ahead")
        << QByteArray("allocate") << 600 << 600 << true << true << "Reading it took more than 256 MB";
    QTest::newRow("crashing") << QByteArray("crash") << 600 << 600 << false << false
                              << "The reader stopped (signal SIGABRT)";
    QTest::newRow("crashing, reading a sound") << QByteArray("crash") << 600 << 600 << true << false
                                               << "The reader stopped (signal SIGABRT)";
}

void TestImportProcess::aReaderStoppedShortIsRefusedAndLeavesTheSceneAsItWas()
{
    QFETCH(QByteArray, hook);
    QFETCH(int, processorSeconds);
    QFETCH(int, clockSeconds);
    QFETCH(bool, sound);
    QFETCH(bool, ahead);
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

    QTRY_COMPARE_WITH_TIMEOUT(runningReaders().size(), 0, 30000);
    // The session forks the readers and outlives them.
    Model::ImportProcess::startSession();
    QTRY_COMPARE_WITH_TIMEOUT(sessions().size(), 1, 60000);
    QList<qint64> const session = sessions();
    if (ahead) {
        // Started and ready before it is given its limits, having spent
        // the processor time of its start.
        Model::ImportProcess::startAhead();
        QTRY_COMPARE_WITH_TIMEOUT(runningReaders().size(), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(waitsForItsOrder(runningReaders().first()), 60000);
    }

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
    // The reader started ahead was the one stopped: none is left waiting.
    QTRY_COMPARE_WITH_TIMEOUT(runningReaders().size(), 0, 30000);
    QCOMPARE(sessions(), session);
}

void TestImportProcess::aReplyThatWouldHoldTooMuchIsRefusedAsItComes_data()
{
    QTest::addColumn<QByteArray>("hook");
    // A reader taken over by what it reads sends records of a small file,
    // every one a record the reader may write: frames each naming 65,536
    // groups, held a megabyte each, or a million bands of a byte, held some
    // 200 bytes each.
    QTest::newRow("frames of many groups") << QByteArray("hoard");
    QTest::newRow("many bands of a byte") << QByteArray("crumbs");
}

void TestImportProcess::aReplyThatWouldHoldTooMuchIsRefusedAsItComes()
{
    QFETCH(QByteArray, hook);
    Model::ImportProcess::setHookForTesting(hook);
    QStringList const files{writtenFile(m_folder.path(), QStringLiteral("first.gif"), gif(QSize(4, 4), 2, {})),
                            writtenFile(m_folder.path(), QStringLiteral("second.png"), pictureFile(QImage::Format_RGB32, "PNG"))};
    CommandScene f;
    int const layers = f.scene->numLayers();
    int const commands = f.stack->count();
    TestSupport::PeakMemory const memory;
    Commands::ImportNewReferenceLayer command(f.scene, files, nullptr);
    QCOMPARE(command.outcome(), Commands::ImportNewReferenceLayer::Outcome::NothingRead);
    QCOMPARE(command.refusals().size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(command.refusals().at(i).file, files.at(i));
        QVERIFY2(command.refusals().at(i).reason.contains(QStringLiteral("take too much memory together")),
                 qPrintable(command.refusals().at(i).reason));
    }
    QCOMPARE(f.scene->numLayers(), layers);
    QCOMPARE(f.stack->count(), commands);
    if (memory.isAvailable())
        QVERIFY2(memory.rise() < 64 * MB, qPrintable(QString::number(memory.rise() / MB)));
}

void TestImportProcess::anImportAfterItsSessionEndedIsReadByAnother()
{
    // A reader forked ahead waits when its session is killed, unknown to
    // the program until its event loop turns, or after it has turned.
    // Nor is the session waited for once its end is known.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^QProcess: Destroyed while process")));
    QString const path = writtenFile(m_folder.path(), QStringLiteral("after.png"), pictureFile(QImage::Format_RGB32, "PNG"));
    for (bool const noticed : {false, true}) {
        Model::ImportProcess::startAhead();
        QTRY_COMPARE_WITH_TIMEOUT(runningReaders().size(), 1, 60000);
        QList<qint64> const before = sessions();
        QCOMPARE(before.size(), 1);
        QCOMPARE(::kill(pid_t(before.first()), SIGKILL), 0);
        if (noticed) {
            QTRY_VERIFY_WITH_TIMEOUT(sessions().isEmpty(), 30000);
        } else {
            // Gone, its reader too, and not yet reaped: no event has told.
            QVERIFY(waitForEnd(before.first(), 30000));
            QVERIFY(isZombie(before.first()));
        }
        CommandScene f;
        Commands::ImportNewReferenceLayer command(f.scene, {path}, nullptr);
        QVERIFY2(command.refusals().isEmpty(), qPrintable(command.refusals().value(0).reason));
        QCOMPARE(command.outcome(), Commands::ImportNewReferenceLayer::Outcome::Imported);
        QTRY_COMPARE_WITH_TIMEOUT(sessions().size(), 1, 30000);
        QVERIFY(sessions().first() != before.first());
    }
}

void TestImportProcess::aFileCutShortWhileReadIsRefusedAndLeavesTheSceneAsItWas()
{
    // A TIFF is read from its file mapped: pages of noise, the first one's
    // picture sent in a record of its own, after which the reader cuts the
    // file to nothing and reads on into the pages gone.
    QList<QImage> pages;
    QRandomGenerator noise(7);
    for (int i = 0; i < 3; ++i) {
        QImage page(256, 256, QImage::Format_ARGB32);
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                page.setPixel(x, y, noise.generate() | 0xff000000u);
        pages << page;
    }
    QString const path = writtenFile(m_folder.path(), QStringLiteral("cut.tif"), tiff(pages));
    Model::ImportProcess::setHookForTesting("truncate");

    CommandScene f;
    int const layers = f.scene->numLayers();
    int const highest = f.scene->highestUsedLayerNumber();
    int const commands = f.stack->count();
    Commands::ImportNewReferenceLayer command(f.scene, {path}, nullptr);
    QCOMPARE(command.outcome(), Commands::ImportNewReferenceLayer::Outcome::NothingRead);
    QCOMPARE(command.refusals().size(), 1);
    QCOMPARE(command.refusals().first().reason, QStringLiteral("The file was cut short while it was read"));
    QCOMPARE(QFileInfo(path).size(), 0);
    QCOMPARE(f.scene->numLayers(), layers);
    QCOMPARE(f.scene->highestUsedLayerNumber(), highest);
    QCOMPARE(f.stack->count(), commands);
    QTRY_COMPARE_WITH_TIMEOUT(runningReaders().size(), 0, 30000);
}

void TestImportProcess::aWholeReplyEndsTheImportWhateverTheReaderDoesAfter_data()
{
    QTest::addColumn<bool>("sound");
    QTest::newRow("pictures") << false;
    QTest::newRow("a sound") << true;
}

void TestImportProcess::aWholeReplyEndsTheImportWhateverTheReaderDoesAfter()
{
    QFETCH(bool, sound);
    // The reader sends its whole reply and then never ends: the reading is
    // done with what came, without a failure, not when the time on the
    // clock runs out.
    QString const path = sound ? writtenFile(m_folder.path(), QStringLiteral("whole.wav"), SoundFixtures::toneWav(0.5))
                               : writtenFile(m_folder.path(), QStringLiteral("whole.gif"), manyFramedGif(6));
    using Kind = Model::ImportProcess::Kind;
    Kind const kind = sound ? Kind::Sound : Kind::Pictures;
    Model::ImportProcess::Limits limits = Model::ImportProcess::limitsFor(kind, {path});
    limits.clockSeconds = 20;
    Model::ImportProcess::setLimitsForTesting(limits);
    Model::ImportProcess::setHookForTesting("linger");
    {
        Model::ImportProcess reader(kind, {path});
        reader.start();
        QProgressDialog progress;
        int cells = 0;
        int ends = 0;
        while (!reader.hasEnded()) {
            while (std::optional<Record> record = reader.next()) {
                cells += record->kind == Record::Frame || record->kind == Record::Sound ? 1 : 0;
                ends += record->kind == Record::FileEnd ? 1 : 0;
            }
            if (!reader.hasEnded())
                reader.awaitChange(progress);
        }
        QCOMPARE(reader.failure(), QString());
        QCOMPARE(cells, sound ? 1 : 6);
        QCOMPARE(ends, 1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(runningReaders().size(), 0, 30000);
}

void TestImportProcess::theReadingOfOneFileShowsItsProgress_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("a GIF of many frames") << "frames.gif" << manyFramedGif(40);
    QTest::newRow("a long WAV") << "long.wav" << longStereoWav();
}

void TestImportProcess::theReadingOfOneFileShowsItsProgress()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QString const path = writtenFile(m_folder.path(), name, bytes);
    bool const sound = name.endsWith(QLatin1String(".wav"));

    Model::ImportProcess reader(sound ? Model::ImportProcess::Kind::Sound : Model::ImportProcess::Kind::Pictures,
                                {path});
    QSignalSpy changed(&reader, &Model::ImportProcess::changed);
    reader.start();
    // The progress as seen after each record taken and while more is to
    // come, until the file's end.
    QList<double> seen{reader.progress()};
    int cells = 0;
    bool ended = false;
    while (!ended) {
        while (std::optional<Record> record = reader.next()) {
            QVERIFY(record->kind != Record::Refusal);
            cells += record->kind == Record::Frame || record->kind == Record::Picture || record->kind == Record::Sound;
            if ((ended = record->kind == Record::FileEnd))
                break;
            seen << reader.progress();
        }
        if (ended)
            break;
        QVERIFY(!reader.hasEnded());
        seen << reader.progress();
        changed.wait(1000);
    }
    QCOMPARE(cells, sound ? 1 : 40);
    for (qsizetype i = 1; i < seen.size(); ++i)
        QVERIFY2(seen.at(i) >= seen.at(i - 1), qPrintable(QString::number(i)));
    // It moved within the file, in more than one step, and came to its end
    // (a GIF's last frame ends before its trailer).
    QCOMPARE(seen.first(), 0.0);
    QVERIFY2(seen.last() > 0.9 && seen.last() <= 1.0, qPrintable(QString::number(seen.last())));
    QList<double> between;
    for (double value : std::as_const(seen))
        if (value > 0.0 && value < 1.0 && !between.contains(value))
            between << value;
    QVERIFY2(between.size() >= (sound ? 1 : 10), qPrintable(QString::number(between.size())));
}

void TestImportProcess::cancelledInTheMiddleOfAFileLeavesNothing()
{
    // The reader stops for good once it has decoded the sound, before it
    // sends it.
    Model::ImportProcess::setHookForTesting("stall");
    QString const path = writtenFile(m_folder.path(), QStringLiteral("stalled.wav"), longStereoWav());

    CommandScene f;
    int const layers = f.scene->numLayers();
    int const commands = f.stack->count();
    QByteArray const soundBefore = f.sound->audioData();
    // The dialog shows the file half read; then the user cancels.
    int shown = -1;
    QList<qint64> readers;
    CancellingUser user;
    QVERIFY(user.watch([&](QProgressDialog const& dialog) {
        if (dialog.value() <= 0)
            return false;
        shown = dialog.value();
        readers = runningReaders();
        return true;
    }));
    TestSupport::PeakMemory const memory;
    Commands::ImportNewAudioLayer command(f.scene, path, &user.window);
    user.user.stop();

    QCOMPARE(command.outcome(), Commands::ImportNewAudioLayer::Outcome::Cancelled);
    QVERIFY2(shown > 0 && shown < 100, qPrintable(QString::number(shown)));
    QCOMPARE(readers.size(), 1);
    // The reader is gone, and so is anything it sent.
    QTRY_COMPARE_WITH_TIMEOUT(runningReaders().size(), 0, 30000);
    QCOMPARE(f.scene->numLayers(), layers);
    QCOMPARE(f.stack->count(), commands);
    QCOMPARE(f.scene->layer(f.scene->audioLayerIdx()).get(), f.sound.get());
    QCOMPARE(f.sound->audioData(), soundBefore);
    if (memory.isAvailable())
        QVERIFY2(memory.rise() < 64 * MB, qPrintable(QString::number(memory.rise() / MB)));
}

// The check of a picture the reader sent holds its worker while the user
// cancels: the import returns with the check still running and leaves the
// scene, its undo stack and no reader; the check's late verdict goes to no
// one.
void TestImportProcess::cancelledWhileACheckRunsReturnsAtOnceAndLeavesNothing()
{
    struct Held
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
        bool ended = false;
    };
    auto const held = std::make_shared<Held>();
    Commands::ImportNewReferenceLayer::setCheckHookForTesting([held] {
        std::unique_lock lock(held->mutex);
        held->entered = true;
        // Bounded, so that an import that waits for the check fails rather
        // than hangs.
        held->changed.wait_for(lock, std::chrono::seconds(60), [&] { return held->open; });
        held->ended = true;
    });
    auto const state = [held] {
        std::lock_guard const lock(held->mutex);
        return std::pair(held->entered, held->ended);
    };
    QString const path = writtenFile(m_folder.path(), QStringLiteral("held.png"),
                                      pictureFile(QImage::Format_ARGB32, "png"));

    CommandScene f;
    int const layers = f.scene->numLayers();
    int const commands = f.stack->count();
    CancellingUser user;
    QVERIFY(user.watch([&](QProgressDialog const&) { return state().first; }));
    auto command = std::make_unique<Commands::ImportNewReferenceLayer>(f.scene, QStringList{path}, &user.window);
    user.user.stop();
    auto const atReturn = state();
    {
        std::lock_guard const lock(held->mutex);
        held->open = true;
    }
    held->changed.notify_all();
    Commands::ImportNewReferenceLayer::setCheckHookForTesting(nullptr);

    QVERIFY(user.clicked);
    QVERIFY2(atReturn.first && !atReturn.second, "the import waited for its running check");
    QCOMPARE(command->outcome(), Commands::ImportNewReferenceLayer::Outcome::Cancelled);
    QVERIFY(command->isObsolete());
    QTRY_COMPARE_WITH_TIMEOUT(runningReaders().size(), 0, 30000);
    command.reset();
    QTRY_VERIFY_WITH_TIMEOUT(state().second, 60000);
    QVERIFY(TestSupport::deliverPostedEvents());
    QCOMPARE(f.scene->numLayers(), layers);
    QCOMPARE(f.stack->count(), commands);
}

// The pages of a file each differ from the one before: each is checked,
// those that came last too, whatever share of the workers' jobs each takes.
void TestImportProcess::everyPageOfAManyPagedFileIsChecked()
{
    constexpr int pages = 601;
    QList<QImage> images;
    for (int i = 0; i < pages; ++i) {
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(qRgb(i % 256, i / 256, 90));
        images << image;
    }
    QString const path = writtenFile(m_folder.path(), QStringLiteral("pages.tif"), tiff(images));
    auto const checked = std::make_shared<std::atomic<int>>(0);
    Commands::ImportNewReferenceLayer::setCheckHookForTesting([checked] { ++*checked; });

    CommandScene f;
    Commands::ImportNewReferenceLayer const command(f.scene, {path}, nullptr);
    QCOMPARE(command.outcome(), Commands::ImportNewReferenceLayer::Outcome::Imported);
    QCOMPARE(checked->load(), pages);
}

void TestImportProcess::largePagesImportUnderTheLeastMemory_data()
{
    QTest::addColumn<QList<QSize>>("pages");
    // 61 MB each decoded, the first handed over to be encoded beside the
    // reading of the second.
    QTest::newRow("two pages of 61 MB") << QList<QSize>{QSize(4000, 4000), QSize(4000, 4000)};
    // 15 MB handed over, then 111 MB, about as large a page as the reader
    // takes alone under that memory.
    QTest::newRow("a page in work before one too large to be handed over")
        << QList<QSize>{QSize(2000, 2000), QSize(5400, 5400)};
}

// Pages that each fit in the least memory a reader is given, alone, fit
// one after the other: those in work beside the reading hold no more than
// that memory leaves them.
void TestImportProcess::largePagesImportUnderTheLeastMemory()
{
    QFETCH(QList<QSize>, pages);
    QByteArray const bytes = deflatedTiff(pages);
    QVERIFY(!bytes.isEmpty() && bytes.size() < 4 * MB);
    QString const path = writtenFile(m_folder.path(), QStringLiteral("large.tif"), bytes);
    Model::ImportProcess::setLimitsForTesting(
        Model::ImportProcess::Limits{Model::ImportProcess::leastMemoryBytes, 120, 120});
    auto const checked = std::make_shared<std::atomic<int>>(0);
    Commands::ImportNewReferenceLayer::setCheckHookForTesting([checked] { ++*checked; });

    CommandScene f;
    Commands::ImportNewReferenceLayer const command(f.scene, {path}, nullptr);
    QVERIFY2(command.refusals().isEmpty(), qPrintable(command.refusals().value(0).reason));
    QCOMPARE(command.outcome(), Commands::ImportNewReferenceLayer::Outcome::Imported);
    QCOMPARE(checked->load(), int(pages.size()));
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
    QTest::newRow("a page that does not decode after pages that do") << "palette.tif" << tiffWithLastPageDamaged(5);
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
    QTest::newRow("samples without the sound file's bytes")
        << header + Reply::soundHead(0, 8, 8000, false) + QByteArray(8, '\1');
    QByteArray const file = Reply::soundFile(0, QByteArray("RIFFdata"));
    QTest::newRow("samples in the file's bytes without them") << header + Reply::soundInFile(0, 0, 4, 8000, false);
    QTest::newRow("samples past the end of the file's bytes") << header + file + Reply::soundInFile(0, 4, 8, 8000, false);
    QTest::newRow("samples far past the file's bytes")
        << header + file + Reply::soundInFile(0, qsizetype(1) << 62, 4, 8000, false);
    QTest::newRow("samples in the file's bytes that are not whole")
        << header + file + Reply::soundInFile(0, 0, 6, 8000, false);
}

void TestImportProcess::aReplyTheReaderNeverWritesIsMalformed()
{
    QFETCH(QByteArray, bytes);
    Model::ImportReply reply({0});
    records(reply, bytes);
    QVERIFY(reply.isMalformed());
    QVERIFY(!reply.next());
    QVERIFY(!reply.isComplete());
}

void TestImportProcess::aWholeReplyIsTakenInAnyPieces_data()
{
    QTest::addColumn<qsizetype>("piece");
    QTest::addColumn<qsizetype>("large"); // bytes of the sound file, of its samples, of a picture

    QTest::newRow("records of a few bytes, a byte at a time") << qsizetype(1) << qsizetype(0);
    // Records read into buffers of their own, in pieces that end anywhere.
    QTest::newRow("records of megabytes, in uneven pieces") << qsizetype(65536 * 3 + 7) << qsizetype(3 * MB + 4);
}

void TestImportProcess::aWholeReplyIsTakenInAnyPieces()
{
    QFETCH(qsizetype, piece);
    QFETCH(qsizetype, large);
    using Reply = Model::ImportReply;
    Model::BandedPicture::Band const band = firstBand();
    QByteArray stored = Model::ImageDrawing::storedForm(QImage(3, 2, QImage::Format_RGB32));
    QByteArray pcm(16, '\2');
    QByteArray file("RIFF");
    if (large > 0) {
        stored.append(QByteArray(large, 's'));
        for (qsizetype i = 0; i < large; ++i)
            pcm.append(char(i * 7));
        file.append(QByteArray(large + 5, 'f'));
    }
    // A file whose samples are its bytes after its first four.
    QByteArray const wave = file + QByteArray(12, '\3');
    qsizetype const waveSamples = (wave.size() - 4) / 4 * 4;
    QByteArray const whole = Reply::header() + Reply::picture(0, stored) + Reply::band(0, band)
                             + Reply::group(0, {0}) + Reply::frame(0, QSize(6, 4), {0})
                             + Reply::frame(0, QSize(6, 4), {0}) + Reply::fileEnd(0)
                             + Reply::progress(1, 3, 9) + Reply::refusal(1, QStringLiteral("Zu groß"))
                             + Reply::fileEnd(1) + Reply::sound(2, file, pcm, 44100, true)
                             + Reply::fileEnd(2) + Reply::soundFile(3, wave)
                             + Reply::soundInFile(3, 4, waveSamples, 22050, false) + Reply::fileEnd(3);

    Reply reply({0, 0, 0, 0});
    QList<Record> taken;
    for (qsizetype i = 0; i < whole.size(); i += piece) {
        QVERIFY(!reply.isComplete());
        reply.feed(whole.mid(i, piece));
        while (std::optional<Record> record = reply.next())
            taken << *record;
    }
    QVERIFY(reply.isComplete());
    QList<Record::Kind> kinds;
    for (Record const& record : taken)
        kinds << record.kind;
    QCOMPARE(kinds, (QList<Record::Kind>{Record::Picture, Record::Band, Record::Frame, Record::Frame,
                                         Record::FileEnd, Record::Progress, Record::Refusal, Record::FileEnd,
                                         Record::Sound, Record::FileEnd, Record::Sound, Record::FileEnd}));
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
    QCOMPARE(taken.at(8).bytes, file);
    QCOMPARE(taken.at(8).pcm, pcm);
    QCOMPARE(taken.at(8).sampleRate, 44100);
    QVERIFY(taken.at(8).cut);
    // Samples that lie in the file's bytes are those bytes, not a copy.
    Record const& inFile = taken.at(10);
    QCOMPARE(inFile.bytes, wave);
    QCOMPARE(inFile.pcm, wave.mid(4, waveSamples));
    QCOMPARE(inFile.pcm.constData(), inFile.bytes.constData() + 4);
    QCOMPARE(inFile.sampleRate, 22050);
    QVERIFY(!inFile.cut);
}

void TestImportProcess::cellsAreCheckedAsAScenesPayloads_data()
{
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QByteArray>("bytes");
    // 0: none, 1: a byte, 2: the rows' length, 3: the rows' checksum, 4: a
    // byte, the checksum of the bytes made anew, 5: the same rows ending
    // their stream
    QTest::addColumn<int>("change");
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
    QTest::newRow("a band with a byte changed under a checksum made anew") << false << QByteArray() << 4 << false;
    QTest::newRow("a band whose rows end their stream") << false << QByteArray() << 5 << false;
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
    if (change == 4) {
        // Past the first block's header, into its codes.
        band.deflated[2] = char(band.deflated.at(2) ^ 0x10);
    }
    if (change == 5) {
        // The same rows deflated to the stream's end, as no band is.
        QByteArray rows(band.rawSize, Qt::Uninitialized);
        z_stream inflating{};
        QCOMPARE(inflateInit2(&inflating, -MAX_WBITS), Z_OK);
        inflating.next_in = reinterpret_cast<Bytef*>(band.deflated.data());
        inflating.avail_in = uInt(band.deflated.size());
        inflating.next_out = reinterpret_cast<Bytef*>(rows.data());
        inflating.avail_out = uInt(rows.size());
        inflate(&inflating, Z_SYNC_FLUSH);
        inflateEnd(&inflating);
        QCOMPARE(inflating.avail_out, 0u);
        QByteArray ended(int(compressBound(uLong(rows.size()))) + 64, '\0');
        z_stream deflating{};
        QCOMPARE(deflateInit2(&deflating, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
        deflating.next_in = reinterpret_cast<Bytef*>(rows.data());
        deflating.avail_in = uInt(rows.size());
        deflating.next_out = reinterpret_cast<Bytef*>(ended.data());
        deflating.avail_out = uInt(ended.size());
        QCOMPARE(deflate(&deflating, Z_FINISH), Z_STREAM_END);
        ended.resize(qsizetype(deflating.total_out));
        deflateEnd(&deflating);
        band.deflated = ended;
    }
    if (change >= 4)
        band.crc = quint32(crc32(0L, reinterpret_cast<Bytef const*>(band.deflated.constData()),
                                 uInt(band.deflated.size())));
    QCOMPARE(Model::ImportReply::checkBand(band), checks);
}

QUILLMERE_TEST_MAIN(TestImportProcess)

#include "tst_importprocess.moc"
