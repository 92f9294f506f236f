#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QTranslator;

namespace tessellon {

// The interface languages: the built-in English first, then one entry per "*.lng" file in the
// "Languages" folder of the program data. A language file is a compiled Qt translation.
class InterfaceLanguages : public QObject
{
    Q_OBJECT
public:
    explicit InterfaceLanguages(const QString &folder, QObject *parent = nullptr);
    ~InterfaceLanguages() override;

    // Display names, built-in English first.
    QStringList names() const { return m_names; }
    int count() const { return int(m_names.size()); }
    int current() const { return m_current; }

    // The language to start with: the stored index, used only when the stored count equals
    // the number of languages found now and the index is within it; else the first.
    static int chooseIndex(const QString &storedIndex, const QString &storedCount, int found);

    // Switches the interface texts to language `index` (0: built-in English). Returns false
    // when the file cannot be loaded; the current language then stays.
    bool select(int index);

    // The language folder of the program data.
    static QString defaultFolder();

signals:
    void languageChanged(int index);

private:
    QStringList m_names;
    QStringList m_files;
    int m_current = 0;
    QTranslator *m_translator = nullptr;
};

} // namespace tessellon
