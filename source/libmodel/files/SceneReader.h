#pragma once

#include "files/OpenChecks.h"

#include <QList>
#include <QSet>
#include <QUuid>
#include <QXmlStreamReader>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QProgressDialog;
class QString;
class QTransform;
class QWidget;

namespace Model {

class AnnotationLayer;
class AudioLayer;
class DocumentStore;
class Drawing;
class StoredStrokes;
class LayerItem;
class PayloadText;
class ReferenceLayer;
class Scene;
struct DrawingRef;
class SceneFileOutline;
class StrokeLayer;
class VisualLayer;

// Thrown inside the reader when the user cancels; read catches it.
class ReadingCancelledException : public std::exception
{
public:
    char const* what() const noexcept override { return "Reading the scene was cancelled"; }
};

// Fills an empty scene from a ".kw" XML document. Unknown elements are
// skipped at every level and unrecognised attribute values fall back to
// defaults; malformed XML, damaged payloads and values that would make the
// scene unusable (a frame size that is not positive, numbers that are not
// finite) stop the reading with an error. A window-modal progress dialog,
// shown only when the work lasts longer than two seconds, lets the user
// cancel. Built on the stack for one call.
class SceneReader : public QXmlStreamReader
{
public:
    // The parent widget becomes the progress dialog's parent.
    SceneReader(Model::Scene* scene, QWidget* parent);
    SceneReader(SceneReader const&) = delete;
    SceneReader& operator=(SceneReader const&) = delete;
    ~SceneReader();

    // 0 on success, 1 when the document holds an error (errorString() tells
    // which), 2 when the user cancelled, 3 when the file changed while it was
    // read (InputFile::changedReason()). What was read before an error or a
    // cancel stays in the scene, which the caller then discards.
    int read(QIODevice* device);
    // The stream's error text with its line and column in the file, when
    // they are known.
    QString errorString() const;

    // The dialog that shows progress and takes the cancel request.
    QProgressDialog* progressDialog() const;

    // Called once during read(), when the scene's structure is read and the
    // drawings and pictures of its active frame are sound: the caller shows
    // the scene, and read() returns 0 without waiting for the rest, whose
    // checks go on in remainingChecks() while the user works. Should those
    // fail, the caller refuses the scene then. With made, read() then
    // waits, the window answering, until made says that what the scene
    // shows first is made and on screen, before the checks take the cores;
    // a cancel meanwhile refuses the scene.
    void setShowEarly(std::function<void()> show, std::function<bool()> made = {});
    // After a read() that showed the scene early: the checks still running,
    // which the caller keeps until they finish; null otherwise.
    std::unique_ptr<OpenChecks> remainingChecks();

    // Largest frame width or height a file may ask for: the scene takes no
    // larger frame.
    static int maximumFrameSide();
    // Most cells a file may give a layer, and notes images an annotation
    // layer: the frames of the longest sound a scene keeps (half an hour) at
    // the highest frame rate (60 frames a second).
    static constexpr int maximumFrames = 30 * 60 * 60;

    // For tests: a function every reader calls with a payload's index just
    // before it takes the payload (another program may change the file
    // there); an empty one removes it.
    static void setPayloadHookForTesting(std::function<void(int)> hook);

private:
    int readDocument();
    // Outlines the document on another thread; false when cancelled.
    bool outlineDocument(bool withoutCarriageReturns, bool followList);
    // Whether the reading passed over a payload the document lists, or took
    // one out of order: the list is then not of this markup.
    bool listSkipped() const;
    // Drops what a reading gave, before the document is read again.
    void forgetReading();
    void readScene();
    void readLayers();
    void readLayerOrdering();
    void readLayer();
    void readOpacity(Model::VisualLayer* layer);
    void readColor(Model::StrokeLayer* layer);
    void readAudioOffsetFrames(Model::AudioLayer* layer);
    void readAnnotationImage(Model::AnnotationLayer* layer);
    void readDrawing(Model::StrokeLayer* layer);
    void readDrawing(Model::ReferenceLayer* layer);
    std::shared_ptr<Model::LayerItem> readOriginal(Model::StrokeLayer* layer);
    std::shared_ptr<Model::LayerItem> readOriginal(Model::ReferenceLayer* layer);
    std::shared_ptr<Model::LayerItem> readDistantClone(Model::VisualLayer* layer);
    // Adds the clone entry the reader stands on to the original's list,
    // unless it names the original itself.
    void readCloneEntry(Model::LayerItem& cell, QUuid const& original);
    QTransform readOffPegsTransform();

    // The cell of a drawing element, which the element's transform and key
    // flag are given to before it is appended to the layer.
    template <typename LayerType>
    void readDrawingOf(LayerType* layer);
    // The opacity, colour (stroke layers) and drawings of a visual layer.
    template <typename LayerType>
    void readVisualLayerContent(LayerType* layer);
    // Applies the ordering when it is a permutation of the layer indices.
    void applyLayerOrdering();
    // The decoded bytes of a base64 text element, or an error.
    QByteArray readBase64(QString const& what);
    // Decodes a payload's text, one of more than a few hundred kilobytes on
    // another thread; false when it is no base64.
    bool decodeAside(PayloadText const& text, QByteArray* decoded);
    // Where a payload element's text lies, without decoding it when the
    // outline took it out of the document; its decoded bytes otherwise.
    PayloadText readPayload(QString const& what);
    // A finite double from an attribute or element text; text that is no
    // number leaves ok false, a number that is not finite is an error.
    double parseDouble(QStringView text, QString const& what, bool* ok);
    void checkCancelled() const;
    // Moves the progress by the share of the file read, when the file gives
    // no drawing count.
    void showBytesRead();
    // A drawing read, towards the count the file gives.
    void showDrawingsRead();
    // Reads up to the root element; false, with an error raised when the
    // document is refused, when there is none.
    bool readRootElement();
    // A well-formed version after the one this reader knows.
    static bool isNewerVersion(QStringView version);

    // Where the reader stands in the file; its own position is in the
    // outline, which lacks the payloads' text.
    qint64 fileColumn() const;
    // Places an error of bytes that are no UTF-8 at the first such byte.
    void placeEncodingError();

    void addPending(std::shared_ptr<Drawing> drawing, std::shared_ptr<StoredStrokes const> strokes,
                    qsizetype weight);
    // Checks the pending payloads; on the first fault in document order,
    // raises its error there. 0, 1 (a fault), 2 (cancelled), 3 (bytes of
    // the file changed). A scene shown early leaves all but its first
    // frame's to remainingChecks().
    int checkPending(bool structureRead);
    // Waits in the event loop, the dialog showing progress, until done()
    // holds; false when the user cancelled meanwhile.
    bool waitFor(std::function<bool()> const& done, std::function<double()> const& progress);
    // Waits for the scene's sound, decoded while the reading went on. When
    // it gave none, raises the error where its element lies, as the reading
    // would have stopped there, and keeps of the pending checks those
    // before it. 0, 1 (no sound), 2 (cancelled).
    int finishSound(std::vector<OpenChecks::Entry>& pending);

    Model::Scene* m_scene;
    std::shared_ptr<DocumentStore> m_store;
    std::unique_ptr<SceneFileOutline> m_outline;
    // The listed payload the reading takes next, and whether it took every
    // one before it in order.
    qsizetype m_nextListed = 0;
    bool m_listHolds = true;
    // The error's position, kept when reading ends; none for a byte that is
    // no UTF-8 the outline cannot find.
    qint64 m_errorLine = -1;
    qint64 m_errorColumn = -1;
    bool m_errorPlaced = true;
    QList<int> m_layerOrdering;
    int m_numExpectedDrawings = -1;
    qint64 m_drawingsRead = 0;
    // The identifier the file gives the layer being read.
    QUuid m_layerIdentifier;
    // Those given to the layers read so far: the writer gives each layer its
    // own, and a layer of one already given keeps a new one, since every
    // clone's original was looked for on each layer of its identifier.
    QSet<QUuid> m_layerIdentifiers;
    // What the notes read so far take once decoded.
    qint64 m_annotationBytes = 0;
    std::vector<OpenChecks::Entry> m_pending;
    // The sound being decoded, with where its element ends, its offset and
    // how many checks were pending before it.
    struct Sound
    {
        std::shared_ptr<AudioLayer> layer;
        qint64 line = -1;
        qint64 column = -1;
        double offset = 0.0;
        size_t pendingBefore = 0;
    };
    Sound m_sound;
    std::function<void()> m_showEarly;
    std::function<bool()> m_earlyMade;
    std::unique_ptr<OpenChecks> m_remaining;
    // The payloads' bytes are compared with the file's (OpenChecks), rather
    // than its size and time.
    bool m_bytesCompared = false;
    std::unique_ptr<QProgressDialog> m_progressDialog;
};

} // namespace Model
