/*
 * Writes a scene as a ".kw" XML document: the stream writer's output goes into DocumentPieces,
 * where drawings read from a file are copied as they lie and the rest are queued as jobs that
 * encode them later. writeFile(QIODevice*) writes those pieces on the calling thread.
 * writeFile(QString) repeats writeOnce, which writes them on a thread of its own into a
 * FileWriter, waits under a window-modal progress dialog, and puts the file in place only when no
 * copied payload changed on disk. When some did, the user is asked, those payloads are left out
 * and the save runs again. After a save with followSavedFile(), the drawings and the scene's
 * document point at the written file.
 */
#include "files/SceneWriter.h"

#include "files/FileWriter.h"
#include "files/HeldPayloads.h"
#include "files/InputFile.h"
#include "files/ModalWait.h"
#include "files/DocumentPieces.h"
#include "files/DocumentStore.h"
#include "files/PayloadText.h"

#include "audio/AudioLayer.h"
#include "drawings/ImageDrawing.h"
#include "drawings/StrokeDrawing.h"
#include "images/RleImage.h"
#include "scene/AnnotationLayer.h"
#include "scene/CellNames.h"
#include "scene/Layer.h"
#include "scene/LayerItem.h"
#include "scene/Scene.h"
#include "scene/StrokeLayer.h"
#include "scene/VisualLayer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QDataStream>
#include <QDir>
#include <QEventLoop>
#include <QIODevice>
#include <QMetaEnum>
#include <QProgressDialog>
#include <QStringList>
#include <QTransform>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cerrno>
#include <new>
#include <thread>

namespace Model {

namespace {

// 180/π: turns the radians from std::acos in writeOffPegsTransform into degrees.
constexpr double radiansToDegrees = 57.29577951308232;
constexpr double pi = 3.14159265358979323846;
// A matrix term at or below this counts as zero when writeOffPegsTransform chooses which row gives
// the angle.
constexpr double epsilon = 1e-12;

// The words every boolean attribute of the document takes.
QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// Six significant digits with trailing zeros dropped: 29.97002997 gives "29.97" and 24.0 gives
// "24".
QString number(double value)
{
    return QString::number(value, 'g', 6);
}

// XML 1.0 cannot carry most control characters nor unpaired surrogates. The
// stream writer would drop them and report an error, which would make every
// save of a scene with such a layer name fail; they are dropped here instead.
QString xmlSafe(QString const& text)
{
    // Reserved at the input's size, since dropping characters can only make the result shorter.
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t const c = text.at(i).unicode();
        // A high surrogate is kept only together with the low one right after it; both are
        // appended and i skips the pair. A lone high surrogate is dropped.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                safe.append(text.at(i));
                safe.append(text.at(i + 1));
                ++i;
            }
            continue;
        }
        bool const allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
                             || (c >= 0xE000 && c <= 0xFFFD);
        if (allowed)
            safe.append(text.at(i));
    }
    return safe;
}

} // namespace

SceneWriter::SceneWriter(Scene* scene, QWidget* parent)
    : m_scene(scene)
    , m_progressDialog(std::make_unique<QProgressDialog>(
          QCoreApplication::translate("Model::SceneWriter", "Saving scene..."),
          QCoreApplication::translate("Model::SceneWriter", "Cancel"), 0, 1, parent))
{
    // Indents the XML; the payload text goes in as pieces of its own, so it is not affected.
    setAutoFormatting(true);
    m_progressDialog->setWindowModality(Qt::WindowModal);
    // The dialog appears only when a save lasts longer than two seconds; announce() lowers this to
    // zero.
    m_progressDialog->setMinimumDuration(2000);
    // Fixed at the size its first label needs; announce() sizes it again for each new label.
    m_progressDialog->setFixedSize(m_progressDialog->sizeHint());
    // Starts idle; writeScene sets the range and the value once writing begins.
    m_progressDialog->reset();
}

SceneWriter::~SceneWriter() = default;

QProgressDialog* SceneWriter::progressDialog() const
{
    return m_progressDialog.get();
}

// Builds the whole document in memory: structure text from the stream writer, plus payload pieces
// that are copied or encoded later. Returns 0 on success, 1 when the stream writer reported an
// error, and 2 when the user cancelled. m_cells is rebuilt on every call, so changedText names
// only the cells of the latest build.
int SceneWriter::buildDocument()
{
    m_cells.clear();
    m_pieces = std::make_unique<DocumentPieces>();
    // A fresh set of pieces for each build, so a round that leaves out payloads starts from
    // nothing.
    setDevice(m_pieces.get());
    try {
        writeStartDocument();
        writeDTD(QStringLiteral("<!DOCTYPE kw>"));
        writeStartElement(QStringLiteral("kw"));
        // Written on the root element, before the scene.
        writeAttribute(QStringLiteral("version"), QStringLiteral("0.4"));
        writeScene();
        writeEndDocument();
    } catch (WritingCancelledException const&) {
        // Hides the dialog, so a cancelled build leaves nothing on screen.
        m_progressDialog->reset();
        return 2;
    }
    return hasError() ? 1 : 0;
}

// Writes on the calling thread, with a cancel flag that never rises and a byte count nobody reads.
// It neither leaves out changed payloads nor follows the device afterwards.
int SceneWriter::writeFile(QIODevice* device)
{
    int result = buildDocument();
    if (result == 0) {
        std::atomic<bool> const never{false};
        std::atomic<qint64> written{0};
        try {
            result = m_pieces->writeTo(device, never, &written) ? 0 : 1;
        } catch (std::bad_alloc const&) {
            // Running out of memory while encoding or copying counts as a plain write error.
            result = 1;
        }
    }
    m_progressDialog->reset();
    return result;
}

void SceneWriter::writeEncodedElement(QString const& name, std::function<QByteArray()> encode,
                                      std::shared_ptr<Drawing> const& drawing)
{
    writeStartElement(name);
    // Base64 text never needs escaping: it goes out as it is, in the place
    // where the stream writer would have put the same bytes, with the start
    // tag closed first.
    writeCharacters(QString());
    // The encode job runs later, when the pieces are written. placeOf gives a callback for where
    // the text ends up, which followFile uses when the element belongs to a drawing.
    m_pieces->addEncoded(std::move(encode), placeOf(drawing));
    writeEndElement();
}

void SceneWriter::writeBase64Element(QString const& name, QByteArray const& bytes)
{
    // The lambda holds its own reference to the bytes, so the encoding can run after the caller
    // has moved on.
    writeEncodedElement(name, [bytes] { return bytes.toBase64(); });
}

void SceneWriter::writePayloadElement(QString const& name, PayloadText const& payload, Cell cell)
{
    // Left out, the cell reads back as a blank drawing.
    if (std::find(m_leftOut.begin(), m_leftOut.end(), payload.link()) != m_leftOut.end())
        return;
    // Records which payload this cell copies, so changedText can name the cell if the payload's
    // file changes before it is written.
    cell.link = payload.link().get();
    m_cells.push_back(cell);
    writeStartElement(name);
    // Closes the start tag, so the copied text lands after its '>', as in writeEncodedElement.
    writeCharacters(QString());
    // Its copies, the drawing's and any other, follow the file by
    // themselves (DocumentPieces::moveInto).
    m_pieces->addPayload(payload);
    writeEndElement();
}

void SceneWriter::followSavedFile()
{
    // From now on, every save to a file name ends by pointing the drawings and the scene's
    // document at the written file (followFile) and keeping the payloads in HeldPayloads.
    m_followsFile = true;
}

DocumentPieces::Placed SceneWriter::placeOf(std::shared_ptr<Drawing> const& drawing)
{
    // With no drawing, nothing needs the place: audio and annotation text are not followed.
    if (!drawing)
        return {};
    // Called with the element text's offset in the written file, its size and its checksum.
    // followFile clears m_placements, then has tellPlaces fill it.
    return [this, drawing](qint64 offset, qint64 size, quint32 checksum) {
        m_placements.push_back(Placement{drawing, offset, size, checksum});
    };
}

// Maps the just-written file and points the encoded drawings at their text in it, so a later save
// copies them instead of encoding them again. It returns false, changing nothing, when the file
// cannot be opened or mapped, or when its size differs from the bytes written.
bool SceneWriter::followFile(QString const& fileName, qint64 size)
{
    QFile file(fileName);
    QString reason;
    if (!InputFile::open(file, QIODevice::ReadOnly, &reason))
        return false;
    std::shared_ptr<DocumentStore> const store = DocumentStore::open(&file);
    // Only the file as it was written: anything else keeps what it had.
    if (!store || !store->isMapped() || store->bytes().size() != size)
        return false;
    // The copied payloads move to the new store by themselves. Only the encoded ones need the
    // placements below.
    m_pieces->moveInto(store);
    m_placements.clear();
    m_pieces->tellPlaces();
    for (Placement const& placement : m_placements) {
        PayloadText text(store, qsizetype(placement.offset), qsizetype(placement.size), placement.checksum);
        // Stroke drawings keep the text as their saved strokes, and pictures as their payload; a
        // placement of any other kind is ignored.
        if (auto* strokes = dynamic_cast<StrokeDrawing*>(placement.drawing.get()))
            strokes->setSaved(std::move(text));
        else if (auto* picture = dynamic_cast<ImageDrawing*>(placement.drawing.get()))
            picture->setPayload(std::move(text));
    }
    m_placements.clear();
    m_scene->setDocument(store);
    return true;
}

void SceneWriter::announce(QString const& label)
{
    // Called while a save runs, to tell the user what the wait is for.
    m_progressDialog->setLabelText(label);
    // Its size was fixed for the label it was made with; a longer one would
    // be cut on both sides.
    m_progressDialog->setFixedSize(m_progressDialog->sizeHint());
    // With a minimum duration of zero, the dialog appears at its next progress update instead of
    // after two seconds.
    m_progressDialog->setMinimumDuration(0);
}

// Returns 0 (saved), 1 (error, in errorString), 2 (cancelled, or the user declined to leave out
// changed drawings), or 3 (the file was put in place but finishing it failed). A result of 4 from
// writeOnce never leaves this loop.
int SceneWriter::writeFile(QString const& fileName, QString* errorString)
{
    // What a save of this name killed half way left goes first.
    FileWriter::removeLeftovers(fileName);
    m_leftOut.clear();
    m_leftOutText.clear();
    QString told;
    while (true) {
        int const result = writeOnce(fileName, errorString);
        if (result != 4) {
            // After a save that left drawings out, m_leftOutText holds every round's message,
            // separated by blank lines. It is empty after any other result.
            m_leftOutText = result == 0 ? told : QString();
            return result;
        }
        // Each round leaves out at least one more, so this ends; another
        // program may change more of them meanwhile.
        QString const text = changedText();
        // With no question set, the changed payloads are left out without asking.
        if (m_askAboutChanged && !m_askAboutChanged(text))
            return 2;
        told = told.isEmpty() ? text : told + QStringLiteral("\n\n") + text;
        // Only links not already left out are added, so the next build leaves out at least one
        // more payload than the last.
        for (std::shared_ptr<PayloadLink> const& link : m_pieces->changedPayloads()) {
            if (std::find(m_leftOut.begin(), m_leftOut.end(), link) == m_leftOut.end())
                m_leftOut.push_back(link);
        }
    }
}

void SceneWriter::askAboutChangedDrawings(std::function<bool(QString const&)> ask)
{
    m_askAboutChanged = std::move(ask);
}

// Builds one paragraph per file that changed payloads come from: where the file is, how many cells
// can no longer be copied, then their names. A payload that several links lead to is counted once,
// but each cell that copies it is named. For example, one payload copied into frames 3 and 4 of a
// layer gives "2 drawings".
QString SceneWriter::changedText() const
{
    // By the file they lie in, in the order found.
    std::vector<std::pair<std::shared_ptr<DocumentStore const>, QStringList>> files;
    std::vector<PayloadLink const*> named;
    for (std::shared_ptr<PayloadLink> const& link : m_pieces->changedPayloads()) {
        if (std::find(named.begin(), named.end(), link.get()) != named.end())
            continue;
        named.push_back(link.get());
        std::shared_ptr<DocumentStore const> store = link->place()->store;
        auto file = std::find_if(files.begin(), files.end(), [&store](auto const& entry) { return entry.first == store; });
        // insert returns an iterator to the new entry, so the cells below go into its list.
        if (file == files.end())
            file = files.insert(files.end(), {std::move(store), QStringList()});
        for (Cell const& cell : m_cells) {
            if (cell.link == link.get())
                file->second << CellNames::name(*cell.layer, cell.frame);
        }
    }
    QStringList paragraphs;
    for (auto const& [store, cells] : files) {
        // A payload with no store gives an empty path, inside quotes.
        QString const path = QDir::toNativeSeparators(store ? store->fileName() : QString());
        // A store that a later save replaced is described as the earlier file, since its name now
        // shows the new one.
        QString const where =
            store && store->isReplaced()
                ? QCoreApplication::translate("Model::SceneWriter", "the earlier \"%1\", which a save has replaced since,")
                      .arg(path)
                : QStringLiteral("\"%1\"").arg(path);
        QString paragraph =
            cells.size() == 1
                ? QCoreApplication::translate("Model::SceneWriter",
                                              "Another program changed %1 after the scene was read from it, so "
                                              "1 drawing can no longer be copied from it:")
                      .arg(where)
                : QCoreApplication::translate("Model::SceneWriter",
                                              "Another program changed %1 after the scene was read from it, so "
                                              "%2 drawings can no longer be copied from it:")
                      .arg(where, QString::number(cells.size()));
        paragraphs << paragraph + QLatin1Char('\n') + CellNames::list(cells);
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

// One attempt at a save: 0, 1 and 2 as in writeFile, 3 when the file was put in place but
// committing it failed, and 4 when no error occurred but copied payloads changed on disk. On 4
// nothing is put in place, and m_pieces still lists the changed payloads for the next round.
int SceneWriter::writeOnce(QString const& fileName, QString* errorString)
{
    int result = buildDocument();
    FileWriter file(fileName);
    // Not opened after a failed or cancelled build, but still made, so discard and errorString run
    // the same way on every path.
    if (result == 0 && !file.open(QIODevice::Text))
        result = 1;
    qint64 writtenBytes = 0;
    // What the documents the scene lets go hold beyond what is written is
    // read on the writer's thread, after the document.
    std::unique_ptr<HeldPayloads> held;
    bool changed = false;
    if (result == 0) {
        // The pieces go out on a thread of their own, encoded on the other
        // cores, while the window goes on under the progress dialog.
        std::atomic<bool> cancel{false};
        std::atomic<qint64> written{0};
        std::atomic<bool> finished{false};
        bool wrote = false;
        bool outOfMemory = false;
        bool committed = false;
        // The documents the pieces copy from, plus the scene's current one, each only once:
        // HeldPayloads reads what they hold beyond the new file, which keep() later preserves.
        if (m_followsFile) {
            std::vector<std::shared_ptr<DocumentStore const>> documents = m_pieces->stores();
            if (m_scene->document()
                && std::find(documents.begin(), documents.end(), m_scene->document()) == documents.end())
                documents.push_back(m_scene->document());
            held = std::make_unique<HeldPayloads>(std::move(documents), m_pieces->links(),
                                                  QFileInfo(fileName).absolutePath());
        }
        // Every local it captures by reference is declared above and lives past join(). bad_alloc
        // is caught inside the thread, because an exception leaving a std::thread's function ends
        // the program.
        std::thread writer([&] {
            try {
                wrote = m_pieces->writeTo(file.device(), cancel, &written) && file.flush();
                if (wrote && held && !held->read(cancel))
                    wrote = false;
            } catch (std::bad_alloc const&) {
                outOfMemory = true;
            }
            // Put in place here too: the rename and the folder's sync wait
            // for the disk, which a busy one makes long. Payloads whose bytes
            // changed since they were read must not replace a good file.
            if (wrote && !outOfMemory && m_pieces->changedPayloads().empty() && m_pieces->readError() == 0
                && !cancel.load()) {
                // Set before the commit, so the result below knows the target may already be
                // touched even when the commit fails.
                committed = true;
                if (!file.commit())
                    wrote = false;
            }
            // Set before the wake, so the wait's test sees it when it looks again.
            finished = true;
            // The save is over for the user once the file is in place.
            ModalWait::wake();
        });
        // At least 1 byte, so the progress never divides by zero. For example, 3 MB written of 12
        // MB expected gives 0.25.
        qint64 const expected = std::max<qint64>(1, m_pieces->expectedSize());
        m_progressDialog->setRange(0, 1000);
        m_progressDialog->setValue(0);
        bool const waited = ModalWait::until(
            m_progressDialog.get(), [&finished] { return finished.load(); },
            [&] { return double(written.load()) / double(expected); });
        // A cancel only raises the flag; the thread notices it, and join waits for it to stop.
        if (!waited)
            cancel = true;
        // Every value the thread wrote is read only after this point.
        writer.join();
        // Payloads copied from a file another program changed meanwhile (or
        // cut, its pages reading as zeros) are asked about. A change of its
        // time alone, or the same bytes written over it, passes.
        changed = !m_pieces->changedPayloads().empty();
        // The reason is handed to the FileWriter, so errorString tells the user why the save
        // failed.
        if (outOfMemory)
            file.fail(FileWriter::systemReason(ENOMEM));
        else if (m_pieces->readError() != 0)
            file.fail(FileWriter::systemReason(m_pieces->readError()));
        writtenBytes = written.load();
        // A file put in place is saved, whenever the user asked to cancel.
        if (committed)
            result = wrote ? 0 : file.isInPlace() ? 3 : 1;
        else if (cancel.load())
            result = 2;
        else if (outOfMemory || m_pieces->readError() != 0)
            result = 1;
        else if (changed)
            result = 4;
        else if (!wrote)
            result = 1;
    }
    m_progressDialog->reset();
    // The written file is followed only after a full save, and the held payloads are kept only
    // when following succeeded.
    if (result == 0 && m_followsFile && followFile(fileName, writtenBytes) && held)
        held->keep();
    if (result != 0)
        file.discard();
    // Only errors have a reason to give: cancel and changed payloads leave errorString as it was.
    if ((result == 1 || result == 3) && errorString)
        *errorString = file.errorString();
    return result;
}

void SceneWriter::checkCancelled() const
{
    // Thrown out of any depth of the writing; buildDocument catches it.
    if (m_progressDialog->wasCanceled())
        throw WritingCancelledException();
}

void SceneWriter::step()
{
    // One unit per cell and per layer, against the maximum set in writeScene.
    m_progressDialog->setValue(m_progressDialog->value() + 1);
    // Once on screen, the dialog turns the loop itself at every step.
    if (!m_progressDialog->isVisible())
        turn();
}

void SceneWriter::turn() const
{
    // Until the dialog is on screen and blocks the window, the user's input
    // waits: nothing may change what is written.
    QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents;
    // While the dialog is hidden, input events wait in the queue; other events still run, so the
    // window keeps repainting.
    if (!m_progressDialog->isVisible())
        flags |= QEventLoop::ExcludeUserInputEvents;
    QCoreApplication::processEvents(flags);
}

void SceneWriter::writeScene()
{
    int const drawings = m_scene->numDrawings();
    m_progressDialog->reset();
    // For example, 2 layers with 10 drawings give a maximum of 13.
    m_progressDialog->setMaximum(drawings + m_scene->numLayers() + 1);
    m_progressDialog->setValue(0);

    writeStartElement(QStringLiteral("scene"));
    writeAttribute(QStringLiteral("frameWidth"), QString::number(m_scene->frameWidth()));
    writeAttribute(QStringLiteral("frameHeight"), QString::number(m_scene->frameHeight()));
    // The lowest and highest frame number joined by ';', for example "1;24".
    writeAttribute(QStringLiteral("frameRange"), QStringLiteral("%1;%2")
                                                     .arg(m_scene->minimumFrameRangeNumber())
                                                     .arg(m_scene->maximumFrameRangeNumber()));
    writeAttribute(QStringLiteral("activeFrameNumber"), QString::number(m_scene->activeFrame()));
    writeAttribute(QStringLiteral("activeLayerIndex"), QString::number(m_scene->activeLayerIdx()));
    writeAttribute(QStringLiteral("highestUsedLayerNumber"),
                   QString::number(m_scene->highestUsedLayerNumber()));
    writeAttribute(QStringLiteral("fps"), number(m_scene->frameRate()));
    // Lets the reader measure its progress by drawings read rather than by bytes.
    writeAttribute(QStringLiteral("totalNumberOfDrawings"), QString::number(drawings));
    checkCancelled();

    writeLayers();
    writeEndElement(); // scene
}

void SceneWriter::writeLayers()
{
    writeStartElement(QStringLiteral("layers"));
    // The ordering goes before the layers; they are written in index order, and the reader applies
    // the ordering only when it is a permutation of those indices.
    writeLayerOrder();
    checkCancelled();
    for (int i = 0; i < m_scene->numLayers(); ++i)
        writeLayer(m_scene->layer(i).get());
    writeEndElement();
}

void SceneWriter::writeLayerOrder()
{
    QStringList entries;
    // Logical indices joined by ';', for example "2;0;1".
    for (int const index : m_scene->getLogicalLayerIndices())
        entries << QString::number(index);
    writeTextElement(QStringLiteral("ordering"), entries.join(QLatin1Char(';')));
}

void SceneWriter::writeLayer(Layer* layer)
{
    writeStartElement(QStringLiteral("layer"));
    writeAttribute(QStringLiteral("identifier"), layer->identifier().toString());
    // Without xmlSafe, a name with a control character would make every save of this scene fail.
    writeAttribute(QStringLiteral("name"), xmlSafe(layer->name()));
    writeAttribute(QStringLiteral("linked"), yesNo(layer->isLinked()));
    auto* const visual = qobject_cast<VisualLayer*>(layer);
    if (visual) {
        writeAttribute(QStringLiteral("visible"), yesNo(visual->isVisible()));
        int const beyond = visual->layerBeyondLast();
        // Only values within the enum's range are written by their key name. Outside it, the
        // attribute is left out and the reader falls back to its default.
        if (beyond >= Layer::showNothing && beyond <= Layer::cycleDrawings) {
            QMetaEnum const words = QMetaEnum::fromType<Layer::LayerBeyondLast>();
            writeAttribute(QStringLiteral("beyond"), QString::fromLatin1(words.valueToKey(beyond)));
        }
    }
    checkCancelled();

    // Frames are numbered from 1. Each cell checks for a cancel and moves the progress one step.
    auto const writeCells = [this, layer](VisualLayer* cells) {
        int frame = 0;
        for (std::shared_ptr<LayerItem> const& cell : cells->frames()) {
            ++frame;
            writeDrawing(cell.get(), Cell{nullptr, layer, frame});
            checkCancelled();
            step();
        }
    };

    // The type attribute must come here, while the layer's start tag is still open, before the
    // first child element.
    switch (layer->type()) {
    case Layer::StrokeLayerType: {
        writeAttribute(QStringLiteral("type"), QStringLiteral("stroke"));
        auto* const strokes = qobject_cast<StrokeLayer*>(layer);
        writeTextElement(QStringLiteral("opacity"), QVariant(visual->opacity()).toString());
        if (strokes)
            writeTextElement(QStringLiteral("color"), QVariant(strokes->color()).toString());
        writeCells(visual);
        break;
    }
    case Layer::PaintLayerType:
        // Paint layers keep only their attributes; no content is written for them.
        writeAttribute(QStringLiteral("type"), QStringLiteral("paint"));
        break;
    case Layer::ReferenceLayerType:
        writeAttribute(QStringLiteral("type"), QStringLiteral("reference"));
        writeTextElement(QStringLiteral("opacity"), QVariant(visual->opacity()).toString());
        writeCells(visual);
        break;
    case Layer::AudioLayerType:
        writeAttribute(QStringLiteral("type"), QStringLiteral("audio"));
        if (auto* const audio = qobject_cast<AudioLayer*>(layer)) {
            writeTextElement(QStringLiteral("offsetFrames"),
                             QVariant(audio->offsetFrames()).toString());
            // Encoded off the GUI thread like drawings, but with no drawing to follow, so
            // followFile never points the layer at the new file.
            writeBase64Element(QStringLiteral("originalAudioData"), audio->originalAudioData());
        }
        break;
    case Layer::AnnotationLayerType:
        writeAttribute(QStringLiteral("type"), QStringLiteral("annotation"));
        if (auto* const annotation = qobject_cast<AnnotationLayer*>(layer)) {
            // One image element for every frame up to the scene's last, whether or not the frame
            // has notes. These elements count no progress step; only turn() keeps the window
            // answering.
            for (int frame = 1; frame <= m_scene->maximumFrameNumber(); ++frame) {
                // Run-length encoded with the rest of the text off the GUI
                // thread, as a drawing's coverage is: a long scene's notes
                // were most of the window's work between two turns of a
                // backup's loop. The picture is shared, not copied; an edit
                // after this detaches it.
                writeEncodedElement(QStringLiteral("image"),
                                    [image = annotation->annotationImage(frame)] {
                                        QByteArray bytes;
                                        QDataStream out(&bytes, QIODevice::WriteOnly);
                                        out << RleImage(image);
                                        return bytes.toBase64();
                                    });
                checkCancelled();
                turn();
            }
        }
        break;
    default:
        break;
    }

    writeEndElement(); // layer
    step();
}

// The transform and keyDrawing attributes are written only when they differ from an untouched
// cell, whose defaults the reader then takes. Only originals carry a payload: copied text when the
// drawing still has the text it was read with, otherwise a job that encodes it later.
void SceneWriter::writeDrawing(LayerItem* item, Cell cell)
{
    writeStartElement(QStringLiteral("drawing"));
    writeOffPegsTransform(item->offPegsTransform());
    if (item->keyDrawing)
        writeAttribute(QStringLiteral("keyDrawing"), QStringLiteral("yes"));

    switch (item->kind) {
    case LayerItem::Original: {
        writeAttribute(QStringLiteral("type"), QStringLiteral("original"));
        writeAttribute(QStringLiteral("identifier"), item->identifier.toString());
        if (item->drawing && !item->drawing->currentCopyId().isNull())
            writeAttribute(QStringLiteral("copyId"), item->drawing->currentCopyId().toString());
        // Each clone that refers back to this original, by layer and drawing identifier.
        for (DrawingRef const& clone : std::as_const(item->clones)) {
            writeEmptyElement(QStringLiteral("clone"));
            writeAttribute(QStringLiteral("layer"), clone.layer.toString());
            writeAttribute(QStringLiteral("drawing"), clone.drawing.toString());
        }
        auto const* strokes = dynamic_cast<StrokeDrawing const*>(item->drawing.get());
        // A copied payload gets no placement callback: DocumentPieces::moveInto moves it to the
        // new file.
        if (strokes && strokes->stored()) {
            // As it was read: copied, never encoded again.
            writePayloadElement(QStringLiteral("strokes"), strokes->stored()->payload(), cell);
        } else if (strokes) {
            // The drawing is passed along, so followFile can point it at the text in the written
            // file.
            writeEncodedElement(QStringLiteral("strokes"), strokes->storedTextJob(), item->drawing);
        } else if (auto const* picture = dynamic_cast<ImageDrawing const*>(item->drawing.get());
                   picture && !picture->payload().isNull()) {
            // As it was read: copied, never encoded again.
            writePayloadElement(QStringLiteral("image"), picture->payload(), cell);
        } else if (auto const* picture = dynamic_cast<ImageDrawing const*>(item->drawing.get())) {
            // Encoded as PNG on a helper thread, unless a worker already
            // encodes it.
            writeEncodedElement(QStringLiteral("image"), picture->storedTextJob(), item->drawing);
        }
        break;
    }
    case LayerItem::Hold:
        // A hold repeats the drawing before it and carries no payload.
        writeAttribute(QStringLiteral("type"), QStringLiteral("clone"));
        break;
    case LayerItem::DistantClone:
        writeAttribute(QStringLiteral("type"), QStringLiteral("distantClone"));
        writeAttribute(QStringLiteral("identifier"), item->identifier.toString());
        writeEmptyElement(QStringLiteral("original"));
        writeAttribute(QStringLiteral("layer"), item->original.layer.toString());
        writeAttribute(QStringLiteral("drawing"), item->original.drawing.toString());
        break;
    default:
        break;
    }

    writeEndElement(); // drawing
}

void SceneWriter::writeOffPegsTransform(QTransform const& transform)
{
    // An identity transform writes no attributes, so the reader keeps its defaults.
    if (transform.type() == QTransform::TxNone)
        return;
    double const m11 = transform.m11();
    double const m12 = transform.m12();
    double const m21 = transform.m21();
    double const m22 = transform.m22();

    double rotation = 0.0;
    // The angle comes from the first row: acos(m11/|row|), negated when m12 is not positive. For
    // example, m11 = 0.5 and m12 = -0.866 give -60 degrees. Only the offsets and this angle are
    // written; the other matrix terms enter only through the angle.
    if (std::abs(m11) > epsilon || std::abs(m12) > epsilon) {
        rotation = std::acos(m11 / std::sqrt(m11 * m11 + m12 * m12)) * radiansToDegrees;
        if (m12 <= 0.0)
            rotation = -rotation;
    } else if (std::abs(m21) > epsilon || std::abs(m22) > epsilon) {
        // When the first row is near zero, the second row gives the angle. For example, m21 = -0.5
        // and m22 = 0.866 make v = 0.5, and 90 - 60 = 30 degrees.
        double const v = m22 > 0.0 ? -m21 : m21;
        rotation = (pi / 2.0 - std::acos(v / std::sqrt(m21 * m21 + m22 * m22))) * radiansToDegrees;
    }

    // Also written with six significant digits.
    writeAttribute(QStringLiteral("xOffset"), number(transform.dx()));
    writeAttribute(QStringLiteral("yOffset"), number(transform.dy()));
    writeAttribute(QStringLiteral("rotationDeg"), number(rotation));
}

} // namespace Model
