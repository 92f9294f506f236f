/*
 * Decides whether a bare file or folder name passes a project's filters, separately for the parser
 * and for the project list. load compiles the stored rules into four lists through fill;
 * acceptFile and acceptFolder hand the fitting pair of lists to accept, which asks List::matches
 * with the bit of the usage. The free functions at the end build rule sets in the stored form,
 * which filter nothing until they are passed to load.
 */
#include "projects/projectfilter.h"

namespace tessellon {

bool TProjectFilterClass::wildcardMatch(QStringView pattern, QStringView name)
{
    // Iterative match with one back-tracking point for the last '*': linear in practice and
    // never recursive, whatever the pattern.
    qsizetype p = 0;
    // With "*.PHP*" and "A.PHP5", the first '*' starts out empty, '.' fails against 'A', so the
    // star takes 'A' and ".PHP" then matches; the second '*' takes the '5'.
    qsizetype n = 0;
    qsizetype starP = -1;
    qsizetype starN = 0;
    while (n < name.size()) {
        if (p < pattern.size()
            && (pattern.at(p) == QLatin1Char('?') || pattern.at(p) == name.at(n))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            // The last '*' swallows one more character of the name and the comparison starts again
            // right behind it.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match an empty run, so "A*" fits "A".
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

QString TProjectFilterClass::regExpError(const QString &pattern)
{
    // Uses the same option as fill, so an empty result here means that fill keeps the rule.
    const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
    return re.isValid() ? QString() : re.errorString();
}

void TProjectFilterClass::fill(List &list, const QList<TProjectFilterRule> &rules)
{
    for (const TProjectFilterRule &rule : rules) {
        // Dropped rules do not count in accept: an include list left with no rules lets every name
        // through.
        if (rule.matchPattern.isEmpty())
            continue;
        Entry entry;
        entry.usage = rule.usage();
        if (rule.regExpr) {
            entry.regExp = QRegularExpression(rule.matchPattern,
                                              QRegularExpression::CaseInsensitiveOption);
            if (!entry.regExp.isValid())
                continue;
            entry.pattern = rule.matchPattern;
            list.regExps.append(entry);
        } else {
            // Upper-cased once here; List::matches does the same to the name.
            entry.pattern = rule.matchPattern.toUpper();
            list.wildcards.append(entry);
        }
    }
}

void TProjectFilterClass::load(const TProjectFilters &filters)
{
    // fill only appends, so without this a second load would add to the old rules.
    clear();
    fill(m_filesInclude, filters.filesInclude);
    fill(m_filesExclude, filters.filesExclude);
    fill(m_foldersInclude, filters.foldersInclude);
    fill(m_foldersExclude, filters.foldersExclude);
}

void TProjectFilterClass::clear()
{
    m_filesInclude = {};
    m_filesExclude = {};
    m_foldersInclude = {};
    m_foldersExclude = {};
}

bool TProjectFilterClass::isEmpty() const
{
    return m_filesInclude.isEmpty() && m_filesExclude.isEmpty() && m_foldersInclude.isEmpty()
           && m_foldersExclude.isEmpty();
}

bool TProjectFilterClass::List::matches(const QString &name, int bit) const
{
    if (!wildcards.isEmpty()) {
        const QString upper = name.toUpper();
        for (const Entry &entry : wildcards) {
            if ((entry.usage & bit) && wildcardMatch(entry.pattern, upper))
                return true;
        }
    }
    for (const Entry &entry : regExps) {
        // The expression is not anchored: "inc" also hits "include.txt" unless the rule itself
        // uses ^ and $.
        if ((entry.usage & bit) && entry.regExp.match(name).hasMatch())
            return true;
    }
    return false;
}

// An exclude hit beats an include hit. An empty include list admits all names, but a list whose
// rules are all for the other usage admits none.
bool TProjectFilterClass::accept(const List &include, const List &exclude, const QString &name,
                                 TFilterUsage usage)
{
    const int bit = usage == TFilterUsage::Parser ? 1 : 2;
    if (!include.isEmpty() && !include.matches(name, bit))
        return false;
    return exclude.isEmpty() || !exclude.matches(name, bit);
}

bool TProjectFilterClass::acceptFolder(const QString &name, TFilterUsage usage) const
{
    return accept(m_foldersInclude, m_foldersExclude, name, usage);
}

bool TProjectFilterClass::acceptFile(const QString &name, TFilterUsage usage) const
{
    return accept(m_filesInclude, m_filesExclude, name, usage);
}

static TProjectFilterRule rule(const QString &pattern, int usage)
{
    // The bits are those accept tests: 1 for the parser, 2 for the project list, 3 for both.
    return TProjectFilterRule{pattern, false, (usage & 1) != 0, (usage & 2) != 0};
}

TProjectFilters defaultProjectFilters()
{
    TProjectFilters f;
    // The last rule is for the list only, so "logo.png" is shown in the tree but not parsed.
    f.filesInclude = {rule(QStringLiteral("*.php*"), 3), rule(QStringLiteral("*.inc"), 3),
                      rule(QStringLiteral("*.css"), 3), rule(QStringLiteral("*"), 2)};
    f.foldersExclude = {rule(QStringLiteral(".svn"), 3), rule(QStringLiteral("CVS"), 3)};
    return f;
}

QStringList defaultWizardMasks()
{
    return {QStringLiteral("*.php*"), QStringLiteral("*.inc"), QStringLiteral("*.htm"),
            QStringLiteral("*.html"), QStringLiteral("*.css")};
}

TProjectFilters wizardProjectFilters(const QStringList &parserMasks, bool skipSvn, bool skipCvs,
                                     bool skipDependencies)
{
    TProjectFilters f;
    for (const QString &mask : parserMasks) {
        // If no mask is left, only the list-only "*" below remains and the parser accepts no file.
        if (!mask.trimmed().isEmpty())
            f.filesInclude.append(rule(mask.trimmed(), 3));
    }
    f.filesInclude.append(rule(QStringLiteral("*"), 2));
    if (skipSvn)
        f.foldersExclude.append(rule(QStringLiteral(".svn"), 3));
    if (skipCvs)
        f.foldersExclude.append(rule(QStringLiteral("CVS"), 3));
    if (skipDependencies) {
        // Version-control data is noise in the tree too; dependency folders stay browsable
        // but are not indexed.
        f.foldersExclude.append(rule(QStringLiteral(".git"), 3));
        f.foldersExclude.append(rule(QStringLiteral("vendor"), 1));
        f.foldersExclude.append(rule(QStringLiteral("node_modules"), 1));
    }
    return f;
}

} // namespace tessellon
