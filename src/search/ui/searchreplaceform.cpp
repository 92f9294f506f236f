/*
 * Runs the find-and-replace window: it moves values between SearchSettings and the controls, keeps
 * the controls consistent and starts operations. The constructor builds the widgets and notes the
 * current texts, while loadSettings fills the controls. Changes to the controls lead to
 * updateControls, which decides what is enabled. run stores the form in the settings and then
 * calls m_run with the operation. Closing goes through finish, which puts the earlier texts back
 * if nothing was run and emits closing once.
 */
#include "search/ui/searchreplaceform.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tessellon {

namespace {

QComboBox *historyBox(QWidget *parent, const char *name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert); // the history is kept by the run, not by Enter
    box->setMaxCount(SearchSettings::kHistoryLimit);
    box->setMinimumContentsLength(40);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

void fillBox(QComboBox *box, const QStringList &history, const QString &text)
{
    box->clear();
    box->addItems(history.mid(0, SearchSettings::kHistoryLimit));
    // Set last, because adding items to an empty box makes the first one current and overwrites
    // the text.
    box->setEditText(text);
}

QStringList boxItems(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count() && i < SearchSettings::kHistoryLimit; ++i)
        items.append(box->itemText(i));
    return items;
}

// Moves the box's text to the top of its list, as the history keeps it.
void pushHistory(QComboBox *box, const QString &text)
{
    if (text.isEmpty())
        return;
    // The entries are copied first, since fillBox clears the box before adding them again in the
    // new order.
    QStringList items = boxItems(box);
    addToHistory(items, text);
    fillBox(box, items, text);
}

} // namespace

TfrmSearchReplace::TfrmSearchReplace(SearchSettings *settings, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("frmSearchReplace"));
    setWindowTitle(tr("Find and Replace"));
    // Not modal, so the editor stays usable while the window is open. It deletes itself on
    // closing, so a plain pointer to it must not be used after that.
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    chooseFolder = [this](const QString &start) {
        return QFileDialog::getExistingDirectory(this, tr("Select folder"), start);
    };
    build();
    // finish restores these texts if the window closes before an operation ran.
    rememberTexts(settings->searchText, settings->replaceText);
}

void TfrmSearchReplace::build()
{
    auto *layout = new QVBoxLayout(this);
    auto *texts = new QFormLayout;
    m_search = historyBox(this, "cbSearch");
    m_replace = historyBox(this, "cbReplace");
    texts->addRow(tr("&Search for:"), m_search);
    texts->addRow(tr("Replace &with:"), m_replace);
    layout->addLayout(texts);

    auto *middle = new QHBoxLayout;
    auto *options = new QGroupBox(tr("Options"), this);
    auto *ol = new QVBoxLayout(options);
    const auto check = [this, ol](const QString &caption, const char *name) {
        auto *c = new QCheckBox(caption, this);
        c->setObjectName(QLatin1String(name));
        ol->addWidget(c);
        return c;
    };
    m_case = check(tr("Case s&ensitive"), "chkCaseSensitive");
    m_wholeWords = check(tr("Whole words &only"), "chkWholeWords");
    m_backward = check(tr("Search &backward"), "chkSearchBackward");
    m_markResults = check(tr("Mark results"), "chkMarkResults");
    m_closeDialog = check(tr("Close dialog"), "cbCloseDialog");
    middle->addWidget(options);

    auto *methods = new QGroupBox(tr("Search method"), this);
    auto *ml = new QVBoxLayout(methods);
    const char *methodNames[] = {"rbPlainText", "rbWildcards", "rbRegularExpression"};
    const QString methodCaptions[] = {tr("Plain &text"), tr("W&ildcards (*, ?)"),
                                      tr("Regular e&xpression")};
    auto *methodGroup = new QButtonGroup(this);
    // The index i is at once the array position, the button id and the SearchMethod number.
    // loadSettings and storeSettings convert between them, so names and captions must stay in enum
    // order.
    for (int i = 0; i < 3; ++i) {
        m_methods[i] = new QRadioButton(methodCaptions[i], this);
        m_methods[i]->setObjectName(QLatin1String(methodNames[i]));
        methodGroup->addButton(m_methods[i], i);
        ml->addWidget(m_methods[i]);
    }
    ml->addStretch();
    middle->addWidget(methods);
    layout->addLayout(middle);

    auto *scope = new QGroupBox(tr("Find where"), this);
    auto *sl = new QGridLayout(scope);
    // These follow the order of SearchScope, because checkedScope casts the array index back to
    // the enum.
    const char *scopeNames[] = {"rbSelectedText", "rbCurrentGlobal", "rbCurrentFromCaret",
                                "rbOpenedDocuments", "rbProjectFiles", "rbCustomDirectory"};
    const QString scopeCaptions[] = {tr("Selecte&d text"),
                                     tr("Current document (&global)"),
                                     tr("C&urrent document (from caret)"),
                                     tr("All o&pened documents"),
                                     tr("Project file&s"),
                                     tr("Custom director&y")};
    auto *scopeGroup = new QButtonGroup(this);
    for (int i = 0; i < 6; ++i) {
        m_scopes[i] = new QRadioButton(scopeCaptions[i], this);
        m_scopes[i]->setObjectName(QLatin1String(scopeNames[i]));
        scopeGroup->addButton(m_scopes[i], i);
        // Two columns of three: i = 1 goes to row 1, column 0, and i = 4 to row 1, column 1.
        sl->addWidget(m_scopes[i], i < 3 ? i : i - 3, i < 3 ? 0 : 1);
    }
    m_directory = historyBox(this, "cbDirectory");
    m_browse = new QPushButton(QStringLiteral("..."), this);
    m_browse->setObjectName(QStringLiteral("btnBrowse"));
    m_subdirs = new QCheckBox(tr("Include subdirectories"), this);
    m_subdirs->setObjectName(QStringLiteral("chkIncludeSubdirectories"));
    m_masks = historyBox(this, "cbMasks");
    m_masks->setToolTip(tr("Use \";\" as separator. Example: *.php;*.htm*;*.inc"));
    auto *dirRow = new QHBoxLayout;
    dirRow->addWidget(new QLabel(tr("Folder:"), this));
    dirRow->addWidget(m_directory, 1);
    dirRow->addWidget(m_browse);
    sl->addLayout(dirRow, 3, 0, 1, 2);
    auto *maskRow = new QHBoxLayout;
    maskRow->addWidget(new QLabel(tr("Masks:"), this));
    maskRow->addWidget(m_masks, 1);
    maskRow->addWidget(m_subdirs);
    sl->addLayout(maskRow, 4, 0, 1, 2);
    layout->addWidget(scope);

    auto *buttons = new QGridLayout;
    const auto button = [this, buttons](const QString &caption, const char *name, int r, int c) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // Buttons in a QDialog are auto-default, which would let a focused one take Enter; the
        // default is chosen in updateControls instead.
        b->setAutoDefault(false);
        buttons->addWidget(b, r, c);
        return b;
    };
    m_find = button(tr("&Find"), "btnFind", 0, 0);
    m_findAll = button(tr("Find &all"), "btnFindAll", 0, 1);
    m_replaceOne = button(tr("&Replace"), "btnReplace", 0, 2);
    m_replaceAll = button(tr("Replace a&ll"), "btnReplaceAll", 0, 3);
    QPushButton *next = button(tr("Find Next"), "btnFindNext", 1, 0);
    QPushButton *previous = button(tr("Find Previous"), "btnFindPrevious", 1, 1);
    QPushButton *close = button(tr("&Close"), "btnClose", 1, 3);
    layout->addLayout(buttons);

    connect(m_find, &QPushButton::clicked, this, [this] { run(SearchKind::Find); });
    connect(m_findAll, &QPushButton::clicked, this, [this] { run(SearchKind::FindAll); });
    connect(m_replaceOne, &QPushButton::clicked, this, [this] { run(SearchKind::Replace); });
    connect(m_replaceAll, &QPushButton::clicked, this, [this] { run(SearchKind::ReplaceAll); });
    // These two connections bypass run, so the click itself does not store the form, set m_acted
    // or close the window.
    connect(next, &QPushButton::clicked, this, &TfrmSearchReplace::findNextRequested);
    connect(previous, &QPushButton::clicked, this, &TfrmSearchReplace::findPreviousRequested);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_browse, &QPushButton::clicked, this, [this] {
        // An unset chooser and a cancelled dialog both give an empty string, which leaves the
        // folder as it was.
        const QString folder = chooseFolder ? chooseFolder(m_directory->currentText()) : QString();
        if (!folder.isEmpty())
            m_directory->setEditText(QDir::toNativeSeparators(folder));
    });

    // Connected only after the controls exist, because updateControls touches them and the initial
    // checks below already trigger it.
    const auto changed = [this] { updateControls(); };
    for (QComboBox *box : {m_search, m_replace, m_directory, m_masks})
        connect(box, &QComboBox::editTextChanged, this, changed);
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{
             m_case, m_wholeWords, m_backward, m_markResults, m_closeDialog, m_subdirs})
        connect(b, &QAbstractButton::toggled, this, changed);
    connect(methodGroup, &QButtonGroup::idToggled, this, changed);
    connect(scopeGroup, &QButtonGroup::idToggled, this, changed);

    m_methods[0]->setChecked(true);
    m_scopes[0]->setChecked(true);
    // loadSettings leaves these masks in place when the settings hold no mask history and the mask
    // is just "*".
    m_masks->addItem(QLatin1String(kDefaultMasks));
    m_masks->setEditText(QLatin1String(kDefaultMasks));
}

void TfrmSearchReplace::rememberTexts(const QString &search, const QString &replace)
{
    m_rememberedSearch = search;
    m_rememberedReplace = replace;
}

void TfrmSearchReplace::setAvailability(bool documentActive, bool projectOpen)
{
    m_documentActive = documentActive;
    m_projectOpen = projectOpen;
    updateControls();
}

bool TfrmSearchReplace::closeAfterRun() const
{
    return m_closeDialog->isChecked();
}

void TfrmSearchReplace::setCloseAfterRun(bool on)
{
    m_closeDialog->setChecked(on);
}

SearchScope TfrmSearchReplace::checkedScope() const
{
    for (int i = 0; i < 6; ++i) {
        if (m_scopes[i]->isChecked())
            return SearchScope(i);
    }
    return SearchScope::Selection;
}

void TfrmSearchReplace::setScope(SearchScope scope)
{
    m_scopes[int(scope)]->setChecked(true);
}

void TfrmSearchReplace::loadSettings()
{
    // Holds back updateControls while fields change one by one, as it would otherwise judge a
    // half-loaded form. It is called once below, when the values are complete.
    m_updating = true;
    const SearchSettings &s = *m_settings;
    // An empty search text falls back to the newest history entry: with history ["foo", "bar"] the
    // box shows foo.
    const QString text = !s.searchText.isEmpty()      ? s.searchText
                         : s.searchTextHistory.isEmpty() ? QString()
                                                         : s.searchTextHistory.first();
    fillBox(m_search, s.searchTextHistory, text);
    fillBox(m_replace, s.replaceTextHistory, s.replaceText);
    fillBox(m_directory, s.directoryPathHistory, s.directoryPath);
    if (!s.directoryMasksHistory.isEmpty())
        fillBox(m_masks, s.directoryMasksHistory, s.directoryMasks);
    else if (s.directoryMasks != QLatin1String("*"))
        m_masks->setEditText(s.directoryMasks);
    m_case->setChecked(s.caseSensitive);
    m_wholeWords->setChecked(s.wholeWordsOnly);
    m_backward->setChecked(s.searchBackward);
    m_markResults->setChecked(s.markResults);
    m_subdirs->setChecked(s.includeSubDir);
    // Used as an array index, so the value must lie in 0 to 2, which parseEnum ensures for
    // settings read from a file.
    m_methods[int(s.method)]->setChecked(true);
    setScope(s.scope);
    m_updating = false;
    updateControls();
    m_search->setFocus();
    m_search->lineEdit()->selectAll();
}

void TfrmSearchReplace::updateControls()
{
    // setScope below toggles buttons, whose signals lead back here; the flag stops that recursion.
    if (m_updating)
        return;
    m_updating = true;
    m_scopes[1]->setEnabled(m_documentActive);
    m_scopes[2]->setEnabled(m_documentActive);
    m_scopes[3]->setEnabled(m_documentActive);
    m_scopes[4]->setEnabled(m_projectOpen);
    // A disabled scope hands over to the next one that makes sense.
    for (int pass = 0; pass < 3; ++pass) {
        // Three passes cover the longest chain, from Selection through DocumentFromCaret and
        // ProjectFiles to Directory. With DocumentGlobal checked and neither a document nor a
        // project available, the first pass moves to ProjectFiles and the second to Directory.
        const SearchScope scope = checkedScope();
        if (m_scopes[int(scope)]->isEnabled())
            break;
        switch (scope) {
        case SearchScope::Selection: setScope(SearchScope::DocumentFromCaret); break;
        case SearchScope::DocumentGlobal:
        case SearchScope::DocumentFromCaret:
        case SearchScope::OpenDocuments: setScope(SearchScope::ProjectFiles); break;
        case SearchScope::ProjectFiles: setScope(SearchScope::Directory); break;
        case SearchScope::Directory: break;
        }
    }
    const SearchScope scope = checkedScope();
    const bool plain = m_methods[0]->isChecked();
    // Disabling a check box keeps its tick, so the choice is still stored and applies again once
    // the box is enabled.
    m_backward->setEnabled(scope == SearchScope::Selection ||
                           scope == SearchScope::DocumentFromCaret);
    m_wholeWords->setEnabled(plain);
    m_markResults->setEnabled(int(scope) <= int(SearchScope::OpenDocuments));
    const bool folderScope = scope == SearchScope::Directory;
    const bool fileScope = folderScope || scope == SearchScope::ProjectFiles;
    bool canRunAll = !m_search->currentText().isEmpty();
    // A folder search also needs an existing folder, which is tested again as the path is edited.
    if (folderScope)
        canRunAll = canRunAll && QFileInfo(m_directory->currentText()).isDir();
    m_findAll->setEnabled(canRunAll);
    m_replaceAll->setEnabled(canRunAll);
    // Relies on the enum order: scopes 0 to 2 allow single steps, while 3 to 5 leave only Find all
    // and Replace all of these four buttons.
    const bool single = canRunAll && int(scope) <= int(SearchScope::DocumentFromCaret);
    m_find->setEnabled(single);
    m_replaceOne->setEnabled(single);
    m_directory->setEnabled(folderScope);
    m_browse->setEnabled(folderScope);
    m_masks->setEnabled(fileScope);
    m_subdirs->setEnabled(fileScope);
    // Enter runs the first operation that can run.
    QPushButton *def = single ? m_find : canRunAll ? m_findAll : nullptr;
    // With nothing to run neither button is the default, so Enter starts no search.
    for (QPushButton *b : {m_find, m_findAll})
        b->setDefault(b == def);
    m_updating = false;
}

// Order matters: each pushHistory puts the current text at the top of its box before boxItems
// copies the list into the settings. Empty texts are stored as values but not added to a history.
void TfrmSearchReplace::storeSettings()
{
    SearchSettings &s = *m_settings;
    QString masks = m_masks->currentText();
    // "*.php; *.inc" becomes "*.php;*.inc", and the box then shows the shortened text too.
    masks.remove(u' ');
    m_masks->setEditText(masks);
    pushHistory(m_search, m_search->currentText());
    pushHistory(m_replace, m_replace->currentText());
    pushHistory(m_directory, m_directory->currentText());
    pushHistory(m_masks, masks);
    s.searchText = m_search->currentText();
    s.searchTextHistory = boxItems(m_search);
    s.replaceText = m_replace->currentText();
    s.replaceTextHistory = boxItems(m_replace);
    s.caseSensitive = m_case->isChecked();
    s.wholeWordsOnly = m_wholeWords->isChecked();
    s.searchBackward = m_backward->isChecked();
    s.markResults = m_markResults->isChecked();
    for (int i = 0; i < 3; ++i) {
        if (m_methods[i]->isChecked())
            s.method = SearchMethod(i);
    }
    s.scope = checkedScope();
    s.directoryPath = m_directory->currentText();
    s.directoryPathHistory = boxItems(m_directory);
    s.directoryMasks = masks;
    s.directoryMasksHistory = boxItems(m_masks);
    s.includeSubDir = m_subdirs->isChecked();
}

void TfrmSearchReplace::run(SearchKind kind)
{
    // Set first, so that finish keeps the new texts even if the window closes during m_run.
    m_acted = true;
    // m_run receives only the kind, so the settings must be up to date before the call.
    storeSettings();
    if (m_run)
        m_run(kind);
    if (closeAfterRun())
        close();
}

void TfrmSearchReplace::finish()
{
    // QDialog's close handling can call reject and through it done, which brings a second call;
    // the flag keeps closing from being emitted twice.
    if (m_finished)
        return;
    m_finished = true;
    // Without an operation, the texts given to rememberTexts return to the settings and what was
    // typed is dropped.
    if (!m_acted) {
        m_settings->searchText = m_rememberedSearch;
        m_settings->replaceText = m_rememberedReplace;
    }
    emit closing();
}

void TfrmSearchReplace::closeEvent(QCloseEvent *event)
{
    finish();
    QDialog::closeEvent(event);
}

void TfrmSearchReplace::done(int result)
{
    finish(); // Escape ends the window like its close button
    QDialog::done(result);
    // Deletion waits for the event loop, so run and the button's handler can finish while the
    // object is alive. Repeated requests still delete it once.
    if (testAttribute(Qt::WA_DeleteOnClose))
        deleteLater();
}

} // namespace tessellon
