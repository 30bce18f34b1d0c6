#pragma once

class QProgressDialog;

namespace Model {

class ExportPlan;
class PictureUses;

// Before an export writes anything: the cells it covers whose drawing or
// picture shows as the crossed-out placeholder (found damaged by the checks
// of the scene's file, or a picture's payload checks but does not decode)
// are named to the user, who may go on or cancel. Pictures not decoded yet
// are decoded on all cores meanwhile, under the export's progress dialog,
// as many as the PictureCache keeps for the export to find: none twice.
class ExportPlaceholders
{
public:
    // True when the export may go on: no placeholder, or the user agreed.
    // The dialog is reset for the export either way. uses, when given,
    // hears of the pictures decoded ahead.
    static bool confirm(ExportPlan const& plan, QProgressDialog& progress,
                        PictureUses* uses = nullptr);
};

} // namespace Model
