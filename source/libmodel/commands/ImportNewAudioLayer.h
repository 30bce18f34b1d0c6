#pragma once

#include <QString>
#include <QUndoCommand>

#include <memory>

class QWidget;

namespace Model {
class Scene;
}

namespace Commands {

// A sound file as the scene's sound, read and decoded once in the
// constructor by the import reader, a process of its own (ImportProcess),
// with a progress dialog on the parent widget that may cancel it; the
// program takes the file's bytes and the decoded sound, checked as a
// scene's. Redo and undo swap the new audio layer with the scene's.
class ImportNewAudioLayer : public QUndoCommand
{
public:
    // Why an import added nothing, for the caller's message.
    enum class Outcome { Imported, Cancelled, NothingRead };

    ImportNewAudioLayer(Model::Scene* scene, QString path, QWidget* parentWidget,
                        QUndoCommand* parent = nullptr);
    ~ImportNewAudioLayer() override;

    void undo() override;
    void redo() override;

    Outcome outcome() const;
    // Why nothing was read, in the user's words.
    QString refusal() const;
    // The sound imported is the start of a longer one, cut at
    // Model::AudioLayer::maximumDurationMs.
    bool isCut() const;

private:
    void swap();

    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace Commands
