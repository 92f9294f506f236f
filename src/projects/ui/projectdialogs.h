#pragma once

// The project dialogs: the new-project wizard, the project properties (name, description,
// local-server mapping, filters, the debugger's path mappings) and the project manager that
// edits a copy of the projects document so that Cancel changes nothing.

#include "projects/projectsfile.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTableWidget;

namespace tessellon {

class TNewProjectWizard : public QDialog
{
    Q_OBJECT
public:
    explicit TNewProjectWizard(QWidget *parent = nullptr);
    void setRootFolder(const QString &folder);
    // The project as entered: a root with the title, the root folder linked, the wizard's
    // filters (dependency folders kept out of indexing unless unchecked).
    TProject project() const;
    void accept() override;

private:
    QLineEdit *m_title;
    QLineEdit *m_folder;
    QPlainTextEdit *m_masks;
    QCheckBox *m_svn;
    QCheckBox *m_cvs;
    QCheckBox *m_dependencies;
    QPlainTextEdit *m_description;
    QLabel *m_error;
};

class TProjectPropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TProjectPropertiesDialog(const TProject &project, QWidget *parent = nullptr);
    TProject project() const;
    void accept() override;

    // The debugger's path mappings as the table holds them: rows with both cells blank are
    // left out. Checked on OK: both sides filled in and absolute.
    QList<TProjectPathMapping> pathMappings() const;

private:
    void addRule(int list, const TProjectFilterRule &rule);
    void addMapping(const TProjectPathMapping &mapping);
    QString mappingProblem() const;
    TProject m_project;
    QLineEdit *m_name;
    QPlainTextEdit *m_description;
    QCheckBox *m_useLocalhost;
    QLineEdit *m_localhost;
    QLineEdit *m_port;
    QLineEdit *m_localPath;
    QTableWidget *m_rules;
    QTableWidget *m_mappings;
    QLabel *m_error;
};

// The project list. Results: 0 cancelled, 1 confirmed, 2 "Open project" (openIndex()), 3
// "Close project".
class TProjectManagerDialog : public QDialog
{
    Q_OBJECT
public:
    TProjectManagerDialog(const TProjectsDocument &document, int openIndex,
                          QWidget *parent = nullptr);
    const TProjectsDocument &document() const { return m_document; }
    int chosenIndex() const { return m_chosen; }
    int result2() const { return m_result; }
    QListWidget *list() const { return m_list; }

private:
    void fill(int select);
    void moveCurrent(int delta);
    TProjectsDocument m_document;
    QListWidget *m_list;
    int m_chosen = -1;
    int m_result = 0;
};

} // namespace tessellon
