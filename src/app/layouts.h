#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tessellon {

// Named desktop layouts: per name, the toolbar state and the docking state of the panels (the
// opaque blobs QMainWindow hands out). They live in "layouts.xml" in the user data folder.
class DesktopLayouts
{
public:
    // The layout the program saves by itself at close and restores at the next start; it
    // cannot be deleted by the user.
    static QString autoLayoutName() { return QStringLiteral("LastUsedLayout_def"); }
    // The built-in arrangement, selected after start; it is never stored.
    static QString defaultLayoutName() { return QStringLiteral("default"); }

    // A layout name as typed by the user, made safe to store and show: surrounding blanks
    // trimmed, control characters and path separators replaced, at most 64 characters.
    // Empty when nothing usable remains.
    static QString sanitizeName(const QString &name);
    static bool canDelete(const QString &name);

    enum class LoadResult { Loaded, Missing, Damaged };
    LoadResult load(const QString &path);
    bool save(const QString &path, QString *error = nullptr) const;

    // Saved names in alphabetical order, the automatic layout included.
    QStringList names() const { return m_layouts.keys(); }
    bool contains(const QString &name) const { return m_layouts.contains(name); }
    QByteArray toolbarState(const QString &name) const { return m_layouts.value(name).toolbars; }
    QByteArray dockState(const QString &name) const { return m_layouts.value(name).docks; }

    // Stores a layout under the sanitised name and returns that name (empty: nothing stored).
    QString store(const QString &name, const QByteArray &toolbars, const QByteArray &docks);
    // Deletes a layout; refuses the automatic layout and unknown names.
    bool remove(const QString &name);

    static QString filePath();

private:
    struct Layout
    {
        QByteArray toolbars;
        QByteArray docks;
    };
    QMap<QString, Layout> m_layouts;
};

} // namespace tessellon
