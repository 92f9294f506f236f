/*
 * Keeps a list view in step with the stored snapshots and lets the user save, apply and delete
 * them. m_list holds the data and m_model mirrors its names, so a change goes into m_list, is
 * written to disk and is then shown by refresh. Rows of the view therefore serve as indexes into
 * m_list. The file browser itself is reached through the m_current and m_apply callbacks.
 */
#include "panels/ui/snapshotspanel.h"

#include "panels/log.h"

#include <QAction>
#include <QInputDialog>
#include <QListView>
#include <QStringListModel>
#include <QToolBar>
#include <QVBoxLayout>

namespace tessellon {

TSnapshotsPanel::TSnapshotsPanel(QWidget *parent)
    : QWidget(parent)
    , m_model(new QStringListModel(this))
    , m_view(new QListView(this))
{
    setObjectName(QStringLiteral("FileBrowserSnapshots"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QToolBar(this);
    layout->addWidget(bar);
    layout->addWidget(m_view);
    m_view->setObjectName(QStringLiteral("ListBoxViews"));
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // updateActions finds the buttons by these object names, so they must exist before its first
    // call at the end of the constructor.
    auto add = [&](const char *name, const QString &text, void (TSnapshotsPanel::*run)()) {
        auto *a = bar->addAction(text, this, run);
        a->setObjectName(QLatin1String(name));
    };
    add("actSaveSnapshot", tr("Save file browser snapshot"), &TSnapshotsPanel::saveSnapshot);
    add("actLoadSnapshot", tr("Load file browser snapshot"), &TSnapshotsPanel::loadSnapshot);
    add("actDeleteSnapshot", tr("Delete file browser snapshot"),
        &TSnapshotsPanel::deleteSnapshot);
    connect(m_view, &QListView::doubleClicked, this, &TSnapshotsPanel::loadSnapshot);
    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TSnapshotsPanel::updateActions);
    updateActions();
}

QAction *TSnapshotsPanel::action(const QString &objectName) const
{
    return findChild<QAction *>(objectName);
}

void TSnapshotsPanel::load(const QString &userDataFolder)
{
    m_list.setFolder(userDataFolder);
    QString error;
    if (!m_list.load(&error))
        qCWarning(lcPanels) << "file browser snapshots:" << error;
    refresh(-1);
}

int TSnapshotsPanel::selectedRow() const
{
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Replacing the string list resets the model and loses the selection, so the caller passes the row
// to select; -1 selects nothing.
void TSnapshotsPanel::refresh(int select)
{
    m_model->setStringList(m_list.names());
    if (select >= 0)
        m_view->setCurrentIndex(m_model->index(select));
    else
        m_view->clearSelection();
    // A model reset clears the selection without emitting selectionChanged, so the buttons are
    // updated by hand.
    updateActions();
}

void TSnapshotsPanel::updateActions()
{
    const bool selected = selectedRow() >= 0;
    action(QStringLiteral("actLoadSnapshot"))->setEnabled(selected);
    action(QStringLiteral("actDeleteSnapshot"))->setEnabled(selected);
}

void TSnapshotsPanel::saveSnapshot()
{
    QString name;
    bool ok = false;
    if (m_prompt) {
        ok = m_prompt(&name);
    } else {
        name = QInputDialog::getText(this, tr("File Browser - Snapshot"),
                                     tr("Enter a name for the new snapshot"), QLineEdit::Normal,
                                     QString(), &ok);
    }
    // A name made of blanks is treated like Cancel.
    if (!ok || name.trimmed().isEmpty())
        return;
    const int row = m_list.store(name, m_current ? m_current() : QString());
    QString error;
    // A failed write is logged and no more: the snapshot stays in memory and in the view.
    if (!m_list.save(&error))
        qCWarning(lcPanels) << "cannot write the snapshots:" << error;
    refresh(row);
}

void TSnapshotsPanel::loadSnapshot()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    if (const auto view = m_list.view(m_list.names()[row]); view && m_apply)
        m_apply(*view);
}

void TSnapshotsPanel::deleteSnapshot()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // remove supplies the row to select next, which refresh takes as it is.
    const int next = m_list.remove(row);
    QString error;
    if (!m_list.save(&error))
        qCWarning(lcPanels) << "cannot write the snapshots:" << error;
    refresh(next);
}

} // namespace tessellon
