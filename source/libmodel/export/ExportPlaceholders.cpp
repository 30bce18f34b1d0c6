#include "export/ExportPlaceholders.h"

#include "drawings/ImageDrawing.h"
#include "export/ExportPlan.h"
#include "files/ModalWait.h"
#include "files/PayloadChecker.h"
#include "prompts/Prompter.h"
#include "scene/CellNames.h"
#include "scene/LayerItem.h"
#include "scene/ReferenceLayer.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>

#include <memory>
#include <vector>

namespace Model {

bool ExportPlaceholders::confirm(ExportPlan const& plan, QProgressDialog& progress)
{
    struct Shown
    {
        std::shared_ptr<ImageDrawing const> picture;
        VisualLayer const* layer;
        int frame;
    };
    // Each picture once, at the first cell of the export that shows it.
    std::vector<Shown> shown;
    QSet<Drawing const*> seen;
    PayloadChecker decoders;
    for (VisualLayer const* layer : plan.layers()) {
        if (!qobject_cast<ReferenceLayer const*>(layer))
            continue;
        for (int frame = plan.firstFrame(); frame <= plan.lastFrame(); ++frame) {
            int const cellFrame = layer->shownFrame(frame);
            std::shared_ptr<LayerItem> const cell = cellFrame > 0 ? layer->layerItem(cellFrame) : nullptr;
            auto picture = cell ? std::dynamic_pointer_cast<ImageDrawing const>(cell->drawing) : nullptr;
            if (!picture || seen.contains(picture.get()))
                continue;
            seen.insert(picture.get());
            if (picture->showsPlaceholder() == ImageDrawing::Placeholder::Unknown)
                decoders.add(picture->decodeJob(), std::max<qsizetype>(1, picture->payload().size()));
            shown.push_back(Shown{std::move(picture), layer, cellFrame});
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
        if (entry.picture->showsPlaceholder() == ImageDrawing::Placeholder::Yes)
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
