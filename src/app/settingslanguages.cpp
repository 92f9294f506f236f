/*
 * Lists the interface languages and switches the application's installed translator between them.
 * The constructor scans the folder once, chooseIndex turns stored texts into a start index, and
 * select loads that language's file and announces the change.
 */
#include "app/settingslanguages.h"

#include "app/log.h"
#include "common/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTranslator>

namespace tessellon {

InterfaceLanguages::InterfaceLanguages(const QString &folder, QObject *parent)
    : QObject(parent)
{
    // Both lists share one index; entry 0 has an empty path because it needs no file.
    m_names.append(QStringLiteral("English"));
    m_files.append(QString());
    const QDir dir(folder);
    const QStringList files =
        dir.entryList({QStringLiteral("*.lng")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &file : files) {
        m_names.append(QFileInfo(file).completeBaseName());
        m_files.append(dir.filePath(file));
    }
}

InterfaceLanguages::~InterfaceLanguages()
{
    // The static removeTranslator works on the application object, which may already be gone.
    if (m_translator && QCoreApplication::instance())
        QCoreApplication::removeTranslator(m_translator);
    delete m_translator;
}

int InterfaceLanguages::chooseIndex(const QString &storedIndex, const QString &storedCount,
                                    int found)
{
    bool okIndex = false;
    bool okCount = false;
    const int index = storedIndex.toInt(&okIndex);
    const int count = storedCount.toInt(&okCount);
    // With 3 languages stored and 4 found now, index 2 gives 0, since a new file can shift the
    // sorted positions.
    if (okIndex && okCount && count == found && index >= 0 && index < found)
        return index;
    return 0;
}

bool InterfaceLanguages::select(int index)
{
    if (index < 0 || index >= m_names.size())
        return false;
    if (index == m_current)
        return true;
    // Loading comes before the old translator is removed, so a failed load changes nothing.
    auto *next = index == 0 ? nullptr : new QTranslator;
    if (next && !next->load(m_files.at(index))) {
        qCWarning(lcApp) << "cannot load language file" << m_files.at(index);
        delete next;
        return false;
    }
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator);
        delete m_translator;
    }
    m_translator = next;
    if (m_translator)
        QCoreApplication::installTranslator(m_translator);
    m_current = index;
    emit languageChanged(index);
    return true;
}

QString InterfaceLanguages::defaultFolder()
{
    return shareFolder() + QStringLiteral("Languages/");
}

} // namespace tessellon
