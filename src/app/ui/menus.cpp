/*
 * Keeps the menu bar in one fixed order by giving each object name a rank and inserting a new menu
 * before the first one of higher rank.
 */
#include "app/ui/menus.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace tessellon {

int topLevelMenuRank(const QString &objectName)
{
    static const QStringList kOrder = {
        QStringLiteral("menuFile"),    QStringLiteral("menuEdit"),  QStringLiteral("menuView"),
        QStringLiteral("menuSearch"),  QStringLiteral("menuProject"), QStringLiteral("menuRun"),
        QStringLiteral("menuDebug"),   QStringLiteral("menuTools"), QStringLiteral("menuHelp"),
    };
    // Tools has index 7 and rank 14, Help index 8 and rank 16, so an unknown name gets 8 * 2 - 1 =
    // 15.
    const qsizetype at = kOrder.indexOf(objectName);
    // Unknown menus rank between Tools and Help (ranks are doubled to leave that room).
    return at >= 0 ? int(at) * 2 : int(kOrder.size() - 1) * 2 - 1;
}

QMenu *topLevelMenu(QMainWindow *window, const QString &objectName, const QString &title)
{
    QMenuBar *bar = window->menuBar();
    for (QAction *action : bar->actions()) {
        if (QMenu *menu = action->menu(); menu && menu->objectName() == objectName)
            return menu;
    }
    auto *menu = new QMenu(title, window);
    menu->setObjectName(objectName);
    const int rank = topLevelMenuRank(objectName);
    QAction *before = nullptr;
    for (QAction *action : bar->actions()) {
        const QMenu *other = action->menu();
        // The strict comparison puts a menu after those of equal rank, so unknown menus keep their
        // order of creation. Without a higher rank, before stays null and the menu is appended.
        if (other && topLevelMenuRank(other->objectName()) > rank) {
            before = action;
            break;
        }
    }
    bar->insertMenu(before, menu);
    return menu;
}

} // namespace tessellon
