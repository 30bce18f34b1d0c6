#include "export/ExportPlaceholders.h"

#include "drawings/ImageDrawing.h"
#include "drawings/StrokeDrawing.h"
#include "export/ExportPlan.h"
#include "export/PictureUses.h"
#include "files/ModalWait.h"
#include "files/PayloadChecker.h"
#include "images/PictureCache.h"
#include "prompts/Prompter.h"
#include "scene/CellNames.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"
#include "scene/StrokeLayer.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>

#include <algorithm>
#include <memory>
#include <vector>

namespace Model {

namespace {

// Whether the drawing shows as the crossed-out placeholder, as far as is
// known without decoding it: a picture found so once, and a drawing or
// picture the checks of the scene's file found damaged. One not checked yet
// is not checked here, on the GUI thread.
bool showsPlaceholder(Drawing const& drawing)
{
    if (auto const* strokes = dynamic_cast<StrokeDrawing const*>(&drawing))
        return strokes->coverageKnown() && strokes->isDamaged();
    auto const& picture = static_cast<ImageDrawing const&>(drawing);
    return picture.showsPlaceholder() == ImageDrawing::Placeholder::Yes
           || (picture.sizeKnown() && picture.isDamaged());
}

} // namespace

bool ExportPlaceholders::confirm(ExportPlan const& plan, QProgressDialog& progress,
                                 PictureUses* uses)
{
    struct Shown
    {
        std::shared_ptr<Drawing const> drawing;
        VisualLayer const* layer;
        int frame;
    };
    // Each drawing once, at the first cell of the export that shows it.
    std::vector<Shown> shown;
    QSet<Drawing const*> seen;
    PayloadChecker decoders;
    // Pictures decoded ahead are found by the export in the PictureCache
    // only while they fit in part of it; past that the first would be pushed
    // out before the export comes to them, and a long scene decoded twice.
    // Those left are decoded once, by the export, and a placeholder among
    // them is told as any is (PictureFaults).
    qint64 const room = PictureCache::budget() / 2;
    qint64 ahead = 0;
    for (VisualLayer const* layer : plan.layers()) {
        if (!qobject_cast<ReferenceLayer const*>(layer) && !qobject_cast<StrokeLayer const*>(layer))
            continue;
        for (int frame = plan.firstFrame(); frame <= plan.lastFrame(); ++frame) {
            int const cellFrame = layer->shownFrame(frame);
            std::shared_ptr<LayerItem> const cell = cellFrame > 0 ? layer->layerItem(cellFrame) : nullptr;
            if (!cell || !cell->drawing || seen.contains(cell->drawing.get()))
                continue;
            seen.insert(cell->drawing.get());
            shown.push_back(Shown{cell->drawing, layer, cellFrame});
            auto const* picture = dynamic_cast<ImageDrawing const*>(cell->drawing.get());
            if (!picture || picture->showsPlaceholder() != ImageDrawing::Placeholder::Unknown
                || showsPlaceholder(*picture))
                continue;
            qsizetype const stored = std::max<qsizetype>(1, picture->payload().size());
            // Unchecked, its size is not known without decoding it.
            QSize const size = picture->sizeKnown() ? picture->size() : QSize();
            qint64 const bytes = size.isValid() ? qint64(size.width()) * size.height() * 4 : qint64(stored) * 4;
            if (ahead + bytes <= room) {
                ahead += bytes;
                decoders.add(picture->decodeJob(), stored);
                if (uses)
                    uses->decodedAhead(picture->pictureSource().key());
            }
        }
    }
    if (decoders.totalWeight() > 0) {
        decoders.start(true);
        bool const decoded = ModalWait::until(
            &progress, [&decoders] { return decoders.isFinished(); },
            [&decoders] { return double(decoders.doneWeight()) / double(decoders.totalWeight()); });
        decoders.cancel();
        if (!decoded)
            return false;
        progress.reset();
    }

    QStringList cells;
    for (Shown const& entry : shown) {
        if (showsPlaceholder(*entry.drawing))
            cells << CellNames::name(*entry.layer, entry.frame);
    }
    if (cells.isEmpty())
        return true;
    progress.reset();
    QMessageBox box(QMessageBox::Warning, QCoreApplication::translate("Model::Scene", "Export warning"),
                    QCoreApplication::translate("Model::Scene",
                                                "Some pictures of this export cannot be shown: they would be "
                                                "exported as crossed-out placeholders.\n%1\n\nExport all the same?")
                        .arg(CellNames::list(cells)),
                    QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.button(QMessageBox::Ok)->setText(QCoreApplication::translate("Model::Scene", "Export"));
    return Prompter::exec(&box) == QMessageBox::Ok;
}

} // namespace Model
