#pragma once

#include "app/autocorrectlists.h"
#include "app/filetypes.h"
#include "insight/weblexer.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace tessellon {

// The switches of the typing aids.
struct TypingAidSettings {
    bool phpDocAutoInsert = true;  // " * " continuation of PHP comments on Enter
    bool autoCloseTags = true;     // "</tag>" after the ">" of a start tag
    bool autoCloseBrackets = true; // master switch of the bracket and quote aids
    bool closeBrace = true;        // "{"
    bool closeParen = true;        // "("
    bool closeBracket = true;      // "["
    bool closeDoubleQuote = true;
    bool closeSingleQuote = true;
};

// What the editor knows around the caret when a character is typed. `before` and `after` are
// windows of the document text on both sides of the caret (at least the caret line; more lets
// a tag that spans lines be found). Token kinds are known only when our web lexer styles the
// text (`styled`).
struct CaretContext {
    HighlighterKind highlighter = HighlighterKind::None;
    QString before;
    QString after;
    bool styled = false;
    WebTokenKind kindBefore = WebTokenKind::EndOfLine; // of the character before the caret
    WebTokenKind kindAt = WebTokenKind::EndOfLine;     // of the character at the caret
    QString tokenBefore; // the run of text of kind `kindBefore` that ends at the caret
};

// What to do with a typed character.
struct TypingAction {
    enum Kind {
        Type,            // let the editor insert the character, nothing else
        TypeThenInsert,  // insert the character, then `text` after the caret (own undo step)
        StepOver,        // move the caret one column right instead of inserting
    };
    Kind kind = Type;
    QString text;
    bool operator==(const TypingAction &other) const = default;
};

// The decisions of the typing aids, made on text and token kinds alone so that they can be
// checked without an editor. The document window only gathers the context and carries out the
// answer.
class TypingAids
{
public:
    explicit TypingAids(const TypingAidSettings &settings = {}) : m_settings(settings) {}

    void setSettings(const TypingAidSettings &settings) { m_settings = settings; }
    const TypingAidSettings &settings() const { return m_settings; }

    // The answer for a printable character typed with nothing selected.
    TypingAction charTyped(QChar ch, const CaretContext &context) const;

    // Whether Enter at this caret continues a PHP comment (the setting, a PHP highlighter and
    // a caret inside a PHP comment token).
    bool continuesPhpDoc(const CaretContext &context) const;
    // The text put after the indentation of a new line inside a PHP comment: " * " below a
    // line holding "/**", "* " below any other line holding "*", nothing when the new line
    // itself begins with "/**".
    static QString phpDocPrefix(QStringView lineAbove, QStringView newLine);

    // The caret stands in HTML markup (outside PHP, style sheets and scripts).
    static bool inMarkup(const CaretContext &context);
    // The caret stands inside a string or comment token.
    static bool inStringOrComment(const CaretContext &context);

    // "</name>" for the start tag that a ">" typed at the end of `before` would close; nothing
    // when the caret is not in an open start tag or the tag takes no closing tag: end tags,
    // "<!...>", "<?...>", "<%...>", tags closed with "/>", and (for HTML) empty elements such
    // as <br>.
    static std::optional<QString> closingTag(QStringView before, bool html);

    // Whether a closing bracket typed at the caret would find an opening partner: the opening
    // brackets before the caret that the closing ones after it leave unmatched.
    static bool closerHasPartner(QChar closer, QStringView before, QStringView after);

private:
    TypingAidSettings m_settings;
};

// The switches of auto-correct.
struct AutoCorrectSettings {
    bool enabled = true;
    bool maintainCase = true; // an all-capital or capitalised word keeps that form
    bool ignoreCase = true;   // entries match whatever the case of the typed word
    bool onMouseDown = false; // a mouse click also ends the word before the caret
};

// Replaces a word that matches an entry of the auto-correct list when the word ends.
class AutoCorrector
{
public:
    struct Correction {
        int length = 0; // characters before the caret to replace
        QString text;
        bool operator==(const Correction &other) const = default;
    };

    void setEntries(const QList<AutoCorrectEntry> &entries) { m_entries = entries; }
    const QList<AutoCorrectEntry> &entries() const { return m_entries; }
    void setSettings(const AutoCorrectSettings &settings) { m_settings = settings; }
    const AutoCorrectSettings &settings() const { return m_settings; }

    // Whether typing `ch` ends a word (white space, line breaks and punctuation do).
    static bool endsWord(QChar ch);
    // The correction of the text that ends at the caret, when an entry matches it as a whole
    // word (the longest entry wins).
    std::optional<Correction> correctionFor(QStringView before) const;

private:
    QList<AutoCorrectEntry> m_entries;
    AutoCorrectSettings m_settings;
};

} // namespace tessellon
