#pragma once

// Internal to the language data: an immutable open-addressing name index. Lookups neither
// allocate nor convert case, which keeps the lexer's per-identifier lookup cheap.

#include <QList>
#include <QString>
#include <QStringView>

#include <vector>

namespace tessellon::langdata::detail {

class NameIndex
{
public:
    // `foldCase`: ASCII letters compare case-insensitively (names are stored in lower case).
    // The first of several equal names wins.
    void build(const QList<QString> &names, bool foldCase);
    int find(QStringView name) const;
    qsizetype maxLength() const { return m_maxLength; }

private:
    static char16_t fold(char16_t c) { return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c; }
    quint32 hash(QStringView name) const;

    // A slot keeps the name's full hash and where its text is, so that a look-up rejects
    // other names without touching their text, and the text of all names lies in one block.
    struct Slot
    {
        quint32 hash = 0;
        int index = -1;    // -1 = empty, otherwise the name's number
        quint32 offset = 0; // into m_chars
        quint32 length = 0;
    };
    std::vector<Slot> m_slots;
    std::vector<char16_t> m_chars; // every (folded) name, one after the other
    quint32 m_mask = 0;
    qsizetype m_maxLength = 0;
    bool m_foldCase = false;
};

} // namespace tessellon::langdata::detail
