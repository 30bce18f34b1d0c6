#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUndoCommand>

#include <memory>

class QWidget;

namespace Model {
class Scene;
}

namespace Commands {

// Image files as a new reference layer, read once in the constructor with a
// progress dialog on the parent widget (as PictureFile reads them, one
// picture for each frame of a GIF). Each picture is then stored (encoded) by
// the PictureEncoder's workers, which the reading waits for once 256 MB of
// pictures wait for them: a long sequence is never held decoded whole. A
// GIF's frames come stored already, as the bands of rows each changed
// (PictureFile::bandedForm()), and are kept as that alone.
// Cancel answers at once, also during that wait, and leaves the scene as it
// was. Files are taken in natural order (2 before 10). With a number
// position and a start number, each file lands on the frame its name
// numbers: gaps before the first file hold a white "Inserted blank" drawing,
// gaps between files hold the previous image.
class ImportNewReferenceLayer : public QUndoCommand
{
public:
    // Why an import added nothing, for the caller's message.
    enum class Outcome { Imported, Cancelled, NothingRead };

    ImportNewReferenceLayer(Model::Scene* scene, QList<QString> files, QWidget* parentWidget,
                            int numberPosition = -1, int startNumber = -1,
                            QUndoCommand* parent = nullptr);
    ~ImportNewReferenceLayer() override;

    void undo() override;
    void redo() override;

    // A file that gave no image, or whose images were refused (a GIF cut
    // short after its first frames adds none of them), and why, in the
    // user's words.
    struct Refusal
    {
        QString file;
        QString reason;
    };

    Outcome outcome() const;
    // The files refused, in the order they were read.
    QList<Refusal> refusals() const;

private:
    void import(QStringList files, QWidget* parentWidget, int numberPosition, int startNumber);

    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace Commands
