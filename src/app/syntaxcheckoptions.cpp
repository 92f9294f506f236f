/*
 * Turns a highlighter kind and the stored settings into the values the live syntax check runs
 * with. checkTargetFor() picks the lexer options and start mode, while the other functions read
 * the settings registry afresh on each call and keep nothing.
 */
#include "app/syntaxcheckoptions.h"

#include "app/settings.h"

namespace tessellon {

TCheckTarget checkTargetFor(HighlighterKind kind, int htmlVersion, int cssVersion)
{
    TCheckTarget t;
    // Out-of-range versions are pulled to the nearest limit: HTML 7 becomes 5, CSS 0 becomes 1.
    t.options.htmlVersion = qBound(0, htmlVersion, 5);
    t.options.cssVersion = qBound(1, cssVersion, 2);
    switch (kind) {
    case HighlighterKind::Php: // PHP blocks in plain markup, as the editor lexes it
        t.options.cssInMarkup = false;
        t.options.scriptInMarkup = false;
        t.web = t.php = true;
        break;
    case HighlighterKind::Intelligent:
        t.web = t.php = true;
        break;
    case HighlighterKind::Html:
    case HighlighterKind::Smarty:
        t.options.phpInMarkup = false;
        t.options.phpInCss = false;
        t.options.phpInScript = false;
        t.web = true;
        break;
    case HighlighterKind::Css:
        t.options.phpInCss = false;
        t.options.phpInScript = false;
        t.mode = StartCss;
        t.web = true;
        break;
    case HighlighterKind::JavaScript:
        t.options.phpInCss = false;
        t.options.phpInScript = false;
        t.mode = StartScript;
        t.web = true;
        break;
    // Other kinds keep web and php false, so the web check does not apply to them.
    default: break;
    }
    return t;
}

TSynWebSyntaxCheckSettings syntaxCheckSettings(const Settings &s)
{
    static const int kDelays[] = {1000, 250, 500, 1000, 1500, 2000, 3000};
    TSynWebSyntaxCheckSettings c;
    c.PhpSyntaxCheck = s.boolValue(u"chk_realtimesyntaxcheck.Checked");
    c.SynWebSyntaxCheck = s.boolValue(u"chk_realtimesyntaxcheck_html_css.Checked");
    const QString php = s.text(u"edtLiveSyntaxPHP.Text").trimmed();
    c.PhpPath = php.isEmpty() ? QStringLiteral("php") : php;
    const int delay = s.intValue(u"cb_realtimesyntaxcheck_timer.ItemIndex");
    // Clamping keeps the index inside the seven entries: -1 gives the first, 1000 ms, and 9 gives
    // the last, 3000 ms.
    c.Interval = kDelays[qBound(0, delay, int(std::size(kDelays)) - 1)];
    c.TodoItemsPrefix1 = s.text(u"edt_todo_php_prefix.Text");
    c.TodoItemsPrefix2 = s.text(u"edt_todo_html_prefix.Text");
    c.BugItemsPrefix1 = s.text(u"edt_bug_php_prefix.Text");
    c.BugItemsPrefix2 = s.text(u"edt_bug_html_prefix.Text");
    return c;
}

SyntaxReportMode syntaxReportMode(const Settings &settings)
{
    // The second checkbox matters only once silent mode is on; without silent mode results are
    // reported in full.
    if (!settings.boolValue(u"chk_realtimesyntaxcheck_silentmode.Checked"))
        return SyntaxReportMode::Full;
    return settings.boolValue(u"chk_realtimesyntaxcheck_silent.Checked")
               ? SyntaxReportMode::StatusBarOnly
               : SyntaxReportMode::StatusBarAndGutter;
}

bool syntaxCheckMarksErrors(const Settings &settings)
{
    // Silent mode is not looked at here, so this can be true together with StatusBarOnly.
    return settings.boolValue(u"chk_realtimesyntaxcheck_mark.Checked");
}

} // namespace tessellon
