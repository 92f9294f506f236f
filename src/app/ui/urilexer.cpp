/*
 * Styles text in whole lines, giving web and mail addresses their own style and the rest the
 * default one. QScintilla calls styleText with a byte range; it widens that to whole lines, passes
 * each line's bytes to findAddresses and turns the returned pairs into setStyling calls.
 * findAddresses uses prefixAt to recognise a start and isAddressByte to extend it. Offsets are
 * bytes, and setStyling works forward from the position given to startStyling, so the bytes must
 * be covered in order and without gaps.
 */
#include "app/ui/urilexer.h"

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QFont>

#include <cstring>

namespace tessellon {

namespace {

bool isWordByte(char c)
{
    // Bytes from 0x80 up belong to UTF-8 multi-byte characters and count as letters, so an address
    // glued to a preceding accented letter is not recognised.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || c == '_' || uchar(c) >= 0x80;
}

// Characters an address may contain; anything else (space, quotes, angle brackets, control
// characters, non-ASCII text) ends it.
bool isAddressByte(char c)
{
    const uchar u = uchar(c);
    if (u <= 0x20 || u >= 0x7F)
        return false;
    return !std::strchr("\"'<>`{}|\\^", c);
}

// Length of the scheme or "www." that starts an address at `p`, or 0.
int prefixAt(const char *p, int left)
{
    static const char *const kPrefixes[] = {"http://", "https://", "ftp://", "mailto:", "www."};
    for (const char *prefix : kPrefixes) {
        const int n = int(std::strlen(prefix));
        if (n > left)
            continue;
        int i = 0;
        // Setting bit 0x20 folds ASCII capitals onto small letters ('H' 0x48 becomes 0x68); ':',
        // '/' and '.' already carry that bit.
        while (i < n && (p[i] | 0x20) == (prefix[i] | 0x20))
            ++i;
        if (i == n)
            return n;
    }
    return 0;
}

} // namespace

UriLexer::UriLexer(QObject *parent) : QsciLexerCustom(parent)
{
}

QString UriLexer::description(int style) const
{
    switch (style) {
    case Default: return QStringLiteral("Default");
    case Address: return QStringLiteral("URI");
    default: return QString();
    }
}

QColor UriLexer::defaultColor(int style) const
{
    return style == Address ? QColor(0, 0, 255) : QColor(0x20, 0x20, 0x20);
}

QFont UriLexer::defaultFont(int style) const
{
    QFont font(QStringLiteral("Monospace"), 10);
    font.setStyleHint(QFont::TypeWriter);
    font.setUnderline(style == Address);
    return font;
}

QList<QPair<int, int>> UriLexer::findAddresses(const char *text, int length)
{
    QList<QPair<int, int>> found;
    int i = 0;
    while (i < length) {
        // An address starts a word: "xhttp://" is not one.
        if ((i > 0 && isWordByte(text[i - 1])) || !(text[i] == 'h' || text[i] == 'H'
                                                      || text[i] == 'f' || text[i] == 'F'
                                                      || text[i] == 'm' || text[i] == 'M'
                                                      || text[i] == 'w' || text[i] == 'W')) {
            ++i;
            continue;
        }
        const int prefix = prefixAt(text + i, length - i);
        if (prefix == 0) {
            ++i;
            continue;
        }
        int end = i + prefix;
        while (end < length && isAddressByte(text[end]))
            ++end;
        // Punctuation that closes a sentence or a bracket is not part of the address.
        while (end > i + prefix && std::strchr(".,;:!?)]", text[end - 1]))
            --end;
        if (end > i + prefix)
            found.append({i, end - i});
        // A bare prefix yields no pair, yet the scan still moves past it, so the loop advances in
        // either case.
        i = std::max(end, i + prefix);
    }
    return found;
}

void UriLexer::styleText(int start, int end)
{
    QsciScintilla *ed = editor();
    if (!ed || end <= start)
        return;
    using B = QsciScintillaBase;
    const int firstLine = int(ed->SendScintilla(B::SCI_LINEFROMPOSITION, start));
    const int lastLine = int(ed->SendScintilla(B::SCI_LINEFROMPOSITION, end - 1));
    // Styling goes back to the start of the line, because an address may begin before `start`.
    const int from = int(ed->SendScintilla(B::SCI_POSITIONFROMLINE, firstLine));
    startStyling(from);
    for (int line = firstLine; line <= lastLine; ++line) {
        const int lineStart = int(ed->SendScintilla(B::SCI_POSITIONFROMLINE, line));
        const int lineEnd = int(ed->SendScintilla(B::SCI_GETLINEENDPOSITION, line));
        const int next = line + 1 < ed->lines()
            ? int(ed->SendScintilla(B::SCI_POSITIONFROMLINE, line + 1))
            : lineEnd;
        const char *bytes = reinterpret_cast<const char *>(
            ed->SendScintilla(B::SCI_GETRANGEPOINTER, lineStart, lineEnd - lineStart));
        int pos = 0;
        for (const auto &[offset, length] : findAddresses(bytes, lineEnd - lineStart)) {
            if (offset > pos)
                setStyling(offset - pos, Default);
            setStyling(length, Address);
            pos = offset + length;
        }
        // The rest of the line goes out together with its break bytes; leaving them out would
        // shift the styles of the following lines.
        if (next - lineStart > pos)
            setStyling(next - lineStart - pos, Default);
    }
}

} // namespace tessellon
