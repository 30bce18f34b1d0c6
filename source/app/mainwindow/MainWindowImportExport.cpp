// Images and sounds brought into the current scene, and the scene's three
// exports with their option, file and progress dialogs.
#include "MainWindow.h"
#include "MainWindowPrivate.h"

#include "actions/ActionManager.h"
#include "audio/AudioLayer.h"
#include "commands/ImportNewAudioLayer.h"
#include "commands/ImportNewReferenceLayer.h"
#include "dialogs/ExportExposureSheetDialog.h"
#include "dialogs/ExportFramesDialog.h"
#include "dialogs/ExportVideoDialog.h"
#include "canvas/Paper.h"
#include "files/InputFile.h"
#include "files/ModalWait.h"
#include "images/PictureFile.h"
#include "imports/ImportProcess.h"
#include "prompts/Prompter.h"
#include "scene/Scene.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QUndoStack>

#include <algorithm>

namespace {

// The result is one native-separator path per line, for the warning texts.
QString nativeList(const QStringList& files)
{
    QStringList native;
    for (const QString& file : files)
        native << QDir::toNativeSeparators(file);
    return native.join(QLatin1Char('\n'));
}

// The folder an import dialog opens in: the remembered one, or the nearest
// folder above it that still exists. A file dialog given a folder that does
// not exist would offer its name as the file to open.
QString importFolder()
{
    QString folder = Model::Settings::instance()->defaultImportDir().absolutePath();
    // The path is walked upward: if /a/b/c and /a/b are missing but /a exists, the result is /a.
    // When the parent equals the folder itself, the root has been reached without finding a
    // folder, and the home directory is used.
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            return QDir::homePath();
        folder = parent;
    }
    return folder;
}

// The last directory of the chosen file, for the next import dialog.
void rememberImportDir(const QString& file)
{
    Model::Settings::instance()->setDefaultImportDir(QDir(QFileInfo(file).canonicalPath()));
}

// The names of picture files of every kind imported, as a file dialog's
// filter takes them.
QString picturePatterns()
{
    // The four common patterns come first. Each format PictureFile reports is then added only if
    // its pattern is not already there, so "png" adds no second *.png.
    QStringList patterns{"*.png", "*.jpg", "*.jpeg", "*.gif"};
    for (const QByteArray& format : Model::PictureFile::formats()) {
        const QString pattern = QStringLiteral("*.") + QString::fromLatin1(format);
        if (!patterns.contains(pattern))
            patterns << pattern;
    }
    return patterns.join(QLatin1Char(' '));
}

} // namespace

MainWindow::SequenceGaps MainWindow::sequenceGaps(QStringList files)
{
    SequenceGaps gaps;
    // With fewer than two files there is no sequence, and the default SequenceGaps is returned.
    if (files.size() < 2)
        return gaps;
    // The C locale compares code points and ignores the numeric mode.
    const QLocale system = QLocale::system();
    // Sorting numerically puts frame2 before frame10, so the first file is the lowest-numbered
    // one.
    QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                       : system);
    collator.setNumericMode(true);
    std::sort(files.begin(), files.end(),
              [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });

    // The number is the last run of digits in the first sorted base name: for "shot_010" the
    // position is 5, the prefix is "shot_" and the number is 10.
    const QString baseName = QFileInfo(files.first()).completeBaseName();
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    QRegularExpressionMatch match;
    const qsizetype position = baseName.lastIndexOf(digits, -1, &match);
    if (position < 0)
        return gaps;
    const QString prefix = baseName.left(position);
    bool ok = false;
    const int firstNumber = match.captured().toInt(&ok);
    // Numbering counts from 0 only when the first file's number is 0; otherwise it counts from 1,
    // whatever the first number is.
    const int startNumber = ok && firstNumber == 0 ? 0 : 1;

    int largest = -1;
    // Every file must share the prefix, and everything after the position must parse as a
    // non-negative integer. "shot_010a" fails this, and then no numbering at all is reported.
    for (const QString& file : files) {
        const QString name = QFileInfo(file).completeBaseName();
        if (!name.startsWith(prefix))
            return gaps;
        const int number = name.mid(position).toInt(&ok);
        if (!ok || number < 0)
            return gaps;
        largest = std::max(largest, number);
    }
    gaps.numberPosition = int(position);
    gaps.startNumber = startNumber;
    // The clones are the numbers missing up to the largest one. Files 1, 2 and 5 counted from 1
    // give 5 − 3 = 2 clones, for frames 3 and 4. Files 0, 1 and 4 counted from 0 give 4 − 3 + 1 =
    // 2. A largest number above 9999 leaves clones unset.
    if (largest >= 1 && largest <= 9999)
        gaps.clones = largest - int(files.size()) + (startNumber == 0 ? 1 : 0);
    return gaps;
}

void MainWindow::import()
{
    // Decoding runs in local event loops, where autosave must wait.
    BusyScope busy(d->busy);
    Model::Scene* scene = quillmereScene();
    if (!scene)
        return;
    // The reader starts while the user chooses.
    Model::ImportProcess::startAhead();
    // Files that are not regular files are dropped and reported in one warning before any import
    // starts.
    const QStringList files = regularFilesOnly(Model::Prompter::getOpenFileNames(
        this, tr("Import"), importFolder(),
        tr("All types (%1 *.mp3 *.wav);;All image types (%1);;Movie clips (*.gif);;All audio types "
           "(*.mp3 *.wav);;GIF (*.gif);;JPEG (*.jpg *.jpeg);;PNG (*.png);;MP3 (*.mp3);;WAV (*.wav)")
            .arg(picturePatterns())));
    if (files.isEmpty())
        return;
    // The kind of import is chosen by the first file's suffix alone, and an audio import takes
    // only that first file.
    const QString suffix = QFileInfo(files.first()).suffix();
    if (suffix.compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0)
        pushAudioImport(files.first());
    else
        internalImportReferenceLayer(files);
    // The folder is remembered even when the import was refused or cancelled in the gap prompt.
    rememberImportDir(files.first());
}

void MainWindow::importReferenceLayer()
{
    BusyScope busy(d->busy);
    if (!quillmereScene())
        return;
    Model::ImportProcess::startAhead();
    const QStringList files = regularFilesOnly(Model::Prompter::getOpenFileNames(
        this, tr("Import"), importFolder(),
        tr("All types (%1);;Movie clips (*.gif);;GIF (*.gif);;JPEG (*.jpg *.jpeg);;PNG (*.png)")
            .arg(picturePatterns())));
    if (files.isEmpty())
        return;
    internalImportReferenceLayer(files);
    rememberImportDir(files.first());
}

void MainWindow::importAudio()
{
    BusyScope busy(d->busy);
    if (!quillmereScene())
        return;
    Model::ImportProcess::startAhead();
    const QString file = Model::Prompter::getOpenFileName(
        this, tr("Import Audio"), importFolder(),
        tr("All types (*.mp3 *.wav);;MP3 (*.mp3);;WAV (*.wav)"));
    // regularFilesOnly is used here to warn about a single file that is not regular, as well as to
    // reject it.
    if (file.isEmpty() || regularFilesOnly(QStringList{file}).isEmpty())
        return;
    pushAudioImport(file);
    rememberImportDir(file);
}

void MainWindow::pushAudioImport(const QString& file)
{
    Model::Scene* scene = quillmereScene();
    // Constructing the command does the reading; its outcome decides whether it is pushed or
    // deleted.
    auto* command = new Commands::ImportNewAudioLayer(scene, file, this);
    const auto outcome = command->outcome();
    if (outcome == Commands::ImportNewAudioLayer::Outcome::Imported) {
        // isCut is read before the push, because the undo stack then owns the command.
        const bool cut = command->isCut();
        scene->undoStack()->push(command);
        if (cut)
            tellSoundCut(file);
        return;
    }
    const QString refusal = command->refusal();
    delete command;
    // Only NothingRead warns the user; any other outcome that is not Imported drops the command
    // silently.
    if (outcome == Commands::ImportNewAudioLayer::Outcome::NothingRead)
        warnImportRefused({{file, refusal}});
}

void MainWindow::tellSoundCut(const QString& file, bool opened)
{
    // The limit is shown as m:ss, e.g. 90500 ms gives "1:30". The minutes count %3 is whole
    // minutes only, here 1.
    constexpr qint64 longest = Model::AudioLayer::maximumDurationMs;
    const QString where = QStringLiteral("%1:%2")
                              .arg(longest / 60000)
                              .arg(longest / 1000 % 60, 2, 10, QLatin1Char('0'));
    const QString text = opened ? tr("The sound of the scene %1 was cut at %2: a scene keeps at "
                                     "most %3 minutes of sound.")
                                : tr("The sound %1 was cut at %2: a scene keeps at most %3 minutes "
                                     "of sound.");
    Model::Prompter::information(this, QApplication::applicationDisplayName(),
                                 text.arg(QDir::toNativeSeparators(file), where).arg(longest / 60000));
}

void MainWindow::warnImportRefused(const QList<QPair<QString, QString>>& refusals)
{
    QStringList reasons;
    QList<QStringList> files;
    // Files are grouped by identical reason, in the order each reason first appears: a and b
    // refused for one reason and c for another give two paragraphs.
    for (const auto& [file, reason] : refusals) {
        qsizetype at = reasons.indexOf(reason);
        if (at < 0) {
            at = reasons.size();
            reasons << reason;
            files << QStringList();
        }
        files[at] << file;
    }
    QStringList texts;
    for (qsizetype i = 0; i < reasons.size(); ++i)
        texts << tr("Cannot import file %1:\n%2.").arg(nativeList(files.at(i)), reasons.at(i));
    Model::Prompter::warning(this, QApplication::applicationDisplayName(),
                             texts.join(QStringLiteral("\n\n")));
}

void MainWindow::warnCannotRead(const QStringList& files, const QString& reason)
{
    Model::Prompter::warning(this, QApplication::applicationDisplayName(),
                             tr("Cannot read file %1:\n%2.").arg(nativeList(files), reason));
}

QStringList MainWindow::regularFilesOnly(const QStringList& files)
{
    QStringList regular;
    QStringList refused;
    for (const QString& file : files)
        (Model::InputFile::refusal(file).isEmpty() ? regular : refused) << file;
    if (!refused.isEmpty())
        warnCannotRead(refused, Model::InputFile::notRegularReason());
    return regular;
}

void MainWindow::internalImportReferenceLayer(QList<QString> files)
{
    Model::Scene* scene = quillmereScene();
    if (!scene)
        return;
    // A value of -1 in both asks the command to collapse gaps rather than hold frames.
    int numberPosition = -1;
    int startNumber = -1;
    const SequenceGaps gaps = sequenceGaps(files);
    // The question is asked only when sequenceGaps found clones to add. Yes passes the numbering
    // on, No keeps -1, and Cancel or closing the box abandons the import.
    if (gaps.clones > 0) {
        QMessageBox box(QMessageBox::Question, tr("Import Frames", "Commands::Import"),
                        QCoreApplication::translate(
                            "Commands::Import",
                            "You are importing numbered frames with gaps in the sequence.\n\n"
                            "Hold frame for each gap?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        box.setInformativeText(QCoreApplication::translate(
                                   "Commands::Import", "Holding frames will add %1 clones in total.\n")
                                   .arg(gaps.clones));
        box.setWindowModality(Qt::WindowModal);
        box.setDefaultButton(QMessageBox::Yes);
        box.button(QMessageBox::Yes)->setText(tr("Hold Frames"));
        box.button(QMessageBox::No)->setText(tr("Collapse Gaps"));
        const int answer = Model::Prompter::exec(&box);
        if (answer == QMessageBox::Yes) {
            numberPosition = gaps.numberPosition;
            startNumber = gaps.startNumber;
        } else if (answer != QMessageBox::No) {
            return;
        }
    }

    auto* command = new Commands::ImportNewReferenceLayer(scene, files, this, numberPosition, startNumber);
    const auto outcome = command->outcome();
    QList<QPair<QString, QString>> refusals;
    // The refusals are copied out first, because the command is either handed to the undo stack or
    // deleted below.
    for (const auto& refusal : command->refusals())
        refusals.append({refusal.file, refusal.reason});
    if (outcome == Commands::ImportNewReferenceLayer::Outcome::Imported) {
        scene->undoStack()->push(command);
        // The frames that could be read are in; the user still has to learn
        // which ones are missing, and why.
        if (!refusals.isEmpty())
            warnImportRefused(refusals);
        return;
    }
    delete command;
    // A failed import with no refusals to report shows no warning.
    if (outcome == Commands::ImportNewReferenceLayer::Outcome::NothingRead && !refusals.isEmpty())
        warnImportRefused(refusals);
}

namespace {

// Every action is off while a file dialog of an export is open.
QString askExportFile(QWidget* parent, const QString& caption, const QString& proposed,
                      const QString& filter)
{
    Model::ActionManager* actions = Model::ActionManager::instance();
    actions->disableActions();
    const QString file = Model::Prompter::getSaveFileName(parent, caption, proposed, filter);
    actions->enableActions();
    return file;
}

// Runs the route's option dialog on a copy of the record; true when accepted.
template<typename Dialog, typename Record, typename... Extra>
bool askExportOptions(QWidget* parent, Record& record, const Extra&... extra)
{
    // The extra arguments go between the record and the parent, e.g. the frame size for the video
    // dialog. resize(1, 1) lets the layout shrink the dialog to its minimum size.
    Dialog dialog(record, extra..., parent);
    dialog.resize(1, 1);
    if (Model::Prompter::exec(&dialog) != QDialog::Accepted)
        return false;
    record = dialog.settings();
    return true;
}

template<typename Record>
bool takeExportFile(Record& record, const QString& file)
{
    // An empty name means the file dialog was cancelled. Otherwise the folder and file name are
    // split into the record.
    if (file.isEmpty())
        return false;
    const QFileInfo info(file);
    record.exportDir = info.absolutePath();
    record.name = info.fileName();
    return true;
}

} // namespace

std::unique_ptr<QProgressDialog> MainWindow::exportProgressDialog(const QString& label)
{
    auto progress = std::make_unique<QProgressDialog>(this);
    progress->setWindowModality(Qt::WindowModal);
    progress->setLabelText(label);
    progress->setCancelButtonText(tr("Cancel"));
    // An export that finishes within a second never shows the dialog; the fixed size keeps label
    // changes from resizing it.
    progress->setMinimumDuration(1000);
    progress->setFixedSize(progress->sizeHint());
    return progress;
}

bool MainWindow::checkedForExport(const Model::Scene* scene)
{
    // A scene still being checked may yet be refused: nothing of it is
    // written before. A refusal while the export's dialogs were open took
    // the scene away.
    return settleOpenChecks() && waitForStrokeInk() && scene && scene == quillmereScene();
}

bool MainWindow::waitForStrokeInk()
{
    // Strokes pushed while the stroke renderer was starting get their ink
    // once it stands, at most a few seconds on a crowded machine; the
    // window repaints meanwhile, and the wait shows as an export's does.
    UI::Paper* const canvas = ui->scrollAreaWidgetContents;
    // With no canvas, or no strokes still waiting for ink, there is nothing to wait for.
    if (!canvas || !canvas->holdsStrokes())
        return true;
    const auto progress = exportProgressDialog(tr("Drawing the last strokes"));
    return Model::ModalWait::until(
        progress.get(), [canvas] { return !canvas->holdsStrokes(); }, [] { return 0.0; });
}

void MainWindow::exportFrames()
{
    BusyScope busy(d->busy);
    // A QPointer becomes null if the scene is deleted while the dialogs run, which
    // checkedForExport then catches.
    const QPointer<Model::Scene> scene = quillmereScene();
    if (!scene)
        return;
    Model::Settings* settings = Model::Settings::instance();
    Model::ExportFramesSettings record = settings->exportFramesSettings();
    record.name = scene->name();
    if (!askExportOptions<UI::ExportFramesDialog>(this, record))
        return;
    const QString file = askExportFile(this, tr("Export Frames"),
                                       QDir(record.exportDir).filePath(record.name), QString());
    if (!takeExportFile(record, file))
        return;
    record.name = UI::ExportFramesDialog::seriesName(record.name, record.imageFormat);
    // The choices are stored before the final checks, so they are remembered even when the export
    // does not go ahead.
    settings->setExportFramesSettings(record);
    if (!checkedForExport(scene))
        return;
    const auto progress = exportProgressDialog(tr("Exporting Frames"));
    scene->exportFrames(record, *progress);
}

void MainWindow::exportExposureSheet()
{
    BusyScope busy(d->busy);
    const QPointer<Model::Scene> scene = quillmereScene();
    if (!scene)
        return;
    Model::Settings* settings = Model::Settings::instance();
    Model::ExportExposureSheetSettings record = settings->exportExposureSheetSettings();
    record.name = scene->name();
    if (!askExportOptions<UI::ExportExposureSheetDialog>(this, record))
        return;
    // The exposure sheet asks only for options and has no file dialog of its own.
    settings->setExportExposureSheetSettings(record);
    if (!checkedForExport(scene))
        return;
    const auto progress = exportProgressDialog(tr("Exporting Exposure Sheet"));
    scene->exportExposureSheet(record, *progress);
}

void MainWindow::exportVideo()
{
    BusyScope busy(d->busy);
    const QPointer<Model::Scene> scene = quillmereScene();
    if (!scene)
        return;
    Model::Settings* settings = Model::Settings::instance();
    Model::ExportVideoSettings record = settings->exportVideoSettings();
    record.name = scene->name();
    record.audioAvailable = scene->isAudioAvailable();
    if (!askExportOptions<UI::ExportVideoDialog>(this, record, scene->frameSize()))
        return;
    QString suffix;
    QString filter;
    // The suffix goes both into the proposed file name and into the dialog's only filter.
    switch (record.videoFormat) {
    case Model::ExportVideoSettings::GIF:
        suffix = QStringLiteral(".gif");
        filter = tr("GIF (*%1)").arg(suffix);
        break;
    case Model::ExportVideoSettings::MP4:
        suffix = QStringLiteral(".mp4");
        filter = tr("MP4 (*%1)").arg(suffix);
        break;
    case Model::ExportVideoSettings::ProRes:
        suffix = QStringLiteral(".mov");
        filter = tr("ProRes (*%1)").arg(suffix);
        break;
    }
    const QString file = askExportFile(this, tr("Export Movie Clip"),
                                       QDir(record.exportDir).filePath(record.name + suffix), filter);
    if (!takeExportFile(record, file))
        return;
    settings->setExportVideoSettings(record);
    if (!checkedForExport(scene))
        return;
    const auto progress = exportProgressDialog(tr("Exporting Movie Clip"));
    // The dialog stays open at its maximum instead of closing or resetting itself, as
    // QProgressDialog otherwise does.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    // The metadata is added after the settings were stored, so the title and comment are not saved
    // in them.
    record.metadata.insert(QStringLiteral("title"), scene->name());
    record.metadata.insert(QStringLiteral("comment"),
                           QStringLiteral("Created with %1").arg(QApplication::applicationDisplayName()));
    scene->exportVideo(record, *progress);
}
