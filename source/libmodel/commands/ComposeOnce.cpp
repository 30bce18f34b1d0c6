/*
 * Holds the scene's composing for this guard's lifetime; a null or destroyed scene is skipped.
 */
#include "commands/ComposeOnce.h"

#include "scene/Scene.h"

namespace Commands {

ComposeOnce::ComposeOnce(Model::Scene* scene)
    : m_scene(scene)
{
    if (m_scene)
        m_scene->holdComposing();
}

ComposeOnce::~ComposeOnce()
{
    if (m_scene)
        m_scene->releaseComposing();
}

} // namespace Commands
