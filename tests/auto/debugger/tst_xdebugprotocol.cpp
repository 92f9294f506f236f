// DBGp framing, command text, reply views and file URIs, fed from recorded and hostile bytes.
#include "debugger/xdebugrequest.h"
#include "debugger/xdebugtransport.h"
#include "debugger/xdebugtypes.h"
#include "debugger/xdebugxml.h"

#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

using namespace tessellon;

namespace {

QByteArray packet(const QByteArray &body)
{
    return QByteArray::number(body.size()) + '\0' + body + '\0';
}

QString readError(const QByteArray &bytes)
{
    TXdebugBufferTransport t(bytes);
    try {
        readXdebugPacket(t, 1000);
    } catch (const EXdebugError &e) {
        return e.message();
    }
    return QString();
}

const QByteArray kNs = "xmlns=\"urn:debugger_protocol_v1\" "
                       "xmlns:xdebug=\"https://xdebug.org/dbgp/xdebug\"";

} // namespace

class TstXdebugProtocol : public QObject
{
    Q_OBJECT
private slots:
    void firstTransactionIdIsOne()
    {
        QCOMPARE(NextTransactionId(), 1);
        const int a = NextTransactionId();
        TXdebugRequest r("run");
        QCOMPARE(r.TransactionId(), a + 1);
    }

    void framingErrors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        const QString len = QStringLiteral("Invalid response packet length!");
        const QString stream = QStringLiteral("Invalid response stream!");
        QTest::newRow("well-formed") << packet("<response/>") << QString();
        QTest::newRow("non-digit in length") << QByteArray("1a\0<r/>\0", 8) << len;
        QTest::newRow("signed length") << QByteArray("-5\0<r/>\0", 8) << len;
        QTest::newRow("blank in length") << QByteArray(" 4\0<r/>\0", 8) << len;
        QTest::newRow("empty length") << QByteArray("\0<r/>\0", 6) << len;
        QTest::newRow("closed before anything") << QByteArray() << len;
        QTest::newRow("length over the bound") << QByteArray("99999999\0", 9) << len;
        QTest::newRow("endless digits") << QByteArray(5000, '7') << len;
        QTest::newRow("body cut short") << QByteArray("50000000\0<resp", 14) << stream;
        QTest::newRow("no terminating NUL") << QByteArray("4\0<r/>", 6) << stream;
        QTest::newRow("not XML") << packet("<response><a></response>") << stream;
        QTest::newRow("empty body") << packet("") << stream;
    }
    void framingErrors()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QCOMPARE(readError(bytes), error);
    }

    void utf8UnderLatin1Declaration()
    {
        // The engine declares iso-8859-1 but sends UTF-8 bytes.
        const QByteArray body = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
                                "<response " + kNs + " command=\"property_get\" "
                                "transaction_id=\"7\"><property name=\"$s\" type=\"string\">"
                                "<![CDATA[gr\xc3\xbc\xc3\x9f \xe2\x82\xac]]></property>"
                                "</response>";
        TXdebugBufferTransport t(packet(body));
        const QDomDocument doc = readXdebugPacket(t);
        const TXMLResponseEvalType view(doc.documentElement());
        QCOMPARE(view.TransactionId(), 7);
        QCOMPARE(view.Property().Value(), QString::fromUtf8("gr\xc3\xbc\xc3\x9f \xe2\x82\xac"));
        // Bytes that are not UTF-8 are read as Latin-1 rather than refused.
        const QDomDocument latin = parseXdebugPacket("<r a=\"\xe9t\xe9\"/>");
        QCOMPARE(latin.documentElement().attribute("a"), QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
    }

    void breakMessageByLocalName_data()
    {
        QTest::addColumn<QByteArray>("nsUri");
        QTest::newRow("current address") << QByteArray("https://xdebug.org/dbgp/xdebug");
        QTest::newRow("older address") << QByteArray("http://xdebug.org/dbgp/xdebug");
    }
    void breakMessageByLocalName()
    {
        QFETCH(QByteArray, nsUri);
        const QByteArray body =
            "<response xmlns=\"urn:debugger_protocol_v1\" xmlns:xdebug=\"" + nsUri
            + "\" command=\"run\" transaction_id=\"12\" status=\"break\" reason=\"ok\">"
              "<xdebug:message filename=\"file:///srv/www/my%20site/a.php\" lineno=\"9\" "
              "exception=\"Warning\"><![CDATA[Undefined variable $x]]></xdebug:message>"
              "</response>";
        const TXMLResponseType view(parseXdebugPacket(body).documentElement());
        QCOMPARE(view.Status(), QStringLiteral("break"));
        QVERIFY(view.HasMessage());
        QCOMPARE(FileUriToPath(view.Message().Filename()), QStringLiteral("/srv/www/my site/a.php"));
        QCOMPARE(view.Message().Lineno(), 9);
        QCOMPARE(view.Message().Exception(), QStringLiteral("Warning"));
        QCOMPARE(view.Message().Text(), QStringLiteral("Undefined variable $x"));
    }

    void views()
    {
        const QByteArray body =
            "<response " + kNs + " command=\"context_get\" context=\"0\" transaction_id=\"5\">"
            "<property name=\"$a\" type=\"array\" children=\"1\" numchildren=\"2\">"
            "<property name=\"0\" fullname=\"$a[0]\" type=\"string\" encoding=\"base64\">"
            "<![CDATA[aGVs\nbG8=]]></property>"
            "<property name=\"1\" type=\"string\"><![CDATA[aGVsbG8=]]></property>"
            "</property>"
            "<property name=\"$e\" type=\"array\" children=\"0\"></property>"
            "<property name=\"$big\" type=\"int\" address=\"x\"><![CDATA[1]]></property>"
            "</response>";
        const IXMLResponseContextType ctx(parseXdebugPacket(body).documentElement());
        QCOMPARE(ctx.Context(), 0);
        QCOMPARE(ctx.Count(), 3);
        const IXMLPropertyType a = ctx.Item(0);
        QVERIFY(a.Children());
        QCOMPARE(a.Count(), 2);
        QCOMPARE(a.Item(0).Value(), QStringLiteral("hello"));         // base64, line break skipped
        QCOMPARE(a.Item(1).Value(), QStringLiteral("aGVsbG8="));      // no encoding: as it stands
        QCOMPARE(a.Item(1).Fullname(), QString());                    // absent reads as empty
        QCOMPARE(a.Classname(), QString());
        QCOMPARE(a.Value(), QString());                               // members only: empty value
        QVERIFY(!ctx.Item(1).Children());
        QCOMPARE(ctx.Item(1).Value(), QString());
        // Integers that are not numeric, or missing, fail the read.
        QVERIFY_THROWS_EXCEPTION(EXdebugError, ctx.Item(2).integer("address"));
        QVERIFY_THROWS_EXCEPTION(EXdebugError, ctx.Item(2).Numchildren());

        // Engine breakpoint ids exceed 32 bits.
        const TXMLResponseBreakpointType bp(parseXdebugPacket(
            "<response command=\"breakpoint_set\" transaction_id=\"3\" id=\"2147510000\"/>")
                                                .documentElement());
        QCOMPARE(bp.Id(), Q_INT64_C(2147510000));

        // A missing error element or code reads as success.
        const TXMLResponseEvalType ok(parseXdebugPacket("<response transaction_id=\"1\"/>")
                                          .documentElement());
        QCOMPARE(ok.Error().Code(), 0);
        const TXMLResponseEvalType bad(parseXdebugPacket(
            "<response transaction_id=\"1\"><error code=\"300\"><message>no such property"
            "</message></error></response>").documentElement());
        QCOMPARE(bad.Error().Code(), 300);
        QCOMPARE(bad.Error().Message(), QStringLiteral("no such property"));

        const TXMLStreamType stream(parseXdebugPacket(
            "<stream type=\"stdout\" encoding=\"base64\"><![CDATA[aGk=]]></stream>")
                                        .documentElement());
        QCOMPARE(stream.Value(), QByteArray("hi"));
    }

    void base64_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("padded") << QByteArray("aGk=") << QByteArray("hi");
        QTest::newRow("unpadded, three left") << QByteArray("aGV5") << QByteArray("hey");
        QTest::newRow("two left") << QByteArray("aA") << QByteArray("h");
        QTest::newRow("blanks and breaks") << QByteArray(" aG\r\nV5 ") << QByteArray("hey");
        QTest::newRow("binary") << QByteArray("/wA=") << QByteArray("\xff\x00", 2);
    }
    void base64()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(decodeBase64Lenient(text), bytes);
    }

    void commandText_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("n");
        QTest::addColumn<bool>("quoted");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("expected"); // %1 stands for the id
        QTest::newRow("bare") << QByteArray("run") << QByteArray() << false << QByteArray()
                              << QByteArray("run -i %1");
        QTest::newRow("feature") << QByteArray("feature_set") << QByteArray("max_depth")
                                 << false << QByteArray()
                                 << QByteArray("feature_set -i %1 -n max_depth");
        QTest::newRow("eval data") << QByteArray("eval") << QByteArray() << false
                                   << QByteArray("$a + 1")
                                   << QByteArray("eval -i %1 -- JGEgKyAx");
        QTest::newRow("watch cannot inject an argument")
            << QByteArray("property_get") << QByteArray("$x -d 5 -n \"y\\")
            << true << QByteArray()
            << QByteArray("property_get -i %1 -n \"$x -d 5 -n \\\"y\\\\\"");
        QTest::newRow("NUL cannot end the command early")
            << QByteArray("property_get") << QByteArray("$x\0run -i 9", 11) << true
            << QByteArray() << QByteArray("property_get -i %1 -n \"$xrun -i 9\"");
    }
    void commandText()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, n);
        QFETCH(bool, quoted);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, expected);
        TXdebugRequest r(command);
        if (!n.isEmpty())
            quoted ? r.AddQuotedArg('n', n) : r.AddArg('n', n);
        r.SetData(data);
        QByteArray want = expected;
        want.replace("%1", QByteArray::number(r.TransactionId()));
        QCOMPARE(r.CommandText(), want + '\0');
    }

    void queueFlushKeepsNonDiscardable()
    {
        TXdebugRequestQueue q;
        auto *bp = new TXdebugRequest("breakpoint_set");
        auto *stack = new TXdebugRequest("stack_get");
        auto *stop = new TXdebugRequest("stop");
        q.Push(bp, false);
        q.Push(stack, true);
        q.Push(stop, false);
        q.FlushDiscardable();
        QCOMPARE(q.PendingCount(), 2);
        QCOMPARE(q.Pop(), bp);
        QCOMPARE(q.Pop(), stop);
        QCOMPARE(q.Pop(), nullptr);
        QCOMPARE(q.TakeSent(stop->TransactionId()), stop);
        QCOMPARE(q.TakeSent(stop->TransactionId()), nullptr);
        delete stop;
        QCOMPARE(q.SentCount(), 1); // bp, freed by the queue
    }

    void writeToClosedPeer()
    {
        // A peer that has gone away gives a failed write, not a process-ending SIGPIPE.
        int fds[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        ::close(fds[1]);
        TXdebugSocketTransport t(fds[0]);
        QVERIFY(!t.write(QByteArray(100000, 'x')));
        QVERIFY(t.waitReadable(0));
        QCOMPARE(t.bytesAvailable(), 0); // readable with nothing to read: closed
    }

    void fileUriToPath_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("path");
        QTest::newRow("POSIX path keeps its root") << "file:///home/ann/a.php" << "/home/ann/a.php";
        QTest::newRow("escapes") << "file:///srv/my%20site/%5Fx%2bb.php" << "/srv/my site/_x+b.php";
        QTest::newRow("drive path") << "file:///C:/www/index.php" << "C:/www/index.php";
        QTest::newRow("not a file URI") << "dbgp://1%41" << "dbgp://1A";
        QTest::newRow("bad escape kept") << "file:///a%zz%4" << "/a%zz%4";
        QTest::newRow("soft line break") << "file:///a%\r\nb.php" << "/ab.php";
        QTest::newRow("UTF-8") << "file:///t/%C3%A9t%C3%A9.php" << QString::fromUtf8("/t/\xc3\xa9t\xc3\xa9.php");
    }
    void fileUriToPath()
    {
        QFETCH(QString, uri);
        QFETCH(QString, path);
        QCOMPARE(FileUriToPath(uri), path);
    }

    void pathToFileUri_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("uri");
        QTest::newRow("plain") << "/var/www/a.php" << "file:///var/www/a.php";
        QTest::newRow("specials") << "/w/a b#c&d_e%f.php" << "file:///w/a%20b%23c%26d%5Fe%25f.php";
        QTest::newRow("non-ASCII") << QString::fromUtf8("/w/\xc3\xa9.php") << "file:///w/%C3%A9.php";
    }
    void pathToFileUri()
    {
        QFETCH(QString, path);
        QFETCH(QString, uri);
        QCOMPARE(PathToFileUri(path), uri);
        QCOMPARE(FileUriToPath(uri), path); // and back
    }
};

QTEST_GUILESS_MAIN(TstXdebugProtocol)
#include "tst_xdebugprotocol.moc"
