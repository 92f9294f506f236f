// tessellon-cli format FILE [--profile NAME] [--profiles FILE] [--check]
#include "app/documentsettings.h"
#include "app/encoding.h"
#include "beautifier/codeformat.h"
#include "beautifier/xmlcodeformat.h"
#include "cli/clicommand.h"
#include "common/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

using namespace tessellon;

namespace {

QString lineBreakText(LineBreakStyle style)
{
    switch (style) {
    case LineBreakStyle::Unix: return QStringLiteral("\n");
    case LineBreakStyle::Mac: return QStringLiteral("\r");
    case LineBreakStyle::Unicode: return QString(QChar(0x2028));
    default: return QStringLiteral("\r\n");
    }
}

int runFormat(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString file;
    QString profile;
    QString profilesFile;
    bool check = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--check")) {
            check = true;
        } else if ((a == QLatin1String("--profile") || a == QLatin1String("--profiles")) &&
                   i + 1 < args.size()) {
            (a == QLatin1String("--profile") ? profile : profilesFile) = args.at(++i);
        } else if (a.startsWith(QLatin1String("--")) || !file.isEmpty()) {
            err << "format: unexpected argument '" << a << "'\n";
            return 2;
        } else {
            file = a;
        }
    }
    if (file.isEmpty()) {
        err << "format: no file given\n";
        return 2;
    }

    TCodeFormatOptions options;
    if (!profilesFile.isEmpty() || !profile.isEmpty()) {
        if (profilesFile.isEmpty())
            profilesFile = userDataFolder() + QStringLiteral("phpCodeBeautifer.xml");
        QString error;
        const TXMLCodeFormatType doc = LoadProfiles(profilesFile, &error);
        if (doc.isNull()) {
            err << "format: cannot read profiles " << profilesFile << ": " << error << "\n";
            return 2;
        }
        if (!LoadOptions(&options, doc, profile)) {
            err << "format: no readable profile '"
                << (profile.isEmpty() ? doc.lastProfileName() : profile) << "' in "
                << profilesFile << "\n";
            return 2;
        }
    }

    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        err << "format: " << file << ": " << in.errorString() << "\n";
        return 2;
    }
    const QByteArray bytes = in.readAll();
    const DocumentSettings settings;
    const DecodedText decoded = decodeFileBytes(bytes, settings.encoding);
    const QStringList lines = decoded.text.split(QLatin1Char('\n'));

    TSynWebCodeFormat formatter;
    formatter.setOptions(options);
    QString result;
    QString error;
    if (!formatter.Format(lines, &result, &error, lineBreakText(decoded.format.lineBreak))) {
        err << "Formatting failed! " << file << ": " << error << "\n";
        return 1;
    }
    // Back to the file's own encoding, so the output compares byte for byte with the file.
    const QByteArray formatted = encodeFileText(QString(result).replace(
                                                    lineBreakText(decoded.format.lineBreak),
                                                    QStringLiteral("\n")),
                                                decoded.format, settings.encoding.detect,
                                                settings.encoding.codePage);
    if (check) {
        const bool changes = formatted != bytes;
        out << file << (changes ? ": would change\n" : ": unchanged\n");
        return changes ? 3 : 0;
    }
    out.flush();
    fwrite(formatted.constData(), 1, size_t(formatted.size()), stdout);
    fflush(stdout);
    return 0;
}

cli::Registrar reg({"format", "format FILE [--profile NAME] [--profiles FILE] [--check]",
                    runFormat});

} // namespace
