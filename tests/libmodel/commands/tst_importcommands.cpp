// Image files imported as a reference layer and sound files as the scene's
// sound.
#include "CommandFixture.h"
#include "PictureFileFixtures.h"

#include "../media/SoundFixtures.h"

#include "commands/ImportNewAudioLayer.h"
#include "commands/ImportNewReferenceLayer.h"
#include "files/SceneWriter.h"
#include "images/PictureCache.h"
#include "images/PictureEncoder.h"
#include "images/PictureFile.h"
#include "images/StreamedPicture.h"
#include "imports/ImportProcess.h"
#include "memory/SharedBytes.h"
#include "startup/Init.h"

#include <QApplication>
#include <QBuffer>
#include <QColorSpace>
#include <QDataStream>
#include <QImageReader>
#include <QImageWriter>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtEndian>

#include <algorithm>


namespace {

using namespace PictureFiles;

// The pictures of the layer's originals, as ARGB32, each once as the drawing
// shows it and once as its source gives it to other threads.
QList<QImage> shownPictures(Model::ReferenceLayer const& layer)
{
    QList<QImage> pictures;
    for (auto const& cell : layer.frames()) {
        // Holds share the drawing of the cell before them, as the GIF test checks, so only
        // originals are listed: a layer of n originals gives 2n pictures.
        if (cell->kind != Model::LayerItem::Original)
            continue;
        auto const* picture = static_cast<Model::ImageDrawing const*>(cell->drawing.get());
        pictures << picture->image().convertToFormat(QImage::Format_ARGB32);
        // Both are made ARGB32 so the compare does not hang on the format each side keeps; the
        // source, which other threads read, must give the same pixels as the drawing.
        pictures << picture->pictureSource().picture().convertToFormat(QImage::Format_ARGB32);
    }
    return pictures;
}

// Pairs each picture with itself in the order shownPictures gives them: a decoded list {a, b}
// becomes {a, a, b, b}, one copy for the drawing and one for its source.
QList<QImage> twice(QList<QImage> const& pictures)
{
    QList<QImage> doubled;
    for (QImage const& picture : pictures)
        doubled << picture << picture;
    return doubled;
}

// The text of every image element of a scene file, in order.
QList<QByteArray> imageTexts(QString const& path)
{
    QFile file(path);
    // A scene file that does not open gives an empty list, and the callers' size checks then fail.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> texts;
    QXmlStreamReader xml(&file);
    // readNextStartElement stops with false at an end element; the atEnd test keeps the walk going
    // past it, readNext stepping over that token, until the document ends or the reader meets an
    // error, which also makes atEnd true.
    while (xml.readNextStartElement() || !xml.atEnd()) {
        // readElementText leaves the reader on the image's end element, so the next turn moves on
        // from there; the text is base64, so Latin-1 loses nothing.
        if (xml.isStartElement() && xml.name() == QLatin1String("image"))
            texts << xml.readElementText().toLatin1();
        else if (!xml.isStartElement())
            xml.readNext();
    }
    return texts;
}

} // namespace

// Each test makes a CommandScene of its own, which starts with five layers, as the checks after a
// refused import show; all files go into one temporary folder kept for the whole run, so a name
// such as moving.gif or kept.png is written over by each row that uses it.
class TestImportCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void numberedSequenceFillsTheGaps();
    void filesInNaturalOrder();
    void unreadableFilesAddNothing();
    void importedPicturesAreStoredAndShowTheSame_data();
    void importedPicturesAreStoredAndShowTheSame();
    void aSaveRightAfterAnImportWritesThePicturesAsAlways();
    void aPngIsStoredAsItsOwnBytesWhenTheyReadBackTheSame_data();
    void aPngIsStoredAsItsOwnBytesWhenTheyReadBackTheSame();
    void cancelWhileReadingAddsNothing();
    void picturesOfOtherKindsAreImportedAsQtReadsThem_data();
    void picturesOfOtherKindsAreImportedAsQtReadsThem();
    void gifFramesAreComposedAsTheGifSays_data();
    void gifFramesAreComposedAsTheGifSays();
    void soundFileBecomesTheSound_data();
    void soundFileBecomesTheSound();
    void unreadableSoundAddsNothing();

private:
    void cleanup();
    QString writeImage(QString const& name, QColor const& color, QSize const& size = QSize(8, 6));
    QString writeFile(QString const& name, QByteArray const& bytes);
    QStringList drawingNames(Model::ReferenceLayer const& layer) const;

    QTemporaryDir m_folder;
    // The pictures' share of the program's budget, given back after a test.
    qint64 m_pictureBudget = 0;
};

// Model::init comes before any command or picture is made; the cache budget read here is the one
// cleanup sets back after tests shrink it to a single byte.
void TestImportCommands::initTestCase()
{
    Model::init();
    QVERIFY(m_folder.isValid());
    m_pictureBudget = Model::PictureCache::budget();
}

void TestImportCommands::cleanup()
{
    Model::PictureCache::setBudget(m_pictureBudget);
}

QString TestImportCommands::writeFile(QString const& name, QByteArray const& bytes)
{
    // The callers take an empty path as the file not written.
    return writtenFile(m_folder.path(), name, bytes);
}

QString TestImportCommands::writeImage(QString const& name, QColor const& color, QSize const& size)
{
    // RGB32 has no alpha, so pixelColor gives opaque colours that compare equal to Qt::red and the
    // like; the file's name becomes the drawing's name, as drawingNames shows.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QString const path = m_folder.filePath(name);
    image.save(path, "PNG");
    return path;
}

// Each cell as its kind's number and its drawing's name, e.g. "0:b1.png", so one list checks
// order, kind and source together.
QStringList TestImportCommands::drawingNames(Model::ReferenceLayer const& layer) const
{
    QStringList names;
    for (auto const& cell : layer.frames())
        names << QStringLiteral("%1:%2").arg(cell->kind).arg(cell->drawing->name());
    return names;
}

void TestImportCommands::numberedSequenceFillsTheGaps()
{
    CommandScene f;
    QString const third = writeImage(QStringLiteral("shot_0003.png"), Qt::red);
    QString const fifth = writeImage(QStringLiteral("shot_0005.png"), Qt::green);
    // The files come in the wrong order on purpose: the numbers in their names place them, 0003 at
    // cell three and 0005 at cell five, whatever the order of the list.
    auto* command = new Commands::ImportNewReferenceLayer(f.scene, {fifth, third}, nullptr, 5, 1);
    QCOMPARE(command->text(), QStringLiteral("Import Frames"));
    QCOMPARE(command->outcome(), Commands::ImportNewReferenceLayer::Outcome::Imported);
    QVERIFY(f.push(command));

    // The new layer is last in the list of layers; where it shows is decided by the logical order
    // checked below.
    int const added = f.scene->numLayers() - 1;
    auto const* layer = qobject_cast<Model::ReferenceLayer const*>(f.scene->layer(added).get());
    QVERIFY(layer);
    // Five cells for pictures numbered up to five: a blank for the gap before 0003 and a hold of
    // it, then 0003 and a hold of it for the missing 0004, then 0005.
    QCOMPARE(drawingNames(*layer),
             (QStringList{"0:Inserted blank", "1:Inserted blank", "0:shot_0003.png",
                          "1:shot_0003.png", "0:shot_0005.png"}));
    auto const* gap = static_cast<Model::ImageDrawing const*>(layer->frames().first()->drawing.get());
    // The blank is checked by size, format and colour, not by its name alone.
    QCOMPARE(gap->image().size(), QSize(10, 10));
    QCOMPARE(gap->image().format(), QImage::Format_RGB32);
    QCOMPARE(gap->image().pixelColor(4, 4), QColor(Qt::white));
    auto const* image = static_cast<Model::ImageDrawing const*>(layer->frames().at(2)->drawing.get());
    QCOMPARE(image->image().pixelColor(0, 0), QColor(Qt::red));
    // Shown just above the layer that was active, the range grown to hold it.
    QCOMPARE(f.scene->getLogicalLayerIndices().indexOf(added) + 1,
             f.scene->getLogicalLayerIndices().indexOf(CommandScene::Ink));
    QCOMPARE(f.scene->maximumFrameRangeNumber(), 5);

    // Undo takes the layer away and gives back the range of four; redo puts back the very same
    // layer object, as the pointer compare checks.
    f.undo();
    QCOMPARE(f.scene->numLayers(), 5);
    QCOMPARE(f.scene->maximumFrameRangeNumber(), 4);
    f.redo();
    QCOMPARE(f.scene->layer(added).get(), layer);
}

void TestImportCommands::filesInNaturalOrder()
{
    CommandScene f;
    // Given as b10, b2, b1: compared character by character b10 would come before b2; the layer
    // must order them by the numbers in the names.
    QStringList const files{writeImage(QStringLiteral("b10.png"), Qt::blue),
                            writeImage(QStringLiteral("b2.png"), Qt::blue),
                            writeImage(QStringLiteral("b1.png"), Qt::blue)};
    QVERIFY(f.push(new Commands::ImportNewReferenceLayer(f.scene, files, nullptr)));
    auto const* layer = qobject_cast<Model::ReferenceLayer const*>(
        f.scene->layer(f.scene->numLayers() - 1).get());
    QCOMPARE(drawingNames(*layer), (QStringList{"0:b1.png", "0:b2.png", "0:b10.png"}));
}

void TestImportCommands::unreadableFilesAddNothing()
{
    CommandScene f;
    QString const broken = m_folder.filePath(QStringLiteral("broken.png"));
    // Text under a .png name: the content, not the name, decides that it is no picture.
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not an image at all");
    file.close();

    int const highest = f.scene->highestUsedLayerNumber();
    // The command reads its files while it is built, so its outcome and refusals are known before
    // it is pushed, and pushing one that read nothing adds nothing.
    auto* nothing = new Commands::ImportNewReferenceLayer(f.scene, {broken}, nullptr);
    QCOMPARE(nothing->outcome(), Commands::ImportNewReferenceLayer::Outcome::NothingRead);
    QCOMPARE(nothing->refusals().size(), 1);
    QCOMPARE(nothing->refusals().first().file, broken);
    QVERIFY(!f.push(nothing));
    // An empty list of files is refused the same way.
    QVERIFY(!f.push(new Commands::ImportNewReferenceLayer(f.scene, {}, nullptr)));
    QCOMPARE(f.scene->numLayers(), 5);
    // Not even a layer number is used up: the scene is as it was.
    QCOMPARE(f.scene->highestUsedLayerNumber(), highest);

    // A readable file beside it is imported; the caller still learns which
    // one gave nothing.
    auto* some = new Commands::ImportNewReferenceLayer(
        f.scene, {broken, writeImage(QStringLiteral("fine.png"), Qt::gray)}, nullptr);
    // One file read is enough for Imported; the refusal of the other is still reported with its
    // path.
    QCOMPARE(some->outcome(), Commands::ImportNewReferenceLayer::Outcome::Imported);
    QCOMPARE(some->refusals().size(), 1);
    QCOMPARE(some->refusals().first().file, broken);
    QVERIFY(f.push(some));
    // The new layer takes the next number and is named by it.
    QCOMPARE(f.scene->highestUsedLayerNumber(), highest + 1);
    QCOMPARE(f.scene->layer(f.scene->numLayers() - 1)->name(), QString::number(highest + 1));
}

void TestImportCommands::importedPicturesAreStoredAndShowTheSame_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    // Each row is a picture written by pictureFile in the given format and kind; decodedFile gives
    // the pictures the import must show.
    QTest::newRow("PNG, RGB") << "rgb.png" << pictureFile(QImage::Format_RGB32, "PNG");
    QTest::newRow("PNG, alpha") << "alpha.png" << pictureFile(QImage::Format_ARGB32, "PNG");
    QTest::newRow("PNG, grey") << "grey.png" << pictureFile(QImage::Format_Grayscale8, "PNG");
    QTest::newRow("PNG, palette") << "palette.png" << pictureFile(QImage::Format_Indexed8, "PNG");
    QTest::newRow("PNG, 16-bit samples") << "deep.png" << pictureFile(QImage::Format_RGBA64, "PNG");
    QTest::newRow("JPEG") << "photo.jpg" << pictureFile(QImage::Format_RGB32, "JPEG");
    QTest::newRow("BMP") << "flat.bmp" << pictureFile(QImage::Format_RGB32, "BMP");
    QTest::newRow("TIFF, alpha") << "alpha.tif" << pictureFile(QImage::Format_ARGB32, "TIFF");
    QList<QImage> const pages = threePages();
    // Pages one and two alike, page three not: the alike pair checks the shared stored form below.
    QTest::newRow("TIFF, pages alike and not") << "alike.tif" << tiff({pages.at(0), pages.at(0), pages.at(1)});
    // Pages large enough to be encoded beside the reading, those of noise
    // slower to encode than the flat ones after them.
    QList<QImage> large;
    // A fixed seed gives the same noise every run.
    QRandomGenerator noise(11);
    for (int i = 0; i < 6; ++i) {
        QImage page(400, 300, QImage::Format_ARGB32);
        page.fill(qRgb(40 * i, 200 - 30 * i, 90));
        // Only pages 0 and 3 get noise: for the others the row loop ends before it starts, leaving
        // them flat.
        for (int y = 0; y < page.height() && i % 3 == 0; ++y)
            for (int x = 0; x < page.width(); ++x)
                page.setPixel(x, y, noise.generate() | 0xff000000u);
        large << page;
    }
    QTest::newRow("TIFF, large pages") << "large.tif" << tiff(large);
    enum { R, G, B, W };
    // Frames are given as disposal, transparent index, rectangle and pixels as indices into R, G,
    // B, W: the first paints every row R G B W, W named transparent, the second a blue square at
    // (1, 1) left in place.
    QTest::newRow("GIF")
        << "moving.gif"
        << gif(QSize(4, 4), R, {{1, W, QRect(0, 0, 4, 4), QByteArray("\0\1\2\3\0\1\2\3\0\1\2\3\0\1\2\3", 16)},
                               {1, W, QRect(1, 1, 2, 2), QByteArray(4, char(B))}});
}

void TestImportCommands::importedPicturesAreStoredAndShowTheSame()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QString const path = writeFile(name, bytes);
    QVERIFY(!path.isEmpty());
    // decodedFile is the reference the layer is compared with, first while the pictures are fresh,
    // then once they are stored and decoded again.
    QList<QImage> const decoded = decodedFile(path);
    QVERIFY(!decoded.isEmpty());

    CommandScene f;
    QVERIFY(f.push(new Commands::ImportNewReferenceLayer(f.scene, {path}, nullptr)));
    auto const* layer = qobject_cast<Model::ReferenceLayer const*>(
        f.scene->layer(f.scene->numLayers() - 1).get());
    QVERIFY(layer);
    QCOMPARE(shownPictures(*layer), twice(decoded));
    // A page as the one before it shares that one's picture, each cell
    // keeping a drawing of its own.
    for (qsizetype i = 1; i < decoded.size(); ++i) {
        auto const* before = static_cast<Model::ImageDrawing const*>(layer->frames().at(i - 1)->drawing.get());
        auto const* drawing = static_cast<Model::ImageDrawing const*>(layer->frames().at(i)->drawing.get());
        QVERIFY(drawing != before);
        // A page before that has no stored form yet has nothing to share, so the link is compared
        // only once it has one.
        if (decoded.at(i) == decoded.at(i - 1) && !before->payload().isNull())
            QCOMPARE(drawing->payload().link(), before->payload().link());
    }
    // A clone made now, while the encoders may still be at work, must end up stored too, as
    // checked after waitForDone.
    std::unique_ptr<Model::Drawing> const copy(layer->frames().first()->drawing->clone());

    // Once stored, every picture is kept as its encoded form alone: with
    // nothing cached it is decoded again, and shows what was imported.
    Model::PictureEncoder::waitForDone();
    // A budget of one byte lets no decoded picture stay in the cache, so each image() below
    // decodes from the stored bytes.
    Model::PictureCache::setBudget(1);
    for (auto const& cell : layer->frames())
        QVERIFY(static_cast<Model::ImageDrawing const*>(cell->drawing.get())->isEncoded());
    QCOMPARE(shownPictures(*layer), twice(decoded));
    auto const* copied = static_cast<Model::ImageDrawing const*>(copy.get());
    QVERIFY(copied->isEncoded());
    QCOMPARE(copied->image().convertToFormat(QImage::Format_ARGB32), decoded.first());

    f.undo();
    f.redo();
    QCOMPARE(shownPictures(*layer), twice(decoded));
    // Neither undo, redo nor the pictures shown since leave decoded bytes in the cache under that
    // budget.
    QCOMPARE(Model::PictureCache::heldBytes(), 0);

    // Saved, each is the picture it shows, and from then on the file's.
    QString const saved = m_folder.filePath(QStringLiteral("saved.kw"));
    Model::SceneWriter writer(f.scene, nullptr);
    // From this save on the drawings follow the saved file, which the last check shows changes
    // nothing they show.
    writer.followSavedFile();
    // writeFile gives 0 when it has written the scene.
    QCOMPARE(writer.writeFile(saved), 0);
    QList<QByteArray> const written = imageTexts(saved);
    // The scene's other layers may hold images of their own, written before the imported layer's,
    // so the import's are the last decoded.size() texts.
    QVERIFY(written.size() >= decoded.size());
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        // Each text is base64 of a streamed picture; Read means the stream held a whole one.
        QDataStream in(QByteArray::fromBase64(written.at(written.size() - decoded.size() + i)));
        QImage read;
        QCOMPARE(Model::StreamedPicture::read(in, &read), Model::StreamedPicture::Read);
        QCOMPARE(read.convertToFormat(QImage::Format_ARGB32), decoded.at(i));
        // Saving keeps each drawing's stored form: it is not dropped once the file has it.
        QVERIFY(!static_cast<Model::ImageDrawing const*>(layer->frames().at(i)->drawing.get())->payload().isNull());
    }
    QCOMPARE(shownPictures(*layer), twice(decoded));
}

void TestImportCommands::aSaveRightAfterAnImportWritesThePicturesAsAlways()
{
    QStringList files;
    QList<QByteArray> expected;
    // Pictures 0 and 3 are PNGs of 16-bit samples, the others JPEGs, so every one goes through an
    // encoder before it can be stored.
    for (int i = 0; i < 6; ++i) {
        // Pictures encoded again to be stored (a PNG of 8-bit samples is
        // kept as its own bytes).
        files << (i % 3 == 0 ? writeFile(QStringLiteral("take_%1.png").arg(i),
                                         pictureFile(QImage::Format_RGBA64, "PNG"))
                             : writeFile(QStringLiteral("take_%1.jpg").arg(i),
                                         pictureFile(QImage::Format_RGB32, "JPEG")));
        // The form a save has always written: the picture as read, in 8-bit
        // samples, streamed.
        QImage const read = Model::PictureFile(files.last()).read();
        QByteArray streamed;
        QDataStream out(&streamed, QIODevice::WriteOnly);
        // A picture deeper than 32 bits, such as RGBA64 at 64, is written in 8-bit samples as
        // ARGB32; others are streamed as read.
        out << (read.depth() > 32 ? read.convertToFormat(QImage::Format_ARGB32) : read);
        expected << streamed.toBase64();
    }

    CommandScene f;
    QVERIFY(f.push(new Commands::ImportNewReferenceLayer(f.scene, files, nullptr)));
    auto const* layer = qobject_cast<Model::ReferenceLayer const*>(
        f.scene->layer(f.scene->numLayers() - 1).get());
    QVERIFY(layer);
    QString const early = m_folder.filePath(QStringLiteral("early.kw"));
    QString const late = m_folder.filePath(QStringLiteral("late.kw"));
    // Saved at once after the push, with no wait for the encoders, then saved again: both files
    // must be the same byte for byte and hold the form a save has always written.
    QCOMPARE(Model::SceneWriter(f.scene, nullptr).writeFile(early), 0);
    QCOMPARE(Model::SceneWriter(f.scene, nullptr).writeFile(late), 0);

    QList<QByteArray> const written = imageTexts(early);
    QVERIFY(written.size() >= expected.size());
    // The import's pictures are the scene's last image elements, in the order of the files.
    QCOMPARE(written.mid(written.size() - expected.size()), expected);
    QFile first(early);
    QFile second(late);
    QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    QVERIFY(first.readAll() == second.readAll());
}

void TestImportCommands::aPngIsStoredAsItsOwnBytesWhenTheyReadBackTheSame_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("keptAsIs");

    // Written as other programs write them, not as the program would encode
    // the picture again (here: not compressed).
    int const stored = 100;
    // plain, a PNG with alpha, is used again below for the rows whose bytes must not be kept.
    QByteArray const plain = pictureFile(QImage::Format_ARGB32, "PNG", stored);
    QTest::newRow("RGB") << pictureFile(QImage::Format_RGB32, "PNG", stored) << true;
    QTest::newRow("alpha") << plain << true;
    QTest::newRow("grey") << pictureFile(QImage::Format_Grayscale8, "PNG", stored) << true;
    QTest::newRow("palette") << pictureFile(QImage::Format_Indexed8, "PNG", stored) << true;
    auto const inSpace = [stored](QColorSpace const& space) {
        QImage image(8, 6, QImage::Format_RGB32);
        // A gradient, e.g. pixel (2, 3) is qRgb(60, 130, 90), the same in each colour space the
        // lambda is given.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x * 30, 250 - y * 40, 90));
        image.setColorSpace(space);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG", stored);
        return bytes;
    };
    // A PNG tagged as sRGB reads back as imported, so its bytes are kept.
    QTest::newRow("sRGB named") << inSpace(QColorSpace::SRgb) << true;

    // Read back, these would not give the picture imported: it is encoded
    // again, as always.
    QTest::newRow("16-bit samples") << pictureFile(QImage::Format_RGBA64, "PNG", stored) << false;
    QTest::newRow("another colour space") << inSpace(QColorSpace::DisplayP3) << false;
    // Nor are bytes kept that a scene's reader would refuse.
    QTest::newRow("bytes after the end") << plain + QByteArray("more") << false;
    // The checksum of the chunk after the header (the pixels' density, which
    // a decoder passes over when its checksum is wrong).
    QByteArray wrongSum = plain;
    // 8 bytes of signature and 25 of header chunk bring the next chunk to 33: its length at 33,
    // its type at 37, its 9 bytes of data from 41, its checksum from 50; the compare makes sure
    // the writer put pHYs there.
    QCOMPARE(wrongSum.mid(37, 4), QByteArray("pHYs"));
    // Flipping bits of the checksum's first byte leaves the pixels as they were, so only a check
    // of the checksums keeps these bytes from being stored as they are.
    wrongSum[50] = char(wrongSum.at(50) ^ 0x55);
    QTest::newRow("a checksum wrong") << wrongSum << false;
}

void TestImportCommands::aPngIsStoredAsItsOwnBytesWhenTheyReadBackTheSame()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, keptAsIs);
    QString const path = writeFile(QStringLiteral("kept.png"), bytes);
    QList<QImage> const decoded = decodedFile(path);
    // One picture in each file, so the first cell holds it.
    QCOMPARE(decoded.size(), 1);

    CommandScene f;
    QVERIFY(f.push(new Commands::ImportNewReferenceLayer(f.scene, {path}, nullptr)));
    // The stored form is made by workers; it is compared only once they are done.
    Model::PictureEncoder::waitForDone();
    auto const* layer = qobject_cast<Model::ReferenceLayer const*>(
        f.scene->layer(f.scene->numLayers() - 1).get());
    QVERIFY(layer);
    auto const* picture =
        static_cast<Model::ImageDrawing const*>(layer->frames().first()->drawing.get());

    // As it is, or as a picture has always been stored.
    QByteArray expected;
    if (keptAsIs) {
        // The kept form: a 32-bit 1, big-endian as QDataStream writes by default, then the file's
        // bytes unchanged, the whole as base64.
        QDataStream out(&expected, QIODevice::WriteOnly);
        out << qint32(1);
        out.writeRawData(bytes.constData(), int(bytes.size()));
        expected = expected.toBase64();
    } else {
        // Otherwise it is what a drawing of the picture as read gives from its stored-text job,
        // run here at once.
        expected = Model::ImageDrawing(Model::PictureFile(path).read()).storedTextJob()();
    }
    QCOMPARE(picture->payload().base64(), expected);
    QString const saved = m_folder.filePath(QStringLiteral("kept.kw"));
    QCOMPARE(Model::SceneWriter(f.scene, nullptr).writeFile(saved), 0);
    // The imported layer's picture is the last image element of the saved scene.
    QCOMPARE(imageTexts(saved).last(), expected);

    // Decoded from what is stored, it shows what was imported.
    Model::PictureCache::setBudget(1);
    QCOMPARE(picture->image().convertToFormat(QImage::Format_ARGB32), decoded.first());
}

void TestImportCommands::cancelWhileReadingAddsNothing()
{
    // The reader reads the first file for as long as it may.
    Model::ImportProcess::setHookForTesting("sleep");
    // Every 20 ms any progress dialog open at the top level is cancelled, so the import is cut off
    // while the reader still sleeps over the first file.
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(widget))
                progress->cancel();
    });
    canceller.start(20);

    CommandScene f;
    int const highest = f.scene->highestUsedLayerNumber();
    int const commands = f.stack->count();
    QStringList const files{writeImage(QStringLiteral("wait_1.png"), Qt::red),
                            writeImage(QStringLiteral("wait_2.png"), Qt::blue)};
    // Built on the stack and never pushed: the whole cancelled import happens in the constructor.
    Commands::ImportNewReferenceLayer command(f.scene, files, nullptr);
    // The hook is cleared at once so later imports read at full speed.
    Model::ImportProcess::setHookForTesting(QByteArray());
    QCOMPARE(command.outcome(), Commands::ImportNewReferenceLayer::Outcome::Cancelled);
    // Obsolete, the command is dropped by an undo stack instead of kept.
    QVERIFY(command.isObsolete());
    // A cancel is no refusal: no file is blamed.
    QVERIFY(command.refusals().isEmpty());
    QCOMPARE(f.scene->numLayers(), 5);
    QCOMPARE(f.scene->highestUsedLayerNumber(), highest);
    // Layers, layer numbers and undo stack are all as they were.
    QCOMPARE(f.stack->count(), commands);
}

void TestImportCommands::picturesOfOtherKindsAreImportedAsQtReadsThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<int>("pictures");
    // A file of the same pictures as Qt reads them; empty for the same file.
    QTest::addColumn<QByteArray>("asQtReads");

    QByteArray const bmp = pictureFile(QImage::Format_RGB32, "BMP");
    QTest::newRow("BMP") << "flat.bmp" << bmp << QByteArray("bmp") << 1 << QByteArray();
    // The bytes, not the name, pick the reader.
    QTest::newRow("BMP named as a PNG") << "flat.png" << bmp << QByteArray("bmp") << 1 << QByteArray();
    QTest::newRow("TIFF") << "alpha.tif" << pictureFile(QImage::Format_ARGB32, "TIFF") << QByteArray("tiff") << 1 << QByteArray();
    QTest::newRow("WebP") << "alpha.webp" << pictureFile(QImage::Format_ARGB32, "WEBP") << QByteArray("webp") << 1 << QByteArray();
    QTest::newRow("PPM") << "flat.ppm" << pictureFile(QImage::Format_RGB32, "PPM") << QByteArray("ppm") << 1 << QByteArray();
    // A TGA starts as an ICO might: taken for one, it was refused as one.
    QTest::newRow("TGA") << "corner.tga" << tga() << QByteArray("tga") << 1 << QByteArray();
    // With no kind in the name the content alone must tell a TGA.
    QTest::newRow("TGA without a name for it") << "corner.bin" << tga() << QByteArray("tga") << 1 << QByteArray();
    // Readers of one picture give it again and again: the file's count holds.
    QImage small(4, 3, QImage::Format_ARGB32);
    small.fill(qRgba(10, 200, 30, 120));
    QImage large(6, 5, QImage::Format_ARGB32);
    large.fill(qRgb(250, 20, 90));
    QTest::newRow("ICO of two pictures") << "two.ico" << ico({small, large}) << QByteArray("ico") << 2 << QByteArray();
    // Qt's reader tells its pages only before it reads the first.
    QTest::newRow("TIFF of three pages") << "pages.tif" << tiff(threePages()) << QByteArray("tiff") << 3 << QByteArray();

    // Whole files as their writers leave them.
    QTest::newRow("BMP in runs, the size of its data wrong") << "runs.bmp" << bmpInRuns() << QByteArray("bmp") << 1
                                                            << QByteArray();
    // Qt reads the plain TGA with its footer; the import must give the same picture from the file
    // in runs without one.
    QTest::newRow("TGA in runs, without the footer") << "runs.tga" << tgaInRuns() << QByteArray("tga") << 1 << tga();
    QTest::newRow("TGA without the footer") << "plain.tga" << tga().chopped(26) << QByteArray("tga") << 1 << tga();
    // greyTga gives the grey file and a colour file of the same picture for Qt to read.
    auto const [grey, colour] = greyTga();
    QTest::newRow("grey TGA in runs") << "grey.tga" << grey << QByteArray("tga") << 1 << colour;
    // Its next directory past the end, where the decoder ends the chain.
    QByteArray onePage = tiff(threePages().first(1));
    // The spot is reckoned for a first directory right after the 8-byte header: 2 bytes of count
    // and ten entries of 12 bytes put the offset of the next directory at 130, written over here.
    qToLittleEndian<quint32>(0x7fffff00, onePage.data() + 8 + 2 + 10 * 12);
    QTest::newRow("TIFF whose next directory lies past its end") << "next.tif" << onePage << QByteArray("tiff") << 1
                                                                << QByteArray();
    QList<QImage> many;
    for (int i = 0; i < 40; ++i) {
        QImage page(3, 2, QImage::Format_ARGB32);
        // Each page a colour of its own, e.g. page 10 is qRgba(60, 195, 7, 200), so pages out of
        // order or repeated would show.
        page.fill(qRgba(i * 6, 255 - i * 6, 7, 200));
        many << page;
    }
    QTest::newRow("TIFF of forty pages") << "forty.tif" << tiff(many) << QByteArray("tiff") << 40 << QByteArray();
}

void TestImportCommands::picturesOfOtherKindsAreImportedAsQtReadsThem()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, kind);
    QFETCH(int, pictures);
    QFETCH(QByteArray, asQtReads);
    // The kinds Qt reads hang on the image plugins installed; without one the row is skipped, not
    // failed.
    if (!QImageReader::supportedImageFormats().contains(kind))
        QSKIP("Qt reads no such pictures here");
    // The reference is read by Qt from a file named for its kind, from asQtReads where a row gives
    // it: the same pictures in a form Qt's reader takes.
    QString const expectedPath = writeFile(QStringLiteral("expected.") + kind, asQtReads.isEmpty() ? bytes : asQtReads);
    QList<QImage> const expected = readByQt(expectedPath, kind);
    QString const path = writeFile(name, bytes);
    QVERIFY(!path.isEmpty());
    // The count the row names must match what Qt reads before the import is judged.
    QCOMPARE(expected.size(), pictures);

    CommandScene f;
    auto* command = new Commands::ImportNewReferenceLayer(f.scene, {path}, nullptr);
    // No refusal at all, not just a picture read.
    QCOMPARE(command->refusals().size(), 0);
    QVERIFY(f.push(command));
    auto const* layer = qobject_cast<Model::ReferenceLayer const*>(
        f.scene->layer(f.scene->numLayers() - 1).get());
    QVERIFY(layer);
    QCOMPARE(shownPictures(*layer), twice(expected));
}

void TestImportCommands::gifFramesAreComposedAsTheGifSays_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("cells"); // "=" before a cell that holds the one before

    enum { R, G, B, W };
    QSize const size(4, 4);
    QRect const whole(0, 0, 4, 4);
    QByteArray const red(16, char(R));
    QByteArray const green(4, char(G));
    // A red picture, a green square inside it disposed of as given, then a
    // blue pixel in the corner.
    auto const square = [&](int disposal, int transparent, int background = B) {
        return gif(size, background,
                   {{1, transparent, whole, red},
                    {disposal, transparent, QRect(1, 1, 2, 2), green},
                    {1, transparent, QRect(0, 0, 1, 1), QByteArray(1, char(B))}});
    };
    // Rows of four letters, top to bottom; '.' is a transparent pixel.
    QStringList const kept{"RRRR RRRR RRRR RRRR", "RRRR RGGR RGGR RRRR", "BRRR RGGR RGGR RRRR"};
    QTest::newRow("unspecified") << square(0, -1) << kept;
    QTest::newRow("kept") << square(1, W) << kept;
    // Disposed to the background, the square is transparent in the third cell, not B.
    QTest::newRow("restored to the background, with transparency")
        << square(2, W) << QStringList{kept[0], kept[1], "BRRR R..R R..R RRRR"};
    // Browsers leave the area transparent, whatever colour the GIF names
    // as its background, and whatever palette the next frame brings.
    QTest::newRow("restored to the background, without transparency")
        << square(2, -1) << QStringList{kept[0], kept[1], "BRRR R..R R..R RRRR"};
    QByteArray const blackButBlue("\0\0\0\0\0\0\0\0\0\0\0\xff", 12);
    // The third frame brings a palette of its own, and its index 3 must show as B in the corner;
    // the cleared square stays transparent.
    QTest::newRow("restored to the background, the next frame with its own palette")
        << gif(size, R, {{1, -1, whole, red}, {2, -1, QRect(1, 1, 2, 2), green},
                         {1, -1, QRect(0, 0, 1, 1), QByteArray(1, '\3'), false, blackButBlue}})
        << QStringList{kept[0], kept[1], "BRRR R..R R..R RRRR"};
    // Only the disposed frame names a transparent index; the square clears all the same.
    QTest::newRow("restored to the background, only that frame with transparency")
        << gif(size, R, {{1, -1, whole, red}, {2, W, QRect(1, 1, 2, 2), green},
                         {1, -1, QRect(0, 0, 1, 1), QByteArray(1, char(B))}})
        << QStringList{kept[0], kept[1], "BRRR R..R R..R RRRR"};
    // Restored to what it covered, the square goes back to red.
    QTest::newRow("restored to what it covered")
        << square(3, W) << QStringList{kept[0], kept[1], "BRRR RRRR RRRR RRRR"};

    // Before its first frame a picture is transparent, whatever its
    // background colour.
    auto const afterFirst = [&](int disposal, int transparent, int background) {
        // The first frame covers all in blue and is disposed of as the row says; the second sees
        // the picture as it was before the first.
        return gif(size, background, {{disposal, transparent, whole, QByteArray(16, char(B))},
                                      {1, transparent, QRect(1, 1, 2, 2), green}});
    };
    QTest::newRow("first frame restored to what it covered, with transparency")
        << afterFirst(3, W, R) << QStringList{"BBBB BBBB BBBB BBBB", ".... .GG. .GG. ...."};
    QTest::newRow("first frame restored to what it covered, a red background")
        << afterFirst(3, -1, R) << QStringList{"BBBB BBBB BBBB BBBB", ".... .GG. .GG. ...."};
    QTest::newRow("first frame restored to the background")
        << afterFirst(2, W, R) << QStringList{"BBBB BBBB BBBB BBBB", ".... .GG. .GG. ...."};
    // One frame of 2 by 2 at (1, 1): everything outside it is transparent, not R.
    QTest::newRow("first frame smaller than the picture")
        << gif(size, R, {{1, W, QRect(1, 1, 2, 2), green}}) << QStringList{".... .GG. .GG. ...."};
    // Interlaced rows of four come in the order 0, 2, 1, 3, so the data's indices 0, 2, 1, 3 give
    // rows R, G, B, W from the top.
    QTest::newRow("interlaced rows")
        << gif(size, R, {{1, -1, whole, QByteArray("\0\0\0\0\2\2\2\2\1\1\1\1\3\3\3\3", 16), true}})
        << QStringList{"RRRR GGGG BBBB WWWW"};
    // A frame of no pixels, one that draws what is there, one that draws
    // and then goes back to what it covered: each is the frame before.
    GifFrame none(1, -1, QRect(0, 0, 0, 0), QByteArray());
    none.data = QByteArray("\2\0", 2);
    // Traced: the empty frames and the red pixel on red repeat the first cell and are holds; the
    // green square is new, then restored, so the red corner drawn next gives kept[0] as an
    // original, the cell before it being different; the blue corner is new, the last empty frame a
    // hold of it.
    QTest::newRow("frames that change nothing")
        << gif(size, R, {{1, -1, whole, red}, none, none, {1, -1, QRect(2, 2, 1, 1), QByteArray(1, char(R))},
                         {3, -1, QRect(1, 1, 2, 2), green}, {1, -1, QRect(0, 0, 1, 1), QByteArray(1, char(R))},
                         {1, -1, QRect(3, 3, 1, 1), QByteArray(1, char(B))}, none})
        << QStringList{kept[0], "= " + kept[0], "= " + kept[0], "= " + kept[0], kept[1], kept[0],
                       "RRRR RRRR RRRR RRRB", "= RRRR RRRR RRRR RRRB"};

    // A header that gives no size: the picture is as large as the frames
    // reach, each of them whole.
    QTest::newRow("no size in the header")
        << gif(QSize(0, 0), R, {{1, -1, QRect(0, 0, 2, 2), QByteArray(4, char(R))},
                                {1, -1, QRect(2, 1, 2, 2), green},
                                {1, -1, QRect(0, 2, 1, 1), QByteArray(1, char(B))}})
        << QStringList{"RR.. RR.. ....", "RR.. RRGG ..GG", "RR.. RRGG B.GG"};
}

void TestImportCommands::gifFramesAreComposedAsTheGifSays()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, cells);

    QString const path = m_folder.filePath(QStringLiteral("moving.gif"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A short write would leave a cut GIF, so the count written is checked.
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    CommandScene f;
    auto* command = new Commands::ImportNewReferenceLayer(f.scene, {path}, nullptr);
    QVERIFY(command->refusals().isEmpty());
    QVERIFY(f.push(command));
    auto const* layer = qobject_cast<Model::ReferenceLayer const*>(
        f.scene->layer(f.scene->numLayers() - 1).get());
    QVERIFY(layer);
    QStringList pictures;
    // A hold must share the very drawing of the cell before, not an equal picture, so the pointers
    // are compared.
    std::shared_ptr<Model::Drawing> before;
    for (auto const& cell : layer->frames()) {
        QString const shown = letters(static_cast<Model::ImageDrawing const*>(cell->drawing.get())->image());
        if (cell->kind == Model::LayerItem::Hold) {
            QCOMPARE(cell->drawing, before);
            pictures << "= " + shown;
        } else {
            // Any kind but an original or a hold fails here.
            QCOMPARE(cell->kind, Model::LayerItem::Original);
            pictures << shown;
        }
        before = cell->drawing;
    }
    QCOMPARE(pictures, cells);
}

void TestImportCommands::soundFileBecomesTheSound_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // The samples are the file's own bytes, which the sound shares.
    QTest::addColumn<bool>("samplesInFile");

    QByteArray const wav = SoundFixtures::toneWav(0.5);
    // false: the decoded samples must not lie inside the file's bytes.
    QTest::newRow("wav") << QStringLiteral("tone.wav") << wav << false;
    // Each sample is the frame times the channel plus one, e.g. frame 100 of the second channel
    // gives 200, so swapped channels or frames would show.
    QByteArray const plain = SoundFixtures::wav16(8000, 2, 4000, [](int frame, int channel) {
        return qint16(frame * (channel + 1));
    });
    // true: the samples must lie within the file's bytes, shared with them.
    QTest::newRow("wav of 16-bit stereo") << QStringLiteral("plain.wav") << plain << true;
    QString error;
    QByteArray const mp3 = SoundFixtures::encode(wav, QDir(m_folder.path()),
                                                 QStringLiteral("tone.mp3"),
                                                 {"-c:a", "libmp3lame", "-b:a", "64k"}, &error);
    // A failed encode fails the data function and so the test, rather than leaving a row without
    // an MP3.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTest::newRow("mp3") << QStringLiteral("tone.mp3") << mp3 << false;

    // What taggers and writers leave after the last frame is no damage.
    QByteArray item("\4\0\0\0\0\0\0\0Artist\0Anon", 19);
    auto const apeHeader = [&item](quint32 flags) {
        QByteArray field("APETAGEX", 8);
        // The second word is the tag's size, its items and this 32-byte field, 19 + 32 = 51; then
        // one item and the flags, and 8 zero bytes end the field.
        for (quint32 value : {2000u, quint32(item.size() + 32), 1u, flags}) {
            char word[4];
            qToLittleEndian(value, word);
            field.append(word, 4);
        }
        return field.append(QByteArray(8, '\0'));
    };
    // The flags alone tell the header before the item from the footer after it.
    QByteArray const ape = apeHeader(0xa0000000) + item + apeHeader(0x80000000);
    QByteArray const id3v1 = QByteArray("TAG") + QByteArray("Tone").leftJustified(30, '\0')
                             + QByteArray(90, '\0') + QByteArray("2020") + QByteArray(30, '\0') + QByteArray(1, '\x0c');
    QTest::newRow("mp3 with an APEv2 tag before its ID3v1 tag")
        << QStringLiteral("tagged.mp3") << mp3 + ape + id3v1 << false;
    // 3000 zero bytes after the last frame must not be taken for a damaged frame.
    QTest::newRow("mp3 with zeros after its last frame")
        << QStringLiteral("padded.mp3") << mp3 + QByteArray(3000, '\0') << false;
}

void TestImportCommands::soundFileBecomesTheSound()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, samplesInFile);

    // Written here by name, so the layer's original bytes can be compared with the very bytes
    // given.
    QString const path = m_folder.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    CommandScene f;
    auto* command = new Commands::ImportNewAudioLayer(f.scene, path, nullptr);
    QCOMPARE(command->text(), QStringLiteral("Import Audio"));
    QVERIFY(f.push(command));
    auto const* sound = qobject_cast<Model::AudioLayer const*>(
        f.scene->layer(f.scene->audioLayerIdx()).get());
    // A new AudioLayer takes the place of the scene's first sound.
    QVERIFY(sound && sound != f.sound.get());
    // The file's bytes are kept whole in the layer.
    QCOMPARE(sound->originalAudioData(), bytes);
    // The sound the reader decoded is the one the bytes give here.
    Model::AudioLayer here;
    QVERIFY(here.setOriginalAudioData(bytes));
    QCOMPARE(sound->audioFormat(), here.audioFormat());
    QVERIFY(sound->audioData() == here.audioData());
    // An offset not below 0 puts the samples within the file's bytes; the row says whether they
    // must be.
    QCOMPARE(Model::SharedBytes::offsetIn(sound->audioData(), sound->originalAudioData()) >= 0, samplesInFile);
    QVERIFY(f.scene->isAudioAvailable());
    f.undo();
    // Undo brings back the scene's first sound; redo the imported layer, the same object.
    QCOMPARE(f.scene->layer(f.scene->audioLayerIdx()).get(), f.sound.get());
    f.redo();
    QCOMPARE(f.scene->layer(f.scene->audioLayerIdx()).get(), sound);
}

void TestImportCommands::unreadableSoundAddsNothing()
{
    CommandScene f;
    QString const path = m_folder.filePath(QStringLiteral("noise.wav"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Starts as a WAV does and holds nothing more.
    file.write("RIFF but nothing after it");
    file.close();
    auto* command = new Commands::ImportNewAudioLayer(f.scene, path, nullptr);
    QCOMPARE(command->outcome(), Commands::ImportNewAudioLayer::Outcome::NothingRead);
    QVERIFY(!f.push(command));
    // An empty path is refused too.
    QVERIFY(!f.push(new Commands::ImportNewAudioLayer(f.scene, QString(), nullptr)));
    // The scene's sound is still the one it began with.
    QCOMPARE(f.scene->layer(f.scene->audioLayerIdx()).get(), f.sound.get());
}

QUILLMERE_TEST_MAIN(TestImportCommands)

#include "tst_importcommands.moc"
