#include "projects/ftplisting.h"

#include "projects/log.h"

#include <QRegularExpression>

namespace tessellon::ftplisting {

namespace {

// The text is a view into the scanned line, so that line must outlive the token. The start index
// lets a caller take the rest of the line from a token on, blanks included, which the view alone
// cannot give.
struct Token
{
    qsizetype start;
    QStringView text;
};

// Splits off up to `max` blank-separated tokens, remembering where each starts.
QList<Token> tokens(const QString &line, int max)
{
    QList<Token> out;
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n && out.size() < max) {
        while (i < n && (line.at(i) == QLatin1Char(' ') || line.at(i) == QLatin1Char('\t')))
            ++i;
        // Trailing blanks end the scan here, so no empty token is ever produced.
        if (i >= n)
            break;
        const qsizetype start = i;
        while (i < n && line.at(i) != QLatin1Char(' ') && line.at(i) != QLatin1Char('\t'))
            ++i;
        out.append({start, QStringView(line).mid(start, i - start)});
    }
    return out;
}

// Returns 1 to 12, or 0 for anything else, so the result also serves as a yes/no test. Only the
// three-letter English names match, in any case.
int monthOf(QStringView text)
{
    static const char *const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    if (text.size() != 3)
        return 0;
    for (int m = 0; m < 12; ++m) {
        if (text.compare(QLatin1String(names[m]), Qt::CaseInsensitive) == 0)
            return m + 1;
    }
    return 0;
}

// Digits only: a sign, a decimal point or an empty text fails, although the number conversions
// used later would accept a sign.
bool isNumber(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

// This is what tells a Unix line from other text. The mark is cut from the local view only, so
// callers must still take the first ten characters themselves.
bool isPermissionString(QStringView text)
{
    // Ten characters, optionally followed by an ACL or extended-attribute mark.
    if (text.size() == 11 && QStringLiteral("+@.").contains(text.at(10)))
        text = text.left(10);
    if (text.size() != 10)
        return false;
    if (!QStringLiteral("-dlbcpsDn").contains(text.at(0)))
        return false;
    for (int i = 1; i < 10; ++i) {
        if (!QStringLiteral("rwxsStTlL-").contains(text.at(i)))
            return false;
    }
    return true;
}

} // namespace

// Returns an empty string for a usable name, otherwise a message to show. It is for a single path
// component; a whole path goes to checkPath, which allows "/".
QString checkName(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("The name is empty.");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("The name \"%1\" is not allowed.").arg(name);
    if (name.contains(QLatin1Char('/')))
        return QStringLiteral("The name \"%1\" contains \"/\".").arg(name);
    return checkPath(name);
}

QString checkPath(const QString &path)
{
    // FTP commands are lines of text, so a line break inside a path would end the command early.
    // The message shows these characters as escapes, which keeps it on one line.
    for (QChar c : path) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0)) {
            QString shown = path;
            shown.replace(QLatin1Char('\r'), QLatin1String("\\r"));
            shown.replace(QLatin1Char('\n'), QLatin1String("\\n"));
            shown.replace(QChar(0), QLatin1String("\\0"));
            return QStringLiteral("The name \"%1\" contains a line break or NUL character, "
                                  "which FTP cannot carry.")
                .arg(shown);
        }
    }
    return QString();
}

QString permissionText(char type, int mode)
{
    QString text(10, QLatin1Char('-'));
    text[0] = QLatin1Char(type);
    const char rwx[] = "rwx";
    // The mask walks from owner read (0400) down to others execute (0001), so 0755 with type 'd'
    // gives "drwxr-xr-x". Bits above the twelve permission bits are ignored: 0100644 reads the
    // same as 0644.
    for (int i = 0; i < 9; ++i) {
        if (mode & (0400 >> i))
            text[i + 1] = QLatin1Char(rwx[i % 3]);
    }
    // Must run after the loop, since it looks at the execute letter already written. The
    // lower-case mark means execute is set too: 04755 gives "rws" for the owner, 04644 gives
    // "rwS".
    auto special = [&](int bit, int pos, char on, char off) {
        if (mode & bit)
            text[pos] = QLatin1Char(text.at(pos) == QLatin1Char('x') ? on : off);
    };
    special(04000, 3, 's', 'S');
    special(02000, 6, 's', 'S');
    special(01000, 9, 't', 'T');
    return text;
}

int permissionMode(const QString &text)
{
    if (text.size() != 10)
        return -1;
    int mode = 0;
    const int readWrite[] = {1, 2, 4, 5, 7, 8};
    for (int pos : readWrite) {
        if (text.at(pos) == QLatin1Char(pos % 3 == 1 ? 'r' : 'w'))
            mode |= 0400 >> (pos - 1);
    }
    // Execute positions: "x" or the lower-case special mark (set-id or sticky with execute).
    auto execute = [&](int pos, QChar special, int executeBit, int specialBit) {
        const QChar c = text.at(pos);
        if (c == QLatin1Char('x') || c == special)
            mode |= executeBit;
        if (c.toLower() == special)
            mode |= specialBit;
    };
    execute(3, QLatin1Char('s'), 0100, 04000);
    execute(6, QLatin1Char('s'), 010, 02000);
    execute(9, QLatin1Char('t'), 01, 01000);
    return mode;
}

bool parseMlsdLine(const QString &line, TFtpEntry *entry)
{
    // Facts hold no blanks; exactly one blank separates them from the name, which is taken
    // as it stands (it may itself start or end with blanks).
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    // A blank in first place means there are no facts, and such a line is refused as well.
    if (space <= 0)
        return false;
    TFtpEntry e;
    e.rawLine = line;
    e.name = line.mid(space + 1);
    QString type;
    // -1 means no mode was given; 0 is a real mode and yields ten characters without any rights.
    int mode = -1;
    const QStringView facts = QStringView(line).left(space);
    for (QStringView fact : facts.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Only the first "=" splits, so "type=OS.unix=slink:/a" keeps "OS.unix=slink:/a" as its
        // value, which the link test below relies on.
        const qsizetype eq = fact.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = fact.left(eq).toString().toLower();
        const QStringView value = fact.mid(eq + 1);
        if (key == QLatin1String("type")) {
            type = value.toString().toLower();
        } else if (key == QLatin1String("size") || key == QLatin1String("sizd")) {
            bool ok = false;
            const qint64 size = value.toLongLong(&ok);
            if (ok && key == QLatin1String("size"))
                e.size = size;
        } else if (key == QLatin1String("modify")) {
            // Read by hand: going through local time costs a time-zone lookup per entry.
            if (value.size() >= 14 && isNumber(value.left(14))) {
                // For "20240131093005" the pieces are 2024, 01, 31 and 09, 30, 05. Anything after
                // the fourteen digits, such as a fraction of a second, is ignored.
                auto num = [&](int at, int len) { return value.mid(at, len).toInt(); };
                const QDate date(num(0, 4), num(4, 2), num(6, 2));
                const QTime time(num(8, 2), num(10, 2), num(12, 2));
                if (date.isValid() && time.isValid())
                    e.modified = QDateTime(date, time, Qt::UTC);
            }
        } else if (key == QLatin1String("unix.mode")) {
            // Some servers write the octal mode with a "0o" prefix.
            QStringView digits = value;
            if (digits.startsWith(QLatin1String("0o"), Qt::CaseInsensitive))
                digits = digits.mid(2);
            bool ok = false;
            const int m = digits.toInt(&ok, 8);
            if (ok)
                mode = m;
        } else if (key == QLatin1String("unix.owner") || key == QLatin1String("unix.uid")) {
            // The name wins over the numeric id in whichever order the two facts arrive: an id
            // fills only an empty field, a name overwrites. The group works the same way.
            if (e.owner.isEmpty() || key == QLatin1String("unix.owner"))
                e.owner = value.toString();
        } else if (key == QLatin1String("unix.group") || key == QLatin1String("unix.gid")) {
            if (e.group.isEmpty() || key == QLatin1String("unix.group"))
                e.group = value.toString();
        }
    }
    // These entries stand for the listed folder itself and its parent, not for children.
    if (type == QLatin1String("cdir") || type == QLatin1String("pdir"))
        return false;
    e.isFolder = type == QLatin1String("dir");
    e.isLink = type.contains(QLatin1String("slink"));
    if (mode >= 0)
        e.permissions = permissionText(e.isFolder ? 'd' : (e.isLink ? 'l' : '-'), mode);
    *entry = e;
    return true;
}

bool parseUnixLine(const QString &line, const QDateTime &now, TFtpEntry *entry)
{
    // Nine tokens reach the first word of the name in the longest form: permissions, link count,
    // owner, group, size, month, day, time, name.
    const QList<Token> t = tokens(line, 9);
    if (t.size() < 8 || !isPermissionString(t.at(0).text))
        return false;
    // The month is the fourth, fifth or sixth field depending on whether owner and group
    // are both shown; it follows the size and is followed by the day and a time or year.
    int m = -1;
    // Both neighbours must be numbers, so a group called "may" is not taken for the month: in
    // "-rw-r--r-- 1 bob may 120 Jan 5 10:20 a.txt" the field before "may" is "bob", and the search
    // goes on to "Jan" at index 5.
    for (int i = 3; i <= 5 && i + 3 < t.size(); ++i) {
        if (monthOf(t.at(i).text) && isNumber(t.at(i - 1).text) && isNumber(t.at(i + 1).text)) {
            m = i;
            break;
        }
    }
    if (m < 0)
        return false;
    TFtpEntry e;
    e.rawLine = line;
    e.permissions = t.at(0).text.left(10).toString();
    const QChar type = e.permissions.at(0);
    e.isFolder = type == QLatin1Char('d');
    e.isLink = type == QLatin1Char('l');
    e.size = t.at(m - 1).text.toLongLong();
    // With the month at index 4 one name stands between link count and size, and it is taken as
    // the owner; at index 5 the group follows it.
    if (m >= 4)
        e.owner = t.at(2).text.toString();
    if (m == 5)
        e.group = t.at(3).text.toString();

    const int month = monthOf(t.at(m).text);
    const int day = t.at(m + 1).text.toInt();
    const QStringView timeOrYear = t.at(m + 2).text;
    QDate date;
    QTime time(0, 0);
    if (timeOrYear.contains(QLatin1Char(':'))) {
        time = QTime::fromString(timeOrYear.toString(), QStringLiteral("H:mm"));
        // Without a year the date is within the last year: a date more than a day ahead of
        // now belongs to the year before.
        date = QDate(now.date().year(), month, day);
        // With now at 3 January 2024, "Dec 30 10:00" first becomes 30 December 2024 and is then
        // moved to 2023. The line names no time zone and is read as UTC, so the day of margin
        // keeps a fresh file from a server running ahead of UTC in the current year.
        if (date.isValid() && QDateTime(date, time, Qt::UTC) > now.addDays(1))
            date = QDate(now.date().year() - 1, month, day);
    } else {
        date = QDate(timeOrYear.toInt(), month, day);
    }
    if (date.isValid())
        e.modified = QDateTime(date, time.isValid() ? time : QTime(0, 0), Qt::UTC);

    if (m + 3 >= t.size())
        return false;
    // Taken from the line rather than the token, which would stop at the first blank: "a b.txt"
    // stays whole.
    e.name = line.mid(t.at(m + 3).start);
    // Only links are cut, so an ordinary file may have " -> " in its name. The cut is at the first
    // arrow, and the target is dropped.
    if (e.isLink) {
        const qsizetype arrow = e.name.indexOf(QLatin1String(" -> "));
        if (arrow > 0)
            e.name.truncate(arrow);
    }
    *entry = e;
    return true;
}

bool parseWindowsLine(const QString &line, TFtpEntry *entry)
{
    // Static, so the pattern is compiled once and not for every line.
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{1,4})-(\\d{1,2})-(\\d{1,4})\\s+(\\d{1,2}):(\\d{2})\\s*([AaPp][Mm])?"
        "\\s+(<DIR>|\\d+)\\s+(.+)$"));
    const QRegularExpressionMatch match = re.match(line);
    if (!match.hasMatch())
        return false;
    int year, month, day;
    // A four-digit first field means year first; otherwise the order is month, day, year.
    if (match.capturedView(1).size() == 4) { // 2002-01-16
        year = match.capturedView(1).toInt();
        month = match.capturedView(2).toInt();
        day = match.capturedView(3).toInt();
    } else { // 01-16-02
        month = match.capturedView(1).toInt();
        day = match.capturedView(2).toInt();
        year = match.capturedView(3).toInt();
        // Two-digit years turn at 70: 69 becomes 2069 and 70 becomes 1970.
        if (year < 100)
            year += year < 70 ? 2000 : 1900;
    }
    int hour = match.capturedView(4).toInt();
    const int minute = match.capturedView(5).toInt();
    const QString ampm = match.captured(6).toUpper();
    // On the twelve-hour clock 12 AM is hour 0 and 12 PM stays 12, while 3 PM becomes 15. Without
    // a mark the hour is used as it stands.
    if (ampm == QLatin1String("PM") && hour < 12)
        hour += 12;
    else if (ampm == QLatin1String("AM") && hour == 12)
        hour = 0;
    TFtpEntry e;
    e.rawLine = line;
    e.name = match.captured(8);
    e.isFolder = match.capturedView(7) == QLatin1String("<DIR>");
    if (!e.isFolder)
        e.size = match.capturedView(7).toLongLong();
    const QDate date(year, month, day);
    if (date.isValid())
        e.modified = QDateTime(date, QTime(hour % 24, minute), Qt::UTC);
    *entry = e;
    return true;
}

TFtpListing parse(const QByteArray &data, bool machine, const QDateTime &now)
{
    TFtpListing listing;
    const QString text = QString::fromUtf8(data);
    // Lines end in CRLF; a bare LF is accepted too. A CR inside a name therefore shows as a
    // line that does not end the record, and such a name is refused by checkName below.
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), pos);
        // The last line may lack its line end; it then runs to the end of the text.
        if (end < 0)
            end = text.size();
        QString line = text.mid(pos, end - pos);
        pos = end + 1;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        TFtpEntry entry;
        bool ok;
        if (machine) {
            ok = parseMlsdLine(line, &entry);
            if (!ok && line.contains(QLatin1String("type=")))
                continue; // "." and ".." of a machine listing
        } else {
            if (line.startsWith(QLatin1String("total ")))
                continue;
            // The order does not decide the result: a Unix line starts with a permission string, a
            // Windows line with a digit, so no line fits both.
            ok = parseUnixLine(line, now, &entry) || parseWindowsLine(line, &entry);
        }
        if (!ok) {
            ++listing.unparsed;
            continue;
        }
        // Tested before checkName, which would refuse these two names and count them as rejected
        // although they are a normal part of a listing.
        if (entry.name == QLatin1String(".") || entry.name == QLatin1String(".."))
            continue;
        // A name with "/" would point into another folder instead of naming a child of this one.
        // Such an entry is logged and counted, and the rest of the listing stays usable.
        const QString problem = checkName(entry.name);
        if (!problem.isEmpty()) {
            qCWarning(lcProjects) << "FTP listing entry dropped:" << problem;
            ++listing.rejected;
            continue;
        }
        listing.entries.append(std::move(entry));
    }
    return listing;
}

} // namespace tessellon::ftplisting
