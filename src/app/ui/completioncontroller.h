#pragma once

#include "insight/codeinsight.h"
#include "insight/ui/completionwindow.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

namespace tessellon {

class Settings;
class TMainChildForm;
class TMainForm;

// The completion option set the user's "Code Completions" and "Code Tip" settings give.
TCodeCompletionOptions completionOptionsFromSettings(const Settings &settings);

// Binds completion and parameter hints to the main window: one engine over the window's code
// manager, one completion window and one hint, and a binding per document editor. Options
// follow the settings each time they are applied.
class TCompletionController : public QObject
{
    Q_OBJECT
public:
    explicit TCompletionController(TMainForm *form);
    ~TCompletionController() override;

    CodeInsightEngine *engine() const { return m_engine.get(); }
    TSynWebCodeCompletion *window() const { return m_window; }
    TCodeParamHint *hint() const { return m_hint; }
    TCodeCompletionBinding *bindingFor(TMainChildForm *document) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach();
    void bind(TMainChildForm *document);
    void applySettings();
    void release();

    TMainForm *m_form;
    bool m_attached = false;
    std::unique_ptr<CodeInsightEngine> m_engine;
    QPointer<TSynWebCodeCompletion> m_window;
    QPointer<TCodeParamHint> m_hint;
    std::vector<QPointer<TCodeCompletionBinding>> m_bindings;
    int m_autoTimerMs = 1000;
};

} // namespace tessellon
