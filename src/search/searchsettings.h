#pragma once

#include "search/searchtypes.h"

#include <QString>
#include <QStringList>

namespace tessellon {

// The user's last search settings and the four history lists, kept in "searchReplace.xml"
// (root element "searchEngine", one child element per value, histories as "item" lists).
class SearchSettings
{
public:
    static constexpr int kHistoryLimit = 20;
    static constexpr const char *kFileName = "searchReplace.xml";

    SearchMethod method = SearchMethod::Plain;
    SearchScope scope = SearchScope::DocumentGlobal;
    QString searchText;
    QString replaceText;
    bool caseSensitive = false;
    bool wholeWordsOnly = false;
    bool searchBackward = false;
    bool markResults = false;
    bool includeSubDir = true;
    QString directoryPath;
    QString directoryMasks = QStringLiteral("*");
    QStringList searchTextHistory;
    QStringList replaceTextHistory;
    QStringList directoryPathHistory;
    QStringList directoryMasksHistory;

    SearchPattern pattern() const
    {
        return SearchPattern{searchText, method, caseSensitive, wholeWordsOnly};
    }

    enum class LoadResult { Loaded, Missing, Damaged };
    // Reads the file; a missing file keeps the current values. A file that cannot be read is
    // set aside and the current values stay; `saveAllowed` turns false when it could not be
    // moved, so that it is never written over.
    LoadResult load(const QString &path, QString *error = nullptr);
    bool save(const QString &path, QString *error = nullptr) const;
    bool saveAllowed() const { return m_saveAllowed; }

    QByteArray toXml() const;
    // False when the text is not a settings document; values it holds are taken either way.
    bool fromXml(const QByteArray &xml, QString *error = nullptr);

private:
    bool m_saveAllowed = true;
};

// Moves `text` to the top of `history` (inserting it when absent) and keeps at most `limit`
// entries. Empty texts leave the list alone.
void addToHistory(QStringList &history, const QString &text,
                  int limit = SearchSettings::kHistoryLimit);

} // namespace tessellon
