#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace tessellon {

// Every question, message and file dialog of the document windows goes through here. Texts
// are shown as plain text, so file names can never turn into markup. Tests install answerers
// instead of a person; with none installed the real dialogs appear.
class DocumentPrompts
{
public:
    using Answerer = std::function<QMessageBox::StandardButton(
        QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons buttons)>;
    using FileChooser = std::function<QStringList(bool save, const QString &folder,
                                                  const QString &proposed)>;
    using TextAsker = std::function<QString(const QString &prompt, const QString &value,
                                            bool *ok)>;
    // Everything a file dialog is opened with, for tests that check the starting folder and
    // the preselected file type.
    struct FileDialogRequest {
        bool save = false;
        QString folder;
        QString proposed;
        QStringList filters;
        int entry = 0; // 1-based preselected filter
        QString suffix;
    };
    using FileDialogHandler = std::function<QStringList(const FileDialogRequest &request)>;

    static QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon,
                                           const QString &text,
                                           QMessageBox::StandardButtons buttons);
    static void error(QWidget *parent, const QString &text);

    // Save dialog: the chosen path or empty. `filters` are the dialog's entries; `entry` is the
    // preselected one (1-based); `suffix` is added to a name typed without an extension.
    static QString saveFileName(QWidget *parent, const QString &folder, const QString &proposed,
                                const QStringList &filters, int entry, const QString &suffix);
    static QStringList openFileNames(QWidget *parent, const QString &folder,
                                     const QStringList &filters, int entry);
    static QString text(QWidget *parent, const QString &title, const QString &prompt,
                        const QString &value, bool *ok);

    static void setAnswerer(Answerer answerer);
    static void setFileChooser(FileChooser chooser);
    // Takes precedence over the file chooser when installed.
    static void setFileDialogHandler(FileDialogHandler handler);
    static void setTextAsker(TextAsker asker);
};

} // namespace tessellon
