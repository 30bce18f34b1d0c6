#include "MainWindowFixture.h"

#include "TestSupport.h"

#include "autosave/AutosaveManager.h"
#include "commands/DiscardLayer.h"
#include "drawings/ImageDrawing.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"
#include "scene/VisualLayer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUndoStack>

#include <cstdio>

using Model::Prompter;

namespace {

enum class Change { TimeOnly, SameBytesCopiedOver, ReplacedByRename, BytesChanged };
enum class Route { Save, SaveAs, Autosave };
enum class Choice { WithoutThem, Cancel };

QSize const FrameSize(96, 72);

QByteArray contentOf(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeTo(QString const& path, QByteArray const& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The base64 texts of a scene file's pictures (not its notes), in file
// order.
QList<QByteArray> pictureTexts(QByteArray const& document)
{
    static QRegularExpression const image(QStringLiteral("<drawing[^>]*>\\s*<image>([^<]+)</image>"));
    QList<QByteArray> texts;
    for (QRegularExpressionMatch const& match : image.globalMatch(QString::fromLatin1(document)))
        texts << match.captured(1).toLatin1();
    return texts;
}

// Four characters in the middle of the second picture of the file, changed
// in place by another program.
bool changeSecondPicture(QString const& path)
{
    QByteArray const original = contentOf(path);
    QList<QByteArray> const pictures = pictureTexts(original);
    if (pictures.size() != 3)
        return false;
    QByteArray const& text = pictures[1];
    qsizetype const at = original.indexOf(text) + text.size() / 2;
    QByteArray const other = original.mid(at, 4) == "AAAA" ? "BBBB" : "AAAA";
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.seek(at) && file.write(other) == 4;
}

// What the user is told of that picture; replaced, when a save has put
// another file in its place since.
QString changedText(QString const& path, bool replaced)
{
    QString const name = QDir::toNativeSeparators(path);
    QString const where = replaced ? QStringLiteral("the earlier \"%1\", which a save has replaced since,").arg(name)
                                   : QStringLiteral("\"%1\"").arg(name);
    return QStringLiteral("Another program changed %1 after the scene was read from it, so 1 drawing can no "
                          "longer be copied from it:\npictures, frame 2")
        .arg(where);
}

} // namespace

// Another program touching the file a scene was opened from (a sync or
// backup tool sets its time, or copies the same bytes over it) stopped every
// save, autosave included, for as long as the scene lived: the work could
// not be saved. Only bytes of a drawing that truly changed count now, and
// they keep only that drawing out of the file.
class TestMainWindowChangedFile : public QObject
{
    Q_OBJECT

    struct Fixture : MainWindowFixture
    {
        Fixture()
        {
            Model::Settings::instance()->setDefaultSaveDir(QDir(folder.path()));
            Model::Settings::instance()->setAutoSaveNumFiles(1);
            window->autosaveManager()->setClock([this] { return now; });
            window->autosaveManager()->setSecondLength(1);
        }
        ~Fixture() { Model::Settings::instance()->setAutoSaveNumFiles(Model::Settings::defaultAutoSaveNumFiles); }

        QString path(QString const& name) const { return QDir(folder.path()).filePath(name); }
        void edit() { scene()->undoStack()->push(new QUndoCommand(QStringLiteral("edit"))); }

        // A scene of three pictures of noise saved as walk.kw, then opened
        // from there: its pictures are read from the file.
        bool openPictures()
        {
            Model::Scene* const built = scene();
            built->setFrameSize(FrameSize, KW::FitMode::FitModeKeepAspect, nullptr);
            auto layer = std::make_shared<Model::ReferenceLayer>(FrameSize, nullptr);
            layer->setName(QStringLiteral("pictures"));
            layer->frames().clear();
            for (quint32 seed : {3u, 4u, 5u})
                layer->frames() << std::make_shared<Model::LayerItem>(
                    Model::LayerItem::Original, QUuid::createUuid(),
                    std::make_shared<Model::ImageDrawing>(TestSupport::noise(FrameSize, seed)));
            built->addLayer(layer, built->numLayers());
            built->updateMaxFrameNumber();
            if (!window->saveScene(built, path(QStringLiteral("walk.kw"))))
                return false;
            window->newScene(MainWindow::NewSceneWithoutAsking);
            return window->openFile(path(QStringLiteral("walk.kw"))) && asked.isEmpty();
        }

        QTemporaryDir folder;
        qint64 now = 1000000;
    };

private slots:
    void aSaveDependsOnlyOnTheBytesItCopies_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<Route>("route");
        struct Named
        {
            char const* name;
            Change change;
        };
        for (Named const& change : {Named{"time only", Change::TimeOnly},
                                    Named{"same bytes copied over", Change::SameBytesCopiedOver},
                                    Named{"replaced by rename", Change::ReplacedByRename},
                                    Named{"a drawing's bytes changed", Change::BytesChanged}}) {
            if (change.change != Change::BytesChanged) {
                QTest::addRow("%s, save", change.name) << change.change << Route::Save;
                QTest::addRow("%s, save as", change.name) << change.change << Route::SaveAs;
            }
            QTest::addRow("%s, autosave", change.name) << change.change << Route::Autosave;
        }
    }

    void aSaveDependsOnlyOnTheBytesItCopies()
    {
        QFETCH(Change, change);
        QFETCH(Route, route);
        Fixture f;
        QVERIFY(f.openPictures());
        // Another program comes to the file once the open is over: a change
        // while it is still read refuses the file, as it should.
        QTRY_VERIFY(!f.window->isCheckingOpenedScene());
        QString const opened = f.path(QStringLiteral("walk.kw"));
        QByteArray const original = contentOf(opened);
        QList<QByteArray> const pictures = pictureTexts(original);
        QCOMPARE(pictures.size(), 3);

        switch (change) {
        case Change::TimeOnly: {
            QFile file(opened);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-3),
                                     QFileDevice::FileModificationTime));
            break;
        }
        case Change::SameBytesCopiedOver: {
            // In place, from the start, without cutting the file first:
            // cutting it would take pages away that a worker drawing frames
            // might be reading just then.
            QFile file(opened);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write(original), original.size());
            break;
        }
        case Change::ReplacedByRename: {
            QString const other = f.path(QStringLiteral("walk.kw.synced"));
            QVERIFY(writeTo(other, "another program's version"));
            QCOMPARE(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(opened).constData()), 0);
            break;
        }
        case Change::BytesChanged:
            QVERIFY(changeSecondPicture(opened));
            break;
        }
        QByteArray const before = contentOf(opened);

        QString target;
        f.asked.clear();
        f.edit();
        switch (route) {
        case Route::Save:
            target = opened;
            f.window->saveScene();
            break;
        case Route::SaveAs:
            target = f.path(QStringLiteral("walk2.kw"));
            f.answer = [&target](Prompter::Request const& request) {
                Prompter::Reply reply;
                if (request.kind == Prompter::Kind::SaveFileName)
                    reply.files = QStringList{target};
                return reply;
            };
            f.window->saveSceneAs();
            break;
        case Route::Autosave:
            target = f.path(QStringLiteral("walk_backup1.kw"));
            f.now += 3;
            f.window->autosaveScene();
            break;
        }
        QStringList const failures = f.asked.filter(QStringLiteral("Cannot write"));

        if (change != Change::BytesChanged) {
            QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
            // What was read, whatever the file holds now.
            QCOMPARE(pictureTexts(contentOf(target)), pictures);
            QCOMPARE(f.scene()->undoStack()->isClean(), route != Route::Autosave);
            return;
        }
        // The drawing whose bytes changed is left out of the backup, which
        // says so once; the user's own saves ask first (below).
        QCOMPARE(route, Route::Autosave);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QCOMPARE(pictureTexts(contentOf(target)), (QList<QByteArray>{pictures[0], pictures[2]}));
        QCOMPARE(f.asked, QStringList{QStringLiteral("The backup %1 was saved without these drawings.\n\n%2")
                                          .arg(QDir::toNativeSeparators(target), changedText(opened, false))});
        f.edit();
        f.now += 3;
        f.window->autosaveScene();
        QCOMPARE(f.asked.size(), 1);
    }

    // A drawing another program changed in the file stops nothing but
    // itself: the user is told which cell it is and may save the rest, or
    // cancel and keep the file as it was.
    void aChangedDrawingIsNamedAndTheRestSaved_data()
    {
        QTest::addColumn<Route>("route");
        QTest::addColumn<Choice>("choice");
        QTest::newRow("save, without it") << Route::Save << Choice::WithoutThem;
        QTest::newRow("save, cancel") << Route::Save << Choice::Cancel;
        QTest::newRow("save as a new file, without it") << Route::SaveAs << Choice::WithoutThem;
        QTest::newRow("save as a new file, cancel") << Route::SaveAs << Choice::Cancel;
    }

    void aChangedDrawingIsNamedAndTheRestSaved()
    {
        QFETCH(Route, route);
        QFETCH(Choice, choice);
        Fixture f;
        QVERIFY(f.openPictures());
        QTRY_VERIFY(!f.window->isCheckingOpenedScene());
        QString const opened = f.path(QStringLiteral("walk.kw"));
        QList<QByteArray> const pictures = pictureTexts(contentOf(opened));
        QVERIFY(changeSecondPicture(opened));
        QByteArray const before = contentOf(opened);

        QString const target = route == Route::Save ? opened : f.path(QStringLiteral("walk2.kw"));
        QStringList questions;
        QStringList told;
        f.answer = [&](Prompter::Request const& request) {
            Prompter::Reply reply;
            if (request.kind == Prompter::Kind::SaveFileName) {
                reply.files = QStringList{target};
            } else if (request.kind == Prompter::Kind::Dialog) {
                questions << request.text;
                reply.result = choice == Choice::WithoutThem ? QMessageBox::Save : QMessageBox::Cancel;
            } else {
                told << request.text;
                reply.button = QMessageBox::Discard;
            }
            return reply;
        };
        f.asked.clear();
        f.edit();
        bool const saved = route == Route::Save ? f.window->saveScene() : f.window->saveSceneAs();

        QCOMPARE(questions, QStringList{changedText(opened, false) + QStringLiteral("\n\nSave the scene without them?")});
        QCOMPARE(told, QStringList());
        QCOMPARE(saved, choice == Choice::WithoutThem);
        // Saved without a drawing of the scene, it is not saved whole: it
        // stays changed, and Ctrl+S asks again.
        QVERIFY(!f.scene()->undoStack()->isClean());
        QVERIFY2(f.window->windowTitle().contains(QFileInfo(f.scene()->filename()).fileName() + QLatin1Char('*')),
                 qPrintable(f.window->windowTitle()));
        if (choice == Choice::Cancel) {
            if (route == Route::Save)
                QCOMPARE(contentOf(opened), before);
            else
                QVERIFY(!QFileInfo::exists(target));
            return;
        }
        QCOMPARE(f.scene()->filename(), target);
        // The rest as read; the cell stays, blank, when the file is opened.
        QCOMPARE(pictureTexts(contentOf(target)), (QList<QByteArray>{pictures[0], pictures[2]}));
        QVERIFY(f.window->saveScene());
        QCOMPARE(questions.size(), 2);
        // Left for another, it is not taken for saved either.
        f.window->newScene(MainWindow::NewSceneWithoutAsking);
        QCOMPARE(told, QStringList{QStringLiteral("\"%1\" has been modified.\n\nSave the scene?")
                                       .arg(QFileInfo(target).completeBaseName())});
        QVERIFY(f.window->openFile(target));
        QVERIFY(f.window->settleOpenChecks());
        auto const* layer = qobject_cast<Model::VisualLayer const*>(f.scene()->layer(3).get());
        QVERIFY(layer);
        QCOMPARE(layer->frames().size(), 3);
        QCOMPARE(told.size(), 1);
        QCOMPARE(questions.size(), 2);
    }

    // A layer discarded, saved without it, and brought back by Undo: its
    // drawings still lie in the file as first read, which the save replaced
    // since; the question names that file, not the one just saved.
    void afterUndoTheQuestionNamesTheFileTheDrawingLiesIn()
    {
        Fixture f;
        QVERIFY(f.openPictures());
        QTRY_VERIFY(!f.window->isCheckingOpenedScene());
        QString const opened = f.path(QStringLiteral("walk.kw"));
        QVERIFY(changeSecondPicture(opened));

        QStringList questions;
        f.answer = [&questions](Prompter::Request const& request) {
            Prompter::Reply reply;
            if (request.kind == Prompter::Kind::Dialog) {
                questions << request.text;
                reply.result = QMessageBox::Cancel;
            }
            return reply;
        };
        f.asked.clear();
        f.scene()->undoStack()->push(new Commands::DiscardLayer(f.scene(), 3));
        QVERIFY(f.window->saveScene());
        QVERIFY(questions.isEmpty());
        QByteArray const saved = contentOf(opened);

        f.scene()->undoStack()->undo();
        QVERIFY(!f.window->saveScene());
        QCOMPARE(questions, QStringList{changedText(opened, true) + QStringLiteral("\n\nSave the scene without them?")});
        QCOMPARE(f.asked, questions);
        QCOMPARE(contentOf(opened), saved);
    }
};

QUILLMERE_TEST_MAIN(TestMainWindowChangedFile)
#include "tst_mainwindowchangedfile.moc"
