// Pictures and sounds brought in through the main window's import route: as
// large as a scene holds them, or refused with the reason, a sound cut at
// the longest a scene keeps with the user told so, and the readers' session
// ending around an import.
#include "MainWindowFixture.h"

#include "TestSupport.h"

#include "../../libmodel/files/SceneReaderFixtures.h"
#include "../../libmodel/imports/ReaderProcesses.h"
#include "../../libmodel/media/SoundFixtures.h"

#include "audio/AudioLayer.h"
#include "commands/ImportNewAudioLayer.h"
#include "files/SceneWriter.h"
#include "scene/Scene.h"
#include "drawings/ImageDrawing.h"
#include "images/PictureFile.h"
#include "imports/ImportProcess.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUndoStack>

#include <csignal>

#include <sys/stat.h>

using Model::Prompter;

namespace {

bool writeFile(QString const& path, QByteArray const& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A black picture of that size as a PNG file, its rows compressed one by one.
QByteArray blackPng(QSize const& size)
{
    return SceneFiles::streamedPng(size, true).mid(4);
}

} // namespace

class TestMainWindowImport : public QObject
{
    Q_OBJECT

    struct Fixture : MainWindowFixture
    {
        QString path(QString const& name) const { return QDir(folder.path()).filePath(name); }
        // Answers the import dialog with the files and records the rest.
        void choose(QStringList const& names)
        {
            answer = [this, names](Prompter::Request const& request) {
                requests << request;
                Prompter::Reply reply;
                if (request.kind == Prompter::Kind::OpenFileNames) {
                    for (QString const& name : names)
                        reply.files << path(name);
                }
                if (onQuestion && request.kind == Prompter::Kind::Dialog)
                    reply.result = onQuestion();
                return reply;
            };
        }

        // The messages shown, in order.
        QStringList told() const
        {
            QStringList texts;
            for (Prompter::Request const& request : requests) {
                if (request.kind == Prompter::Kind::Warning || request.kind == Prompter::Kind::Information)
                    texts << request.text;
            }
            return texts;
        }

        QTemporaryDir folder;
        QList<Prompter::Request> requests;
        std::function<int()> onQuestion;
    };

private slots:
    void aPictureAsLargeAsAFrameImportsInAFreshProcess();
    void refusedImportsSayWhy_data();
    void refusedImportsSayWhy();
    void aFileThatBecameAFifoIsRefusedAsSuch();
    void aSoundLongerThanASceneKeepsIsCutAndTheUserTold();
    void aSceneWhoseSoundIsCutSaysSoWhenOpened();
    void anImportOutlivesItsReadersSession_data();
    void anImportOutlivesItsReadersSession();
};

// First in this process, before anything reads a scene's picture: the image
// readers' limit came from whoever had raised it last, so a fresh session
// refused a picture that the same session took after opening a scene.
void TestMainWindowImport::aPictureAsLargeAsAFrameImportsInAFreshProcess()
{
    Fixture f;
    QVERIFY(writeFile(f.path("big.png"), blackPng(QSize(8000, 8000))));
    f.choose({"big.png"});
    int const layers = f.scene()->numLayers();
    f.window->import();
    QCOMPARE(f.told(), QStringList());
    QCOMPARE(f.scene()->numLayers(), layers + 1);
    auto const* layer = qobject_cast<Model::ReferenceLayer const*>(f.scene()->layer(layers).get());
    QVERIFY(layer);
    QCOMPARE(layer->frames().size(), 1);
    QImage const& image = static_cast<Model::ImageDrawing const*>(layer->frames().first()->drawing.get())->image();
    QCOMPARE(image.size(), QSize(8000, 8000));
    QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(7999, 7999), qRgb(0, 0, 0));
}

void TestMainWindowImport::refusedImportsSayWhy_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<QByteArray>>("contents");
    QTest::addColumn<QStringList>("reasons"); // one a file; the same ones are named together

    QString const unsupported = Model::PictureFile::unsupportedMessage(QString());
    // Colour-mapped, which is not imported; its first bytes pass for an
    // ICO's.
    QByteArray const mappedTga("\0\1\1\0\0\2\0\x18\0\0\0\0\2\0\1\0\x08\x20\xff\0\0\0\xff\0\0\1", 26);
    QByteArray const psd = QByteArray("8BPS\0\1\0\0\0\0\0\0\0\3", 14) + QByteArray(40, '\0');
    QByteArray const svg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");
    QString const tooLarge = QStringLiteral("The picture is too large: 8193 x 8192 pixels, where a picture "
                                            "may take at most 256 MB, as much as a frame of 8192 x 8192");
    QString const damagedPicture = QStringLiteral("Damaged image data");
    QTest::newRow("picture larger than the largest frame")
        << QStringList{"wide.png"} << QList<QByteArray>{blackPng(QSize(8193, 8192))} << QStringList{tooLarge};
    QTest::newRow("damaged picture")
        << QStringList{"cut.png"} << QList<QByteArray>{blackPng(QSize(64, 64)).first(60)}
        << QStringList{damagedPicture};
    QTest::newRow("picture of a kind no reader takes")
        << QStringList{"layers.psd"} << QList<QByteArray>{psd} << QStringList{unsupported};
    QTest::newRow("picture Qt reads only with other files")
        << QStringList{"icon.svg"} << QList<QByteArray>{svg}
        << QStringList{Model::PictureFile::unsupportedMessage(QStringLiteral("SVG"))};
    QTest::newRow("TGA of a kind not imported")
        << QStringList{"mapped.tga"} << QList<QByteArray>{mappedTga}
        << QStringList{Model::PictureFile::unsupportedTgaMessage()};
    // Of the second version, cut before its pixels end and its footer: a
    // TGA told by its name and its header, not a picture of no known kind.
    QByteArray tga = QByteArray("\0\0\2\0\0\0\0\0\0\0\0\0\x10\0\x10\0\x20\x28", 18) + QByteArray(16 * 16 * 4, '\x60')
                     + QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.\0", 18);
    QTest::newRow("TGA cut short")
        << QStringList{"cut.tga"} << QList<QByteArray>{tga.first(tga.size() * 45 / 100)}
        << QStringList{"Damaged TGA file: it ends before its picture data does"};
    // Qt's reader of vector pictures takes any XML for one.
    QTest::newRow("scene offered as a picture")
        << QStringList{"walk.kw"} << QList<QByteArray>{SceneFiles::document(QString(), SceneFiles::strokeLayer(QStringLiteral("ink"), 2))}
        << QStringList{"Not a picture but a scene: open it with Open Scene"};
    QTest::newRow("damaged BMP")
        << QStringList{"cut.bmp"} << QList<QByteArray>{QByteArray("BM\x46\0\0\0\0\0\0\0\x36\0\0\0", 14)}
        << QStringList{damagedPicture};
    QTest::newRow("no picture at all")
        << QStringList{"text.gif"} << QList<QByteArray>{"no picture"} << QStringList{unsupported};
    QTest::newRow("pictures refused for two reasons")
        << QStringList{"a.png", "b.png", "c.jpg"}
        << QList<QByteArray>{blackPng(QSize(64, 64)).first(60), psd, QByteArray("\xff\xd8\xff\xe0 and no more")}
        << QStringList{damagedPicture, unsupported, damagedPicture};
    QTest::newRow("damaged sound")
        << QStringList{"empty.wav"} << QList<QByteArray>{SoundFixtures::wavHeader(SoundFixtures::pcmTag, 1, 8000, 16, 0)}
        << QStringList{"Damaged sound data"};
    QTest::newRow("WAV cut in its header")
        << QStringList{"cut.wav"} << QList<QByteArray>{SoundFixtures::wavHeader(SoundFixtures::pcmTag, 1, 8000, 16, 0).first(20)}
        << QStringList{"Damaged sound data"};
    QTest::newRow("MP3 of a tag alone")
        << QStringList{"tag.mp3"} << QList<QByteArray>{QByteArray("ID3\3\0\0\0\0\0\0", 10)}
        << QStringList{"Damaged sound data"};
    QTest::newRow("sound of another kind")
        << QStringList{"other.wav"} << QList<QByteArray>{QByteArray("fLaC\x80\0\0\x22", 8) + QByteArray(34, '\1')}
        << QStringList{"Unsupported sound format: FLAC; this version reads WAV and MP3 sound"};
}

// Every refusal said "Cannot import file", whether the file was too large,
// damaged or of a kind the program does not take.
void TestMainWindowImport::refusedImportsSayWhy()
{
    QFETCH(QStringList, names);
    QFETCH(QList<QByteArray>, contents);
    QFETCH(QStringList, reasons);

    Fixture f;
    for (qsizetype i = 0; i < names.size(); ++i)
        QVERIFY(writeFile(f.path(names[i]), contents[i]));
    f.choose(names);
    int const layers = f.scene()->numLayers();
    f.window->import();
    QCOMPARE(f.scene()->numLayers(), layers);
    QCOMPARE(f.scene()->undoStack()->count(), 0);

    QStringList distinct;
    QList<QStringList> paths;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!distinct.contains(reasons[i])) {
            distinct << reasons[i];
            paths << QStringList();
        }
        paths[distinct.indexOf(reasons[i])] << QDir::toNativeSeparators(f.path(names[i]));
    }
    QStringList expected;
    for (qsizetype i = 0; i < distinct.size(); ++i)
        expected << QStringLiteral("Cannot import file %1:\n%2.").arg(paths[i].join(QLatin1Char('\n')), distinct[i]);
    QCOMPARE(f.told(), QStringList{expected.join(QStringLiteral("\n\n"))});
    QCOMPARE(f.requests.last().kind, Prompter::Kind::Warning);
}

// A path is checked when it is chosen, and again when it is read: another
// program may have put a FIFO there meanwhile, whose open would wait for a
// writer for ever. The import dropped what the check found.
void TestMainWindowImport::aFileThatBecameAFifoIsRefusedAsSuch()
{
    Fixture f;
    QVERIFY(writeFile(f.path("walk1.png"), blackPng(QSize(8, 8))));
    QVERIFY(writeFile(f.path("walk3.png"), blackPng(QSize(8, 8))));
    f.choose({"walk1.png", "walk3.png"});
    // Asked while the files wait to be read: a gap of one frame, held.
    f.onQuestion = [&f] {
        QFile::remove(f.path("walk3.png"));
        return ::mkfifo(QFile::encodeName(f.path("walk3.png")).constData(), 0600) == 0 ? int(QMessageBox::Yes)
                                                                                      : int(QMessageBox::Cancel);
    };
    int const layers = f.scene()->numLayers();
    f.window->import();
    QCOMPARE(f.scene()->numLayers(), layers + 1);
    QCOMPARE(f.told(), QStringList{QStringLiteral("Cannot import file %1:\nThis is not a regular file.")
                                       .arg(QDir::toNativeSeparators(f.path("walk3.png")))});
}

// Half an hour and a second of silence, 8-bit mono at 8 kHz.
QByteArray longSound()
{
    quint32 const samples = quint32((Model::AudioLayer::maximumDurationMs / 1000 + 1) * 8000);
    return SoundFixtures::wavHeader(SoundFixtures::pcmTag, 1, 8000, 8, samples) + QByteArray(qsizetype(samples), '\x80');
}

// A sound cut without a word.
void TestMainWindowImport::aSoundLongerThanASceneKeepsIsCutAndTheUserTold()
{
    Fixture f;
    qint64 const longest = Model::AudioLayer::maximumDurationMs;
    QCOMPARE(longest, qint64(30 * 60 * 1000));
    QVERIFY(writeFile(f.path("long.wav"), longSound()));
    f.choose({"long.wav"});
    f.window->import();
    QVERIFY(f.scene()->isAudioAvailable());
    auto const* sound = qobject_cast<Model::AudioLayer const*>(f.scene()->layer(f.scene()->audioLayerIdx()).get());
    QVERIFY(sound);
    QCOMPARE(sound->durationUs(), longest * 1000);
    QCOMPARE(f.told(), QStringList{QStringLiteral("The sound %1 was cut at 30:00: a scene keeps at most 30 "
                                                 "minutes of sound.")
                                      .arg(QDir::toNativeSeparators(f.path("long.wav")))});
    QCOMPARE(f.requests.last().kind, Prompter::Kind::Information);
}

// The file keeps the whole sound; the scene opened from it plays its first
// half hour, and said nothing of the rest.
void TestMainWindowImport::aSceneWhoseSoundIsCutSaysSoWhenOpened()
{
    Fixture f;
    QString const scene = f.path("long.kw");
    QVERIFY(writeFile(f.path("long.wav"), longSound()));
    auto* import = new Commands::ImportNewAudioLayer(f.scene(), f.path("long.wav"), nullptr);
    QVERIFY(import->isCut());
    f.scene()->undoStack()->push(import);
    QCOMPARE(Model::SceneWriter(f.scene(), nullptr).writeFile(scene), 0);
    f.scene()->undoStack()->setClean();
    f.choose({});

    QVERIFY(f.window->openFile(scene));
    QCOMPARE(f.scene()->filename(), scene);
    auto const* sound = qobject_cast<Model::AudioLayer const*>(f.scene()->layer(f.scene()->audioLayerIdx()).get());
    QVERIFY(sound && sound->isCut());
    QCOMPARE(f.told(), QStringList{QStringLiteral("The sound of the scene %1 was cut at 30:00: a scene keeps at "
                                                 "most 30 minutes of sound.")
                                      .arg(QDir::toNativeSeparators(scene))});
    QCOMPARE(f.requests.last().kind, Prompter::Kind::Information);
}

namespace {

// When the readers' session is killed, as the program learns of it.
enum class SessionEnd {
    // While the import's dialog is open with a reader forked ahead, the
    // program's event loop unturned until the import starts.
    DialogUnnoticed,
    // The same, the end told while the dialog is open.
    DialogNoticed,
    // While the import's reader reads, the reader stopped for good.
    Reading,
};

} // namespace

void TestMainWindowImport::anImportOutlivesItsReadersSession_data()
{
    QTest::addColumn<SessionEnd>("end");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal"); // none when it imports

    QString const stopped = QStringLiteral("The reader stopped (signal SIGKILL)");
    QTest::newRow("ended as the dialog was open, unnoticed")
        << SessionEnd::DialogUnnoticed << "frame.png" << QString();
    QTest::newRow("ended as the dialog was open, unnoticed, a sound chosen")
        << SessionEnd::DialogUnnoticed << "tone.wav" << QString();
    QTest::newRow("ended as the dialog was open, told while open")
        << SessionEnd::DialogNoticed << "frame.png" << QString();
    QTest::newRow("ended as a picture was read") << SessionEnd::Reading << "frame.png" << stopped;
    QTest::newRow("ended as a sound was read") << SessionEnd::Reading << "tone.wav" << stopped;
}

// An import whose readers' session ends imports with another session or is
// refused in the words of a reader stopped, the scene and its undo stack as
// before, and the next import reads as ever: neither waits for a reader gone
// nor takes a notice of its end, however late, for more than it says.
void TestMainWindowImport::anImportOutlivesItsReadersSession()
{
    using namespace ReaderProcesses;
    QFETCH(SessionEnd, end);
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    // The session let go of before its end was told was waited for here.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^QProcess: Destroyed while process")));

    Fixture f;
    QVERIFY(writeFile(f.path("frame.png"), blackPng(QSize(64, 48))));
    QVERIFY(writeFile(f.path("tone.wav"), SoundFixtures::toneWav(0.5)));
    bool const sound = name.endsWith(QLatin1String(".wav"));
    // A reader asked to read sleeps for good: only its session's end stops it.
    auto const readAsEver = [] {
        Model::ImportProcess::setHookForTesting(QByteArray());
        Model::ImportProcess::setLimitsForTesting(std::nullopt);
    };
    auto const restore = qScopeGuard(readAsEver);
    if (end == SessionEnd::Reading) {
        Model::ImportProcess::setHookForTesting("sleep");
        Model::ImportProcess::setLimitsForTesting(Model::ImportProcess::Limits{256 << 20, 600, 600});
    }

    qint64 killed = 0;
    QTimer killer;
    f.choose({name});
    auto const chooseFiles = f.answer;
    f.answer = [&](Prompter::Request const& request) {
        if (request.kind == Prompter::Kind::OpenFileNames && killed == 0) {
            // The reader forked ahead as the dialog opened, waiting.
            bool const ready = QTest::qWaitFor([] {
                QList<qint64> const readers = runningReaders();
                return sessions().size() == 1 && readers.size() == 1 && waitsForItsOrder(readers.first());
            }, 60000);
            killed = ready ? sessions().first() : -1;
            if (ready && end == SessionEnd::Reading) {
                // Once the reader has taken its order, whatever the import's
                // loop is doing.
                QObject::connect(&killer, &QTimer::timeout, [&killer, killed] {
                    QList<qint64> const readers = runningReaders();
                    if (readers.size() == 1 && !waitsForItsOrder(readers.first())) {
                        ::kill(pid_t(killed), SIGKILL);
                        killer.stop();
                    }
                });
                killer.start(5);
            } else if (ready) {
                ::kill(pid_t(killed), SIGKILL);
                if (end == SessionEnd::DialogUnnoticed)
                    killed = waitForEnd(killed, 30000) && isZombie(killed) ? killed : -1;
                else
                    killed = QTest::qWaitFor([killed] { return !sessions().contains(killed); }, 30000) ? killed : -1;
            }
        }
        return chooseFiles(request);
    };
    int const layers = f.scene()->numLayers();
    f.window->import();
    QVERIFY2(killed > 0, "the session ended as the row says");
    QVERIFY(!killer.isActive());
    if (refusal.isEmpty()) {
        QCOMPARE(f.told(), QStringList());
        QCOMPARE(f.scene()->undoStack()->count(), 1);
    } else {
        QCOMPARE(f.told(), QStringList{QStringLiteral("Cannot import file %1:\n%2.")
                                           .arg(QDir::toNativeSeparators(f.path(name)), refusal)});
        QCOMPARE(f.scene()->undoStack()->count(), 0);
        QVERIFY(!f.scene()->isAudioAvailable());
    }
    QCOMPARE(f.scene()->numLayers(), layers + (refusal.isEmpty() && !sound ? 1 : 0));

    // Another session reads the next import.
    readAsEver();
    f.requests.clear();
    int const commands = f.scene()->undoStack()->count();
    f.window->import();
    QCOMPARE(f.told(), QStringList());
    QCOMPARE(f.scene()->undoStack()->count(), commands + 1);
    QCOMPARE(f.scene()->isAudioAvailable(), sound);
    QTRY_COMPARE_WITH_TIMEOUT(sessions().size(), 1, 30000);
    QVERIFY(sessions().first() != killed);
}

QUILLMERE_TEST_MAIN(TestMainWindowImport)
#include "tst_mainwindowimport.moc"
