#pragma once

#include "app/autocorrectlists.h"
#include "app/settingssyntax.h"

#include <QDialog>
#include <QHash>
#include <QPushButton>
#include <QVariant>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QComboBox;

namespace tessellon {

class Settings;

// A button that shows and picks a colour setting; its value is a colour text.
class TColorButton : public QPushButton
{
    Q_OBJECT
public:
    explicit TColorButton(QWidget *parent = nullptr);
    QString colorText() const { return m_color; }
    void setColorText(const QString &color);
signals:
    void colorChanged();
private:
    void pick();
    QString m_color;
};

// A button that shows and picks a font setting.
class TFontButton : public QPushButton
{
    Q_OBJECT
public:
    explicit TFontButton(QWidget *parent = nullptr);
    QVariant fontValue() const { return m_font; }
    void setFontValue(const QVariant &font);
private:
    void pick();
    QVariant m_font;
};

// The Options dialog. Every setting edited here has a control whose object name is the
// setting's component name, so copying the settings in and out is one loop over the keys.
class Tdlg_preferences : public QDialog
{
    Q_OBJECT
public:
    explicit Tdlg_preferences(Settings &settings, QWidget *parent = nullptr);

    // Selects, when the dialog is shown, the first page after "General" whose title contains
    // `key` (without regard to case), e.g. "php manual". The key is forgotten afterwards.
    void setStartPageKey(const QString &key) { m_startKey = key; }
    bool selectPageByKey(const QString &key);
    QString currentPageTitle() const;
    // The page titles in tree order.
    QStringList pageTitles() const;

    // The text of a new PHP document, edited on the Templates page.
    void setNewPhpTemplate(const QString &text);
    QString newPhpTemplate() const;

    // The control editing `key`, or nullptr.
    QWidget *controlFor(const QString &key) const;
    // The value the control of `key` shows now.
    QVariant controlValue(const QString &key) const;

    // Puts the factory values into the controls (what "Default..." does after its question).
    void applyFactoryValues();
    // "Default...": asks first; only Yes changes the controls.
    void askForDefaults();

    // The lists edited on their pages (loaded the first time the page is shown).
    QList<AutoCorrectEntry> autoCorrectEntries() const;
    void setAutoCorrectEntries(const QList<AutoCorrectEntry> &entries);
    QList<AutoCompleteEntry> autoCompleteEntries() const;
    bool autoCorrectPageLoaded() const { return m_autoCorrectLoaded; }

    // The chosen code page number.
    int chosenCodePage() const;

    static QString resetQuestion();

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void hideWindowsOnlyParts();
    void buildPages();
    QWidget *addPage(const QString &title, QTreeWidgetItem *parent = nullptr);
    void pageChanged();
    void copyIn();
    void copyOut();
    void setControlValue(QWidget *control, const QString &key, const QVariant &value);
    void loadAutoCorrectPage();
    void loadAutoCompletePage();
    void loadHighlighterPage();
    void showHighlighterAttribute();
    void storeHighlighterAttribute();
    void resetHighlighter();
    void saveHighlighters();
    void writeSplashSwitch();

    Settings &m_settings;
    QTreeWidget *m_tree = nullptr;
    QStackedWidget *m_stack = nullptr;
    QHash<QTreeWidgetItem *, QWidget *> m_pageOfItem;
    QHash<QString, QWidget *> m_pageByTitle;
    QString m_startKey;

    QPlainTextEdit *m_template = nullptr;
    QComboBox *m_codePages = nullptr;

    QTableWidget *m_autoCorrect = nullptr;
    bool m_autoCorrectLoaded = false;

    QTableWidget *m_autoComplete = nullptr;
    QPlainTextEdit *m_autoCompleteResult = nullptr;
    bool m_autoCompleteLoaded = false;
    bool m_autoCompleteEdited = false;

    QListWidget *m_highlighters = nullptr;
    QListWidget *m_attributes = nullptr;
    TColorButton *m_attrForeground = nullptr;
    TColorButton *m_attrBackground = nullptr;
    QCheckBox *m_attrStyle[4] = {};
    QList<SyntaxScheme> m_schemes;
    bool m_highlighterLoaded = false;
    bool m_showingAttribute = false;
};

} // namespace tessellon
