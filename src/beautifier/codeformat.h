#pragma once

#include "beautifier/codeformatoptions.h"
#include "insight/weblexer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace tessellon {

enum TCodeFormatCallbackType { cfctShow, cfctProgress, cfctHide };
using TCodeFormatCallback =
    std::function<void(TCodeFormatCallbackType type, qint64 progress, qint64 max)>;

// Why formatting failed: the place in the input (1-based; 0 when it is the whole text), the
// construct that was being formatted there, and the whole message.
struct TCodeFormatError {
    int line = 0;
    int column = 0;
    QString construct;
    QString message;
};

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

    // Lexer options (HTML/PHP versions, tags). By default "<?" is not an open tag (PHP's
    // short_open_tag=Off prints such blocks as text), so they are copied unchanged.
    const WebLexerOptions &lexerOptions() const { return m_lexerOptions; }
    void setLexerOptions(const WebLexerOptions &options) { m_lexerOptions = options; }

    int ProgressUpdateTime = 500; // ms between progress reports
    TCodeFormatCallback OnProgress;

    // Formats `lines` (without line breaks) and returns the text joined with `lineBreak`.
    // On failure `text` is the input joined unchanged, `error` says why, and false returns.
    bool Format(const QStringList &lines, QString *text, QString *error = nullptr,
                const QString &lineBreak = QStringLiteral("\r\n"));

    // Formats a whole text. Line breaks are CR LF, LF or CR only (U+2028, U+2029 and U+0085
    // are ordinary characters, as they are to PHP). The breaks the formatter writes are
    // `lineBreak`, or the text's first one when `lineBreak` is empty; every line break that is
    // content (markup, strings, heredocs, data after __halt_compiler) keeps its own kind.
    bool FormatText(const QString &input, QString *text, QString *error = nullptr,
                    const QString &lineBreak = QString());

    // Where and why the last Format or FormatText failed (empty after a success).
    const TCodeFormatError &lastError() const { return m_lastError; }

private:
    bool formatLines(const std::vector<QStringView> &lines, const std::vector<quint8> *breaks,
                     const QString &lineBreak, QString *text, QString *error);

    TCodeFormatOptions m_options;
    WebLexerOptions m_lexerOptions;
    TCodeFormatError m_lastError;
};

// Splits text into lines on CR LF, LF, CR; returns the first line break found (CR LF when
// the text has none).
QStringList splitLines(const QString &text, QString *lineBreak = nullptr);

// As splitLines, and `breaks` receives each line's own break: 0 none (the last line),
// 1 LF, 2 CR, 3 CR LF.
QStringList splitLines(const QString &text, std::vector<quint8> *breaks,
                       QString *lineBreak = nullptr);

} // namespace tessellon
