#include "app/ui/desktopintegration.h"

#include "app/documentsettings.h"
#include "app/log.h"
#include "app/settings.h"
#include "common/paths.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMimeDatabase>
#include <QPalette>
#include <QStyle>

namespace tessellon {

namespace {

// Scintilla's style numbers end below 256; only styles a lexer describes are used.
constexpr int kStyleLimit = 256;

QColor toColor(quint32 rgb)
{
    return QColor(QRgb(rgb));
}

quint32 toRgb(const QColor &color)
{
    return color.rgb() & 0xFFFFFF;
}

// Follows the desktop while the program runs: a new palette or font (the user switched the
// desktop's theme) is recorded and the documents re-apply their settings.
class DesktopWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && (event->type() == QEvent::ApplicationPaletteChange ||
                                event->type() == QEvent::ApplicationFontChange)) {
            const DesktopDefaults now = readDesktopDefaults();
            if (!(now == desktopDefaults())) {
                setDesktopDefaults(now);
                qCInfo(lcApp) << "desktop changed: dark" << now.darkPalette << "font"
                              << now.fixedFontFamily << now.fixedFontPointSize;
                if (Settings *settings = Settings::global())
                    settings->requestApply();
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

bool isDarkPalette(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

DesktopDefaults readDesktopDefaults()
{
    DesktopDefaults d;
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    d.fixedFontFamily = fixed.family();
    d.fixedFontPointSize = fixed.pointSize() > 0 ? fixed.pointSize() : 10;
    d.darkPalette = isDarkPalette(QGuiApplication::palette());
    return d;
}

void installDesktopIntegration(QApplication *app)
{
    // Wayland compositors match windows to their desktop entry by this name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopAppId));
    QApplication::setWindowIcon(applicationIcon());
    setDesktopDefaults(readDesktopDefaults());
    app->installEventFilter(new DesktopWatcher(app));
}

QIcon applicationIcon()
{
    const QString id = QString::fromLatin1(kDesktopAppId);
    QIcon icon = QIcon::fromTheme(id);
    if (!icon.isNull())
        return icon;
    const QString hicolor =
        QDir::cleanPath(installFolder() + QStringLiteral("../share/icons/hicolor"));
    for (const QFileInfo &size : QDir(hicolor).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString png = size.filePath() + QStringLiteral("/apps/") + id +
                            QStringLiteral(".png");
        if (QFileInfo::exists(png))
            icon.addFile(png);
    }
    return icon;
}

QIcon fileIcon(const QString &fileName)
{
    static const QMimeDatabase mimes;
    const QMimeType type =
        mimes.mimeTypeForFile(QFileInfo(fileName).fileName(), QMimeDatabase::MatchExtension);
    const QIcon standard = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    if (type.isDefault())
        return QIcon::fromTheme(QStringLiteral("text-x-generic"), standard);
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), standard));
}

QIcon folderIcon()
{
    return QIcon::fromTheme(QStringLiteral("folder"),
                            QApplication::style()->standardIcon(QStyle::SP_DirIcon));
}

void applyDesktopColours(QsciScintilla *editor, QsciLexer *lexer, const DocumentSettings &s)
{
    const quint32 text = s.darkPaper ? darkeditor::kText : 0x000000;
    editor->setCaretForegroundColor(toColor(text));
    editor->setMarginsForegroundColor(
        toColor(readableColor(s.darkPaper ? darkeditor::kGutterText : 0x000000, s.gutterColor)));
    if (!lexer || !s.darkPaper)
        return;
    // The colours came from the schemes or the lexer's own light defaults; on the dark paper
    // each is kept when it reads well and lightened when it does not. The lexer's default
    // colour is left alone: styles without a colour of their own fall back to it, and the
    // next apply on a light desktop must find it as it was.
    for (int style = 0; style < kStyleLimit; ++style) {
        if (lexer->description(style).isEmpty())
            continue;
        const quint32 paper = toRgb(lexer->paper(style));
        lexer->setColor(toColor(readableColor(toRgb(lexer->color(style)), paper)), style);
    }
}

} // namespace tessellon
