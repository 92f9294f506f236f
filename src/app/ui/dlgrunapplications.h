#pragma once

#include "app/runtools.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;
class QTreeWidget;

namespace tessellon {

// "Debug with Parameters": the argument text of a run, with the history of earlier ones.
class TDlgRunParameters : public QDialog
{
    Q_OBJECT
public:
    TDlgRunParameters(const QStringList &history, QWidget *parent = nullptr);

    QString arguments() const;
    // The history after the dialog: a non-empty entry moved to the top; empty after Clear.
    QStringList history() const { return m_history; }
    QComboBox *combo() const { return m_combo; }
    // Replaces the question of Clear (tests); returns true for Yes.
    void setClearQuestion(std::function<bool()> ask) { m_askClear = std::move(ask); }

    void done(int result) override;

private:
    void clearHistory();

    QComboBox *m_combo;
    QStringList m_history;
    std::function<bool()> m_askClear;
};

// The Application Manager: lists "applications.xml"; every change is written at once.
class TDlgApplications : public QDialog
{
    Q_OBJECT
public:
    // `activeFile`: the active document's path when it is a saved local file, else empty.
    TDlgApplications(const QString &path, const QString &activeFile, QWidget *parent = nullptr);

    const TApplicationItems &items() const { return m_items; }
    QTreeWidget *list() const { return m_list; }
    bool addItem(const TApplicationItem &item);
    bool replaceItem(int index, const TApplicationItem &item);
    bool removeItem(int index);
    // Starts the selected program with its parameters and closes the dialog.
    bool runSelected();
    // Replaces how programs are started (tests).
    using Launcher = std::function<bool(const QString &program, const QStringList &args)>;
    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }

private:
    void refill();
    bool save();
    bool editItem(TApplicationItem *item);

    QString m_path;
    QString m_activeFile;
    TApplicationItems m_items;
    bool m_saveAllowed = true;
    QTreeWidget *m_list;
    Launcher m_launcher;
};

} // namespace tessellon
