// Drawings and pictures kept as the payloads they were read in: what the
// caches give back is what a full decode gives, a save copies what did not
// change byte for byte, damage anywhere in a file is still refused when it is
// opened, and a save that is cancelled leaves the earlier file.
#include "TestSupport.h"

#include "FramePicture.h"
#include "SceneReaderFixtures.h"

#include "commands/ClearDrawingMakingBlank.h"
#include "commands/DiscardLayer.h"
#include "drawings/CoverageCache.h"
#include "files/DocumentPieces.h"
#include "files/DocumentStore.h"
#include "files/PayloadIndex.h"
#include "files/OpenChecks.h"
#include "drawings/StoredStrokes.h"
#include "images/PictureCache.h"
#include "models/SceneModel.h"
#include "scene/KWScene.h"
#include "rendering/OffscreenRenderer.h"
#include "tools/PenTool.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <QUndoStack>

#include <algorithm>
#include <optional>
#include <set>
#include <thread>

using namespace SceneFiles;

namespace {

bool writeTo(QString const& path, QByteArray const& bytes)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

QByteArray contentOf(QString const& path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Opens a file as the program does: mapped, in text mode.
int readFile(Model::Scene* scene, QString const& path, QString* error = nullptr,
             std::function<void()> showEarly = {})
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    Model::SceneReader reader(scene, nullptr);
    if (showEarly)
        reader.setShowEarly(std::move(showEarly));
    int result = reader.read(&file);
    if (error)
        *error = reader.errorString();
    // A scene shown early is refused, or not, once the rest is checked.
    if (std::unique_ptr<Model::OpenChecks> const checks = reader.remainingChecks()) {
        QEventLoop loop;
        QObject::connect(checks.get(), &Model::OpenChecks::finished, &loop, &QEventLoop::quit);
        if (!checks->isFinished())
            loop.exec();
        result = checks->result();
        if (error && result == 1)
            *error = checks->errorString();
    }
    return result;
}

// The texts of a document's payload elements, in document order.
QStringList payloadTexts(QByteArray const& document)
{
    static QRegularExpression const payload(QStringLiteral("<(strokes|image|originalAudioData)>([^<]*)</"));
    QStringList texts;
    for (QRegularExpressionMatch const& match : payload.globalMatch(QString::fromUtf8(document)))
        texts << match.captured(2);
    return texts;
}

// A document without the list of its payloads that follows it.
QByteArray withoutIndex(QByteArray const& document)
{
    qsizetype const index = document.lastIndexOf("<!--payloads ");
    return index < 0 ? document : document.left(index);
}

// The document with the numbers of the list of its payloads changed by edit;
// the last number, where it stands itself, stays true.
QByteArray withIndexEdited(QByteArray const& document, std::function<void(QList<QByteArray>*)> const& edit)
{
    qsizetype const index = document.lastIndexOf("<!--payloads ");
    qsizetype const end = document.lastIndexOf("-->");
    QList<QByteArray> numbers = document.mid(index + 13, end - index - 13).split(' ');
    numbers.removeLast();
    edit(&numbers);
    QByteArray const list = "<!--payloads " + numbers.join(' ') + ' ';
    return document.left(index) + list + QByteArray::number(list.size()) + document.mid(end);
}

// The document with its second drawing wrapped so that a list of payloads
// can hide it: `open` ends in a payload's start tag and `close` starts with
// its end tag, `reopen` and `shut` go right around the drawing. The list
// names one payload from the one tag to the other in place of the
// drawing's own: a reader believing it reads open, a marker and close, and
// never the drawing.
QByteArray withDrawingListedAway(QByteArray const& document, QByteArray const& open, QByteArray const& reopen,
                                 QByteArray const& shut, QByteArray const& close)
{
    QByteArray body = withoutIndex(document);
    qsizetype const drawing = body.indexOf("<drawing", body.indexOf("<drawing") + 1);
    qsizetype const drawingEnd = body.indexOf("</drawing>", drawing) + 10;
    body.insert(drawingEnd, shut + close);
    body.insert(drawing, open + reopen);
    qsizetype const begin = drawing + open.size();
    qsizetype const end = drawingEnd + open.size() + reopen.size() + shut.size();

    static QRegularExpression const payload(QStringLiteral("<(strokes|image|originalAudioData)>([^<]*)</"));
    std::vector<Model::PayloadIndex::Range> ranges{{begin, end - begin}};
    for (QRegularExpressionMatch const& match : payload.globalMatch(QString::fromLatin1(body))) {
        if (match.capturedStart(2) < begin || match.capturedStart(2) > end)
            ranges.push_back({match.capturedStart(2), match.capturedLength(2)});
    }
    std::sort(ranges.begin(), ranges.end(), [](auto const& a, auto const& b) { return a.begin < b.begin; });
    return body + Model::PayloadIndex::comment(ranges);
}

// The versions of a file this process maps (one per file the name stood
// for), and how many of them were deleted or replaced since.
struct Mapped
{
    int versions = 0;
    int deleted = 0;
};

Mapped mappedVersionsOf(QString const& path)
{
    QByteArray const name = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return Mapped{-1, -1};
    std::set<QByteArray> versions;
    std::set<QByteArray> deleted;
    // address perms offset device inode path
    for (QByteArray const& line : maps.readAll().split('\n')) {
        QList<QByteArray> const fields = line.simplified().split(' ');
        if (fields.size() < 6)
            continue;
        QByteArray const file = fields.mid(5).join(' ');
        if (file != name && file != name + " (deleted)")
            continue;
        versions.insert(fields[4]);
        if (file != name)
            deleted.insert(fields[4]);
    }
    return Mapped{int(versions.size()), int(deleted.size())};
}

// The process's own anonymous memory (RssAnon).
qint64 anonymousKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray const& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).simplified().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Every frame of a scene's range as the scene draws it.
QList<QImage> frames(Model::Scene* scene)
{
    QList<QImage> pictures;
    for (int frame = 1; frame <= scene->maximumFrameNumber(); ++frame) {
        scene->setActiveFrameAndLayer(frame, 0, Model::Scene::KeepWithinDrawnFrames);
        pictures << TestSupport::framePicture(scene);
    }
    return pictures;
}

} // namespace

class TestStoredPayloads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void cachesGiveWhatAFullDecodeGives();
    void anUnchangedSceneSavesByteForByte();
    void anEditedDrawingIsSavedAndTheRestCopied();
    void aSavedSceneReadsFromTheFileWritten();
    void aDamagedPayloadAnywhereIsRefused_data();
    void aDamagedPayloadAnywhereIsRefused();
    void aSavedSceneShowsBeforeItsPayloadsAreRead();
    void aListOfPayloadsThatDoesNotHoldIsNotBelieved_data();
    void aListOfPayloadsThatDoesNotHoldIsNotBelieved();
    void aCancelledSaveLeavesTheEarlierFile();
    void aPictureHeldByUndoLeavesOneFileMappedAcrossSaves();
    void aSaveAddsNoMemoryForWhatUndoHolds();
    void anEncoderOutOfMemoryFailsTheWrite();

private:
    // The rich scene saved in the folder: the file's path, or empty.
    QString saveRichScene(QTemporaryDir const& folder);

    QObject m_toolOwner;
    Model::PenTool* m_pen = nullptr;
    // The caches' shares of the program's budget, given back after a test.
    qint64 m_pictureBudget = 0;
    qint64 m_coverageBudget = 0;
};

void TestStoredPayloads::initTestCase()
{
    QVERIFY(Model::OffscreenRenderer::instance()->initialize(QSize(160, 120)));
    m_pen = new Model::PenTool(Model::Tool::Marker, &m_toolOwner);
    m_pen->setSizeRangePercent(3.0, 6.0);
    m_pictureBudget = Model::PictureCache::budget();
    m_coverageBudget = Model::CoverageCache::budget();
}

QString TestStoredPayloads::saveRichScene(QTemporaryDir const& folder)
{
    RichScene rich(m_pen);
    QString const path = folder.filePath(QStringLiteral("rich.kw"));
    return Model::SceneWriter(&rich.scene, nullptr).writeFile(path) == 0 ? path : QString();
}

void TestStoredPayloads::cleanup()
{
    Model::PictureCache::setBudget(m_pictureBudget);
    Model::CoverageCache::setBudget(m_coverageBudget);
}

void TestStoredPayloads::cachesGiveWhatAFullDecodeGives()
{
    RichScene rich(m_pen);
    QTemporaryDir folder;
    QString const path = folder.filePath(QStringLiteral("rich.kw"));
    QCOMPARE(Model::SceneWriter(&rich.scene, nullptr).writeFile(path), 0);

    Model::Scene stored;
    QCOMPARE(readFile(&stored, path), 0);
    // Nothing was decoded to be kept: the drawings hold their payloads.
    auto* const ink = qobject_cast<Model::StrokeLayer*>(stored.layer(0).get());
    auto* const photos = qobject_cast<Model::ReferenceLayer*>(stored.layer(2).get());
    QVERIFY(ink && photos);
    QVERIFY(ink->strokeDrawing(0)->stored());
    QVERIFY(!photos->imageDrawing(0)->payload().isNull());

    // The scene drawn in memory is the full decode of what the file holds.
    QList<QImage> const expected = frames(&rich.scene);
    QVERIFY(expected.size() >= 6);
    QCOMPARE(frames(&stored), expected);
    // Nothing kept: every frame decodes its drawings and pictures again.
    Model::PictureCache::setBudget(1);
    Model::CoverageCache::setBudget(1);
    QCOMPARE(frames(&stored), expected);
    QCOMPARE(Model::PictureCache::heldBytes(), 0);
    QCOMPARE(Model::CoverageCache::heldBytes(), 0);
    Model::PictureCache::setBudget(m_pictureBudget);
    Model::CoverageCache::setBudget(m_coverageBudget);
    QCOMPARE(frames(&stored), expected);

    // The sources give the same, read on other threads at once.
    QList<QImage> coverages;
    QList<Model::CoverageSource> sources;
    for (int cell = 0; cell < ink->length(); ++cell) {
        sources << ink->strokeDrawing(cell)->coverageSource();
        auto const* original = rich.ink->strokeDrawing(cell);
        coverages << (original->hasCoverage() ? original->buffer() : QImage());
    }
    Model::PictureSource const picture = photos->imageDrawing(0)->pictureSource();
    QImage const originalPicture = rich.photos->imageDrawing(0)->image();
    Model::PictureCache::setBudget(1);
    Model::CoverageCache::setBudget(1);
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int round = 0; round < 3; ++round) {
                for (int i = 0; i < sources.size(); ++i) {
                    QImage const got = sources[i].coverage(QRect(QPoint(0, 0), sources[i].size()));
                    if (got != coverages[i])
                        ++wrong;
                }
                if (picture.picture() != originalPicture)
                    ++wrong;
            }
        });
    for (std::thread& reader : readers)
        reader.join();
    QCOMPARE(wrong.load(), 0);
}

void TestStoredPayloads::anUnchangedSceneSavesByteForByte()
{
    // A picture encoded otherwise than the program encodes it (the most
    // compression, a palette): taken apart and encoded again, it would come
    // out as other bytes.
    QImage palette(40, 30, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(200, 10, 10), qRgb(10, 200, 10), qRgb(10, 10, 200)});
    for (int y = 0; y < palette.height(); ++y)
        for (int x = 0; x < palette.width(); ++x)
            palette.setPixel(x, y, uint((x / 7 + y / 5) % 3));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setCompression(9);
        QVERIFY(writer.write(palette));
    }
    RichScene rich(m_pen);
    QTemporaryDir folder;
    QString const first = folder.filePath(QStringLiteral("first.kw"));
    QCOMPARE(Model::SceneWriter(&rich.scene, nullptr).writeFile(first), 0);
    QByteArray document = contentOf(first);
    QString const ownText = payloadTexts(document).at(5); // the Photos layer's first picture
    QByteArray const foreign = (QByteArray("\0\0\0\1", 4) + png).toBase64();
    document.replace(ownText.toLatin1(), foreign);
    QVERIFY(writeTo(first, document));

    Model::Scene opened;
    QCOMPARE(readFile(&opened, first), 0);
    QString const second = folder.filePath(QStringLiteral("second.kw"));
    QCOMPARE(Model::SceneWriter(&opened, nullptr).writeFile(second), 0);
    QByteArray const saved = contentOf(second);
    QCOMPARE(payloadTexts(saved), payloadTexts(document));
    QVERIFY(payloadTexts(saved).contains(QString::fromLatin1(foreign)));
    // The list of payloads changed with the foreign picture's length.
    QVERIFY(withoutIndex(saved) == withoutIndex(document));

    // Saved over the file it was read from, which it still reads from.
    QCOMPARE(Model::SceneWriter(&opened, nullptr).writeFile(first), 0);
    QVERIFY(contentOf(first) == saved);
    Model::Scene again;
    QCOMPARE(readFile(&again, first), 0);
    QCOMPARE(describe(again), describe(opened));
    QCOMPARE(frames(&again), frames(&opened));
}

void TestStoredPayloads::anEditedDrawingIsSavedAndTheRestCopied()
{
    QTemporaryDir folder;
    QString const path = saveRichScene(folder);
    QVERIFY(!path.isEmpty());
    QByteArray const before = contentOf(path);

    Model::Scene opened;
    QCOMPARE(readFile(&opened, path), 0);
    auto* const ink = qobject_cast<Model::StrokeLayer*>(opened.layer(0).get());
    QVERIFY(ink->appendStroke(1, stroke(m_pen, opened.frameSize(), {30, 90}, {120, 20})));
    QVERIFY(!ink->strokeDrawing(0)->stored());
    QVERIFY(ink->strokeDrawing(2)->stored());
    QString const edited = folder.filePath(QStringLiteral("edited.kw"));
    QCOMPARE(Model::SceneWriter(&opened, nullptr).writeFile(edited), 0);

    QStringList const was = payloadTexts(before);
    QStringList const now = payloadTexts(contentOf(edited));
    QCOMPARE(now.size(), was.size());
    int changed = 0;
    for (int i = 0; i < was.size(); ++i)
        changed += was[i] != now[i] ? 1 : 0;
    QCOMPARE(changed, 1);
    QVERIFY(now.first() != was.first());

    Model::Scene again;
    QCOMPARE(readFile(&again, edited), 0);
    QCOMPARE(describe(again), describe(opened));
    QCOMPARE(frames(&again), frames(&opened));
}

void TestStoredPayloads::aSavedSceneReadsFromTheFileWritten()
{
    QTemporaryDir folder;
    QString const path = saveRichScene(folder);
    QVERIFY(!path.isEmpty());

    Model::Scene opened;
    QCOMPARE(readFile(&opened, path), 0);
    auto* const ink = qobject_cast<Model::StrokeLayer*>(opened.layer(0).get());
    QVERIFY(ink->appendStroke(1, stroke(m_pen, opened.frameSize(), {30, 90}, {120, 20})));
    QList<QImage> const edited = frames(&opened);
    QVERIFY(!ink->strokeDrawing(0)->stored());
    // Saved over the file it was read from: the edited drawing, and all the
    // others, now read from the new file.
    Model::SceneWriter writer(&opened, nullptr);
    writer.followSavedFile();
    QCOMPARE(writer.writeFile(path), 0);
    QVERIFY(ink->strokeDrawing(0)->stored());
    QByteArray const saved = contentOf(path);
    QCOMPARE(frames(&opened), edited);
    // An edit after the save reads its strokes from there.
    int const strokes = ink->strokeDrawing(0)->numTotalStrokes();
    QVERIFY(ink->removeLastStroke(1));
    QCOMPARE(ink->strokeDrawing(0)->numTotalStrokes(), strokes - 1);

    QString const again = folder.filePath(QStringLiteral("again.kw"));
    QCOMPARE(Model::SceneWriter(&opened, nullptr).writeFile(again), 0);
    QStringList const before = payloadTexts(saved);
    QStringList const after = payloadTexts(contentOf(again));
    QCOMPARE(after.size(), before.size());
    // Only the drawing edited since is encoded again.
    int differ = 0;
    for (int i = 0; i < before.size(); ++i)
        differ += before[i] != after[i] ? 1 : 0;
    QVERIFY(differ <= 1);
}

void TestStoredPayloads::aDamagedPayloadAnywhereIsRefused_data()
{
    QTest::addColumn<int>("damaged"); // the cell of the long layer
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("message");

    QTest::newRow("the first frame's drawing") << 0 << false << QStringLiteral("Damaged strokes data");
    QTest::newRow("a drawing in the middle") << 20 << false << QStringLiteral("Damaged strokes data");
    QTest::newRow("the last drawing") << 39 << false << QStringLiteral("Damaged strokes data");
    QTest::newRow("a later drawing that is no base64")
        << 30 << false << QStringLiteral("Invalid base64 data in strokes");
    QTest::newRow("a later picture") << 25 << true << QStringLiteral("Damaged image data");
}

void TestStoredPayloads::aDamagedPayloadAnywhereIsRefused()
{
    QFETCH(int, damaged);
    QFETCH(bool, picture);
    QFETCH(QString, message);

    // A layer of 40 drawings and one of 40 pictures, one of them damaged.
    QByteArray const good = noiseStrokes(2, 7).toBase64();
    QByteArray const photo = streamedPng(QSize(64, 48), true).toBase64();
    QString strokes;
    QString pictures;
    for (int i = 0; i < 40; ++i) {
        QByteArray text = good;
        QByteArray image = photo;
        if (i == damaged && !picture)
            text = message.startsWith(QLatin1String("Invalid")) ? text.left(text.size() - 3) + "=A="
                                                                : text.left(text.size() / 2);
        if (i == damaged && picture)
            image = photo.left(photo.size() - 40);
        strokes += QStringLiteral("<drawing type=\"original\"><strokes>%1</strokes></drawing>\n")
                       .arg(QString::fromLatin1(text));
        pictures += QStringLiteral("<drawing type=\"original\"><image>%1</image></drawing>\n")
                        .arg(QString::fromLatin1(image));
    }
    QByteArray const data = document(QString(), strokeLayer(QStringLiteral("L"), 0, strokes)
                                                     + QStringLiteral("<layer type=\"reference\" visible=\"yes\">%1</layer>")
                                                           .arg(pictures));
    QTemporaryDir folder;
    QString const path = folder.filePath(QStringLiteral("damaged.kw"));
    QVERIFY(writeTo(path, data));

    Model::Scene scene;
    QString error;
    int shown = 0;
    qint64 const decodes = Model::PictureCache::decodes();
    qint64 const held = Model::PictureCache::heldBytes();
    QCOMPARE(readFile(&scene, path, &error, [&] { ++shown; }), 1);
    QVERIFY2(error.startsWith(message + QLatin1Char('\n')), qPrintable(error));
    // Shown before the end only when the frame it opens at reads.
    QCOMPARE(shown, damaged == 0 ? 0 : 1);
    // The checks verify the pictures' bytes and decode none of them, not
    // even that of the frame shown: no screen asked for it here.
    QCOMPARE(Model::PictureCache::decodes() - decodes, 0);
    QCOMPARE(Model::PictureCache::heldBytes(), held);
}

void TestStoredPayloads::aSavedSceneShowsBeforeItsPayloadsAreRead()
{
    // A drawing the frame the scene opens at does not show, filled with a
    // byte no XML document holds: a reader that read it before showing the
    // scene would stop there.
    QTemporaryDir folder;
    QString const path = saveRichScene(folder);
    QVERIFY(!path.isEmpty());
    QByteArray document = contentOf(path);
    QByteArray const inkB = payloadTexts(document).at(1).toLatin1();
    QCOMPARE(document.count(inkB), 1);
    document.replace(inkB, QByteArray(inkB.size(), '\0'));
    QVERIFY(writeTo(path, document));

    Model::Scene scene;
    QString error;
    int shown = 0;
    QCOMPARE(readFile(&scene, path, &error, [&] { ++shown; }), 1);
    QCOMPARE(shown, 1);
    QVERIFY2(error.startsWith(QStringLiteral("Invalid base64 data in strokes\n")), qPrintable(error));
}

void TestStoredPayloads::aListOfPayloadsThatDoesNotHoldIsNotBelieved_data()
{
    using Edit = std::function<QByteArray(QByteArray const&)>;
    using Numbers = std::function<void(QList<QByteArray>*)>;
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("refusal"); // empty: the scene reads whole

    auto const numbers = [](Numbers const& change) {
        return Edit([change](QByteArray const& document) { return withIndexEdited(document, change); });
    };
    // Numbers: the count, then the markup before each payload and its length.
    QTest::newRow("a payload placed a byte late")
        << numbers([](QList<QByteArray>* n) { (*n)[1] = QByteArray::number((*n)[1].toLongLong() + 1); })
        << QString();
    QTest::newRow("more payloads counted than listed")
        << numbers([](QList<QByteArray>* n) { (*n)[0] = QByteArray::number((*n)[0].toLongLong() + 1); })
        << QString();
    QTest::newRow("a number longer than any file")
        << numbers([](QList<QByteArray>* n) { (*n)[2] = "1" + QByteArray(18, '0'); }) << QString();
    QTest::newRow("words for numbers") << numbers([](QList<QByteArray>* n) { (*n)[3] = "many"; })
                                       << QString();
    QTest::newRow("another comment ends the file")
        << numbers([](QList<QByteArray>* n) { *n = {"were", "moved"}; }) << QString();
    QTest::newRow("the comment's place told wrong") << Edit([](QByteArray const& document) {
        qsizetype const end = document.lastIndexOf("-->");
        qsizetype const place = document.lastIndexOf(' ', end) + 1;
        return document.left(place) + QByteArray::number(document.mid(place, end - place).toLongLong() + 1)
               + document.mid(end);
    }) << QString();
    // The tags between two drawings taken for text: only the check of the
    // payloads can tell, and it refuses them.
    QTest::newRow("two payloads as one, tags and all")
        << numbers([](QList<QByteArray>* n) {
               qint64 const joined = (*n)[2].toLongLong() + (*n)[3].toLongLong() + (*n)[4].toLongLong();
               (*n)[0] = QByteArray::number((*n)[0].toLongLong() - 1);
               (*n)[2] = QByteArray::number(joined);
               n->removeAt(3);
               n->removeAt(3);
           })
        << QStringLiteral("Invalid base64 data in strokes");
    // A payload listed from tags the markup does not read as a payload
    // element to others as far: the drawing between them is read all the
    // same.
    auto const listedAway = [](char const* open, char const* reopen, char const* shut, char const* close) {
        return Edit([=](QByteArray const& document) {
            return withDrawingListedAway(document, open, reopen, shut, close);
        });
    };
    QTest::newRow("range inside comments") << listedAway("<!--<strokes>", "-->", "<!--", "</strokes>-->")
                                           << QString();
    QTest::newRow("range inside CDATA sections")
        << listedAway("<![CDATA[<strokes>", "]]>", "<![CDATA[", "</strokes>]]>") << QString();
    QTest::newRow("range inside processing instructions")
        << listedAway("<?note <strokes>", "?>", "<?note ", "</strokes>?>") << QString();
    QTest::newRow("range inside elements the reader skips")
        << listedAway("<note><strokes>", "</strokes></note>", "<note><strokes>", "</strokes></note>")
        << QString();
}

void TestStoredPayloads::aListOfPayloadsThatDoesNotHoldIsNotBelieved()
{
    using Edit = std::function<QByteArray(QByteArray const&)>;
    QFETCH(Edit, edit);
    QFETCH(QString, refusal);

    QTemporaryDir folder;
    QString const path = saveRichScene(folder);
    QVERIFY(!path.isEmpty());
    Model::Scene whole;
    QCOMPARE(readFile(&whole, path), 0);
    QString const edited = folder.filePath(QStringLiteral("edited.kw"));
    QVERIFY(writeTo(edited, edit(contentOf(path))));

    Model::Scene scene;
    QString error;
    QCOMPARE(readFile(&scene, edited, &error), refusal.isEmpty() ? 0 : 1);
    if (refusal.isEmpty()) {
        QCOMPARE(describe(scene), describe(whole));
        QCOMPARE(frames(&scene), frames(&whole));
    } else {
        QVERIFY2(error.startsWith(refusal + QLatin1Char('\n')), qPrintable(error));
    }
}

void TestStoredPayloads::aCancelledSaveLeavesTheEarlierFile()
{
    // New pictures, encoded as the save goes: long enough to be cancelled.
    Model::Scene scene;
    scene.setFrameSize(QSize(1024, 768), KW::FitMode::FitModeIgnore, nullptr);
    auto layer = std::make_shared<Model::ReferenceLayer>(scene.frameSize(), nullptr);
    layer->frames().clear();
    QRandomGenerator random(5);
    for (int i = 0; i < 16; ++i) {
        QImage noise(1024, 768, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, random.generate());
        layer->frames() << original(std::make_shared<Model::ImageDrawing>(noise));
    }
    scene.addLayer(layer, 0);
    QTemporaryDir folder;
    QString const path = folder.filePath(QStringLiteral("kept.kw"));
    QByteArray const earlier("the earlier file");
    QVERIFY(writeTo(path, earlier));

    Model::SceneWriter writer(&scene, nullptr);
    // Cancelled once the writing runs, from the event loop it waits in.
    QTimer::singleShot(0, writer.progressDialog(), &QProgressDialog::cancel);
    QCOMPARE(writer.writeFile(path), 2);
    QCOMPARE(contentOf(path), earlier);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.kw")});
}

// A save that replaced the file the scene was read from moved the scene's
// own drawings to the new file, but a drawing the undo stack kept went on
// referring to the file replaced: every Ctrl+S kept one more deleted
// version of a large scene open, invisible to du, until the program quit.
void TestStoredPayloads::aPictureHeldByUndoLeavesOneFileMappedAcrossSaves()
{
    QString pictures;
    for (quint32 seed : {1u, 2u}) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << TestSupport::noise(QSize(64, 48), seed);
        pictures += QStringLiteral("<drawing type=\"original\"><image>%1</image></drawing>\n")
                        .arg(QString::fromLatin1(bytes.toBase64()));
    }
    QTemporaryDir folder;
    QString const path = folder.filePath(QStringLiteral("held.kw"));
    QVERIFY(writeTo(path, document(QString(), QStringLiteral("<layer type=\"reference\" visible=\"yes\">%1</layer>")
                                                  .arg(pictures))));
    Model::KWScene bundle;
    Model::Scene* const scene = bundle.scene();
    QCOMPARE(readFile(scene, path), 0);
    auto* const layer = qobject_cast<Model::ReferenceLayer*>(scene->layer(0).get());
    QImage const picture = layer->imageDrawing(1)->image();
    QVERIFY(!picture.isNull());
    scene->undoStack()->push(new Commands::ClearDrawingMakingBlank(&bundle, bundle.sceneModel()->index(1, 0)));
    QVERIFY(layer->imageDrawing(1)->image().isNull());

    for (int save = 1; save <= 2; ++save) {
        Model::SceneWriter writer(scene, nullptr);
        writer.followSavedFile();
        QCOMPARE(writer.writeFile(path), 0);
        // The file replaced is let go on a thread of its own.
        Mapped mapped = mappedVersionsOf(path);
        QTRY_VERIFY_WITH_TIMEOUT((mapped = mappedVersionsOf(path)).deleted == 0, 30000);
        QVERIFY2(mapped.versions == 1 && mapped.deleted == 0,
                 qPrintable(QStringLiteral("save %1: %2 versions mapped, %3 deleted")
                                .arg(save)
                                .arg(mapped.versions)
                                .arg(mapped.deleted)));
    }
    // The picture the undo stack keeps is whole.
    scene->undoStack()->undo();
    QCOMPARE(layer->imageDrawing(1)->image(), picture);
}

// The pictures of a discarded layer, held by the undo stack alone, were read
// into memory by the save that let go of the file they lay in: a layer of
// gigabytes cost gigabytes at a Ctrl+S. A save adds the same little memory
// now, whatever the layer holds.
void TestStoredPayloads::aSaveAddsNoMemoryForWhatUndoHolds()
{
    QByteArray picture;
    {
        QDataStream out(&picture, QIODevice::WriteOnly);
        out << TestSupport::noise(QSize(512, 512), 5u);
    }
    QString const cell = QStringLiteral("<drawing type=\"original\"><image>%1</image></drawing>\n")
                             .arg(QString::fromLatin1(picture.toBase64()));
    // Megabytes of anonymous memory the save after the discard adds; none
    // when something failed.
    auto const added = [&cell](int pictures) -> std::optional<double> {
        QTemporaryDir folder;
        QString const path = folder.filePath(QStringLiteral("held.kw"));
        if (!writeTo(path, document(QString(), QStringLiteral("<layer type=\"stroke\"></layer>"
                                                              "<layer type=\"reference\" visible=\"yes\">%1</layer>")
                                                   .arg(cell.repeated(pictures)))))
            return std::nullopt;
        Model::KWScene bundle;
        Model::Scene* const scene = bundle.scene();
        if (readFile(scene, path) != 0)
            return std::nullopt;
        scene->undoStack()->push(new Commands::DiscardLayer(scene, 1));
        qint64 const before = anonymousKilobytes();
        Model::SceneWriter writer(scene, nullptr);
        writer.followSavedFile();
        if (writer.writeFile(path) != 0)
            return std::nullopt;
        double const megabytes = (anonymousKilobytes() - before) / 1024.0;
        // What the undo stack holds is whole.
        scene->undoStack()->undo();
        auto const* layer = qobject_cast<Model::ReferenceLayer*>(scene->layer(1).get());
        auto const* last = layer && layer->frames().size() == pictures
                               ? dynamic_cast<Model::ImageDrawing const*>(layer->frames().last()->drawing.get())
                               : nullptr;
        return last && last->image().size() == QSize(512, 512) ? std::optional<double>(megabytes) : std::nullopt;
    };
    std::optional<double> const few = added(4);
    std::optional<double> const many = added(96);
    QVERIFY(few && many);
    // 96 pictures are 130 MB of text.
    QVERIFY2(*many - *few < 24, qPrintable(QStringLiteral("4 pictures: %1 MB, 96: %2 MB").arg(*few).arg(*many)));
}

// A payload that cannot be encoded for want of memory fails the save with
// that reason: it was taken for a write that failed without one, and on the
// save's writer thread it would have ended the program.
void TestStoredPayloads::anEncoderOutOfMemoryFailsTheWrite()
{
    Model::DocumentPieces pieces;
    pieces.write("<a>");
    pieces.addEncoded([] { return QByteArray("QUJD"); });
    pieces.write("</a><b>");
    pieces.addEncoded([]() -> QByteArray { throw std::bad_alloc(); });
    pieces.write("</b>");
    QByteArray bytes;
    QBuffer out(&bytes);
    QVERIFY(out.open(QIODevice::WriteOnly));
    std::atomic<bool> const cancel{false};
    std::atomic<qint64> written{0};
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, pieces.writeTo(&out, cancel, &written));
    QCOMPARE(bytes, QByteArray("<a>QUJD</a><b>"));
}

QUILLMERE_TEST_MAIN(TestStoredPayloads)
#include "tst_storedpayloads.moc"
