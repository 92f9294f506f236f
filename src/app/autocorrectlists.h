#pragma once

#include <QList>
#include <QString>

namespace tessellon {

// One auto-correct pair: the text typed and what replaces it.
struct AutoCorrectEntry
{
    QString original;
    QString correction;
    bool operator==(const AutoCorrectEntry &other) const = default;
};

// "AutoCorrect.dat": one pair per line, the last tab of a line separating the text from its
// correction. Lines without a tab are skipped. Returns false when the file cannot be read.
bool loadAutoCorrect(const QString &path, QList<AutoCorrectEntry> *entries);
// Writes the pairs with CR LF line breaks, atomically.
bool saveAutoCorrect(const QString &path, const QList<AutoCorrectEntry> &entries,
                     QString *error = nullptr);

// One auto-complete entry: what the user types and the text inserted (line breaks included).
struct AutoCompleteEntry
{
    QString name;
    QString result;
    bool operator==(const AutoCompleteEntry &other) const = default;
};

enum class ListLoad { Loaded, Missing, Damaged };

// "autocomplete.xml": root "autocomplete", one "item" per entry with the attributes "name" and
// "result". A file that cannot be parsed is set aside and reported as Damaged.
ListLoad loadAutoComplete(const QString &path, QList<AutoCompleteEntry> *entries);
bool saveAutoComplete(const QString &path, const QList<AutoCompleteEntry> &entries,
                      QString *error = nullptr);

// The user's auto-complete list: read from `userFile`; when that file is missing (or was
// damaged and set aside) the list is built from the shipped factory list and saved as
// `userFile`.
QList<AutoCompleteEntry> loadOrCreateAutoComplete(const QString &userFile,
                                                  const QString &factoryFile);

// The factory list shipped with the program.
QString factoryAutoCompletePath();
// The auto-correct and auto-complete files of the user data folder.
QString autoCorrectFilePath();
QString autoCompleteFilePath();

} // namespace tessellon
