/*
 * Tells the user an export failed or warns them, through Prompter, after resetting any progress
 * dialog so it no longer shows beside the box; the missing-folder check and withReason build the
 * usual messages for report.
 */
#include "export/ExportFailure.h"

#include "prompts/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>

namespace Model {

void ExportFailure::report(QProgressDialog* progress, const QString& message)
{
    if (progress)
        progress->reset();
    Prompter::critical(nullptr, QCoreApplication::translate("Model::Scene", "Export failed"), message,
                       QMessageBox::Ok);
}

void ExportFailure::warn(QProgressDialog* progress, const QString& message)
{
    if (progress)
        progress->reset();
    Prompter::warning(nullptr, QCoreApplication::translate("Model::Scene", "Export warning"),
                      message, QMessageBox::Ok);
}

bool ExportFailure::reportMissingFolder(QProgressDialog* progress, const QString& folder)
{
    // An existing folder shows nothing and returns false, so the caller goes on.
    if (QFileInfo(folder).isDir())
        return false;
    report(progress, QCoreApplication::translate("Model::Scene", "The folder \"%1\" does not exist.")
                         .arg(QDir::toNativeSeparators(QDir(folder).absolutePath())));
    return true;
}

QString ExportFailure::withReason(const QString& message, const QString& reason)
{
    // A message "Cannot write" with the reason "Disk full" becomes "Cannot write\nDisk full.".
    return reason.isEmpty() ? message : QStringLiteral("%1\n%2.").arg(message, reason);
}

} // namespace Model
