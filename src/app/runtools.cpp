/*
 * Runs HTML Tidy over a text, keeps the external application list in an XML file, turns a
 * parameter string into program arguments and maintains a history list. runTidy writes the text
 * and the configuration lines into a fresh temporary folder, waits for the process to end, then
 * reads the same text file back together with the messages, so it blocks its caller. The
 * application list is read by a streaming parser and written whole through writeFileAtomically.
 * Failures come back in the result or through an optional error pointer.
 */
#include "app/runtools.h"

#include "app/log.h"
#include "common/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace tessellon {

namespace {

// The two-character break comes first in the pattern, so "\r\n" counts as one break and not two. A
// final break does not make an extra line: "a\nb\n" splits into "a", "b" and "", and the last is
// dropped. Empty text gives an empty list.
QStringList splitTextLines(const QString &text)
{
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QStringList tidyConfigLines(TidyVariant variant)
{
    // The error-file name must stay the one runTidy reads its messages from; it is relative to the
    // working directory tidy is started in.
    QStringList lines = {
        QStringLiteral("quiet: yes"),
        QStringLiteral("error-file: tidy_messages.txt"),
        QStringLiteral("uppercase-attributes: no"),
        QStringLiteral("uppercase-tags: no"),
        QStringLiteral("clean: yes"),
        QStringLiteral("wrap: 0"),
    };
    switch (variant) {
    case TidyVariant::Default: break;
    case TidyVariant::Xhtml: lines << QStringLiteral("output-xhtml: yes"); break;
    case TidyVariant::Xml:
        lines << QStringLiteral("output-xml: yes") << QStringLiteral("add-xml-space: no")
              << QStringLiteral("add-xml-decl: yes");
        break;
    case TidyVariant::Css:
        lines << QStringLiteral("join-classes: yes") << QStringLiteral("join-styles: yes");
        break;
    }
    lines << QStringLiteral("break-before-br: yes") << QStringLiteral("tidy-mark: no")
          << QStringLiteral("doctype:auto") << QStringLiteral("fix-bad-comments: yes")
          << QStringLiteral("fix-uri: no") << QStringLiteral("indent-cdata:yes")
          << QStringLiteral("quote-ampersand: yes") << QStringLiteral("indent: auto")
          << QStringLiteral("markup: yes") << QStringLiteral("tab-size: 4")
          << QStringLiteral("indent-spaces: 4") << QStringLiteral("indent: auto")
          << QStringLiteral("indent-attributes: no") << QStringLiteral("write-back: yes")
          << QStringLiteral("fix-backslash: yes");
    return lines;
}

TTidyResult runTidy(const QString &tidyProgram, const QStringList &lines, TidyVariant variant,
                    const QString &workFolder, int timeLimitMs)
{
    TTidyResult result;
    if (tidyProgram.isEmpty()) {
        result.error = QString::fromLatin1(kTidyNotFound);
        return result;
    }
    // One fresh folder per run: the fixed names inside cannot meet another run's files.
    QTemporaryDir run(QDir(workFolder).filePath(QStringLiteral("tidy-XXXXXX")));
    if (!run.isValid()) {
        result.error = run.errorString();
        return result;
    }
    const QDir dir(run.path());
    const QString output = dir.filePath(QStringLiteral("tidy_output.htm"));
    const QString config = dir.filePath(QStringLiteral("tidy_config.txt"));
    const QString messages = dir.filePath(QStringLiteral("tidy_messages.txt"));
    QString error;
    // The configuration is written only after the text succeeded, so error describes the first
    // write that failed.
    if (!writeFileAtomically(output, lines.join(QLatin1Char('\n')).toUtf8() + '\n', &error) ||
        !writeFileAtomically(config, tidyConfigLines(variant).join(QLatin1Char('\n')).toUtf8() +
                                         '\n', &error)) {
        result.error = error;
        return result;
    }
    QProcess tidy;
    tidy.setWorkingDirectory(run.path());
    // With the null device as input, tidy reads end of file at once if it ever turns to standard
    // input, and does not wait for it.
    tidy.setStandardInputFile(QProcess::nullDevice());
    tidy.setProcessChannelMode(QProcess::MergedChannels);
    // The names are relative to the working directory set above. With -m tidy rewrites its input
    // file in place, which is why the result is read from the file the input was written to.
    tidy.start(tidyProgram, {QStringLiteral("-f"), QStringLiteral("tidy_messages.txt"),
                             QStringLiteral("-config"), QStringLiteral("tidy_config.txt"),
                             QStringLiteral("-m"), QStringLiteral("tidy_output.htm")});
    if (!tidy.waitForStarted()) {
        result.error = tidy.errorString();
        return result;
    }
    if (!tidy.waitForFinished(timeLimitMs)) {
        // The short second wait lets the killed process go away before the temporary folder is
        // removed on return.
        tidy.kill();
        tidy.waitForFinished(2000);
        result.error = QStringLiteral("HTML Tidy did not finish in time.");
        return result;
    }
    // Success is judged by whether this file can be read back. The exit code is not consulted, so
    // what tidy complained about reaches the caller only through the messages.
    QFile out(output);
    if (!out.open(QIODevice::ReadOnly)) {
        result.error = out.errorString();
        return result;
    }
    result.lines = splitTextLines(QString::fromUtf8(out.readAll()));
    for (QString &line : result.lines) {
        line.replace(QLatin1String("<script language=\"javascript\" type=\"text/javascript\">"),
                     QLatin1String("<script type=\"text/javascript\" language=\"javascript\">"));
    }
    QFile msg(messages);
    if (msg.open(QIODevice::ReadOnly)) {
        for (const QString &line : splitTextLines(QString::fromUtf8(msg.readAll()))) {
            if (!line.trimmed().isEmpty())
                result.messages << line;
        }
    }
    // Merged channels put standard error in here too. This text follows the lines of the message
    // file, so startup complaints that never reached that file are still shown.
    const QString printed = QString::fromUtf8(tidy.readAll()).trimmed();
    if (!printed.isEmpty())
        result.messages << splitTextLines(printed);
    result.ok = true;
    return result;
}

bool loadApplications(const QString &path, TApplicationItems *items, QString *error)
{
    // Clearing first means a missing file returns true with an empty list, whatever the caller
    // passed in.
    items->clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QXmlStreamReader xml(&file);
    int depth = 0;
    bool rootSeen = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The root is depth 1, so a 17th nested level is refused. raiseError leaves the reader
            // in an error state, and the check after the loop then turns the early exit into a
            // failure.
            if (++depth > 16) {
                xml.raiseError(QStringLiteral("elements nested too deeply"));
                break;
            }
            if (depth == 1) {
                if (xml.name() != QLatin1String("application")) {
                    xml.raiseError(QStringLiteral("the root element is not \"application\""));
                    break;
                }
                rootSeen = true;
            } else if (depth == 2 && xml.name() == QLatin1String("item")) {
                const QXmlStreamAttributes a = xml.attributes();
                TApplicationItem item;
                item.name = a.value(QLatin1String("name")).toString();
                item.application = a.value(QLatin1String("application")).toString();
                // Without the attribute the item keeps its default, the active file macro; an
                // attribute that is present but empty means no parameters.
                if (a.hasAttribute(QLatin1String("parameters")))
                    item.parameters = a.value(QLatin1String("parameters")).toString();
                items->push_back(item);
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (xml.hasError() || !rootSeen) {
        if (error)
            *error = xml.hasError() ? xml.errorString() : QStringLiteral("empty file");
        // Items read before the error are dropped, so the caller never gets half a list.
        items->clear();
        return false;
    }
    return true;
}

bool saveApplications(const QString &path, const TApplicationItems &items, QString *error)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("application"));
    for (const TApplicationItem &item : items) {
        xml.writeEmptyElement(QStringLiteral("item"));
        xml.writeAttribute(QStringLiteral("name"), item.name);
        xml.writeAttribute(QStringLiteral("application"), item.application);
        // Written even when empty, since a missing attribute would be read back as the default
        // macro.
        xml.writeAttribute(QStringLiteral("parameters"), item.parameters);
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return writeFileAtomically(path, bytes, error);
}

QStringList applicationArguments(const QString &parameters, const QString &activeFile)
{
    // The macro contains a "$", which would be an end-of-text anchor if it were not escaped.
    static const QRegularExpression macro(QRegularExpression::escape(
                                              QLatin1String(kActiveFileMacro)),
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList args;
    for (QString arg : QProcess::splitCommand(parameters)) {
        arg.replace(macro, activeFile);
        if (!arg.isEmpty())
            args << arg;
    }
    return args;
}

// Removing the entry before putting it in front keeps it unique: "b" added to a, b, c gives b, a,
// c, and with a limit of 2 it gives b, a. An empty entry leaves the list as it was.
QStringList addToHistory(QStringList history, const QString &entry, int limit)
{
    if (entry.isEmpty())
        return history;
    history.removeAll(entry);
    history.prepend(entry);
    while (history.size() > limit)
        history.removeLast();
    return history;
}

} // namespace tessellon
