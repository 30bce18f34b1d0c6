// Writing scenes: the document the writer emits, a full round trip through
// writing and reading, off-pegs transforms, cancelling either way, and saving
// through a save file that never destroys the previous file.
#include "HeldFolderSync.h"
#include "TestSupport.h"

#include "SceneFileFixtures.h"

#include "files/FileSystem.h"
#include "files/FileWriter.h"
#include "rendering/OffscreenRenderer.h"
#include "tools/PenTool.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cerrno>

using namespace SceneFiles;

namespace {

// Each element as its name and its attribute names in document order.
QStringList shapeOf(QByteArray const& document)
{
    // Lists each start element as its name, a colon and its attribute names joined by spaces, so
    // `<kw version="0.4">` becomes "kw:version" and an element with no attributes becomes a bare
    // "layers:". Text, end elements, the declaration and the doctype are skipped, so the list
    // shows only the nesting order and the attribute order.
    QStringList shape;
    QXmlStreamReader xml(document);
    while (!xml.atEnd()) {
        // readNext moves one token at a time, and anything but a start element is passed over.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        QStringList names;
        for (QXmlStreamAttribute const& attribute : xml.attributes())
            names << attribute.name().toString();
        shape << (xml.name().toString() + QLatin1Char(':') + names.join(QLatin1Char(' '))).trimmed();
    }
    return shape;
}

// The attributes of the first element of that name.
QXmlStreamAttributes attributesOf(QByteArray const& document, QString const& element)
{
    // Elements are visited in document order, nested ones included, so a name such as "layer"
    // matches the first layer written. If the name never appears, or the document stops parsing,
    // atEnd ends the loop and an empty set of attributes comes back.
    QXmlStreamReader xml(document);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == element)
            return xml.attributes();
    }
    return {};
}

// Cancels the dialog once its value reaches the given step.
void cancelAtStep(QProgressDialog* dialog, int step)
{
    // The signal is taken from the dialog's progress bar, because QProgressDialog itself sends no
    // signal when its value changes.
    auto* bar = dialog->findChild<QProgressBar*>();
    QVERIFY(bar);
    // Shared so that the copies of the lambda see one flag: the value keeps rising past the step,
    // and the dialog must be cancelled only the first time.
    auto fired = std::make_shared<bool>(false);
    // The dialog is the connection's context, so the connection goes when the dialog is destroyed.
    QObject::connect(bar, &QProgressBar::valueChanged, dialog, [dialog, step, fired](int value) {
        if (!*fired && value >= step) {
            *fired = true;
            dialog->cancel();
        }
    });
}

// Which kind of second layer fillWith adds, and a data column of
// everySceneTheProgramSavesReadsBack.
enum class Kind { Strokes, Pictures, Sound, Notes };

// A scene of that frame size with a stroke layer of two frames, as a new
// scene has, and a layer of the kind holding what the program puts there:
// a drawn stroke, a picture of the frame's size, a tone, or notes as large
// as the sheet makes them and as the file allows.
void fillWith(Model::Scene& scene, QSize const& size, Kind kind, Model::Tool* pen)
{
    // The frame size is set before any layer is made, since each visual layer below takes the same
    // size.
    scene.setFrameSize(size, KW::FitMode::FitModeIgnore, nullptr);
    auto base = std::make_shared<Model::StrokeLayer>(QColor(Qt::black), size, nullptr);
    // Adds a blank frame after frame 1, giving the base layer its two frames.
    base->insertBlankFrameAfter(1);
    scene.addLayer(base, 0);
    switch (kind) {
    case Kind::Strokes: {
        auto layer = std::make_shared<Model::StrokeLayer>(QColor(Qt::darkRed), size, nullptr);
        // One stroke from the top left corner to the bottom right one, so it spans the whole
        // frame.
        QVERIFY(layer->appendStroke(1, stroke(pen, size, QPointF(0, 0),
                                              QPointF(size.width(), size.height()))));
        scene.addLayer(layer, 1);
        break;
    }
    case Kind::Pictures: {
        auto layer = std::make_shared<Model::ReferenceLayer>(size, nullptr);
        QImage picture(size, QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(30, 140, 90));
        // The layer's existing frames are dropped, so it holds only the picture appended next.
        layer->frames().clear();
        layer->frames().append(original(std::make_shared<Model::ImageDrawing>(picture)));
        scene.addLayer(layer, 1);
        break;
    }
    case Kind::Sound: {
        auto layer = std::make_shared<Model::AudioLayer>(nullptr);
        layer->setOriginalAudioData(SoundFixtures::toneWav(0.5));
        scene.addLayer(layer, 1);
        break;
    }
    case Kind::Notes: {
        auto layer = std::make_shared<Model::AnnotationLayer>(nullptr);
        // A 336 by 56 note and one at the largest size the layer allows, so the largest size is
        // written and read back as well.
        for (QSize const note : {QSize(336, 56),
                                 QSize(Model::AnnotationLayer::maximumImageWidth,
                                       Model::AnnotationLayer::maximumImageHeight)}) {
            QImage image(note, QImage::Format_Alpha8);
            image.fill(0);
            // Every value is zero except the last pixel's, which is 0xc0.
            image.setPixel(note.width() - 1, note.height() - 1, 0xc0);
            layer->addImage(image);
        }
        scene.addLayer(layer, 1);
        break;
    }
    }
    // updateMaxFrameNumber must run first, so the range below ends at the last frame of the layers
    // just added.
    scene.updateMaxFrameNumber();
    scene.setFrameRange(1, scene.maximumFrameNumber(), 1, 0);
}

} // namespace

// Runs the scene writer and reader against fixtures and files in temporary folders; every test
// uses the one pen made in initTestCase.
class TestSceneFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void roundTripKeepsEverythingByteForByte();
    void writerEmitsTheDocumentInItsOrder();
    void offPegsTransformKeepsTranslationAndRotation_data();
    void offPegsTransformKeepsTranslationAndRotation();
    void layerNamesLoseOnlyWhatXmlCannotCarry();
    void cancellingReturnsTwoAndLeavesNoDialog_data();
    void cancellingReturnsTwoAndLeavesNoDialog();
    void quickWorkNeverShowsTheDialog();
    void anAnnouncedSaveShowsItsWholeLabel();
    void failedSavesKeepThePreviousFile();
    void aNameAsLongAsTheSystemTakesIsSavedAgain();
    void aSaveWhoseFolderWillNotSyncIsToldApart();
    void theWindowGoesOnWhileTheDiskKeepsTheSaveWaiting();
    void everySceneTheProgramSavesReadsBack_data();
    void everySceneTheProgramSavesReadsBack();

private:
    // Parent of the pen, so the pen is deleted together with the test object.
    QObject m_toolOwner;
    // Null until initTestCase runs, which Qt Test does before any test function.
    Model::PenTool* m_pen = nullptr;
};

void TestSceneFile::initTestCase()
{
    // The renderer must start before any scene is written, because initTestCase fails the whole
    // run otherwise.
    QVERIFY(Model::OffscreenRenderer::instance()->initialize(QSize(160, 120)));
    m_pen = new Model::PenTool(Model::Tool::Marker, &m_toolOwner);
    m_pen->setSizeRangePercent(3.0, 6.0);
}

void TestSceneFile::roundTripKeepsEverythingByteForByte()
{
    RichScene rich(m_pen);
    QStringList const before = describe(rich.scene);
    // The fixture has what the file must carry: shared holds, resolved
    // distant clones on other layers and its own, decoded sound.
    QCOMPARE(before.filter(QStringLiteral("hold sharing 1")).size(), 3);
    // " sharing 1" also matches the three "hold sharing 1" lines, so six entries means three more
    // sharers beside the holds.
    QCOMPARE(before.filter(QStringLiteral(" sharing 1")).size(), 6);
    QVERIFY(rich.sound->isAudioAvailable());

    int result = -1;
    // A result of 0 means the write succeeded; the round trip below relies on it.
    QByteArray const first = write(&rich.scene, &result);
    QCOMPARE(result, 0);

    Model::Scene copy;
    QString error;
    QCOMPARE(read(&copy, first, &error), 0);
    QCOMPARE(describe(copy), before);

    QByteArray const second = write(&copy, &result);
    QCOMPARE(result, 0);
    // The second write, made from the scene that was read back, must equal the first byte for
    // byte. That holds only if the reader kept everything the writer emitted.
    QCOMPARE(second, first);

    // The drawings are whole: their buffers came back with them.
    auto const* ink = qobject_cast<Model::StrokeLayer*>(copy.layer(0).get());
    QVERIFY(ink);
    QCOMPARE(ink->strokeDrawing(0)->buffer(), rich.ink->strokeDrawing(0)->buffer());
    // Checked so that the equality above is not between two null buffers.
    QVERIFY(!ink->strokeDrawing(0)->buffer().isNull());
}

void TestSceneFile::writerEmitsTheDocumentInItsOrder()
{
    RichScene rich(m_pen);
    QByteArray const document = write(&rich.scene);

    // value() gives an empty array past the last line, so a short document fails the comparisons
    // instead of indexing out of range.
    QList<QByteArray> const lines = document.split('\n');
    QCOMPARE(lines.value(0), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    QCOMPARE(lines.value(1), QByteArray("<!DOCTYPE kw>"));
    QCOMPARE(lines.value(2), QByteArray("<kw version=\"0.4\">"));
    QVERIFY(lines.value(3).startsWith("    <scene "));
    QCOMPARE(lines.value(4), QByteArray("        <layers>"));
    QCOMPARE(lines.value(5), QByteArray("            <ordering>2;0;4;1;3</ordering>"));

    QStringList const expected = {
        QStringLiteral("kw:version"),
        QStringLiteral("scene:frameWidth frameHeight frameRange activeFrameNumber activeLayerIndex "
                       "highestUsedLayerNumber fps totalNumberOfDrawings"),
        QStringLiteral("layers:"),
        QStringLiteral("ordering:"),
        // Ink: A(key) . B(off pegs) c . D
        QStringLiteral("layer:identifier name linked visible beyond type"),
        QStringLiteral("opacity:"),
        QStringLiteral("color:"),
        QStringLiteral("drawing:keyDrawing type identifier copyId"),
        QStringLiteral("clone:layer drawing"),
        QStringLiteral("strokes:"),
        QStringLiteral("drawing:type"),
        QStringLiteral("drawing:xOffset yOffset rotationDeg type identifier"),
        QStringLiteral("strokes:"),
        QStringLiteral("drawing:type identifier"),
        QStringLiteral("original:layer drawing"),
        QStringLiteral("drawing:type"),
        QStringLiteral("drawing:type identifier"),
        QStringLiteral("strokes:"),
        // Colour: C a E(key, off pegs)
        QStringLiteral("layer:identifier name linked visible beyond type"),
        QStringLiteral("opacity:"),
        QStringLiteral("color:"),
        QStringLiteral("drawing:type identifier"),
        QStringLiteral("clone:layer drawing"),
        QStringLiteral("strokes:"),
        QStringLiteral("drawing:type identifier"),
        QStringLiteral("original:layer drawing"),
        QStringLiteral("drawing:xOffset yOffset rotationDeg keyDrawing type identifier"),
        QStringLiteral("strokes:"),
        // Photos: P . p Q
        QStringLiteral("layer:identifier name linked visible beyond type"),
        QStringLiteral("opacity:"),
        QStringLiteral("drawing:type identifier"),
        QStringLiteral("clone:layer drawing"),
        QStringLiteral("image:"),
        QStringLiteral("drawing:type"),
        QStringLiteral("drawing:type identifier"),
        QStringLiteral("original:layer drawing"),
        QStringLiteral("drawing:type identifier"),
        QStringLiteral("image:"),
        // Sound
        QStringLiteral("layer:identifier name linked type"),
        QStringLiteral("offsetFrames:"),
        QStringLiteral("originalAudioData:"),
        // Notes: one image per frame of the scene
        QStringLiteral("layer:identifier name linked type"),
        QStringLiteral("image:"),
        QStringLiteral("image:"),
        QStringLiteral("image:"),
        QStringLiteral("image:"),
        QStringLiteral("image:"),
        QStringLiteral("image:"),
    };
    // The whole element outline is compared in one go, so any extra, missing or reordered element
    // or attribute fails here.
    QCOMPARE(shapeOf(document), expected);

    QXmlStreamAttributes const scene = attributesOf(document, QStringLiteral("scene"));
    QCOMPARE(scene.value(QLatin1String("frameWidth")), QLatin1String("160"));
    QCOMPARE(scene.value(QLatin1String("frameHeight")), QLatin1String("120"));
    // The scene attributes are written as plain text: the range as "first;last", the frame rate
    // 12.5 in decimal, and a drawing count of 13.
    QCOMPARE(scene.value(QLatin1String("frameRange")), QLatin1String("2;5"));
    QCOMPARE(scene.value(QLatin1String("activeFrameNumber")).toInt(), rich.scene.activeFrame());
    QCOMPARE(scene.value(QLatin1String("activeLayerIndex")).toInt(), rich.scene.activeLayerIdx());
    QCOMPARE(scene.value(QLatin1String("highestUsedLayerNumber")), QLatin1String("7"));
    QCOMPARE(scene.value(QLatin1String("fps")), QLatin1String("12.5"));
    QCOMPARE(scene.value(QLatin1String("totalNumberOfDrawings")), QLatin1String("13"));

    // The first "layer" element is the ink layer, the first one in the outline above.
    QXmlStreamAttributes const ink = attributesOf(document, QStringLiteral("layer"));
    QCOMPARE(ink.value(QLatin1String("identifier")), rich.ink->identifier().toString());
    QCOMPARE(ink.value(QLatin1String("linked")), QLatin1String("yes"));
    QCOMPARE(ink.value(QLatin1String("visible")), QLatin1String("yes"));
    QCOMPARE(ink.value(QLatin1String("beyond")), QLatin1String("cycleDrawings"));
    QCOMPARE(ink.value(QLatin1String("type")), QLatin1String("stroke"));
    QVERIFY(document.contains("<opacity>0.75</opacity>"));
    QVERIFY(document.contains("<color>#b41428c8</color>"));
    QVERIFY(document.contains("<offsetFrames>2.5</offsetFrames>"));
    // A later layer, not the ink one, carries visible="no" and beyond="freezeLast".
    QVERIFY(document.contains("visible=\"no\" beyond=\"freezeLast\" type=\"stroke\""));
    // The layer name's &, <, > and double quotes come out as entities inside the attribute.
    QVERIFY(document.contains("name=\"Colour &amp; &lt;shade&gt; &quot;quoted&quot;\""));
    QVERIFY(document.contains(QStringLiteral("copyId=\"%1\"")
                                  .arg(rich.ink->frames().first()->drawing->currentCopyId().toString())
                                  .toLatin1()));
    // The sound travels byte for byte.
    QXmlStreamReader xml(document);
    // Walks to the sound's element. If it is missing, the reader is at its end, readElementText
    // gives an empty string, and the comparison fails.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement
            && xml.name() == QLatin1String("originalAudioData"))
            break;
    }
    QCOMPARE(QByteArray::fromBase64(xml.readElementText().toLatin1()), rich.sound->originalAudioData());
}

void TestSceneFile::offPegsTransformKeepsTranslationAndRotation_data()
{
    // Each row holds the transform that is set, the three attributes expected in the file, and the
    // transform expected back.
    QTest::addColumn<QTransform>("transform");
    QTest::addColumn<QStringList>("written"); // xOffset, yOffset, rotationDeg; empty: none
    QTest::addColumn<QTransform>("readBack");

    // The identity writes no offset or rotation attributes at all, so the written list is empty.
    QTest::newRow("identity") << QTransform() << QStringList() << QTransform();
    QTest::newRow("pure translation")
        << QTransform::fromTranslate(5, -3) << QStringList{"5", "-3", "0"}
        << QTransform::fromTranslate(5, -3);
    QTest::newRow("translation and rotation")
        << QTransform().translate(12.5, -7.25).rotate(30)
        << QStringList{"12.5", "-7.25", "30"} << QTransform().translate(12.5, -7.25).rotate(30);
    QTest::newRow("negative rotation")
        << QTransform().rotate(-70) << QStringList{"0", "0", "-70"} << QTransform().rotate(-70);
    // A half turn is written as -180 and still reads back as a half turn, since turns by 180 and
    // by -180 are the same transform.
    QTest::newRow("half turn")
        << QTransform().rotate(180) << QStringList{"0", "0", "-180"} << QTransform().rotate(180);
    // The scale by 2 is dropped, while the translation (1, 2) and the angle -135 are kept.
    QTest::newRow("scale is not kept")
        << QTransform().translate(1, 2).rotate(-135).scale(2, 2)
        << QStringList{"1", "2", "-135"} << QTransform().translate(1, 2).rotate(-135);
    // With the first column zero, these rows take the angle from the second column: (1, 0) gives
    // 90 and (0, 3) gives 0.
    QTest::newRow("first column empty")
        << QTransform(0, 0, 1, 0, 4, 0) << QStringList{"4", "0", "90"}
        << QTransform().translate(4, 0).rotate(90);
    QTest::newRow("first column empty, second turned")
        << QTransform(0, 0, 0, 3, 0, 0) << QStringList{"0", "0", "0"} << QTransform();
    // No linear part at all leaves only the translation, with a written angle of 0.
    QTest::newRow("all linear parts empty")
        << QTransform(0, 0, 0, 0, 2, 0) << QStringList{"2", "0", "0"}
        << QTransform::fromTranslate(2, 0);
    // Values are written with six significant digits: 1/3 becomes 0.333333 and 1234567.8 becomes
    // 1.23457e+06, which reads back as 1234570.
    QTest::newRow("six significant digits")
        << QTransform::fromTranslate(1.0 / 3.0, 1234567.8) << QStringList{"0.333333", "1.23457e+06", "0"}
        << QTransform::fromTranslate(0.333333, 1234570.0);
}

void TestSceneFile::offPegsTransformKeepsTranslationAndRotation()
{
    QFETCH(QTransform, transform);
    QFETCH(QStringList, written);
    QFETCH(QTransform, readBack);

    Model::Scene scene;
    auto layer = std::make_shared<Model::StrokeLayer>(QColor(Qt::black), scene.frameSize(), nullptr);
    layer->frames().first()->setOffPegsTransform(transform);
    scene.addLayer(layer, 0);

    QByteArray const document = write(&scene);
    QXmlStreamAttributes const drawing = attributesOf(document, QStringLiteral("drawing"));
    QStringList actual;
    // Only the attributes present are gathered, in a fixed order, so a missing one shortens the
    // list and the comparison shows which one it was.
    for (char const* name : {"xOffset", "yOffset", "rotationDeg"}) {
        if (drawing.hasAttribute(QLatin1String(name)))
            actual << drawing.value(QLatin1String(name)).toString();
    }
    QCOMPARE(actual, written);

    Model::Scene copy;
    QCOMPARE(read(&copy, document), 0);
    auto const* visual = qobject_cast<Model::VisualLayer*>(copy.layer(0).get());
    QVERIFY(visual);
    // layerItem(1) is the frame whose transform was set: the layer's first frame.
    QTransform const t = visual->layerItem(1)->offPegsTransform();
    QList<double> const got{t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
    QList<double> const want{readBack.m11(), readBack.m12(), readBack.m21(),
                             readBack.m22(), readBack.dx(),  readBack.dy()};
    // The expected read-back already carries the rounding, so 1e-5 allows only for floating point
    // and trigonometry differences.
    for (int i = 0; i < got.size(); ++i)
        QVERIFY2(std::abs(got.at(i) - want.at(i)) < 1e-5,
                 qPrintable(QStringLiteral("element %1: %2 instead of %3").arg(i).arg(got.at(i)).arg(want.at(i))));
}

void TestSceneFile::layerNamesLoseOnlyWhatXmlCannotCarry()
{
    Model::Scene scene;
    auto layer = std::make_shared<Model::StrokeLayer>(QColor(Qt::black), scene.frameSize(), nullptr);
    // A tab, a newline and a trailing space are kept. The control character 0x01, the unpaired
    // surrogate and 0xFFFF are dropped, while € and the emoji, a valid surrogate pair, pass
    // through.
    QString name = QStringLiteral("Ink\tline\nbreak ");
    name += QChar(0x01);
    name += QStringLiteral("€");
    name += QChar(0xD800); // an unpaired surrogate
    name += QStringLiteral("😀");
    name += QChar(0xFFFF);
    layer->setName(name);
    scene.addLayer(layer, 0);

    int result = -1;
    QByteArray const document = write(&scene, &result);
    QCOMPARE(result, 0);
    Model::Scene copy;
    QCOMPARE(read(&copy, document), 0);
    QCOMPARE(copy.layer(0)->name(), QStringLiteral("Ink\tline\nbreak €😀"));
}

void TestSceneFile::cancellingReturnsTwoAndLeavesNoDialog_data()
{
    QTest::addColumn<bool>("writing");
    QTest::addColumn<int>("step");

    // A step is a value of the progress dialog: cancelling happens once the bar reaches it. The
    // reader's row at step 13 is called the last drawing, and the scene's totalNumberOfDrawings is
    // 13.
    QTest::newRow("writing, at the scene attributes") << true << 0;
    QTest::newRow("writing, among the drawings") << true << 4;
    QTest::newRow("writing, before the last layer") << true << 17;
    QTest::newRow("reading, at the scene attributes") << false << 0;
    QTest::newRow("reading, among the drawings") << false << 4;
    QTest::newRow("reading, at the last drawing") << false << 13;
}

void TestSceneFile::cancellingReturnsTwoAndLeavesNoDialog()
{
    QFETCH(bool, writing);
    QFETCH(int, step);

    RichScene rich(m_pen);
    QByteArray const complete = write(&rich.scene);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (writing) {
        buffer.open(QIODevice::WriteOnly);
        Model::SceneWriter writer(&rich.scene, nullptr);
        cancelAtStep(writer.progressDialog(), step);
        // 2 is the result of a cancelled run, for the writer and the reader alike.
        QCOMPARE(writer.writeFile(&buffer), 2);
        QVERIFY(!writer.progressDialog()->isVisible());
        // After returning, the writer leaves its dialog hidden and no longer marked cancelled.
        QVERIFY(!writer.progressDialog()->wasCanceled());
        // The write stopped part way, so fewer bytes came out than in a complete document.
        QVERIFY(bytes.size() < complete.size());
    } else {
        bytes = complete;
        buffer.open(QIODevice::ReadOnly);
        Model::Scene copy;
        Model::SceneReader reader(&copy, nullptr);
        cancelAtStep(reader.progressDialog(), step);
        QCOMPARE(reader.read(&buffer), 2);
        QVERIFY(!reader.progressDialog()->isVisible());
    }
}

void TestSceneFile::quickWorkNeverShowsTheDialog()
{
    RichScene rich(m_pen);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    Model::SceneWriter writer(&rich.scene, nullptr);
    QCOMPARE(writer.writeFile(&out), 0);

    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    Model::Scene copy;
    Model::SceneReader reader(&copy, nullptr);
    QCOMPARE(reader.read(&in), 0);

    // Past the dialogs' minimum duration nothing has popped up on its own.
    QTest::qWait(2300);
    QVERIFY(!writer.progressDialog()->isVisible());
    QVERIFY(!reader.progressDialog()->isVisible());
    QCOMPARE(writer.progressDialog()->windowModality(), Qt::WindowModal);
    QCOMPARE(writer.progressDialog()->labelText(), QStringLiteral("Saving scene..."));
    QCOMPARE(reader.progressDialog()->labelText(), QStringLiteral("Opening scene..."));
    QCOMPARE(reader.progressDialog()->minimumDuration(), 2000);
}

// A backup announces itself with a label longer than the one the dialog was
// sized for: it lost its first and last letters.
void TestSceneFile::anAnnouncedSaveShowsItsWholeLabel()
{
    Model::Scene scene;
    Model::SceneWriter writer(&scene, nullptr);
    QString const text = QStringLiteral("Saving a backup of the scene, the one the program keeps...");
    writer.announce(text);
    QProgressDialog* const dialog = writer.progressDialog();
    dialog->show();
    QLabel* label = nullptr;
    // The label is found by its text, since the dialog has no other handle to it.
    for (QLabel* child : dialog->findChildren<QLabel*>())
        if (child->text() == text)
            label = child;
    QVERIFY(label);
    // The label must lie inside the dialog and be at least as wide as its size hint, so no letter
    // is cut.
    QVERIFY(dialog->rect().contains(label->geometry()));
    QVERIFY2(label->width() >= label->sizeHint().width(),
             qPrintable(QStringLiteral("%1 of %2").arg(label->width()).arg(label->sizeHint().width())));
    dialog->hide();
}

void TestSceneFile::failedSavesKeepThePreviousFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString const path = dir.filePath(QStringLiteral("scene.kw"));

    Model::Scene small;
    small.addLayer(std::make_shared<Model::StrokeLayer>(QColor(Qt::black), small.frameSize(), nullptr), 0);
    QString error;
    // Writing to a path returns 0 on success and leaves exactly the bytes that write() produces.
    QCOMPARE(Model::SceneWriter(&small, nullptr).writeFile(path, &error), 0);
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QByteArray const previous = saved.readAll();
    saved.close();
    QCOMPARE(previous, write(&small));

    // A cancelled save leaves the file as it was, and no stray file behind.
    RichScene rich(m_pen);
    {
        Model::SceneWriter writer(&rich.scene, nullptr);
        cancelAtStep(writer.progressDialog(), 5);
        QCOMPARE(writer.writeFile(path, &error), 2);
    }
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), previous);
    saved.close();
    // Hidden files are listed too, so a temporary left beside the file would show up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("scene.kw")});

    // A file that cannot be made is reported, with the system's reason.
    error.clear();
    // A folder that does not exist makes the save fail with result 1 and a reason in error.
    QCOMPARE(Model::SceneWriter(&rich.scene, nullptr)
                 .writeFile(dir.filePath(QStringLiteral("missing/scene.kw")), &error),
             1);
    QVERIFY(!error.isEmpty());

    // A device that fails underneath the writer.
    QByteArray readOnly;
    QBuffer failing(&readOnly);
    failing.open(QIODevice::ReadOnly);
    // A buffer opened read-only refuses the writes, which the writer also reports as 1.
    QCOMPARE(Model::SceneWriter(&rich.scene, nullptr).writeFile(&failing), 1);

    // A save that succeeds replaces the file, and removes what a save of
    // that name killed half way left, only that.
    QStringList const leftovers{QStringLiteral(".scene.kw.partial-AbCd12"),
                                QStringLiteral(".scene.kw.partial-AbCd12.mine")};
    for (QString const& name : leftovers) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(Model::SceneWriter(&rich.scene, nullptr).writeFile(path, &error), 0);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), write(&rich.scene));
    // Sorted by name, '.' comes before 's', so the kept ".mine" file is listed ahead of scene.kw.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{leftovers.at(1), QStringLiteral("scene.kw")}));
}

// A hidden temporary beside a 250-byte name would be longer than the file
// system takes: it gets a shorter name, which the next save still finds.
void TestSceneFile::aNameAsLongAsTheSystemTakesIsSavedAgain()
{
    QTemporaryDir dir;
    // 247 letters plus ".kw" make 250 characters, so a dot in front and a suffix after would go
    // past the length the file system takes.
    QString const name = QString(247, QLatin1Char('n')) + QStringLiteral(".kw");
    QString const path = dir.filePath(name);
    Model::Scene small;
    small.addLayer(std::make_shared<Model::StrokeLayer>(QColor(Qt::black), small.frameSize(), nullptr), 0);
    QString error;
    QCOMPARE(Model::SceneWriter(&small, nullptr).writeFile(path, &error), 0);

    // What a save killed half way leaves: its temporary, under the name the
    // writer gives it.
    QString leftover;
    {
        // While the writer is open, the one file besides the scene is its temporary, and the test
        // records that name.
        Model::FileWriter killed(path);
        QVERIFY(killed.open());
        QStringList hidden = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        hidden.removeAll(name);
        QCOMPARE(hidden.size(), 1);
        leftover = dir.filePath(hidden.first());
    }
    // Made again once the writer is gone, so a leftover exists whatever the writer's destruction
    // did with its temporary.
    QFile left(leftover);
    QVERIFY(left.open(QIODevice::WriteOnly));
    left.close();

    RichScene rich(m_pen);
    QCOMPARE(Model::SceneWriter(&rich.scene, nullptr).writeFile(path, &error), 0);
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), write(&rich.scene));
    // Only the scene remains, so the save recognised the shortened temporary's name and removed
    // it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

// The scene took the file's name, only the folder would not sync: it is
// saved, and the caller can say that it may not survive a power cut.
void TestSceneFile::aSaveWhoseFolderWillNotSyncIsToldApart()
{
    QTemporaryDir dir;
    QString const path = dir.filePath(QStringLiteral("scene.kw"));
    RichScene rich(m_pen);
    // Makes syncs of this folder fail with EIO. The guard clears it even when a check below fails
    // and leaves early.
    Model::FileSystem::setFolderSyncFault(dir.path(), EIO);
    auto const healed = qScopeGuard([] { Model::FileSystem::setFolderSyncFault(QString(), 0); });
    QString error;
    // 3 is the result for a file that was written and renamed while its folder failed to sync; the
    // system's reason for EIO comes back in error.
    QCOMPARE(Model::SceneWriter(&rich.scene, nullptr).writeFile(path, &error), 3);
    QCOMPARE(error, Model::FileWriter::systemReason(EIO));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The new contents are in place and no temporary is left, despite the failed sync.
    QCOMPARE(saved.readAll(), write(&rich.scene));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("scene.kw")});
}

void TestSceneFile::theWindowGoesOnWhileTheDiskKeepsTheSaveWaiting()
{
    HeldFolderSync const held;
    QTemporaryDir dir;
    QString const path = dir.filePath(QStringLiteral("scene.kw"));
    RichScene rich(m_pen);
    QCOMPARE(Model::SceneWriter(&rich.scene, nullptr).writeFile(path), 0);
    QVERIFY(held.syncs() > 0);
    // Both counters come from held: there was at least one folder sync, and each one counted while
    // the window was turning.
    QCOMPARE(held.syncsWhileTurning(), held.syncs());
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), write(&rich.scene));
}

void TestSceneFile::everySceneTheProgramSavesReadsBack_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Kind>("kind");
    // Six sizes times four kinds make 24 rows, named such as "64x64 strokes"; 1 by 1 and the
    // longest allowed side are the extremes.
    for (QSize const size : {QSize(64, 64), QSize(320, 240), QSize(640, 48), QSize(256, 256),
                             QSize(1, 1), QSize(Model::Scene::maximumFrameSide, 2)}) {
        for (auto const& [name, kind] : {std::pair{"strokes", Kind::Strokes},
                                         std::pair{"pictures", Kind::Pictures},
                                         std::pair{"sound", Kind::Sound},
                                         std::pair{"notes", Kind::Notes}})
            QTest::addRow("%dx%d %s", size.width(), size.height(), name) << size << kind;
    }
}

void TestSceneFile::everySceneTheProgramSavesReadsBack()
{
    QFETCH(QSize, size);
    QFETCH(Kind, kind);
    Model::Scene scene;
    fillWith(scene, size, kind, m_pen);
    int result = -1;
    QByteArray const bytes = write(&scene, &result);
    QCOMPARE(result, 0);
    Model::Scene copy;
    QString error;
    // The reader's error text is printed if reading fails.
    QVERIFY2(read(&copy, bytes, &error) == 0, qPrintable(error));
    // describe is compared, not bytes, so the check is that everything fillWith put in the scene
    // comes back.
    QCOMPARE(describe(copy), describe(scene));
}

// The moc include is needed because the class with Q_OBJECT is declared in this file.
QUILLMERE_TEST_MAIN(TestSceneFile)
#include "tst_scenefile.moc"
