/*
 * Asks questions, reports errors and runs file and name prompts for the document windows, each
 * through a replaceable handler. Every entry point first looks for its installed handler and
 * builds the Qt dialog only when there is none. The handlers sit in static variables behind the
 * accessor functions, so they hold for the whole process, and the set functions replace them.
 * Setting an empty std::function brings the dialog back.
 */
#include "app/ui/documentprompts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>

namespace tessellon {

namespace {

// The variable is created at the first call, so it is ready even for code that runs during static
// initialisation. Returning a reference lets setAnswerer assign through the same accessor that ask
// reads.
DocumentPrompts::Answerer &answerer()
{
    static DocumentPrompts::Answerer a;
    return a;
}

DocumentPrompts::FileChooser &chooser()
{
    static DocumentPrompts::FileChooser c;
    return c;
}

DocumentPrompts::FileDialogHandler &fileDialogHandler()
{
    static DocumentPrompts::FileDialogHandler h;
    return h;
}

DocumentPrompts::TextAsker &textAsker()
{
    static DocumentPrompts::TextAsker t;
    return t;
}

} // namespace

QMessageBox::StandardButton DocumentPrompts::ask(QWidget *parent, QMessageBox::Icon icon,
                                                 const QString &text,
                                                 QMessageBox::StandardButtons buttons)
{
    if (answerer())
        return answerer()(icon, text, buttons);
    QMessageBox box(icon, QStringLiteral("Tessellon"), text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return QMessageBox::StandardButton(box.exec());
}

void DocumentPrompts::error(QWidget *parent, const QString &text)
{
    ask(parent, QMessageBox::Critical, text, QMessageBox::Ok);
}

QString DocumentPrompts::saveFileName(QWidget *parent, const QString &folder,
                                      const QString &proposed, const QStringList &filters,
                                      int entry, const QString &suffix)
{
    // The request is filled in the field order of FileDialogRequest. An empty list from the
    // handler becomes an empty string through value(0), which callers treat like a cancelled
    // dialog.
    if (fileDialogHandler())
        return fileDialogHandler()({true, folder, proposed, filters, entry, suffix}).value(0);
    if (chooser()) {
        const QStringList chosen = chooser()(true, folder, proposed);
        return chosen.value(0);
    }
    QFileDialog dialog(parent, QStringLiteral("Save As"), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    // The entry counts from 1, so 2 selects filters.at(1). With 0 or a number past the list, no
    // filter is preselected.
    if (entry >= 1 && entry <= filters.size())
        dialog.selectNameFilter(filters.at(entry - 1));
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QStringList DocumentPrompts::openFileNames(QWidget *parent, const QString &folder,
                                           const QStringList &filters, int entry)
{
    if (fileDialogHandler())
        return fileDialogHandler()({false, folder, QString(), filters, entry, QString()});
    if (chooser())
        return chooser()(false, folder, QString());
    QFileDialog dialog(parent, QStringLiteral("Open"), folder);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(filters);
    if (entry >= 1 && entry <= filters.size())
        dialog.selectNameFilter(filters.at(entry - 1));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString DocumentPrompts::text(QWidget *parent, const QString &title, const QString &prompt,
                              const QString &value, bool *ok)
{
    // The handler gets no title and has to set ok itself, since the Qt call that would set it is
    // skipped.
    if (textAsker())
        return textAsker()(prompt, value, ok);
    return QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, value, ok);
}

void DocumentPrompts::setAnswerer(Answerer a)
{
    answerer() = std::move(a);
}

void DocumentPrompts::setFileChooser(FileChooser c)
{
    chooser() = std::move(c);
}

void DocumentPrompts::setFileDialogHandler(FileDialogHandler h)
{
    fileDialogHandler() = std::move(h);
}

void DocumentPrompts::setTextAsker(TextAsker t)
{
    textAsker() = std::move(t);
}

} // namespace tessellon
