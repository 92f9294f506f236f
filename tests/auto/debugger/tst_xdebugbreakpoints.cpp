// The breakpoint list's file operations: what documents call when they are renamed, closed
// with unsaved edits or reloaded, and the change events every live session is sent.
#include "debugger/xdebugbreakpoints.h"

#include <QTest>

using namespace tessellon;

namespace {

struct Event {
    TXdebugListEventType action;
    QString file;
    int line;
    int id;
};

// Records the change events the session registry would forward.
struct Recorder {
    explicit Recorder(TXdebugBreakpointList &list)
    {
        list.OnChange = [this](TXdebugBreakpointList *, const TXdebugBreakpoint &bp,
                               TXdebugListEventType action) {
            events.append({action, bp.fileName, bp.line, bp.uniqueId});
        };
    }
    int count(TXdebugListEventType action) const
    {
        return int(std::count_if(events.cbegin(), events.cend(),
                                 [&](const Event &e) { return e.action == action; }));
    }
    QList<Event> events;
};

QStringList describe(const TXdebugBreakpointList &list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i) {
        const TXdebugBreakpoint &bp = list.Item(i);
        out << QStringLiteral("%1:%2%3").arg(bp.fileName).arg(bp.line).arg(bp.enabled ? "" : "-");
    }
    return out;
}

} // namespace

class TestXdebugBreakpoints : public QObject
{
    Q_OBJECT
private slots:
    void renameMovesOnlyThatFile()
    {
        TXdebugBreakpointList list;
        list.ToggleBreakpoint(QStringLiteral("/w/a.php"), 3);
        list.ToggleBreakpoint(QStringLiteral("/w/b.php"), 4);
        list.ToggleBreakpoint(QStringLiteral("/w/a.php"), 9);
        list.ToggleBreakpoint(QStringLiteral("/w/A.php"), 5); // another file on this system
        const int firstId = list.Item(0).uniqueId;
        Recorder rec(list);
        list.RenameFileBreakpoints(QStringLiteral("/w/a.php"), QStringLiteral("/w/c.php"));
        QCOMPARE(describe(list),
                 (QStringList{"/w/c.php:3", "/w/b.php:4", "/w/c.php:9", "/w/A.php:5"}));
        // Each moved breakpoint is reported changed, keeping its id (sessions update it).
        QCOMPARE(rec.events.size(), 2);
        QCOMPARE(rec.count(TXdebugListEventType::xletChanged), 2);
        QCOMPARE(rec.events.first().id, firstId);
        QCOMPARE(rec.events.first().file, QStringLiteral("/w/c.php"));
        // Renaming to the same name reports nothing.
        list.RenameFileBreakpoints(QStringLiteral("/w/b.php"), QStringLiteral("/w/b.php"));
        QCOMPARE(rec.events.size(), 2);
    }

    void deleteRemovesEveryBreakpointOfTheFile()
    {
        TXdebugBreakpointList list;
        for (int line : {1, 2, 3})
            list.ToggleBreakpoint(QStringLiteral("/w/a.php"), line);
        list.ToggleBreakpoint(QStringLiteral("/w/b.php"), 2);
        list.ToggleBreakpoint(QStringLiteral("/w/A.php"), 2);
        Recorder rec(list);
        list.DeleteFileBreakpoints(QStringLiteral("/w/a.php"));
        QCOMPARE(describe(list), (QStringList{"/w/b.php:2", "/w/A.php:2"}));
        QCOMPARE(rec.count(TXdebugListEventType::xletRemoved), 3);
        // Last first, as the list is walked backwards.
        QCOMPARE(rec.events.first().line, 3);
        // The error-kind breakpoints are never part of a file.
        QCOMPARE(list.ErrorKind(xbeFatalError).exceptionName, QStringLiteral("Fatal error"));
    }

    void snapshotRestoredExactly()
    {
        TXdebugBreakpointList list;
        const QString file = QStringLiteral("/w/a.php");
        list.ToggleBreakpoint(file, 2);
        list.ToggleBreakpoint(QStringLiteral("/w/b.php"), 7);
        list.ToggleBreakpoint(file, 5);
        TXdebugBreakpoint disabled = list.Item(2);
        disabled.enabled = false;
        list.Update(2, disabled);
        const QList<TXdebugLineMark> snapshot = list.FileBreakpoints(file);
        QCOMPARE(snapshot, (QList<TXdebugLineMark>{{true, 2}, {false, 5}}));

        // Edits since: one removed, one added, one moved.
        list.ToggleBreakpoint(file, 2);
        list.ToggleBreakpoint(file, 8);
        TXdebugBreakpoint moved = list.Item(1);
        moved.line = 6;
        list.Update(1, moved);
        Recorder rec(list);
        list.RestoreFileBreakpoints(file, snapshot);
        QCOMPARE(list.FileBreakpoints(file), snapshot);
        QCOMPARE(describe(list), (QStringList{"/w/b.php:7", "/w/a.php:2", "/w/a.php:5-"}));
        // Sessions see the old ones removed and the snapshot added as new breakpoints.
        QCOMPARE(rec.count(TXdebugListEventType::xletRemoved), 2);
        QCOMPARE(rec.count(TXdebugListEventType::xletAdded), 2);
        QVERIFY(rec.events.last().id != moved.uniqueId);

        // An empty snapshot (a document never saved) leaves the file without breakpoints.
        list.RestoreFileBreakpoints(file, {});
        QVERIFY(list.FileBreakpoints(file).isEmpty());
        QCOMPARE(list.Count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestXdebugBreakpoints)
#include "tst_xdebugbreakpoints.moc"
