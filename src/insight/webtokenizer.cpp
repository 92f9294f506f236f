/*
 * Cuts a document into lines, stores the lexer's range value at the end of each, and walks the
 * tokens forward from a given position. The value stored for the line above is what lets a walk
 * start in the middle of a document. A successful step moves the lexer and then copies its token
 * into m_info, with the former record kept in m_prev. The position within a line lives in the
 * lexer itself, so nothing else may drive that lexer during a walk.
 */
#include "insight/webtokenizer.h"

#include <algorithm>

namespace tessellon {

// ---- WebLineStore -------------------------------------------------------------------------

QStringList WebLineStore::splitLines(const QString &text)
{
    // "a\r\n\nb" gives "a", "" and "b"; an empty text gives an empty list, not one empty line.
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' || c == u'\r') {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

WebLineStore::WebLineStore(const QString &text, WebLexer &lexer)
{
    setText(text, lexer);
}

void WebLineStore::setText(const QString &text, WebLexer &lexer)
{
    m_lines = splitLines(text);
    m_ranges.assign(size_t(m_lines.size()), 0);
    // One reset before the loop is enough: each later line starts from the state the line before
    // it left in the lexer, so the lines must be lexed in order.
    lexer.resetRange();
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        lexer.setLine(m_lines.at(i), int(i) + 1);
        while (!lexer.eol())
            lexer.next();
        m_ranges[size_t(i)] = lexer.range();
    }
}

void WebLineStore::relexFrom(int index, WebLexer &lexer)
{
    m_ranges.resize(size_t(m_lines.size()), 0);
    for (int i = std::max(0, index); i < m_lines.size(); ++i) {
        // The range stored for the line above is the start state, so it must be up to date before
        // this call.
        if (i == 0)
            lexer.resetRange();
        else
            lexer.setRange(m_ranges[size_t(i - 1)]);
        lexer.setLine(m_lines.at(i), i + 1);
        while (!lexer.eol())
            lexer.next();
        const quint32 r = lexer.range();
        // An equal range below the edited line means the next line would start as it did before,
        // so the values stored further down still hold.
        if (i > index && m_ranges[size_t(i)] == r)
            break;
        m_ranges[size_t(i)] = r;
    }
}

// ---- tokenizer ----------------------------------------------------------------------------

quint8 webCaretRelation(qint32 p, qint32 n, qint32 t, qint32 x, qint32 y)
{
    if (t > y)
        return 0;
    if (t < y)
        return 4;
    // On the caret's line, p = 5 and n = 3 end at 8: x = 4 gives 0, 5 gives 1, 7 gives 2, 8 gives
    // 3 and 9 gives 4.
    if (p > x)
        return 0;
    if (p == x)
        return 1;
    // P + N in 32-bit two's complement: the end-of-line length makes it wrap for P > 0.
    const qint32 end = qint32(quint32(p) + quint32(n));
    if (x < end)
        return 2;
    if (end == x)
        return 3;
    return 4;
}

TSynWebTokenizer::TSynWebTokenizer(const WebLineList &lines, TSynWebPos start,
                                   WebLexer *highlighter)
    : m_lines(lines), m_lexer(highlighter)
{
    m_lineIndex = std::max(0, start.Line - 1);
    if (!m_lexer || m_lineIndex >= m_lines.lineCount()) {
        // An index at or past the line count makes Eof() true, and Eol() and Next() test that
        // before they touch the lexer, which may be null here.
        m_lineIndex = std::max(m_lineIndex, m_lines.lineCount());
        return;
    }
    if (m_lineIndex == 0)
        m_lexer->resetRange();
    else
        m_lexer->setRange(m_lines.lineRange(m_lineIndex - 1));
    startLine();
    const qint32 column = std::max(0, start.Column - 1);
    // Stops at the first token whose end reaches the column, or at the end of the line.
    while (!m_lexer->eol() && m_lexer->tokenStart() + m_lexer->tokenLength() < column)
        Next();
}

ISynWebTokenizerPtr TSynWebTokenizer::Create(const WebLineList &lines, TSynWebPos start,
                                             WebLexer *highlighter)
{
    return std::make_shared<TSynWebTokenizer>(lines, start, highlighter);
}

ISynWebTokenizerPtr TSynWebTokenizer::Create(const WebTokenizerSource &editor, TSynWebPos start)
{
    return Create(editor.webLines(), start, editor.webHighlighter());
}

ISynWebTokenizerPtr TSynWebTokenizer::Create(const WebTokenizerSource &editor, int line)
{
    return Create(editor.webLines(), TSynWebPos{1, line}, editor.webHighlighter());
}

void TSynWebTokenizer::startLine()
{
    m_lineText = m_lines.lineText(m_lineIndex);
    m_lexer->setLine(m_lineText, m_lineIndex + 1);
}

TSynWebPos TSynWebTokenizer::GetCaretPos() const
{
    return TSynWebPos{m_caretX + 1, m_caretY + 1};
}

void TSynWebTokenizer::SetCaretPos(TSynWebPos pos)
{
    // Unsigned subtraction wraps where a signed one could overflow. A record already captured
    // keeps its old CaretRelation.
    m_caretX = qint32(quint32(pos.Column) - 1u);
    m_caretY = qint32(quint32(pos.Line) - 1u);
}

bool TSynWebTokenizer::Eof() const
{
    return m_lineIndex >= m_lines.lineCount();
}

bool TSynWebTokenizer::Eol() const
{
    return Eof() || m_lexer->eol();
}

bool TSynWebTokenizer::Next()
{
    if (Eof())
        return false;
    if (m_lexer->eol()) {
        if (m_lineIndex + 1 >= m_lines.lineCount()) {
            // Past the last line both records stay as they were, so m_info still shows the last
            // token.
            m_lineIndex = m_lines.lineCount();
            return false;
        }
        ++m_lineIndex;
        m_prev = m_info;
        startLine();
        capture();
        return true;
    }
    m_prev = m_info;
    m_lexer->next();
    capture();
    return true;
}

bool TSynWebTokenizer::Skip(WebTokenKindSet kinds)
{
    bool moved = false;
    while (webKindIn(kinds, m_info.Kind)) {
        // A failed Next() leaves m_info.Kind unchanged, so without this exit the loop would never
        // end.
        if (!Next())
            break;
        moved = true;
    }
    return moved;
}

bool TSynWebTokenizer::NextSkip(WebTokenKindSet kinds)
{
    Next();
    Skip(kinds);
    return !Eof();
}

void TSynWebTokenizer::capture()
{
    TSynWebTokenizerInfo &i = m_info;
    i.Kind = m_lexer->tokenKind();
    // A copy, so that the record outlives the line text the lexer points into.
    i.Text = m_lexer->tokenText().toString();
    i.Length = m_lexer->tokenLength() == 0 ? kWebEolTokenLength : m_lexer->tokenLength();
    // Function numbers stay with the lexer (GetHighlighter()->phpKeyword()): callers test
    // PhpKeyword against keyword numbers only.
    i.PhpKeyword = i.Kind == WebTokenKind::PhpKey ? m_lexer->phpKeyword() : -1;
    i.PhpSymbol = i.Kind == WebTokenKind::PhpSymbol ? m_lexer->phpSymbol() : -1;
    i.Column = m_lexer->tokenStart() + 1;
    i.Line = m_lineIndex + 1;
    i.CaretRelation = webCaretRelation(m_lexer->tokenStart(), i.Length, m_lineIndex, m_caretX,
                                       m_caretY);
}

} // namespace tessellon
