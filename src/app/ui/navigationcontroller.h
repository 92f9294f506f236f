#pragma once

#include "insight/jumphistory.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QComboBox;
class QMenu;
class QToolButton;

namespace tessellon {

class CodeInsightEngine;
class DeclarationFinder;
class TGlobalCodeFilterForm;
class TMainChildForm;
class TMainForm;
class TUserTextFile;
class TfrmDockCodeExplorer;
struct DeclarationPlace;

// Navigation in the main window: the jump history (Back/Forward with their drop-down lists),
// jumps to declarations (Ctrl+click, the "Jump to Declaration" dialog and its commands), the
// code navigator (next/previous declaration, documentation comments) and the code explorer
// panel. Every jump the window makes goes through jump(), or is bracketed by the window's
// jumpStarting()/jumpFinished() signals, so that it is recorded.
class TNavigationController : public QObject
{
    Q_OBJECT
public:
    explicit TNavigationController(TMainForm *form);
    ~TNavigationController() override;

    TJumpHistoryManager *history() { return &m_history; }
    TfrmDockCodeExplorer *explorer() const { return m_explorer; }
    QAction *action(const QString &name) const;

    // Goes to a place (opening its file when needed), selects `length` characters there (the
    // whole line for -1) and records the jump.
    void jump(const QString &fileName, int line, int column, int length = 0);
    // Ctrl+click at the caret of `document`.
    void declarationAtCaret(TMainChildForm *document);
    // The dialog over the declarations of the active file (`fileOnly`), else of the open
    // project's files, or of every parsed file while no project is open.
    void showDeclarations(unsigned kinds, bool fileOnly);
    // The open project's files (nullopt while none is open), for the project declarations.
    void setProjectFilesProvider(std::function<std::optional<QStringList>()> provider)
    {
        m_projectFiles = std::move(provider);
    }
    void nextDeclaration(bool forward);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach();
    void buildActions();
    void bindDocument(TMainChildForm *document);
    void recordOrigin();
    void recordArrival();
    // Moves the caret without recording (history steps, code navigator).
    void moveTo(const QString &fileName, int line, int column, int length,
                const std::function<void()> &after = {});
    void show(TMainChildForm *document, int line, int column, int length);
    void rebuildHistoryMenus();
    void refreshExplorer();
    void explorerDeclarations(const QString &name);
    bool choosePlace(const std::vector<DeclarationPlace> &places, const QString &name,
                     unsigned kinds, const QString &file, bool byName);
    TGlobalCodeFilterForm *dialog();
    void saveDeclarationHistory();
    void addDocumentation(int command);
    void updateDocumentationMenu();
    // The toolbar's "Classes" and "Functions" lists of the file the explorer shows.
    void refillToolbarLists(const QString &fileName);
    void toolbarListChosen(bool classes, int index);
    TMainChildForm *activeDocument() const;

    TMainForm *m_form;
    TJumpHistoryManager m_history;
    std::unique_ptr<CodeInsightEngine> m_engine;
    std::unique_ptr<DeclarationFinder> m_finder;
    TfrmDockCodeExplorer *m_explorer = nullptr;
    TGlobalCodeFilterForm *m_dialog = nullptr;
    QToolButton *m_backButton = nullptr;
    QToolButton *m_forwardButton = nullptr;
    QMenu *m_docMenu = nullptr;
    QComboBox *m_classList = nullptr;
    QComboBox *m_functionList = nullptr;
    // Where each entry of the two toolbar lists points (same order as the list).
    struct ToolbarPlace {
        QByteArray name;
        int line = 0;
        int column = 0;
    };
    std::vector<ToolbarPlace> m_classPlaces;
    std::vector<ToolbarPlace> m_functionPlaces;
    std::vector<QAction *> m_actions;
    std::vector<QPointer<TMainChildForm>> m_bound;
    std::unique_ptr<TUserTextFile> m_historyFile;
    QStringList m_declarationHistory;
    std::function<std::optional<QStringList>()> m_projectFiles;
    bool m_historyLoaded = false;
    bool m_attached = false;
};

} // namespace tessellon
