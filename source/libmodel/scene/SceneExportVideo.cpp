#include "export/MovieExporter.h"
#include "memory/SpareMemory.h"
#include "scene/Scene.h"

namespace Model {

void Scene::exportVideo(ExportVideoSettings const& settings, QProgressDialog& progress)
{
    // What the export made and let go stays with the caches and the
    // allocator otherwise, as much as its peak.
    SpareMemory::giveBackAfter([&] { MovieExporter(*this, progress).exportVideo(settings); });
}

} // namespace Model
