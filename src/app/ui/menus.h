#pragma once

#include <QString>

class QMainWindow;
class QMenu;

namespace tessellon {

// The top-level menus in the order the menu bar shows them, by object name: "menuFile",
// "menuEdit", "menuView", "menuSearch", "menuProject", "menuRun", "menuDebug", "menuTools",
// "menuHelp". Other names go just before "menuHelp".
int topLevelMenuRank(const QString &objectName);

// Finds the window's top-level menu with this object name, or creates it with `title` at its
// place among the menus already there. Every part that adds a menu goes through here, so the
// order does not depend on which part was set up first.
QMenu *topLevelMenu(QMainWindow *window, const QString &objectName, const QString &title);

} // namespace tessellon
