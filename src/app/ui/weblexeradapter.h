#pragma once

#include "app/filetypes.h"
#include "insight/weblexer.h"

#include <Qsci/qscilexercustom.h>

#include <QColor>
#include <QFont>

namespace tessellon {

// Drives QScintilla's styling with our own web lexer (PHP, HTML, CSS, JavaScript and their
// mixtures). Token kinds become style numbers around Scintilla's reserved styles 32-39. The
// lexer's range value at the end of every line is kept in Scintilla's per-line state, so an edit
// re-lexes from the changed line only until the end-of-line state matches the stored one again.
class WebLexerAdapter : public QsciLexerCustom
{
    Q_OBJECT
public:
    explicit WebLexerAdapter(HighlighterKind kind, QObject *parent = nullptr);

    static int styleForKind(WebTokenKind kind);
    static WebTokenKind kindForStyle(int style, bool *ok = nullptr);

    HighlighterKind kind() const { return m_kind; }
    void setLexerOptions(const WebLexerOptions &options);
    const WebLexerOptions &lexerOptions() const { return m_lexer.options(); }

    const char *language() const override;
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QColor defaultPaper(int style) const override;
    QFont defaultFont(int style) const override;
    int styleBitsNeeded() const override { return 8; }
    void setEditor(QsciScintilla *editor) override;
    void styleText(int start, int end) override;

    // Lines lexed since construction; lets tests see how far a keystroke re-lexed.
    qint64 linesLexed() const { return m_linesLexed; }

private:
    void onModified(int position, int modificationType, int length, int linesAdded);
    void invalidateAll();
    long send(unsigned msg, unsigned long w = 0, long l = 0) const;

    HighlighterKind m_kind;
    WebLexer m_lexer;
    int m_dirtyLine = -1; // last line touched by edits since the last styling pass
    int m_validUpTo = 0;  // lines before this one hold a trusted end-of-line range
    qint64 m_linesLexed = 0;
    QByteArray m_styles;  // reused styling buffer
    QList<int> m_offsets; // UTF-16 index -> byte offset for lines with non-ASCII text
};

} // namespace tessellon
