// A file's pictures encoded on threads beside their reading come back in
// the order given, each reading back as the picture given, however long
// each one takes, also where what is in work may hold only one picture at
// a time.
#include "images/StreamedPicture.h"
#include "imports/StoredForms.h"

#include <QImage>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

class TestStoredForms : public QObject
{
    Q_OBJECT

private slots:
    void formsComeInTheOrderGiven_data();
    void formsComeInTheOrderGiven();
    void formsMadeBehindASlowFirstHoldTheirRoom();
};

void TestStoredForms::formsComeInTheOrderGiven_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("bands");
    QTest::addColumn<bool>("roomForOne");

    QTest::newRow("three threads, room for all") << 3 << 1 << false;
    QTest::newRow("three threads, room for one") << 3 << 1 << true;
    QTest::newRow("two threads of three bands") << 2 << 3 << false;
    QTest::newRow("one thread") << 1 << 1 << false;
}

void TestStoredForms::formsComeInTheOrderGiven()
{
    QFETCH(int, threads);
    QFETCH(int, bands);
    QFETCH(bool, roomForOne);

    // Noise first, many times slower to encode than the flat pictures
    // after it.
    QList<QImage> pictures;
    QImage noise(700, 700, QImage::Format_ARGB32);
    QRandomGenerator random(3);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate());
    pictures << noise;
    for (int i = 0; i < 6; ++i) {
        QImage flat(200, 150, i % 2 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
        flat.fill(qRgba(30 * i, 200 - 20 * i, 7 * i, 255 - i));
        pictures << flat;
    }

    // Room for one: each waits until the one before is encoded.
    Model::StoredForms forms(threads, bands, roomForOne ? 1 : noise.sizeInBytes() * 2);
    QList<QByteArray> taken;
    for (QImage const& picture : pictures) {
        forms.add(picture);
        while (std::optional<QByteArray> form = forms.take(false))
            taken << *form;
    }
    // Asked again and again, as the forms after the first are made first.
    while (forms.pending() > 1) {
        if (std::optional<QByteArray> form = forms.take(false))
            taken << *form;
        else
            QThread::yieldCurrentThread();
    }
    std::optional<QByteArray> const last = forms.take(true);
    QVERIFY(last);
    taken << *last;
    QVERIFY(!forms.take(true));
    QCOMPARE(taken.size(), pictures.size());
    for (qsizetype i = 0; i < taken.size(); ++i) {
        QImage read;
        QCOMPARE(Model::StreamedPicture::read(taken.at(i), &read), Model::StreamedPicture::Read);
        QCOMPARE(read.convertToFormat(QImage::Format_ARGB32), pictures.at(i).convertToFormat(QImage::Format_ARGB32));
    }
}

// Pages of noise encode to about their own size: those made while a large
// first page is still in work take the room they held, or a file of one
// large page and many after it piled them all up encoded in the reader.
void TestStoredForms::formsMadeBehindASlowFirstHoldTheirRoom()
{
    QRandomGenerator random(5);
    auto const noise = [&random](int side) {
        QImage picture(side, side, QImage::Format_ARGB32);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                picture.setPixel(x, y, random.generate());
        return picture;
    };
    QImage const first = noise(1500);
    QImage const page = noise(60);
    // Room for the first and one page after it.
    Model::StoredForms forms(2, 1, first.sizeInBytes() + page.sizeInBytes());
    forms.add(first);
    int mostBehindTheFirst = 0;
    bool firstTaken = false;
    for (int i = 0; i < 12; ++i) {
        forms.add(page);
        // The first still in work: what is pending came in beside it.
        if (!firstTaken && !forms.take(false))
            mostBehindTheFirst = std::max(mostBehindTheFirst, forms.pending() - 1);
        else
            firstTaken = true;
        while (firstTaken && forms.take(false)) {
        }
    }
    QVERIFY2(mostBehindTheFirst <= 2, qPrintable(QString::number(mostBehindTheFirst)));
    while (forms.take(true)) {
    }
    QCOMPARE(forms.pending(), 0);
}

QTEST_GUILESS_MAIN(TestStoredForms)
#include "tst_storedforms.moc"
