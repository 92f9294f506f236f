/*
 * Keeps a back stack, a forward stack and the present place, and asks for editor moves by signal
 * instead of making them. A jump takes two calls: SetOrigin() before it and AddJump() once it has
 * landed. A step puts the present place onto one stack and takes its replacement from the other,
 * so Back() and Forward() are mirror images.
 */
#include "insight/jumphistory.h"

namespace tessellon {

TJumpHistoryManager::TJumpHistoryManager(QObject *parent)
    : QObject(parent)
{
}

void TJumpHistoryManager::SetOrigin(const QString &fileName, int line, int column)
{
    m_origin = JumpPlace{fileName, line, column};
}

void TJumpHistoryManager::ClearOrigin()
{
    m_origin.clear();
}

void TJumpHistoryManager::AddJump(const QString &fileName, int line, int column)
{
    m_forward.clear();
    m_present = JumpPlace{fileName, line, column};
    if (m_origin.line > 0)
        m_back.push_back(m_origin);
    emit listsChanged();
}

void TJumpHistoryManager::step(std::vector<JumpPlace> &from, std::vector<JumpPlace> &to)
{
    if (from.empty())
        return;
    to.push_back(m_present);
    m_present = from.back();
    from.pop_back();
    if (m_updateCount == 0) {
        emit listsChanged();
        emit executeRequested(m_present.fileName, m_present.line, m_present.column);
    }
}

void TJumpHistoryManager::Back()
{
    step(m_back, m_forward);
}

void TJumpHistoryManager::Forward()
{
    step(m_forward, m_back);
}

void TJumpHistoryManager::stepTo(std::vector<JumpPlace> &from, std::vector<JumpPlace> &to,
                                 int index)
{
    if (index < 0 || index >= int(from.size()))
        return;
    // The steps in between move nothing; the last one moves the editor once.
    BeginUpdate();
    // With 5 entries and index 2 there are 2 silent steps, past entries 4 and 3; the third step
    // lands on entry 2.
    const int steps = int(from.size()) - 1 - index;
    for (int i = 0; i < steps; ++i)
        step(from, to);
    // Passing false avoids a second listsChanged(), because the last step emits its own.
    EndUpdate(false);
    step(from, to);
}

void TJumpHistoryManager::BackTo(int index)
{
    stepTo(m_back, m_forward, index);
}

void TJumpHistoryManager::ForwardTo(int index)
{
    stepTo(m_forward, m_back, index);
}

void TJumpHistoryManager::EndUpdate(bool rebuild)
{
    if (m_updateCount > 0)
        --m_updateCount;
    if (m_updateCount == 0 && rebuild)
        emit listsChanged();
}

QString TJumpHistoryManager::caption(const JumpPlace &place)
{
    return QStringLiteral("%1 [%2]").arg(place.fileName).arg(place.line);
}

} // namespace tessellon
