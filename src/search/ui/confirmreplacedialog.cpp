/*
 * Asks about one replacement with four buttons and hands back the choice. Each button stores its
 * answer in m_answer before closing the dialog, and ask reads it once exec returns. m_answer
 * starts as Cancel, so Escape or the window's close button counts as Cancel.
 */
#include "search/ui/confirmreplacedialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tessellon {

QString TConfirmReplaceDialog::questionText(const QString &found)
{
    return tr("Replace this occurence of \"%1\"?").arg(found);
}

TConfirmReplaceDialog::TConfirmReplaceDialog(const QString &found, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ConfirmReplaceDialog"));
    setWindowTitle(tr("Confirm replace"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *text = new QLabel(questionText(found), this);
    text->setObjectName(QStringLiteral("lblConfirmation"));
    text->setTextFormat(Qt::PlainText); // the found text is shown as it is
    text->setWordWrap(true);
    row->addWidget(text, 1);
    layout->addLayout(row);

    auto *buttons = new QHBoxLayout;
    const auto add = [this, buttons](const QString &caption, const char *name, ReplaceAnswer a) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // The answer travels in m_answer and not in exec's result, because Yes, No and Yes to all
        // share accept().
        connect(b, &QPushButton::clicked, this, [this, a] {
            m_answer = a;
            a == ReplaceAnswer::Cancel ? reject() : accept();
        });
        buttons->addWidget(b);
        return b;
    };
    // Enter answers Yes unless another button has the focus.
    add(tr("&Yes"), "btnYes", ReplaceAnswer::Yes)->setDefault(true);
    add(tr("&No"), "btnNo", ReplaceAnswer::No);
    add(tr("Yes to &all"), "btnYesToAll", ReplaceAnswer::YesToAll);
    add(tr("Cancel"), "btnCancel", ReplaceAnswer::Cancel);
    layout->addLayout(buttons);
}

ReplaceAnswer TConfirmReplaceDialog::ask(const QString &found, QWidget *parent,
                                         const QPoint &anchor)
{
    TConfirmReplaceDialog dialog(found, parent);
    dialog.adjustSize();
    // isNull is true for (0, 0), so that anchor means no position and leaves the placement to Qt.
    if (!anchor.isNull())
        dialog.move(anchor + QPoint(0, 24)); // below the match, so it stays visible
    dialog.exec();
    return dialog.answer();
}

} // namespace tessellon
