#pragma once

// A project's file filters compiled for matching: which files and folders belong to the
// project tree and which ones the definitions parser reads. Four lists (files to include,
// files to exclude, folders to include, folders to exclude), each a wildcard and a regular
// expression part; every rule is enabled for the parser, the project list, both or neither.

#include "projects/projectsfile.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

namespace tessellon {

enum class TFilterUsage : int { Parser = 0, ProjectList = 1 };

class TProjectFilterClass
{
public:
    // Empties the lists, then compiles the stored rules. Rules with an empty pattern and
    // regular expressions that do not compile are dropped.
    void load(const TProjectFilters &filters);
    // A cleared filter accepts everything.
    void clear();
    bool isEmpty() const;

    // `name` is the bare file or folder name.
    bool acceptFolder(const QString &name, TFilterUsage usage) const;
    bool acceptFile(const QString &name, TFilterUsage usage) const;

    // Wildcard match: '?' is one character, '*' any run; the caller upper-cases both.
    static bool wildcardMatch(QStringView pattern, QStringView name);
    // The engine's error text for a regular-expression rule, empty when it compiles.
    static QString regExpError(const QString &pattern);

private:
    struct Entry
    {
        QString pattern;            // upper case for wildcards
        QRegularExpression regExp;  // regular-expression entries only
        int usage = 0;              // bit 0 parser, bit 1 project list
    };
    struct List
    {
        QList<Entry> wildcards;
        QList<Entry> regExps;
        bool isEmpty() const { return wildcards.isEmpty() && regExps.isEmpty(); }
        bool matches(const QString &name, int bit) const;
    };
    static void fill(List &list, const QList<TProjectFilterRule> &rules);
    static bool accept(const List &include, const List &exclude, const QString &name,
                       TFilterUsage usage);

    List m_filesInclude;
    List m_filesExclude;
    List m_foldersInclude;
    List m_foldersExclude;
};

// The rule set of the project dialog's "Default" command.
TProjectFilters defaultProjectFilters();
// The new-project wizard's rule set from its parser masks and its two folder check boxes,
// plus the folders new projects keep out of the definitions parser (dependencies and version
// control data: "vendor", "node_modules", ".git").
TProjectFilters wizardProjectFilters(const QStringList &parserMasks, bool skipSvn, bool skipCvs,
                                     bool skipDependencies = true);
QStringList defaultWizardMasks();

} // namespace tessellon
