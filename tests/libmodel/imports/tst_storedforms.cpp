// A file's pictures encoded on threads beside their reading come back in
// the order given, each reading back as the picture given, however long
// each one takes, also where what is in work may hold only one picture at
// a time; and no more threads than granted are busy with them, none where
// none is.
#include "images/StreamedPicture.h"
#include "imports/StoredForms.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

namespace {

// The threads of this process, Qt's pool aside (which image conversion
// uses where any thread calls it).
int threadsRunning()
{
    int threads = 0;
    QDir const tasks(QStringLiteral("/proc/self/task"));
    for (QString const& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        threads += name.open(QIODevice::ReadOnly) && name.readAll().trimmed() != "Thread (pooled)";
    }
    return threads;
}

} // namespace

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
    QTest::newRow("none of its own") << 0 << 1 << false;
    QTest::newRow("none of its own, room for one") << 0 << 1 << true;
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
    int const before = threadsRunning();
    int most = before;
    Model::StoredForms forms(threads, bands, roomForOne ? 1 : noise.sizeInBytes() * 2);
    QList<QByteArray> taken;
    for (QImage const& picture : pictures) {
        forms.add(picture);
        most = std::max(most, threadsRunning());
        while (std::optional<QByteArray> form = forms.take(false))
            taken << *form;
    }
    // Asked again and again, as the forms after the first are made first.
    while (forms.pending() > 1) {
        most = std::max(most, threadsRunning());
        if (std::optional<QByteArray> form = forms.take(false))
            taken << *form;
        else
            QThread::yieldCurrentThread();
    }
    // Each thread of its own with a thread for each band but its first; a
    // band's thread joined may still be leaving the process as the next
    // picture's start, so one more is seen where there are any.
    QCOMPARE_LE(most - before, threads == 0 ? 0 : threads * bands + 1);
    // The last waited for, unless it was made as it was handed over.
    if (forms.pending() > 0) {
        std::optional<QByteArray> const last = forms.take(true);
        QVERIFY(last);
        taken << *last;
    }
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
