#pragma once

#include <QString>
#include <QStringList>

namespace tessellon {

// A per-user text file read at start and written at exit, in UTF-8. A file that exists but
// cannot be read or is not UTF-8 is set aside, and when even that fails it is never written
// over, so the defaults used instead cannot destroy it. A save that would write the bytes the
// file already holds writes nothing.
class TUserTextFile
{
public:
    explicit TUserTextFile(QString path);

    QString path() const { return m_path; }
    // True when the file existed and was read; a missing file is not an error.
    bool load();
    bool exists() const { return m_loaded; }
    QString text() const { return m_text; }
    // The lines of the text (CR LF, LF or CR), without an empty trailing line.
    QStringList lines() const;

    bool canSave() const { return m_canSave; }
    bool saveText(const QString &text, QString *error = nullptr);
    // Each line followed by CR LF, as the program's own text files are written.
    bool saveLines(const QStringList &lines, QString *error = nullptr);

    static QStringList splitLines(const QString &text);

private:
    QString m_path;
    QString m_text;
    QByteArray m_bytes; // what the file holds, as last read or written
    bool m_loaded = false;
    bool m_canSave = true;
};

inline constexpr const char *kNewPhpTemplateFile = "new_template_php.txt";
inline constexpr const char *kLastOpenedFilesFile = "LastOpenedFiles.txt";
inline constexpr const char *kNoSplashFile = "nosplashscreen.dat";
inline constexpr const char *kCouldNotOpenWarning = "The following file(s) could not be opened:";

// The text of a new PHP document when "new_template_php.txt" does not exist.
QString builtInNewPhpTemplate();

// Lines of "LastOpenedFiles.txt" sorted into those that can be reopened (an existing file or
// an FTP location) and the others, each in their order. Blank lines are skipped.
struct TReopenLists
{
    QStringList openable;
    QStringList missing;
};
TReopenLists splitReopenList(const QStringList &locations);

// The one warning about files that could not be reopened.
QString couldNotOpenMessage(const QStringList &missing);

// The splash is suppressed by "nosplashscreen.dat" in the program's folders, or in the user
// data folder, where the Options dialog writes it (the program's folders may be read-only).
bool splashSuppressed();

} // namespace tessellon
