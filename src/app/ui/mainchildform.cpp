/*
 * Holds one open document: a Scintilla editor together with its location, text format and
 * highlighter. Loading decodes bytes into the editor; saving turns the editor's text into bytes,
 * hands them to DocumentFileAccess and ends later in finishSave(). The edit counter m_generation,
 * the count m_pendingSaves and the flag m_formatChanged together decide when the document counts
 * as saved. The settings are kept as a pointer, so they must outlive the document, and actUpdate()
 * has to run for changed editor settings to take effect. Event filters let the document act on
 * keys, clicks and drops before the editor does.
 */
#include "app/ui/mainchildform.h"

#include "app/documentlocation.h"
#include "app/documenttext.h"
#include "app/ui/documentfileaccess.h"
#include "app/ui/documenthighlighters.h"
#include "app/ui/documentprompts.h"
#include "app/ui/editorsettings.h"
#include "app/ui/filedrop.h"
#include "common/location.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QDir>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace tessellon {

namespace {

// The constructor adds each document and the destructor removes it. actSaveAs() walks this list to
// refuse a location that another document holds.
QList<TMainChildForm *> &liveDocuments()
{
    static QList<TMainChildForm *> documents;
    return documents;
}

QString withoutLineEnd(QString line)
{
    // Text fetched by line from the editor includes its line end. Any run of CR and LF at the end
    // is removed, so "a\r\n" gives "a".
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

QString leadingWhitespace(const QString &line)
{
    qsizetype i = 0;
    // Only spaces and tabs count, so the result can be put in front of another line as its indent.
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
        ++i;
    return line.left(i);
}

bool isPicture(const QString &path)
{
    static const QStringList kPictures = {"bmp", "ico", "emf", "wmf", "jpg", "jpeg", "png",
                                          "gif", "ani"};
    // Decided by the suffix alone, in any letter case: "Logo.PNG" is a picture, whatever the file
    // contains.
    return kPictures.contains(QFileInfo(path).suffix().toLower());
}

} // namespace

TMainChildForm::TMainChildForm(const QString &defaultName, const DocumentSettings *settings,
                               QWidget *parent)
    : QWidget(parent), m_settings(settings), m_editor(new QsciScintilla(this)),
      m_defaultName(defaultName)
{
    liveDocuments().append(this);
    m_format = m_settings->encoding.defaults;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    m_editor->setObjectName(QStringLiteral("EditMemo"));
    // With UTF-8 on, Scintilla positions are byte offsets in UTF-8. The code that adds
    // toUtf8().size() to a position depends on this.
    m_editor->setUtf8(true);
    // The editor always holds LF; the document's own style is applied when writing.
    m_editor->setEolMode(QsciScintilla::EolUnix);
    m_editor->setCaretLineVisible(true);
    m_editor->setCaretLineBackgroundColor(QColor(0xf0, 0xf4, 0xff));
    m_editor->setMarginType(0, QsciScintilla::NumberMargin);
    m_editor->setMarginsForegroundColor(QColor(0x70, 0x70, 0x70));
    m_editor->setMarginsBackgroundColor(QColor(0xf3, 0xf3, 0xf3));
    m_editor->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    m_editor->setAutoIndent(true);
    m_editor->setFolding(QsciScintilla::NoFoldStyle);
    // Mouse, context menu and drop events arrive at the viewport, key presses at the editor
    // itself, so the filter goes on both.
    m_editor->viewport()->installEventFilter(this);
    m_editor->installEventFilter(this); // typed keys, before the editor handles them
    // Qt delivers drag and drop events only to widgets that accept drops.
    m_editor->viewport()->setAcceptDrops(true);
    m_autoCloserIndicator = m_editor->indicatorDefine(QsciScintilla::HiddenIndicator);

    connect(m_editor, &QsciScintilla::textChanged, this, [this] {
        // Counts text changes. startSave() notes the value and finishSave() compares it to see
        // whether the text moved on meanwhile.
        ++m_generation;
        emit statusChanged();
    });
    connect(m_editor, &QsciScintilla::modificationChanged, this, [this] {
        emit modifiedChanged();
        emit titleChanged();
    });
    connect(m_editor, &QsciScintilla::cursorPositionChanged, this, &TMainChildForm::statusChanged);
    connect(m_editor, &QsciScintillaBase::SCN_CHARADDED, this, &TMainChildForm::onCharAdded);
    actUpdate();
}

TMainChildForm::~TMainChildForm()
{
    // Without this the list would keep a dangling pointer, which the next "save as" of another
    // document would follow.
    liveDocuments().removeAll(this);
}

QString TMainChildForm::location() const
{
    // A document without a file answers with its default name, so callers must not take the result
    // for an existing path.
    return m_file.isEmpty() ? m_defaultName : m_file;
}

bool TMainChildForm::isFtp() const
{
    return isRemoteLocation(m_file);
}

QString TMainChildForm::fileName() const
{
    if (m_file.isEmpty())
        return m_defaultName;
    // With no slash lastIndexOf() gives -1, so mid(0) returns the whole string; "/www/a.html"
    // gives "a.html".
    return m_file.mid(m_file.lastIndexOf(QLatin1Char('/')) + 1);
}

void TMainChildForm::setDefaultName(const QString &name)
{
    m_defaultName = name;
    emit titleChanged();
}

void TMainChildForm::setFileLocation(const QString &location)
{
    // The old location is read before m_file changes, and recordFileAge() runs after, since it
    // looks at the new file. For a document that had no file, listeners receive the default name
    // as the old location.
    const QString old = this->location();
    m_file = location;
    recordFileAge();
    emit titleChanged();
    if (old != location)
        emit locationChanged(old, location);
}

// Sets the format without marking the document modified. changeFormat() is the way for a change
// that still has to reach the file.
void TMainChildForm::setFormat(const TextFormat &format)
{
    m_format = format;
    emit statusChanged();
}

void TMainChildForm::changeFormat(const TextFormat &format)
{
    if (format == m_format)
        return;
    setFormat(format);
    // The text is the same but the file would not be: closing must ask, saving must write.
    const bool was = isModified();
    m_formatChanged = true;
    ++m_generation; // a save that started before the change did not write it
    if (!was) {
        emit modifiedChanged();
        emit titleChanged();
    }
}

bool TMainChildForm::isModified() const
{
    // The editor knows only about text edits; a changed format is tracked separately, since it
    // leaves the text as it was.
    return m_editor->isModified() || m_formatChanged;
}

void TMainChildForm::setModified(bool modified)
{
    // Scintilla can only be told that the text is saved; "modified" comes from edits.
    const bool was = isModified();
    if (!modified)
        m_formatChanged = false;
    m_editor->setModified(modified);
    // When only the format had changed, the editor's own state does not move and it reports
    // nothing, so the change is announced from here.
    if (was != isModified()) {
        emit modifiedChanged();
        emit titleChanged();
    }
}

void TMainChildForm::setHighlighter(HighlighterKind kind)
{
    // The same kind is accepted again when its lexer is still missing, so that the lexer gets
    // created. For None a missing lexer is no reason to go on.
    if (kind == m_highlighterKind && (m_lexer || kind == HighlighterKind::None))
        return;
    m_highlighterKind = kind;
    // The old lexer is deleted only after the editor has the new one, so the editor does not point
    // at a deleted object in between.
    QsciLexer *old = m_lexer;
    m_lexer = createHighlighter(kind, this);
    m_editor->setLexer(m_lexer);
    delete old;
    actUpdate();
    emit statusChanged();
}

void TMainChildForm::chooseHighlighterByName()
{
    setHighlighter(chooseHighlighter(location(), m_settings->fileTypes));
}

void TMainChildForm::loadFromBytes(const QByteArray &bytes)
{
    // While this is set, onCharAdded() leaves line breaks alone, so loaded text is not indented as
    // if it were typed.
    m_loading = true;
    const DecodedText decoded = decodeFileBytes(bytes, m_settings->encoding);
    m_format = decoded.format;
    // Wrapping lays out every line of the text at once; above the threshold that costs
    // seconds, so such a file is shown unwrapped (before the text arrives) and says so.
    m_largeFile = bytes.size() > kLargeFileBytes;
    if (m_largeFile)
        m_editor->setWrapMode(QsciScintilla::WrapNone);
    m_editor->setText(decoded.text);
    // Without this, undo could go back past the load to the previous text. setModified(false)
    // follows because setText() counts as an edit; it also clears a pending format change.
    m_editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    setModified(false);
    recordFileAge();
    m_loading = false;
    emit statusChanged();
}

// More than a getter: when the timestamp or trim setting alters the text, the result is put back
// into the editor, which raises m_generation. A caller that wants to compare generations must read
// the counter after this call.
QByteArray TMainChildForm::writeToBytes(bool *lossless)
{
    const QString text = normalizeLineBreaks(m_editor->text());
    bool changed = false;
    const QString out = prepareTextForSave(
        text, {m_settings->updateTimestamp, m_settings->trim, QDateTime::currentDateTime()},
        &changed);
    if (changed) {
        // The rewritten lines go back into the editor as one undo step, caret kept.
        int line = 0, col = 0;
        m_editor->getCursorPosition(&line, &col);
        m_editor->beginUndoAction();
        m_editor->selectAll();
        m_editor->replaceSelectedText(out);
        m_editor->endUndoAction();
        m_editor->setCursorPosition(line, col);
    }
    return encodeFileText(out, m_format, m_settings->encoding.detect, m_settings->encoding.codePage,
                          lossless);
}

// True means that a save was started, not that it succeeded; the outcome comes with saveFinished.
// A local file that has vanished or is read-only leads to "save as".
bool TMainChildForm::actSave()
{
    if (!hasFile())
        return actSaveAs();
    // QFileInfo sees only the local file system, so these checks are skipped for a remote file and
    // its errors surface in finishSave().
    if (!isFtp()) {
        const QFileInfo info(m_file);
        if (!info.exists())
            return actSaveAs();
        if (!info.isWritable()) {
            DocumentPrompts::error(
                this, QStringLiteral("The file") + QLatin1Char(' ') + m_file + QLatin1Char(' ')
                          + QStringLiteral("could not be saved.")
                          + QStringLiteral("\r\n\r\nMost likely, it is because the file is "
                                           "marked as read-only."));
            return actSaveAs();
        }
    }
    return startSave(m_file, false);
}

bool TMainChildForm::actSaveAs()
{
    const QString folder = m_settings->fileDialogFolder(m_file, hasFile() && !isFtp());
    const SaveDialogChoice choice = saveDialogChoice(m_highlighterKind, m_defaultExtension);
    QStringList filters;
    for (const DialogFilter &f : dialogFilters(m_settings->fileTypes))
        filters << f.text;
    QString path = DocumentPrompts::saveFileName(this, folder, fileName(), filters,
                                                 choice.entry, choice.suffix);
    if (path.isEmpty())
        return false;
    // Normalized first, so that the comparison with the other documents and the later location use
    // the same form.
    path = normalizeLocation(path);
    for (TMainChildForm *other : std::as_const(liveDocuments())) {
        // The document's own location is allowed, so "save as" onto its current file works.
        // Another document's location is refused, since two documents would then overwrite each
        // other's file.
        if (other != this && sameLocation(other->location(), path)) {
            DocumentPrompts::error(
                this, QStringLiteral("The file %1 could not be saved.\r\n\r\nThe file %2 is "
                                     "already in use.")
                          .arg(location(), path));
            return false;
        }
    }
    const QFileInfo target(path);
    if (target.exists() && !target.isWritable()) {
        DocumentPrompts::error(this, QStringLiteral("The target file is marked as read-only."));
        return false;
    }
    return startSave(path, true);
}

bool TMainChildForm::startSave(const QString &target, bool saveAs)
{
    bool lossless = true;
    const QByteArray bytes = writeToBytes(&lossless);
    if (!lossless) {
        // Writing substitutes would silently change the user's text on disk.
        const auto answer = DocumentPrompts::ask(
            this, QMessageBox::Warning,
            QStringLiteral("The text contains characters that the document's encoding (%1) "
                           "cannot represent; they would be written as substitutes.\r\n\r\n"
                           "Save anyway?")
                .arg(encodingName(m_format.encoding)),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return false;
    }
    // Raised before the save is handed over, so the count is right even if the result comes back
    // at once.
    ++m_pendingSaves;
    // Taken after writeToBytes(), which may itself raise the counter. If it is 7 here and one key
    // is typed before the save ends, finishSave() finds 8 and leaves the document modified.
    const quint64 generation = m_generation;
    DocumentFileAccess::instance()->save(
        target, bytes, this, [this, target, saveAs, generation](bool ok, const QString &error) {
            finishSave(ok, error, target, saveAs, generation);
        });
    emit statusChanged();
    return true;
}

// Runs once for each started save. The count goes down first because the test below needs zero:
// with two saves overlapping, only the last to finish may clear the modified state.
void TMainChildForm::finishSave(bool ok, const QString &error, const QString &target,
                                bool saveAs, quint64 generation)
{
    --m_pendingSaves;
    m_lastSaveOk = ok;
    if (ok) {
        if (saveAs) {
            // The location is set first, since the highlighter is chosen from it.
            setFileLocation(target);
            chooseHighlighterByName();
        } else {
            // Notes the time of the document's own write; otherwise checkForOutsideChange() would
            // take it for another program's change.
            recordFileAge();
        }
        // Text typed while the save ran is not on disk: it stays modified.
        if (m_pendingSaves == 0 && generation == m_generation)
            setModified(false);
    } else {
        QString text = error;
        const QFileInfo info(target);
        if (!isRemoteLocation(target) && info.exists() && !info.isWritable())
            text += QStringLiteral("\r\nThe file is read-only!");
        DocumentPrompts::error(this, text);
    }
    emit statusChanged();
    emit titleChanged();
    // Sent last, when the location and the modified state are settled, because saveAndWait() wakes
    // up on it and reads that state.
    emit saveFinished(ok);
}

// Runs a local event loop until no save is pending, so the user can still type meanwhile. Saves
// begun earlier are waited for as well, and one failure among them makes the result false.
bool TMainChildForm::saveAndWait()
{
    bool allOk = true;
    QEventLoop loop;
    // Connected before the save starts, so that no result is missed.
    const auto connection = connect(this, &TMainChildForm::saveFinished, &loop,
                                     [&](bool ok) {
                                         allOk = allOk && ok;
                                         loop.quit();
                                     });
    const bool started = actSave();
    // quit() ends just one round of the loop; the count decides whether to wait again. If the save
    // has already finished, the loop is not entered.
    while (started && m_pendingSaves > 0)
        loop.exec();
    disconnect(connection);
    // Text typed during the wait leaves the document modified, so the result is false and
    // closeRequest() keeps it open.
    return started && allOk && !isModified();
}

void TMainChildForm::actCheckChanges()
{
    emit modifiedChanged();
    emit titleChanged();
    emit statusChanged();
}

void TMainChildForm::actUpdate()
{
    // A document without syntax still marks the addresses in its text.
    if (!m_lexer && m_highlighterKind == HighlighterKind::None) {
        m_lexer = createAddressHighlighter(this);
        m_editor->setLexer(m_lexer);
    }
    applyEditorSettings(m_editor, m_lexer, *m_settings);
    // The settings just applied may have switched wrapping on again, so it is turned off
    // afterwards for a large file.
    if (m_largeFile)
        m_editor->setWrapMode(QsciScintilla::WrapNone);
    applyTypingSettings();
    emit titleChanged();
}

// Returns before the data is there; loadFinished tells the result. On failure the present text
// stays and the user sees the error.
void TMainChildForm::reload()
{
    if (!hasFile())
        return;
    DocumentFileAccess::instance()->load(
        m_file, this, [this](bool ok, const QByteArray &data, const QString &error) {
            if (ok)
                loadFromBytes(data);
            else
                DocumentPrompts::error(this, error);
            emit loadFinished(ok);
        });
}

void TMainChildForm::recordFileAge()
{
    // New and remote documents get an invalid time, as there is no local file to compare with.
    m_fileAge = (hasFile() && !isFtp()) ? QFileInfo(m_file).lastModified() : QDateTime();
}

void TMainChildForm::checkForOutsideChange()
{
    // The question below lets events through, so this method can be called again while it is open;
    // m_checking stops a second question.
    if (m_checking || !hasFile() || isFtp())
        return;
    const QFileInfo info(m_file);
    if (!info.exists())
        return;
    const QDateTime stamp = info.lastModified();
    // Any difference counts, not just a later time, so a file replaced by an older copy is noticed
    // too.
    if (stamp == m_fileAge)
        return;
    m_checking = true;
    // Recorded before asking, so one outside change is reported once whatever the answer.
    m_fileAge = stamp;
    emit activateRequested();
    const auto answer = DocumentPrompts::ask(
        this, QMessageBox::Question,
        QStringLiteral("The file") + QLatin1Char(' ') + m_file
            + QStringLiteral("\r\nhas been modified by another program, do you want to reload "
                             "this file? - You might lose your own changes... continue?"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        reload();
    m_checking = false;
}

// True means that the document may close. No gives up the changes, Cancel keeps the document open.
bool TMainChildForm::closeRequest()
{
    if (!isModified())
        return true;
    emit activateRequested();
    const auto answer = DocumentPrompts::ask(
        this, QMessageBox::Question,
        location() + QStringLiteral("\n\nThe file contains changes that have not been saved."
                                    "\nDo you want to save the changes?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::No)
        return true;
    if (answer == QMessageBox::Yes)
        return saveAndWait(); // a failed or cancelled save keeps the document open
    return false;
}

QString TMainChildForm::positionText() const
{
    int line = 0, col = 0;
    m_editor->getCursorPosition(&line, &col);
    return QString::asprintf("      Ln %6d : Col %3d", line + 1, col + 1);
}

QString TMainChildForm::tokenText() const
{
    if (!m_lexer)
        return QString();
    const long pos = m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    // Past the last character of a line nothing is under the caret (the line break carries
    // whatever style the lexer left there).
    const long line = m_editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, pos);
    if (pos >= m_editor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line))
        return QString();
    const int style = int(m_editor->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, pos));
    QString name = m_lexer->description(style);
    // The first four characters of such a description are replaced according to the HTML version:
    // "ML: Tag" becomes "HTML: Tag" below version 3 and "XHTML: Tag" from 3 on.
    if (name.startsWith(QLatin1String("ML: ")))
        name.replace(0, 4, m_settings->htmlVersion < 3 ? QStringLiteral("HTML: ")
                                                       : QStringLiteral("XHTML: "));
    return name;
}

bool TMainChildForm::wrapSuppressed() const
{
    // A large file counts only if the user asked for wrapping; otherwise nothing is being held
    // back.
    return m_largeFile && m_settings->wordWrap;
}

QString TMainChildForm::tabCaption() const
{
    // The file name always shows whole; a long path gives up the middle of its folders.
    constexpr int kMaxCaption = 48;
    QString text = m_settings->showFullPath ? elideLocation(location(), kMaxCaption)
                                            : fileName();
    // Added after shortening, so a caption can be two characters longer than the limit given to
    // elideLocation().
    if (isModified())
        text += QStringLiteral(" *");
    return text;
}

QString TMainChildForm::title() const
{
    QString text = m_settings->showFullPath ? location() : fileName();
    if (isModified())
        text += QStringLiteral(" *");
    return text;
}

void TMainChildForm::insertAroundSelection(const QString &before, const QString &after)
{
    m_editor->beginUndoAction();
    if (m_editor->hasSelectedText()) {
        int l0, c0, l1, c1;
        m_editor->getSelection(&l0, &c0, &l1, &c1);
        const QString selected = m_editor->selectedText();
        m_editor->replaceSelectedText(before + selected + after);
        // Keep the original text selected, shifted by the before text.
        const long end = m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        const long selEnd = end - long(after.toUtf8().size());
        const long selStart = selEnd - long(selected.toUtf8().size());
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, selStart, selEnd);
    } else {
        // insert() leaves the caret where it was, so it is moved between the two parts: from 10 to
        // 13 for a 3-byte `before`.
        const long pos = m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        m_editor->insert(before + after);
        const long caret = pos + long(before.toUtf8().size());
        m_editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, caret);
    }
    m_editor->endUndoAction();
    m_editor->setFocus();
}

void TMainChildForm::onCharAdded(int ch)
{
    if (ch != '\n' || m_loading)
        return;
    int line = 0, col = 0;
    m_editor->getCursorPosition(&line, &col);
    if (line == 0)
        return;
    const QString above = withoutLineEnd(m_editor->text(line - 1));
    QString trimmedAbove = above;
    // Blanks behind the brace are ignored, so a line ending in "{  " still opens a block.
    while (!trimmedAbove.isEmpty() && trimmedAbove.back().isSpace())
        trimmedAbove.chop(1);
    if (!trimmedAbove.endsWith(QLatin1Char('{')))
        return;
    // After "{" the new line is indented one step deeper; a "}" right behind the caret moves
    // to a line of its own at the outer indent.
    const QString indent = leadingWhitespace(above);
    const QString step = m_settings->tabsToSpaces ? QString(m_settings->tabWidth, u' ')
                                                  : QStringLiteral("\t");
    const QString current = withoutLineEnd(m_editor->text(line));
    // The new line may already carry an automatic indent. It is cut off here so that it is not
    // added twice.
    const QString rest = current.mid(leadingWhitespace(current).size());
    // Example with four spaces per step: below "  if (x) {" and with "}" behind the caret, the
    // line becomes six spaces, a line break and "  }", and the caret goes to column 6.
    QString replacement = indent + step;
    const bool braceBehind = rest.startsWith(QLatin1Char('}'));
    const long lineStart = m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                                   long(line));
    const long restAt = lineStart + long(leadingWhitespace(current).toUtf8().size());
    // Asked before the text is replaced, because the mark belongs to the old brace and is lost
    // with it.
    const bool autoBrace = braceBehind && isAutoCloser(restAt, u'}');
    if (braceBehind)
        replacement += QLatin1Char('\n') + indent + rest;
    else
        replacement += rest;
    m_editor->beginUndoAction();
    m_editor->setSelection(line, 0, line, int(current.size()));
    m_editor->replaceSelectedText(replacement);
    m_editor->endUndoAction();
    m_editor->setCursorPosition(line, int((indent + step).size()));
    if (autoBrace) {
        // The brace was re-inserted on its own line; it is still the auto-inserted one.
        const QString before = indent + step + QLatin1Char('\n') + indent;
        // lineStart is still valid, as nothing before this line changed. In the example above the
        // brace is at 6 + 1 + 2 = 9 bytes from it.
        const long braceAt = lineStart + long(before.toUtf8().size());
        markAutoCloser(braceAt, 1);
    }
}

bool TMainChildForm::eventFilter(QObject *watched, QEvent *event)
{
    // While m_forwardingKey is set, key presses go past this handler to the editor.
    if (watched == m_editor && event->type() == QEvent::KeyPress && !m_forwardingKey)
        return handleTypedKey(static_cast<QKeyEvent *>(event));
    if (watched == m_editor->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // The editor has not seen the click yet, so the caret is still at the old place when
            // the correction runs.
            if (m_autoCorrector.settings().onMouseDown)
                applyAutoCorrect(true);
            if (handleCtrlClick(mouse))
                return true;
        } else if (event->type() == QEvent::ContextMenu) {
            auto *request = static_cast<QContextMenuEvent *>(event);
            // The menu belongs to this method and is deleted after use. Returning true keeps the
            // editor from showing its own menu as well.
            QMenu *menu = createContextMenu();
            menu->exec(request->globalPos());
            delete menu;
            return true;
        }
        if (acceptFileDrag(event))
            return true;
        QStringList paths;
        if (takeFileDrop(event, &paths)) {
            dropFiles(paths, static_cast<QDropEvent *>(event)->position().toPoint());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Pictures become image tags at the drop point; the remaining files are passed on together in one
// signal.
void TMainChildForm::dropFiles(const QStringList &paths, const QPoint &at)
{
    const long pos = m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT,
                                             at.x(), at.y());
    m_editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, pos);
    QStringList others;
    long insertAt = pos;
    for (const QString &path : paths) {
        if (isPicture(path)) {
            const QByteArray tag = imageTag(path).toUtf8();
            m_editor->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, insertAt,
                                    tag.constData());
            // Moves on by the tag's size in bytes, which keeps the pictures in their given order.
            // Two tags of 30 and 40 bytes dropped at 100 go to 100 and 130, and the caret ends at
            // 170.
            insertAt += tag.size();
        } else {
            others << path;
        }
    }
    m_editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, insertAt);
    if (!others.isEmpty())
        emit filesDropped(others);
}

QString TMainChildForm::imageTag(const QString &path) const
{
    QString source;
    // A local document refers to the picture relative to its own folder: from "/site/a/page.html",
    // "/site/img/x.png" becomes "../img/x.png". Without a local file there is no such base, so
    // only the file name is used.
    if (hasFile() && !isFtp())
        source = QFileInfo(m_file).absoluteDir().relativeFilePath(path);
    else
        source = QFileInfo(path).fileName();
    source.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString tag = QStringLiteral("<img src=\"") + source.toHtmlEscaped() + QLatin1Char('"');
    const QSize size = QImageReader(path).size();
    // The size is invalid if Qt cannot read it from the file; the tag then goes without width and
    // height.
    if (size.isValid())
        tag += QStringLiteral(" width=\"%1\" height=\"%2\"").arg(size.width()).arg(size.height());
    // From version 3 on the tag closes itself, as XHTML requires of empty elements.
    tag += m_settings->htmlVersion >= 3 ? QStringLiteral(" />") : QStringLiteral(">");
    return tag;
}

} // namespace tessellon
