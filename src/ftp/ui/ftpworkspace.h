#pragma once

// The FTP panel: the project panel's tree, model and commands over FTP folders, one top row
// per account (all of them, or only the one chosen in "Select connection"), listed lazily as
// they are expanded. Adds what applies to FTP items only: the Permission and Owner / Group
// columns and "Change permission" (the permission dialog). Uploads and downloads are the
// panel's own "Import from ..." and "Export to ..." copies.

#include "projects/ftpfs.h"

#include <QObject>

#include <functional>
#include <optional>

class QMenu;
class QToolButton;

namespace tessellon {

class TProjectPanel;

class TFtpWorkspace : public QObject
{
    Q_OBJECT
public:
    struct Root
    {
        QString name; // the account's name, for the connection selector
        TFSFtpDirectoryItemPtr folder;
    };

    // Sets `panel` up as the FTP panel (it stays the caller's).
    explicit TFtpWorkspace(TProjectPanel *panel);
    ~TFtpWorkspace() override;

    TProjectPanel *panel() const { return m_panel; }
    // The top rows, in order; the selected connection is kept when it still exists.
    void setRoots(const QList<Root> &roots);
    QList<Root> roots() const { return m_roots; }
    // The one account shown (its position in the roots), or -1 for all.
    void setSelectedConnection(int position);
    int selectedConnection() const { return m_selected; }
    QMenu *connectionMenu() const { return m_connections; }

    // The permission dialog's number text (nullopt when cancelled), replaceable for tests.
    using PermissionPrompt = std::function<std::optional<QString>(int mode)>;
    void setPermissionPrompt(PermissionPrompt prompt) { m_permissionPrompt = std::move(prompt); }

private:
    void makeCommands();
    void fillConnectionMenu();
    void applyVisibility();
    // The selected FTP items whose permissions can change (not links under a virtual folder).
    QList<TFSFileBasePtr> permissionTargets() const;
    void changePermissions();

    TProjectPanel *m_panel;
    QList<Root> m_roots;
    int m_selected = -1;
    QMenu *m_connections = nullptr;
    QToolButton *m_selector = nullptr;
    PermissionPrompt m_permissionPrompt;
};

} // namespace tessellon
