#pragma once

#include "search/searchsettings.h"

#include <QDialog>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

namespace tessellon {

// "Find and Replace": a modeless window over the engine's settings. Every run writes the
// window into the settings (with the four histories) and calls the run callback with the
// operation; closing without a run puts back the texts found when the window opened.
class TfrmSearchReplace : public QDialog
{
    Q_OBJECT
public:
    static constexpr const char *kDefaultMasks =
        "*.php;*.php3;*.php4;*.php5;*.phtml;*.inc;*.sql;*.txt;*.html;*.htm;*.xhtml;*.shtml;"
        "*.shtm;*.css;*.xml;*.xsd;*.xsl;*.xslt;*.dtd;";

    TfrmSearchReplace(SearchSettings *settings, QWidget *parent = nullptr);

    void setRunCallback(std::function<void(SearchKind)> run) { m_run = std::move(run); }
    // Which scopes can be chosen now.
    void setAvailability(bool documentActive, bool projectOpen);
    // Fills the controls from the settings (search box: the search text, else the first
    // history entry).
    void loadSettings();
    // The texts to put back when the window closes without a run.
    void rememberTexts(const QString &search, const QString &replace);

    bool acted() const { return m_acted; }
    bool closeAfterRun() const;
    void setCloseAfterRun(bool on);

    // Runs an operation as its button does.
    void run(SearchKind kind);

    // The folder chooser ("..."), replaceable for tests.
    std::function<QString(const QString &start)> chooseFolder;

signals:
    void findNextRequested();
    void findPreviousRequested();
    void closing(); // before the window goes: the owner stores position and options

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    void build();
    void updateControls();
    void storeSettings();
    SearchScope checkedScope() const;
    void setScope(SearchScope scope);
    void finish();

    SearchSettings *m_settings;
    std::function<void(SearchKind)> m_run;
    bool m_acted = false;
    bool m_finished = false;
    bool m_documentActive = true;
    bool m_projectOpen = false;
    bool m_updating = false;
    QString m_rememberedSearch;
    QString m_rememberedReplace;

    QComboBox *m_search = nullptr;
    QComboBox *m_replace = nullptr;
    QComboBox *m_directory = nullptr;
    QComboBox *m_masks = nullptr;
    QCheckBox *m_case = nullptr;
    QCheckBox *m_wholeWords = nullptr;
    QCheckBox *m_backward = nullptr;
    QCheckBox *m_markResults = nullptr;
    QCheckBox *m_closeDialog = nullptr;
    QCheckBox *m_subdirs = nullptr;
    QRadioButton *m_methods[3] = {};
    QRadioButton *m_scopes[6] = {};
    QPushButton *m_browse = nullptr;
    QPushButton *m_find = nullptr;
    QPushButton *m_findAll = nullptr;
    QPushButton *m_replaceOne = nullptr;
    QPushButton *m_replaceAll = nullptr;
};

} // namespace tessellon
