#include "export/ExposureSheetExporter.h"
#include "memory/SpareMemory.h"
#include "scene/Scene.h"

namespace Model {

void Scene::exportExposureSheet(ExportExposureSheetSettings const& settings,
                                QProgressDialog& progress) const
{
    ExposureSheetExporter(*this, settings, progress).run();
    // What the export's threads made and let go stays with the allocator
    // otherwise, as much as its peak.
    SpareMemory::giveBack();
}

} // namespace Model
