/*
 * Tests how the main window saves, opens, imports and exports scenes, with every dialog answered
 * by test code instead of a person. Each test builds a Fixture, which points the default save and
 * import folders at a temporary folder. It installs an answer through answerWith, which records
 * each Prompter request before replying. It then calls a window action and checks the scene, its
 * undo stack, the files on disk and the messages collected in f.asked. Free helpers write raw
 * files, silent WAV sounds and Unix sockets. Test hooks in the scene reader and frame exporter cut
 * a file mid-read or hold an export at a frame, and scope guards remove the hooks again.
 */
#include "MainWindowFixture.h"

#include "FullDisk.h"
#include "HeldRendererStart.h"
#include "TestSupport.h"

#include "application/StartupScene.h"
#include "autosave/AutosaveManager.h"
#include "dialogs/ExportFramesDialog.h"
#include "export/FrameExporter.h"
#include "files/FileWriter.h"
#include "files/SceneReader.h"
#include "images/PictureFile.h"
#include "scene/VisualLayer.h"
#include "settings/Settings.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTimer>
#include <QUndoStack>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <thread>

using Model::Prompter;

namespace {

// Calls back on each event of a kind that an object it watches receives.
class EventCounter : public QObject
{
public:
    // Keeps the event kind and the callback; the object only acts once it is passed to
    // installEventFilter on the watched object, as the frame export test does with its progress
    // dialog.
    EventCounter(QEvent::Type type, std::function<void()> seen)
        : m_type(type)
        , m_seen(std::move(seen))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Compares the type only, so every paint counts whatever caused it; the callback decides
        // which ones matter.
        if (event->type() == m_type)
            m_seen();
        // Returning false lets the event go on to the watched object, so counting does not change
        // how it paints or handles input.
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

// A reply that carries only a pressed button, with files and dialog result left at their defaults.
Prompter::Reply button(QMessageBox::StandardButton b)
{
    Prompter::Reply reply;
    reply.button = b;
    return reply;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // QVERIFY inside this void helper returns from the helper on failure and records it, while the
    // calling test carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array; the missing row relies on this, since it
    // compares an empty read with its empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A sound of silence, 16-bit mono PCM, a quarter of a second long by default.
void writeWav(const QString& path, int quarters = 1)
{
    // RIFF WAVE layout: the chunk size is the 36 header bytes that follow it plus the data, then a
    // 16-byte fmt chunk for format 1 (PCM), 1 channel, 8000 samples a second, 16000 bytes a
    // second, 2-byte blocks and 16-bit samples.
    const quint32 rate = 8000;
    // Two bytes per sample: quarters = 1 gives 8000 / 4 * 2 = 4000 zero bytes, which is 2000
    // samples or 0.25 s; quarters = 12 gives 48000 bytes, which is three seconds.
    const QByteArray samples(rate / 4 * 2 * quarters, '\0');
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // WAV integers are little-endian on every host, while QDataStream writes big-endian unless
    // told otherwise.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples.size());
    out.writeRawData(samples.constData(), int(samples.size()));
    writeFile(path, bytes);
}

// A socket bound at path, open until the returned handle is closed.
int bindSocket(const QString& path)
{
    // A Unix-domain stream socket; binding it creates a socket entry at the path, which the caller
    // then checks with QFileInfo::exists.
    const int handle = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // A failed socket, or a name with no room left for a terminating zero in sun_path, comes back
    // unbound, so the caller's exists check is what notices it.
    if (handle < 0 || native.size() >= qsizetype(sizeof address.sun_path))
        return handle;
    // The address was zero-initialized and the length check keeps one byte spare, so the copied
    // name stays zero-terminated.
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    ::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return handle;
}

} // namespace

// Each slot builds its own Fixture, so the folder, the stored default folders and the scripted
// answers are fresh for each test; each _data slot feeds rows to the slot of the same name.
class TestMainWindowFiles : public QObject
{
    Q_OBJECT

    struct Fixture : MainWindowFixture
    {
        Fixture()
        {
            // With both folders pointed at the temporary folder, proposed names such as the
            // save-as path land inside it, and tests can compare them with path().
            Model::Settings::instance()->setDefaultSaveDir(QDir(folder.path()));
            Model::Settings::instance()->setDefaultImportDir(QDir(folder.path()));
        }
        QString path(const QString& name) const { return QDir(folder.path()).filePath(name); }
        // The smallest change that leaves the undo stack unclean; the tests use it as unsaved
        // work.
        void edit() { scene()->undoStack()->push(new QUndoCommand(QStringLiteral("edit"))); }
        // Saves the same 8x8 red picture under each name, with QImage choosing the format from the
        // extension, and returns the full paths in the given order.
        QStringList images(const QStringList& names)
        {
            QStringList paths;
            QImage image(8, 8, QImage::Format_ARGB32);
            image.fill(Qt::red);
            for (const QString& name : names) {
                paths << path(name);
                image.save(paths.last());
            }
            return paths;
        }

        // QTemporaryDir removes itself and its contents when the fixture is destroyed, so one
        // test's files do not reach the next.
        QTemporaryDir folder;
        // Filled by answerWith in the order the window asks, so index 0 is the first question.
        QList<Prompter::Request> requests;
    };

    // Records every request and answers with the given reply by kind.
    static void answerWith(Fixture& f, std::function<Prompter::Reply(const Prompter::Request&)> reply)
    {
        // Each request is appended before the reply is built, so requests keeps the window's order
        // and its size counts the questions asked.
        f.answer = [&f, reply](const Prompter::Request& r) {
            f.requests << r;
            return reply(r);
        };
    }

private slots:
    void maybeSaveKeepsTheWorkUnlessDiscarded_data()
    {
        // answer is a QMessageBox button id passed as an int; result is what maybeSave should
        // return; saved says whether kept.kw exists and the stack is clean afterwards.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("saved");
        // The work: an edit, or a stroke the canvas holds while the stroke
        // renderer starts, asked about without an event the canvas sees.
        QTest::addColumn<bool>("held");
        QTest::newRow("save") << int(QMessageBox::Save) << true << true << false;
        QTest::newRow("discard") << int(QMessageBox::Discard) << true << false << false;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << false << false;
        QTest::newRow("closed") << int(QMessageBox::NoButton) << false << false << false;
        QTest::newRow("save a held stroke") << int(QMessageBox::Save) << true << true << true;
    }

    void maybeSaveKeepsTheWorkUnlessDiscarded()
    {
        QFETCH(int, answer);
        QFETCH(bool, result);
        QFETCH(bool, saved);
        QFETCH(bool, held);
        Fixture f;
        QVERIFY(f.window->maybeSave()); // nothing changed: nothing asked
        QVERIFY(f.asked.isEmpty());
        std::optional<HeldRendererStart> start;
        if (held) {
            // Set up before drawing, so the stroke is drawn while the renderer's start is held;
            // the test waits until begun turns true before asking.
            start.emplace();
            f.drawOnCanvas();
            QTRY_VERIFY(start->begun);
        } else {
            f.edit();
        }
        // The question comes with the start still held; the save waits for
        // the stroke's ink, the start going on once asked.
        bool heldAtQuestion = false;
        answerWith(f, [&f, &start, &heldAtQuestion, answer](const Prompter::Request& r) {
            // Opens the held start from inside the question, and only once; heldAtQuestion shows
            // the question came while the start was still held.
            if (start && !start->isOpen) {
                heldAtQuestion = true;
                start->open();
            }
            Prompter::Reply reply = button(QMessageBox::StandardButton(answer));
            // Only the file-name request gets a path. The fixture's scene has no file name yet, so
            // a Save answer leads on to a save-as request; that gives two requests for Save and
            // one for the other answers.
            if (r.kind == Prompter::Kind::SaveFileName)
                reply.files << f.path("kept.kw");
            return reply;
        });
        const QString name = f.scene()->name();
        QCOMPARE(f.window->maybeSave(), result);
        QCOMPARE(f.requests.size(), answer == QMessageBox::Save ? 2 : 1);
        QCOMPARE(f.requests.first().title, QString("Save"));
        QCOMPARE(f.requests.first().text,
                 QString("\"%1\" has been modified.\n\nSave the scene?").arg(name));
        QCOMPARE(QFileInfo::exists(f.path("kept.kw")), saved);
        // Saved and clean go together, while Discard, Cancel and a closed box leave the edit
        // unsaved.
        QCOMPARE(f.scene()->undoStack()->isClean(), saved);
        if (held) {
            // In the scene, and so in the file, before the question.
            QUndoStack const* undo = f.scene()->undoStack();
            // The top undo command is the stroke, so the drawing was in the scene, and so in the
            // written file, by the time the answer came.
            QCOMPARE(undo->text(undo->count() - 1), QStringLiteral("Draw"));
            QVERIFY(heldAtQuestion);
            QVERIFY(!start->heldTooLong);
        }
    }

    void aNewSceneThroughTheDialogHoldsItsFirstDrawing()
    {
        Fixture f;
        bool accept = false;
        answerWith(f, [&accept](const Prompter::Request& r) {
            Prompter::Reply reply;
            if (r.kind == Prompter::Kind::Dialog) {
                // Found by object name and typed into on both passes; only the accepted pass
                // should change the scene and the stored default.
                auto* frames = r.dialog->findChild<QLineEdit*>("initialNumberOfFrames");
                frames->selectAll();
                QTest::keyClicks(frames, "24");
                reply.result = accept ? QDialog::Accepted : QDialog::Rejected;
            }
            return reply;
        });
        Model::Scene* before = f.scene();
        f.window->newScene(MainWindow::NewSceneAskSettings);
        // A rejected dialog keeps the same scene object.
        QCOMPARE(f.scene(), before);

        accept = true;
        f.window->newScene(MainWindow::NewSceneAskSettings);
        QVERIFY(f.scene() != before);
        // Accepted: a new scene with three layers, 24 frames in layer 0, frame 1 original and
        // frame 24 not, and 24 stored as the default.
        QCOMPARE(f.scene()->numLayers(), 3);
        QCOMPARE(f.scene()->layerLength(0), 24);
        QVERIFY(f.scene()->isOriginalFrame(0, 1));
        QVERIFY(!f.scene()->isOriginalFrame(0, 24));
        QCOMPARE(Model::Settings::instance()->defaultInitialNumberOfFrames(), 24);
    }

    void saveAsProposesTheSceneNameInTheSaveFolder()
    {
        Fixture f;
        answerWith(f, [&f](const Prompter::Request& r) {
            Prompter::Reply reply;
            if (r.kind == Prompter::Kind::SaveFileName)
                reply.files << f.path("sub/../walk.kw");
            return reply;
        });
        // sub has to exist for the system to resolve sub/.. when the file is written.
        QVERIFY(QDir(f.folder.path()).mkdir("sub"));
        const QString name = f.scene()->name();
        QVERIFY(f.window->saveScene()); // no file name yet: save as
        QCOMPARE(f.requests.size(), 1);
        QCOMPARE(f.requests[0].title, QString("Save Scene"));
        // The proposed name is the scene name plus .kw, inside the save folder the fixture set.
        QCOMPARE(f.requests[0].directory, f.path(name + ".kw"));
        QCOMPARE(f.requests[0].filter, QString("KW Files (*.kw)"));
        QCOMPARE(f.scene()->filename(), f.path("sub/../walk.kw"));
        QVERIFY(f.scene()->undoStack()->isClean());
        QCOMPARE(QFileInfo(Model::Settings::instance()->recentFiles().value(0)).canonicalFilePath(),
                 QFileInfo(f.path("walk.kw")).canonicalFilePath());

        // Unchanged and named: nothing is written.
        QVERIFY(QFile::remove(f.path("walk.kw")));
        QVERIFY(f.window->saveScene());
        QVERIFY(!QFileInfo::exists(f.path("walk.kw")));
        f.edit();
        // After an edit the save goes straight to the known name, and requests does not grow.
        QVERIFY(f.window->saveScene());
        QVERIFY(QFileInfo::exists(f.path("walk.kw")));
        QCOMPARE(f.requests.size(), 1);
    }

    void aSceneNamedWithoutExtensionIsSavedAsAScene()
    {
        Fixture f;
        answerWith(f, [&f](const Prompter::Request& r) {
            Prompter::Reply reply;
            if (r.kind == Prompter::Kind::SaveFileName)
                reply.files << f.path("walk");
            return reply;
        });
        QVERIFY(f.window->saveSceneAs());
        // A name typed without an extension gets .kw appended, and nothing is written under the
        // bare name.
        QCOMPARE(f.scene()->filename(), f.path("walk.kw"));
        QVERIFY(QFileInfo::exists(f.path("walk.kw")));
        QVERIFY(!QFileInfo::exists(f.path("walk")));
        // What Open lists is what was saved.
        QCOMPARE(QDir(f.folder.path()).entryList({"*.kw"}, QDir::Files), QStringList{"walk.kw"});
    }

    void aFailedWriteLeavesTheTargetAndTheSceneAlone()
    {
        Fixture f;
        // A regular file stands where a folder is needed, so blocker/walk.kw cannot be created;
        // the final check shows the blocker's bytes are untouched.
        writeFile(f.path("blocker"), "not a folder");
        f.edit();
        QVERIFY(!f.window->saveScene(f.scene(), f.path("blocker/walk.kw")));
        QCOMPARE(f.asked.size(), 1);
        // Native path, a newline, then the reason, which ends with a period.
        QVERIFY(f.asked[0].startsWith(QString("Cannot write file %1:\n")
                                          .arg(QDir::toNativeSeparators(f.path("blocker/walk.kw")))));
        QVERIFY(f.asked[0].endsWith("."));
        // The scene stays unnamed and unsaved because the write failed.
        QVERIFY(f.scene()->filename().isEmpty());
        QVERIFY(!f.scene()->undoStack()->isClean());
        QCOMPARE(readFile(f.path("blocker")), QByteArray("not a folder"));
    }

    void savingOntoAFullDiskKeepsTheEarlierScene_data()
    {
        QTest::addColumn<bool>("saveAs");
        QTest::addColumn<int>("soundQuarters");
        // A small scene fails only when its last buffered bytes go out; one
        // with a long sound fails inside a write.
        QTest::newRow("save, small scene") << false << 0;
        QTest::newRow("save, scene with a long sound") << false << 12;
        QTest::newRow("save as, small scene") << true << 0;
    }

    void savingOntoAFullDiskKeepsTheEarlierScene()
    {
        QFETCH(bool, saveAs);
        QFETCH(int, soundQuarters);
        // disk supplies the folder whose space fill() uses up and release() gives back; fill
        // leaves a .filler file there, as the listing below shows.
        TestSupport::FullDisk disk;
        QUILLMERE_REQUIRE_FULL_DISK(disk);
        Fixture f;
        const QString target = disk.filePath("walk.kw");
        answerWith(f, [&](const Prompter::Request& r) {
            Prompter::Reply reply;
            if (r.kind == Prompter::Kind::SaveFileName)
                reply.files = QStringList{target};
            else if (r.kind == Prompter::Kind::OpenFileNames)
                reply.files = QStringList{f.path("take.wav")};
            return reply;
        });
        if (soundQuarters > 0) {
            // Imported before the first save, so the earlier file already holds the sound; the
            // size check below relies on that.
            writeWav(f.path("take.wav"), soundQuarters);
            f.window->import();
            QVERIFY(f.scene()->isAudioAvailable());
        }
        QVERIFY(f.window->saveScene(f.scene(), target));
        const QByteArray earlier = readFile(target);
        // With 12 quarters the sound data alone is 48000 bytes, so the earlier file must be larger
        // than 20000; a small scene only has to be non-empty.
        QVERIFY(earlier.size() > (soundQuarters > 0 ? 20000 : 0));
        f.edit();
        // The edit comes before the disk is filled, so the next save has unsaved work to write
        // onto a full disk.
        QVERIFY(disk.fill());
        // Cleared so that the filter below sees only messages from the failing save.
        f.asked.clear();

        QVERIFY(!(saveAs ? f.window->saveSceneAs() : f.window->saveScene()));
        // Exactly one write failure is reported, naming the target and the text FileWriter gives
        // for ENOSPC.
        QCOMPARE(f.asked.filter("Cannot write"),
                 QStringList{QString("Cannot write file %1:\n%2.")
                                 .arg(QDir::toNativeSeparators(target),
                                      Model::FileWriter::systemReason(ENOSPC))});
        // The earlier file is intact byte for byte, and the folder holds only the filler and the
        // target, so the failed save left no partial or extra file.
        QCOMPARE(readFile(target), earlier);
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{".filler", "walk.kw"}));
        QVERIFY(!f.scene()->undoStack()->isClean());
        // The scene keeps its file name and its unsaved state, so the same save can be tried
        // again.
        QCOMPARE(f.scene()->filename(), target);

        // With room again the same save goes through.
        disk.release();
        QVERIFY(f.window->saveScene());
        QVERIFY(f.scene()->undoStack()->isClean());
    }

    void openedScenesComeBackWhole()
    {
        Fixture f;
        f.scene()->setName("walk");
        // Saved under a name before a new scene replaces it, so openFile has a real earlier file
        // to bring back.
        QVERIFY(f.window->saveScene(f.scene(), f.path("walk.kw")));
        f.window->newScene(MainWindow::NewSceneWithoutAsking);
        QVERIFY(f.scene()->filename().isEmpty());

        QVERIFY(f.window->openFile(f.path("walk.kw")));
        QCOMPARE(f.scene()->filename(), f.path("walk.kw"));
        QCOMPARE(f.scene()->numLayers(), 3);
        QVERIFY(f.asked.isEmpty());
    }

    void readFailuresKeepTheSceneAndItsHistory_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("detail");
        // Empty content means no file is written, and a missing file gets no detail text after the
        // newline.
        QTest::newRow("missing") << QByteArray() << "Cannot read file %1:\n" << "";
        QTest::newRow("broken xml") << QByteArray("<kw><layer") << "Parse error in file %1:\n\n"
                                    << "Line 1, column";
        QTest::newRow("wrong root") << QByteArray("<?xml version=\"1.0\"?><notes/>")
                                    << "Parse error in file %1:\n\n"
                                    << "The file is not a KW version 0.4 file";
        QTest::newRow("newer version") << QByteArray("<?xml version=\"1.0\"?><kw version=\"0.5\"/>")
                                       << "Parse error in file %1:\n\n"
                                       << "was written by a newer version of";
    }

    // Every failure is a warning: the scene was not opened.
    void readFailuresKeepTheSceneAndItsHistory()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QFETCH(QString, detail);
        Fixture f;
        const QString file = f.path("bad.kw");
        if (!content.isEmpty())
            writeFile(file, content);
        // Listed in recent files beforehand, to see what a failed open does to the list: the
        // missing file is dropped and the unreadable ones stay.
        Model::Settings::instance()->addToRecentFiles(file);
        Model::Scene* before = f.scene();
        f.edit();
        // Discard answers the save question raised by the edit, so the open goes on to read the
        // bad file.
        answerWith(f, [](const Prompter::Request&) { return button(QMessageBox::Discard); });

        QVERIFY(!f.window->openFile(file));
        QCOMPARE(f.scene(), before);
        // The old scene keeps its one undo command even though the open asked to discard it.
        QCOMPARE(before->undoStack()->count(), 1);
        QCOMPARE(f.asked.size(), 2); // save? then the failure
        QVERIFY2(f.asked[1].startsWith(message.arg(QDir::toNativeSeparators(file))),
                 qPrintable(f.asked[1]));
        QVERIFY2(f.asked[1].contains(detail), qPrintable(f.asked[1]));
        // The second request is the failure, and it is shown as a warning.
        QCOMPARE(f.requests[1].kind, Prompter::Kind::Warning);
        QCOMPARE(Model::Settings::instance()->recentFiles().contains(file), !content.isEmpty());
        QCOMPARE(readFile(file), content);
    }

    void pathsThatAreNoRegularFileAreRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("route");
        // Four kinds times three routes gives twelve rows, named like "fifo, open".
        for (const char* kind : {"fifo", "socket", "link to /dev/zero", "folder"}) {
            for (const char* route : {"open", "command line", "import"})
                QTest::addRow("%s, %s", kind, route) << kind << route;
        }
    }

    // A FIFO's open waited for a writer for ever and /dev/zero filled the
    // memory; a socket and a folder were told apart only by the system's
    // words for their failed open.
    void pathsThatAreNoRegularFileAreRefusedAtOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, route);
        Fixture f;
        // Import is given a picture name and the other routes a scene name, so the extension
        // matches what each route opens.
        const QString path = f.path(route == "import" ? "x.png" : "x.kw");
        const QByteArray native = QFile::encodeName(path);
        std::thread writer;
        int socket = -1;
        if (kind == "fifo") {
            // A FIFO with mode 0600, made under the chosen name in the temporary folder.
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
            // The other end, so that an open that blocks for its writer
            // gets one and the test ends without a fix too.
            writer = std::thread([native] {
                // Blocks until some reader opens the FIFO; if the window never does, the scope
                // guard below supplies one.
                const int handle = ::open(native.constData(), O_WRONLY);
                if (handle >= 0) {
                    (void)!::write(handle, "no scene", 8);
                    ::close(handle);
                }
            });
        } else if (kind == "socket") {
            socket = bindSocket(path);
            QVERIFY(QFileInfo::exists(path));
        } else if (kind == "folder") {
            // A folder under the same name as the path.
            QVERIFY(QDir(f.folder.path()).mkdir(QFileInfo(path).fileName()));
        } else {
            // A symbolic link to /dev/zero, a character device that reads as endless zero bytes.
            QVERIFY(QFile::link("/dev/zero", path));
        }
        // Declared after writer and socket, so it runs before they are destroyed; a std::thread
        // that is still joinable when destroyed ends the program through std::terminate.
        const auto release = qScopeGuard([&] {
            if (writer.joinable()) {
                // A reader lets the writer's open return.
                const int handle = ::open(native.constData(), O_RDONLY | O_NONBLOCK);
                writer.join();
                if (handle >= 0)
                    ::close(handle);
            }
            if (socket >= 0)
                ::close(socket);
        });
        Model::Scene* before = f.scene();
        answerWith(f, [path](const Prompter::Request& r) {
            Prompter::Reply reply;
            if (r.kind == Prompter::Kind::OpenFileNames)
                reply.files << path;
            return reply;
        });

        if (route == "open") {
            QVERIFY(!f.window->openFile(path));
        } else if (route == "command line") {
            // The startup route takes the program name and the path; its message comes later from
            // the event loop, so the test waits until one arrives.
            openStartupScene(f.window.get(), {QStringLiteral("quillmere"), path});
            QTRY_VERIFY(!f.asked.isEmpty());
        } else {
            f.window->import();
        }
        // Each route leaves the scene untouched: the same object, three layers and no undo
        // commands.
        QCOMPARE(f.scene(), before);
        QCOMPARE(before->numLayers(), 3);
        QCOMPARE(before->undoStack()->count(), 0);
        // All four kinds give the same message, so a socket and a folder are refused by their type
        // and not by the system's text for a failed open.
        QCOMPARE(f.asked.last(), QString("Cannot read file %1:\nThis is not a regular file.")
                                     .arg(QDir::toNativeSeparators(path)));
    }

    // Another program cuts the file while it is read: the pages of the
    // mapped file vanished under the reader, which ended the program.
    void aSceneCutWhileItIsReadIsRefusedAndTheOpenOneStays()
    {
        Fixture f;
        QVERIFY(f.window->saveScene(f.scene(), f.path("walk.kw")));
        f.window->newScene(MainWindow::NewSceneWithoutAsking);
        Model::Scene* before = f.scene();
        f.edit();
        answerWith(f, [](const Prompter::Request&) { return button(QMessageBox::Discard); });
        const QString file = f.path("walk.kw");
        int payloads = 0;
        // Called for each payload the reader reaches; the first call truncates the file to zero
        // bytes, so later reads find its data gone.
        Model::SceneReader::setPayloadHookForTesting([&](int) {
            if (payloads++ == 0)
                QFile::resize(file, 0);
        });
        // Clears the hook on any exit, a failed QVERIFY included, so later tests read normally.
        const auto restore = qScopeGuard([] { Model::SceneReader::setPayloadHookForTesting({}); });

        QVERIFY(!f.window->openFile(file));
        // Shows the hook ran, so the refusal came from the cut and not from an earlier failure.
        QVERIFY(payloads > 0);
        QCOMPARE(f.scene(), before);
        QCOMPARE(before->undoStack()->count(), 1);
        QCOMPARE(f.asked.last(), QString("Cannot read file %1:\nThe file changed while it was read.")
                                     .arg(QDir::toNativeSeparators(file)));
    }

    void openingResetsAutosaveOnlyWhenASceneWasInstalled()
    {
        Fixture f;
        QVERIFY(f.window->saveScene(f.scene(), f.path("good.kw")));
        // A truncated tag that cannot parse, next to the good file saved just before it.
        writeFile(f.path("bad.kw"), "<kw");
        QString chosen;
        answerWith(f, [&chosen](const Prompter::Request& r) {
            Prompter::Reply reply = button(QMessageBox::Discard);
            if (r.kind == Prompter::Kind::OpenFileName)
                reply.files << chosen;
            return reply;
        });
        f.edit();
        chosen = f.path("bad.kw");
        f.window->openScene();
        // Request 0 is the save question for the edit, and request 1 is the open dialog.
        QCOMPARE(f.requests[1].title, QString("Open Scene"));
        QCOMPARE(f.requests[1].filter, QString("KW Files (*.kw)"));
        // After the failed open, autosave still reports the edit, because no scene was installed
        // in its place.
        QVERIFY(f.window->autosaveManager()->hasChanges());

        chosen = f.path("good.kw");
        f.window->openScene();
        QCOMPARE(f.scene()->filename(), chosen);
        // Opening the good file installs a scene, and autosave no longer reports changes.
        QVERIFY(!f.window->autosaveManager()->hasChanges());
    }

    void theGapQuestion_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("clones"); // 0: no question
        QTest::addColumn<int>("startNumber");
        // The rows count the missing numbers from the start number up to the highest: f1 f2 f4
        // misses 3, so one clone; f10 f2 f4 counted from 1 to 10 misses 1, 3 and 5 to 9, so seven
        // clones.
        QTest::newRow("f1 f2 f4") << QStringList{"f1.png", "f2.png", "f4.png"} << 1 << 1;
        QTest::newRow("f0 f2") << QStringList{"f0.png", "f2.png"} << 1 << 0;
        QTest::newRow("f1 f2") << QStringList{"f1.png", "f2.png"} << 0 << 1;
        QTest::newRow("f10 f2 f4 sorted") << QStringList{"f10.png", "f2.png", "f4.png"} << 7 << 1;
        // With no digits, or with different prefixes, there is no sequence: the start is -1 and
        // there are no clones.
        QTest::newRow("no digits") << QStringList{"a.png", "b.png"} << 0 << -1;
        QTest::newRow("other prefix") << QStringList{"f1.png", "g4.png"} << 0 << -1;
        // Filling 1 to 10000 would take 9998 clones; this row expects no question at all.
        QTest::newRow("10000") << QStringList{"f1.png", "f10000.png"} << 0 << 1;
    }

    void theGapQuestion()
    {
        QFETCH(QStringList, names);
        QFETCH(int, clones);
        QFETCH(int, startNumber);
        QStringList files;
        // Paths under a folder the test never creates; only the names differ between rows.
        for (const QString& name : names)
            files << "/frames/" + name;
        const MainWindow::SequenceGaps gaps = MainWindow::sequenceGaps(files);
        QCOMPARE(gaps.clones, clones);
        QCOMPARE(gaps.startNumber, startNumber);
    }

    void theGapAnswerDecidesTheImport_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("frames"); // -1: nothing imported
        // Holding f1 f2 f4 gives 1, 2, a clone for 3, and 4, so four frames; collapsing gives
        // three.
        QTest::newRow("hold") << int(QMessageBox::Yes) << 4;
        QTest::newRow("collapse") << int(QMessageBox::No) << 3;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << -1;
    }

    void theGapAnswerDecidesTheImport()
    {
        QFETCH(int, answer);
        QFETCH(int, frames);
        Fixture f;
        // The names are given out of order; sorted they are 1, 2 and 4, so one clone fills the
        // gap.
        const QStringList files = f.images({"f4.png", "f1.png", "f2.png"});
        QString informative;
        QStringList buttons;
        bool yesIsDefault = false;
        bool windowModal = false;
        // Reads the question's box while it is open: informative text, button labels, default
        // button and modality.
        answerWith(f, [&](const Prompter::Request& r) -> Prompter::Reply {
            Prompter::Reply reply;
            if (r.kind == Prompter::Kind::OpenFileNames)
                reply.files = files;
            if (auto* box = qobject_cast<QMessageBox*>(r.dialog)) {
                informative = box->informativeText();
                buttons << box->button(QMessageBox::Yes)->text() << box->button(QMessageBox::No)->text();
                yesIsDefault = box->defaultButton() == box->button(QMessageBox::Yes);
                windowModal = box->windowModality() == Qt::WindowModal;
                // The button id is the dialog result: Yes holds, No collapses, Cancel imports
                // nothing.
                reply.result = answer;
            }
            return reply;
        });
        const int layers = f.scene()->numLayers();
        f.window->import();
        // Request 0 picks the files, and request 1 is the gap question.
        QCOMPARE(f.requests.size(), 2);
        QCOMPARE(f.requests[1].title, QString("Import Frames"));
        QCOMPARE(f.requests[1].text,
                 QString("You are importing numbered frames with gaps in the sequence.\n\n"
                         "Hold frame for each gap?"));
        QCOMPARE(informative, QString("Holding frames will add 1 clones in total.\n"));
        QCOMPARE(buttons, (QStringList{"Hold Frames", "Collapse Gaps"}));
        QVERIFY(yesIsDefault);
        QVERIFY(windowModal);
        if (frames < 0) {
            QCOMPARE(f.scene()->numLayers(), layers);
            return;
        }
        QCOMPARE(f.scene()->numLayers(), layers + 1);
        int added = -1;
        // The imported layer is taken to be the last reference layer.
        for (int i = 0; i < f.scene()->numLayers(); ++i)
            if (f.scene()->isReferenceLayer(i))
                added = i;
        QCOMPARE(f.scene()->layerLength(added), frames);
        // A successful import keeps the folder the files came from as the import folder.
        QCOMPARE(Model::Settings::instance()->defaultImportDir().canonicalPath(),
                 QDir(f.folder.path()).canonicalPath());
    }

    void aSoundFirstImportsOnlyTheSound()
    {
        Fixture f;
        // The extension is in upper case, and the sound is still recognized.
        writeWav(f.path("take.WAV"));
        const QStringList files = QStringList{f.path("take.WAV")} + f.images({"f1.png", "f3.png"});
        answerWith(f, [&files](const Prompter::Request& r) {
            Prompter::Reply reply;
            if (r.kind == Prompter::Kind::OpenFileNames)
                reply.files = files;
            return reply;
        });
        const int layers = f.scene()->numLayers();
        f.window->import();
        // A sound listed first takes over the import: only the sound goes in, no layer is added,
        // and one undo command records it.
        QCOMPARE(f.requests.size(), 1); // no gap question for the images
        QCOMPARE(f.scene()->numLayers(), layers);
        QVERIFY(f.scene()->isAudioAvailable());
        QCOMPARE(f.scene()->undoStack()->count(), 1);
    }

    void anImportThatReadsNothingSaysSo_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        // The image reason comes from PictureFile given an empty argument; the sound reason is
        // written out here.
        QTest::newRow("image") << "broken.png" << Model::PictureFile::unsupportedMessage(QString());
        QTest::newRow("sound") << "broken.wav" << "Unsupported sound format; this version reads WAV and MP3 sound";
    }

    void anImportThatReadsNothingSaysSo()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        Fixture f;
        // Neither a picture nor a sound, so the import adds nothing.
        writeFile(f.path(name), "no picture, no sound");
        answerWith(f, [&f, name](const Prompter::Request& r) {
            Prompter::Reply reply;
            if (r.kind == Prompter::Kind::OpenFileNames)
                reply.files << f.path(name);
            return reply;
        });
        f.window->import();
        QCOMPARE(f.scene()->undoStack()->count(), 0);
        QCOMPARE(f.asked.last(), QString("Cannot import file %1:\n%2.").arg(QDir::toNativeSeparators(f.path(name)), reason));
    }

    // Frames that can be read are imported; those that cannot are named.
    void aPartlyReadImportNamesWhatItLeftOut()
    {
        Fixture f;
        const QStringList good = f.images({"walk_1.png", "walk_2.png"});
        // It has a picture's name but no picture.
        writeFile(f.path("walk_3.png"), "no picture");
        answerWith(f, [&f](const Prompter::Request& r) {
            Prompter::Reply reply;
            if (r.kind == Prompter::Kind::OpenFileNames)
                reply.files << f.path("walk_1.png") << f.path("walk_2.png") << f.path("walk_3.png");
            return reply;
        });
        const int layers = f.scene()->numLayers();
        f.window->import();
        // One undo command and one new layer for the two readable frames, then a message that
        // names the third.
        QCOMPARE(f.scene()->undoStack()->count(), 1);
        QCOMPARE(f.scene()->numLayers(), layers + 1);
        QVERIFY(!f.asked.isEmpty());
        QCOMPARE(f.asked.last(), QString("Cannot import file %1:\n%2.")
                                     .arg(QDir::toNativeSeparators(f.path("walk_3.png")),
                                          Model::PictureFile::unsupportedMessage(QString())));
    }

    void exportFramesRunsTheDialogsAndTheExport()
    {
        Fixture f;
        f.scene()->setName("walk");
        bool framesDialog = false;
        answerWith(f, [&f, &framesDialog](const Prompter::Request& r) {
            Prompter::Reply reply;
            if (r.kind == Prompter::Kind::Dialog) {
                // Records whether the option dialog is the frames dialog; accepting it lets the
                // export reach the file question.
                framesDialog = qobject_cast<UI::ExportFramesDialog*>(r.dialog);
                reply.result = QDialog::Accepted;
            }
            if (r.kind == Prompter::Kind::SaveFileName) {
                QDir(f.folder.path()).mkdir("out");
                // The extension is typed in upper case; out is created before the name is
                // returned, so the export has a folder to write into.
                reply.files << f.path("out/run.PNG");
            }
            return reply;
        });
        f.window->exportFrames();
        QCOMPARE(f.requests.size(), 2);
        QVERIFY(framesDialog);
        QCOMPARE(f.requests[1].title, QString("Export Frames"));
        // The proposed file name is the bare scene name, and the filter is empty.
        QCOMPARE(QFileInfo(f.requests[1].directory).fileName(), QString("walk"));
        QVERIFY(f.requests[1].filter.isEmpty());
        const Model::ExportFramesSettings stored = Model::Settings::instance()->exportFramesSettings();
        // The folder of the chosen path is kept as the next export folder.
        QCOMPARE(QDir(stored.exportDir).canonicalPath(), QDir(f.path("out")).canonicalPath());
        const QStringList written = QDir(f.path("out")).entryList(QDir::Files);
        QVERIFY(!written.isEmpty());
        // The typed extension is the format's, which each numbered file ends in.
        for (const QString& name : written)
            QVERIFY2(name.startsWith("run.") && !name.startsWith("run.png.", Qt::CaseInsensitive),
                     qPrintable(name));
        QVERIFY(!f.asked.contains("Export failed"));
    }

    void framesExportRepaintsItsDialogAndStopsAtItsCancel()
    {
        // Enough frames that a cancel during frame 1 leaves most of them unmade.
        constexpr int Frames = 60;
        Fixture f;
        f.scene()->setName("walk");
        auto* layer = qobject_cast<Model::VisualLayer*>(f.scene()->layer(0).get());
        QVERIFY(layer);
        // Adds blank frames 2 to 60, each one after the last, behind frame 1.
        for (int frame = 2; frame <= Frames; ++frame)
            layer->insertBlankFrameAfter(frame - 1);
        // Recomputed after the inserts, so the scene's frame count covers all 60.
        f.scene()->updateMaxFrameNumber();
        f.scene()->setFrameRange(1, Frames, 1, 0);
        answerWith(f, [&f](const Prompter::Request& r) {
            Prompter::Reply reply;
            if (r.kind == Prompter::Kind::Dialog)
                reply.result = QDialog::Accepted;
            if (r.kind == Prompter::Kind::SaveFileName) {
                QDir(f.folder.path()).mkdir("out");
                reply.files << f.path("out/walk");
            }
            return reply;
        });

        // The first frame's picture is held back until the window has
        // painted the progress dialog while it waits; the user has cancelled
        // by then. (The blank frames after it show the same picture, which
        // is made once.)
        QSemaphore painted;
        std::atomic<int> made{0};
        std::atomic<bool> waiting{false};
        std::atomic<bool> answered{false};
        // Counts each frame made; at frame 1 it sets waiting and blocks for up to 30 s on the
        // semaphore that the paint handler releases.
        Model::FrameExporter::setFrameHook([&](int frame) {
            ++made;
            if (frame != 1)
                return;
            waiting = true;
            // answered is false when 30 s pass without a paint, so the test fails instead of
            // hanging.
            answered = painted.tryAcquire(1, 30000);
        });
        const auto unhook = qScopeGuard([] { Model::FrameExporter::setFrameHook({}); });
        QPointer<QProgressDialog> dialog;
        int paints = 0;
        EventCounter counter(QEvent::Paint, [&] {
            // Acts only on the first paint seen while the hook waits; paints before and after it
            // are ignored.
            if (!waiting || ++paints > 1)
                return;
            // A zero-delay timer on the dialog makes the click happen after the paint event
            // returns; the click on the dialog's button cancels, then the release lets frame 1
            // finish.
            QTimer::singleShot(0, dialog, [&] {
                QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
                painted.release();
            });
        });
        QTimer look;
        // The timer can only fire while exportFrames processes events; it finds the progress
        // dialog once it exists, filters its events and shows it.
        connect(&look, &QTimer::timeout, &look, [&] {
            if (!dialog) {
                dialog = f.window->findChild<QProgressDialog*>();
                if (!dialog)
                    return;
                dialog->installEventFilter(&counter);
                // Shown at once rather than after its delay.
                dialog->show();
            }
            // While the hook waits and nothing has been painted yet, asks for a repaint so that a
            // paint event comes.
            if (waiting && paints == 0)
                dialog->update();
        });
        look.start(0);
        f.window->exportFrames();
        look.stop();

        // The hook was released by a paint, not by its timeout.
        QVERIFY(answered);
        QVERIFY(paints >= 1);
        // Only what was under way went on; at most the first frame's file,
        // and no temporary, is left.
        QVERIFY2(made < Frames, qPrintable(QString::number(made)));
        const QStringList left = QDir(f.path("out")).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        // Either nothing, or one file that starts with walk. and ends with .0001.png; listing
        // hidden entries shows that no hidden leftover remains.
        QVERIFY2(left.isEmpty()
                     || (left.size() == 1 && left.first().startsWith("walk.")
                         && left.first().endsWith(".0001.png")),
                 qPrintable(left.join(' ')));
        QVERIFY(!f.asked.contains("Export failed"));
    }

    void exportVideoOffersTheFormatsSuffix()
    {
        Fixture f;
        f.scene()->setName("walk");
        answerWith(f, [](const Prompter::Request& r) {
            Prompter::Reply reply;
            if (r.kind == Prompter::Kind::Dialog)
                reply.result = QDialog::Accepted;
            return reply; // no file chosen
        });
        // Read beforehand, to show that a cancelled file choice leaves the stored export folder
        // unchanged.
        const auto before = Model::Settings::instance()->exportVideoSettings();
        f.window->exportVideo();
        QCOMPARE(f.requests.size(), 2);
        QCOMPARE(f.requests[1].title, QString("Export Movie Clip"));
        // The proposed name is the scene name with the format's .mp4 suffix, and the filter
        // matches it.
        QCOMPARE(QFileInfo(f.requests[1].directory).fileName(), QString("walk.mp4"));
        QCOMPARE(f.requests[1].filter, QString("MP4 (*.mp4)"));
        QCOMPARE(Model::Settings::instance()->exportVideoSettings().exportDir, before.exportDir);
    }

    void aRejectedOptionDialogExportsNothing()
    {
        Fixture f;
        // A default reply answers the option dialog; the test expects that to export nothing.
        answerWith(f, [](const Prompter::Request&) { return Prompter::Reply{}; });
        f.window->exportExposureSheet();
        QCOMPARE(f.requests.size(), 1);
        QCOMPARE(f.requests[0].kind, Prompter::Kind::Dialog);
        // Nothing was written to the save folder, and no file question followed the dialog.
        QVERIFY(QDir(f.folder.path()).isEmpty());
    }
};

QUILLMERE_TEST_MAIN(TestMainWindowFiles)
#include "tst_mainwindowfiles.moc"
