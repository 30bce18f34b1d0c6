#include "export/FrameExporter.h"
#include "memory/SpareMemory.h"
#include "scene/Scene.h"

namespace Model {

void Scene::exportFrames(ExportFramesSettings const& settings, QProgressDialog& progress) const
{
    FrameExporter(*this, settings, progress).run();
    // What the export's threads made and let go stays with the allocator
    // otherwise, as much as its peak.
    SpareMemory::giveBack();
}

} // namespace Model
