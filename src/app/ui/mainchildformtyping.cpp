// The document window's part of the typing aids, auto-correct, web search and Ctrl+click:
// it gathers what the editor knows around the caret, asks TypingAids / AutoCorrector, and
// carries out the answer on the editor.
#include "app/autocorrectlists.h"
#include "app/documenttemplates.h"
#include "app/ui/mainchildform.h"
#include "app/ui/weblexeradapter.h"

#include <Qsci/qsciscintilla.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace tessellon {

namespace {

using B = QsciScintillaBase;

// How far around the caret the typing aids look (bracket balance, tags over several lines).
constexpr long kContextWindow = 64 * 1024;

// The escaped search text is joined to this address by webSearchUrl(), the same way as for the
// addresses that come from the settings.
const QString kPhpNetSearch = QStringLiteral("https://www.php.net/search.php?pattern=");

// A function-local static, so the opener is shared by all document windows and is built on first
// use. It starts empty, and webSearch() then falls back to the desktop's browser.
TMainChildForm::UrlOpener &urlOpener()
{
    static TMainChildForm::UrlOpener opener;
    return opener;
}

// Takes the int that SCI_GETCHARAT gives for one byte. In UTF-8 no byte of a multi-byte character
// equals CR or LF, so scans may test byte by byte.
bool isLineBreak(int c)
{
    return c == '\n' || c == '\r';
}

} // namespace

// Replaces the opener for every document window. An empty function restores opening through
// QDesktopServices.
void TMainChildForm::setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

void TMainChildForm::applyTypingSettings()
{
    const DocumentSettings &s = *m_settings;
    TypingAidSettings t;
    t.phpDocAutoInsert = s.phpDocAutoInsert;
    t.autoCloseTags = s.autoCloseTags;
    t.autoCloseBrackets = s.autoCloseBracket;
    // The array positions are fixed: 0 is the brace, 1 the parenthesis, 2 the square bracket, 3
    // the double quote and 4 the single quote.
    t.closeBrace = s.autoCloseBrackets[0];
    t.closeParen = s.autoCloseBrackets[1];
    t.closeBracket = s.autoCloseBrackets[2];
    t.closeDoubleQuote = s.autoCloseBrackets[3];
    t.closeSingleQuote = s.autoCloseBrackets[4];
    m_typingAids.setSettings(t);

    // The braced list fills the settings by position, so the order here has to follow the order in
    // which the corrector declares them.
    m_autoCorrector.setSettings({s.autoCorrectEnabled, s.autoCorrectMaintainCase,
                                 s.autoCorrectIgnoreCase, s.autoCorrectOnMouseDown});
    // Re-read on every update: Options writes the file when the list was edited.
    QList<AutoCorrectEntry> entries;
    loadAutoCorrect(autoCorrectFilePath(), &entries);
    m_autoCorrector.setEntries(entries);
}

// Builds the snapshot that the typing aids decide on. Positions are byte offsets in the document,
// while the texts handed over are QStrings. With a lexer other than the web one it returns early,
// leaving `styled` false and the token fields at their defaults.
CaretContext TMainChildForm::caretContext() const
{
    CaretContext c;
    c.highlighter = m_highlighterKind;
    const long caret = m_editor->SendScintilla(B::SCI_GETCURRENTPOS);
    const long length = m_editor->SendScintilla(B::SCI_GETLENGTH);
    // Windows start and end at line boundaries, which never split a character.
    const long firstLine = m_editor->SendScintilla(B::SCI_LINEFROMPOSITION,
                                                   std::max(0L, caret - kContextWindow));
    // With the caret at byte 100000, the line holding byte 34464 (100000 - 65536) is looked up and
    // the window starts at that line's first byte. The window can therefore be longer than
    // kContextWindow, by part of a line at either end.
    const long from = m_editor->SendScintilla(B::SCI_POSITIONFROMLINE, firstLine);
    const long lastLine = m_editor->SendScintilla(B::SCI_LINEFROMPOSITION,
                                                  std::min(length, caret + kContextWindow));
    const long to = m_editor->SendScintilla(B::SCI_GETLINEENDPOSITION, lastLine);
    c.before = m_editor->text(int(from), int(caret));
    c.after = m_editor->text(int(caret), int(to));

    c.styled = qobject_cast<WebLexerAdapter *>(m_lexer) != nullptr;
    if (!c.styled)
        return c;
    // Style what typing may not have painted yet, up to the end of the caret line.
    const long lineEnd = m_editor->SendScintilla(
        B::SCI_GETLINEENDPOSITION, m_editor->SendScintilla(B::SCI_LINEFROMPOSITION, caret));
    const long styledTo = m_editor->SendScintilla(B::SCI_GETENDSTYLED);
    // If the caret's line ends at 500 and styling has reached 480, bytes 480 to 501 are styled
    // now. Without this the style reads below could return values from before the last keystroke.
    // The length limit covers a last line that has no line break.
    if (styledTo <= lineEnd)
        m_editor->SendScintilla(B::SCI_COLOURISE, styledTo, std::min(length, lineEnd + 1));
    auto styleAt = [&](long pos) { return int(m_editor->SendScintilla(B::SCI_GETSTYLEAT, pos)); };
    auto charAt = [&](long pos) { return int(m_editor->SendScintilla(B::SCI_GETCHARAT, pos)); };
    // At the end of the document there is no character to read, so kindAt keeps its default.
    if (caret < length)
        c.kindAt = WebLexerAdapter::kindForStyle(styleAt(caret));
    // The nearest character before the caret that is not a line break, and its token's run.
    long last = caret - 1;
    // On an empty line this walks back over the line breaks to the last character of an earlier
    // line, so the aids still learn what the caret follows.
    while (last >= from && isLineBreak(charAt(last)))
        --last;
    if (last < from)
        return c;
    const int style = styleAt(last);
    c.kindBefore = WebLexerAdapter::kindForStyle(style);
    long start = last;
    // Grows the run to the left while the style number stays the same. It stops at a line break,
    // so a token over several lines yields its last line's part, and at `from`, so it stays inside
    // the window.
    while (start > from && styleAt(start - 1) == style && !isLineBreak(charAt(start - 1)))
        --start;
    c.tokenBefore = m_editor->text(int(start), int(last + 1));
    return c;
}

// Lets the editor handle the key in its normal way. sendEvent() returns after the key has been
// handled, so m_forwardingKey is true for just that time and marks the key as one that is already
// being dealt with.
void TMainChildForm::forwardKey(QKeyEvent *key)
{
    m_forwardingKey = true;
    QCoreApplication::sendEvent(m_editor, key);
    m_forwardingKey = false;
}

// The text goes in behind the caret, and the caret ends where it was: with the caret after "(" and
// ")" as the text, the user goes on typing between the two.
void TMainChildForm::insertAfterCaret(const QString &text, bool autoCloser)
{
    // Its own undo step: undo takes back the inserted text and leaves what was typed.
    const long caret = m_editor->SendScintilla(B::SCI_GETCURRENTPOS);
    const QByteArray bytes = text.toUtf8();
    m_editor->beginUndoAction();
    m_editor->SendScintilla(B::SCI_INSERTTEXT, caret, bytes.constData());
    m_editor->endUndoAction();
    // The mark is measured in UTF-8 bytes, as the editor's indicator ranges are, not in QString
    // characters.
    if (autoCloser)
        markAutoCloser(caret, long(bytes.size()));
    m_editor->SendScintilla(B::SCI_GOTOPOS, caret);
}

// The indicator is the only record of which closers the aids inserted. It is kept by the editor,
// so it moves along with the text when something is typed before it.
void TMainChildForm::markAutoCloser(long pos, long length)
{
    if (m_autoCloserIndicator < 0)
        return;
    m_editor->SendScintilla(B::SCI_SETINDICATORCURRENT, m_autoCloserIndicator);
    m_editor->SendScintilla(B::SCI_INDICATORFILLRANGE, pos, length);
}

// Needs both the expected character and the mark at `pos`, so a closer typed by the user does not
// count. Any position outside the document gives false, which lets callers pass the caret at the
// end of the text.
bool TMainChildForm::isAutoCloser(long pos, QChar ch) const
{
    if (m_autoCloserIndicator < 0 || pos < 0
        || pos >= m_editor->SendScintilla(B::SCI_GETLENGTH))
        return false;
    return m_editor->SendScintilla(B::SCI_GETCHARAT, pos) == ch.unicode()
        && m_editor->SendScintilla(B::SCI_INDICATORVALUEAT, m_autoCloserIndicator, pos) != 0;
}

bool TMainChildForm::stepOverAutoCloser(QChar ch)
{
    // The user typed the closer the aids put there: take it as typed instead of doubling it.
    const long caret = m_editor->SendScintilla(B::SCI_GETCURRENTPOS);
    if (!isAutoCloser(caret, ch))
        return false;
    m_editor->SendScintilla(B::SCI_SETINDICATORCURRENT, m_autoCloserIndicator);
    // The mark goes once the closer has been accepted. Typing the same character in front of it
    // later then inserts a new one.
    m_editor->SendScintilla(B::SCI_INDICATORCLEARRANGE, caret, 1L);
    m_editor->SendScintilla(B::SCI_GOTOPOS, caret + 1);
    return true;
}

// Handles a "}" typed where only blanks stand before the caret. False means that nothing was
// changed and the key is still to be handled; true means the key is used up.
bool TMainChildForm::closeBraceOnOwnLine(QKeyEvent *key)
{
    const long caret = m_editor->SendScintilla(B::SCI_GETCURRENTPOS);
    const long line = m_editor->SendScintilla(B::SCI_LINEFROMPOSITION, caret);
    const long lineStart = m_editor->SendScintilla(B::SCI_POSITIONFROMLINE, line);
    const long lineEnd = m_editor->SendScintilla(B::SCI_GETLINEENDPOSITION, line);
    auto blank = [this](long from, long to) {
        return m_editor->text(int(from), int(to)).trimmed().isEmpty();
    };
    if (!blank(lineStart, caret))
        return false;

    // The "}" that the aids put on the next line when Enter split "{}" is the one the user
    // means: the blank line goes, and the caret ends behind that brace.
    const long lineCount = m_editor->SendScintilla(B::SCI_GETLINECOUNT);
    if (blank(caret, lineEnd) && line + 1 < lineCount) {
        const long next = m_editor->SendScintilla(B::SCI_POSITIONFROMLINE, line + 1);
        const long brace = m_editor->SendScintilla(B::SCI_GETLINEINDENTPOSITION, line + 1);
        // The mark is required here, so a "}" that the user typed on the next line is left alone
        // and the new one is inserted.
        if (isAutoCloser(brace, u'}')) {
            m_editor->beginUndoAction();
            m_editor->SendScintilla(B::SCI_DELETERANGE, lineStart, next - lineStart);
            m_editor->endUndoAction();
            // Deleting the blank line shifts the brace back by that line's length, line break
            // included. With the line starting at 10, the next at 15 and the brace at 17, five
            // bytes go, the brace is now at 12 and the caret is put at 13.
            const long moved = brace - (next - lineStart);
            m_editor->SendScintilla(B::SCI_SETINDICATORCURRENT, m_autoCloserIndicator);
            m_editor->SendScintilla(B::SCI_INDICATORCLEARRANGE, moved, 1L);
            m_editor->SendScintilla(B::SCI_GOTOPOS, moved + 1);
            return true;
        }
    }

    // Otherwise the brace is typed and its line takes the indentation of the line that opened
    // the block, as one undo step.
    m_editor->beginUndoAction();
    forwardKey(key);
    // The editor leaves the caret behind the typed character, so the brace is one byte before it.
    const long typed = m_editor->SendScintilla(B::SCI_GETCURRENTPOS) - 1;
    // Scintilla pairs only braces of equal style, so the new brace has to be styled before the
    // match is looked for.
    m_editor->SendScintilla(B::SCI_COLOURISE, m_editor->SendScintilla(B::SCI_GETENDSTYLED),
                            typed + 1);
    const long match = m_editor->SendScintilla(B::SCI_BRACEMATCH, typed, 0L);
    // With no matching brace the typed one stays at the indentation it has.
    if (match >= 0) {
        const long openLine = m_editor->SendScintilla(B::SCI_LINEFROMPOSITION, match);
        const long indent = m_editor->SendScintilla(B::SCI_GETLINEINDENTATION, openLine);
        m_editor->SendScintilla(B::SCI_SETLINEINDENTATION, line, indent);
        // Changing the indentation moves the brace, which makes `typed` stale. The brace is the
        // first non-blank character of its line, so the caret position is found again from the
        // indentation.
        m_editor->SendScintilla(B::SCI_GOTOPOS,
                                m_editor->SendScintilla(B::SCI_GETLINEINDENTPOSITION, line) + 1);
    }
    m_editor->endUndoAction();
    return true;
}

// Replaces the text just before the caret if the corrector knows a better one, and tells whether
// it did. With `atWordEndOnly`, a caret that has an ASCII letter, digit or underscore after it is
// still inside a word, and nothing is corrected.
bool TMainChildForm::applyAutoCorrect(bool atWordEndOnly)
{
    if (!m_autoCorrector.settings().enabled || m_autoCorrector.entries().isEmpty()
        || m_editor->hasSelectedText() || m_editor->isReadOnly())
        return false;
    const long caret = m_editor->SendScintilla(B::SCI_GETCURRENTPOS);
    if (atWordEndOnly) {
        const int next = int(m_editor->SendScintilla(B::SCI_GETCHARAT, caret));
        // The range test keeps values outside ASCII, and the 0 read at the end of the document,
        // away from std::isalnum().
        if (next > 0 && next < 0x80 && (std::isalnum(next) || next == '_'))
            return false;
    }
    const long lineStart = m_editor->SendScintilla(
        B::SCI_POSITIONFROMLINE, m_editor->SendScintilla(B::SCI_LINEFROMPOSITION, caret));
    const QString before = m_editor->text(int(lineStart), int(caret));
    const auto correction = m_autoCorrector.correctionFor(before);
    if (!correction)
        return false;
    // The corrector counts QString characters and the editor counts bytes. For a length of 4 and
    // the text "dété" this gives 6, so with the caret at 50 the target is 44 to 50; a replacement
    // of 5 bytes then leaves the caret at 49.
    const long bytes = long(before.right(correction->length).toUtf8().size());
    const QByteArray text = correction->text.toUtf8();
    m_editor->beginUndoAction();
    m_editor->SendScintilla(B::SCI_SETTARGETSTART, caret - bytes);
    m_editor->SendScintilla(B::SCI_SETTARGETEND, caret);
    m_editor->SendScintilla(B::SCI_REPLACETARGET, long(text.size()), text.constData());
    m_editor->endUndoAction();
    m_editor->SendScintilla(B::SCI_GOTOPOS, caret - bytes + long(text.size()));
    return true;
}

// Decides what a key press does before the editor sees it. False leaves the key to the editor;
// true means it has been carried out here, in some branches by forwarding it. Shift is not among
// the refused modifiers, since many brackets and quotes need it.
bool TMainChildForm::handleTypedKey(QKeyEvent *key)
{
    if (m_loading || m_editor->isReadOnly()
        || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    // While a completion list is open, its keys belong to the list.
    if (m_editor->SendScintilla(B::SCI_AUTOCACTIVE))
        return false;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const QString typed = key->text();
    QChar ch;
    if (enter)
        ch = u'\n';
    else if (typed.size() == 1 && (typed[0].isPrint() || typed[0] == u'\t'))
        ch = typed[0];
    else
        return false;

    // The word is corrected before the character that ends it goes in, so the caret still stands
    // right behind the word. The key itself goes on to the steps below, which read the caret
    // position anew.
    if (AutoCorrector::endsWord(ch))
        applyAutoCorrect(false);
    // Only these keys have aids; other keys are not worth gathering the caret's context for.
    static const QString kAided = QStringLiteral("()[]{}\"'>");
    if (m_editor->hasSelectedText() || (!enter && !kAided.contains(ch)))
        return false;

    static const QString kClosers = QStringLiteral(")]}\"'");
    // Closers that the aids inserted are tried first: this needs one marked character at the caret
    // and no context, and it keeps "}" from reaching the own-line rule when the marked brace is
    // right there.
    if (!enter && kClosers.contains(ch) && stepOverAutoCloser(ch))
        return true;
    if (ch == u'}' && closeBraceOnOwnLine(key))
        return true;

    const CaretContext context = caretContext();
    if (enter) {
        if (!m_typingAids.continuesPhpDoc(context))
            return false;
        // Enter and the comment's " * " are one step for undo.
        m_editor->beginUndoAction();
        forwardKey(key);
        int line = 0, col = 0;
        m_editor->getCursorPosition(&line, &col);
        const QString above = m_editor->text(line - 1);
        QString current = m_editor->text(line);
        // The editor returns a line with its line break. It is cut off so that the prefix is
        // chosen from the line's content alone.
        while (current.endsWith(u'\n') || current.endsWith(u'\r'))
            current.chop(1);
        const QString prefix = TypingAids::phpDocPrefix(above, current);
        if (!prefix.isEmpty()) {
            qsizetype indent = 0;
            while (indent < current.size()
                   && (current[indent] == u' ' || current[indent] == u'\t'))
                ++indent;
            // The prefix goes behind the existing indentation even if the caret was left in front
            // of it. With the caret in column 0 and four blanks on the line it is inserted at
            // column 4, and a prefix of three characters puts the caret at column 7.
            const int at = std::max(col, int(indent));
            m_editor->insertAt(prefix, line, at);
            m_editor->setCursorPosition(line, at + int(prefix.size()));
        }
        m_editor->endUndoAction();
        return true;
    }

    const TypingAction action = m_typingAids.charTyped(ch, context);
    switch (action.kind) {
    case TypingAction::Type:
        return false;
    case TypingAction::StepOver: {
        const long caret = m_editor->SendScintilla(B::SCI_GETCURRENTPOS);
        // POSITIONAFTER moves over one whole character, where adding 1 would move over one byte.
        m_editor->SendScintilla(B::SCI_GOTOPOS,
                                m_editor->SendScintilla(B::SCI_POSITIONAFTER, caret));
        return true;
    }
    case TypingAction::TypeThenInsert:
        forwardKey(key);
        // The typed character has to be in the text first, because the insertion goes behind the
        // caret. Only a one-character closer is marked for stepping over; longer text is inserted
        // as plain text.
        insertAfterCaret(action.text, action.text.size() == 1);
        return true;
    }
    return false;
}

// Turns Ctrl+click into a declaration request with the clicked text and its start position. False
// leaves the click to the editor, which includes clicks away from any character and on blank text.
bool TMainChildForm::handleCtrlClick(QMouseEvent *mouse)
{
    if (!m_settings->ctrlClick || mouse->button() != Qt::LeftButton
        || !(mouse->modifiers() & Qt::ControlModifier))
        return false;
    const QPoint at = mouse->position().toPoint();
    const long pos = m_editor->SendScintilla(B::SCI_POSITIONFROMPOINTCLOSE, at.x(), at.y());
    if (pos < 0)
        return false;
    long start = pos, end = pos;
    if (qobject_cast<WebLexerAdapter *>(m_lexer)) {
        // Attribute values and PHP strings are taken whole: they name selectors and files.
        m_editor->SendScintilla(B::SCI_COLOURISE, m_editor->SendScintilla(B::SCI_GETENDSTYLED),
                                pos + 1);
        const int style = int(m_editor->SendScintilla(B::SCI_GETSTYLEAT, pos));
        const WebTokenKind kind = WebLexerAdapter::kindForStyle(style);
        if (kind == WebTokenKind::MLTagKeyValue || kind == WebTokenKind::MLTagKeyValueQuoted
            || kind == WebTokenKind::PhpString) {
            // Compares exact style numbers instead of token kinds, and ends at line breaks, so the
            // text taken is one stretch within a line.
            auto same = [&](long p) {
                const int c = int(m_editor->SendScintilla(B::SCI_GETCHARAT, p));
                return int(m_editor->SendScintilla(B::SCI_GETSTYLEAT, p)) == style
                    && !isLineBreak(c);
            };
            const long length = m_editor->SendScintilla(B::SCI_GETLENGTH);
            while (start > 0 && same(start - 1))
                --start;
            while (end < length && same(end))
                ++end;
        }
    }
    // Still equal when no whole token was taken above: another lexer, or another kind of token.
    // The word around the position is used then.
    if (start == end) {
        start = m_editor->SendScintilla(B::SCI_WORDSTARTPOSITION, pos, 1L);
        end = m_editor->SendScintilla(B::SCI_WORDENDPOSITION, pos, 1L);
    }
    const QString text = m_editor->text(int(start), int(end));
    if (text.trimmed().isEmpty())
        return false;
    m_editor->SendScintilla(B::SCI_GOTOPOS, pos);
    emit declarationRequested(text, int(start));
    return true;
}

// The selection if there is one, otherwise the word touching the caret. Where no word touches it,
// both ends equal the caret and the result is empty.
QString TMainChildForm::searchText() const
{
    if (m_editor->hasSelectedText())
        return m_editor->selectedText();
    const long caret = m_editor->SendScintilla(B::SCI_GETCURRENTPOS);
    const long start = m_editor->SendScintilla(B::SCI_WORDSTARTPOSITION, caret, 1L);
    const long end = m_editor->SendScintilla(B::SCI_WORDENDPOSITION, caret, 1L);
    return m_editor->text(int(start), int(end));
}

void TMainChildForm::webSearch(const QString &queryAddress)
{
    const QUrl url = webSearchUrl(queryAddress, searchText());
    if (urlOpener())
        urlOpener()(url);
    else
        QDesktopServices::openUrl(url);
}

QMenu *TMainChildForm::createContextMenu()
{
    // The editor may give no menu, so an empty one stands in and the search entries are still
    // offered.
    QMenu *menu = m_editor->createStandardContextMenu();
    if (!menu)
        menu = new QMenu;
    menu->addSeparator();
    QMenu *search = menu->addMenu(tr("Web Search"));
    search->setObjectName(QStringLiteral("mnuWebSearch"));
    const DocumentSettings &s = *m_settings;
    const std::pair<QString, QString> engines[] = {
        {tr("Google"), s.searchGoogle},
        {tr("Live Search (Microsoft)"), s.searchLive},
        {tr("Yahoo!"), s.searchYahoo},
        {tr("Altavista"), s.searchAltavista},
        {tr("Wikipedia"), s.searchWikipedia},
        {tr("Koders"), s.searchKoders},
    };
    for (const auto &[name, address] : engines) {
        QAction *action = search->addAction(name);
        // The address is captured by value because `engines` is gone by the time an entry is
        // chosen. With `this` as the context object, the connection ends together with the window.
        connect(action, &QAction::triggered, this, [this, address] { webSearch(address); });
    }
    search->addSeparator();
    QAction *php = search->addAction(tr("PHP (php.net)"));
    connect(php, &QAction::triggered, this, [this] { webSearch(kPhpNetSearch); });
    return menu;
}

} // namespace tessellon
