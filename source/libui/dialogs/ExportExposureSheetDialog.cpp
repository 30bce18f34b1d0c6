/*
 * Collects the options of an OCA package export in a dialog that edits a private copy of the
 * settings record and hands it back through settings(). Form builds the widgets on an ExportForm
 * grid. The constructor then fills them from the copy and binds each radio group and the audio box
 * to a field of it. The name and location edits are read only when OK is pressed:
 * checkForExistingName strips a typed extension and asks before replacing an existing file,
 * directory or link target. Only then does it write the directory and full file name into the copy
 * and accept. Separator colours follow the palette through changeEvent.
 */
#include "dialogs/ExportExposureSheetDialog.h"

#include "dialogs/DialogForm.h"
#include "dialogs/ExportForm.h"
#include "files/FileSystem.h"
#include "prompts/Prompter.h"
#include "prompts/WebPage.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace UI {

using Model::ExportExposureSheetSettings;
using Model::Prompter;

// Builds the help page's address from a site path through WebPage::address; the constructor puts
// it into the link of the description label.
QUrl ExportExposureSheetDialog::moreInfoUrl()
{
    return Model::WebPage::address(QStringLiteral("/help/exposure-sheet-export/"));
}

namespace {
// The package extension without its dot; every use prepends '.', both in the label beside the name
// and in the file name built on acceptance.
const QString packageSuffix = QStringLiteral("oca");
}

// Holds only the widgets the dialog touches after build(); the layouts and the labels that are
// never read again are owned by the dialog through Qt parenting and are not kept here.
struct ExportExposureSheetDialog::Form
{
    QLabel* more = nullptr;
    QList<QAbstractButton*> layers, frames, format;
    QCheckBox* exportAudio = nullptr;
    QLineEdit* name = nullptr;
    QLineEdit* location = nullptr;
    QPushButton* browse = nullptr;
    QList<QFrame*> lines;
    QDialogButtonBox* buttons = nullptr;

    void build(QDialog* dialog)
    {
        ExportForm form(dialog, QStringLiteral("UI__ExportExposureSheetDialog"), QSize(453, 407));
        QGridLayout* grid = form.grid;
        // Places an edit and the widget after it in one horizontal layout spanning grid columns 1
        // to 3 of the given row, with 12-pixel side margins and the style's default top and bottom
        // margins.
        auto field = [&](const char* layoutName, QWidget* edit, QWidget* after, int row) {
            auto* l = new QHBoxLayout;
            l->setObjectName(QString::fromLatin1(layoutName));
            l->setContentsMargins(12, -1, 12, -1);
            l->addWidget(edit);
            l->addWidget(after);
            grid->addLayout(l, row, 1, 1, 3);
        };

        // Plain text only until the constructor replaces it with the rich-text version that
        // carries the help link.
        more = new QLabel(ExportExposureSheetDialog::tr(
                              "Export your animation with x-sheet timing to other software such as "
                              "After Effects, Blender etc."), dialog);
        more->setObjectName(QStringLiteral("label_More"));
        more->setWordWrap(true);
        // The label emits linkActivated for its link, and the URL is handed to WebPage::open with
        // the dialog as parent.
        QObject::connect(more, &QLabel::linkActivated, dialog,
                         [dialog](const QString& link) { Model::WebPage::open(dialog, QUrl(link)); });
        grid->addWidget(more, 1, 1, 1, 3);
        form.separator("line", 2);
        layers = form.layersRow(3);
        form.separator("line_2", 4);
        frames = form.framesRow(5);
        form.separator("line_3", 8);
        format = form.pairRow("horizontalLayout_7", "label_Format", ExportExposureSheetDialog::tr("Format:"), 10,
                              form.radio("radioButton_PNG", ExportExposureSheetDialog::tr("PNG")),
                              form.radio("radioButton_OpenEXR", ExportExposureSheetDialog::tr("OpenEXR")));
        form.separator("line_4", 11);

        form.label("horizontalLayout_8", "label_Meta", ExportExposureSheetDialog::tr("Meta:"), 12);
        exportAudio = form.check("checkBox_ExportAudio", ExportExposureSheetDialog::tr("Export Audio (wav)"));
        grid->addWidget(exportAudio, 12, 1, 1, 3);
        form.separator("line_5", 13);

        form.label("horizontalLayout_9", "label_Name", ExportExposureSheetDialog::tr("Name:"), 14);
        name = new QLineEdit(QStringLiteral("Untitled"), dialog);
        name->setObjectName(QStringLiteral("lineEdit_Name"));
        auto* extension = new QLabel(QLatin1Char('.') + packageSuffix, dialog);
        extension->setObjectName(QStringLiteral("label_Extension"));
        field("horizontalLayout_10", name, extension, 14);

        form.label("horizontalLayout_11", "label_Location", ExportExposureSheetDialog::tr("Location:"), 15);
        location = new QLineEdit(QStringLiteral("Somewhere"), dialog);
        location->setObjectName(QStringLiteral("lineEdit_Location"));
        browse = new QPushButton(ExportExposureSheetDialog::tr("Browse..."), dialog);
        browse->setObjectName(QStringLiteral("pushButton_Browse"));
        field("horizontalLayout_12", location, browse, 15);
        form.separator("line_6", 16);
        // Copied out of the local ExportForm so setLineColors can still reach the separators after
        // build() returns.
        lines = form.lines;
        buttons = form.buttons(false);
    }
};

ExportExposureSheetDialog::ExportExposureSheetDialog(const ExportExposureSheetSettings& settings,
                                                     QWidget* parent)
    : QDialog(parent)
    , m_form(std::make_unique<Form>())
    , m_settings(settings)
{
    // build() has to come first, because every line below reaches widgets it creates.
    Form& f = *m_form;
    f.build(this);
    setWindowTitle(tr("Export as OCA (Open Cel Animation)"));
    // The link is coloured with the label's own WindowText colour, read once here, so it matches
    // the surrounding text rather than the style's link colour.
    f.more->setText(tr("<html><head/><body><p>Export your animation with x-sheet timing to other software "
                       "such as After Effects, Blender etc.&nbsp;<a href=\"%1\"><span style=\" "
                       "text-decoration: underline; color:%2; font-weight:bold\">More info here!</span>"
                       "</a></p></body></html>")
                        .arg(moreInfoUrl().toString(),
                             f.more->palette().brush(QPalette::WindowText).color().name()));
    setLineColors();
    f.buttons->button(QDialogButtonBox::Ok)->setText(tr("Export OCA"));
    // OK does not close the dialog directly: accepted goes to checkForExistingName, which calls
    // accept() only when the name is usable and any replacement has been confirmed.
    connect(f.buttons, &QDialogButtonBox::accepted, this, &ExportExposureSheetDialog::checkForExistingName);

    // Each group is handed the copy's current value and a setter that casts the chosen int back
    // into the settings enum, so m_settings follows the buttons as they change.
    DialogForm::bindChoice(this, f.layers, m_settings.layers,
                           [this](int v) { m_settings.layers = ExportExposureSheetSettings::Layers(v); });
    DialogForm::bindChoice(this, f.frames, m_settings.frames,
                           [this](int v) { m_settings.frames = ExportExposureSheetSettings::Frames(v); });
    DialogForm::bindChoice(this, f.format, m_settings.imageFormat,
                           [this](int v) { m_settings.imageFormat = ExportExposureSheetSettings::ImageFormat(v); });
    // Audio export is shown but cannot be switched on, and the box starts unchecked whatever the
    // record holds.
    f.exportAudio->setEnabled(false);
    f.exportAudio->setChecked(false);
    connect(f.exportAudio, &QCheckBox::toggled, this, [this](bool on) { m_settings.includeAudio = on; });

    // The record keeps the package's file name; the edit shows it without the
    // extension, which the label beside it adds, so a stored name is not
    // offered back as "name.oca.oca".
    f.name->setText(Prompter::withoutSuffix(m_settings.name, packageSuffix));
    f.location->setText(m_settings.exportDir);
    connect(f.browse, &QPushButton::clicked, this, [this] {
        // The chooser opens at whatever the location edit holds; an empty result, as from
        // cancelling, leaves the edit as it was.
        const QString dir = Prompter::getExistingDirectory(this, QString(), m_form->location->text());
        if (!dir.isEmpty())
            m_form->location->setText(dir);
    });
}

ExportExposureSheetDialog::~ExportExposureSheetDialog() = default;

// Keeps the minimum height at least what the word-wrapped content needs at the current width, so
// narrowing the dialog cannot clip rows.
void ExportExposureSheetDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // heightForWidth gives -1 when the layout has no width-dependent height, and then the layout's
    // total minimum wins the max.
    const int least = std::max(layout()->totalMinimumSize().height(), heightForWidth(width()));
    // Only a changed value is applied, so an unchanged minimum sets off no further geometry
    // update.
    if (least != minimumHeight())
        setMinimumHeight(least);
}

// Returns the edited copy; name and exportDir in it reflect the edits only after a successful
// checkForExistingName.
ExportExposureSheetSettings ExportExposureSheetDialog::settings() const
{
    return m_settings;
}

// Validates the typed name and location and asks before anything on disk would be replaced. Each
// early return leaves the dialog open with the record's name and directory unchanged.
void ExportExposureSheetDialog::checkForExistingName()
{
    // The label beside the name adds the extension: a typed one is the same
    // and is not doubled.
    const QString baseName = Prompter::withoutSuffix(m_form->name->text().trimmed(), packageSuffix);
    // Trimming comes first, so a name made only of spaces is refused. A typed "  walk.oca "
    // becomes "walk" above and "walk.oca" below.
    if (baseName.isEmpty()) {
        Prompter::warning(this, tr("No name"), tr("Please give the package a name."));
        return;
    }
    const QString fileName = baseName + QLatin1Char('.') + packageSuffix;
    // QDir::filePath joins the location and the file name; a relative location stays relative here
    // and is made absolute by QFileInfo.
    const QString path = QDir(m_form->location->text()).filePath(fileName);
    const QFileInfo info(path);
    // exists() follows links and is false for a link whose target is missing, so isSymLink() is
    // checked too, and such a link still asks before it is replaced.
    if (info.exists() || info.isSymLink()) {
        QMessageBox::StandardButton answer;
        // The package is written through a link at its name: what the link
        // leads to is what goes.
        const QFileInfo replaced(Model::FileSystem::resolveLinks(info.absoluteFilePath()));
        // Three prompts are possible: a real directory, a link whose final target is a real
        // directory, and anything else, which is treated as a file.
        if (info.isDir() && !info.isSymLink())
            answer = Prompter::question(this, tr("Remove existing directory?"),
                                        tr("The directory %1 already exists. This directory and all files "
                                           "and sub-directories within it will be removed.\nContinue?")
                                            .arg(info.absoluteFilePath()),
                                        QMessageBox::Yes | QMessageBox::No);
        else if (info.isSymLink() && replaced.isDir() && !replaced.isSymLink())
            answer = Prompter::question(this, tr("Remove existing directory?"),
                                        tr("%1 leads to the directory %2. This directory and all files "
                                           "and sub-directories within it will be removed.\nContinue?")
                                            .arg(info.absoluteFilePath(), replaced.absoluteFilePath()),
                                        QMessageBox::Yes | QMessageBox::No);
        else
            answer = Prompter::question(this, tr("Remove existing file?"),
                                        tr("The file %1 already exists.\nRemove the existing file and continue?")
                                            .arg(info.absoluteFilePath()),
                                        QMessageBox::Yes | QMessageBox::No);
        // Any answer but Yes keeps the dialog open for another name or location.
        if (answer != QMessageBox::Yes)
            return;
    }
    // absolutePath() is the directory part made absolute, resolved against the current directory
    // when the location edit held a relative path.
    m_settings.exportDir = info.absolutePath();
    // The stored name keeps the extension, and the constructor strips it again when the dialog is
    // next opened with this record.
    m_settings.name = fileName;
    accept();
}

// Colours the separator lines through DialogForm::colorLines; it runs once after build and again
// on each palette change.
void ExportExposureSheetDialog::setLineColors()
{
    DialogForm::colorLines(this, m_form->lines);
}

// Recolours the separators before the base class handles the palette change, so a theme switch at
// run time keeps them matching.
void ExportExposureSheetDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        setLineColors();
    QDialog::changeEvent(event);
}

} // namespace UI
