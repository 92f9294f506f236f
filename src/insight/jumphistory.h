#pragma once
// Back/forward history of the jumps the main window makes (declarations, search hits,
// call-stack frames, project files). Headless: the window shows the two lists as drop-down
// menus and moves the editor when a step fires executeRequested().

#include <QObject>
#include <QString>

#include <vector>

namespace tessellon {

// A place in a document: its file name as the document reports it and a 1-based caret.
struct JumpPlace {
    QString fileName;
    int line = 0;    // 1-based; 0 when no document was open
    int column = 0;  // 1-based

    void clear() { *this = JumpPlace(); }
    bool operator==(const JumpPlace &o) const = default;
};

class TJumpHistoryManager : public QObject
{
    Q_OBJECT

public:
    explicit TJumpHistoryManager(QObject *parent = nullptr);

    // Where the caret stood when the jump that is starting was asked for.
    void SetOrigin(const QString &fileName, int line, int column);
    void ClearOrigin();
    // Records a completed jump to (fileName, line, column): the origin goes onto the back
    // list (unless no document was open) and the forward list empties.
    void AddJump(const QString &fileName, int line, int column);
    // One step; nothing happens on an empty list.
    void Back();
    void Forward();
    // Several steps at once to the entry `index` of a list (0 oldest), moving the editor once.
    void BackTo(int index);
    void ForwardTo(int index);
    void BeginUpdate() { ++m_updateCount; }
    // Lowers the batch counter; at 0 and with `rebuild`, announces the changed lists.
    void EndUpdate(bool rebuild);

    // Oldest first; the next Back reaches the last entry.
    const std::vector<JumpPlace> &backList() const { return m_back; }
    // The next Forward reaches the last entry.
    const std::vector<JumpPlace> &forwardList() const { return m_forward; }
    const JumpPlace &present() const { return m_present; }
    const JumpPlace &origin() const { return m_origin; }
    // "%s [%d]": the file name and the line of an entry, as its menu shows it.
    static QString caption(const JumpPlace &place);

signals:
    // A step chose a place: the window brings it to the front. Not recorded as a jump.
    void executeRequested(const QString &fileName, int line, int column);
    // The lists changed: menus are rebuilt, buttons enabled by non-empty lists.
    void listsChanged();

private:
    void step(std::vector<JumpPlace> &from, std::vector<JumpPlace> &to);
    void stepTo(std::vector<JumpPlace> &from, std::vector<JumpPlace> &to, int index);

    std::vector<JumpPlace> m_back;
    std::vector<JumpPlace> m_forward;
    JumpPlace m_origin;
    JumpPlace m_present;
    int m_updateCount = 0;
};

} // namespace tessellon
