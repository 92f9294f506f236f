#pragma once

#include <Qsci/qscilexercustom.h>

namespace tessellon {

// The highlighter of documents without syntax: it marks addresses ("http://", "https://",
// "ftp://", "mailto:" and "www." ones) and leaves everything else plain. Each line is styled on
// its own, so an edit only re-styles the lines Scintilla asks for.
class UriLexer : public QsciLexerCustom
{
    Q_OBJECT
public:
    enum Style { Default = 0, Address = 1 };

    explicit UriLexer(QObject *parent = nullptr);

    const char *language() const override { return "None"; }
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QFont defaultFont(int style) const override;
    void styleText(int start, int end) override;

    // The addresses in one line of UTF-8 text, as (byte offset, byte length) pairs.
    static QList<QPair<int, int>> findAddresses(const char *text, int length);
};

} // namespace tessellon
