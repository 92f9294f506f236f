// DBGp framing, command text, reply views and file URIs, fed from recorded and hostile bytes.
#include "debugger/xdebugbreakpoints.h"
#include "debugger/xdebugrequest.h"
#include "debugger/xdebugtransport.h"
#include "debugger/xdebugtypes.h"
#include "debugger/xdebugxml.h"

#include <QElapsedTimer>
#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

using namespace tessellon;

namespace {

// Frames a body as the reader expects it: the byte count in decimal, a NUL, the body, a NUL. The
// count covers the body alone, so "<response/>" (11 bytes) becomes "11\0<response/>\0" and an
// empty body becomes "0\0\0".
QByteArray packet(const QByteArray &body)
{
    return QByteArray::number(body.size()) + '\0' + body + '\0';
}

// Feeds the bytes to the packet reader through an in-memory transport and turns the outcome into
// text: the message of the EXdebugError it throws, or an empty string when the packet is accepted.
// An empty expected error in a table therefore means success.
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

// Qt Test runs the private slots in the order they are declared and calls each slot once per row
// of the slot with the same name plus "_data". That order matters here, because transaction ids
// come from one counter shared by the whole process.
class TstXdebugProtocol : public QObject
{
    Q_OBJECT
private slots:
    // Has to stay the first slot: any request built earlier in the process would already have
    // taken id 1.
    void firstTransactionIdIsOne()
    {
        QCOMPARE(NextTransactionId(), 1);
        // The request draws from the same counter as the direct calls: 1 went to the check above,
        // this call gets 2 and the request gets 3.
        const int a = NextTransactionId();
        TXdebugRequest r("run");
        QCOMPARE(r.TransactionId(), a + 1);
    }

    // Rows holding a NUL pass an explicit size, since QByteArray would otherwise stop at the first
    // NUL of the literal. Whoever edits such a literal must recount its size.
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
        // No body follows, yet the error is about the length and not the stream, so the number
        // itself is refused before any body is read.
        QTest::newRow("length over the bound") << QByteArray("99999999\0", 9) << len;
        // There is no NUL to end the number, so the reader has to give up on the digits
        // themselves.
        QTest::newRow("endless digits") << QByteArray(5000, '7') << len;
        // 50000000 passes as a length and only the missing body fails. With the 99999999 row this
        // pins the bound to somewhere from 50000000 up to, but not including, 99999999.
        QTest::newRow("body cut short") << QByteArray("50000000\0<resp", 14) << stream;
        // All four body bytes arrive, but the closing NUL is part of the frame and its absence
        // fails the read.
        QTest::newRow("no terminating NUL") << QByteArray("4\0<r/>", 6) << stream;
        QTest::newRow("not XML") << packet("<response><a></response>") << stream;
        // Zero is a valid length, so this passes the framing and fails only when the body is
        // parsed.
        QTest::newRow("empty body") << packet("") << stream;
    }
    void framingErrors()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QCOMPARE(readError(bytes), error);
    }

    // The declared encoding must not be used for decoding: read as iso-8859-1, the two bytes C3 BC
    // would become two characters instead of one "ü".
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
        // E9 followed by "t" is not a valid UTF-8 sequence, which triggers the fallback; E9 is "é"
        // in Latin-1, written C3 A9 in the UTF-8 literal here.
        QCOMPARE(latin.documentElement().attribute("a"), QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
    }

    // Both rows bind the same xdebug prefix to a different namespace address. The message element
    // has to be found under either, so the lookup cannot compare the full namespace.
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

    // Reads one nested reply through the typed views, then checks how they treat absent
    // attributes, large ids, errors and stream output.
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
        // Counts the direct properties $a, $e and $big; the two members nested in $a belong to
        // $a's own count.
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
        // 2147510000 is above 2147483647, the largest signed 32-bit value, so an int could not
        // hold this id.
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
        // Stream output is compared as bytes and not as a QString, after its base64 has been
        // decoded.
        QCOMPARE(stream.Value(), QByteArray("hi"));
    }

    void base64_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("padded") << QByteArray("aGk=") << QByteArray("hi");
        QTest::newRow("unpadded, three left") << QByteArray("aGV5") << QByteArray("hey");
        // Two characters carry 12 bits: "aA" is 011010 000000, whose first eight bits are 0x68,
        // "h". The four bits left over are dropped, so missing padding costs no data.
        QTest::newRow("two left") << QByteArray("aA") << QByteArray("h");
        // Blanks, CR and LF are skipped wherever they stand, which leaves "aGV5".
        QTest::newRow("blanks and breaks") << QByteArray(" aG\r\nV5 ") << QByteArray("hey");
        // The size 2 keeps the trailing zero byte in the expected value; the decoder must return
        // it as data.
        QTest::newRow("binary") << QByteArray("/wA=") << QByteArray("\xff\x00", 2);
    }
    void base64()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(decodeBase64Lenient(text), bytes);
    }

    // Expected texts carry %1 because the real id depends on how many requests earlier slots and
    // rows have created.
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
        // Data follows " -- " as base64, so its blanks cannot be read as argument separators.
        QTest::newRow("eval data") << QByteArray("eval") << QByteArray() << false
                                   << QByteArray("$a + 1")
                                   << QByteArray("eval -i %1 -- JGEgKyAx");
        // The text stays one argument: it is wrapped in double quotes, and each quote or backslash
        // inside gets a backslash before it. The final backslash of the input becomes two, so it
        // cannot escape the closing quote.
        QTest::newRow("watch cannot inject an argument")
            << QByteArray("property_get") << QByteArray("$x -d 5 -n \"y\\")
            << true << QByteArray()
            << QByteArray("property_get -i %1 -n \"$x -d 5 -n \\\"y\\\\\"");
        // A NUL ends a command on the wire, so one inside an argument would start a second
        // command. It is dropped and the text around it joins up: "$x" and "run -i 9" become
        // "$xrun -i 9".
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
        // An empty n means the row has no -n argument at all.
        if (!n.isEmpty())
            quoted ? r.AddQuotedArg('n', n) : r.AddArg('n', n);
        // Called for rows without data too: empty data must add no " -- " part, as the "run" row
        // shows.
        r.SetData(data);
        QByteArray want = expected;
        want.replace("%1", QByteArray::number(r.TransactionId()));
        // The text includes its own terminating NUL, so it can be written to the transport as it
        // is.
        QCOMPARE(r.CommandText(), want + '\0');
    }

    // Traces a request through the queue: pushed as pending, moved to sent by Pop, handed over by
    // TakeSent. The second argument of Push says whether a flush may drop it.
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
        // Requests leave in the order they were pushed, and an empty queue gives null. A popped
        // request still belongs to the queue, which keeps it as sent until its reply is matched by
        // id.
        QCOMPARE(q.Pop(), bp);
        QCOMPARE(q.Pop(), stop);
        QCOMPARE(q.Pop(), nullptr);
        // TakeSent gives the request up to the caller, so a second call with the same id finds
        // nothing and the test has to delete it.
        QCOMPARE(q.TakeSent(stop->TransactionId()), stop);
        QCOMPARE(q.TakeSent(stop->TransactionId()), nullptr);
        delete stop;
        QCOMPARE(q.SentCount(), 1); // bp, freed by the queue
    }

    void writeToClosedPeer()
    {
        // A peer that has gone away gives a failed write, not a process-ending SIGPIPE.
        int fds[2];
        // A connected pair needs no network. Closing the other end before the write makes the
        // failure certain and not a matter of timing.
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
        // Hex digits are accepted in either case: %5F gives "_" and %2b gives "+".
        QTest::newRow("escapes") << "file:///srv/my%20site/%5Fx%2bb.php" << "/srv/my site/_x+b.php";
        // The slash before a drive letter is dropped, unlike the root of a POSIX path.
        QTest::newRow("drive path") << "file:///C:/www/index.php" << "C:/www/index.php";
        // Without the file scheme nothing is stripped, but escapes are still decoded: %41 gives
        // "A".
        QTest::newRow("not a file URI") << "dbgp://1%41" << "dbgp://1A";
        // A percent sign without two hex digits after it, whether wrong (%zz) or cut off (%4),
        // stays as text.
        QTest::newRow("bad escape kept") << "file:///a%zz%4" << "/a%zz%4";
        // A percent sign directly before a line break vanishes together with the break.
        QTest::newRow("soft line break") << "file:///a%\r\nb.php" << "/ab.php";
        // Escapes are decoded to bytes first and read as UTF-8 afterwards; %C3 and %A9 taken one
        // by one would give two characters.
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
        // Slashes and dots stay as they are, while "_" is escaped although a URI would allow it.
        // Escaping "%" itself as %25 is what keeps the way back unambiguous.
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

    // The limit is tested on both sides, one level apart, and then far beyond it.
    void nestingDepthLimit_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("at the limit") << kXdebugMaxXmlDepth << true;
        QTest::newRow("one deeper") << kXdebugMaxXmlDepth + 1 << false;
        QTest::newRow("hostile 100k") << 100000 << false;
    }
    void nestingDepthLimit()
    {
        // A deep packet is refused with a message naming the limit, before any tree is
        // built (the tree builder's cost grows with the square of the depth).
        QFETCH(int, depth);
        QFETCH(bool, accepted);
        QByteArray body = "<response transaction_id=\"1\">";
        // The response element is the first level, so depth - 1 properties go inside it: 511 for a
        // depth of 512. At 100000 the body is about 2.1 MB, well under the length bound, so it is
        // the depth that gets refused.
        body += QByteArray("<property>").repeated(depth - 1);
        body += QByteArray("</property>").repeated(depth - 1);
        body += "</response>";
        const QString error = readError(packet(body));
        if (accepted)
            QCOMPARE(error, QString());
        else
            QCOMPARE(error, QStringLiteral("Invalid response stream: elements nested deeper "
                                           "than 512 levels"));
    }

    void displayValue_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain utf-8") << QByteArray("<property encoding=\"base64\">"
                                                   + QByteArray("h\xc3\xa9").toBase64()
                                                   + "</property>")
                                     << QString::fromUtf8("h\xc3\xa9");
        // FF can never occur in UTF-8 and the final C3 lacks its second byte, so both appear as \x
        // escapes. The zero byte is valid UTF-8 and stays a character.
        QTest::newRow("binary bytes escaped")
            << QByteArray("<property encoding=\"base64\">"
                          + QByteArray("a\xff\x00z\xc3", 5).toBase64() + "</property>")
            << QStringLiteral("a\\xff") + QChar(0) + QStringLiteral("z\\xc3");
        // The size attribute is compared with the decoded length: "abcd" is 4 bytes, although its
        // base64 text has 8 characters.
        QTest::newRow("truncated: size shown")
            << QByteArray("<property size=\"1048576\" encoding=\"base64\">"
                          + QByteArray("abcd").toBase64() + "</property>")
            << QStringLiteral("abcd \u2026 [4 of 1048576 bytes shown]");
        QTest::newRow("whole value: no mark")
            << QByteArray("<property size=\"4\"><![CDATA[abcd]]></property>")
            << QStringLiteral("abcd");
    }
    void displayValue()
    {
        QFETCH(QByteArray, property);
        QFETCH(QString, shown);
        const IXMLPropertyType p(parseXdebugPacket(property).documentElement());
        QCOMPARE(p.DisplayValue(), shown);
    }

    // Each row is checked in both directions, so a path no pair covers has to come back unchanged
    // from both.
    void pathMap_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("server");
        QTest::newRow("inside the mapped folder") << "/home/u/site/a/b.php" << "/var/www/a/b.php";
        // Both pairs match this path; the shorter one would give /var/www/lib/x.php.
        QTest::newRow("longest prefix wins") << "/home/u/site/lib/x.php" << "/opt/lib/x.php";
        // A prefix has to end at a folder boundary: /home/u/site is the start of the text
        // /home/u/site2 but not a folder above it.
        QTest::newRow("name prefix only: not mapped") << "/home/u/site2/x.php"
                                                       << "/home/u/site2/x.php";
        QTest::newRow("outside: unchanged") << "/tmp/x.php" << "/tmp/x.php";
    }
    void pathMap()
    {
        QFETCH(QString, local);
        QFETCH(QString, server);
        // Entries read "server=local", and a trailing slash on a side makes no difference. The
        // last two are dropped, one because its server side is not absolute and one because it has
        // no "=", which leaves two.
        const TXdebugPathMap map = TXdebugPathMap::fromStringList(
            {"/var/www=/home/u/site/", "/opt/lib=/home/u/site/lib", "relative=/x", "nonsense"});
        QCOMPARE(map.entries.size(), 2);
        QCOMPARE(map.toServer(local), server);
        QCOMPARE(map.toLocal(server), local);
    }

    void layeredPathMap_data()
    {
        QTest::addColumn<bool>("toServer");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("project pair over a longer global one, to the server")
            << true << "/home/u/proj/vendor/x.php" << "/app/vendor/x.php";
        // The global /app/vendor is the longer match, yet the project's /app wins. By length alone
        // the result would be /home/u/vendor/x.php.
        QTest::newRow("project pair over a longer global one, back")
            << false << "/app/vendor/x.php" << "/home/u/proj/vendor/x.php";
        QTest::newRow("project pair over the same global prefix")
            << false << "/app/i.php" << "/home/u/proj/i.php";
        QTest::newRow("global pair where the project has none")
            << false << "/srv/a.php" << "/home/u/srv/a.php";
        QTest::newRow("global pair to the server") << true << "/elsewhere/i.php" << "/app/i.php";
        // Within one layer length decides again: /app/lib beats /app, which would give
        // /home/u/proj/lib/l.php.
        QTest::newRow("longest prefix within the project's pairs")
            << false << "/app/lib/l.php" << "/home/u/lib/l.php";
        QTest::newRow("no pair") << true << "/tmp/t.php" << "/tmp/t.php";
    }
    void layeredPathMap()
    {
        QFETCH(bool, toServer);
        QFETCH(QString, from);
        QFETCH(QString, to);
        const TXdebugPathMap project =
            TXdebugPathMap::fromStringList({"/app=/home/u/proj", "/app/lib=/home/u/lib"});
        const TXdebugPathMap global = TXdebugPathMap::fromStringList(
            {"/app/vendor=/home/u/vendor", "/srv=/home/u/srv", "/app=/elsewhere"});
        const TXdebugPathMap map = TXdebugPathMap::layered(project, global);
        // Two project pairs and three global ones. The global /app stays although the project has
        // the same server prefix, since /elsewhere could not be mapped to the server without it.
        QCOMPARE(map.entries.size(), 5);
        QCOMPARE(toServer ? map.toServer(from) : map.toLocal(from), to);
    }

    void skipPatterns_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("skipped");
        // A bare name matches a folder at any depth, but only as a whole path component, as the
        // next row shows.
        QTest::newRow("folder name") << "/p/vendor/a/b.php" << "vendor" << true;
        QTest::newRow("folder name is whole") << "/p/vendors/b.php" << "vendor" << false;
        // A pattern with a slash inside may also start at any folder, and its trailing slash is
        // allowed.
        QTest::newRow("relative with slash") << "/p/lib/gen/x.php" << "lib/gen/" << true;
        QTest::newRow("absolute") << "/p/lib/gen/x.php" << "/lib/*" << false;
        QTest::newRow("file glob") << "/p/a/cache.inc" << "*.inc" << true;
        QTest::newRow("no match") << "/p/src/x.php" << "vendor" << false;
    }
    void skipPatterns()
    {
        QFETCH(QString, path);
        QFETCH(QString, pattern);
        QFETCH(bool, skipped);
        QCOMPARE(matchesSkipPattern(path, {pattern}), skipped);
    }

    // Walks the mapper through the states of a breakpoint: set but unanswered, known by its engine
    // id, and still queued. The test plays the session, calling the reply handlers itself and
    // owning the requests it receives.
    void breakpointRequests()
    {
        // What each breakpoint change puts on the wire for one session: a removal waits for
        // the engine id (or takes back a set not sent yet); a change is a removal and a fresh
        // set; a condition travels as data.
        TXdebugBreakpointSessionMapper map;
        // Collects requests the mapper issues on its own from a reply handler, when there is no
        // MakeRequests call to return them from.
        QList<TXdebugRequest *> later;
        map.Enqueue = [&](TXdebugRequest *r) { later.append(r); };
        map.ToServerPath = [](const QString &p) { return QStringLiteral("/srv") + p; };
        TXdebugBreakpoint bp = TXdebugBreakpoint::makeLine("/a.php", 4);
        bp.condition = "$i == 3 -d 1";
        bp.hitValue = 2;
        bp.hitCondition = "%";
        QList<TXdebugRequest *> set = map.MakeRequests(bp, TXdebugListEventType::xletAdded);
        QCOMPARE(set.size(), 1);
        QCOMPARE(set.at(0)->Command(), QByteArray("breakpoint_set"));
        QCOMPARE(set.at(0)->Arguments(),
                 " -i " + QByteArray::number(set.at(0)->TransactionId())
                     + " -t conditional -s enabled -r 0 -n 4 -f file:///srv/a.php -h 2 -o %");
        QCOMPARE(set.at(0)->Data(), QByteArray("$i == 3 -d 1"));

        // Removed before the reply: nothing now, the removal once the id is known.
        QVERIFY(map.MakeRequests(bp, TXdebugListEventType::xletRemoved).isEmpty());
        // The engine's id is needed to remove a breakpoint, so the removal is only noted.
        // DropQueued is not assigned yet, so the set counts as already sent.
        QCOMPARE(map.PendingRemovals(), 1);
        const QByteArray reply = "<response command=\"breakpoint_set\" transaction_id=\""
            + QByteArray::number(set.at(0)->TransactionId()) + "\" id=\"77\"/>";
        // The reply brings id 77, which releases the noted removal through Enqueue and leaves the
        // mapper with no entry for this breakpoint.
        set.at(0)->Handler(set.at(0), parseXdebugPacket(reply));
        QCOMPARE(later.size(), 1);
        QCOMPARE(later.at(0)->Command(), QByteArray("breakpoint_remove"));
        QVERIFY(later.at(0)->Arguments().endsWith(" -d 77"));
        QCOMPARE(map.Count(), 0);
        qDeleteAll(set);
        qDeleteAll(later);

        // A change once the id is known: remove the old, set the new line.
        TXdebugBreakpoint plain = TXdebugBreakpoint::makeLine("/a.php", 7);
        set = map.MakeRequests(plain, TXdebugListEventType::xletAdded);
        set.at(0)->Handler(set.at(0), parseXdebugPacket(
            "<response transaction_id=\"" + QByteArray::number(set.at(0)->TransactionId())
            + "\" id=\"78\"/>"));
        // Only the line differs, so the mapper has to recognise the breakpoint by something other
        // than its line to find id 78.
        plain.line = 9;
        const QList<TXdebugRequest *> change =
            map.MakeRequests(plain, TXdebugListEventType::xletChanged);
        // The removal comes first, then the fresh set. The mapper still counts one breakpoint
        // afterwards, now waiting for a new id.
        QCOMPARE(change.size(), 2);
        QCOMPARE(change.at(0)->Command(), QByteArray("breakpoint_remove"));
        QVERIFY(change.at(0)->Arguments().endsWith(" -d 78"));
        QCOMPARE(change.at(1)->Command(), QByteArray("breakpoint_set"));
        QVERIFY(change.at(1)->Arguments().contains(" -t line -s enabled -r 0 -n 9 "));
        QCOMPARE(map.Count(), 1);
        qDeleteAll(set);
        qDeleteAll(change);

        // Removed while its set still waits in the session's queue: the set is taken back
        // there, and no removal waits for an id.
        QList<int> dropped;
        // Stands in for the session's queue: returning true says the request with that id was
        // still waiting and has been dropped.
        map.DropQueued = [&](int id) {
            dropped << id;
            return true;
        };
        const TXdebugBreakpoint quick = TXdebugBreakpoint::makeLine("/a.php", 12);
        set = map.MakeRequests(quick, TXdebugListEventType::xletAdded);
        // Saved now because the request is deleted on the next line, while the id is still needed
        // for the comparison below.
        const int setId = set.at(0)->TransactionId();
        qDeleteAll(set); // what the queue does when it drops it
        QVERIFY(map.MakeRequests(quick, TXdebugListEventType::xletRemoved).isEmpty());
        QCOMPARE(dropped, QList<int>{setId});
        QCOMPARE(map.PendingRemovals(), 0);
        // The one left is the changed breakpoint from the previous step; the one taken back is
        // forgotten.
        QCOMPARE(map.Count(), 1);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstXdebugProtocol)
#include "tst_xdebugprotocol.moc"
