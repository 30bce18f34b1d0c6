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

QTEST_GUILESS_MAIN(TestStoredForms)
#include "tst_storedforms.moc"
