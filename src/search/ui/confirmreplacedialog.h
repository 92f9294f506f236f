#pragma once

#include "search/searchengine.h"

#include <QDialog>

class QLabel;

namespace tessellon {

// "Confirm replace": asks whether to replace one found text.
class TConfirmReplaceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TConfirmReplaceDialog(const QString &found, QWidget *parent = nullptr);

    ReplaceAnswer answer() const { return m_answer; }
    static QString questionText(const QString &found);

    // Shows the dialog near `anchor` (global position of the match) and returns the answer.
    static ReplaceAnswer ask(const QString &found, QWidget *parent, const QPoint &anchor);

private:
    ReplaceAnswer m_answer = ReplaceAnswer::Cancel;
};

} // namespace tessellon
