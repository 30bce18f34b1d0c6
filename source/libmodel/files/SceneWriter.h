#pragma once

#include <QString>
#include <QXmlStreamWriter>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QByteArray;
class QIODevice;
class QProgressDialog;
class QTransform;
class QWidget;

namespace Model {

class DocumentPieces;
class Drawing;
class Layer;
class LayerItem;
class PayloadLink;
class PayloadText;
class Scene;

// Thrown inside the writer when the user cancels; writeFile catches it.
class WritingCancelledException : public std::exception
{
public:
    char const* what() const noexcept override { return "Writing the scene was cancelled"; }
};

// Writes a scene as a ".kw" XML document. Drawings, annotation images and the
// sound travel as base64 text of their stream forms. A window-modal progress
// dialog, shown only when the work lasts longer than two seconds, lets the
// user cancel. Built on the stack for one call.
class SceneWriter : public QXmlStreamWriter
{
public:
    // The parent widget becomes the progress dialog's parent.
    SceneWriter(Model::Scene* scene, QWidget* parent);
    SceneWriter(SceneWriter const&) = delete;
    SceneWriter& operator=(SceneWriter const&) = delete;
    ~SceneWriter();

    // 0 when everything was written, 1 when the device failed, 2 when the
    // user cancelled. The progress dialog is reset on every return.
    int writeFile(QIODevice* device);
    // Writes through a FileWriter, which replaces the file only after the
    // whole document was written and flushed: a failed or cancelled save
    // leaves the previous file as it was. Same return codes, and 3 when the
    // scene took the file's name but the folder would not sync, so that it
    // may not survive a power cut; for 1 and 3, errorString (when given)
    // receives the system's reason.
    int writeFile(QString const& fileName, QString* errorString = nullptr);

    // The dialog that shows progress and takes the cancel request.
    QProgressDialog* progressDialog() const;
    // The dialog shows from the start, with this label: a save the user did
    // not ask for (a backup) is never a silent wait.
    void announce(QString const& label);
    // After a save, the drawings and pictures written refer to the file
    // written, no longer to what they were read from or hold in memory,
    // wherever they are held (the undo stack's too); those the save did not
    // write hold their bytes, so that the file they were read from is let
    // go.
    void followSavedFile();
    // Drawings whose bytes another program changed in the file they lie in,
    // since they were read, cannot be copied as they were: the save is
    // written without them, once ask (given a text that names their files
    // and cells, for the user) agrees; false cancels the save. Without
    // ask, they are left out unasked (a backup).
    void askAboutChangedDrawings(std::function<bool(QString const& text)> ask);
    // After a save: the text that named the drawings left out; empty when
    // none was.
    QString const& leftOutText() const { return m_leftOutText; }

private:
    void writeScene();
    void writeLayers();
    void writeLayerOrder();
    void writeLayer(Model::Layer* layer);
    // Where a copied payload is written, to tell the user of it.
    struct Cell
    {
        PayloadLink const* link;
        Layer const* layer;
        int frame;
    };
    void writeDrawing(Model::LayerItem* item, Cell cell);
    void writeOffPegsTransform(QTransform const& transform);
    void checkCancelled() const;
    // One more piece of the document is made: the dialog moves on, and the
    // event loop turns.
    void step();
    // Between pieces of the document, the window repaints and its timers
    // run: a large scene never holds it up while its document is made.
    void turn() const;
    // Writes the document's markup, and gathers its payloads, into pieces
    // that write them out later. 0, 1 (an error), 2 (cancelled).
    int buildDocument();
    // One attempt at writing the file; 4 when drawings copied were found
    // changed (m_pieces->changedPayloads()), nothing written then.
    int writeOnce(QString const& fileName, QString* errorString);
    // What the user is told of the drawings the last attempt found changed.
    QString changedText() const;
    // A text element holding the bytes in base64.
    void writeBase64Element(QString const& name, QByteArray const& bytes);
    // A text element holding the base64 text encode makes on another thread;
    // drawing, when given, is the one whose payload it is.
    void writeEncodedElement(QString const& name, std::function<QByteArray()> encode,
                             std::shared_ptr<Drawing> const& drawing = nullptr);
    // What a piece tells of where the save put drawing's payload.
    std::function<void(qint64, qint64, quint32)> placeOf(std::shared_ptr<Drawing> const& drawing);
    // Points the drawings, and every other holder of a payload copied, at
    // their payloads in the file just written; false when that file is not
    // as written.
    bool followFile(QString const& fileName, qint64 size);
    // A text element holding a payload's base64 text as it was read.
    // None is written when the payload is among those left out.
    void writePayloadElement(QString const& name, PayloadText const& payload, Cell cell);

    Model::Scene* m_scene;
    std::unique_ptr<QProgressDialog> m_progressDialog;
    std::unique_ptr<DocumentPieces> m_pieces;
    bool m_followsFile = false;
    struct Placement
    {
        std::shared_ptr<Drawing> drawing;
        qint64 offset;
        qint64 size;
        quint32 checksum;
    };
    std::vector<Placement> m_placements;
    std::function<bool(QString const&)> m_askAboutChanged;
    // Payloads found changed that the user agreed to save without.
    std::vector<std::shared_ptr<PayloadLink>> m_leftOut;
    QString m_leftOutText;
    // The cells the copied payloads are written for.
    std::vector<Cell> m_cells;
};

} // namespace Model
