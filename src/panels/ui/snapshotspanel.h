#pragma once

#include "panels/snapshots.h"

#include <QWidget>

#include <functional>

class QAction;
class QListView;
class QStringListModel;

namespace tessellon {

// The "File Browser Snapshots" panel: save, load and delete named views of the file browser.
class TSnapshotsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TSnapshotsPanel(QWidget *parent = nullptr);

    TSnapshotList &list() { return m_list; }
    QListView *view() const { return m_view; }
    QAction *action(const QString &objectName) const;
    void load(const QString &userDataFolder);

    // The file browser's current view, and how a stored view is applied to it.
    void setCurrentView(std::function<QString()> current) { m_current = std::move(current); }
    void setApplyView(std::function<void(const QString &)> apply) { m_apply = std::move(apply); }
    // Replaces the name prompt (tests); false for Cancel.
    void setNamePrompt(std::function<bool(QString *)> prompt) { m_prompt = std::move(prompt); }

    void saveSnapshot();
    void loadSnapshot();
    void deleteSnapshot();
    int selectedRow() const;

private:
    void refresh(int select);
    void updateActions();

    TSnapshotList m_list;
    QStringListModel *m_model;
    QListView *m_view;
    std::function<QString()> m_current;
    std::function<void(const QString &)> m_apply;
    std::function<bool(QString *)> m_prompt;
};

} // namespace tessellon
