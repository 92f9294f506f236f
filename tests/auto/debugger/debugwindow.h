#pragma once

// The real main window for the debugger's GUI tests (offscreen): made with the settings a
// test gives, answered prompts, and helpers that click and hover where a user would.

#include "app/settings.h"
#include "app/ui/debugcontroller.h"
#include "app/ui/documentprompts.h"
#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "app/ui/projectcontroller.h"
#include "common/paths.h"
#include "projects/ui/projectdialogs.h"

#include <Qsci/qsciscintilla.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace debugtest {

using namespace tessellon;

constexpr int kWait = 30000;

struct Window
{
    QTemporaryDir dir; // the test's files
    TMainForm *form = nullptr;
    TDocumentWorkspace *workspace = nullptr;
    TDebugController *debug = nullptr;
    QStringList questions;             // every prompt text, in order
    QList<QMessageBox::StandardButton> answers; // taken first to last; Ok/Yes when empty
    QStringList texts;                 // answers to text prompts; cancelled when empty

    // Writes the settings file (defaults plus `values`) and makes and shows the window.
    bool make(const QMap<QString, QVariant> &values)
    {
        DocumentPrompts::setAnswerer(
            [this](QMessageBox::Icon, const QString &text, QMessageBox::StandardButtons b) {
                questions << text;
                if (!answers.isEmpty())
                    return answers.takeFirst();
                return b.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
            });
        DocumentPrompts::setTextAsker([this](const QString &prompt, const QString &, bool *ok) {
            questions << prompt;
            *ok = !texts.isEmpty();
            return texts.isEmpty() ? QString() : texts.takeFirst();
        });
        if (userDataFolder().isEmpty())
            return false;
        Settings settings;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (!settings.setValue(it.key(), it.value()))
                return false;
        }
        if (!settings.save(settingsFilePath()))
            return false;
        form = new TMainForm;
        if (!form->create())
            return false;
        workspace = form->workspace();
        debug = form->findChild<TDebugController *>();
        form->show();
        return workspace && debug && QTest::qWaitForWindowActive(form);
    }

    ~Window()
    {
        delete form;
        DocumentPrompts::setAnswerer({});
        DocumentPrompts::setTextAsker({});
    }

    // The offscreen platform leaves no window active once a popup or a dialog has closed; a
    // desktop gives the main window back, and its shortcuts need it active.
    bool activate()
    {
        form->activateWindow();
        return QTest::qWaitForWindowActive(form);
    }

    TMainChildForm *open(const QString &path)
    {
        workspace->openLocation(path);
        if (!QTest::qWaitFor([&] { return workspace->documentAt(path) != nullptr; }, kWait))
            qWarning("not opened: %s", qPrintable(path));
        return workspace->documentAt(path);
    }
};

// The viewport point of a position of the editor's text (the middle of its line's height).
inline QPoint pointOf(QsciScintilla *editor, long position)
{
    using B = QsciScintillaBase;
    const long line = editor->SendScintilla(B::SCI_LINEFROMPOSITION, position);
    const int x = int(editor->SendScintilla(B::SCI_POINTXFROMPOSITION, 0UL, position));
    const int y = int(editor->SendScintilla(B::SCI_POINTYFROMPOSITION, 0UL, position));
    const int h = int(editor->SendScintilla(B::SCI_TEXTHEIGHT, line));
    return QPoint(x + 2, y + h / 2);
}

// A click in the symbol margin beside a 1-based line.
inline void clickGutter(QsciScintilla *editor, int line)
{
    using B = QsciScintillaBase;
    editor->ensureLineVisible(line - 1);
    const long pos = editor->SendScintilla(B::SCI_POSITIONFROMLINE, line - 1);
    const int x = editor->marginWidth(0) + editor->marginWidth(1) / 2;
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {},
                      QPoint(x, pointOf(editor, pos).y()));
}

// Adds a row to the project properties' path mappings as a user does: "Add mapping", the
// server path, Tab, the local path, Enter. False when an editor did not open.
inline bool typeMapping(TProjectPropertiesDialog *dialog, const QString &server,
                        const QString &local)
{
    auto *add = dialog->findChild<QPushButton *>(QStringLiteral("btnAddMapping"));
    auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("tblPathMappings"));
    if (!add || !table)
        return false;
    QTest::mouseClick(add, Qt::LeftButton);
    const QString texts[] = {server, local};
    QLineEdit *previous = nullptr;
    for (int i = 0; i < 2; ++i) {
        // The cell's editor: the line edit shown in the table (Tab closes one, opens the next).
        QLineEdit *editor = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                for (QLineEdit *e : table->viewport()->findChildren<QLineEdit *>()) {
                    if (e->isVisible() && e != previous)
                        editor = e;
                }
                return editor != nullptr;
            },
            5000);
        if (!shown)
            return false;
        QTest::keyClicks(editor, texts[i]);
        QTest::keyClick(editor, i == 0 ? Qt::Key_Tab : Qt::Key_Return);
        previous = editor;
    }
    // Enter commits from the event loop.
    const int row = table->rowCount() - 1;
    return QTest::qWaitFor(
        [&] {
            return table->item(row, 0) && table->item(row, 0)->text() == server
                && table->item(row, 1) && table->item(row, 1)->text() == local;
        },
        5000);
}

// Clicks the dialog's OK button.
inline void clickOk(QDialog *dialog)
{
    auto *box = dialog->findChild<QDialogButtonBox *>();
    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

// Opens the open project's properties, types one path mapping and confirms. False when it
// could not be typed (the dialog is cancelled then, never left waiting).
inline bool addProjectMapping(TProjectController *projects, const QString &server,
                              const QString &local)
{
    bool typed = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TProjectPropertiesDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        typed = typeMapping(dialog, server, local);
        if (typed)
            clickOk(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    projects->showProperties();
    return typed;
}

} // namespace debugtest
