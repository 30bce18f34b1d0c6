#include "export/ExposureSheetExporter.h"
#include "memory/SpareMemory.h"
#include "scene/Scene.h"

namespace Model {

void Scene::exportExposureSheet(ExportExposureSheetSettings const& settings,
                                QProgressDialog& progress) const
{
    // What the export made and let go stays with the caches and the
    // allocator otherwise, as much as its peak.
    SpareMemory::giveBackAfter([&] { ExposureSheetExporter(*this, settings, progress).run(); });
}

} // namespace Model
