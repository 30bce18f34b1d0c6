#pragma once

#include <QPointer>

namespace Model {
class Scene;
}

namespace Commands {

// Held over a command's redo or undo: however many cells it changes, the
// scene composes the frame once, when the last hold goes.
class ComposeOnce
{
public:
    explicit ComposeOnce(Model::Scene* scene);
    ~ComposeOnce();
    ComposeOnce(ComposeOnce const&) = delete;
    ComposeOnce& operator=(ComposeOnce const&) = delete;

private:
    QPointer<Model::Scene> m_scene;
};

} // namespace Commands
