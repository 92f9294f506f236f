/*
 * Lets the user edit formatting profiles beside a live preview, then choose whether to format the
 * current file or all files. The option table drives the controls: they are created, read and
 * filled by walking it in the same order. The controls hold the working values of the profile
 * named by m_current, so they are written back before another profile takes its place and again
 * when the dialog closes. An edit reformats the untouched source text into the preview, while
 * m_loading mutes that reaction when code fills the controls.
 */
#include "beautifier/ui/beautifierdialog.h"

#include "beautifier/ui/formateditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>

#include <Qsci/qsciscintilla.h>

namespace tessellon {

namespace {

// "newLineAfterPhpStart" -> "New line after php start": the controls are built from the option
// table, so their captions come from the element names.
QString captionOf(const char *element)
{
    const QString name = QString::fromLatin1(element);
    QString caption;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // Traced for "maxEmpytLines": the loop gives "Max empyt lines", and the replacement below
        // then gives "Max empty lines". The replacement is case-sensitive and matches because the
        // loop has already lowered the inner capital.
        if (i == 0) {
            caption += c.toUpper();
        } else if (c.isUpper()) {
            caption += QLatin1Char(' ');
            caption += c.toLower();
        } else {
            caption += c;
        }
    }
    // The stored element keeps its historical spelling; the caption need not.
    caption.replace(QLatin1String("empyt"), QLatin1String("empty"));
    return caption;
}

// The counts that accept -1 ("keep the source's count" / "no limit").
bool acceptsMinusOne(const char *element)
{
    // A new count that may be -1 has to be added to this list, otherwise its spin box stops at 0.
    const QLatin1String e(element);
    return e == QLatin1String("newLineAfterPhpStart") ||
           e == QLatin1String("newLineBeforePhpEnd") || e == QLatin1String("maxEmpytLines");
}

QsciScintilla::EolMode eolModeOf(const QString &lineBreak)
{
    if (lineBreak == QLatin1String("\n"))
        return QsciScintilla::EolUnix;
    if (lineBreak == QLatin1String("\r"))
        return QsciScintilla::EolMac;
    // This covers CR LF, which splitLines also reports for a text without line breaks.
    return QsciScintilla::EolWindows;
}

} // namespace

TBeautifierDialog::TBeautifierDialog(TXMLCodeFormatType profiles, const QString &documentText,
                                     QWidget *parent)
    : QDialog(parent), m_profiles(profiles)
{
    setWindowTitle(tr("PHP Code Beautifier"));
    setObjectName(QStringLiteral("BeautifierDialog"));

    // The profile methods ask through these two function members, so they don't depend on which
    // dialog classes supply the answers.
    m_namePrompt = [this](const QString &prompt, const QString &defaultName, QString *name) {
        bool ok = false;
        *name = QInputDialog::getText(this, windowTitle(), prompt, QLineEdit::Normal,
                                      defaultName, &ok);
        return ok;
    };
    m_question = [this](const QString &text, QMessageBox::StandardButtons buttons) {
        return QMessageBox::question(this, windowTitle(), text, buttons);
    };

    // Left: profiles and options; right: the preview.
    auto *splitter = new QSplitter(this);
    auto *left = new QWidget(splitter);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);

    auto *profileGroup = new QGroupBox(tr("Profile"), left);
    auto *profileLayout = new QVBoxLayout(profileGroup);
    m_profileBox = new QComboBox(profileGroup);
    m_profileBox->setObjectName(QStringLiteral("cbProfiles"));
    profileLayout->addWidget(m_profileBox);
    auto addButton = [&](const QString &text, const char *name) {
        auto *b = new QPushButton(text, profileGroup);
        b->setObjectName(QString::fromLatin1(name));
        // Buttons in a QDialog are auto-default unless told otherwise, so Enter pressed in a spin
        // box could trigger one of them.
        b->setAutoDefault(false);
        profileLayout->addWidget(b);
        return b;
    };
    connect(addButton(tr("Add new profile"), "btnAddProfile"), &QPushButton::clicked, this,
            &TBeautifierDialog::addProfile);
    connect(addButton(tr("Duplicate current profile"), "btnDuplicateProfile"),
            &QPushButton::clicked, this, &TBeautifierDialog::duplicateProfile);
    connect(addButton(tr("Delete selected profile"), "btnDeleteProfile"), &QPushButton::clicked,
            this, &TBeautifierDialog::deleteProfile);
    m_moveUp = addButton(tr("Move up"), "btnMoveUp");
    m_moveDown = addButton(tr("Move down"), "btnMoveDown");
    connect(m_moveUp, &QPushButton::clicked, this, [this] { moveProfile(-1); });
    connect(m_moveDown, &QPushButton::clicked, this, [this] { moveProfile(1); });
    // The activated signal comes from user choices only, so refreshProfiles can refill the box and
    // set its index without calling chooseProfile.
    connect(m_profileBox, &QComboBox::activated, this, &TBeautifierDialog::chooseProfile);
    leftLayout->addWidget(profileGroup);

    auto *scroll = new QScrollArea(left);
    scroll->setWidgetResizable(true);
    auto *host = new QWidget(scroll);
    // The controls are connected here, before m_preview exists. Their values must not change until
    // the editors below are created, because a change would run updatePreview.
    buildControls(host);
    scroll->setWidget(host);
    leftLayout->addWidget(scroll, 1);

    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QString lineBreak;
    // Only the detected line break is wanted here; the returned lines are dropped.
    splitLines(documentText, &lineBreak);
    // This hidden editor keeps the original text. Each preview starts from it and not from the
    // previous result, so trying several options does not pile up their effects.
    m_source = new QsciScintilla(this);
    m_source->hide();
    m_source->setUtf8(true);
    m_source->setEolMode(eolModeOf(lineBreak));
    m_source->setText(documentText);
    m_preview = new QsciScintilla(splitter);
    m_preview->setObjectName(QStringLiteral("edPreview"));
    m_preview->setUtf8(true);
    m_preview->setEolMode(eolModeOf(lineBreak));
    m_preview->setFont(mono);
    m_preview->setReadOnly(true);
    splitter->addWidget(left);
    splitter->addWidget(m_preview);
    splitter->setStretchFactor(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *currentFile = new QPushButton(tr("Current File"), this);
    currentFile->setObjectName(QStringLiteral("btnCurrentFile"));
    auto *allFiles = new QPushButton(tr("All files"), this);
    allFiles->setObjectName(QStringLiteral("btnAllFiles"));
    auto *close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton *b : {currentFile, allFiles, close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(currentFile, &QPushButton::clicked, this, [this] { finish(ScopeCurrentFile); });
    connect(allFiles, &QPushButton::clicked, this, [this] { finish(ScopeAllFiles); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    resize(900, 600);

    // The profile shown first is the one in use; when the file names none, the first profile
    // (or a new "Default" one), and lastProfileName follows what is shown.
    if (m_profiles.count() == 0)
        AddDefaultProfile(m_profiles);
    // indexOf gives a negative value when the remembered name is not in the list; position 0
    // exists because the list was filled above if it was empty.
    int index = m_profiles.indexOf(m_profiles.lastProfileName());
    if (index < 0)
        index = 0;
    // m_current has to be set before the three calls below, since the selection and the loaded
    // options are both looked up by that name.
    m_current = m_profiles.profile(index).profileName();
    m_profiles.setLastProfileName(m_current);
    refreshProfiles();
    loadCurrentIntoControls();
    updatePreview();
}

void TBeautifierDialog::buildControls(QWidget *host)
{
    auto *form = new QFormLayout(host);
    // Appends one widget per table row, so m_controls.at(i) belongs to row i. controlOptions and
    // setControlOptions rely on this pairing for their unchecked casts, so both the order and the
    // widget type per isBool must stay in step.
    for (const CodeFormatOptionField &f : codeFormatOptionFields()) {
        const QString caption = captionOf(f.element);
        if (f.isBool) {
            auto *check = new QCheckBox(caption, host);
            check->setObjectName(QString::fromLatin1(f.element));
            connect(check, &QCheckBox::toggled, this, &TBeautifierDialog::controlChanged);
            form->addRow(check);
            m_controls << check;
        } else {
            auto *spin = new QSpinBox(host);
            spin->setObjectName(QString::fromLatin1(f.element));
            // The range is what enforces the lower bound, since controlOptions writes the members
            // directly and bypasses the clamping setters.
            spin->setRange(acceptsMinusOne(f.element) ? -1 : 0, 999);
            connect(spin, &QSpinBox::valueChanged, this, &TBeautifierDialog::controlChanged);
            form->addRow(caption, spin);
            m_controls << spin;
        }
    }
}

TCodeFormatOptions TBeautifierDialog::controlOptions() const
{
    // Starts from the defaults, so a struct member without a table row would come back with its
    // default and not with the profile's value.
    TCodeFormatOptions o;
    int i = 0;
    for (const CodeFormatOptionField &f : codeFormatOptionFields()) {
        QWidget *w = m_controls.at(i++);
        if (f.isBool)
            o.*f.boolMember = static_cast<QCheckBox *>(w)->isChecked();
        else
            o.*f.intMember = static_cast<QSpinBox *>(w)->value();
    }
    return o;
}

void TBeautifierDialog::setControlOptions(const TCodeFormatOptions &options)
{
    // Without this flag each changed control would reformat the text with a mix of old and new
    // options. Callers run updatePreview once afterwards if the preview has to change.
    m_loading = true;
    int i = 0;
    for (const CodeFormatOptionField &f : codeFormatOptionFields()) {
        QWidget *w = m_controls.at(i++);
        if (f.isBool)
            static_cast<QCheckBox *>(w)->setChecked(options.*f.boolMember);
        else
            static_cast<QSpinBox *>(w)->setValue(options.*f.intMember);
    }
    m_loading = false;
}

void TBeautifierDialog::controlChanged()
{
    if (!m_loading)
        updatePreview();
}

void TBeautifierDialog::updatePreview()
{
    m_formatter.setOptions(controlOptions());
    // Read before formatting, because replacing the preview's text can move the scroll position.
    const int first = m_preview->firstVisibleLine();
    FormatEditor(m_formatter, m_source, m_preview, false);
    m_preview->setFirstVisibleLine(first); // keep the place the user is looking at
}

void TBeautifierDialog::refreshProfiles()
{
    m_loading = true;
    m_profileBox->clear();
    const int n = m_profiles.count();
    for (int i = 0; i < n; ++i)
        m_profileBox->addItem(m_profiles.profile(i).profileName());
    // The selection follows the name, because positions shift when profiles are added, removed or
    // moved. An unknown name gives a negative index, which clears the selection and disables both
    // move buttons. With three profiles and index 2, "Move up" is enabled and "Move down" is not,
    // since 2 < 2 is false.
    const int index = m_profiles.indexOf(m_current);
    m_profileBox->setCurrentIndex(index);
    m_moveUp->setEnabled(index > 0);
    m_moveDown->setEnabled(index >= 0 && index < n - 1);
    m_loading = false;
}

void TBeautifierDialog::loadCurrentIntoControls()
{
    // A profile that cannot be read shows the defaults.
    TCodeFormatOptions options;
    // The options are assigned afresh on failure, so nothing a failed load may have left in them
    // reaches the controls.
    if (!LoadOptions(&options, m_profiles, m_current))
        options = TCodeFormatOptions();
    setControlOptions(options);
}

TXMLCodeFormatProfileType TBeautifierDialog::profileNamed(const QString &name)
{
    // Finds or creates, so saving under a name not yet in the list adds that profile.
    const int index = m_profiles.indexOf(name);
    return index >= 0 ? m_profiles.profile(index) : m_profiles.addProfile(name);
}

void TBeautifierDialog::saveControlsIntoCurrent()
{
    // The target is whatever m_current names at this moment. Call this before changing m_current,
    // or the old profile's values land in the new one.
    profileNamed(m_current).writeOptions(controlOptions());
}

bool TBeautifierDialog::askName(const QString &defaultName, QString *name)
{
    // Loops until there is a usable name or the user gives up; *name is written only on success.
    // Blank input asks again with the same suggestion. For a name already in use, Yes accepts it,
    // No asks again starting from the typed name, and any other answer cancels.
    QString suggestion = defaultName;
    for (;;) {
        QString typed;
        if (!m_namePrompt(tr("Profile name"), suggestion, &typed))
            return false;
        typed = typed.trimmed();
        if (typed.isEmpty())
            continue;
        if (m_profiles.indexOf(typed) >= 0) {
            const QMessageBox::StandardButton answer =
                m_question(tr("Profile already exists. Do you want to overwrite it?"),
                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            if (answer == QMessageBox::No) {
                suggestion = typed;
                continue;
            }
            if (answer != QMessageBox::Yes)
                return false;
        }
        *name = typed;
        return true;
    }
}

void TBeautifierDialog::chooseProfile(int index)
{
    if (index < 0 || index >= m_profiles.count())
        return;
    // Picking the profile already shown returns early, which leaves unsaved edits in the controls
    // alone.
    const QString name = m_profiles.profile(index).profileName();
    if (name == m_current)
        return;
    saveControlsIntoCurrent();
    m_current = name;
    m_profiles.setLastProfileName(m_current);
    refreshProfiles();
    loadCurrentIntoControls();
    updatePreview();
}

void TBeautifierDialog::addProfile()
{
    QString name;
    if (!askName(QStringLiteral("Default"), &name))
        return;
    saveControlsIntoCurrent();
    m_current = name;
    TXMLCodeFormatProfileType profile = profileNamed(name);
    // The name may belong to an existing profile the user agreed to overwrite, so it is reset
    // before its options are loaded back into the controls.
    ResetProfile(profile);
    m_profiles.setLastProfileName(m_current);
    refreshProfiles();
    loadCurrentIntoControls();
    updatePreview();
}

void TBeautifierDialog::duplicateProfile()
{
    QString name;
    if (!askName(tr("Copy of ") + m_current, &name))
        return;
    saveControlsIntoCurrent();
    m_current = name;
    // The second save writes the same control values under the new name, which makes the copy.
    // Controls and preview already match it, so neither is reloaded.
    saveControlsIntoCurrent();
    m_profiles.setLastProfileName(m_current);
    refreshProfiles();
}

void TBeautifierDialog::deleteProfile()
{
    const int index = m_profiles.indexOf(m_current);
    if (index < 0)
        return;
    if (m_question(tr("Are you sure you want to delete this profile?"),
                   QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The controls are not saved first, because their values belong to the profile being removed.
    m_profiles.removeProfile(index);
    if (m_profiles.count() == 0)
        AddDefaultProfile(m_profiles); // the list is never empty
    // The next profile slides into the freed position and becomes current; after deleting the last
    // one, its predecessor does. With three profiles, deleting index 2 gives min(2, 1) = 1. The
    // refill above must come first, or an empty list would give -1.
    m_current = m_profiles.profile(std::min(index, m_profiles.count() - 1)).profileName();
    m_profiles.setLastProfileName(m_current);
    refreshProfiles();
    loadCurrentIntoControls();
    updatePreview();
}

void TBeautifierDialog::moveProfile(int delta)
{
    const int index = m_profiles.indexOf(m_current);
    const int to = index + delta;
    if (index < 0 || to < 0 || to >= m_profiles.count())
        return;
    // The target position needs no correction after the removal: moving A down in A, B, C gives to
    // = 1, and inserting at 1 into B, C yields B, A, C. Removal drops the stored options, so the
    // reinserted profile gets the values on screen, including unsaved edits.
    m_profiles.removeProfile(index);
    m_profiles.insertProfile(to, m_current).writeOptions(controlOptions());
    refreshProfiles();
}

void TBeautifierDialog::finish(Scope scope)
{
    // Set before accept(), which runs done() and closes the dialog with this scope kept.
    m_scope = scope;
    accept();
}

void TBeautifierDialog::done(int result)
{
    // The values on screen belong to the current profile whichever way the dialog closes.
    saveControlsIntoCurrent();
    // Close, Escape and the window's close button arrive here as a rejection, so the scope then
    // reads as none.
    if (result != QDialog::Accepted)
        m_scope = ScopeNone;
    QDialog::done(result);
}

} // namespace tessellon
