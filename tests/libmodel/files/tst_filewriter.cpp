/*
 * Tests that Model::FileWriter and Model::PackageWriter replace a file or a package folder whole
 * or not at all. On success only the target name is left in its folder and the error string stays
 * empty. On a full disk, a missing folder, a discarded write or an injected step failure, the
 * earlier content survives and the error names the system reason. Helpers set up earlier files
 * without the writer, list folder entries, and push data through the writer by bytes, by streaming
 * into its device, or as an image. Package tests choose each commit step's outcome through a step
 * hook.
 */
#include "FullDisk.h"
#include "TestSupport.h"

#include "files/FileSystem.h"
#include "files/FileWriter.h"
#include "files/PackageWriter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <map>
#include <optional>

namespace {

// Writes without FileWriter, to set up earlier contents; a failed open, a short write or a failed
// flush each give false.
bool writeDirectly(QString const& path, QByteArray const& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// Everything in the folder, hidden entries included, but the disk's filler.
QStringList entries(QString const& path)
{
    QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                 | QDir::NoDotAndDotDot,
                                             QDir::Name);
    names.removeAll(QStringLiteral(".filler"));
    return names;
}

// A square side by side image from TestSupport, drawn the same way each time, so a second call
// gives the image to compare with.
QImage noise(int side)
{
    return TestSupport::noise(QSize(side, side));
}

// The three routes by which callers hand data to FileWriter.
enum class Way { Bytes, Device, Image };

// Writes about size bytes by the chosen way and leaves the writer's message in *error. Bytes
// writes exactly size 'x' bytes. Device writes size/100 lines of 100 bytes, so 2000 gives 20
// lines. Image uses a side of sqrt(size/4), so 40000 gives a 100 by 100 image, about size bytes at
// four bytes a pixel.
bool writeThrough(Way way, QString const& path, int size, QString* error)
{
    switch (way) {
    case Way::Bytes:
        return Model::FileWriter::writeFile(path, QByteArray(size, 'x'), error);
    case Way::Device: {
        // As the writers that stream into a device use it: their own write
        // results unchecked, the commit tells.
        Model::FileWriter file(path);
        if (!file.open(QIODevice::Text)) {
            *error = file.errorString();
            return false;
        }
        // Each line is 99 'y' and a newline, so the file size equals size only because every row's
        // size is a multiple of 100.
        for (int i = 0; i < size / 100; ++i)
            file.device()->write(QByteArray(99, 'y') + '\n');
        bool const committed = file.commit();
        *error = file.errorString();
        return committed;
    }
    case Way::Image:
        return Model::FileWriter::writeImage(path, noise(int(std::sqrt(size / 4.0))), "png", error);
    }
    // Reached only for a value outside the three enumerators.
    return false;
}

} // namespace

// Each private slot is a QtTest case, and a slot ending in _data supplies the rows for the slot of
// the same name.
class TestFileWriter : public QObject
{
    Q_OBJECT

private slots:
    void replacesTheFileWhole_data();
    void replacesTheFileWhole();
    void fullDiskKeepsTheEarlierFile_data();
    void fullDiskKeepsTheEarlierFile();
    void failureToCreateNamesTheReason();
    void anUncommittedWriteLeavesNothing();
    void nothingSlipsPastAnEarlierFlush();
    void packageTakesThePlaceOfTheEarlierOne_data();
    void packageTakesThePlaceOfTheEarlierOne();
    void packageOnAFullDiskKeepsTheEarlierOne();
    void packageFolderFailureNamesTheReason();
    void anInterruptedReplacementLeavesAWholePackage_data();
    void anInterruptedReplacementLeavesAWholePackage();
    void aFailedRollBackSaysWhereTheEarlierPackageIs();
    void aFolderThatWillNotSyncIsToldApart();
    void aFileLargerThanItsShareOfMemoryIsNotKeptInIt();
};

void TestFileWriter::replacesTheFileWhole_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<int>("size");
    QTest::newRow("bytes, small") << Way::Bytes << 2000;
    // The 300000 rows pass far more data than the small rows, so their writes cannot all stay held
    // in the writer before commit.
    QTest::newRow("bytes, beyond the buffer") << Way::Bytes << 300000;
    QTest::newRow("device, small") << Way::Device << 2000;
    QTest::newRow("device, beyond the buffer") << Way::Device << 300000;
    QTest::newRow("image") << Way::Image << 40000;
}

void TestFileWriter::replacesTheFileWhole()
{
    QFETCH(Way, way);
    QFETCH(int, size);
    QTemporaryDir dir;
    QString const path = dir.filePath(QStringLiteral("target"));
    // The earlier file is twice the new size, so a write that went in place without truncating
    // would leave trailing bytes, and the size check below would fail.
    QVERIFY(writeDirectly(path, QByteArray(size * 2, 'o')));
    QString error;
    QVERIFY2(writeThrough(way, path, size, &error), qPrintable(error));
    // Success must leave no message behind.
    QVERIFY(error.isEmpty());
    if (way == Way::Image) {
        QImage const expected = noise(int(std::sqrt(size / 4.0)));
        // The loaded PNG may come back in another pixel format, so it is converted before
        // comparing.
        QCOMPARE(QImage(path).convertToFormat(expected.format()), expected);
    } else {
        QByteArray const written = TestSupport::fileContents(path);
        QCOMPARE(written.size(), size);
        // The device way holds 99 'y' per line, e.g. 2000 bytes give 20 * 99 = 1980 'y' and 20
        // newlines.
        QCOMPARE(written.count(way == Way::Bytes ? 'x' : 'y'), way == Way::Bytes ? size : size / 100 * 99);
    }
    // No temporary file may remain beside the target.
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("target")});
}

void TestFileWriter::fullDiskKeepsTheEarlierFile_data()
{
    // The same ways and sizes, now against a disk with no room.
    replacesTheFileWhole_data();
}

void TestFileWriter::fullDiskKeepsTheEarlierFile()
{
    QFETCH(Way, way);
    QFETCH(int, size);
    TestSupport::FullDisk disk;
    QUILLMERE_REQUIRE_FULL_DISK(disk);
    QString const path = disk.filePath(QStringLiteral("target"));
    QByteArray const earlier("the earlier file, which must survive");
    QVERIFY(writeDirectly(path, earlier));
    // Filled only after the earlier file is written, so it exists but nothing new fits.
    QVERIFY(disk.fill());

    QString error;
    {
        // Qt's PNG writer loses its list of row pointers when the image
        // library gives up on a failed write.
        std::optional<TestSupport::LeaksIgnored> lostByQt;
        // Optional, so leaks are ignored only in the image row and only until the block ends.
        if (way == Way::Image)
            lostByQt.emplace();
        QVERIFY(!writeThrough(way, path, size, &error));
    }
    // Every way must report the same reason, including the device way whose writes are not checked
    // one by one.
    QCOMPARE(error, Model::FileWriter::systemReason(ENOSPC));
    QCOMPARE(TestSupport::fileContents(path), earlier);
    QCOMPARE(entries(disk.path()), QStringList{QStringLiteral("target")});

    // With room again the same write succeeds: nothing was left in the way.
    disk.release();
    // Success after release shows the failed attempt left nothing taking space or the name.
    QVERIFY2(writeThrough(way, path, size, &error), qPrintable(error));
    QVERIFY(TestSupport::fileContents(path) != earlier);
}

void TestFileWriter::failureToCreateNamesTheReason()
{
    QTemporaryDir dir;
    QString error;
    // The parent folder does not exist, and the writer must fail rather than make it.
    QVERIFY(!Model::FileWriter::writeFile(dir.filePath(QStringLiteral("missing/target")), "x",
                                          &error));
    QCOMPARE(error, Model::FileWriter::systemReason(ENOENT));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing"))));
}

void TestFileWriter::anUncommittedWriteLeavesNothing()
{
    QTemporaryDir dir;
    QString const path = dir.filePath(QStringLiteral("target"));
    QVERIFY(writeDirectly(path, "earlier"));
    {
        // Left without commit: the destructor must throw the work away.
        Model::FileWriter file(path);
        QVERIFY(file.open());
        QVERIFY(file.write(QByteArray(100000, 'n')));
    }
    {
        Model::FileWriter file(path);
        QVERIFY(file.open());
        QVERIFY(file.write("new"));
        file.discard();
        // After discard, commit refuses.
        QVERIFY(!file.commit());
    }
    QCOMPARE(TestSupport::fileContents(path), QByteArray("earlier"));
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("target")});
}

// The flush may run on a worker thread and the commit later on another:
// what happens between them still counts.
void TestFileWriter::nothingSlipsPastAnEarlierFlush()
{
    QTemporaryDir dir;
    QString const path = dir.filePath(QStringLiteral("target"));
    QVERIFY(writeDirectly(path, "earlier"));
    {
        Model::FileWriter file(path);
        QVERIFY(file.open());
        QVERIFY(file.write("new"));
        QVERIFY(file.flush());
        // fail returns false and makes the coming commit fail with its message, even after a
        // successful flush.
        QVERIFY(!file.fail(QStringLiteral("the encoder gave up")));
        QVERIFY(!file.commit());
        QCOMPARE(file.errorString(), QStringLiteral("the encoder gave up"));
    }
    QCOMPARE(TestSupport::fileContents(path), QByteArray("earlier"));
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("target")});
    {
        Model::FileWriter file(path);
        QVERIFY(file.open());
        QIODevice* const device = file.device();
        QCOMPARE(device->write("first "), qint64(6));
        QVERIFY(file.flush());
        // Bytes written after a flush still belong to the commit, giving "first second".
        QCOMPARE(device->write("second"), qint64(6));
        QVERIFY2(file.commit(), qPrintable(file.errorString()));
    }
    QCOMPARE(TestSupport::fileContents(path), QByteArray("first second"));
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("target")});
}

void TestFileWriter::packageTakesThePlaceOfTheEarlierOne_data()
{
    QTest::addColumn<QString>("earlier");
    // Rows: no earlier entry, an earlier package with another layout, and a plain file with the
    // package's name.
    QTest::newRow("nothing") << QString();
    QTest::newRow("a package") << QStringLiteral("folder");
    QTest::newRow("a file") << QStringLiteral("file");
}

void TestFileWriter::packageTakesThePlaceOfTheEarlierOne()
{
    QFETCH(QString, earlier);
    QTemporaryDir dir;
    QString const target = dir.filePath(QStringLiteral("out/package"));
    if (earlier == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(target + QStringLiteral("/old")));
        QVERIFY(writeDirectly(target + QStringLiteral("/old/image"), "old"));
    } else if (earlier == QLatin1String("file")) {
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
        QVERIFY(writeDirectly(target, "old"));
    }

    Model::PackageWriter package(target);
    QVERIFY2(package.open(), qPrintable(package.errorString()));
    QVERIFY(package.makeFolder(QStringLiteral("layer")));
    QString error;
    // Package contents are built under buildPath, not at target.
    QVERIFY(Model::FileWriter::writeFile(package.buildPath() + QStringLiteral("/layer/image"),
                                         "new", &error));
    // Nothing is visible under the target name before commit.
    QVERIFY(!QFileInfo(target + QStringLiteral("/layer")).exists());
    QVERIFY2(package.commit(), qPrintable(package.errorString()));

    QCOMPARE(TestSupport::fileContents(target + QStringLiteral("/layer/image")), QByteArray("new"));
    QCOMPARE(entries(target), QStringList{QStringLiteral("layer")});
    QCOMPARE(entries(dir.filePath(QStringLiteral("out"))), QStringList{QStringLiteral("package")});
    // A clean commit leaves no earlier package behind to report.
    QVERIFY(package.leftoverPath().isEmpty());
}

void TestFileWriter::packageOnAFullDiskKeepsTheEarlierOne()
{
    TestSupport::FullDisk disk;
    QUILLMERE_REQUIRE_FULL_DISK(disk);
    QString const target = disk.filePath(QStringLiteral("package"));
    QVERIFY(QDir().mkpath(target + QStringLiteral("/layer")));
    QVERIFY(writeDirectly(target + QStringLiteral("/layer/image"), "old"));
    QVERIFY(disk.fill());
    {
        Model::PackageWriter package(target);
        QString error;
        bool const built = package.open() && package.makeFolder(QStringLiteral("layer"))
                           && Model::FileWriter::writeFile(
                               package.buildPath() + QStringLiteral("/layer/image"),
                               QByteArray(5000, 'n'), &error);
        QVERIFY(!built);
        QCOMPARE(error + package.errorString(), Model::FileWriter::systemReason(ENOSPC));
    }
    QCOMPARE(TestSupport::fileContents(target + QStringLiteral("/layer/image")), QByteArray("old"));
    QCOMPARE(entries(disk.path()), QStringList{QStringLiteral("package")});
}

void TestFileWriter::packageFolderFailureNamesTheReason()
{
    QTemporaryDir dir;
    QString const blocker = dir.filePath(QStringLiteral("file"));
    QVERIFY(writeDirectly(blocker, "x"));
    // A folder cannot be made below a plain file; systems differ in reporting ENOTDIR or EEXIST,
    // so both are accepted.
    Model::PackageWriter below(blocker + QStringLiteral("/package"));
    QVERIFY(!below.open());
    QCOMPARE(below.failure(), Model::PackageWriter::Failure::Build);
    QVERIFY2(below.errorString() == Model::FileWriter::systemReason(ENOTDIR)
                 || below.errorString() == Model::FileWriter::systemReason(EEXIST),
             qPrintable(below.errorString()));

    {
        Model::PackageWriter package(dir.filePath(QStringLiteral("package")));
        QVERIFY(package.open());
        QVERIFY(package.makeFolder(QStringLiteral("layer")));
        // Making the same folder twice fails with EEXIST, and after that the package will not
        // commit.
        QVERIFY(!package.makeFolder(QStringLiteral("layer")));
        QCOMPARE(package.errorString(), Model::FileWriter::systemReason(EEXIST));
        QVERIFY(!package.commit());
    }
    // The failed packages leave no build folders, and the blocking file is untouched.
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("file")});
    QVERIFY(TestSupport::fileContents(blocker) == "x");
}

using Step = Model::PackageWriter::Step;
using Steps = std::map<Step, int>;

namespace {

// A package of one file, layer/image, holding text, replacing what is at
// target; steps chooses the outcome of commit()'s steps.
bool writePackage(QString const& target, QByteArray const& text, Steps const& steps,
                  Model::PackageWriter::Failure* failure = nullptr, QString* leftover = nullptr,
                  QString* error = nullptr)
{
    // The hook answers each step from steps; steps not listed get 0, which the calls with an empty
    // map show as a normal run.
    Model::PackageWriter package(target);
    package.setStepHook([&steps](Step step) {
        auto const found = steps.find(step);
        return found == steps.end() ? 0 : found->second;
    });
    // The file's own message is dropped; callers read the package's.
    QString ignored;
    bool const written = package.open() && package.makeFolder(QStringLiteral("layer"))
                         && Model::FileWriter::writeFile(
                             package.buildPath() + QStringLiteral("/layer/image"), text, &ignored)
                         && package.commit();
    if (failure)
        *failure = package.failure();
    if (leftover)
        *leftover = package.leftoverPath();
    if (error)
        *error = package.errorString();
    return written;
}

} // namespace

void TestFileWriter::anInterruptedReplacementLeavesAWholePackage_data()
{
    // steps: where the writer is stopped as a killed program would be.
    // shown: the package the name holds then.
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QByteArray>("shown");
    // A step given Killed stops the writer as a killed program would stop.
    int const killed = Model::PackageWriter::Killed;
    // Stopped before the swap, the name still holds the old package; stopped after it, the new one
    // already has the name.
    QTest::newRow("before the swap") << Steps{{Step::Exchange, killed}} << QByteArray("old");
    QTest::newRow("before the earlier one is removed")
        << Steps{{Step::RemoveEarlier, killed}} << QByteArray("new");
    // Where the system cannot exchange two names.
    QTest::newRow("two renames, before the earlier one is removed")
        << Steps{{Step::Exchange, EINVAL}, {Step::RemoveEarlier, killed}} << QByteArray("new");
}

void TestFileWriter::anInterruptedReplacementLeavesAWholePackage()
{
    QFETCH(Steps, steps);
    QFETCH(QByteArray, shown);
    QTemporaryDir dir;
    QString const target = dir.filePath(QStringLiteral("package"));
    // An earlier package to replace.
    QVERIFY(writePackage(target, "old", {}));
    // Hidden names of others, which stay.
    QStringList const others{QStringLiteral(".other.partial-AbCd12"),
                             QStringLiteral(".package.partial-AbCd12.mine")};
    for (QString const& name : others)
        QVERIFY(writeDirectly(dir.filePath(name), "someone else's"));

    // The interrupted writer leaves its partial entries beside the package, so there are more than
    // the others plus the package.
    QVERIFY(!writePackage(target, "new", steps));
    QCOMPARE(entries(target), QStringList{QStringLiteral("layer")});
    QCOMPARE(TestSupport::fileContents(target + QStringLiteral("/layer/image")), shown);
    QVERIFY(entries(dir.path()).size() > others.size() + 1);

    // A later successful write clears the interrupted writer's leftovers but none of the others'
    // names.
    QVERIFY(writePackage(target, "next", {}));
    QCOMPARE(TestSupport::fileContents(target + QStringLiteral("/layer/image")),
             QByteArray("next"));
    QStringList expected = others + QStringList{QStringLiteral("package")};
    expected.sort();
    QCOMPARE(entries(dir.path()), expected);
}

void TestFileWriter::aFailedRollBackSaysWhereTheEarlierPackageIs()
{
    QTemporaryDir dir;
    QString const target = dir.filePath(QStringLiteral("package"));
    QVERIFY(writePackage(target, "old", {}));

    Model::PackageWriter::Failure failure = Model::PackageWriter::Failure::None;
    QString leftover;
    QString error;
    // EINVAL on Exchange forces the two-rename path; moving the new package in fails, and so does
    // moving the earlier one back.
    QVERIFY(!writePackage(target, "new",
                          Steps{{Step::Exchange, EINVAL}, {Step::MoveIn, EIO}, {Step::MoveBack, EIO}},
                          &failure, &leftover, &error));
    QCOMPARE(failure, Model::PackageWriter::Failure::MoveBack);
    QCOMPARE(error, Model::FileWriter::systemReason(EIO));
    // With both moves failed, nothing holds the target name, and the earlier package is only at
    // leftover, in the same folder.
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(QFileInfo(leftover).absolutePath(), dir.path());
    QCOMPARE(TestSupport::fileContents(leftover + QStringLiteral("/layer/image")), QByteArray("old"));
    // Kept while it is the only copy.
    QVERIFY(writePackage(target, "next", {}));
    QVERIFY(QFileInfo::exists(leftover));
}

void TestFileWriter::aFolderThatWillNotSyncIsToldApart()
{
    // The new package has the name by then, and the earlier one is gone:
    // saying it could not be made would be untrue.
    QTemporaryDir dir;
    QString const target = dir.filePath(QStringLiteral("package"));
    QVERIFY(writePackage(target, "old", {}));

    Model::PackageWriter::Failure failure = Model::PackageWriter::Failure::None;
    QString error;
    // Syncing the folder fails only after the new package has taken the name, hence Failure::Sync
    // rather than a build failure.
    QVERIFY(!writePackage(target, "new", Steps{{Step::SyncFolder, EIO}}, &failure, nullptr,
                          &error));
    QCOMPARE(failure, Model::PackageWriter::Failure::Sync);
    QCOMPARE(error, Model::FileWriter::systemReason(EIO));
    QCOMPARE(TestSupport::fileContents(target + QStringLiteral("/layer/image")), QByteArray("new"));
    // The earlier package is already removed; only the new one remains.
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("package")});
}

QUILLMERE_TEST_MAIN(TestFileWriter)
void TestFileWriter::aFileLargerThanItsShareOfMemoryIsNotKeptInIt()
{
    // Written whole into the system's memory, a file near the memory's size
    // pushes out the program's own code and the user's other work; behind
    // the write, what is on the disk is let go of, past the share it may keep.
    constexpr qint64 Share = qint64(8) << 20;
    // 48 pieces of 4 MiB make 192 MiB, 24 times the 8 MiB share.
    constexpr qint64 Piece = qint64(4) << 20;
    constexpr int Pieces = 48;
    // Process-wide setting; the guard puts back -1 on any exit, including a failed check or the
    // skip below.
    Model::FileSystem::setKeptOfStreamedFile(Share);
    auto const restore = qScopeGuard([] { Model::FileSystem::setKeptOfStreamedFile(-1); });
    QTemporaryDir dir;
    QString const path = dir.filePath(QStringLiteral("large"));
    Model::FileWriter file(path);
    QVERIFY(file.open());
    for (int i = 0; i < Pieces; ++i)
        QCOMPARE(file.device()->write(QByteArray(Piece, char('a' + i % 26))), Piece);
    QVERIFY2(file.commit(), qPrintable(file.errorString()));
    // 48 * 4 MiB = 201326592 bytes.
    QCOMPARE(QFileInfo(path).size(), Pieces * Piece);
    // A negative result means this file system holds files in memory, so the measure does not
    // apply.
    double const behind = TestSupport::residentShare(path, Share, Pieces * Piece / 2);
    if (behind < 0)
        QSKIP("this file system holds its files in memory");
    QVERIFY2(behind < 0.1, qPrintable(QString::number(behind)));
    QByteArray const written = TestSupport::fileContents(path);
    // Offset 8 MiB + 1 lies in piece 8 / 4 = 2, letter 'c': data let go of from memory must still
    // read back right.
    QCOMPARE(written.at(Share + 1), char('a' + int(Share / Piece) % 26));
    // The last byte is from piece 47, and 47 % 26 = 21 gives 'v'.
    QCOMPARE(written.at(written.size() - 1), char('a' + (Pieces - 1) % 26));
}

#include "tst_filewriter.moc"
