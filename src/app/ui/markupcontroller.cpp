/*
 * Fills the Insert sub-menu and the Markup toolbar with actions and turns a chosen action into
 * text for the active document. Pairs of opening and closing text go through around(), finished
 * fragments through writeInsertBuffer(), and both convert line breaks first. Quick tags,
 * formatting entries and timestamps are fetched again when chosen, so they follow the current HTML
 * version, indentation and clock. The menus have to be built before the toolbar, which picks its
 * actions by id.
 */
#include "app/ui/markupcontroller.h"

#include "app/ui/documentworkspace.h"
#include "app/ui/mainchildform.h"
#include "app/ui/mainform.h"
#include "common/paths.h"
#include "markup/tagdialogs.h"
#include "markup/ui/tagdialog.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QToolBar>

#include <Qsci/qsciscintilla.h>

namespace tessellon {

namespace {

// Fragments are built with CR LF; the editor keeps '\n' and writes the file's own breaks.
QString editorText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QString timestampText()
{
    const QLocale locale;
    // Date and time come from one reading of the clock, so a call around midnight cannot pair the
    // old date with the new time.
    const QDateTime now = QDateTime::currentDateTime();
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(now.time(), QLocale::ShortFormat);
}

} // namespace

TMarkupController::TMarkupController(TMainForm *form)
    : QObject(form)
    , m_form(form)
{
    setObjectName(QStringLiteral("markupController"));
    // The file is taken whole, including a final line break if it has one; when it cannot be
    // opened the indentation stays empty.
    QFile indentFile(shareFolder() + QStringLiteral("/tab.dat"));
    if (indentFile.open(QIODevice::ReadOnly))
        m_indent = QString::fromUtf8(indentFile.readAll());

    // A sub-menu of Edit: the main window's top-level menus keep their fixed order.
    QMenu *menu = form->menu(QStringLiteral("menuEdit"), tr("&Edit"))->addMenu(tr("&Insert"));
    menu->setObjectName(QStringLiteral("menuInsert"));
    QHash<QString, QMenu *> groups;
    auto group = [&](const QString &name) {
        // operator[] adds a null entry for a new name and m refers to that entry, so the sub-menu
        // created below is found again by the next command of the same group.
        QMenu *&m = groups[name];
        if (!m)
            m = menu->addMenu(name);
        return m;
    };
    // Version 4 and the empty indentation serve just to get ids, captions and groups;
    // runQuickTag() looks the text up again by id.
    for (const TMarkupCommand &c : quickTagCommands(4, QString())) {
        QAction *a = addAction(group(c.group), c.id, c.caption);
        connect(a, &QAction::triggered, this, [this, id = c.id] { runQuickTag(id); });
    }
    QMenu *format = group(QStringLiteral("Format"));
    connect(addAction(format, QStringLiteral("acHorizontalRule"), tr("Horizontal rule")),
            &QAction::triggered, this, &TMarkupController::insertHorizontalRule);
    connect(addAction(format, QStringLiteral("acComment"), tr("HTML comment")),
            &QAction::triggered, this, &TMarkupController::insertComment);
    QMenu *doctypes = group(QStringLiteral("Document type"));
    for (const TMarkupCommand &c : doctypeCommands()) {
        connect(addAction(doctypes, c.id, c.caption), &QAction::triggered, this,
                [this, text = c.opening] { around(text, QString()); });
    }
    QMenu *stamps = group(QStringLiteral("Timestamp"));
    for (int i = 0; i < 4; ++i) {
        const TMarkupCommand c = timestampCommands(QString()).at(i);
        // The slot keeps the index and asks again for the list, because the text has to carry the
        // time of the click and not that of program start.
        connect(addAction(stamps, c.id, c.caption), &QAction::triggered, this, [this, i] {
            const TMarkupCommand now = timestampCommands(timestampText()).at(i);
            around(now.opening, now.closing);
        });
    }
    QMenu *convert = menu->addMenu(tr("Convert to PHP"));
    const QList<TPhpConversion> conversions = phpConversions();
    for (int i = 0; i < conversions.size(); ++i) {
        connect(addAction(convert, QStringLiteral("acConvertToPhp%1").arg(i + 1),
                          conversions.at(i).caption),
                &QAction::triggered, this, [this, i] { convertToPhp(i); });
    }
    menu->addSeparator();
    QMenu *dialogs = menu->addMenu(tr("Tags"));
    // The slot keeps a reference to the spec itself, so the list behind tagDialogs() has to
    // outlive these actions.
    for (const TTagDialogSpec &spec : tagDialogs()) {
        connect(addAction(dialogs, QStringLiteral("acTag_") + spec.className,
                          spec.caption + QStringLiteral("...")),
                &QAction::triggered, this, [this, &spec] { openTagDialog(spec); });
    }

    m_toolBar = form->addToolBar(tr("Markup"));
    m_toolBar->setObjectName(QStringLiteral("tbMarkup"));
    m_formatting = new QComboBox(m_toolBar);
    m_formatting->setObjectName(QStringLiteral("cbFormatting"));
    m_formatting->setToolTip(tr("Formatting"));
    const QList<TMarkupCommand> entries = formattingListEntries(QString());
    for (const TMarkupCommand &e : entries)
        m_formatting->addItem(e.caption, e.id);
    // A combo box selects its first item when it is added; clearing the index starts the box with
    // nothing chosen.
    m_formatting->setCurrentIndex(-1);
    // activated also fires when the same entry is picked twice in a row. The index is applied to a
    // newly built list, so the order of the entries must not depend on the indentation.
    connect(m_formatting, &QComboBox::activated, this, [this](int index) {
        const QList<TMarkupCommand> now = formattingListEntries(m_indent);
        if (index >= 0 && index < now.size())
            around(now.at(index).opening, now.at(index).closing);
    });
    m_toolBar->addWidget(m_formatting);
    // Ids without an action are skipped, so a wrong id here shows up as a missing button and not
    // as an error.
    for (const char *id : {"acBold", "acItalic", "acUnderline", "acParagraph", "acLineBreak",
                           "acHorizontalRule", "acNumberedList", "acBulletedList", "acPhp",
                           "acComment", "acTag_Tdlg_hyperlink", "acTag_Tdlg_picture",
                           "acTag_Tdlg_table"}) {
        if (QAction *a = action(QLatin1String(id)))
            m_toolBar->addAction(a);
    }
}

// The controller owns the action and the menu just shows it. Ids must be unique: a second action
// with the same id would replace the first in m_actions, though both would stay in their menus.
QAction *TMarkupController::addAction(QMenu *menu, const QString &id, const QString &caption)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(id);
    menu->addAction(a);
    m_actions.insert(id, a);
    return a;
}

TMainChildForm *TMarkupController::activeDocument() const
{
    TDocumentWorkspace *ws = m_form->workspace();
    return ws ? ws->activeDocument() : nullptr;
}

int TMarkupController::htmlVersion() const
{
    TDocumentWorkspace *ws = m_form->workspace();
    return ws ? ws->settings().htmlVersion : 4;
}

// Unlike writeInsertBuffer(), this drops the text when no document is active.
void TMarkupController::around(const QString &before, const QString &after)
{
    if (TMainChildForm *doc = activeDocument())
        doc->insertAroundSelection(editorText(before), editorText(after));
}

// An id the current HTML version does not offer matches nothing, and the document stays as it is.
void TMarkupController::runQuickTag(const QString &id)
{
    for (const TMarkupCommand &c : quickTagCommands(htmlVersion(), m_indent)) {
        if (c.id == id) {
            around(c.opening, c.closing);
            return;
        }
    }
}

void TMarkupController::writeInsertBuffer(const QString &text)
{
    // Text still waiting from an earlier call is overwritten, so the buffer holds one fragment at
    // most.
    m_buffer = text;
    TMainChildForm *doc = activeDocument();
    if (!doc || m_buffer.isEmpty())
        return; // kept until a document can take it
    QsciScintilla *editor = doc->EditMemo();
    editor->beginUndoAction();
    if (editor->hasSelectedText())
        editor->replaceSelectedText(editorText(m_buffer));
    else {
        const long pos = editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        const QString inserted = editorText(m_buffer);
        editor->insert(inserted);
        // Scintilla positions count bytes and insert() leaves the caret in place, so the caret is
        // moved by the UTF-8 length of the converted text: "<p>é</p>" has 8 characters but 9
        // bytes.
        editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                              pos + long(inserted.toUtf8().size()));
    }
    editor->endUndoAction();
    editor->setFocus();
    m_buffer.clear();
}

void TMarkupController::insertHorizontalRule()
{
    // The check keeps a rule from being left in the insert buffer when no document is open.
    if (activeDocument())
        writeInsertBuffer(horizontalRule(htmlVersion()));
}

void TMarkupController::insertComment()
{
    TMainChildForm *doc = activeDocument();
    if (!doc)
        return;
    QsciScintilla *editor = doc->EditMemo();
    int l0 = 0, c0 = 0, l1 = 0, c1 = 0;
    editor->getSelection(&l0, &c0, &l1, &c1);
    // A selection that ends at the start of the next line, such as a whole line with its break,
    // has l0 != l1 and takes the multi-line path.
    if (!editor->hasSelectedText() || l0 == l1) {
        around(QStringLiteral("<!-- "), QStringLiteral(" -->"));
        return;
    }
    writeInsertBuffer(multiLineComment(editor->selectedText()));
}

void TMarkupController::convertToPhp(int conversion)
{
    TMainChildForm *doc = activeDocument();
    const QList<TPhpConversion> all = phpConversions();
    if (!doc || conversion < 0 || conversion >= all.size())
        return;
    const TPhpConversion &c = all.at(conversion);
    QsciScintilla *editor = doc->EditMemo();
    int l0 = 0, c0 = 0, l1 = 0, c1 = 0;
    editor->getSelection(&l0, &c0, &l1, &c1);
    if (!editor->hasSelectedText() || l0 == l1) {
        // With a prefix of "echo ", a double quote, no inner ending and ";" as terminator, a
        // selected abc would become echo "abc";.
        around(c.prefix + c.quote, c.innerEnding + c.quote + c.terminator);
        return;
    }
    QStringList lines;
    for (int i = 0; i <= l0; ++i) {
        QString line = editor->text(i);
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        lines << line;
    }
    const QString indent = lineIndentation(lines, l0);
    writeInsertBuffer(convertLinesToPhp(editor->selectedText(), indent, c));
}

void TMarkupController::openTagDialog(const TTagDialogSpec &spec)
{
    TMainChildForm *doc = activeDocument();
    if (!doc)
        return;
    TTagDialog dialog(spec, htmlVersion(), m_form);
    if (!spec.selectionField.isEmpty())
        dialog.setValue(spec.selectionField, doc->EditMemo()->selectedText());
    // The text is read while the dialog on the stack still exists; a rejected dialog leaves
    // document and buffer unchanged.
    const bool ok = m_runDialog ? m_runDialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (ok)
        writeInsertBuffer(dialog.text());
}

} // namespace tessellon
