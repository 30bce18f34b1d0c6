// An opened scene is worked on from its first frame while the rest of its
// file is checked: a stroke drawn meanwhile is the scene's; damage found
// later refuses a scene not worked on yet and never lets it be written over
// its file, and keeps one worked on with its damaged pictures as they were
// read; whatever holds the scene when the verdict comes is let finish
// first; a touch of the file refuses nothing; and a picture that checks but
// does not decode stays as it was read.
#include "MainWindowFixture.h"

#include "FramePicture.h"
#include "HeldRendererStart.h"
#include "TestSupport.h"

#include "HeldOpenChecks.h"
#include "../../libmodel/media/SoundFixtures.h"

#include "actions/ActionManager.h"
#include "dialogs/SceneSettingsDialog.h"
#include "drawings/ImageDrawing.h"
#include "drawings/StrokeDrawing.h"
#include "files/OpenChecks.h"
#include "rendering/LayerPictureCache.h"
#include "scene/LayerItem.h"
#include "canvas/Paper.h"
#include "scene/VisualLayer.h"

#include <QDateTime>
#include <QDialog>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>

#include <atomic>
#include <functional>
#include <memory>

using Model::Prompter;

namespace {

bool writeFile(QString const& path, QByteArray const& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

Model::Stroke::GuidePoint guide(QPointF position)
{
    Model::Stroke::GuidePoint point;
    point.position = position;
    point.pressure = 0.7;
    return point;
}

int strokesOnFrameOne(Model::Scene* scene)
{
    auto const* layer = qobject_cast<Model::VisualLayer const*>(scene->layer(0).get());
    auto const* drawing = dynamic_cast<Model::StrokeDrawing const*>(layer->frames().at(0)->drawing.get());
    return drawing ? drawing->numTotalStrokes() : -1;
}

// The first paint of a widget once `shows` holds, and whether a check had
// begun by then.
class FirstPaint : public QObject
{
public:
    FirstPaint(QWidget* widget, std::function<bool()> shows, std::shared_ptr<std::atomic<bool>> checked)
        : m_shows(std::move(shows))
        , m_checked(std::move(checked))
    {
        widget->installEventFilter(this);
    }

    bool painted = false;
    bool checkedBefore = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted && m_shows()) {
            painted = true;
            checkedBefore = *m_checked;
        }
        return false;
    }

private:
    std::function<bool()> m_shows;
    std::shared_ptr<std::atomic<bool>> m_checked;
};

} // namespace

class TestMainWindowOpen : public QObject
{
    Q_OBJECT

    struct Fixture : MainWindowFixture
    {
        Fixture()
        {
            Model::Settings::instance()->setDefaultSaveDir(QDir(folder.path()));
            answer = [](Prompter::Request const&) {
                Prompter::Reply reply;
                reply.button = QMessageBox::Discard;
                return reply;
            };
        }
        QString path(QString const& name) const { return QDir(folder.path()).filePath(name); }
        void drawOnFrameOne()
        {
            window->setActiveFrameAndLayer(1, 0, Model::Scene::KeepWithinDrawnFrames);
            scene()->beginStroke(guide(QPointF(10, 10)));
            scene()->addStrokePoint(guide(QPointF(50, 40)));
            window->endCurrentStroke();
        }
        // Opens walk.kw, whose picture on frame 2 does not check, while
        // its checks are held.
        void openDamaged()
        {
            QString const file = path("walk.kw");
            QVERIFY(writeFile(file, twoFrames(pngWithAWrongChecksum())));
            QVERIFY(window->openFile(file));
        }
        int toldCount(QString const& start) const
        {
            int count = 0;
            for (QString const& text : asked)
                count += text.startsWith(start) ? 1 : 0;
            return count;
        }

        QTemporaryDir folder;
    };

private slots:
    void aStrokeDrawnWhileTheRestIsCheckedIsSaved()
    {
        Fixture f;
        QString const file = f.path("walk.kw");
        QVERIFY(writeFile(file, twoFrames(SceneFiles::streamedPng(QSize(16, 16), true))));
        HeldChecks held;

        QVERIFY(f.window->openFile(file));
        QVERIFY(f.window->isCheckingOpenedScene());
        Model::Scene* opened = f.scene();
        QVERIFY(f.window->windowTitle().contains(QStringLiteral("walk.kw")));
        f.drawOnFrameOne();
        QCOMPARE(strokesOnFrameOne(opened), 1);

        held.release();
        QTRY_VERIFY(!f.window->isCheckingOpenedScene());
        QCOMPARE(f.scene(), opened);
        QVERIFY(f.window->saveScene());

        f.window->newScene(MainWindow::NewSceneWithoutAsking);
        QVERIFY(f.window->openFile(file));
        QTRY_VERIFY(!f.window->isCheckingOpenedScene());
        QCOMPARE(strokesOnFrameOne(f.scene()), 1);
        QVERIFY(f.asked.isEmpty());
    }

    // A checksum that does not hold on frame 2, found before the user
    // changed anything: the scene is refused as a damaged file is, the one
    // before comes back with its history, and a save asked for meanwhile
    // waits for the verdict and writes nothing.
    void damageFoundAfterTheFirstFrameRefusesTheScene()
    {
        Fixture f;
        QByteArray const damaged = pngWithAWrongChecksum();
        QByteArray const content = twoFrames(damaged);
        QString const file = f.path("walk.kw");
        QVERIFY(writeFile(file, content));
        Model::Scene* before = f.scene();
        before->undoStack()->push(new QUndoCommand(QStringLiteral("edit")));
        HeldChecks held;

        QVERIFY(f.window->openFile(file));
        QVERIFY(f.scene() != before);
        f.asked.clear();
        QTimer::singleShot(0, [&held] { held.release(); });
        QVERIFY(!f.window->saveScene());

        QCOMPARE(TestSupport::fileContents(file), content);
        QVERIFY(!f.window->isCheckingOpenedScene());
        QCOMPARE(f.scene(), before);
        QCOMPARE(before->undoStack()->count(), 1);
        QCOMPARE(f.asked.size(), 1);
        QVERIFY2(f.asked[0].startsWith(QStringLiteral("Parse error in file %1:\n\nDamaged image data\nLine ")
                                           .arg(QDir::toNativeSeparators(file))),
                 qPrintable(f.asked[0]));
    }

    // Damage found once the user drew on the scene: the scene stays with the
    // stroke, the damaged picture or stroke drawing shows as the marked
    // placeholder, the user is told which file and cells and that the work is
    // kept, and a save writes the stroke with the damaged drawing as it was
    // read.
    void aStrokeDrawnWhileTheRestIsCheckedSurvivesDamageFoundAfter_data()
    {
        QTest::addColumn<bool>("strokes"); // the damaged drawing: strokes, or a picture
        QTest::newRow("a damaged picture") << false;
        QTest::newRow("a damaged stroke drawing") << true;
    }

    void aStrokeDrawnWhileTheRestIsCheckedSurvivesDamageFoundAfter()
    {
        QFETCH(bool, strokes);
        Fixture f;
        QByteArray const damaged = strokes ? cutStrokes() : pngWithAWrongChecksum();
        QString const file = f.path("walk.kw");
        QVERIFY(writeFile(file, strokes ? twoFrames(SceneFiles::streamedPng(QSize(16, 16), true), QByteArray(), damaged)
                                        : twoFrames(damaged)));
        HeldChecks held;
        QVERIFY(f.window->openFile(file));
        Model::Scene* const opened = f.scene();
        f.drawOnFrameOne();
        f.asked.clear();

        held.release();
        QTRY_VERIFY(!f.window->isCheckingOpenedScene());
        QCOMPARE(f.scene(), opened);
        QCOMPARE(strokesOnFrameOne(opened), 1);
        QCOMPARE(f.asked.size(), 1);
        QVERIFY2(f.asked[0].startsWith(QStringLiteral("The file %1 is damaged:\n%2\nLine ")
                                           .arg(QDir::toNativeSeparators(file),
                                                strokes ? QStringLiteral("Damaged strokes data")
                                                        : QStringLiteral("Damaged image data"))),
                 qPrintable(f.asked[0]));
        QVERIFY2(f.asked[0].endsWith(QStringLiteral("Your work on the scene is kept. These drawings show as "
                                                    "crossed-out placeholders and are saved as they were "
                                                    "read:\n%1, frame 2")
                                         .arg(strokes ? QStringLiteral("ink") : QStringLiteral("photos"))),
                 qPrintable(f.asked[0]));

        // Alone on frame 2, the damaged cell shows as the crossed-out
        // placeholder, as the layer paints itself and in the scene's frame:
        // grey, crossed in red.
        int const damagedLayer = strokes ? 0 : 1;
        for (int i = 0; i < opened->numLayers(); ++i) {
            if (auto* layer = qobject_cast<Model::VisualLayer*>(opened->layer(i).get()))
                layer->setVisible(i == damagedLayer);
        }
        f.window->setActiveFrameAndLayer(2, damagedLayer, Model::Scene::KeepWithinDrawnFrames);
        auto const* layer = qobject_cast<Model::VisualLayer const*>(opened->layer(damagedLayer).get());
        QImage painted(opened->frameSize(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        {
            QPainter painter(&painted);
            layer->draw(2, &painter, painted.rect());
        }
        QImage const shown = TestSupport::framePicture(opened);
        for (QImage const& image : {painted, shown}) {
            QColor const off = image.pixelColor(32, 8);
            QColor const cross = image.pixelColor(32, 24);
            QVERIFY2(qAbs(off.red() - 160) < 12 && qAbs(off.green() - 160) < 12 && off.alpha() > 100,
                     qPrintable(off.name(QColor::HexArgb)));
            QVERIFY2(cross.red() > 150 && cross.green() < 110, qPrintable(cross.name(QColor::HexArgb)));
        }

        QVERIFY(f.window->saveScene());
        QByteArray const saved = TestSupport::fileContents(file);
        QVERIFY(saved.contains((strokes ? "<strokes>" : "<image>") + damaged.toBase64()));
        QVERIFY(!saved.contains(SceneFiles::emptyStrokes));
        QVERIFY(opened->undoStack()->isClean());
    }

    // A stroke finished while the stroke renderer still starts is kept by
    // the canvas, and one under way is the pen's: neither is on the scene's
    // history yet. Damage found meanwhile keeps the scene with the stroke
    // all the same, and says so.
    void aStrokeNotYetInTheHistorySurvivesDamageFoundMeanwhile_data()
    {
        QTest::addColumn<bool>("lifted");
        QTest::newRow("held for the renderer") << true;
        QTest::newRow("under way") << false;
    }

    void aStrokeNotYetInTheHistorySurvivesDamageFoundMeanwhile()
    {
        QFETCH(bool, lifted);
        Fixture f;
        HeldChecks held;
        f.openDamaged();
        QPointer<Model::Scene> const opened = f.scene();

        HeldRendererStart start;
        f.drawOnCanvas(lifted);
        QTRY_VERIFY(start.begun);
        QCOMPARE(opened->undoStack()->count(), 0);
        f.asked.clear();

        held.release();
        QTRY_VERIFY(!f.window->isCheckingOpenedScene());
        QVERIFY(opened && f.scene() == opened.data());
        QCOMPARE(f.asked.size(), 1);
        QVERIFY2(f.asked[0].contains(QStringLiteral("Your work on the scene is kept.")),
                 qPrintable(f.asked[0]));

        start.open();
        if (!lifted)
            f.liftPen();
        QTRY_COMPARE_WITH_TIMEOUT(strokesOnFrameOne(opened), 1, 60000);
        QVERIFY(!start.heldTooLong);
        QCOMPARE(opened->undoStack()->count(), 1);
    }

    // A verdict of damage that comes while a dialog, a question or a wait
    // holds the scene lands once it returned: nothing is left holding a
    // scene gone, and what the user did there is kept.
    void aVerdictOfDamageWaitsForWhatHoldsTheScene_data()
    {
        QTest::addColumn<QString>("route");
        for (char const* route :
             {"scene settings", "picture import", "import decoding", "sound import", "import gap question", "save",
              "save as", "close"})
            QTest::newRow(route) << QString::fromLatin1(route);
    }

    void aVerdictOfDamageWaitsForWhatHoldsTheScene()
    {
        QFETCH(QString, route);
        Fixture f;
        QByteArray const damaged = pngWithAWrongChecksum();
        QString const file = f.path("walk.kw");
        QVERIFY(writeFile(file, twoFrames(damaged)));
        QImage shot(8, 8, QImage::Format_RGB32);
        shot.fill(Qt::darkGreen);
        QVERIFY(shot.save(f.path("shot1.png")) && shot.save(f.path("shot3.png")));
        QVERIFY(writeFile(f.path("tone.wav"),
                          SoundFixtures::wav16(8000, 2, 16000, [](int frame, int) { return qint16(frame % 64 * 300); })));
        HeldChecks held;
        QVERIFY(f.window->openFile(file));
        QPointer<Model::Scene> const opened = f.scene();
        int const layers = opened->numLayers();
        QPointer<Model::OpenChecks> const checks = f.window->findChild<Model::OpenChecks*>();
        QVERIFY(checks);

        bool found = false;
        auto const findDamage = [&] {
            held.release();
            found = QTest::qWaitFor([&] { return !checks || checks->isFinished(); }, 20000);
        };
        // The import's own loop, while a thread decodes its picture.
        bool decoding = false;
        f.answer = [&](Prompter::Request const& request) {
            Prompter::Reply reply;
            if (route == "import decoding" && request.kind == Prompter::Kind::OpenFileNames) {
                QTimer::singleShot(0, f.window.get(), [&] {
                    for (auto const* dialog : f.window->findChildren<QProgressDialog*>())
                        decoding = decoding || dialog->labelText() == QStringLiteral("Importing frames...");
                    findDamage();
                });
            }
            bool const holding =
                (route == "scene settings" && request.kind == Prompter::Kind::Dialog)
                || (route == "picture import" && request.kind == Prompter::Kind::OpenFileNames)
                || (route == "sound import" && request.kind == Prompter::Kind::OpenFileName)
                || (route == "import gap question" && qobject_cast<QMessageBox*>(request.dialog));
            if (holding)
                findDamage();
            if (auto* dialog = qobject_cast<UI::SceneSettingsDialog*>(request.dialog)) {
                dialog->findChild<QLineEdit*>(QStringLiteral("frameWidth"))->setText(QStringLiteral("640"));
                dialog->findChild<QLineEdit*>(QStringLiteral("frameHeight"))->setText(QStringLiteral("360"));
                reply.result = QDialog::Accepted;
            }
            if (qobject_cast<QMessageBox*>(request.dialog))
                reply.result = QMessageBox::Yes;
            if (request.kind == Prompter::Kind::OpenFileNames) {
                reply.files << f.path("shot1.png");
                if (route == "import gap question")
                    reply.files << f.path("shot3.png");
            }
            if (request.kind == Prompter::Kind::OpenFileName)
                reply.files << f.path("tone.wav");
            if (request.kind == Prompter::Kind::SaveFileName)
                reply.files << f.path("copy.kw");
            if (request.text.endsWith(QStringLiteral("Save the scene?")))
                reply.button = QMessageBox::Save;
            return reply;
        };

        if (route == "scene settings") {
            Model::ActionManager::instance()->action(KW::Action::SceneSettings)->trigger();
        } else if (route == "sound import") {
            f.window->importAudio();
        } else if (route.contains(QStringLiteral("import"))) {
            f.window->importReferenceLayer();
        } else {
            // Ctrl+S, Save As and closing the window wait for the checks,
            // the wait shown as an export's is.
            f.drawOnFrameOne();
            QStringList waits;
            QTimer::singleShot(0, f.window.get(), [&] {
                for (auto const* dialog : f.window->findChildren<QProgressDialog*>())
                    waits << dialog->labelText();
                findDamage();
            });
            if (route == "save")
                QVERIFY(f.window->saveScene());
            else if (route == "save as")
                QVERIFY(f.window->saveSceneAs());
            else
                QVERIFY(f.window->close());
            QCOMPARE(waits, QStringList{QStringLiteral("Checking \"walk\"")});
            QByteArray const saved = TestSupport::fileContents(f.path(route == "save as" ? "copy.kw" : "walk.kw"));
            QVERIFY(saved.contains("<image>" + damaged.toBase64() + "</image>"));
            QVERIFY(!saved.contains(SceneFiles::emptyStrokes));
        }

        QVERIFY(found);
        QTRY_VERIFY(!f.window->isCheckingOpenedScene());
        QVERIFY2(opened, qPrintable(f.asked.join("|")));
        if (route != "close") {
            QCOMPARE(f.scene(), opened.data());
            QCOMPARE(opened->undoStack()->count(), 1);
        }
        if (route == "scene settings")
            QCOMPARE(opened->frameSize(), QSize(640, 360));
        if (route == "import decoding") {
            QVERIFY(decoding);
            QCOMPARE(opened->numLayers(), layers + 1);
        }
        QCOMPARE(f.toldCount(QStringLiteral("The file %1 is damaged:").arg(QDir::toNativeSeparators(file))), 1);
    }

    // A verdict that comes while a dialog's own loop runs (one that tells
    // nobody it holds the scene, as the first start's tutorial) lands when
    // the dialog closes; while it stands open at rest, the verdict turns no
    // timer of the window's.
    void aVerdictHeldByADialogLandsAsItClosesAndWaitsWithoutATimer()
    {
        Fixture f;
        QString const file = f.path("walk.kw");
        HeldChecks held;
        f.openDamaged();
        QPointer<Model::Scene> const opened = f.scene();
        QPointer<Model::OpenChecks> const checks = f.window->findChild<Model::OpenChecks*>();
        QVERIFY(checks);

        // Timer events to the window's own objects, while the dialog stands
        // open with nothing waiting and then with the verdict waiting.
        struct TimerCount : QObject
        {
            QObject* window = nullptr;
            int events = 0;
            bool eventFilter(QObject* object, QEvent* event) override
            {
                if (event->type() == QEvent::Timer) {
                    for (QObject* o = object; o; o = o->parent())
                        events += o == window;
                }
                return false;
            }
        } count;
        count.window = f.window.get();
        qApp->installEventFilter(&count);

        QDialog dialog(f.window.get());
        QObject outside; // times the dialog's steps from outside the window
        int beforeVerdict = -1;
        int whileWaiting = -1;
        bool found = false;
        bool heldBack = false;
        auto const stand = [&] {
            count.events = 0;
            QEventLoop standing;
            QTimer::singleShot(400, &outside, [&standing] { standing.quit(); });
            standing.exec();
            return count.events;
        };
        QTimer::singleShot(0, &outside, [&] {
            beforeVerdict = stand();
            held.release();
            found = QTest::qWaitFor([&] { return !checks || checks->isFinished(); }, 20000);
            whileWaiting = stand();
            heldBack = f.window->isCheckingOpenedScene() && f.scene() == opened.data();
            dialog.accept();
        });
        dialog.exec();
        qApp->removeEventFilter(&count);

        QVERIFY(found);
        QVERIFY(heldBack);
        QVERIFY2(whileWaiting <= beforeVerdict + 2,
                 qPrintable(QStringLiteral("%1 timer events at rest before the verdict, %2 while it waited")
                                .arg(beforeVerdict)
                                .arg(whileWaiting)));
        QTRY_VERIFY(!f.window->isCheckingOpenedScene());
        QVERIFY(f.scene() != opened.data());
        QCOMPARE(f.toldCount(QStringLiteral("Parse error in file %1:").arg(QDir::toNativeSeparators(file))), 1);
    }

    // Another program touches the file, or copies the same bytes over it,
    // while it is checked: nothing is refused. Other bytes than those read
    // are a change.
    void onlyOtherBytesCountAsAChangeOfTheFile_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("refused");
        QTest::newRow("touched") << QStringLiteral("touch") << false;
        QTest::newRow("same bytes copied over") << QStringLiteral("copy") << false;
        QTest::newRow("a picture's bytes changed") << QStringLiteral("bytes") << true;
    }

    void onlyOtherBytesCountAsAChangeOfTheFile()
    {
        QFETCH(QString, change);
        QFETCH(bool, refused);
        Fixture f;
        QByteArray const second = SceneFiles::streamedPng(QSize(8, 8), true);
        QByteArray const content = twoFrames(second);
        QString const file = f.path("walk.kw");
        QVERIFY(writeFile(file, content));
        Model::Scene* const before = f.scene();
        HeldChecks held;
        QVERIFY(f.window->openFile(file));
        Model::Scene* const opened = f.scene();

        QFile touched(file);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        if (change == "touch") {
            QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        } else {
            QByteArray other = content;
            if (change == "bytes") {
                // In the picture of frame 1, read before the scene showed.
                qsizetype const at = other.indexOf(SceneFiles::streamedPng(QSize(16, 16), true).toBase64()) + 40;
                other[at] = other[at] == 'A' ? 'B' : 'A';
            }
            QVERIFY(touched.resize(0));
            QCOMPARE(touched.write(other), other.size());
        }
        touched.close();
        held.release();
        QTRY_VERIFY(!f.window->isCheckingOpenedScene());

        QVERIFY2(f.scene() == (refused ? before : opened), qPrintable(f.asked.join("|")));
        QCOMPARE(f.asked, refused ? QStringList{QStringLiteral("Cannot read file %1:\nThe file changed while it was read.")
                                                    .arg(QDir::toNativeSeparators(file))}
                                  : QStringList());
    }

    // An export asked for while the file is checked waits for the verdict,
    // the wait shown: of a scene refused, not a frame is written.
    void anExportWaitsForTheChecksAndWritesNothingOfARefusedScene()
    {
        Fixture f;
        QByteArray const damaged = pngWithAWrongChecksum();
        QString const file = f.path("walk.kw");
        QVERIFY(writeFile(file, twoFrames(damaged)));
        Model::Scene* before = f.scene();
        HeldChecks held;
        QVERIFY(f.window->openFile(file));
        QVERIFY(f.scene() != before);

        QString waitShown;
        f.answer = [&f, &held, &waitShown](Prompter::Request const& request) {
            Prompter::Reply reply;
            if (request.kind == Prompter::Kind::Dialog)
                reply.result = QDialog::Accepted;
            if (request.kind == Prompter::Kind::SaveFileName) {
                QDir(f.folder.path()).mkdir("out");
                reply.files << f.path("out/walk");
                QTimer::singleShot(0, f.window.get(), [&f, &held, &waitShown] {
                    for (auto const* dialog : f.window->findChildren<QProgressDialog*>())
                        waitShown += dialog->labelText();
                    held.release();
                });
            }
            return reply;
        };
        f.window->exportFrames();

        QCOMPARE(waitShown, QStringLiteral("Checking \"walk\""));
        QVERIFY(!f.window->isCheckingOpenedScene());
        QCOMPARE(f.scene(), before);
        QCOMPARE(f.toldCount(QStringLiteral("Parse error in file ")), 1);
        QCOMPARE(QDir(f.path("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // Checksums that hold over pixel data that does not decode: the scene
    // opens, the picture shows as a placeholder where it belongs, the user
    // is told once, and a save writes it back as it was read. On the frame
    // the scene opens at, it is decoded before the scene shows.
    void aPictureThatDoesNotDecodeShowsAsAPlaceholder_data()
    {
        QTest::addColumn<int>("frame");
        QTest::newRow("on the first frame") << 1;
        QTest::newRow("on a later frame") << 2;
    }

    void aPictureThatDoesNotDecodeShowsAsAPlaceholder()
    {
        QFETCH(int, frame);
        Fixture f;
        QByteArray const png = SceneFiles::streamedPng(QSize(16, 16), true);
        QByteArray const crafted = png.left(4 + 8 + 25) + SceneFiles::pngChunk("IDAT", QByteArray(64, '\x5a'))
                                   + SceneFiles::pngChunk("IEND", QByteArray());
        QString const file = f.path("walk.kw");
        QVERIFY(writeFile(file, frame == 1 ? twoFrames(png, crafted) : twoFrames(crafted)));

        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // An open that never returns fails here rather than at the suite's
        // time-out.
        TestSupport::Watchdog const watchdog(120, "the open never returned");
        QVERIFY(f.window->openFile(file));
        QVERIFY(f.window->settleOpenChecks());
        QString const told = QStringLiteral("Some pictures of ");
        for (int shown : {2, 1, 2}) {
            f.window->setActiveFrame(shown);
            QTRY_COMPARE_WITH_TIMEOUT(f.toldCount(told), 1, 20000);
        }
        auto const* layer = qobject_cast<Model::VisualLayer const*>(f.scene()->layer(1).get());
        auto const* picture = dynamic_cast<Model::ImageDrawing const*>(layer->frames().at(frame - 1)->drawing.get());
        QVERIFY(picture);
        QImage const shown = picture->image();
        QCOMPARE(shown.size(), QSize(16, 16));
        QVERIFY(shown.pixelColor(8, 3) != shown.pixelColor(8, 8));

        QVERIFY(f.window->saveScene(f.scene(), f.path("copy.kw")));
        QVERIFY(TestSupport::fileContents(f.path("copy.kw")).contains("<image>" + crafted.toBase64() + "</image>"));
        QCOMPARE(f.toldCount(told), 1);
    }

    // Four pictures of 16-bit samples, 8192 x 4096: 256 MB each as 16-bit
    // pictures, which the program keeps in 8 bits. Opened, shown and
    // checked, they never take a gigabyte.
    void largePicturesOf16BitSamplesOpenWithinAGigabyte()
    {
        Fixture f;
        QString const picture =
            QString::fromLatin1(SceneFiles::streamedPng(QSize(8192, 4096), true, 16, 6).toBase64());
        QString cells;
        for (int i = 0; i < 4; ++i)
            cells += QStringLiteral("<drawing type=\"original\"><image>%1</image></drawing>").arg(picture);
        QString const file = f.path("deep.kw");
        QVERIFY(writeFile(file, SceneFiles::document(
                                    QString(), QStringLiteral("<layer type=\"reference\" visible=\"yes\">%1</layer>")
                                                   .arg(cells))));
        cells.clear();
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        TestSupport::PeakMemory memory;
        if (!memory.isAvailable())
            QSKIP("The kernel cannot restart the high-water mark of resident memory");

        QVERIFY(f.window->openFile(file));
        QVERIFY(f.window->settleOpenChecks());
        for (int frame = 1; frame <= 4; ++frame) {
            f.window->setActiveFrame(frame);
            f.window->grab();
            auto const* layer = qobject_cast<Model::VisualLayer const*>(f.scene()->layer(0).get());
            auto const* drawing =
                dynamic_cast<Model::ImageDrawing const*>(layer->frames().at(frame - 1)->drawing.get());
            QVERIFY(drawing);
            QImage const shown = drawing->image();
            QCOMPARE(shown.size(), QSize(8192, 4096));
            QCOMPARE(shown.depth(), 32);
        }
        qint64 const rise = memory.rise();
        QVERIFY2(rise < 1024 * 1024 * 1024, qPrintable(QStringLiteral("%1 MB").arg(rise >> 20)));
        QVERIFY(f.asked.isEmpty());
    }

    // The opened scene's first frame is on the canvas before the checks of
    // the rest take the cores, whose work would hold up its making; the
    // workers make it, the window answering meanwhile.
    void theFirstFrameIsShownBeforeTheRestIsChecked()
    {
        Model::LayerPictureCache& cache = Model::LayerPictureCache::shared();
        int const madeHere = cache.madeOnDemand();
        int const framesMadeHere = cache.framesMadeOnDemand();
        Fixture f;
        QString const file = f.path("walk.kw");
        QVERIFY(writeFile(file, twoFrames(SceneFiles::streamedPng(QSize(16, 16), true))));
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        Model::Scene* const before = f.scene();

        auto checked = std::make_shared<std::atomic<bool>>(false);
        Model::OpenChecks::setCheckHookForTesting([checked] { *checked = true; });
        FirstPaint first(
            f.window->findChild<UI::Paper*>(), [&f, before] { return f.scene() != before; }, checked);
        bool const opened = f.window->openFile(file);
        QVERIFY(f.window->settleOpenChecks());
        Model::OpenChecks::setCheckHookForTesting({});

        QVERIFY(opened);
        QVERIFY(*checked);
        QVERIFY(first.painted);
        QVERIFY(!first.checkedBefore);
        QCOMPARE(cache.madeOnDemand(), madeHere);
        QCOMPARE(cache.framesMadeOnDemand(), framesMadeHere);
    }
};

QUILLMERE_TEST_MAIN(TestMainWindowOpen)
#include "tst_mainwindowopen.moc"
