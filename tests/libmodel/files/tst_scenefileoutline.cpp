// The outline of a document large enough to be searched for payloads on
// several threads, in pieces: payloads found must be exactly those of plain
// base64 before their own end tag, wherever they lie against the pieces'
// ends, and none past a byte no XML document holds; the same whether the
// search reads the document where it lies or through a copy into buffers
// (as of a mapped file), and when such a copy fails.
#include "TestSupport.h"

#include "files/SceneFileOutline.h"

#include <cerrno>
#include <cstring>
#include <vector>

using Model::SceneFileOutline;

namespace {

constexpr qsizetype Piece = qsizetype(32) << 20;

struct Expected
{
    qsizetype begin;
    qsizetype size;
};

class Document
{
public:
    Document() { m_bytes.reserve(qsizetype(180) << 20); m_bytes += "<kw>\n"; }

    // An element of `size` base64 characters; `taken` tells whether the
    // outline should take its text out.
    void payload(qsizetype size, bool taken = true, char const* close = "image", char odd = 0)
    {
        m_bytes += "<image>";
        qsizetype const begin = m_bytes.size();
        static char const alphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        m_bytes.resize(begin + size);
        for (qsizetype i = 0; i < size; ++i)
            m_bytes[begin + i] = alphabet[(begin + i) % 64];
        if (odd)
            m_bytes[begin + size / 2] = odd;
        m_bytes += "</";
        m_bytes += close;
        m_bytes += ">\n";
        if (taken)
            m_expected.push_back({begin, size});
    }
    // Markup up to where the next payload's text is to begin.
    void textAt(qsizetype offset)
    {
        qsizetype const tag = qsizetype(sizeof("<image>") - 1);
        QVERIFY(offset - tag - 4 >= m_bytes.size());
        m_bytes += "<x>";
        m_bytes += QByteArray(offset - tag - m_bytes.size() - 4, ' ');
        m_bytes += "</x>";
    }
    void raw(QByteArray const& bytes) { m_bytes += bytes; }
    void end() { m_bytes += "</kw>\n"; }
    QByteArray const& bytes() const { return m_bytes; }
    std::vector<Expected> const& expected() const { return m_expected; }
    qsizetype size() const { return m_bytes.size(); }

private:
    QByteArray m_bytes;
    std::vector<Expected> m_expected;
};

// The payloads found are those expected, in order, each at the outline's
// offset the document gives it with the text before it replaced by markers.
void verifyPayloads(SceneFileOutline const& outline, std::vector<Expected> const& expected)
{
    QList<SceneFileOutline::Payload> const& found = outline.payloads();
    QCOMPARE(found.size(), qsizetype(expected.size()));
    qsizetype removed = 0;
    for (qsizetype i = 0; i < found.size(); ++i) {
        QCOMPARE(found[i].begin, expected[size_t(i)].begin);
        QCOMPARE(found[i].size, expected[size_t(i)].size);
        QCOMPARE(found[i].outlineOffset, qint64(found[i].begin - removed));
        removed += found[i].size - 1;
    }
}

enum class Reading { InPlace, Copied, CopyFails };

void addReadings()
{
    QTest::addColumn<Reading>("reading");
    QTest::newRow("in place") << Reading::InPlace;
    QTest::newRow("through a copy") << Reading::Copied;
    QTest::newRow("through a copy that fails") << Reading::CopyFails;
}

SceneFileOutline::Copy copyOf(QByteArray const& bytes, Reading reading)
{
    if (reading == Reading::InPlace)
        return {};
    return [&bytes, reading](qsizetype begin, char* data, qsizetype size) {
        if (reading == Reading::CopyFails)
            return EIO;
        std::memcpy(data, bytes.constData() + begin, size_t(size));
        return 0;
    };
}

} // namespace

Q_DECLARE_METATYPE(Reading)

class TestSceneFileOutline : public QObject
{
    Q_OBJECT

private slots:
    void findsPayloadsAcrossPieces_data() { addReadings(); }
    void findsPayloadsAcrossPieces();
    void stopsAtAByteNoXmlHolds_data() { addReadings(); }
    void stopsAtAByteNoXmlHolds();
};

void TestSceneFileOutline::findsPayloadsAcrossPieces()
{
    Document document;
    // Lengths about where a run counts as long.
    for (qsizetype size : {1, 100, 4095, 4096, 4097, 70000})
        document.payload(size);
    // A payload whose text ends where the first piece ends, one that begins
    // where the second begins, and one over two pieces' ends.
    document.textAt(Piece - 3 * 1024 * 1024);
    document.payload(3 * 1024 * 1024);
    document.textAt(2 * Piece);
    document.payload(2 * 1024 * 1024);
    document.payload(40 * 1024 * 1024);
    // Long text the outline leaves to the XML reader: another end tag, a
    // character that is no base64 in the middle.
    document.payload(9000, false, "picture");
    document.payload(9000, false, "image", '&');
    document.payload(2 * 1024 * 1024);
    // A payload that ends one byte into a piece.
    document.textAt(4 * Piece - 4096 + 1);
    document.payload(4096);
    document.payload(5 * 1024 * 1024);
    // One from and up to where a buffer of a copy is read into ends.
    document.textAt(5 * Piece + 3 * 256 * 1024);
    document.payload(1024 * 1024);
    document.end();
    QVERIFY(document.size() > 3 * Piece);

    QFETCH(Reading, reading);
    SceneFileOutline outline(document.bytes(), false, nullptr, {}, true, copyOf(document.bytes(), reading));
    verifyPayloads(outline, document.expected());
}

void TestSceneFileOutline::stopsAtAByteNoXmlHolds()
{
    Document document;
    document.payload(1000);
    document.textAt(Piece + 7);
    document.payload(5 * 1024 * 1024);
    std::vector<Expected> const before = document.expected();
    document.raw(QByteArray("\x01"));
    // Past it, a run that crosses into a piece that may or may not be read.
    document.textAt(2 * Piece - 100);
    document.payload(Piece);
    document.payload(4 * 1024 * 1024);
    document.end();

    QFETCH(Reading, reading);
    SceneFileOutline outline(document.bytes(), false, nullptr, {}, true, copyOf(document.bytes(), reading));
    verifyPayloads(outline, before);
}

QUILLMERE_TEST_MAIN(TestSceneFileOutline)
#include "tst_scenefileoutline.moc"
