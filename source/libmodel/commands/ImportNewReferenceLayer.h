#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUndoCommand>

#include <functional>
#include <memory>

class QWidget;

namespace Model {
class Scene;
}

namespace Commands {

// Image files as a new reference layer, read once in the constructor with a
// progress dialog on the parent widget (as PictureFile reads them, one
// picture for each frame of a GIF) by the import reader, a process of its
// own (ImportProcess): the program receives each picture as a scene stores
// it and checks it as it checks a scene's pictures, never decoding the
// user's file itself. A GIF's frames come as the bands of rows each changed
// (PictureFile::bandedForm()), each band once, and are kept as that alone.
// A file the reader stops at (a limit of time or memory, a crash) is
// refused with the reason, and the files after it are read by another.
// Cancel answers within a moment and leaves the scene as it was. Files are
// taken in natural order (2 before 10). With a number position and a start
// number, each file lands on the frame its name numbers: gaps before the
// first file hold a white "Inserted blank" drawing, gaps between files hold
// the previous image.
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

    // For tests: a function each check of what the reader sent calls on its
    // worker before it runs (one that waits holds the check); empty removes
    // it.
    static void setCheckHookForTesting(std::function<void()> hook);

private:
    void import(QStringList files, QWidget* parentWidget, int numberPosition, int startNumber);

    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace Commands
