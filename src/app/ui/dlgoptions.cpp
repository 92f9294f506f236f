/*
 * Builds the preferences dialog and carries values between its controls and the Settings object.
 * buildPages() creates the controls through PageBuilder and names each after its setting's
 * component; controlFor() finds it again by that name, so copyIn(), copyOut() and
 * applyFactoryValues() can simply walk the setting definitions. The auto-correct, auto-complete
 * and highlighter data live in files of their own, are read when their page is first opened and
 * are kept in widgets or m_schemes until then. accept() writes everything back and asks for the
 * settings to be applied last.
 */
#include "app/ui/dlgoptions.h"

#include "app/encoding.h"
#include "app/settings.h"
#include "app/settingsqt.h"
#include "common/atomicfile.h"
#include "common/paths.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QPainter>
#include <QPixmap>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tessellon {

namespace {

// Builds one page: controls are added top to bottom, optionally inside a titled group. The
// object name of each control is its setting's component name.
class PageBuilder
{
public:
    // `m_layout` is the page's own column and `m_current` the one that receives new controls; they
    // are the same until a group is opened.
    explicit PageBuilder(QWidget *page)
        : m_layout(new QVBoxLayout(page))
    {
        m_current = m_layout;
    }
    // The stretch pushes the controls to the top of the page. It has to come last in the layout,
    // so a builder must go out of scope only when its page is complete.
    ~PageBuilder() { m_layout->addStretch(1); }

    // Later controls go into this box until endGroup() or the next group(). Groups do not nest: a
    // new box is always added to the page itself.
    void group(const QString &title)
    {
        auto *box = new QGroupBox(title);
        m_current = new QVBoxLayout(box);
        m_layout->addWidget(box);
    }
    void endGroup() { m_current = m_layout; }

    // The controls are created without a parent; adding them to a layout installed on a widget
    // gives them that widget as parent, which also lets findChild() reach them later.
    QCheckBox *check(const char *name, const QString &label)
    {
        auto *c = new QCheckBox(label);
        c->setObjectName(QLatin1String(name));
        m_current->addWidget(c);
        return c;
    }
    // Radio buttons exclude each other among those with the same parent widget. Two independent
    // choices on one page therefore need separate groups, or selecting one would clear the other.
    QRadioButton *radio(const char *name, const QString &label)
    {
        auto *r = new QRadioButton(label);
        r->setObjectName(QLatin1String(name));
        m_current->addWidget(r);
        return r;
    }
    // The range also limits what is read from the settings: with a range of 1 to 64, a stored 100
    // shows as 64, and OK then writes 64.
    QSpinBox *spin(const char *name, const QString &label, int min, int max)
    {
        auto *s = new QSpinBox;
        s->setObjectName(QLatin1String(name));
        s->setRange(min, max);
        row(label, s);
        return s;
    }
    // For a setting stored as ItemIndex the position of an entry is its saved value, so adding
    // entries in the middle or reordering them changes what existing settings mean. Settings
    // stored as text depend on the wording instead.
    QComboBox *combo(const char *name, const QString &label, const QStringList &items,
                     bool editable = false)
    {
        auto *c = new QComboBox;
        c->setObjectName(QLatin1String(name));
        c->addItems(items);
        c->setEditable(editable);
        row(label, c);
        return c;
    }
    QLineEdit *edit(const char *name, const QString &label)
    {
        auto *e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        row(label, e);
        return e;
    }
    // A path with a browse button; `folder` picks a folder instead of a file.
    QLineEdit *path(const char *name, const QString &label, bool folder = false)
    {
        auto *e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        auto *browse = new QPushButton(QStringLiteral("..."));
        browse->setMaximumWidth(32);
        // The line edit is the connection's context object, so the handler goes away together with
        // the field it writes to.
        QObject::connect(browse, &QPushButton::clicked, e, [e, folder, label] {
            const QString chosen = folder
                ? QFileDialog::getExistingDirectory(e, label, e->text())
                : QFileDialog::getOpenFileName(e, label, e->text());
            // A cancelled dialog returns an empty string and leaves the field as it was. A chosen
            // folder gets a closing slash: "/srv/www" becomes "/srv/www/", while "/" stays as it
            // is. Text typed by hand is not changed.
            if (!chosen.isEmpty())
                e->setText(folder && !chosen.endsWith(QLatin1Char('/'))
                               ? chosen + QLatin1Char('/') : chosen);
        });
        // The edit and its button share a wrapper widget, so the edit's parent is this box and not
        // the page. hideWindowsOnlyParts() has to allow for that.
        auto *box = new QWidget;
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(e, 1);
        h->addWidget(browse);
        row(label, box);
        return e;
    }
    TColorButton *color(const char *name, const QString &label)
    {
        auto *b = new TColorButton;
        b->setObjectName(QLatin1String(name));
        row(label, b);
        return b;
    }
    TFontButton *font(const char *name, const QString &label)
    {
        auto *b = new TFontButton;
        b->setObjectName(QLatin1String(name));
        row(label, b);
        return b;
    }
    void widget(QWidget *w, int stretch = 0) { m_current->addWidget(w, stretch); }
    QVBoxLayout *layout() { return m_current; }

private:
    // Puts a label and its field on one line, with the field taking all the spare width. With an
    // empty label the field stands alone.
    void row(const QString &label, QWidget *w)
    {
        auto *h = new QHBoxLayout;
        if (!label.isEmpty())
            h->addWidget(new QLabel(label), 0);
        h->addWidget(w, 1);
        m_current->addLayout(h);
    }

    QVBoxLayout *m_layout;
    QVBoxLayout *m_current;
};

// Returns the part of a setting key after the first dot: "FontDialog1.Options" gives "Options". A
// key without a dot comes back whole, because indexOf() then gives -1 and the copy starts at 0.
QString keyProperty(const QString &key)
{
    return key.mid(key.indexOf(QLatin1Char('.')) + 1);
}

// Delay choices in milliseconds, shared by several pages. They are kept as text because they serve
// directly as combo box entries.
const QStringList kDelays = {QStringLiteral("250"),  QStringLiteral("500"),
                             QStringLiteral("1000"), QStringLiteral("1500"),
                             QStringLiteral("2000"), QStringLiteral("3000")};
const QStringList kCarets = {QStringLiteral("Block"), QStringLiteral("Half block"),
                             QStringLiteral("Horizontal line"), QStringLiteral("Vertical line")};

} // namespace

// ---------------------------------------------------------------------------------------------

TColorButton::TColorButton(QWidget *parent)
    : QPushButton(parent)
{
    setMinimumWidth(80);
    connect(this, &QPushButton::clicked, this, &TColorButton::pick);
}

// Turns a stored colour into text for people, trying three ways in order: the fixed table of
// system colours, then any other "cl" name split into words, and last the colour value itself. The
// result is for display only and cannot be read back as a setting.
QString colourDisplayName(const QString &color)
{
    // System colours by the names people know; stored names ("clBtnFace") stay in the file.
    static const QHash<QString, QString> kSystem = {
        {QStringLiteral("clWindow"), QStringLiteral("Window background")},
        {QStringLiteral("clWindowText"), QStringLiteral("Window text")},
        {QStringLiteral("clBtnFace"), QStringLiteral("Button face")},
        {QStringLiteral("clBtnText"), QStringLiteral("Button text")},
        {QStringLiteral("clBtnShadow"), QStringLiteral("Button shadow")},
        {QStringLiteral("clHighlight"), QStringLiteral("Selection")},
        {QStringLiteral("clHighlightText"), QStringLiteral("Selected text")},
        {QStringLiteral("clInfoBk"), QStringLiteral("Tooltip background")},
        {QStringLiteral("clInfoText"), QStringLiteral("Tooltip text")},
        {QStringLiteral("clGrayText"), QStringLiteral("Disabled text")},
        {QStringLiteral("clNone"), QStringLiteral("None")},
        {QStringLiteral("clDefault"), QStringLiteral("Default")},
    };
    if (const auto it = kSystem.constFind(color); it != kSystem.constEnd())
        return *it;
    if (color.startsWith(QLatin1String("cl")) && color.size() > 2) {
        // "clMoneyGreen" reads "Money green".
        QString words;
        // Starts after the "cl" prefix. The first letter keeps its case; each later capital gets a
        // space before it and is lowered, so "clRed" becomes "Red".
        for (qsizetype i = 2; i < color.size(); ++i) {
            if (i > 2 && color[i].isUpper())
                words += u' ';
            words += i > 2 ? color[i].toLower() : color[i];
        }
        return words;
    }
    const QColor c = settingQColor(color);
    for (const QString &name : QColor::colorNames()) {
        // Qt knows the grey colours under two spellings with equal values; skipping one makes the
        // shown name always the "gray" one. A match reads like "Red (#ff0000)".
        if (QColor(name) == c && !name.contains(QLatin1String("grey")))
            return name.left(1).toUpper() + name.mid(1) + QStringLiteral(" (") + c.name()
                + u')';
    }
    // No named colour has this value, so the hexadecimal form alone is shown.
    return c.name();
}

void TColorButton::setColorText(const QString &color)
{
    // The text is kept exactly as given, so a system colour name that the user does not touch is
    // not turned into a fixed colour.
    m_color = color;
    const QColor c = settingQColor(color);
    // A swatch and a readable name, not the stored token.
    QPixmap swatch(28, 14);
    // A new pixmap has undefined content, so the fill must come before the frame is drawn.
    swatch.fill(c);
    QPainter painter(&swatch);
    painter.setPen(palette().color(QPalette::WindowText));
    // A one pixel pen draws the right and bottom edges just outside the rectangle; taking one off
    // both keeps the frame inside the 28 by 14 swatch.
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    // Painting must be finished before the pixmap is copied into the icon below.
    painter.end();
    setIcon(QIcon(swatch));
    setIconSize(swatch.size());
    setText(colourDisplayName(color));
    setToolTip(color);
    // Sent on every call, also when code sets the colour and not the user. Receivers that store
    // the value need a guard, as storeHighlighterAttribute() has.
    emit colorChanged();
}

void TColorButton::pick()
{
    const QColor c = QColorDialog::getColor(settingQColor(m_color), this);
    // Cancelling gives an invalid colour, and the old text stays. A picked colour replaces a
    // system name with a fixed value.
    if (c.isValid())
        setColorText(settingColorText(fromQColor(c)));
}

TFontButton::TFontButton(QWidget *parent)
    : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, &TFontButton::pick);
}

// The font travels as a QVariant holding a SettingFont, the form the settings use. Unlike the
// colour button, this one sends no signal when its value changes.
void TFontButton::setFontValue(const QVariant &font)
{
    m_font = font;
    const SettingFont f = font.value<SettingFont>();
    setText(QStringLiteral("%1, %2 px").arg(f.name).arg(f.height));
}

void TFontButton::pick()
{
    const SettingFont current = m_font.value<SettingFont>();
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, toQFont(current), this);
    // The previous font goes into the conversion along with the chosen one, because a QFont and a
    // SettingFont are different types and the old value is still at hand here.
    if (ok)
        setFontValue(QVariant::fromValue(fromQFont(chosen, current)));
}

// ---------------------------------------------------------------------------------------------

Tdlg_preferences::Tdlg_preferences(Settings &settings, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("dlg_preferences"));
    setWindowTitle(tr("Preferences"));
    resize(820, 600);

    m_tree = new QTreeWidget;
    m_tree->setHeaderHidden(true);
    m_tree->setObjectName(QStringLiteral("tvPreferences"));
    m_stack = new QStackedWidget;

    auto *split = new QSplitter;
    split->addWidget(m_tree);
    split->addWidget(m_stack);
    split->setStretchFactor(1, 1);
    // The two widths add up to the 820 pixels the dialog is sized to.
    split->setSizes({200, 620});

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The reset role triggers neither accepted nor rejected, so the dialog stays open and the user
    // can still cancel after the defaults are filled in.
    auto *defaults = buttons->addButton(tr("Default..."), QDialogButtonBox::ResetRole);
    defaults->setObjectName(QStringLiteral("btnDefault"));
    connect(defaults, &QPushButton::clicked, this, &Tdlg_preferences::askForDefaults);
    connect(buttons, &QDialogButtonBox::accepted, this, &Tdlg_preferences::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &Tdlg_preferences::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addWidget(buttons);

    // The order matters: controls must exist before they can be hidden or filled, and copyIn()
    // also uses the code page box that is created here.
    buildPages();
    hideWindowsOnlyParts();
    m_tree->expandAll();
    // Connected only once the pages are built, so pageChanged() does not run against a half-filled
    // tree. Selecting the first item afterwards shows its page through the normal path.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &Tdlg_preferences::pageChanged);
    m_tree->setCurrentItem(m_tree->topLevelItem(0));
    copyIn();
}

// Hides one tree page, one group box and two browser rows. Since the controls still exist,
// controlFor() keeps finding them and their values pass through copyIn() and copyOut() unchanged.
void Tdlg_preferences::hideWindowsOnlyParts()
{
    // Pages and rows for facilities that exist only on Windows keep their values (they are
    // copied in and out like every other) but are not shown.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        // Pages are recognised by their title, so the text here must stay equal to the one given
        // to addPage().
        if ((*it)->text(0) == QLatin1String("TortoiseSVN"))
            (*it)->setHidden(true);
    }
    if (QWidget *association = findChild<QWidget *>(QStringLiteral("chkAss")))
        association->parentWidget()->hide(); // the "File association" group
    for (const char *name : {"edt_browser_ie", "edt_browser_netscape"}) {
        QWidget *field = findChild<QWidget *>(QLatin1String(name));
        if (!field)
            continue;
        // A path field lies in two layouts. The one inside its wrapper holds the edit and the
        // browse button; the outer row holds the label and the wrapper. Testing the field and its
        // parent finds both, so no label is left behind.
        for (QHBoxLayout *row : findChildren<QHBoxLayout *>()) {
            if (row->indexOf(field) < 0 && row->indexOf(field->parentWidget()) < 0)
                continue;
            for (int i = 0; i < row->count(); ++i) {
                // An item that is a nested layout or a spacer has no widget and is passed over.
                if (QWidget *w = row->itemAt(i)->widget())
                    w->hide();
            }
        }
    }
}

// Creates a tree item and a page in a scroll area, and records the area under both the item and
// the title. Titles must be unique, since a second page with the same title would replace the
// first in m_pageByTitle. The returned page is the widget to fill, not the one in the stack.
QWidget *Tdlg_preferences::addPage(const QString &title, QTreeWidgetItem *parent)
{
    auto *item = parent ? new QTreeWidgetItem(parent, {title})
                        : new QTreeWidgetItem(m_tree, {title});
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("page_") + title);
    auto *scroll = new QScrollArea;
    // Without this the page would keep its own size instead of following the width of the dialog.
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    m_stack->addWidget(scroll);
    m_pageOfItem.insert(item, scroll);
    m_pageByTitle.insert(title, scroll);
    return page;
}

QStringList Tdlg_preferences::pageTitles() const
{
    QStringList titles;
    // The iterator walks the tree depth first, each parent before its children, and also visits
    // hidden items.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        titles.append((*it)->text(0));
    return titles;
}

// Creates the pages in tree order. The object name of a control must equal its setting's component
// name: a control with another name is simply not found, and its setting is neither shown nor
// written. Top-level pages are fetched by position afterwards, so moving one means changing those
// numbers too.
void Tdlg_preferences::buildPages()
{
    // General -------------------------------------------------------------------------------
    auto *generalItem = [&] {
        // The lambda gives the builder a scope of its own, so the page gets its closing stretch on
        // return, and it hands out the tree item the sub-pages need.
        QWidget *page = addPage(tr("General"));
        PageBuilder b(page);
        b.check("chkFilesystemShowFile", tr("Display the full file path on the document tab"));
        b.check("chk_automatic_detect_document_changes",
                tr("Automatic detect changes in open documents made by external applications"));
        b.group(tr("Document tabs"));
        b.radio("rb_tab_top", tr("Top"));
        b.radio("rb_tab_bottom", tr("Bottom"));
        b.check("chk_tab_closebutton", tr("Close Button"));
        b.check("chk_tab_reorder", tr("Tab Reorder"));
        b.check("chk_tab_selectbeforeclose", tr("Select Tab before Close"));
        b.group(tr("Open and save dialogs"));
        b.radio("rb_filedialog_filepath", tr("File Path"));
        b.radio("rb_filedialog_filebrowser", tr("File Browser"));
        // Each choice is a setting of its own: the three buttons are saved as three separate
        // checked states, and the group box only makes sure that one at a time is on.
        b.group(tr("Line breaks of new files"));
        b.radio("rbFileFormatWin", tr("Windows"));
        b.radio("rbFileFormatUnix", tr("Unix"));
        b.radio("rbFileFormatMac", tr("Mac"));
        b.group(tr("Encoding of new files"));
        b.check("chk_fileencoding", tr(" Encoding Types  "));
        b.radio("rb_encoding_ansi", tr("Ansi"));
        b.radio("rb_encoding_utf8", tr("UTF-8"));
        b.radio("rb_encoding_utf16le", tr("UTF-16 LE"));
        b.radio("rb_encoding_utf16be", tr("UTF-16 BE"));
        b.check("chk_utf_bom", tr("Save with BOM"));
        // The entries follow the order of availableCodePages(). copyIn() and chosenCodePage() use
        // the row as an index into that list, so this box must not be sorted or filtered.
        QStringList pages;
        for (const CodePageInfo &cp : availableCodePages())
            pages.append(QString::fromLatin1(cp.name));
        m_codePages = b.combo("cbCodePages", tr("Code page:"), pages);
        b.group(tr("Trim"));
        b.check("chk_trim_save", tr("Trim file on save"));
        b.radio("rb_trim_normal", tr("Trim"));
        b.radio("rb_trim_left", tr("Left"));
        b.radio("rb_trim_right", tr("Right"));
        b.group(tr("Search"));
        b.check("chk_autocomplete", tr("Auto Complete (Search History)"));
        b.radio("rb_search_default_dialog", tr("Search Dialog"));
        b.radio("rb_search_default_toolbar", tr("Search Toolbar"));
        // General must be the first page added, or this returns the item of another page.
        return m_tree->topLevelItem(0);
    }();
    {
        PageBuilder b(addPage(tr("On Startup"), generalItem));
        b.group(tr("On startup"));
        b.radio("rd_programstart_openedfiles", tr("Open last Opened Files"));
        b.radio("rd_programstart_lastfile", tr("Open the last Opened File"));
        b.radio("rd_programstart_allfiles", tr("Open all Recent Files"));
        b.radio("rd_programstart_startpage", tr("Show \"Getting Started\""));
        b.radio("rd_programstart_php", tr("PHP"));
        b.radio("rd_programstart_html", tr("HTML"));
        b.radio("rd_programstart_css", tr("CSS"));
        b.radio("rd_programstart_xml", tr("XML"));
        b.radio("rd_programstart_js", tr("JavaScript"));
        b.radio("rd_programstart_vb", tr("VBScript"));
        b.radio("rd_programstart_sql", tr("SQL"));
        b.radio("rd_programstart_perl", tr("Perl"));
        b.radio("rd_programstart_java", tr("Java"));
        b.radio("rd_programstart_csharp", tr("C#"));
        b.radio("rd_programstart_python", tr("Python"));
        b.radio("rd_programstart_ruby", tr("Ruby"));
        b.radio("rd_programstart_multi",
                tr("Intelligent Highlighter (PHP, HTML, XML, CSS and JavaScript)"));
        b.radio("rd_programstart_none", tr("None"));
        // Closes the group so that the two check boxes below stand on the page itself.
        b.endGroup();
        b.check("chk_programstart_loadproject", tr("Load last opened project on startup"));
        b.check("chk_programstart_splash", tr("Show splash screen on startup"));
    }
    {
        PageBuilder b(addPage(tr("Document Types"), generalItem));
        b.edit("edt_fileext_php", tr("PHP:"));
        b.edit("edt_fileext_html", tr("HTML:"));
        b.edit("edt_fileext_css", tr("CSS:"));
        b.edit("edt_fileext_js", tr("JavaScript:"));
        b.edit("edt_fileext_xml", tr("XML:"));
        b.edit("edt_fileext_sql", tr("SQL:"));
        b.edit("edt_fileext_vb", tr("VBScript:"));
        b.edit("edt_fileext_perl", tr("Perl:"));
        b.edit("edt_fileext_java", tr("Java:"));
        b.edit("edt_fileext_csharp", tr("C#:"));
        b.edit("edt_fileext_python", tr("Python:"));
        b.edit("edt_fileext_ruby", tr("Ruby:"));
        b.edit("edt_fileext_smarty", tr("Smarty:"));
        b.edit("edtFilesystemFilter", tr("Web Files filter:"));
        // The whole box is hidden through the parent of chkAss, so a control added to this group
        // would disappear with it.
        b.group(tr("File association"));
        b.check("chkAss", tr("Enable File Association"));
        b.edit("edtAssExt", tr("Extensions:"));
        b.path("edtAssIcon", tr("Icon:"));
    }
    {
        PageBuilder b(addPage(tr("Program Update"), generalItem));
        b.check("chkAppUpdate", tr("Check for available updates automatically on program start"));
    }
    {
        PageBuilder b(addPage(tr("Config Path"), generalItem));
        b.radio("rbUserPathDefault", tr("Default (User Folder)"));
        b.radio("rbUserPathCustom", tr("Custom"));
        // The flag makes the browse button ask for a folder and add the closing slash.
        b.path("edtUserPath", tr("Folder:"), true);
    }

    // Editor --------------------------------------------------------------------------------
    QTreeWidgetItem *editorItem = nullptr;
    {
        QWidget *page = addPage(tr("Editor"));
        // Index 1 relies on Editor being the second top-level page.
        editorItem = m_tree->topLevelItem(1);
        PageBuilder b(page);
        b.font("FontDialog1", tr("Editor font:"));
        b.font("FontDialogGutter", tr("Gutter font:"));
        b.spin("intEditorTabWidthUpDownSmall", tr("Tab width:"), 1, 64);
        b.spin("intEditorExtraLineSpacingUpDown", tr("Extra line spacing:"), 0, 100);
        b.spin("intEditorMaxUndoUpDown", tr("Maximum undo:"), 0, 1000000);
        b.spin("intEditorMaxLeftCharUpDown", tr("Maximum scroll width:"), 1, 100000);
        QSpinBox *edge = b.spin("edtRightEdgeUpDown", tr("Right edge:"), 0, 1000);
        // The edge column is kept twice (as text and as number); one control edits both.
        auto *edgeText = new QLineEdit(page);
        // Found by name like the visible controls, so its setting is read and written though the
        // field is in no layout and stays hidden.
        edgeText->setObjectName(QStringLiteral("edtRightEdge"));
        edgeText->hide();
        // The two fields keep each other equal. If the two stored values differ, the one copied in
        // last decides: a spin box at 80 followed by the text "100" ends with both at 100.
        connect(edge, &QSpinBox::valueChanged, edgeText,
                [edgeText](int v) { edgeText->setText(QString::number(v)); });
        connect(edgeText, &QLineEdit::textChanged, edge, [edge](const QString &t) {
            bool ok = false;
            const int v = t.toInt(&ok);
            // Text that is no number leaves the spin box alone. The comparison stops the two
            // handlers from calling each other when the value already agrees.
            if (ok && v != edge->value())
                edge->setValue(v);
        });
        b.combo("selEditorInsertCaret", tr("Insert caret:"), kCarets);
        b.combo("selEditorOverwriteCaret", tr("Overwrite caret:"), kCarets);
        b.combo("cbSelectionMode", tr("Selection mode:"),
                {tr("Column"), tr("Line"), tr("Normal")});
        b.group(tr("Options"));
        b.check("chkEditorWantTabs", tr("Tabs"));
        b.check("chkEditorTabsToSpaces", tr("Tabs to spaces"));
        // The doubled ampersand shows as a single one; a lone ampersand would mark a shortcut
        // letter, as in the next line.
        b.check("chkEditorDragDrop", tr("Drag && drop editing"));
        b.check("chkEditorAutoIndent", tr("&Auto indention"));
        b.check("chkEditorShowSpecialChars", tr("Show special chars"));
        b.check("chkEditorGroupUndo", tr("Group undo"));
        b.check("chkEditorShowGutter", tr("Gutter"));
        b.check("chkEditorWordWrap", tr("Wordwrap"));
        b.check("chkEditorEOL", tr("Scroll past end of line"));
        b.check("chkEditorSmartHome", tr("Smart home key"));
        b.check("chkEditorSmartEnd", tr("Smart end key"));
        b.check("chkEditorCtrlClick", tr("Ctrl + click (goto declaration)"));
        b.check("chkEditorSelectComment", tr("Select comment with dbl. click"));
        b.group(tr("Colours"));
        b.color("colEditorBackground", tr("Background:"));
        b.color("colEditorActiveLineColor", tr("Active line:"));
        b.color("colEditorEdgeColor", tr("Right edge:"));
        b.color("colEditorGutter", tr("Gutter:"));
        b.color("colEditorBookmarkPanel", tr("Bookmark:"));
        b.color("colEditorMarkColorPanel", tr("Search mark:"));
        b.group(tr("Gutter click"));
        b.radio("rb_gutter_bookmark_manager", tr("Breakpoint/bookmark"));
        b.radio("rb_gutter_bookmark", tr("Place bookmarks"));
        b.radio("rb_gutter_breakpoint", tr("Breakpoint"));
        b.radio("rb_gutter_line", tr("Select line"));
        b.radio("rb_gutter_none", tr("None"));
    }
    QTreeWidgetItem *syntaxItem = nullptr;
    {
        QWidget *page = addPage(tr("Syntax Highlighters"), editorItem);
        // Child 0 is right only because no other sub-page of Editor has been added yet.
        syntaxItem = editorItem->child(0);
        PageBuilder b(page);
        b.check("cb_tag_php1", tr("<? ?> ... <?= ?>"));
        b.check("cb_tag_php2", tr("<% %>"));
        m_highlighters = new QListWidget;
        m_highlighters->setObjectName(QStringLiteral("lbHighlighters"));
        m_attributes = new QListWidget;
        m_attributes->setObjectName(QStringLiteral("lbAttributes"));
        auto *lists = new QWidget;
        auto *h = new QHBoxLayout(lists);
        h->addWidget(m_highlighters);
        h->addWidget(m_attributes);
        b.widget(lists, 1);
        // These editors show the selected attribute of a scheme and not a setting. Their values
        // move through showHighlighterAttribute() and storeHighlighterAttribute() instead of
        // copyIn() and copyOut().
        m_attrForeground = b.color("", tr("Foreground:"));
        m_attrBackground = b.color("", tr("Background:"));
        // The order fixes the bits of a scheme's style value: box i stands for bit i, so Bold is
        // 1, Italic 2, Underline 4 and Strike out 8.
        const QString styles[4] = {tr("Bold"), tr("Italic"), tr("Underline"), tr("Strike out")};
        for (int i = 0; i < 4; ++i) {
            m_attrStyle[i] = new QCheckBox(styles[i]);
            b.widget(m_attrStyle[i]);
            // The signal comes for clicks and for changes made by code alike; the receiver tells
            // them apart by m_showingAttribute.
            connect(m_attrStyle[i], &QCheckBox::toggled, this,
                    &Tdlg_preferences::storeHighlighterAttribute);
        }
        auto *reset = new QPushButton(tr("Reset..."));
        reset->setObjectName(QStringLiteral("btnResetHighlighter"));
        b.widget(reset);
        connect(reset, &QPushButton::clicked, this, &Tdlg_preferences::resetHighlighter);
        connect(m_highlighters, &QListWidget::currentRowChanged, this, [this](int row) {
            m_attributes->clear();
            // Row 0 is the "(none)" entry, so scheme n stands at row n + 1. Row -1, sent when
            // nothing is selected, also ends up with an empty attribute list.
            if (row > 0) {
                for (const SyntaxAttribute &a : m_schemes.at(row - 1).attributes)
                    m_attributes->addItem(a.name);
                m_attributes->setCurrentRow(0);
            }
            // Needed for the rows without attributes: no attribute gets selected there, and this
            // call is what disables the editors.
            showHighlighterAttribute();
        });
        connect(m_attributes, &QListWidget::currentRowChanged, this,
                &Tdlg_preferences::showHighlighterAttribute);
        connect(m_attrForeground, &TColorButton::colorChanged, this,
                &Tdlg_preferences::storeHighlighterAttribute);
        connect(m_attrBackground, &TColorButton::colorChanged, this,
                &Tdlg_preferences::storeHighlighterAttribute);
    }
    {
        PageBuilder b(addPage(tr("Intelligent Highlighting"), syntaxItem));
        b.check("cb_intelligent_highlighter",
                tr("Enable intelligent highlighting for PHP and HTML"));
        b.check("cb_intelligent_highlighter_color",
                tr("Dim inactive code in PHP, HTML, CSS and JS"));
        b.color("colEditorIntelligentHighlighter", tr("Inactive code:"));
        b.check("cb_embed_php_in_html", tr("Embed PHP highlighting in HTML/XHTML"));
        b.check("cb_embed_css_in_html", tr("Embed CSS highlighting in HTML/XHTML"));
        b.check("cb_embed_js_in_html", tr("Embed JavaScript highlighting in HTML/XHTML"));
        b.check("cb_embed_php_in_css", tr("Embed PHP highlighting in CSS"));
        b.check("cb_embed_php_in_js", tr("Embed PHP highlighting in JavaScript"));
        b.color("colEditorIntelligentHighlighterSepBPanel", tr("Separator background:"));
        b.color("colEditorIntelligentHighlighterSepFPanel", tr("Separator foreground:"));
    }
    {
        PageBuilder b(addPage(tr("Highlighter Versions"), syntaxItem));
        // The entries are told apart by position or by text, depending on the setting's property,
        // so both their order and their wording are part of what is saved.
        b.combo("cbVersionPHP", tr("PHP:"), {tr("PHP 4"), tr("PHP 5"), tr("PHP 8")});
        b.combo("cbVersionHTML", tr("HTML:"),
                {tr("HTML 4.01 Strict"), tr("HTML 4.01 Transitional"), tr("HTML 4.01 Frameset"),
                 tr("XHTML 1.0 Strict"), tr("XHTML 1.0 Transitional"), tr("XHTML 1.0 Frameset")});
        b.combo("cbVersionCSS", tr("CSS:"), {tr("CSS 1"), tr("CSS 2")});
    }
    {
        PageBuilder b(addPage(tr("Code Explorer"), editorItem));
        b.check("cb_ce_showfunctionparameters", tr("Show function parameters"));
        b.check("cb_ce_general_hottrack", tr("Auto expand on select"));
        b.group(tr("Auto expand"));
        b.check("cb_ce_autoexpand_classes", tr("Classes"));
        b.check("cb_ce_autoexpand_classimplements", tr("Class implements"));
        b.check("cb_ce_autoexpand_consts", tr("Consts"));
        b.check("cb_ce_autoexpand_dependencies", tr("Dependencies"));
        b.check("cb_ce_autoexpand_functions", tr("Functions"));
        b.check("cb_ce_autoexpand_interfaceextends", tr("Interface extends"));
        b.check("cb_ce_autoexpand_interfaces", tr("Interfaces"));
        b.check("cb_ce_autoexpand_variables", tr("Variables"));
    }
    {
        PageBuilder b(addPage(tr("Code Completions"), editorItem));
        b.check("chk_codemanager_completion_autotrigger", tr("Auto trigger"));
        b.combo("cb_codemanager_completion_autotimer", tr("Auto trigger delay (ms):"), kDelays);
        b.combo("cb_codemanager_completion_filechange", tr("Reparse delay (ms):"), kDelays);
        b.combo("cb_codemanager_completion_priority", tr("Parser priority:"),
                {tr("Idle"), tr("Lowest"), tr("Lower"), tr("Normal"), tr("Higher"),
                 tr("Highest"), tr("Time Critical")});
        QStringList pauses;
        // Gives eleven entries, 0 to 100 in steps of 10, as text.
        for (int ms = 0; ms <= 100; ms += 10)
            pauses.append(QString::number(ms));
        b.combo("cb_codemanager_completion_nextparser", tr("Pause before next parse (ms):"),
                pauses);
        b.check("chk_codemanager_completion_buildin", tr("Show build-in constants"));
        b.check("chk_codemanager_completion_fullmatch", tr("Full match"));
        b.check("chk_codemanager_completion_show_php_functions_parameters",
                tr("Show function parameters"));
        b.check("chk_codemanager_completion_space", tr("Space cancel"));
        b.check("chk_codemanager_completion_keywords", tr("Show keywords"));
        b.check("chk_codemanager_completion_remove_duplicate_variables",
                tr("Remove duplicate variables"));
        b.check("chk_codemanager_completion_accept_enter", tr("Accept only by enter "));
        b.check("chk_codemanager_completion_closeifempty", tr("Close if empty"));
        b.check("chk_codemanager_completion_accepttab", tr("Accept by Tab"));
        b.check("chk_codemanager_completion_nomatch",
                tr("If no match found, select the first item"));
        b.check("chk_codemanager_completion_sort", tr("Sort items"));
        b.check("chk_codemanager_completion_keep_function", tr("Keep text"));
        b.check("chk_codemanager_completion_keepfunction_closebrace", tr("Add closing brace )"));
        b.check("chk_codemanager_completion_autoclose", tr("Auto close tag"));
        b.check("chk_codemanager_completion_add_use",
                tr("Add a \"use\" line for classes of other namespaces"));
        b.group(tr("Triggers"));
        b.check("chk_codemanager_completion_trigger_entity", tr("Special entity (&&) "));
        b.check("chk_codemanager_completion_trigger_html_close", tr("Close (</)"));
        b.check("chk_codemanager_completion_trigger_html_open", tr("Open (<)"));
        b.check("chk_codemanager_completion_trigger_php_classes", tr("Trigger PHP class (::)"));
        b.check("chk_codemanager_completion_trigger_php_objects", tr("Trigger PHP objects (->)"));
        b.check("chk_codemanager_completion_trigger_php_variables",
                tr("Trigger PHP variables ($)"));
        b.group(tr("Disable code completion"));
        b.check("chkDisableCodeCompletionCSS", tr("CSS"));
        b.check("chkDisableCodeCompletionHTML", tr("HTML/XHTML"));
        b.check("chkDisableCodeCompletionPHP", tr("PHP"));
    }
    {
        PageBuilder b(addPage(tr("Code Tip"), editorItem));
        b.check("chkEditorTooltip", tr("Auto trigger"));
        b.check("chkEditorTooltipExtendedInformation", tr("Show extended information"));
        b.check("chkEditorTooltipKey", tr("\"Trigger with key 'Ctrl'\""));
        b.check("chkDisableCodeTip", tr("Disable Code Tip"));
    }
    {
        PageBuilder b(addPage(tr("Auto Completions"), editorItem));
        b.check("cb_phpdoc_autoinsert", tr("Insert * in phpDoc comments"));
        // One visible column for the shortcut. The text it expands to is stored in the same item
        // under Qt::UserRole and edited in the box below the table.
        m_autoComplete = new QTableWidget(0, 1);
        m_autoComplete->setObjectName(QStringLiteral("tblAutoComplete"));
        m_autoComplete->setHorizontalHeaderLabels({tr("Shortcut")});
        m_autoComplete->horizontalHeader()->setStretchLastSection(true);
        m_autoCompleteResult = new QPlainTextEdit;
        m_autoCompleteResult->setObjectName(QStringLiteral("memoAutoCompleteResult"));
        b.widget(m_autoComplete, 1);
        b.widget(m_autoCompleteResult, 1);
        auto *add = new QPushButton(tr("Add"));
        auto *remove = new QPushButton(tr("Delete"));
        b.widget(add);
        b.widget(remove);
        // The item is placed in the table before its cell becomes current, so the handler for the
        // current cell finds it and shows its empty result.
        connect(add, &QPushButton::clicked, this, [this] {
            const int row = m_autoComplete->rowCount();
            m_autoComplete->insertRow(row);
            auto *item = new QTableWidgetItem(QStringLiteral("new"));
            item->setData(Qt::UserRole, QString());
            m_autoComplete->setItem(row, 0, item);
            m_autoComplete->setCurrentCell(row, 0);
            m_autoCompleteEdited = true;
        });
        connect(remove, &QPushButton::clicked, this, [this] {
            // The current row is -1 when nothing is selected; then there is nothing to remove and
            // the list does not count as edited.
            if (m_autoComplete->currentRow() >= 0) {
                m_autoComplete->removeRow(m_autoComplete->currentRow());
                m_autoCompleteEdited = true;
            }
        });
        connect(m_autoComplete, &QTableWidget::currentCellChanged, this, [this](int row) {
            const QTableWidgetItem *item = m_autoComplete->item(row, 0);
            // Filling the box would otherwise send textChanged, and the handler below would take
            // the mere selection of a row for an edit.
            const QSignalBlocker block(m_autoCompleteResult);
            m_autoCompleteResult->setPlainText(item ? item->data(Qt::UserRole).toString()
                                                    : QString());
        });
        connect(m_autoCompleteResult, &QPlainTextEdit::textChanged, this, [this] {
            // With no current row the item is null, and typed text is not stored anywhere.
            if (QTableWidgetItem *item = m_autoComplete->item(m_autoComplete->currentRow(), 0)) {
                item->setData(Qt::UserRole, m_autoCompleteResult->toPlainText());
                m_autoCompleteEdited = true;
            }
        });
        // Catches a renamed shortcut. Filling the table also sends this signal, which is why
        // loadAutoCompletePage() blocks it.
        connect(m_autoComplete, &QTableWidget::itemChanged, this,
                [this] { m_autoCompleteEdited = true; });
    }
    {
        PageBuilder b(addPage(tr("Auto Corrections"), editorItem));
        b.check("chkEditorAutoCorrectEnabled", tr("&Enabled"));
        b.check("chkEditorAutoCorrectIgnoreCase", tr("&Ignore Case"));
        b.check("chkEditorAutoCorrectMaintainCase", tr("&Maintain Case"));
        b.check("chkEditorAutoCorrectCorrectOnMouseDown", tr("Correct on Mo&useDown"));
        // Two plain text columns. Unlike the auto-complete table, no edited flag is kept: once
        // this list is loaded, OK writes it.
        m_autoCorrect = new QTableWidget(0, 2);
        m_autoCorrect->setObjectName(QStringLiteral("tblAutoCorrect"));
        m_autoCorrect->setHorizontalHeaderLabels({tr("Original"), tr("Correction")});
        m_autoCorrect->horizontalHeader()->setStretchLastSection(true);
        b.widget(m_autoCorrect, 1);
        auto *add = new QPushButton(tr("Add"));
        auto *remove = new QPushButton(tr("Delete"));
        b.widget(add);
        b.widget(remove);
        // The new row has no items until the user types into it; autoCorrectEntries() passes over
        // rows whose first cell is missing or empty.
        connect(add, &QPushButton::clicked, this, [this] {
            m_autoCorrect->insertRow(m_autoCorrect->rowCount());
            m_autoCorrect->setCurrentCell(m_autoCorrect->rowCount() - 1, 0);
        });
        connect(remove, &QPushButton::clicked, this, [this] {
            if (m_autoCorrect->currentRow() >= 0)
                m_autoCorrect->removeRow(m_autoCorrect->currentRow());
        });
    }
    {
        PageBuilder b(addPage(tr("Matching Tokens"), editorItem));
        b.check("chkEditorBracket", tr("Highlight matching/unmatching tags and brackets"));
        b.color("colEditorBracketColor", tr("Matching bracket:"));
        b.color("colEditorBracketColorUnmatchedPanel", tr("Unmatched bracket:"));
        b.group(tr("Style"));
        b.radio("rb_bracket_style_normal", tr("Normal (default)"));
        b.radio("rb_bracket_style_bold", tr("Bold"));
        b.radio("rb_bracket_style_underline", tr("Underline"));
        b.radio("rb_bracket_style_bold_underline", tr("Bold + Underline"));
        // Closes the style group, so the check boxes after it are not drawn inside its frame.
        b.endGroup();
        b.check("chkMatchingIfElse", tr("Simple if/else matching"));
        b.check("chkEditorAutoIndentBracket", tr("Automatic indent brackets"));
        b.check("chkEditorAutoCloseTags", tr("Automatic close tags on '>'"));
        b.check("chkEditorAutoCloseBracket", tr("Automatic close the following brackets:"));
        // Six separate settings, one for each pair of brackets or quotes.
        b.check("chkAutoCloseBracket1", tr("{}"));
        b.check("chkAutoCloseBracket2", tr("()"));
        b.check("chkAutoCloseBracket3", tr("[]"));
        b.check("chkAutoCloseBracket4", tr("\"\""));
        b.check("chkAutoCloseBracket5", tr("''"));
        b.check("chkAutoCloseBracket6", tr("<>"));
    }
    {
        PageBuilder b(addPage(tr("Print"), editorItem));
        b.check("chkEditorPrintBlackAndWhite", tr("Print in black and white only"));
        b.check("chkEditorPrintLineNumbers", tr("Print line numbers"));
        b.check("chkEditorPrintUseHighlighter", tr("Use syntax highlighter"));
        b.check("chkEditorPrintWordWrap", tr("Wrap long lines"));
        b.edit("edtEditorPrintTitle", tr("Title:"));
        b.edit("edtEditorPrintHeader", tr("Header:"));
        b.edit("edtEditorPrintFooter", tr("Footer:"));
        b.spin("edt_print_font_size_selector", tr("Font size:"), 4, 72);
    }
    {
        PageBuilder b(addPage(tr("Inline Todo/Bug"), editorItem));
        b.edit("edt_todo_php_prefix", tr("TODO marker in PHP comments:"));
        b.edit("edt_todo_html_prefix", tr("TODO marker in HTML comments:"));
        b.edit("edt_bug_php_prefix", tr("Bug marker in PHP comments:"));
        b.edit("edt_bug_html_prefix", tr("Bug marker in HTML comments:"));
    }
    {
        PageBuilder b(addPage(tr("Templates"), editorItem));
        b.widget(new QLabel(tr("New PHP document:")));
        // This text is no setting that copyOut() can write, since controlValue() knows no plain
        // text editor. It goes in and out through setNewPhpTemplate() and newPhpTemplate().
        m_template = new QPlainTextEdit;
        m_template->setObjectName(QStringLiteral("memoNewPhpTemplate"));
        b.widget(m_template, 1);
    }

    // Debugger ------------------------------------------------------------------------------
    QTreeWidgetItem *debuggerItem = nullptr;
    {
        QWidget *page = addPage(tr("Debugger"));
        // Index 2 relies on Debugger being the third top-level page.
        debuggerItem = m_tree->topLevelItem(2);
        PageBuilder b(page);
        b.check("chkxDebugServer", tr("Start the Xdebug server on startup"));
        // The range covers the TCP port numbers that can be listened on by number; 0 is left out
        // because it would mean any free port.
        b.spin("up_xdebug_listenport", tr("Listening port:"), 1, 65535);
        b.path("edt_php_debug", tr("PHP interpreter:"));
        b.path("edt_php_configuration", tr("Configuration (php.ini):"));
        b.check("chkxDebugShowOutput", tr("Show the output result of the debugging"));
        b.check("chkxDebugBreakFirstLine",
                tr("Prompt to break on first line if no breakpoint found"));
        b.check("chkDebugOpenInExBrowser", tr("Open output in internal and external browser"));
        // The placeholder only shows the expected form while the field is empty and is not saved
        // as a value.
        b.edit("edt_xdebug_pathmaps", tr("Path mappings (server=local; ...):"))
            ->setPlaceholderText(tr("/var/www=/home/me/site"));
        b.edit("edt_xdebug_skipfiles", tr("Skip files (patterns; ...):"));
        b.check("chk_xdebug_skipstepping", tr("Step into skips these files"));
        b.group(tr("Output"));
        b.radio("rbCode", tr("Text"));
        b.radio("rbHTML", tr("HTML"));
        b.group(tr("Break on"));
        b.check("chkxDebugBreakCatchableError", tr("Catchable Fatal Error"));
        b.check("chkxDebugBreakFatalError", tr("Fatal Error"));
        b.check("chkxDebugBreakNotice", tr("Notice"));
        b.check("chkxDebugBreakParseError", tr("Parse Error"));
        b.check("chkxDebugBreakScrict", tr("Strict Standards"));
        b.check("chkxDebugBreakUnknownError", tr("Unknown Error"));
        b.check("chkxDebugBreakWarning", tr("Warning"));
    }
    {
        PageBuilder b(addPage(tr("Profiler"), debuggerItem));
        b.path("edt_xdebug_viewer", tr("Profiler output viewer:"));
        b.path("edt_xdebug_output", tr("Profiler output folder:"), true);
        b.check("chk_profiler_configure",
                tr("Let Tessellon automatic configure the output directory for profilers in "
                   "php.ini"));
    }
    {
        PageBuilder b(addPage(tr("Syntax Check"), debuggerItem));
        b.check("chk_realtimesyntaxcheck", tr("Enable live syntax check for PHP"));
        b.path("edtLiveSyntaxPHP", tr("PHP interpreter:"));
        b.check("chk_realtimesyntaxcheck_html_css",
                tr("Enable live syntax check for HTML/XHTML and CSS"));
        b.check("chk_realtimesyntaxcheck_mark", tr("Highlight PHP warnings and errors"));
        // A copy with a "0" in front, for no delay. The shared list stays as it is for the other
        // boxes.
        QStringList delays = kDelays;
        delays.prepend(QStringLiteral("0"));
        b.combo("cb_realtimesyntaxcheck_timer", tr("Delay (ms):"), delays);
        b.color("colEditorSyntaxErrorColorPanel", tr("Error mark:"));
        b.group(tr("Silent mode"));
        b.check("chk_realtimesyntaxcheck_silentmode", tr(" Silent mode "));
        // These two are radio buttons despite the names beginning with "chk"; the names follow the
        // settings, and sharing one group makes the two modes exclude each other.
        b.radio("chk_realtimesyntaxcheck_silent",
                tr("# 1: Warnings and errors are only displayed in the status bar"));
        b.radio("chk_realtimesyntaxcheck_silent2",
                tr("# 2: Warnings and errors are only displayed in the status bar and marked "
                   "in the gutter"));
    }
    {
        PageBuilder b(addPage(tr("Run"), debuggerItem));
        b.path("editDebugPathPHPInterpreter", tr("PHP interpreter:"));
        b.check("chkDebugUsePHP", tr("Configuration (php.ini):"));
        b.path("editDebugPathIni", tr("php.ini:"));
    }
    {
        PageBuilder b(addPage(tr("Localhost"), debuggerItem));
        b.path("edt_localserverpath", tr("Document root:"), true);
        b.edit("edt_serverpath", tr("Address:"));
        b.edit("edt_port", tr("Port:"));
    }

    // Integrations --------------------------------------------------------------------------
    QTreeWidgetItem *integrationsItem = nullptr;
    {
        QWidget *page = addPage(tr("Integrations"));
        // Index 3 relies on Integrations being the fourth top-level page.
        integrationsItem = m_tree->topLevelItem(3);
        PageBuilder b(page);
        b.edit("edt_database", tr("Database browser address:"));
        b.edit("edt_testframework", tr("Test framework address:"));
        b.path("edt_documentation", tr("phpDocumentor:"));
        b.edit("edt_ftpname", tr("FTP client name:"));
        b.path("edt_ftp", tr("FTP client:"));
        b.edit("edt_textdiff_name", tr("Text compare tool name:"));
        b.path("edt_textdiff_path", tr("Text compare tool:"));
    }
    {
        PageBuilder b(addPage(tr("PHP Manual"), integrationsItem));
        b.path("edtHelpPHP", tr("PHP manual file:"));
        b.check("chk_extended_phpmanual", tr("This is the extended PHP Manual"));
        // Editable, so a language code that is not in the list can be typed, and a stored one is
        // shown as text instead of being dropped.
        b.combo("selPHPLanguage", tr("Online manual language:"),
                {QString(), QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"),
                 QStringLiteral("es"), QStringLiteral("ja"), QStringLiteral("pt_BR"),
                 QStringLiteral("ru"), QStringLiteral("tr"), QStringLiteral("zh")},
                true);
        b.group(tr("Display"));
        b.radio("rb_phpmanual_display_embed", tr("Embedded into Tessellon"));
        b.radio("rb_phpmanual_display_external", tr("External"));
    }
    {
        PageBuilder b(addPage(tr("Other Manuals"), integrationsItem));
        b.path("edtHelpHTML", tr("HTML:"));
        b.path("edtHelpCSS", tr("CSS:"));
        b.path("edtHelpJS", tr("JavaScript:"));
        b.path("edtHelpSQL", tr("SQL:"));
        // The object name, not the label, ties a field to its setting: this one is named for XML
        // and shown as PEAR.
        b.path("edtHelpXML", tr("PEAR:"));
    }
    {
        PageBuilder b(addPage(tr("Web Search"), integrationsItem));
        b.edit("edt_onlinesearch_google", tr("Google:"));
        b.edit("edt_onlinesearch_msn", tr("Live Search:"));
        b.edit("edt_onlinesearch_yahoo", tr("Yahoo!:"));
        b.edit("edt_onlinesearch_altavista", tr("AltaVista:"));
        b.edit("edt_onlinesearch_wikipedia", tr("Wikipedia:"));
        b.edit("edt_onlinesearch_koders", tr("Koders:"));
    }
    {
        // The page is built like the others so its settings keep their controls;
        // hideWindowsOnlyParts() then hides its tree item by this title.
        PageBuilder b(addPage(tr("TortoiseSVN"), integrationsItem));
        b.path("edtSvnPath", tr("Program:"));
        b.radio("rbSvnFile", tr("File"));
        b.radio("rbSvnFileBrowser", tr("File Browser"));
        b.radio("rbSvnProjectBrowser", tr("Project Browser"));
        b.radio("rbSvnProjectRoot", tr("Project Root"));
    }
    {
        PageBuilder b(addPage(tr("Browsers"), integrationsItem));
        b.path("edt_browser_firefox", tr("Firefox:"));
        // hideWindowsOnlyParts() finds this field and the next one by name and hides their rows.
        b.path("edt_browser_ie", tr("Internet Explorer:"));
        b.path("edt_browser_netscape", tr("Netscape:"));
        b.path("edt_browser_opera", tr("Opera:"));
        b.path("edt_browser_safari", tr("Safari:"));
    }

    // Panels --------------------------------------------------------------------------------
    {
        PageBuilder b(addPage(tr("Panels")));
        // Editable, so times other than the four offered can be entered.
        b.combo("cbPanelAnimation", tr("Panel animation time (ms):"),
                {QStringLiteral("0"), QStringLiteral("250"), QStringLiteral("500"),
                 QStringLiteral("1000")},
                true);
    }
}

// Shows the page of the selected tree item and, for three pages, reads their files on the first
// visit. The loaders return at once on later visits, so edits are not overwritten when the user
// comes back to a page.
void Tdlg_preferences::pageChanged()
{
    QWidget *page = m_pageOfItem.value(m_tree->currentItem());
    // No item is current, or it has no page: the stack keeps showing what it did.
    if (!page)
        return;
    m_stack->setCurrentWidget(page);
    // Pages are compared by looking up their translated title, so the string here must match the
    // one in buildPages(). A mismatch would leave the page empty.
    if (page == m_pageByTitle.value(tr("Auto Corrections")))
        loadAutoCorrectPage();
    else if (page == m_pageByTitle.value(tr("Auto Completions")))
        loadAutoCompletePage();
    else if (page == m_pageByTitle.value(tr("Syntax Highlighters")))
        loadHighlighterPage();
}

QString Tdlg_preferences::currentPageTitle() const
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    return item ? item->text(0) : QString();
}

// Selects the first page whose title contains `key`, ignoring case, in tree order. The search
// starts after General, which itself is never matched: "code" finds Code Explorer, the first of
// several titles with that word. Returns false and keeps the selection when the key is empty or
// nothing matches.
bool Tdlg_preferences::selectPageByKey(const QString &key)
{
    if (key.isEmpty())
        return false;
    bool afterGeneral = false;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if (!afterGeneral) {
            afterGeneral = (*it)->text(0) == tr("General");
            continue;
        }
        if ((*it)->text(0).contains(key, Qt::CaseInsensitive)) {
            m_tree->setCurrentItem(*it);
            m_tree->scrollToItem(*it, QAbstractItemView::PositionAtTop);
            return true;
        }
    }
    return false;
}

void Tdlg_preferences::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_startKey.isEmpty()) {
        selectPageByKey(m_startKey);
        // The key is used once, so a dialog that is hidden and shown again stays on the page the
        // user left.
        m_startKey.clear();
    }
}

// Finds the control of a setting by its component name, anywhere below the dialog. Null means that
// the setting has no component or no control here; callers then leave it alone.
QWidget *Tdlg_preferences::controlFor(const QString &key) const
{
    const QString name = settingComponent(key);
    if (name.isEmpty())
        return nullptr;
    return findChild<QWidget *>(name);
}

// Reads a control in the form its setting is stored in. An invalid QVariant means there is no
// value to take, and copyOut() then keeps what the settings hold.
QVariant Tdlg_preferences::controlValue(const QString &key) const
{
    QWidget *w = controlFor(key);
    const QString prop = keyProperty(key);
    // The colour and font buttons are buttons as well. The checkable test lets them pass on to
    // their own branches instead of being read as a false check state.
    if (auto *b = qobject_cast<QAbstractButton *>(w); b && b->isCheckable())
        return b->isChecked();
    if (auto *s = qobject_cast<QSpinBox *>(w))
        return s->value();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return prop == QLatin1String("ItemIndex") ? QVariant(c->currentIndex())
                                                  : QVariant(c->currentText());
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *c = qobject_cast<TColorButton *>(w))
        return c->colorText();
    // The font dialog's other property (`FontDialog1.Options`) is no font: it is kept as is.
    if (auto *f = qobject_cast<TFontButton *>(w); f && prop == QLatin1String("Font"))
        return f->fontValue();
    return {};
}

// The counterpart of controlValue() and in the same order of types, so each value read there can
// be set here. A null widget or a type not listed changes nothing.
void Tdlg_preferences::setControlValue(QWidget *w, const QString &key, const QVariant &value)
{
    const QString prop = keyProperty(key);
    if (auto *b = qobject_cast<QAbstractButton *>(w); b && b->isCheckable()) {
        // Radio buttons of a group exclude each other: turning one on turns the rest off.
        if (value.toBool() || !qobject_cast<QRadioButton *>(w))
            b->setChecked(value.toBool());
    } else if (auto *s = qobject_cast<QSpinBox *>(w)) {
        s->setValue(value.toInt());
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        // A stored index past the last entry selects nothing: 7 in a box of three entries gives
        // -1.
        if (prop == QLatin1String("ItemIndex"))
            c->setCurrentIndex(value.toInt() < c->count() ? value.toInt() : -1);
        else if (c->isEditable())
            c->setEditText(value.toString());
        else
            c->setCurrentIndex(c->findText(value.toString()));
    } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
        e->setText(value.toString());
    } else if (auto *cb = qobject_cast<TColorButton *>(w)) {
        cb->setColorText(value.toString());
    } else if (auto *f = qobject_cast<TFontButton *>(w); f && prop == QLatin1String("Font")) {
        f->setFontValue(value);
    }
}

// Fills each control from its setting. Entries flagged as main window state are skipped here and
// in copyOut(), so the dialog does not overwrite them with values from when it was opened.
void Tdlg_preferences::copyIn()
{
    for (const SettingDef &def : settingDefs()) {
        if (def.mainWindowState)
            continue;
        const QString key = QString::fromLatin1(def.key);
        if (QWidget *w = controlFor(key))
            setControlValue(w, key, m_settings.value(key));
    }
    // The box shows names while the setting holds the number of the code page as text, so the row
    // is searched by number. Text that is no number reads as 0.
    const int code = m_settings.text(u"edtCodePages.Text").toInt();
    // The first row stays selected when the stored number is not in the list.
    m_codePages->setCurrentIndex(0);
    for (int i = 0; i < int(availableCodePages().size()); ++i) {
        if (availableCodePages()[i].code == code)
            m_codePages->setCurrentIndex(i);
    }
}

// Writes each control back to its setting within a single update. Settings without a control, and
// those whose control gives no value, keep what they had.
void Tdlg_preferences::copyOut()
{
    m_settings.beginUpdate();
    for (const SettingDef &def : settingDefs()) {
        if (def.mainWindowState)
            continue;
        const QString key = QString::fromLatin1(def.key);
        if (controlFor(key)) {
            const QVariant v = controlValue(key);
            // The Options part of a font setting ends here: its control exists, but controlValue()
            // returns nothing for it.
            if (v.isValid())
                m_settings.setValue(key, v);
        }
    }
    m_settings.endUpdate();
}

// Translates the selected row back to a code page number. Returns 0 when no row is selected or the
// row lies outside the list.
int Tdlg_preferences::chosenCodePage() const
{
    const int i = m_codePages->currentIndex();
    return i >= 0 && i < int(availableCodePages().size()) ? availableCodePages()[i].code : 0;
}

void Tdlg_preferences::setNewPhpTemplate(const QString &text)
{
    QString t = text;
    // The editor works with "\n" alone. newPhpTemplate() puts "\r\n" back, so "a\r\nb" comes out
    // as it went in, while a lone "\n" comes out as "\r\n".
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_template->setPlainText(t);
}

QString Tdlg_preferences::newPhpTemplate() const
{
    QString t = m_template->toPlainText();
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

// Puts the factory values into the controls only. The settings change when the user accepts, so
// Cancel still discards them. The auto-correct and auto-complete lists and the highlighter schemes
// are not touched.
void Tdlg_preferences::applyFactoryValues()
{
    for (const SettingDef &def : settingDefs()) {
        if (def.mainWindowState)
            continue;
        const QString key = QString::fromLatin1(def.key);
        if (QWidget *w = controlFor(key))
            setControlValue(w, key, Settings::factoryValue(key));
    }
    setNewPhpTemplate(builtinNewPhpTemplate());
}

QString Tdlg_preferences::resetQuestion()
{
    return tr("You are about to reset the preferences, do you wish to continue?");
}

void Tdlg_preferences::askForDefaults()
{
    // No is the default button, so pressing Enter by reflex does not reset anything.
    if (QMessageBox::warning(this, windowTitle(), resetQuestion(),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes)
        applyFactoryValues();
}

// Auto-correct page ----------------------------------------------------------------------------

void Tdlg_preferences::loadAutoCorrectPage()
{
    if (m_autoCorrectLoaded)
        return;
    // Set whatever the load returns, so the file is read at most once and later visits keep the
    // table as edited.
    m_autoCorrectLoaded = true;
    QList<AutoCorrectEntry> entries;
    loadAutoCorrect(autoCorrectFilePath(), &entries);
    setAutoCorrectEntries(entries);
}

// Replaces the whole table. Setting the flag here too means that opening the page later does not
// overwrite these entries with the file's, and that OK saves them.
void Tdlg_preferences::setAutoCorrectEntries(const QList<AutoCorrectEntry> &entries)
{
    m_autoCorrectLoaded = true;
    m_autoCorrect->setRowCount(0);
    for (const AutoCorrectEntry &e : entries) {
        const int row = m_autoCorrect->rowCount();
        m_autoCorrect->insertRow(row);
        m_autoCorrect->setItem(row, 0, new QTableWidgetItem(e.original));
        m_autoCorrect->setItem(row, 1, new QTableWidgetItem(e.correction));
    }
}

// Reads the table in row order. A row without an original text is left out; a row without a
// correction is kept with an empty one.
QList<AutoCorrectEntry> Tdlg_preferences::autoCorrectEntries() const
{
    QList<AutoCorrectEntry> entries;
    for (int row = 0; row < m_autoCorrect->rowCount(); ++row) {
        const QTableWidgetItem *a = m_autoCorrect->item(row, 0);
        const QTableWidgetItem *b = m_autoCorrect->item(row, 1);
        if (a && !a->text().isEmpty())
            entries.append({a->text(), b ? b->text() : QString()});
    }
    return entries;
}

// Auto-complete page ---------------------------------------------------------------------------

void Tdlg_preferences::loadAutoCompletePage()
{
    if (m_autoCompleteLoaded)
        return;
    m_autoCompleteLoaded = true;
    // Gets both the user's file and the factory file, since this list has a starting content that
    // the auto-correct list is not given.
    const QList<AutoCompleteEntry> entries =
        loadOrCreateAutoComplete(autoCompleteFilePath(), factoryAutoCompletePath());
    // Filling the table must not count as editing. The blocker also holds back the change of the
    // current cell while the rows are added.
    const QSignalBlocker block(m_autoComplete);
    for (const AutoCompleteEntry &e : entries) {
        const int row = m_autoComplete->rowCount();
        m_autoComplete->insertRow(row);
        auto *item = new QTableWidgetItem(e.name);
        item->setData(Qt::UserRole, e.result);
        m_autoComplete->setItem(row, 0, item);
    }
    // Edits count from here on; accept() writes the file only if this has become true again.
    m_autoCompleteEdited = false;
}

// Collects the shortcut from the visible text and the expansion from Qt::UserRole. Rows with an
// empty shortcut are left out, so clearing a name removes the entry on OK.
QList<AutoCompleteEntry> Tdlg_preferences::autoCompleteEntries() const
{
    QList<AutoCompleteEntry> entries;
    for (int row = 0; row < m_autoComplete->rowCount(); ++row) {
        const QTableWidgetItem *item = m_autoComplete->item(row, 0);
        if (item && !item->text().isEmpty())
            entries.append({item->text(), item->data(Qt::UserRole).toString()});
    }
    return entries;
}

// Highlighter page -----------------------------------------------------------------------------

void Tdlg_preferences::loadHighlighterPage()
{
    if (m_highlighterLoaded)
        return;
    m_highlighterLoaded = true;
    // From here m_schemes is the working copy: edits and resets change it in memory, and accept()
    // writes it to the files.
    m_schemes = loadSyntaxSchemes(syntaxFolder());
    // This extra row shifts the schemes by one, which is why the other methods subtract 1 from the
    // current row.
    m_highlighters->addItem(tr("(none)"));
    for (const SyntaxScheme &s : m_schemes)
        m_highlighters->addItem(s.title);
    m_highlighters->setCurrentRow(0);
}

// Gives an attribute without a colour a text that a colour button can show; other colours become
// their number. attributeColorValue() is the way back.
static QString attributeColorText(qint64 color)
{
    return color == kNoColor ? QStringLiteral("clWindow") : QString::number(color);
}

// Turns the button's text back into a scheme colour. `old` tells an attribute that had no colour
// from one that had: "clWindow" stays "no colour" only for the first. Without this, ticking Bold
// would give an attribute a fixed background it never had.
static qint64 attributeColorValue(const QString &text, qint64 old)
{
    if (text == QLatin1String("clWindow") && old == kNoColor)
        return kNoColor;
    return settingColorText(settingColorRgb(text)).toLongLong();
}

// Loads the selected attribute into the colour buttons and style boxes, or disables them when no
// scheme or attribute is selected.
void Tdlg_preferences::showHighlighterAttribute()
{
    const int scheme = m_highlighters->currentRow() - 1;
    const int attr = m_attributes->currentRow();
    const bool valid = scheme >= 0 && attr >= 0 && attr < m_schemes.at(scheme).attributes.size();
    // Each setter below sends a change signal. Without this flag the first one would store the new
    // foreground together with the background and style of the attribute shown before.
    m_showingAttribute = true;
    for (QWidget *w : {static_cast<QWidget *>(m_attrForeground),
                       static_cast<QWidget *>(m_attrBackground)})
        w->setEnabled(valid);
    for (QCheckBox *c : m_attrStyle)
        c->setEnabled(valid);
    if (valid) {
        const SyntaxAttribute &a = m_schemes.at(scheme).attributes.at(attr);
        m_attrForeground->setColorText(attributeColorText(a.foreground));
        m_attrBackground->setColorText(attributeColorText(a.background));
        for (int i = 0; i < 4; ++i)
            m_attrStyle[i]->setChecked(a.style & (1 << i));
    }
    m_showingAttribute = false;
}

// Takes over all editors at once whenever one of them changes, into the scheme in memory. Ignored
// while showHighlighterAttribute() is filling them.
void Tdlg_preferences::storeHighlighterAttribute()
{
    if (m_showingAttribute)
        return;
    const int scheme = m_highlighters->currentRow() - 1;
    const int attr = m_attributes->currentRow();
    // The number of attributes is checked too, because the row comes from the list widget and not
    // from the scheme itself.
    if (scheme < 0 || attr < 0 || attr >= m_schemes.at(scheme).attributes.size())
        return;
    SyntaxAttribute &a = m_schemes[scheme].attributes[attr];
    a.foreground = attributeColorValue(m_attrForeground->colorText(), a.foreground);
    a.background = attributeColorValue(m_attrBackground->colorText(), a.background);
    // Built anew from the four boxes: Italic and Strike out give 2 + 8 = 10.
    a.style = 0;
    for (int i = 0; i < 4; ++i)
        a.style |= m_attrStyle[i]->isChecked() ? (1 << i) : 0;
}

void Tdlg_preferences::resetHighlighter()
{
    const int scheme = m_highlighters->currentRow() - 1;
    if (scheme < 0)
        return;
    if (QMessageBox::question(
            this, windowTitle(),
            tr("Are you sure you want to reset the selected highlighter to the defaults?"),
            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The built-in scheme is found by file name. It replaces the copy in memory, so colours and
    // styles of all the scheme's attributes go back, not just those of the selected one, and the
    // file changes only on OK.
    m_schemes[scheme] = builtinSyntaxScheme(m_schemes.at(scheme).fileName);
    showHighlighterAttribute();
}

// Writes each loaded scheme, changed or not, under its own file name. The folder must end with a
// slash, since the name is appended directly. Without a folder nothing is written.
void Tdlg_preferences::saveHighlighters()
{
    const QString folder = syntaxFolder();
    if (folder.isEmpty())
        return;
    for (const SyntaxScheme &s : std::as_const(m_schemes))
        saveSyntaxFile(folder + s.fileName, s);
}

// OK -------------------------------------------------------------------------------------------

void Tdlg_preferences::writeSplashSwitch()
{
    // The switch lives in the user data folder: the program's own folder may be read-only.
    const QString data = userDataFolder();
    if (data.isEmpty())
        return;
    const QString path = data + QStringLiteral("nosplashscreen.dat");
    // The file's presence means no splash screen: a ticked box removes it, an unticked one creates
    // it empty. An existing file is left as it is. The state is read from the control, not from
    // the settings.
    if (controlValue(QStringLiteral("chk_programstart_splash.Checked")).toBool())
        QFile::remove(path);
    else if (!QFile::exists(path))
        writeFileAtomically(path, QByteArray());
}

// Stores everything in a fixed order: settings first, then the lists and the splash switch, then
// the dialog closes. Only after that are the settings applied, so whatever reads them at that
// point finds the new values and files in place.
void Tdlg_preferences::accept()
{
    // The code page is handled on its own because its box holds names while the setting is a
    // number, which copyOut() could not derive.
    const int code = chosenCodePage();
    // A code page this system cannot convert with is ignored.
    if (code == 0 || isCodePageInstalled(code))
        m_settings.setValue(u"edtCodePages.Text", QString::number(code));
    // Schemes are loaded on the first visit to their page; before that m_schemes was not filled
    // and there is nothing to write.
    if (m_highlighterLoaded)
        saveHighlighters();
    copyOut();
    // The lists are only written when their pages were opened: a list never shown was never
    // read, and writing the empty table would wipe the user's file.
    if (m_autoCorrectLoaded)
        saveAutoCorrect(autoCorrectFilePath(), autoCorrectEntries());
    // This list needs an edit as well as a visit, so just looking at the page leaves the file
    // untouched.
    if (m_autoCompleteLoaded && m_autoCompleteEdited)
        saveAutoComplete(autoCompleteFilePath(), autoCompleteEntries());
    writeSplashSwitch();
    QDialog::accept();
    m_settings.requestApply();
}

} // namespace tessellon
