/*
 * Runs named steps in a fixed order and supplies the name lists for the phases of the program's
 * life. A TStepSequence built from such a list starts with empty actions; setAction attaches code
 * to a name, and run walks the steps from front to back. The name is the only link between a list
 * entry and its action, so a string changed here must also change where it is bound. A step ends
 * the walk early by throwing TStepStop, which run turns into a false result.
 */
#include "app/startsequence.h"

#include "app/log.h"

#include <algorithm>

Q_LOGGING_CATEGORY(lcStartup, "tessellon.app.startup", QtInfoMsg)

namespace tessellon {

TStepSequence::TStepSequence(QString name, const QStringList &stepNames)
    : m_name(std::move(name))
{
    for (const QString &stepName : stepNames)
        append(stepName);
}

// Names must be unique because setAction binds the first match; a second step of the same name
// could not be reached through it. The constructor adds its names through here too, so the check
// covers the initial list.
void TStepSequence::append(const QString &stepName, Action action)
{
    Q_ASSERT_X(!contains(stepName), "TStepSequence::append", "step names must be unique");
    m_steps.push_back({stepName, std::move(action)});
}

// A later binding replaces the earlier one instead of running after it, and binding an empty
// Action turns the step back into one that run skips.
bool TStepSequence::setAction(const QString &stepName, Action action)
{
    auto it = std::find_if(m_steps.begin(), m_steps.end(),
                           [&](const Step &step) { return step.name == stepName; });
    if (it == m_steps.end()) {
        qCWarning(lcApp) << "no step" << stepName << "in" << m_name;
        return false;
    }
    it->action = std::move(action);
    return true;
}

bool TStepSequence::contains(const QString &stepName) const
{
    return std::any_of(m_steps.begin(), m_steps.end(),
                       [&](const Step &step) { return step.name == stepName; });
}

QStringList TStepSequence::names() const
{
    QStringList result;
    for (const Step &step : m_steps)
        result.append(step.name);
    return result;
}

// Steps that ran before a stop are not undone. With steps A, B and C where B throws TStepStop, A
// has taken effect, C does not run and failedStep receives B. Both output strings are written only
// on a stop, so after a true result they keep what the caller had in them. Any other kind of
// exception passes through to the caller.
bool TStepSequence::run(QString *failedStep, QString *message) const
{
    for (const Step &step : m_steps) {
        qCDebug(lcStartup).noquote() << m_name << "step:" << step.name;
        // Calling an empty std::function would throw std::bad_function_call, so an unbound step is
        // logged and passed over.
        if (!step.action)
            continue;
        try {
            step.action();
        } catch (const TStepStop &stop) {
            qCDebug(lcStartup).noquote() << m_name << "stopped at" << step.name << stop.message;
            if (failedStep)
                *failedStep = step.name;
            if (message)
                *message = stop.message;
            return false;
        }
    }
    return true;
}

namespace lifecycle {

// The instance check is first so that a stop there ends the run before any window step. The
// message loop is last because run does not go on until an action returns.
QStringList programStartSteps()
{
    return {
        QStringLiteral("single instance check"),
        QStringLiteral("splash"),
        QStringLiteral("application title"),
        QStringLiteral("create main window"),
        QStringLiteral("create tool windows"),
        QStringLiteral("create docking panels"),
        QStringLiteral("message loop"),
    };
}

QStringList formCreateSteps()
{
    return {
        QStringLiteral("process parameters"),
        QStringLiteral("ftp workspace view"),
        QStringLiteral("register new-file types"),
        QStringLiteral("start parameter-ready timer"),
        QStringLiteral("project filter"),
        QStringLiteral("error handler"),
        QStringLiteral("folders"),
        QStringLiteral("start page"),
        QStringLiteral("new PHP document template"),
        QStringLiteral("todo and bug list views"),
        QStringLiteral("toolbar layout and shortcuts"),
        QStringLiteral("projects"),
        QStringLiteral("beautifier profiles"),
        QStringLiteral("snippets and templates"),
        QStringLiteral("html attributes"),
        QStringLiteral("search history"),
        QStringLiteral("project lists and menus"),
    };
}

// Names need to be unique only within one sequence: "layout list" is also in formShowSteps and
// "file browser folder" in formCloseSteps. Joining those lists into one sequence would break the
// rule that append asserts.
QStringList settingsRestoreSteps()
{
    return {
        QStringLiteral("show state"),
        QStringLiteral("read stored properties"),
        QStringLiteral("debugger listener"),
        QStringLiteral("last project index"),
        QStringLiteral("ftp and file browser columns"),
        QStringLiteral("languages menu"),
        QStringLiteral("layout list"),
        QStringLiteral("update check"),
        QStringLiteral("recent project"),
        QStringLiteral("code page"),
        QStringLiteral("theme, file types and file browser view"),
        QStringLiteral("data folders"),
        QStringLiteral("highlighter colours and options"),
        QStringLiteral("per-user lists"),
        QStringLiteral("auto-complete list"),
        QStringLiteral("font list"),
        QStringLiteral("filter boxes"),
        QStringLiteral("recent files on start page"),
        QStringLiteral("php manual and database list"),
        QStringLiteral("code engine versions"),
        QStringLiteral("detect programs"),
        QStringLiteral("code manager switches"),
        QStringLiteral("start-up timer"),
        QStringLiteral("file browser folder"),
        QStringLiteral("file list sort, highlighter files and profiler"),
        QStringLiteral("getting started"),
        QStringLiteral("first-run dialog"),
    };
}

// The default panel layout precedes the stored one; swapped, the default would be applied last.
QStringList formShowSteps()
{
    return {
        QStringLiteral("default panel layout"),
        QStringLiteral("stored panel layout"),
        QStringLiteral("debug session view"),
        QStringLiteral("ftp workspace"),
        QStringLiteral("layout list"),
        QStringLiteral("search box history"),
        QStringLiteral("code library"),
        QStringLiteral("start code manager"),
    };
}

// A stop during the document checks leaves "save settings" unrun, but by then the file list sort
// step has already run.
QStringList closeQuerySteps()
{
    return {
        QStringLiteral("save file list sort"),
        QStringLiteral("documents close checks"),
        QStringLiteral("save settings"),
    };
}

// The last opened files are emptied, collected and then saved, in that order. Emptying after
// collecting would lose the names, and saving before collecting would miss them.
QStringList formCloseSteps()
{
    return {
        QStringLiteral("close project"),
        QStringLiteral("empty code library"),
        QStringLiteral("end debug sessions"),
        QStringLiteral("free docking panels"),
        QStringLiteral("save docking layout"),
        QStringLiteral("empty last opened files"),
        QStringLiteral("file browser folder"),
        QStringLiteral("collect last opened files"),
        QStringLiteral("reset recent files"),
        QStringLiteral("save mru.ini"),
        QStringLiteral("save debug_arguments.txt"),
        QStringLiteral("save new_template_php.txt"),
        QStringLiteral("save colors.txt"),
        QStringLiteral("save declarations_history.txt"),
        QStringLiteral("save todo.ini"),
        QStringLiteral("save todo.txt"),
        QStringLiteral("save bug.ini"),
        QStringLiteral("save bug.txt"),
        QStringLiteral("save filebrowser.txt"),
        QStringLiteral("save filelist_layout.dat"),
        QStringLiteral("save LastOpenedFiles.txt"),
        QStringLiteral("delete temporary files"),
        QStringLiteral("save toolbar layout"),
        QStringLiteral("mark closing"),
    };
}

// A TStepStop thrown early in this list would also skip the saves that stand after it, such as
// projects and search history.
QStringList formDestroySteps()
{
    return {
        QStringLiteral("save snippets and templates"),
        QStringLiteral("stop file browser views"),
        QStringLiteral("free lists"),
        QStringLiteral("stop console redirector"),
        QStringLiteral("save projects"),
        QStringLiteral("save beautifier profiles"),
        QStringLiteral("save search history"),
        QStringLiteral("release code containers"),
        QStringLiteral("free project filter"),
    };
}

} // namespace lifecycle

} // namespace tessellon
