#pragma once

#include "beautifier/codeformatoptions.h"
#include "insight/weblexer.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tessellon {

enum TCodeFormatCallbackType { cfctShow, cfctProgress, cfctHide };
using TCodeFormatCallback =
    std::function<void(TCodeFormatCallbackType type, qint64 progress, qint64 max)>;

// The PHP beautifier. Text outside PHP blocks is copied unchanged; each PHP block is rewritten
// token by token with new indentation, line breaks and spacing chosen by the options.
//
// It never changes what the code does: after formatting it lexes its own output and compares
// the token stream with the input's (whitespace aside; comments without whitespace and "*";
// keywords without case when they were lower-cased; strings, heredocs and inline markup byte
// for byte). Any difference, and any construct the lexer does not know (newer operators such
// as "??" that it would split), makes formatting fail and return the input unchanged.
// A plain class: create one per thread.
class TSynWebCodeFormat
{
public:
    TSynWebCodeFormat();

    const TCodeFormatOptions &Options() const { return m_options; }
    void setOptions(const TCodeFormatOptions &options) { m_options = options; }

    // Lexer options (HTML/PHP versions, tags); the defaults fit most files. The engine's
    // spacing rules know the PHP 4/5 token vocabulary only, so the PHP 8 level is lexed as
    // PHP 5 (which keeps refusing the newer operators rather than spacing them apart).
    const WebLexerOptions &lexerOptions() const { return m_lexerOptions; }
    void setLexerOptions(const WebLexerOptions &options)
    {
        m_lexerOptions = options;
        m_lexerOptions.phpVersion = options.phpVersion == 4 ? 4 : 5;
    }

    int ProgressUpdateTime = 500; // ms between progress reports
    TCodeFormatCallback OnProgress;

    // Formats `lines` (without line breaks) and returns the text joined with `lineBreak`.
    // On failure `text` is the input joined unchanged, `error` says why, and false returns.
    bool Format(const QStringList &lines, QString *text, QString *error = nullptr,
                const QString &lineBreak = QStringLiteral("\r\n"));

    // Convenience: splits `input` on any line break and keeps the first one it finds.
    bool FormatText(const QString &input, QString *text, QString *error = nullptr);

private:
    TCodeFormatOptions m_options;
    WebLexerOptions m_lexerOptions = [] {
        WebLexerOptions o;
        o.phpVersion = 5;
        return o;
    }();
};

// Splits text into lines on CR LF, LF, CR; returns the first line break found (CR LF when
// the text has none).
QStringList splitLines(const QString &text, QString *lineBreak = nullptr);

} // namespace tessellon
