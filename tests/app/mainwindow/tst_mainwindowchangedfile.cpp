#include "MainWindowFixture.h"

#include "TestSupport.h"

#include "autosave/AutosaveManager.h"
#include "drawings/ImageDrawing.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUndoStack>

#include <cstdio>

using Model::Prompter;

namespace {

enum class Change { TimeOnly, SameBytesCopiedOver, ReplacedByRename, BytesChanged };
enum class Route { Save, SaveAs, Autosave };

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

} // namespace

// Another program touching the file a scene was opened from (a sync or
// backup tool sets its time, or copies the same bytes over it) stopped every
// save, autosave included, for as long as the scene lived: the work could
// not be saved. Only bytes of a drawing that truly changed stop one now.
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
            QTest::addRow("%s, save", change.name) << change.change << Route::Save;
            QTest::addRow("%s, save as", change.name) << change.change << Route::SaveAs;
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
        case Change::BytesChanged: {
            // Four characters in the middle of the second picture, in place.
            QByteArray const& text = pictures[1];
            qsizetype const at = original.indexOf(text) + text.size() / 2;
            QByteArray const other = original.mid(at, 4) == "AAAA" ? "BBBB" : "AAAA";
            QFile file(opened);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(at));
            QCOMPARE(file.write(other), 4);
            break;
        }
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
        // Only a drawing whose bytes changed stops the save, which names how
        // many did and keeps the earlier file.
        QCOMPARE(failures,
                 QStringList{QStringLiteral("Cannot write file %1:\nThe file the scene was opened from was "
                                            "changed by another program, so 1 drawing can no longer be "
                                            "copied from it.")
                                 .arg(QDir::toNativeSeparators(target))});
        if (route == Route::Save)
            QCOMPARE(contentOf(opened), before);
        else
            QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!f.scene()->undoStack()->isClean());
    }
};

QUILLMERE_TEST_MAIN(TestMainWindowChangedFile)
#include "tst_mainwindowchangedfile.moc"
