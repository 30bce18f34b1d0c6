// A copy taking a mapped document in file order: the system reads ahead of
// it, and of a document larger than a streamed file's share of memory, lets
// go of what the copy left behind, so that a save of a scene near the
// memory's size does not push out everything else.
#include "TestSupport.h"

#include "files/DocumentStore.h"
#include "files/FileSystem.h"
#include "files/ReadAhead.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <unistd.h>

class TestReadAhead : public QObject
{
    Q_OBJECT

private slots:
    void aLargeDocumentIsLetGoOfBehindTheCopy_data();
    void aLargeDocumentIsLetGoOfBehindTheCopy();
};

void TestReadAhead::aLargeDocumentIsLetGoOfBehindTheCopy_data()
{
    QTest::addColumn<qint64>("share");
    QTest::addColumn<bool>("forgotten");
    QTest::newRow("larger than its share") << (qint64(4) << 20) << true;
    QTest::newRow("within its share") << (qint64(1) << 30) << false;
}

void TestReadAhead::aLargeDocumentIsLetGoOfBehindTheCopy()
{
    QFETCH(qint64, share);
    QFETCH(bool, forgotten);
    constexpr qint64 Size = qint64(48) << 20;
    constexpr qint64 Window = qint64(4) << 20;
    constexpr qint64 Piece = qint64(1) << 20;
    Model::FileSystem::setKeptOfStreamedFile(share);
    auto const restore = qScopeGuard([] { Model::FileSystem::setKeptOfStreamedFile(-1); });
    QTemporaryDir dir;
    QString const path = dir.filePath(QStringLiteral("document"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(QByteArray(Size, 'p')), Size);
        // On the disk, as a document read long after it was written is.
        QVERIFY(file.flush());
        QCOMPARE(::fsync(file.handle()), 0);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    std::shared_ptr<Model::DocumentStore> const store = Model::DocumentStore::open(&file);
    QVERIFY(store->isMapped());

    Model::ReadAhead ahead(Window);
    QByteArray buffer(Piece, Qt::Uninitialized);
    for (qint64 at = 0; at < Size; at += Piece) {
        ahead.reach(store.get(), at, at + Piece);
        QCOMPARE(store->copy(qsizetype(at), buffer.data(), qsizetype(Piece)), 0);
        QCOMPARE(buffer.at(0), 'p');
    }
    double const behind = TestSupport::residentShare(path, 0, Size - 2 * Window);
    if (behind < 0)
        QSKIP("this file system holds its files in memory");
    if (forgotten)
        QVERIFY2(behind < 0.1, qPrintable(QString::number(behind)));
    else
        QVERIFY2(behind > 0.9, qPrintable(QString::number(behind)));
    // What is let go of reads as before.
    QCOMPARE(store->copy(0, buffer.data(), qsizetype(Piece)), 0);
    QCOMPARE(buffer, QByteArray(Piece, 'p'));
}

QUILLMERE_TEST_MAIN(TestReadAhead)
#include "tst_readahead.moc"
