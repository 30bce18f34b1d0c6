// The list of where a document's payloads lie, found from the document's
// end: whatever lies between the document's payloads and the list's two
// ends is never read, so that a file that merely ends in a comment costs
// nothing to look at.
#include "TestSupport.h"

#include "files/PayloadIndex.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Payloads listed at most, as the outline asks.
constexpr qsizetype most = 4000000;

} // namespace

class TestPayloadIndex : public QObject
{
    Q_OBJECT

private slots:
    void theListIsReadBackAsWritten();
    void onlyTheEndsOfALongDocumentAreRead_data();
    void onlyTheEndsOfALongDocumentAreRead();
};

void TestPayloadIndex::theListIsReadBackAsWritten()
{
    QByteArray const document("<kw><strokes>QUJD</strokes><image></image><strokes>QQ</strokes></kw>\n");
    std::vector<Model::PayloadIndex::Range> const ranges{{13, 4}, {34, 0}, {51, 2}};
    QByteArray const listed = document + Model::PayloadIndex::comment(ranges) + "  \n";
    qsizetype const found = Model::PayloadIndex::find(listed, most);
    QCOMPARE(found, document.size());
    std::vector<Model::PayloadIndex::Range> read;
    QVERIFY(Model::PayloadIndex::read(listed, found, &read));
    QCOMPARE(read.size(), ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
        QCOMPARE(read[i].begin, ranges[i].begin);
        QCOMPARE(read[i].size, ranges[i].size);
    }
}

void TestPayloadIndex::onlyTheEndsOfALongDocumentAreRead_data()
{
    QTest::addColumn<QByteArray>("end"); // the document's last bytes
    QTest::addColumn<bool>("listed");

    QTest::newRow("a long comment") << QByteArray("only text, no markup -->\n") << false;
    QTest::newRow("a list") << Model::PayloadIndex::comment({{13, 4}}) << true;
    QTest::newRow("a list telling another place")
        << Model::PayloadIndex::comment({{13, 4}}).replace("-->", "0-->") << false;
}

void TestPayloadIndex::onlyTheEndsOfALongDocumentAreRead()
{
    QFETCH(QByteArray, end);
    QFETCH(bool, listed);

    // A gigabyte of which only the first and the last page can be read: a
    // look at anything between faults.
    qsizetype const page = qsizetype(sysconf(_SC_PAGESIZE));
    qsizetype const size = qsizetype(1) << 30;
    void* const area = mmap(nullptr, size_t(size), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    QVERIFY(area != MAP_FAILED);
    auto const unmap = qScopeGuard([&] { munmap(area, size_t(size)); });
    auto* const bytes = static_cast<char*>(area);
    QCOMPARE(mprotect(bytes, size_t(page), PROT_READ | PROT_WRITE), 0);
    QCOMPARE(mprotect(bytes + size - page, size_t(page), PROT_READ | PROT_WRITE), 0);
    QByteArray const start("<kw><strokes>QUJD</strokes></kw>");
    std::memcpy(bytes, start.constData(), size_t(start.size()));
    std::fill(bytes + size - page, bytes + size, 'A');
    qsizetype const comment = size - end.size();
    std::memcpy(bytes + comment, end.constData(), size_t(end.size()));

    QByteArrayView const document(bytes, size);
    qsizetype const found = Model::PayloadIndex::find(document, most);
    QCOMPARE(found, listed ? comment : qsizetype(-1));
    if (listed) {
        std::vector<Model::PayloadIndex::Range> ranges;
        QVERIFY(Model::PayloadIndex::read(document, found, &ranges));
        QCOMPARE(ranges.size(), size_t(1));
        QCOMPARE(ranges[0].begin, qsizetype(13));
        QCOMPARE(ranges[0].size, qsizetype(4));
    }
}

QUILLMERE_TEST_MAIN(TestPayloadIndex)
#include "tst_payloadindex.moc"
