// PNGs read row by row against the usual decoder's reading of the same
// bytes: every filter, data split over chunks anywhere (the wrapper's two
// bytes too), whole and straight at a level; the checksums taken when told
// to and left alone when not; damage and other forms leave the picture to
// the usual decoder.
#include "TestSupport.h"

#include "images/PngRows.h"
#include "rendering/AreaReduction.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <zlib.h>

namespace {

using Sums = Model::PngRows::Sums;

void appendChunk(QByteArray* png, char const* type, QByteArray const& content)
{
    QByteArray chunk = QByteArray(type, 4) + content;
    char word[4];
    qToBigEndian<quint32>(quint32(content.size()), word);
    png->append(word, 4);
    png->append(chunk);
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<Bytef const*>(chunk.constData()), uInt(chunk.size()))), word);
    png->append(word, 4);
}

// The PNG of rows (channels bytes a pixel), row y filtered with filter
// y % 5, its zlib stream cut into data chunks of cut bytes.
QByteArray png(QSize const& size, int colourType, QByteArray const& rows, int cut)
{
    int const channels = colourType == 0 ? 1 : colourType == 2 ? 3 : 4;
    int const stride = size.width() * channels;
    QByteArray filtered;
    auto at = [&](int y, int i) { return y < 0 || i < 0 ? 0 : int(uchar(rows.at(y * stride + i))); };
    for (int y = 0; y < size.height(); ++y) {
        int const filter = y % 5;
        filtered.append(char(filter));
        for (int i = 0; i < stride; ++i) {
            int const a = at(y, i - channels), b = at(y - 1, i), c = at(y - 1, i - channels);
            int const p = a + b - c;
            int const pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            int const predicted[] = {0, a, b, (a + b) / 2,
                                     pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
            filtered.append(char(at(y, i) - predicted[filter]));
        }
    }
    uLongf packedSize = compressBound(uLong(filtered.size()));
    QByteArray packed(qsizetype(packedSize), '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
             reinterpret_cast<Bytef const*>(filtered.constData()), uLong(filtered.size()));
    packed.resize(qsizetype(packedSize));

    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), header.data());
    qToBigEndian<quint32>(quint32(size.height()), header.data() + 4);
    header[8] = 8;
    header[9] = char(colourType);
    appendChunk(&out, "IHDR", header);
    for (qsizetype at = 0; at < packed.size(); at += cut)
        appendChunk(&out, "IDAT", packed.mid(at, cut));
    appendChunk(&out, "IEND", QByteArray());
    return out;
}

QByteArray samples(QSize const& size, int channels, quint32 seed)
{
    QByteArray bytes(size.width() * size.height() * channels, '\0');
    QRandomGenerator random(seed);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Flat stretches and noise, as pictures have; some blank pixels.
        int const x = int(i / channels) % size.width();
        bytes[i] = char(x % 9 < 4 ? (x * 7) & 0xff : int(random.bounded(256)));
        if (channels == 4 && i % 4 == 3 && x % 11 == 0)
            bytes[i] = 0;
    }
    return bytes;
}

// The checksum of the chunk at at made to hold again.
void resum(QByteArray* png, qsizetype at)
{
    quint32 const size = qFromBigEndian<quint32>(png->constData() + at);
    quint32 const sum = quint32(crc32(0, reinterpret_cast<Bytef const*>(png->constData() + at + 4), size + 4));
    qToBigEndian<quint32>(sum, png->data() + at + 8 + size);
}

// The header's byte at (from the file's start) changed to value.
QByteArray withHeaderByte(QByteArray png, int at, char value)
{
    png[at] = value;
    resum(&png, 8);
    return png;
}

// The zlib stream's own sum, the last data chunk's last four bytes,
// changed; that chunk's checksum holds.
QByteArray withWrongSum(QByteArray png)
{
    qsizetype const end = png.size() - 12;
    png[end - 5] = char(png.at(end - 5) ^ 0x40);
    qsizetype last = 8;
    for (qsizetype chunk = 8; chunk < end; chunk += 12 + qFromBigEndian<quint32>(png.constData() + chunk))
        last = chunk;
    resum(&png, last);
    return png;
}

} // namespace

class TestPngRows : public QObject
{
    Q_OBJECT

private slots:
    void readAsTheUsualDecoderReadsIt_data()
    {
        QTest::addColumn<int>("colourType");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("cut");
        QTest::addColumn<int>("sums");
        for (int const sums : {int(Sums::Taken), int(Sums::Skipped)}) {
            char const* const taken = sums == int(Sums::Taken) ? "sums taken" : "sums skipped";
            QTest::addRow("opaque, one chunk, %s", taken) << 2 << QSize(157, 61) << (1 << 20) << sums;
            QTest::addRow("with alpha, chunks of a byte, %s", taken) << 6 << QSize(33, 21) << 1 << sums;
            QTest::addRow("grey, chunks of 100 bytes, %s", taken) << 0 << QSize(211, 45) << 100 << sums;
            QTest::addRow("with alpha, wider than the window, %s", taken)
                << 6 << QSize(70000, 3) << 4096 << sums;
        }
    }

    void readAsTheUsualDecoderReadsIt()
    {
        QFETCH(int, colourType);
        QFETCH(QSize, size);
        QFETCH(int, cut);
        QFETCH(int, sums);
        int const channels = colourType == 0 ? 1 : colourType == 2 ? 3 : 4;
        QByteArray const bytes = png(size, colourType, samples(size, channels, quint32(size.width())), cut);
        QImage const usual = QImage::fromData(bytes, "png");
        QVERIFY(!usual.isNull());

        qsizetype used = 0;
        QImage const whole = Model::PngRows::decode(bytes + "after", size, Sums(sums), &used);
        QCOMPARE(whole.format(), usual.format());
        QCOMPARE(whole, usual);
        QCOMPARE(used, bytes.size());
        for (int const level : {2, 3})
            QCOMPARE(Model::PngRows::reduce(bytes, size, level, Sums(sums)),
                     Model::AreaReduction::reduce(usual, level));
    }

    // A sum that does not hold fails the reading when taken; skipped, it is
    // not even looked at.
    void sumsAreTakenOnlyWhenTold()
    {
        QSize const size(64, 40);
        QByteArray const sound = png(size, 2, samples(size, 3, 5), 1 << 20);
        QByteArray const wrongSum = withWrongSum(sound);
        QCOMPARE(Model::PngRows::decode(wrongSum, size, Sums::Skipped), QImage::fromData(sound, "png"));
        QVERIFY(Model::PngRows::decode(wrongSum, size, Sums::Taken).isNull());
        // A byte of the data changed: its chunk's checksum no longer holds.
        QByteArray flipped = sound;
        flipped[60] = char(flipped.at(60) ^ 1);
        QVERIFY(Model::PngRows::decode(flipped, size, Sums::Taken).isNull());
    }

    void otherFormsAndFaultsAreLeftToTheUsualDecoder_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QSize const size(30, 20);
        QByteArray const sound = png(size, 2, samples(size, 3, 9), 1 << 20);
        QTest::newRow("another size claimed") << sound << QSize(30, 21);
        QTest::newRow("cut short in its data") << sound.left(sound.size() / 2) << size;
        // Height's lowest byte: 19 rows of data, 20 claimed.
        QTest::newRow("data for fewer rows than claimed")
            << withHeaderByte(png(QSize(30, 19), 2, samples(size, 3, 9), 1 << 20), 23, 20) << size;
        QByteArray palette = withHeaderByte(png(size, 0, samples(size, 1, 9), 1 << 20), 25, 3);
        QByteArray table;
        for (int i = 0; i < 256; ++i)
            table.append(QByteArray(3, char(i)));
        QByteArray withTable = palette.left(33);
        appendChunk(&withTable, "PLTE", table);
        QTest::newRow("a palette") << QByteArray(withTable + palette.mid(33)) << size;
        QByteArray withGamma = sound.left(33);
        appendChunk(&withGamma, "gAMA", QByteArray("\0\0\xb1\x8f", 4));
        QTest::newRow("gamma") << QByteArray(withGamma + sound.mid(33)) << size;
        QTest::newRow("interlaced") << withHeaderByte(sound, 28, 1) << size;
    }

    void otherFormsAndFaultsAreLeftToTheUsualDecoder()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        for (Sums const sums : {Sums::Taken, Sums::Skipped}) {
            QVERIFY(Model::PngRows::decode(bytes, size, sums).isNull());
            QVERIFY(Model::PngRows::reduce(bytes, size, 2, sums).isNull());
        }
    }
};

QUILLMERE_TEST_MAIN(TestPngRows)

#include "tst_pngrows.moc"
