/*
 * Checks the list files by writing data, reading it back and comparing both the values and, where
 * the format matters, the exact bytes or text. The grid, connection and snapshot tests let a
 * second object load what the first one left in a temporary folder, so only the files carry the
 * data across. Connection passwords can also travel through a hash that the test owns and several
 * lists share. The generated PHP code is compared as whole text, before and after the place of the
 * query.
 */
#include "panels/dbconnections.h"
#include "panels/listgrid.h"
#include "panels/snapshots.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tessellon;

// Lets a connection be a test data column, which is stored as a QVariant. The macro has to stand
// outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(tessellon::TDbConnection)

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty one look
// the same to the caller.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Secrets kept in memory: stands for the desktop's secret service, which test machines
// lack.
class MemorySecrets : public TDbSecretBackend
{
public:
    // The hash is borrowed, not owned, and must outlive the backend. Giving the same hash to a
    // second backend imitates a service that keeps its secrets between program runs.
    explicit MemorySecrets(bool on, QHash<QString, QString> *store) : m_on(on), m_store(store) {}
    bool available() override { return m_on; }
    bool store(const QString &account, const QString &secret, QString *) override
    {
        m_store->insert(account, secret);
        return true;
    }
    std::optional<QString> load(const QString &account, QString *) override
    {
        // An unknown account gives no value at all, which differs from an account stored with an
        // empty password.
        if (!m_store->contains(account))
            return std::nullopt;
        return m_store->value(account);
    }
    bool remove(const QString &account) override { return m_store->remove(account) > 0; }

private:
    // Only reported through available(). The other methods work on the hash whatever it says, so
    // secrets found there with the flag off would mean that the list ignored it.
    bool m_on;
    QHash<QString, QString> *m_store;
};

} // namespace

class TestListFiles : public QObject
{
    Q_OBJECT
private slots:
    void rowsRoundTrip_data();
    void rowsRoundTrip();
    void rowsFileFormat();
    void rowsReadEncodings_data();
    void rowsReadEncodings();
    void gridWritesAfterEachChange();
    void gridMovesAndSorts();
    void gridRefusesMinusOneAndMarksFinished();
    void layoutRoundTrip();

    void connectionsFileForms_data();
    void connectionsFileForms();
    void connectionsReadOldCipherForm();
    void connectionsDamagedFileSetAside();
    void connectionCode_data();
    void connectionCode();

    void snapshots_data();
    void snapshots();
};

void TestListFiles::rowsRoundTrip_data()
{
    QTest::addColumn<QString>("cell");
    // Kept apart from the input because some texts do not come back as they went in.
    QTest::addColumn<QString>("readBack");
    QTest::newRow("plain") << "fix login" << "fix login";
    QTest::newRow("semicolon") << "a;b" << "a;b";
    QTest::newRow("quote") << "say \"hi\"" << "say \"hi\"";
    QTest::newRow("quote and semicolon") << "\";\"" << "\";\"";
    QTest::newRow("two lines") << "first\r\nsecond" << "first\r\nsecond";
    QTest::newRow("bare LF dropped") << "a\nb" << "ab";
    // The file has no other way to write a line break: a typed '|' reads back as one.
    QTest::newRow("pipe") << "a|b" << "a\r\nb";
    const QString unicode = QStringLiteral("caf\u00e9 \u4e2d");
    QTest::newRow("unicode") << unicode << unicode;
}

void TestListFiles::rowsRoundTrip()
{
    QFETCH(QString, cell);
    QFETCH(QString, readBack);
    // The cell is tried both at the start of a line and after a separator. The empty last cell of
    // the second row must come back too, or the row would shrink from three cells to two.
    const QList<TListRow> rows = {{cell, QStringLiteral("3"), QStringLiteral("x.php")},
                                  {QStringLiteral("second"), cell, QString()}};
    const QList<TListRow> back = readRowsFile(writeRowsFile(rows));
    QCOMPARE(back.size(), 2);
    QCOMPARE(back[0], TListRow({readBack, QStringLiteral("3"), QStringLiteral("x.php")}));
    QCOMPARE(back[1], TListRow({QStringLiteral("second"), readBack, QString()}));
}

void TestListFiles::rowsFileFormat()
{
    const QByteArray bytes = writeRowsFile({{QStringLiteral("a;b"), QStringLiteral("x\r\ny")},
                                            {QStringLiteral("q\"")}});
    QVERIFY(bytes.startsWith("\xFF\xFE"));
    const auto *utf16 = reinterpret_cast<const char16_t *>(bytes.constData() + 2);
    // The two bytes of the byte order mark are skipped, and the rest is halved because the length
    // counts UTF-16 units, not bytes.
    const QString text = QString::fromUtf16(utf16,
                                            (bytes.size() - 2) / 2);
    // The cell a;b is quoted because it holds the separator, the line break inside x and y becomes
    // a bar without quotes, and the quote in the last cell is doubled inside quotes. Both rows,
    // the last one included, end with CR LF.
    QCOMPARE(text, QStringLiteral("\"a;b\";x|y\r\n\"q\"\"\"\r\n"));
}

void TestListFiles::rowsReadEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<TListRow>>("rows");
    const QList<TListRow> expected = {{QStringLiteral("caf\u00e9"), QStringLiteral("1")}};
    // A lone E9 byte followed by a semicolon is not valid UTF-8, so these bytes can only be read
    // as Latin-1. The next row spells the same letter as the UTF-8 pair C3 A9 and must give the
    // same cell.
    QTest::newRow("8-bit latin1") << QByteArray("caf\xe9;1\r\n") << expected;
    QTest::newRow("8-bit utf8") << QByteArray("caf\xc3\xa9;1\r\n") << expected;
    // The length is passed because the literal holds zero bytes, which would otherwise end it. An
    // octal escape takes at most three digits, so \0001 is a zero byte followed by the character
    // 1.
    QTest::newRow("utf16 BE") << QByteArray("\xFE\xFF\0c\0a\0f\0\xe9\0;\0001\0\r\0\n", 16)
                              << expected;
    QTest::newRow("no final line break: last cell joins last row")
        << QByteArray("a;b\r\nc") << QList<TListRow>{{QStringLiteral("a"), QStringLiteral("b"),
                                                      QStringLiteral("c")}};
}

void TestListFiles::rowsReadEncodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<TListRow>, rows);
    QCOMPARE(readRowsFile(bytes), rows);
}

void TestListFiles::gridWritesAfterEachChange()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("todo.txt"));
    {
        TListGridModel model(TListKind::Todo);
        model.setFilePath(path);
        // Loading succeeds although the file does not exist yet, and gives an empty list.
        QVERIFY(model.load());
        QCOMPARE(model.rowCount(), 0);
        const int row = model.insertItem(QStringLiteral("/p/a.php"), QStringLiteral("ann"),
                                         QDate(2026, 3, 5));
        QVERIFY(QFile::exists(path));
        // Dates are written day-month-year without leading zeros, so 5 March 2026 becomes
        // 5-3-2026. A new row fills both date cells with the same day.
        QCOMPARE(model.rows()[row],
                 TListRow({QString(), "0", "/p/a.php", QString(), "ann", "5-3-2026", "5-3-2026",
                           "Not started", "0", "0"}));
        // One edit carries a line break, a separator and quotes, so it needs all of the file's
        // special forms at once.
        QVERIFY(model.setData(model.index(row, kNotesColumn), "line 1\r\nline; \"2\""));
        // No close, no explicit save: the file already holds the edit.
    }
    // This model is given nothing but the path, so the note it shows can only come from the file.
    TListGridModel again(TListKind::Todo);
    again.setFilePath(path);
    QVERIFY(again.load());
    QCOMPARE(again.rowCount(), 1);
    QCOMPARE(again.data(again.index(0, kNotesColumn)).toString(),
             QStringLiteral("line 1\r\nline; \"2\""));
    QVERIFY(again.removeItem(0));
    // Removing the last row leaves a file that holds just the byte order mark. The file is neither
    // deleted nor cut to zero bytes.
    QCOMPARE(readAll(path), QByteArray("\xFF\xFE"));

    // A bug row starts with empty choices.
    TListGridModel bugs(TListKind::Bug);
    // No file path is set here, and the model still takes the row in memory.
    bugs.insertItem(QString(), QStringLiteral("ann"), QDate(2026, 12, 31));
    QCOMPARE(bugs.rows()[0].size(), 12);
    QCOMPARE(bugs.rows()[0][5], QStringLiteral("31-12-2026"));
    QCOMPARE(bugs.rows()[0][6], QString());
}

void TestListFiles::gridMovesAndSorts()
{
    TListGridModel model(TListKind::Todo);
    // The values are picked so that sorting them as text would give another order than sorting by
    // number or date. Cell 0 is the note, 1 the priority, 5 a date and 8 the progress.
    model.appendRows({{"b", "2", "", "", "", "10-1-2026", "", "", "50"},
                      {"a", "10", "", "", "", "9-1-2026", "", "", "5"},
                      {"c", "1", "", "", "", "1-2-2025", "", "", "100"}});
    // Joins the first cells, so the row order can be compared as one short string.
    auto notes = [&] {
        QString s;
        for (const TListRow &r : model.rows())
            s += r[0];
        return s;
    };
    // A move past either end returns false and leaves the order alone.
    QVERIFY(!model.moveItem(0, -1));
    QVERIFY(!model.moveItem(2, +1));
    QCOMPARE(notes(), QStringLiteral("bac"));
    QVERIFY(model.moveItem(0, +1));
    QCOMPARE(notes(), QStringLiteral("abc"));
    // The priorities are c 1, b 2 and a 10, which gives cba. As text, 10 would come before 2 and
    // give cab.
    model.sort(kPriorityColumn); // numeric: 1 < 2 < 10
    QCOMPARE(notes(), QStringLiteral("cba"));
    // Newest first gives 10-1-2026, 9-1-2026, 1-2-2025, that is bac. As text, the 9 would come
    // first and give abc.
    model.sort(5, Qt::DescendingOrder); // by date, not by text
    QCOMPARE(notes(), QStringLiteral("bac"));
    // Ascending progress is a 5, b 50, c 100. As text, 100 would come first.
    model.sort(progressColumn(TListKind::Todo));
    QCOMPARE(notes(), QStringLiteral("abc"));
    // The second argument is the row's final place, not the row to insert before: a ends up at
    // index 2, behind both others.
    QVERIFY(model.moveItemTo(0, 2));
    QCOMPARE(notes(), QStringLiteral("bca"));
}

void TestListFiles::gridRefusesMinusOneAndMarksFinished()
{
    TListGridModel model(TListKind::Todo);
    model.insertItem(QString(), QString());
    const QModelIndex progress = model.index(0, progressColumn(TListKind::Todo));
    // The refusal shows twice: setData returns false and the cell keeps its old text.
    QVERIFY(!model.setData(model.index(0, 3), QStringLiteral("-1")));
    QCOMPARE(model.rows()[0][3], QString());
    // 100 is the exact limit: 99 still leaves the row in its plain font. The style is read from
    // column 0, so it applies outside the progress cell as well.
    QVERIFY(model.setData(progress, 99));
    QVERIFY(!model.data(model.index(0, 0), Qt::FontRole).value<QFont>().strikeOut());
    QVERIFY(model.setData(progress, 100));
    QVERIFY(model.data(model.index(0, 0), Qt::FontRole).value<QFont>().strikeOut());
    QVERIFY(model.data(model.index(0, 0), Qt::ForegroundRole).isValid());
}

void TestListFiles::layoutRoundTrip()
{
    TGridLayout layout = TGridLayout::defaults(TListKind::Bug);
    // Different properties are changed on different columns, so a value read into the wrong column
    // or section would show up. The positions of columns 0 and 1 are swapped together, which keeps
    // each position used once.
    layout.columns[2].visible = false;
    layout.columns[3].descending = true;
    layout.columns[3].sorted = true;
    layout.columns[4].width = 321;
    layout.columns[0].position = 1;
    layout.columns[1].position = 0;
    const QByteArray text = writeGridLayout(layout);
    // Pins the section names, the key form and the CR LF line ends of the file. The count of 12
    // equals the number of cells in a bug row.
    QVERIFY(text.contains("[Common]\r\nColumnsCount=12\r\n"));
    QVERIFY(text.contains("[Columns Sort Kind]\r\nColumn0=Ascending\r\n"));
    QVERIFY(text.contains("[Columns Sizes]"));
    // Starts from the defaults, so a setting that the reader misses keeps its default and fails
    // the checks below.
    TGridLayout back = TGridLayout::defaults(TListKind::Bug);
    QVERIFY(readGridLayout(text, &back));
    QVERIFY(!back.columns[2].visible);
    QVERIFY(back.columns[3].descending && back.columns[3].sorted);
    QCOMPARE(back.columns[4].width, 321);
    QCOMPARE(back.columns[0].position, 1);
    // Text without the expected sections is reported as unreadable.
    QVERIFY(!readGridLayout("garbage", &back));
}

void TestListFiles::connectionsFileForms_data()
{
    QTest::addColumn<bool>("keyring");
    QTest::newRow("secret service") << true;
    QTest::newRow("file cipher") << false;
}

void TestListFiles::connectionsFileForms()
{
    QFETCH(bool, keyring);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database.xml"));
    QHash<QString, QString> secrets;
    // The password holds a non-ASCII letter, XML markup characters and the control character 1,
    // which XML 1.0 cannot hold even as a character reference.
    const TDbConnection local{"local", "localhost", "root", QStringLiteral("p\u00e4ss<&\"\x01"),
                              "shop", "3306"};
    // An empty password and an empty port must come back empty in both storage forms.
    const TDbConnection empty{"nopass", "db.example", "u", "", "d", ""};
    {
        TDbConnectionList list(std::make_unique<MemorySecrets>(keyring, &secrets));
        list.setFilePath(path);
        // Set before the first add, because add already writes the file and, without a secret
        // service, enciphers the password with this key.
        list.setCipherKey("k3y");
        QVERIFY(list.add(local));
        QVERIFY(list.add(empty));
    }
    const QByteArray xml = readAll(path);
    // The bytes C3 A4 are the UTF-8 form of the accented letter in the password. The clear text
    // must not be in the file in either form.
    QVERIFY2(!xml.contains("p\xc3\xa4ss"), xml.constData());
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                      | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // No group or other bit may be set, so only the owner can open the file.
    QCOMPARE(QFile::permissions(path) & others, QFile::Permissions());
    if (keyring) {
        QCOMPARE(secrets.value(QStringLiteral("db/local")), local.password);
        QVERIFY(xml.contains("password=\"\""));
        // With a secret service the file holds only the account, made of db/ and the connection's
        // name, and the password attribute stays empty.
        QVERIFY(xml.contains("passwordkeyring=\"db/local\""));
    } else {
        QVERIFY(secrets.isEmpty());
        QVERIFY(xml.contains("passwordform=\"hex\""));
    }
    // A second list with the same hash and the same key, as after a restart of the program.
    TDbConnectionList back(std::make_unique<MemorySecrets>(keyring, &secrets));
    back.setFilePath(path);
    back.setCipherKey("k3y");
    QVERIFY(back.load());
    QCOMPARE(back.connections(), QList<TDbConnection>({local, empty}));

    if (keyring) {
        // A secret service that cannot give the password at load keeps it through a save.
        const QString kept = secrets.take(QStringLiteral("db/local"));
        TDbConnectionList locked(std::make_unique<MemorySecrets>(true, &secrets));
        locked.setFilePath(path);
        QVERIFY(locked.load());
        QCOMPARE(locked.connections()[0].password, QString());
        secrets.insert(QStringLiteral("db/local"), kept);
        // Adding a third connection writes the whole list again while the first one still has an
        // empty password in memory. That blank must not replace the secret that has come back in
        // the meantime.
        QVERIFY(locked.add(TDbConnection{"third", "h", "u", "p3", "d", ""}));
        QCOMPARE(secrets.value(QStringLiteral("db/local")), kept);
        QVERIFY(back.load());
        QCOMPARE(back.connections()[0], local);
    }
    // Removing the entry takes its password out of the secret service too.
    QVERIFY(back.remove({0}));
    QVERIFY(!secrets.contains(QStringLiteral("db/local")));
    // Removing nothing writes nothing.
    QFile::remove(path);
    QVERIFY(back.remove({}));
    QVERIFY(!QFile::exists(path));
}

void TestListFiles::connectionsReadOldCipherForm()
{
    // The older form: each enciphered byte as one 8-bit character, control characters
    // included, which made the file invalid XML.
    const QByteArray key("k3y");
    const QByteArray plain("ab\x95");
    QByteArray enciphered;
    // Each byte is the plain byte plus the key byte at the same place, modulo 256. For the second
    // byte, 0x62 + 0x33 = 0x95; for the third, 0x95 + 0x79 = 0x10E, of which 0x0E is kept.
    for (int i = 0; i < plain.size(); ++i)
        enciphered += char(plain[i] + key[i % key.size()]);
    // Puts a control character at the front as well. Its plain byte is then no longer the letter
    // a, so the expected text is worked out anew: 0x02 - 0x6B gives 0x97 modulo 256.
    enciphered[0] = char(0x02);
    const QByteArray expected = QByteArray(1, char(0x02 - key[0])) + plain.mid(1);
    // The item carries no passwordform attribute, unlike a file written with the hex form. The
    // second element has another tag name and only a name attribute; it still counts as a
    // connection, with its absent fields empty.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                           "<db><item name=\"old\" "
                           "server=\"s\" username=\"u\" password=\"" + enciphered
                           + "\" db=\"d\" port=\"5432\"/><other name=\"x\"/></db>";
    QHash<QString, QString> secrets;
    TDbConnectionList list(std::make_unique<MemorySecrets>(false, &secrets));
    list.setCipherKey(key);
    QString error;
    QVERIFY2(list.fromXml(xml, &error), qPrintable(error));
    QCOMPARE(list.connections().size(), 2);
    QCOMPARE(list.connections()[0].password, QString::fromLatin1(expected));
    QCOMPARE(list.connections()[0].port, QStringLiteral("5432"));
    QCOMPARE(list.connections()[1].name, QStringLiteral("x"));
    QCOMPARE(list.connections()[1].server, QString());
}

void TestListFiles::connectionsDamagedFileSetAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database.xml"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<db><item name=");
    // Closed before loading, so that the buffered bytes are on disk.
    f.close();
    QHash<QString, QString> secrets;
    TDbConnectionList list(std::make_unique<MemorySecrets>(false, &secrets));
    list.setFilePath(path);
    QVERIFY(!list.load());
    QVERIFY(!QFile::exists(path));
    // The damaged file is moved aside under a name with a suffix, which leaves the normal path
    // free.
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("database.xml.damaged-*")}).size(), 1);
}

void TestListFiles::connectionCode_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<TDbConnection>("connection");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // The port is not MySQL's usual 3306, so it would be noticed if it slipped into the MySQL
    // code, and it must appear in the PostgreSQL code.
    const TDbConnection c{"n", "localhost", "root", "secret", "shop", "3307"};
    QTest::newRow("MySQL ignores the port")
        << "MySQL" << c
        << "/* Connecting, selecting database */\r\n"
           "$db_link = mysql_connect(\"localhost\", \"root\", \"secret\");\r\n"
           "if (!$db_link) {\r\n   die(\"Could not connect: \" . mysql_error());\r\n}\r\n"
           "mysql_select_db(\"shop\") or die(\"Could not select database\");\r\n\r\n"
           "/* Performing SQL query */\r\n"
        << "\r\n\r\n/* Closing connection */\r\nmysql_close($db_link);";
    TDbConnection nopass = c;
    nopass.password.clear();
    // The password key stays in the connection string even when its value is empty.
    QTest::newRow("PostgreSQL empty password")
        << "PostgreSQL" << nopass
        << "/* Connecting, selecting database */\r\n"
           "$db_link = pg_connect(\"host=localhost port=3307 dbname=shop user=root "
           "password=\")\r\n"
           "   or die(\"Could not connect\");\r\n\r\n/* Performing SQL query */\r\n"
        << "\r\n\r\n/* Closing connection */\r\npg_close($db_link);";
    // The kind itself goes into the call as a PHP constant, and the database name comes before the
    // user.
    QTest::newRow("DBX")
        << "DBX_PGSQL" << c
        << "/* Connecting, selecting database */\r\n"
           "$db_link = dbx_connect(DBX_PGSQL, \"localhost\", \"shop\", \"root\", \"secret\", "
           "DBX_PERSISTENT)\r\n   or die(\"Could not connect\");\r\n\r\n"
           "/* Performing SQL query */\r\n"
        << "\r\n\r\n/* Closing connection */\r\ndbx_close($db_link);";
    TDbConnection odd = c;
    // The quote, the dollar sign and the backslash mean something in a PHP double-quoted string
    // and need a backslash. The %1 must survive as it is, which it would not if a later
    // QString::arg() call saw it as a place marker.
    odd.password = QStringLiteral("a\"$b\\ c%1");
    QTest::newRow("MySQL escapes PHP string characters")
        << "MySQL" << odd
        << "/* Connecting, selecting database */\r\n"
           "$db_link = mysql_connect(\"localhost\", \"root\", \"a\\\"\\$b\\\\ c%1\");\r\n"
           "if (!$db_link) {\r\n   die(\"Could not connect: \" . mysql_error());\r\n}\r\n"
           "mysql_select_db(\"shop\") or die(\"Could not select database\");\r\n\r\n"
           "/* Performing SQL query */\r\n"
        << "\r\n\r\n/* Closing connection */\r\nmysql_close($db_link);";
    // The value passes through two layers. PostgreSQL needs quotes around a value with a space and
    // a backslash before the apostrophe; PHP then needs that backslash doubled, so it's me becomes
    // 'it\\'s me' in the code.
    odd.password = QStringLiteral("it's me");
    QTest::newRow("PostgreSQL quotes a value with a space")
        << "PostgreSQL" << odd
        << "/* Connecting, selecting database */\r\n"
           "$db_link = pg_connect(\"host=localhost port=3307 dbname=shop user=root "
           "password='it\\\\'s me'\")\r\n"
           "   or die(\"Could not connect\");\r\n\r\n/* Performing SQL query */\r\n"
        << "\r\n\r\n/* Closing connection */\r\npg_close($db_link);";
}

void TestListFiles::connectionCode()
{
    QFETCH(QString, kind);
    QFETCH(TDbConnection, connection);
    QFETCH(QString, before);
    QFETCH(QString, after);
    // The namespace is spelled out because this test method has the same name and would hide the
    // free function.
    const TConnectionCode code = tessellon::connectionCode(kind, connection);
    QCOMPARE(code.before, before);
    QCOMPARE(code.after, after);
}

void TestListFiles::snapshots_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("left");
    // The third value is what remove() returns, the row to select next. It is -1 when nothing is
    // left, the same index when a later row moves up (0 of three gives 0), and the new last row
    // when the last one goes (2 gives 1).
    QTest::newRow("only one") << 1 << 0 << -1 << QStringList();
    QTest::newRow("first of three") << 3 << 0 << 0 << QStringList{"s1", "s2"};
    QTest::newRow("last of three") << 3 << 2 << 1 << QStringList{"s0", "s1"};
}

void TestListFiles::snapshots()
{
    QFETCH(int, count);
    QFETCH(int, deleted);
    QFETCH(int, selected);
    QFETCH(QStringList, left);
    QTemporaryDir dir;
    TSnapshotList list;
    list.setFolder(dir.path() + u'/');
    for (int i = 0; i < count; ++i)
        list.store(QStringLiteral("s%1").arg(i), QStringLiteral("/srv/www/%1").arg(i));
    QVERIFY(list.save());
    QCOMPARE(list.remove(deleted), selected);
    // Saved again, so that the second list reads the state after the removal.
    QVERIFY(list.save());
    TSnapshotList back;
    back.setFolder(dir.path() + u'/');
    QVERIFY(back.load());
    QCOMPARE(back.names(), left);
    // The view is derived from the name, s2 giving /srv/www/2, so a removal that shifted names
    // against views would be caught.
    for (const QString &name : left)
        QCOMPARE(back.view(name).value_or(QString()), QStringLiteral("/srv/www/") + name.mid(1));
    // A name in use keeps its place and takes the new view; the files are read only in pairs.
    if (!left.isEmpty()) {
        // The return value is the row of the stored name: the existing row 0, not a new one at the
        // end.
        QCOMPARE(back.store(left[0], QStringLiteral("/new")), 0);
        QCOMPARE(*back.view(left[0]), QStringLiteral("/new"));
    }
    // Without its data file the names file alone counts for nothing. Loading still succeeds and
    // also clears the entries this list held in memory.
    QFile::remove(back.dataPath());
    QVERIFY(back.load());
    QVERIFY(back.names().isEmpty());
}

QTEST_MAIN(TestListFiles)
#include "tst_listfiles.moc"
