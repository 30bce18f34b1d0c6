// Where an export goes: a folder that is not there, a symbolic link at the
// name, what a killed export of the name left behind.
#include "TestSupport.h"

#include "ExportFixture.h"

#include "export/ExportFailure.h"
#include "files/FileSystem.h"
#include "files/FileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>

using namespace ExportFixture;

namespace {

// Creates the parent folders first, so a path inside folders not yet there (such as
// ".other.oca.partial-AbCd12/package/x") is made with its whole chain. The default bytes "earlier"
// let the link test check that the target was overwritten.
void makeFile(QString const& path, QByteArray const& bytes = "earlier")
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Lists one level only, with hidden and system entries, so dot-named leftovers and symbolic links
// show up. Entries are sorted by name, so they compare directly with sorted lists.
QStringList entries(QString const& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                      | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

class TestExportDestination : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs an export kind with a name of its own shape: frames take a base name, while
    // the others take a file or package name with its extension.
    void missingFolderIsNamed_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("frames") << Kind::PngFrames << QStringLiteral("shot");
        QTest::newRow("exposure sheet") << Kind::PackageOfPngs << QStringLiteral("shot.oca");
        QTest::newRow("gif") << Kind::Gif << QStringLiteral("shot.gif");
        QTest::newRow("mp4") << Kind::Mp4 << QStringLiteral("shot.mp4");
    }

    // Exporting into a folder that is missing two levels deep must show exactly one critical box,
    // naming that folder in native separators, and must create nothing.
    void missingFolderIsNamed()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, name);
        ExportScene s;
        s.add(QStringLiteral("A"), QStringLiteral("AB"));
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("gone/deeper"));
        Prompts prompts;

        exportAs(kind, s.scene, missing, name);

        QCOMPARE(prompts.critical.size(), 1);
        const QString told = prompts.critical.first();
        QVERIFY2(told.contains(QStringLiteral("does not exist")), qPrintable(told));
        QVERIFY2(told.contains(QDir::toNativeSeparators(missing)), qPrintable(told));
        // The listing holds files only, so an empty result shows no file was written anywhere
        // under the temporary folder. The next check covers a folder that might have been made
        // empty.
        QCOMPARE(listing(dir.path()), QStringList());
        QVERIFY(!QFileInfo::exists(missing));
    }

    // A symbolic link the user made at the name stays, and what it leads to
    // is replaced, keeping its permissions.
    void aLinkAtTheNameIsWrittenThrough_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("png frame") << Kind::PngFrames << QStringLiteral("shot")
                                   << QStringLiteral("shot.A.0001.png");
        QTest::newRow("exposure sheet") << Kind::PackageOfPngs << QStringLiteral("shot.oca")
                                        << QStringLiteral("shot.oca");
        QTest::newRow("gif") << Kind::Gif << QStringLiteral("shot.gif") << QStringLiteral("shot.gif");
        QTest::newRow("mp4") << Kind::Mp4 << QStringLiteral("shot.mp4") << QStringLiteral("shot.mp4");
    }

    void aLinkAtTheNameIsWrittenThrough()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, name);
        QFETCH(QString, written);
        ExportScene s;
        s.add(QStringLiteral("A"), QStringLiteral("A"));
        QTemporaryDir dir;
        QString const folder = dir.filePath(QStringLiteral("exports"));
        QString const real = dir.filePath(QStringLiteral("kept/real"));
        // An exposure sheet is a folder, so its target needs execute bits to be entered; a single
        // file target is read-write for the owner and readable by the group.
        bool const package = kind == Kind::PackageOfPngs;
        QFile::Permissions const permissions = package
            ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                  | QFile::ExeGroup
            : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        // For a package the target is a folder already holding old.png; otherwise it is a file
        // holding "earlier".
        if (package)
            makeFile(real + QStringLiteral("/old.png"));
        else
            makeFile(real);
        QVERIFY(QFile::setPermissions(real, permissions));
        QVERIFY(QDir().mkpath(folder));
        // The link sits in the export folder under the exact name the export writes, and points
        // outside it, into kept.
        QVERIFY(QFile::link(real, QDir(folder).filePath(written)));
        Prompts prompts;

        exportAs(kind, s.scene, folder, name);

        QCOMPARE(prompts.critical, QStringList());
        QFileInfo const link(QDir(folder).filePath(written));
        QVERIFY(link.isSymLink());
        QCOMPARE(link.symLinkTarget(), real);
        // The user's own bits follow the owner's.
        QCOMPARE(QFile::permissions(real) & ~QFile::Permissions(0x0f00), permissions);
        // The package target ends up holding exactly "A" and "shot.oca", so old.png was replaced
        // rather than merged with the new contents.
        if (package)
            QCOMPARE(entries(real), (QStringList{QStringLiteral("A"), QStringLiteral("shot.oca")}));
        else
            QVERIFY(TestSupport::fileContents(real) != "earlier");
        // Only the link remains in the export folder, with no hidden temporary left beside it; the
        // next line checks that nothing was added beside the target either.
        QCOMPARE(entries(folder), QStringList{written});
        QCOMPARE(entries(QFileInfo(real).absolutePath()), QStringList{QStringLiteral("real")});
    }

    // A killed export leaves its hidden work beside the name; the next export
    // of that name removes it, and nothing else.
    void leftoversOfKilledExportsOfTheNameGo_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QStringList>("leftovers");
        QTest::addColumn<QStringList>("kept");
        // These look like leftovers but belong to another name, carry a tail after the random
        // suffix (".mine"), or are ordinary files; every one of them must survive.
        QStringList const bystanders{QStringLiteral(".other.mp4.partial-AbCd12"),
                                     QStringLiteral(".other.oca.partial-AbCd12/package/x"),
                                     QStringLiteral(".shot.oca.partial-AbCd12.mine"),
                                     QStringLiteral("notes.txt")};
        // Leftovers of any frame file of series "shot" go, including a hold frame. Kept names
        // cover another format, the "shots" series and "shot.v2", so a match must take the whole
        // series name and not just the "shot." prefix.
        QTest::newRow("frames")
            << Kind::PngFrames << QStringLiteral("shot") << QStringLiteral("shot.A.0001.png")
            << QStringList{QStringLiteral(".shot.A.0001.png.partial-AbCd12"),
                           QStringLiteral(".shot.B.0107.hold.png.partial-zz99ZZ")}
            << bystanders + QStringList{QStringLiteral(".shot.A.0001.exr.partial-AbCd12"),
                                        QStringLiteral(".shots.A.0001.png.partial-AbCd12"),
                                        // Another series, whose name starts with shot and a dot.
                                        QStringLiteral(".shot.v2.A.0001.png.partial-AbCd12")};
        // A package leaves two kinds of leftovers: a partial folder with nested content, and an
        // ".old-" folder holding a moved-aside earlier package.
        QTest::newRow("exposure sheet")
            << Kind::PackageOfPngs << QStringLiteral("shot.oca") << QStringLiteral("shot.oca")
            << QStringList{QStringLiteral(".shot.oca.partial-AbCd12/package/A/shot.A.0001.png"),
                           QStringLiteral(".shot.oca.old-0123456789abcdef0123456789abcdef/shot.oca")}
            << bystanders;
        QTest::newRow("gif") << Kind::Gif << QStringLiteral("shot.gif") << QStringLiteral("shot.gif")
                             << QStringList{QStringLiteral(".shot.gif.partial-AbCd12")}
                             << bystanders;
        QTest::newRow("mp4") << Kind::Mp4 << QStringLiteral("shot.mp4") << QStringLiteral("shot.mp4")
                             << QStringList{QStringLiteral(".shot.mp4.partial-AbCd12"),
                                            QStringLiteral(".shot.mp4.partial-zz99ZZ")}
                             << bystanders;
    }

    void leftoversOfKilledExportsOfTheNameGo()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, name);
        QFETCH(QString, written);
        QFETCH(QStringList, leftovers);
        QFETCH(QStringList, kept);
        ExportScene s;
        s.add(QStringLiteral("A"), QStringLiteral("A"));
        QTemporaryDir dir;
        // Leftovers and kept names are written before the export runs; makeFile builds any parent
        // folders the nested names need.
        for (QString const& path : leftovers + kept)
            makeFile(dir.filePath(path));
        // A package of the name: a moved-aside earlier one is no longer the
        // only copy.
        if (kind == Kind::PackageOfPngs)
            makeFile(dir.filePath(QStringLiteral("shot.oca/shot.oca")));
        Prompts prompts;

        exportAs(kind, s.scene, dir.path(), name);

        QCOMPARE(prompts.critical, QStringList());
        // Only the first path section of each kept name is expected at the top level. For example,
        // ".other.oca.partial-AbCd12/package/x" counts as ".other.oca.partial-AbCd12". No leftover
        // may appear.
        QStringList expected{written};
        for (QString const& path : kept)
            expected << path.section(QLatin1Char('/'), 0, 0);
        expected.sort();
        QCOMPARE(entries(dir.path()), expected);
    }

    // Any name the file system takes can be exported to, again and again,
    // though the hidden temporary beside it would have a longer name.
    void aNameAsLongAsTheSystemTakesIsWritten_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("extension");
        QTest::newRow("mp4") << Kind::Mp4 << QStringLiteral(".mp4");
        QTest::newRow("gif") << Kind::Gif << QStringLiteral(".gif");
        QTest::newRow("exposure sheet") << Kind::PackageOfPngs << QStringLiteral(".oca");
    }

    void aNameAsLongAsTheSystemTakesIsWritten()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, extension);
        ExportScene s;
        s.add(QStringLiteral("A"), QStringLiteral("AB"));
        QTemporaryDir dir;
        // The name is 251 characters long, for example 247 'm's plus ".mp4". A hidden temporary
        // such as "." + name + ".partial-" + suffix would be longer still.
        QString const name = QString(251 - extension.size(), QLatin1Char('m')) + extension;
        Prompts prompts;

        // The second run finds the first run's file at the name and must still replace it, leaving
        // that name as the folder's only entry.
        for (int time = 0; time < 2; ++time) {
            exportAs(kind, s.scene, dir.path(), name);
            QCOMPARE(prompts.critical, QStringList());
            QCOMPARE(entries(dir.path()), QStringList{name});
        }
    }

    // A file in place whose folder would not sync was written: the user is
    // told that, and that it may not survive a power cut. A series of frames
    // goes on to its end and says so once, as a warning.
    void aFolderThatWillNotSyncIsToldApart_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<QString>("told"); // DIR stands for the folder
        // These are the five files for layer A, whose pattern "ABCDE" has five originals. The
        // single "%1" digit after "000" only fits frames 1 to 9.
        QStringList frames;
        for (int frame = 1; frame <= 5; ++frame)
            frames << QStringLiteral("shot.A.000%1.png").arg(frame);
        // A frame series reports the sync failure as one warning covering all five frames, not as
        // a critical box per frame.
        QTest::newRow("png frames")
            << Kind::PngFrames << QStringLiteral("shot") << frames << true
            << QStringLiteral("5 frames were written to \"DIR\", but may not survive a power cut.");
        QTest::newRow("gif") << Kind::Gif << QStringLiteral("shot.gif")
                             << QStringList{QStringLiteral("shot.gif")} << false
                             << Model::FileWriter::inPlaceText(QStringLiteral("DIR/shot.gif"));
        QTest::newRow("mp4") << Kind::Mp4 << QStringLiteral("shot.mp4")
                             << QStringList{QStringLiteral("shot.mp4")} << false
                             << Model::FileWriter::inPlaceText(QStringLiteral("DIR/shot.mp4"));
        QTest::newRow("exposure sheet")
            << Kind::PackageOfPngs << QStringLiteral("shot.oca")
            << QStringList{QStringLiteral("shot.oca")} << false
            << QStringLiteral("The directory \"DIR/shot.oca\" was written, but may not survive a "
                              "power cut.");
    }

    void aFolderThatWillNotSyncIsToldApart()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, name);
        QFETCH(QStringList, written);
        QFETCH(bool, warning);
        QFETCH(QString, told);
        ExportScene s;
        s.add(QStringLiteral("A"), QStringLiteral("ABCDE"));
        QTemporaryDir dir;
        Prompts prompts;
        // Every folder sync under the temporary folder now fails with EIO. The guard clears the
        // fault when the test leaves, even if a QCOMPARE returns early.
        Model::FileSystem::setFolderSyncFault(dir.path(), EIO);
        auto const healed =
            qScopeGuard([] { Model::FileSystem::setFolderSyncFault(QString(), 0); });

        exportAs(kind, s.scene, dir.path(), name);

        // Picks the list the row expects the message in; the other list must stay empty.
        QStringList const& shown = warning ? prompts.warnings : prompts.critical;
        QCOMPARE((warning ? prompts.critical : prompts.warnings), QStringList());
        QCOMPARE(shown.size(), 1);
        // Replaces DIR in the row's text with the native path, in place, then wraps the result
        // with the system's reason text for EIO, as the export does.
        QString const expected =
            Model::ExportFailure::withReason(told.replace(QStringLiteral("DIR"),
                                                   QDir::toNativeSeparators(dir.path())),
                                      Model::FileWriter::systemReason(EIO));
        // Prompts stores "title|text"; taking section 1 onward drops the title, so only the
        // message text is compared.
        QCOMPARE(shown.first().section(QLatin1Char('|'), 1), expected);
        // The files were written anyway: the sync fault changes what the user is told, not what
        // lands in the folder.
        QCOMPARE(entries(dir.path()), written);
    }
};

QUILLMERE_TEST_MAIN(TestExportDestination)
#include "tst_exportdestination.moc"
