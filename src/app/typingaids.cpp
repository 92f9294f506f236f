/*
 * Decides what a typed character, the Enter key or the end of a word should add or change, from
 * the text around the caret and its token kinds; the editor carries the answer out. charTyped()
 * first settles whether the caret is in markup: there only ">" acts, by way of closingTag(), and
 * elsewhere the bracket and quote aids apply. Enter goes through continuesPhpDoc() and then
 * phpDocPrefix(). For auto-correct, endsWord() tells when to look and correctionFor() what to
 * replace. Nothing is remembered between calls except settings and entries.
 */
#include "app/typingaids.h"

#include <QSet>

namespace tessellon {

namespace {

using K = WebTokenKind;

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

bool isTagNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':' || c == u'.';
}

bool isMarkupKind(WebTokenKind k)
{
    // Rests on the order of the enum: kinds up to and including MLError count as markup, so moving
    // a kind across that point changes inMarkup().
    return int(k) <= int(K::MLError);
}

bool isStringKind(WebTokenKind k)
{
    return k == K::PhpString || k == K::PhpStringSpecial || k == K::EsString
        || k == K::CssValString || k == K::MLTagKeyValueQuoted;
}

bool isCommentKind(WebTokenKind k)
{
    return k == K::PhpComment || k == K::PhpDocComment || k == K::PhpDocCommentTag
        || k == K::EsComment || k == K::CssComment || k == K::MLComment;
}

// Elements that HTML never closes: a closing tag after them would be wrong.
bool isEmptyHtmlElement(QStringView name)
{
    static const QSet<QString> kEmpty = {
        QStringLiteral("area"),  QStringLiteral("base"),    QStringLiteral("basefont"),
        QStringLiteral("br"),    QStringLiteral("col"),     QStringLiteral("embed"),
        QStringLiteral("frame"), QStringLiteral("hr"),      QStringLiteral("img"),
        QStringLiteral("input"), QStringLiteral("isindex"), QStringLiteral("keygen"),
        QStringLiteral("link"),  QStringLiteral("meta"),    QStringLiteral("param"),
        QStringLiteral("source"), QStringLiteral("track"),  QStringLiteral("wbr"),
    };
    return kEmpty.contains(name.toString().toLower());
}

// Whether the text ends escaped: an odd number of backslashes before its last character.
bool lastCharEscaped(QStringView text)
{
    int slashes = 0;
    // The last character itself is skipped. In "a\" the final quote follows one backslash and is
    // escaped; in "a\\" it follows two and is not.
    for (qsizetype i = text.size() - 2; i >= 0 && text[i] == u'\\'; --i)
        ++slashes;
    return slashes % 2 == 1;
}

// Whether a string or comment token that ends at the caret is still open there.
bool tokenOpenAtEnd(WebTokenKind kind, QStringView token, bool atLineStart)
{
    if (kind == K::PhpStringSpecial)
        return true; // escapes and interpolations only occur inside a string
    if (isStringKind(kind)) {
        const QChar quote = token.isEmpty() ? QChar() : token.front();
        if (quote != u'"' && quote != u'\'' && quote != u'`')
            return true; // a continued line of a string or a heredoc body
        // A lone quote is only the opening one, hence the length test. The token "abc" is closed,
        // while "abc without its end quote, or with that quote escaped, is still open.
        return token.size() < 2 || token.back() != quote || lastCharEscaped(token);
    }
    if (token.startsWith(u"//") || token.startsWith(u"#"))
        return !atLineStart; // a line comment ends with its line
    if (kind == K::MLComment)
        return !token.endsWith(u"-->");
    return !(token.endsWith(u"*/") && !token.endsWith(u"/*/"));
}

// Fallback without token kinds: scans the caret line for quotes and line comments.
bool lineInStringOrComment(QStringView before)
{
    const qsizetype lineStart = before.lastIndexOf(u'\n') + 1;
    const QStringView line = before.mid(lineStart);
    QChar quote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (!quote.isNull()) {
            // A backslash takes the next character with it, so the quote in 'it\'s does not end
            // the string. Since quotes are handled first, "//" inside a string is not taken for a
            // comment.
            if (c == u'\\')
                ++i;
            else if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'/' && i + 1 < line.size() && line[i + 1] == u'/') {
            return true;
        }
    }
    return !quote.isNull();
}

QChar openerOf(QChar closer)
{
    switch (closer.unicode()) {
    case u')': return u'(';
    case u']': return u'[';
    case u'}': return u'{';
    default: return QChar();
    }
}

bool atLineStart(const CaretContext &c)
{
    return c.before.isEmpty() || c.before.back() == u'\n' || c.before.back() == u'\r';
}

} // namespace

bool TypingAids::inMarkup(const CaretContext &c)
{
    switch (c.highlighter) {
    case HighlighterKind::Xml:
        return true; // XML is markup throughout
    case HighlighterKind::Html:
    case HighlighterKind::Intelligent: {
        // Without token kinds an Html document is taken as markup throughout, but an Intelligent
        // one is not, as it may just as well hold PHP at the caret.
        if (!c.styled)
            return c.highlighter == HighlighterKind::Html;
        WebTokenKind k = c.kindBefore;
        // Nothing stands before the caret at the document's start, so the character behind it
        // decides.
        if (c.before.isEmpty())
            k = c.kindAt;
        if (k == K::EndOfLine) // an empty document starts in markup
            return true;
        return isMarkupKind(k);
    }
    default:
        return false;
    }
}

bool TypingAids::inStringOrComment(const CaretContext &c)
{
    if (!c.styled)
        return lineInStringOrComment(c.before);
    const WebTokenKind k = c.kindBefore;
    if (c.before.isEmpty() || !(isStringKind(k) || isCommentKind(k)))
        return false;
    // At a line start the kind on the other side belongs to the next line, so equal kinds prove
    // nothing there and the token's own text has to decide.
    if (c.kindAt == k && !atLineStart(c))
        return true; // the token goes on behind the caret
    return tokenOpenAtEnd(k, c.tokenBefore, atLineStart(c));
}

bool TypingAids::continuesPhpDoc(const CaretContext &c) const
{
    if (!m_settings.phpDocAutoInsert)
        return false;
    if (c.highlighter != HighlighterKind::Php && c.highlighter != HighlighterKind::Intelligent)
        return false;
    if (!c.styled || c.before.isEmpty() || atLineStart(c))
        return false;
    const WebTokenKind k = c.kindBefore;
    if (k != K::PhpComment && k != K::PhpDocComment && k != K::PhpDocCommentTag)
        return false;
    if (c.kindAt == k)
        return true;
    // Line starts were turned away above, hence the false. A "//" comment therefore counts as open
    // too; phpDocPrefix() then adds nothing unless the line above holds a star.
    return tokenOpenAtEnd(k, c.tokenBefore, false);
}

QString TypingAids::phpDocPrefix(QStringView lineAbove, QStringView newLine)
{
    if (newLine.trimmed().startsWith(u"/**"))
        return QString();
    if (lineAbove.contains(u"/**"))
        return QStringLiteral(" * ");
    if (lineAbove.contains(u'*'))
        return QStringLiteral("* ");
    return QString();
}

std::optional<QString> TypingAids::closingTag(QStringView before, bool html)
{
    // In <a href="<?php echo $u ?>" the last "<" is at 9 and opens a finished PHP block, so the
    // search goes on from 8 and finds the tag at 0. An unfinished block is kept and then rejected
    // by its "?".
    qsizetype lt = before.lastIndexOf(u'<');
    // A complete PHP block inside the tag ("<a href="<?php echo $u ?>"") is not the tag.
    while (lt >= 0 && lt + 1 < before.size()
           && (before[lt + 1] == u'?' || before[lt + 1] == u'%')
           && (before.indexOf(u"?>", lt) >= 0 || before.indexOf(u"%>", lt) >= 0)) {
        // The test for 0 matters: lastIndexOf() takes a start of -1 as the end of the text, and
        // the loop would find the same block again.
        lt = lt > 0 ? before.lastIndexOf(u'<', lt - 1) : -1;
    }
    // A "<" right at the caret has no name yet, and front() below needs at least one character.
    if (lt < 0 || lt + 1 >= before.size())
        return std::nullopt;
    const QStringView tag = before.mid(lt + 1);
    // End tags, declarations, processing instructions and PHP blocks take no closing tag.
    if (!tag.front().isLetter() && tag.front() != u'_')
        return std::nullopt;
    // The tag must still be open at the caret, and the caret not inside a quoted value.
    QChar quote;
    qsizetype php = -1;
    for (qsizetype i = 0; i < tag.size(); ++i) {
        const QChar c = tag[i];
        // Looked at before quotes and ">", so neither the arrow in <td <?php echo $o->a ?> nor a
        // quote inside the block is mistaken for part of the tag.
        if (php >= 0) {
            if ((c == u'?' || c == u'%') && i + 1 < tag.size() && tag[i + 1] == u'>') {
                php = -1;
                ++i;
            }
        } else if (c == u'<' && i + 1 < tag.size() && (tag[i + 1] == u'?' || tag[i + 1] == u'%')) {
            php = i;
        } else if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return std::nullopt;
        }
    }
    // Inside a quoted value or a PHP block the typed ">" is content and does not end the tag.
    if (!quote.isNull() || php >= 0)
        return std::nullopt;
    qsizetype n = 0;
    while (n < tag.size() && isTagNameChar(tag[n]))
        ++n;
    const QStringView name = tag.left(n);
    // Trimmed, so a space after the slash does not hide it.
    if (tag.trimmed().endsWith(u'/'))
        return std::nullopt; // "<br/" becomes "<br/>": already closed
    if (html && isEmptyHtmlElement(name))
        return std::nullopt;
    // The name keeps the case it was typed in: <DIV gives </DIV>.
    return QStringLiteral("</") + name.toString() + QLatin1Char('>');
}

bool TypingAids::closerHasPartner(QChar closer, QStringView before, QStringView after)
{
    const QChar opener = openerOf(closer);
    int pendingClosers = 0;
    int openBefore = 0;
    // Walking back from the caret, each closer cancels the next opener met. For "f(a()" the inner
    // pair cancels and openBefore is 1; with ")" after the caret closeAfter is 1 too, so there is
    // no partner and charTyped() steps over. For "f(a(" it is 2 against 1, and the bracket is
    // inserted.
    for (qsizetype i = before.size() - 1; i >= 0; --i) {
        if (before[i] == closer)
            ++pendingClosers;
        else if (before[i] == opener && pendingClosers > 0)
            --pendingClosers;
        else if (before[i] == opener)
            ++openBefore;
    }
    int pendingOpeners = 0;
    int closeAfter = 0;
    for (const QChar c : after) {
        if (c == opener)
            ++pendingOpeners;
        else if (c == closer && pendingOpeners > 0)
            --pendingOpeners;
        else if (c == closer)
            ++closeAfter;
    }
    return openBefore > closeAfter;
}

TypingAction TypingAids::charTyped(QChar ch, const CaretContext &c) const
{
    const bool markupDocument = c.highlighter == HighlighterKind::Html
        || c.highlighter == HighlighterKind::Xml || c.highlighter == HighlighterKind::Intelligent;
    const bool markup = markupDocument && inMarkup(c);
    if (ch == u'>') {
        if (markup && m_settings.autoCloseTags) {
            if (const auto tag = closingTag(c.before, c.highlighter != HighlighterKind::Xml))
                return {TypingAction::TypeThenInsert, *tag};
        }
        return {};
    }
    // The master switch also governs stepping over a closer, not just the insertion of pairs.
    if (markup || !m_settings.autoCloseBrackets)
        return {};
    switch (ch.unicode()) {
    case u')':
    case u']':
    case u'}':
        // Stepping over needs the same closer right behind the caret and no opener still waiting
        // for one; otherwise a bracket the text needs would be swallowed.
        if (c.after.startsWith(ch) && !closerHasPartner(ch, c.before, c.after))
            return {TypingAction::StepOver, QString()};
        return {};
    case u'{':
        return m_settings.closeBrace ? TypingAction{TypingAction::TypeThenInsert, "}"}
                                     : TypingAction{};
    case u'(':
        return m_settings.closeParen ? TypingAction{TypingAction::TypeThenInsert, ")"}
                                     : TypingAction{};
    case u'[':
        return m_settings.closeBracket ? TypingAction{TypingAction::TypeThenInsert, "]"}
                                       : TypingAction{};
    case u'"':
    case u'\'': {
        const bool on = ch == u'"' ? m_settings.closeDoubleQuote : m_settings.closeSingleQuote;
        // Inside an open string the typed quote may be the one that ends it, and in a comment it
        // may be an apostrophe, so no second quote is added.
        if (on && !inStringOrComment(c))
            return {TypingAction::TypeThenInsert, QString(ch)};
        return {};
    }
    default:
        return {};
    }
}

bool AutoCorrector::endsWord(QChar ch)
{
    // The word test has to come first: Unicode counts "_" as punctuation, and without it an
    // underscore would end a word.
    return !isWordChar(ch) && (ch.isSpace() || ch.isPunct() || ch.isSymbol() || ch == u'\n'
                               || ch == u'\r');
}

std::optional<AutoCorrector::Correction> AutoCorrector::correctionFor(QStringView before) const
{
    if (!m_settings.enabled)
        return std::nullopt;
    const Qt::CaseSensitivity cs = m_settings.ignoreCase ? Qt::CaseInsensitive
                                                         : Qt::CaseSensitive;
    const AutoCorrectEntry *best = nullptr;
    for (const AutoCorrectEntry &e : m_entries) {
        const qsizetype n = e.original.size();
        // Only a strictly longer entry replaces the best so far, so of two equally long matches
        // the first in the list wins.
        if (n == 0 || n > before.size() || (best && best->original.size() >= n))
            continue;
        if (before.right(n).compare(e.original, cs) != 0)
            continue;
        // Only whole words: "steh" does not hold the entry "teh".
        if (isWordChar(e.original.front()) && n < before.size()
            && isWordChar(before[before.size() - n - 1]))
            continue;
        best = &e;
    }
    if (!best)
        return std::nullopt;
    const QStringView typed = before.right(best->original.size());
    QString text = best->correction;
    // A word typed just as the entry spells it takes the correction as written. Only a match that
    // differs in case gets here, so with ignoreCase off this step never runs.
    if (m_settings.maintainCase && typed != best->original && !text.isEmpty()) {
        bool anyLetter = false, allUpper = true;
        for (const QChar c : typed) {
            if (c.isLetter()) {
                anyLetter = true;
                allUpper = allUpper && c.isUpper();
            }
        }
        const qsizetype first = [&] {
            for (qsizetype i = 0; i < typed.size(); ++i)
                if (typed[i].isLetter())
                    return i;
            return qsizetype(-1);
        }();
        // "TEH" with the entry teh/the gives "THE". One capital alone counts as capitalised, not
        // as all capitals: with u/you, "U" becomes "You".
        if (anyLetter && allUpper && typed.size() > 1) {
            text = text.toUpper();
        } else if (first >= 0 && typed[first].isUpper()) {
            // Raises the first letter rather than the first character, so leading quotes or digits
            // in the correction do not get in the way.
            for (QChar &c : text) {
                if (c.isLetter()) {
                    c = c.toUpper();
                    break;
                }
            }
        }
    }
    // With the entry php/PHP, a typed "PHP" matches when case is ignored but would be replaced by
    // itself, so no correction is reported.
    if (text == typed)
        return std::nullopt;
    return Correction{int(best->original.size()), text};
}

} // namespace tessellon
