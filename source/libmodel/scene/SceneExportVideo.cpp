#include "export/MovieExporter.h"
#include "memory/SpareMemory.h"
#include "scene/Scene.h"

namespace Model {

void Scene::exportVideo(ExportVideoSettings const& settings, QProgressDialog& progress)
{
    MovieExporter(*this, progress).exportVideo(settings);
    // What the export's threads made and let go stays with the allocator
    // otherwise, as much as its peak.
    SpareMemory::giveBack();
}

} // namespace Model
