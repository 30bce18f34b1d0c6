/*
 * Routes each prompt through ask(). Each prompt method packs its arguments into a Request. ask()
 * hands the Request to the installed handler if there is one; otherwise it runs the matching Qt
 * dialog and fills a Reply, from which the method reads back the fields it needs. The handler
 * lives in one function-local static, shared by all callers and replaced by setHandler. ask()
 * holds a NestedLoop for as long as the prompt runs, whoever answers it, so
 * NestedLoop::isRunning() is true throughout.
 */
#include "prompts/Prompter.h"

#include "prompts/NestedLoop.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QRegularExpression>

namespace Model {

namespace {

// A function-local static, so the handler is built on first use whatever order other statics are
// set up in. An empty std::function means no handler is installed.
Prompter::Handler& handlerSlot()
{
    static Prompter::Handler handler;
    return handler;
}

// Picks the QMessageBox static function for the kind. Any other kind falls to question, but ask()
// calls this only for the four message kinds.
QMessageBox::StandardButton messageBox(const Prompter::Request& r)
{
    switch (r.kind) {
    case Prompter::Kind::Information:
        return QMessageBox::information(r.parent, r.title, r.text, r.buttons, r.defaultButton);
    case Prompter::Kind::Warning:
        return QMessageBox::warning(r.parent, r.title, r.text, r.buttons, r.defaultButton);
    case Prompter::Kind::Critical:
        return QMessageBox::critical(r.parent, r.title, r.text, r.buttons, r.defaultButton);
    default:
        return QMessageBox::question(r.parent, r.title, r.text, r.buttons, r.defaultButton);
    }
}

// "kw" for "KW Files (*.kw)": the extension of the filter's first pattern,
// empty when it names none.
QString suffixOfFilter(const QString& filter)
{
    // The pattern is compiled once. For "Images (*.png *.jpg)" the first match is "*.png", giving
    // "png". "All Files (*)" has no match, so captured(1) is empty and no suffix is added.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    return pattern.match(filter).captured(1);
}

} // namespace

void Prompter::setHandler(Handler handler)
{
    handlerSlot() = std::move(handler);
}

bool Prompter::hasHandler()
{
    return bool(handlerSlot());
}

Prompter::Reply Prompter::ask(const Request& request)
{
    // Whoever asks holds what it asks about until the answer comes.
    NestedLoop const asking;
    // With a handler installed, it answers every kind, file dialogs included, and no Qt dialog
    // opens.
    if (handlerSlot())
        return handlerSlot()(request);

    Reply reply;
    switch (request.kind) {
    case Kind::Information:
    case Kind::Warning:
    case Kind::Critical:
    case Kind::Question:
        reply.button = messageBox(request);
        break;
    // A cancelled dialog returns an empty name, which leaves files empty; the callers read this as
    // a cancel.
    case Kind::OpenFileName: {
        const QString f = QFileDialog::getOpenFileName(request.parent, request.title, request.directory,
                                                       request.filter, &reply.selectedFilter);
        if (!f.isEmpty())
            reply.files << f;
        break;
    }
    case Kind::OpenFileNames:
        reply.files = QFileDialog::getOpenFileNames(request.parent, request.title, request.directory,
                                                    request.filter, &reply.selectedFilter);
        break;
    case Kind::SaveFileName: {
        // The dialog adds the format's suffix to a bare name itself, before
        // it asks whether to replace a file of that name.
        QFileDialog dialog(request.parent, request.title, request.directory, request.filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(suffixOfFilter(request.filter));
        // exec() runs the dialog's own loop. Only an accepted dialog with a chosen path fills
        // files and selectedFilter, so a cancel leaves both empty.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            reply.files << dialog.selectedFiles().constFirst();
            reply.selectedFilter = dialog.selectedNameFilter();
        }
        break;
    }
    case Kind::ExistingDirectory: {
        // ShowDirsOnly is fixed here, since the Request carries no dialog options.
        const QString d = QFileDialog::getExistingDirectory(request.parent, request.title,
                                                            request.directory, QFileDialog::ShowDirsOnly);
        if (!d.isEmpty())
            reply.files << d;
        break;
    }
    case Kind::Double:
        // QInputDialog writes whether OK was pressed into reply.accepted, which getDouble and
        // getInt read to choose between reply.value and the caller's starting value. The empty
        // window flags only fill the place before the step argument.
        reply.value = QInputDialog::getDouble(request.parent, request.title, request.text, request.value,
                                              request.minimum, request.maximum, request.decimals,
                                              &reply.accepted, Qt::WindowFlags(), request.step);
        break;
    case Kind::Int:
        // The Request keeps value, bounds and step as doubles for both input kinds, so they are
        // cast to int here.
        reply.value = QInputDialog::getInt(request.parent, request.title, request.text,
                                           int(request.value), int(request.minimum),
                                           int(request.maximum), int(request.step), &reply.accepted);
        break;
    case Kind::Dialog:
        // A null dialog gives 0, the same result as a rejected QDialog.
        reply.result = request.dialog ? request.dialog->exec() : 0;
        break;
    }
    return reply;
}

namespace {

// Builds a message Request. The other fields keep their defaults, which the message kinds do not
// read.
Prompter::Request message(Prompter::Kind kind, QWidget* parent, const QString& title,
                          const QString& text, QMessageBox::StandardButtons buttons,
                          QMessageBox::StandardButton defaultButton)
{
    Prompter::Request r;
    r.kind = kind;
    r.parent = parent;
    r.title = title;
    r.text = text;
    r.buttons = buttons;
    r.defaultButton = defaultButton;
    return r;
}

// A file request carries the caption as its title and leaves text and buttons at their defaults.
Prompter::Request fileRequest(Prompter::Kind kind, QWidget* parent, const QString& caption,
                              const QString& dir, const QString& filter)
{
    Prompter::Request r;
    r.kind = kind;
    r.parent = parent;
    r.title = caption;
    r.directory = dir;
    r.filter = filter;
    return r;
}

} // namespace

QMessageBox::StandardButton Prompter::information(QWidget* parent, const QString& title,
                                                  const QString& text,
                                                  QMessageBox::StandardButtons buttons)
{
    // information and critical take no default button from the caller and pass NoButton.
    return ask(message(Kind::Information, parent, title, text, buttons, QMessageBox::NoButton)).button;
}

QMessageBox::StandardButton Prompter::warning(QWidget* parent, const QString& title,
                                              const QString& text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton)
{
    return ask(message(Kind::Warning, parent, title, text, buttons, defaultButton)).button;
}

QMessageBox::StandardButton Prompter::critical(QWidget* parent, const QString& title,
                                               const QString& text,
                                               QMessageBox::StandardButtons buttons)
{
    return ask(message(Kind::Critical, parent, title, text, buttons, QMessageBox::NoButton)).button;
}

QMessageBox::StandardButton Prompter::question(QWidget* parent, const QString& title,
                                               const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
    return ask(message(Kind::Question, parent, title, text, buttons, defaultButton)).button;
}

QString Prompter::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter, QString* selectedFilter)
{
    const Reply reply = ask(fileRequest(Kind::OpenFileName, parent, caption, dir, filter));
    // The out-parameter is written even on a cancel, with whatever the reply holds; from the Qt
    // dialogs that is empty.
    if (selectedFilter)
        *selectedFilter = reply.selectedFilter;
    // value(0) gives an empty string when files is empty, that is, on a cancel.
    return reply.files.value(0);
}

QStringList Prompter::getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter, QString* selectedFilter)
{
    const Reply reply = ask(fileRequest(Kind::OpenFileNames, parent, caption, dir, filter));
    if (selectedFilter)
        *selectedFilter = reply.selectedFilter;
    return reply.files;
}

QString Prompter::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter, QString* selectedFilter)
{
    const Reply reply = ask(fileRequest(Kind::SaveFileName, parent, caption, dir, filter));
    if (selectedFilter)
        *selectedFilter = reply.selectedFilter;
    // The suffix is added here as well as in the dialog, so a bare name from a handler gets it
    // too. withSuffix leaves a name that already has an extension as it is.
    return withSuffix(reply.files.value(0), suffixOfFilter(filter));
}

QString Prompter::withSuffix(const QString& fileName, const QString& suffix)
{
    // QFileInfo::suffix is the text after the last dot of the file name, so "walk.v2" counts as
    // having an extension and is returned unchanged.
    if (fileName.isEmpty() || suffix.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    // A name ending in a dot has an empty suffix and needs no second dot: "walk." with "kw" gives
    // "walk.kw".
    const QString dot = fileName.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".");
    return fileName + dot + suffix;
}

QString Prompter::withoutSuffix(const QString& fileName, const QString& suffix)
{
    // The comparison ignores case, so "walk.PNG" with "png" loses the four characters of ".png"
    // and becomes "walk".
    const QString extension = QLatin1Char('.') + suffix;
    if (suffix.isEmpty() || !fileName.endsWith(extension, Qt::CaseInsensitive))
        return fileName;
    return fileName.chopped(extension.size());
}

QString Prompter::getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    // A directory prompt has no filter. Its result is the one path in files, or empty on a cancel.
    return ask(fileRequest(Kind::ExistingDirectory, parent, caption, dir, QString())).files.value(0);
}

double Prompter::getDouble(QWidget* parent, const QString& title, const QString& label, double value,
                           double minimum, double maximum, int decimals, bool* ok, double step)
{
    Request r;
    r.kind = Kind::Double;
    r.parent = parent;
    r.title = title;
    r.text = label;
    r.value = value;
    r.minimum = minimum;
    r.maximum = maximum;
    r.decimals = decimals;
    r.step = step;
    const Reply reply = ask(r);
    if (ok)
        *ok = reply.accepted;
    // On a cancel the caller's own value comes back, not the reply's, so a handler need not fill
    // value when it declines.
    return reply.accepted ? reply.value : value;
}

int Prompter::getInt(QWidget* parent, const QString& title, const QString& label, int value,
                     int minimum, int maximum, int step, bool* ok)
{
    Request r;
    r.kind = Kind::Int;
    r.parent = parent;
    r.title = title;
    r.text = label;
    r.value = value;
    r.minimum = minimum;
    r.maximum = maximum;
    r.step = step;
    const Reply reply = ask(r);
    if (ok)
        *ok = reply.accepted;
    // reply.value is a double, and the cast truncates it toward zero.
    return reply.accepted ? int(reply.value) : value;
}

int Prompter::exec(QDialog* dialog)
{
    Request r;
    r.kind = Kind::Dialog;
    r.dialog = dialog;
    // A null dialog still goes to the handler, or yields 0 without one.
    if (dialog) {
        r.parent = dialog->parentWidget();
        r.title = dialog->windowTitle();
        // For a message box the handler also sees its text, so it can tell boxes with the same
        // title apart.
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            r.text = box->text();
    }
    return ask(r).result;
}

} // namespace Model
