// Base64 decoding of payloads straight from a file's bytes: it must take and
// refuse exactly what QByteArray takes and refuses, which the scene reader
// used before, and give the same bytes.
#include "TestSupport.h"

#include "drawings/ImageDrawing.h"
#include "drawings/StoredStrokes.h"
#include "files/Base64Decoder.h"
#include "files/DocumentStore.h"
#include "files/PayloadLink.h"
#include "files/PayloadText.h"

#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>

#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// What of a long text can be read in the tests that stop early.
constexpr qsizetype readable = qsizetype(1) << 20;

// A payload's text listed over a hole of zeros in a file: only its start
// (and its last page, where padding would be) can be read here, the rest of
// its claimed length faults when touched. From fault on (when not -1) the
// readable start is zeros too.
class ListedOverAHole
{
public:
    ListedOverAHole(qsizetype claimed, qsizetype fault)
        : m_claimed(claimed)
        , m_area(mmap(nullptr, size_t(claimed), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))
    {
        if (m_area == MAP_FAILED)
            return;
        qsizetype const page = qsizetype(sysconf(_SC_PAGESIZE));
        m_valid = mprotect(m_area, size_t(readable), PROT_READ | PROT_WRITE) == 0
                  && mprotect(text() + claimed - page, size_t(page), PROT_READ) == 0;
        if (!m_valid)
            return;
        std::fill(text(), text() + readable, 'Q');
        if (fault >= 0)
            std::fill(text() + fault, text() + readable, '\0');
    }
    ~ListedOverAHole()
    {
        if (m_area != MAP_FAILED)
            munmap(m_area, size_t(m_claimed));
    }
    ListedOverAHole(ListedOverAHole const&) = delete;
    ListedOverAHole& operator=(ListedOverAHole const&) = delete;

    bool isValid() const { return m_valid; }
    char* text() const { return static_cast<char*>(m_area); }

private:
    qsizetype m_claimed;
    void* m_area;
    bool m_valid = false;
};

QByteArray::FromBase64Result qtDecoding(QByteArray const& text)
{
    return QByteArray::fromBase64Encoding(
        text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
}

} // namespace

class TestBase64Decoder : public QObject
{
    Q_OBJECT

private slots:
    void sameAsQByteArray_data();
    void sameAsQByteArray();
    void sameAsQByteArrayOnRandomText();
    void readsOnlyTheGivenBytes();
    void longTextIsCheckedAsItIsDecoded();
    void aChecksumTakenInPiecesIsThatOfTheWhole();
    void textThatStopsBeingBase64IsReadNoFurther_data();
    void textThatStopsBeingBase64IsReadNoFurther();
    void aPayloadCheckReadsNoFurtherThanItDecodes_data();
    void aPayloadCheckReadsNoFurtherThanItDecodes();
};

void TestBase64Decoder::sameAsQByteArray_data()
{
    QTest::addColumn<QByteArray>("text");

    // Lengths around the groups of four, with and without padding.
    for (char const* text : {"", "Q", "QQ", "QUI", "QUJD", "QUJDRA", "QUJDREU", "QUJDREVG"})
        QTest::addRow("unpadded \"%s\"", text) << QByteArray(text);
    for (char const* text : {"QQ==", "QUI=", "QUJDRA==", "QUJDREU=", "AB==", "QR==", "QUJ="})
        QTest::addRow("padded \"%s\"", text) << QByteArray(text);
    // Padding anywhere but the end of text of whole groups.
    for (char const* text : {"=", "==", "===", "====", "QQ=", "QUJDQQ=", "Q===", "QQ=A", "QU=D",
                             "QQ==QQ==", "ABCD====", "=QUJ", "Q=JD", "QUJDQ==="})
        QTest::addRow("misplaced padding \"%s\"", text) << QByteArray(text);
    // Characters outside the alphabet, at each place of a group.
    for (char const* text : {"!UJD", "Q!JD", "QU!D", "QUJ!", "QUJDR!", "QUJD-_", "QUJD\x80Q",
                             "QUJD\xffQ", "QU JD", "QUJD\n"})
        QTest::addRow("foreign character in \"%s\"", text) << QByteArray(text);
    QTest::newRow("nul in the text") << QByteArray("QU\0JD", 5);
    QTest::newRow("the whole alphabet")
        << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
}

void TestBase64Decoder::sameAsQByteArray()
{
    QFETCH(QByteArray, text);

    QByteArray::FromBase64Result const expected = qtDecoding(text);
    QByteArray decoded("left over");
    bool const ok = Model::Base64Decoder::decode(text.constData(), text.size(), &decoded);
    QCOMPARE(ok, bool(expected));
    QCOMPARE(decoded, ok ? expected.decoded : QByteArray());
}

void TestBase64Decoder::sameAsQByteArrayOnRandomText()
{
    // Text mostly of the alphabet, sometimes with padding or a stray
    // character, of every length up to a few groups and some long ones.
    static char const alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QRandomGenerator random(4913);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        int const length = round % 10 == 0 ? int(random.bounded(5000)) : int(random.bounded(14));
        QByteArray text;
        for (int i = 0; i < length; ++i)
            text += alphabet[random.bounded(64)];
        int const damage = int(random.bounded(8));
        if (damage == 1 && !text.isEmpty())
            text[random.bounded(text.size())] = '=';
        else if (damage == 2)
            text += "=";
        else if (damage == 3)
            text += "==";
        else if (damage == 4 && !text.isEmpty())
            text[random.bounded(text.size())] = char(random.bounded(256));
        QByteArray::FromBase64Result const expected = qtDecoding(text);
        QByteArray decoded;
        bool const ok = Model::Base64Decoder::decode(text.constData(), text.size(), &decoded);
        QVERIFY2(ok == bool(expected), text.left(80).constData());
        if (ok) {
            QCOMPARE(decoded, expected.decoded);
            ++accepted;
        }
    }
    // Both outcomes were tried many times.
    QVERIFY(accepted > 5000);
    QVERIFY(accepted < 19000);
}

void TestBase64Decoder::readsOnlyTheGivenBytes()
{
    // A payload is a view into a whole document: what follows it is no part
    // of it, though it is base64 too.
    QByteArray const document("<strokes>QUJD</strokes>QUJD==");
    QByteArray decoded;
    QVERIFY(Model::Base64Decoder::decode(document.constData() + 9, 4, &decoded));
    QCOMPARE(decoded, QByteArray("ABC"));
    QVERIFY(Model::Base64Decoder::decode(document.constData() + 9, 2, &decoded));
    QCOMPARE(decoded, QByteArray("A"));
}

void TestBase64Decoder::longTextIsCheckedAsItIsDecoded()
{
    // Long enough to be decoded in several pieces: the bytes are the same,
    // and a fault in any piece, or in the last bytes after them, refuses
    // the whole.
    QByteArray bytes(3 * 1000 * 1000 + 2, Qt::Uninitialized);
    QRandomGenerator random(77);
    for (char& byte : bytes)
        byte = char(random.bounded(256));
    QByteArray const text = bytes.toBase64(QByteArray::OmitTrailingEquals);
    QByteArray decoded;
    QVERIFY(Model::Base64Decoder::decode(text.constData(), text.size(), &decoded));
    QCOMPARE(decoded, bytes);
    QVERIFY(Model::Base64Decoder::decode(text.constData(), text.size(), nullptr));
    for (qsizetype at : {qsizetype(0), text.size() / 3, text.size() / 2 + 1, text.size() - 1}) {
        QByteArray damaged = text;
        damaged[at] = '*';
        QVERIFY(!Model::Base64Decoder::decode(damaged.constData(), damaged.size(), &decoded));
        QVERIFY(decoded.isEmpty());
        QVERIFY(!Model::Base64Decoder::decode(damaged.constData(), damaged.size(), nullptr));
    }
    // No more than a payload may hold.
    QVERIFY(!Model::Base64Decoder::decode(text.constData(), text.size(), &decoded, bytes.size() - 1));
    QVERIFY(Model::Base64Decoder::decode(text.constData(), text.size(), &decoded, bytes.size()));
}

void TestBase64Decoder::aChecksumTakenInPiecesIsThatOfTheWhole()
{
    // A save checks a copied payload in pieces against the checksum its
    // check took whole: both must be zlib's CRC-32 of the same bytes, at
    // every length and alignment the fast paths split on.
    QByteArray text((1 << 20) + 77, Qt::Uninitialized);
    QRandomGenerator random(5);
    for (char& byte : text)
        byte = char(random.bounded(256));
    auto const zlibSum = [](char const* data, qsizetype size) {
        return quint32(crc32(0, reinterpret_cast<Bytef const*>(data), uInt(size)));
    };
    for (qsizetype const size : {0, 1, 15, 16, 17, 63, 64, 65, 255, 256, 1000, 4099, 1 << 20, (1 << 20) + 77}) {
        for (qsizetype const from : {0, 1, 3, 7}) {
            qsizetype const length = std::min(size, text.size() - from);
            QByteArrayView const whole(text.constData() + from, length);
            quint32 const sum = Model::PayloadLink::checksumOf(whole);
            QCOMPARE(sum, zlibSum(whole.data(), whole.size()));
            for (qsizetype const cut : {qsizetype(1), length / 3, length - 1}) {
                if (cut <= 0 || cut >= length)
                    continue;
                quint32 const first = Model::PayloadLink::checksumOf(whole.first(cut));
                QCOMPARE(Model::PayloadLink::checksumOf(whole.sliced(cut), first), sum);
            }
        }
    }
}

void TestBase64Decoder::textThatStopsBeingBase64IsReadNoFurther_data()
{
    QTest::addColumn<qsizetype>("claimed"); // the text's length
    QTest::addColumn<qsizetype>("fault");   // the first byte that is no base64, or -1

    qsizetype const gigabyte = qsizetype(1) << 30;
    QTest::newRow("at once") << gigabyte << qsizetype(0);
    QTest::newRow("after a few hundred kilobytes") << gigabyte << qsizetype(300001);
    QTest::newRow("at the last byte that can be read") << gigabyte << qsizetype(readable - 1);
    QTest::newRow("more than any payload decodes to") << 2 * gigabyte << qsizetype(-1);
}

void TestBase64Decoder::textThatStopsBeingBase64IsReadNoFurther()
{
    QFETCH(qsizetype, claimed);
    QFETCH(qsizetype, fault);

    // A decoder that read on, or decoded all before checking, never returns.
    ListedOverAHole const hole(claimed, fault);
    QVERIFY(hole.isValid());
    char const* const text = hole.text();

    QByteArray decoded("left over");
    QVERIFY(!Model::Base64Decoder::decode(text, claimed, &decoded));
    QVERIFY(decoded.isEmpty());
    QVERIFY(!Model::Base64Decoder::decode(text, claimed, nullptr));
}

void TestBase64Decoder::aPayloadCheckReadsNoFurtherThanItDecodes_data()
{
    QTest::addColumn<bool>("strokes");
    QTest::newRow("strokes") << true;
    QTest::newRow("picture") << false;
}

void TestBase64Decoder::aPayloadCheckReadsNoFurtherThanItDecodes()
{
    QFETCH(bool, strokes);
    // The check of a payload listed over a 2 GB hole: its checksum, which a
    // save compares its copy with, is taken as far as the text decodes. One
    // taken over the whole text first read through the hole (seconds and
    // gigabytes of a crafted file) and here faults.
    qsizetype const claimed = qsizetype(2) << 30;
    ListedOverAHole const hole(claimed, 300001);
    QVERIFY(hole.isValid());
    Model::PayloadText const payload(Model::DocumentStore::fromBytes(QByteArray::fromRawData(hole.text(), claimed)),
                                     0, claimed);
    if (strokes)
        QCOMPARE(Model::StoredStrokes(payload, QSize(16, 16)).check().outcome, Model::StoredStrokes::Check::NotBase64);
    else
        QCOMPARE(Model::ImageDrawing::check(payload).outcome, Model::ImageDrawing::Check::NotBase64);
    // Refused, it has nothing a save could compare.
    QVERIFY(!payload.link()->checksum(nullptr));
}

QUILLMERE_TEST_MAIN(TestBase64Decoder)
#include "tst_base64decoder.moc"
