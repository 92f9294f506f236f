/*
 * Drives a TBeautifierDialog through its own widgets, found by object name, and checks that the
 * controls, the profile box, the preview and the profiles document stay in step. A test builds a
 * document with profilesFile(), hands it to the dialog, changes a control or clicks a button, then
 * reads the results from the widgets and from the same document, which the dialog edits in place.
 * Where the dialog would ask the user something, a Script must be installed before the click. The
 * indent length is the marker value: profiles get different indents, so a wrong load or save shows
 * up as a wrong number.
 */
#include "beautifier/ui/beautifierdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <Qsci/qsciscintilla.h>

using namespace tessellon;

namespace {

// A profiles file in a temporary folder with one profile per name; each profile's indentLen
// is its given value, everything else the defaults. Returns the document read back from disk.
TXMLCodeFormatType profilesFile(const QTemporaryDir &dir, const QStringList &names,
                                const QList<int> &indents, const QString &last)
{
    TXMLCodeFormatType doc = NewProfiles();
    for (qsizetype i = 0; i < names.size(); ++i) {
        TCodeFormatOptions o;
        // A profile without an entry in the list gets 4, which is also the default indent.
        o.IndentLen = indents.value(i, 4);
        doc.addProfile(names.at(i)).writeOptions(o);
    }
    doc.setLastProfileName(last);
    const QString path = dir.filePath(QStringLiteral("phpCodeBeautifer.xml"));
    // A failed save gives a default-constructed document; opensOnTheProfileInUse() checks isNull()
    // before it goes on.
    if (!SaveProfiles(doc, path))
        return {};
    return LoadProfiles(path);
}

QStringList namesOf(const TXMLCodeFormatType &doc)
{
    QStringList names;
    for (int i = 0; i < doc.count(); ++i)
        names << doc.profile(i).profileName();
    return names;
}

QStringList boxNames(TBeautifierDialog &dialog)
{
    QStringList names;
    for (int i = 0; i < dialog.profileBox()->count(); ++i)
        names << dialog.profileBox()->itemText(i);
    return names;
}

int storedIndent(const TXMLCodeFormatType &doc, const QString &name)
{
    TCodeFormatOptions o;
    // -100 stands for a profile that could not be loaded. No test expects that value, so a missing
    // profile fails the comparison instead of passing as some indent.
    return LoadOptions(&o, doc, name) ? o.IndentLen : -100;
}

QSpinBox *indentSpin(TBeautifierDialog &dialog)
{
    // Gives null when no spin box has this object name; the callers use the result unchecked.
    return dialog.findChild<QSpinBox *>(QStringLiteral("indentLen"));
}

// Answers the dialog's prompts from lists and records what was asked.
struct Script {
    // Taken from the front, one per name prompt. An empty list means the prompt is cancelled,
    // while an empty string in the list is an answer the dialog has to deal with.
    QStringList names;
    // QMessageBox::StandardButton values as int, one per question. Once they run out, the answer
    // is Cancel.
    QList<int> answers;
    // Name prompts and questions go into the same list, so a test can check the order in which the
    // two kinds alternate.
    QStringList asked;
    // The suggested name of each name prompt; questions add nothing here.
    QStringList defaults;

    // The callbacks capture this and read the lists only when they are called. The lists may
    // therefore be filled after install(), but the Script has to stay alive and in place for as
    // long as the dialog may ask.
    void install(TBeautifierDialog &dialog)
    {
        dialog.setNamePrompt([this](const QString &prompt, const QString &def, QString *name) {
            asked << prompt;
            defaults << def;
            if (names.isEmpty())
                return false; // cancelled
            *name = names.takeFirst();
            return true;
        });
        dialog.setQuestion([this](const QString &text, QMessageBox::StandardButtons buttons) {
            asked << text;
            const auto answer = QMessageBox::StandardButton(
                answers.isEmpty() ? int(QMessageBox::Cancel) : answers.takeFirst());
            // A button the question did not offer counts as Cancel. For example, a scripted No to
            // a question offering only Yes and Cancel comes back as Cancel, so a test cannot give
            // an answer the user could not give.
            return (buttons & answer) ? answer : QMessageBox::Cancel;
        });
    }
};

// Compared with the dialog's text character for character, so a change of wording there must be
// made here too.
const QString kOverwrite = QStringLiteral("Profile already exists. Do you want to overwrite it?");
const QString kName = QStringLiteral("Profile name");

} // namespace

class TestBeautifierDialog : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs a slot ending in _data first and then calls the slot without that ending once
    // for each row.
    void opensOnTheProfileInUse_data();
    void opensOnTheProfileInUse();
    void everyOptionHasAControl();
    void controlChangeUpdatesPreview();
    void choosingAnotherProfileSavesTheControls();
    void addProfile_data();
    void addProfile();
    void duplicateProfile();
    void deleteProfile_data();
    void deleteProfile();
    void moveProfile();
    void closingChoosesScopeAndKeepsValues_data();
    void closingChoosesScopeAndKeepsValues();
};

void TestBeautifierDialog::opensOnTheProfileInUse_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QStringList>("expectedNames");
    QTest::addColumn<QString>("expectedCurrent");
    QTest::addColumn<int>("expectedIndent");

    const QStringList ab{QStringLiteral("A"), QStringLiteral("B")};
    // The test stores indents 2 and 8 for A and B, so 8 proves that B was loaded. The plain
    // literals become QString values, as the columns require.
    QTest::newRow("named profile") << ab << "B" << ab << "B" << 8;
    QTest::newRow("unknown name: the first") << ab << "Gone" << ab << "A" << 2;
    // With no names the indents go unused, and the 4 comes from the default options of the profile
    // the dialog creates.
    QTest::newRow("no profiles: a new Default")
        << QStringList() << "Gone" << QStringList{QStringLiteral("Default")} << "Default" << 4;
}

void TestBeautifierDialog::opensOnTheProfileInUse()
{
    QFETCH(QStringList, names);
    QFETCH(QString, last);
    QFETCH(QStringList, expectedNames);
    QFETCH(QString, expectedCurrent);
    QFETCH(int, expectedIndent);
    QTemporaryDir dir;
    TXMLCodeFormatType doc = profilesFile(dir, names, {2, 8}, last);
    QVERIFY(!doc.isNull());
    TBeautifierDialog dialog(doc, QStringLiteral("<?php $a=1; ?>"));
    QCOMPARE(boxNames(dialog), expectedNames);
    // The document is checked as well as the box: a new Default must really be added to it, not
    // merely displayed.
    QCOMPARE(namesOf(doc), expectedNames);
    QCOMPARE(dialog.profileBox()->currentText(), expectedCurrent);
    QCOMPARE(dialog.currentProfileName(), expectedCurrent);
    // What the dialog shows is what formatting will use afterwards.
    QCOMPARE(doc.lastProfileName(), expectedCurrent);
    QCOMPARE(indentSpin(dialog)->value(), expectedIndent);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("PHP Code Beautifier"));
}

void TestBeautifierDialog::everyOptionHasAControl()
{
    QTemporaryDir dir;
    TXMLCodeFormatType doc = profilesFile(dir, {QStringLiteral("A")}, {4}, QStringLiteral("A"));
    TBeautifierDialog dialog(doc, QString());
    // Goes through the table of option fields, so an option added there without a control of the
    // same name fails here, with the element name as the message.
    for (const CodeFormatOptionField &f : codeFormatOptionFields()) {
        QWidget *w = dialog.findChild<QWidget *>(QString::fromLatin1(f.element));
        QVERIFY2(w, f.element);
        // Works both ways: a bool option needs a check box, and an option of another type must not
        // have one.
        QCOMPARE(bool(qobject_cast<QCheckBox *>(w)), f.isBool);
    }
    // The spin box has to accept -1 as a value. The object name must match letter for letter, or
    // findChild() returns null.
    QCOMPARE(dialog.findChild<QSpinBox *>(QStringLiteral("maxEmpytLines"))->minimum(), -1);
    // Profile A holds the defaults, its indent of 4 included, so reading the controls back must
    // give a default-constructed set of options.
    QCOMPARE(dialog.controlOptions(), TCodeFormatOptions());
}

void TestBeautifierDialog::controlChangeUpdatesPreview()
{
    QTemporaryDir dir;
    TXMLCodeFormatType doc = profilesFile(dir, {QStringLiteral("A")}, {4}, QStringLiteral("A"));
    TBeautifierDialog dialog(doc, QStringLiteral("<?php if($a){$b=$c.$d;} ?>"));
    // The preview is already formatted when the dialog opens, before any control has changed.
    QCOMPARE(dialog.preview()->text(),
             QStringLiteral("<?php\r\n\r\nif ($a)\r\n{\r\n    $b = $c . $d;\r\n}\r\n\r\n?>"));

    // The clicks toggle options that start switched on, and the changes add up: the later checks
    // still expect the period without spaces.
    dialog.findChild<QCheckBox *>(QStringLiteral("spaceAroundPeriod"))->click();
    QVERIFY(dialog.preview()->text().contains(QStringLiteral("    $b = $c.$d;")));
    indentSpin(dialog)->setValue(2);
    // The leading line break pins the indent to exactly two spaces; without it, the four-space
    // line would match as well.
    QVERIFY(dialog.preview()->text().contains(QStringLiteral("\r\n  $b = $c.$d;")));
    dialog.findChild<QCheckBox *>(QStringLiteral("addNewLineBeforeBrace"))->click();
    QVERIFY(dialog.preview()->text().contains(QStringLiteral("if ($a) {\r\n")));
    // The profile itself changes only when the dialog keeps the controls.
    QCOMPARE(storedIndent(doc, QStringLiteral("A")), 4);
}

void TestBeautifierDialog::choosingAnotherProfileSavesTheControls()
{
    QTemporaryDir dir;
    TXMLCodeFormatType doc =
        profilesFile(dir, {QStringLiteral("A"), QStringLiteral("B")}, {4, 8}, QStringLiteral("A"));
    TBeautifierDialog dialog(doc, QStringLiteral("<?php if($a){b();} ?>"));
    indentSpin(dialog)->setValue(3);
    // QComboBox emits activated when the user picks an entry, not when code sets the index.
    // Emitting it by hand leaves the box itself on A, so the dialog has to take the index from the
    // argument and move the box to B.
    emit dialog.profileBox()->activated(1);
    QCOMPARE(storedIndent(doc, QStringLiteral("A")), 3);
    QCOMPARE(doc.lastProfileName(), QStringLiteral("B"));
    QCOMPARE(dialog.profileBox()->currentText(), QStringLiteral("B"));
    QCOMPARE(indentSpin(dialog)->value(), 8);
    QVERIFY(dialog.preview()->text().contains(QStringLiteral("\r\n        b();")));
}

void TestBeautifierDialog::addProfile_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("expectedAsked");
    QTest::addColumn<QStringList>("expectedProfiles");
    QTest::addColumn<QString>("expectedCurrent");
    // Shows what became of B: 8 means it was left alone, 4 means it was overwritten with the
    // defaults.
    QTest::addColumn<int>("expectedIndentOfB");

    const QStringList ab{QStringLiteral("A"), QStringLiteral("B")};
    const QStringList abNew{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("New")};
    const int yes = QMessageBox::Yes, no = QMessageBox::No, cancel = QMessageBox::Cancel;
    QTest::newRow("new name") << QStringList{QStringLiteral("New")} << QList<int>{}
                              << QStringList{kName} << abNew << "New" << 8;
    // An empty name and one of blanks only both lead straight back to the name prompt, without a
    // question: three prompts for three names.
    QTest::newRow("empty names ask again")
        << QStringList{QString(), QStringLiteral("  "), QStringLiteral("New")} << QList<int>{}
        << QStringList{kName, kName, kName} << abNew << "New" << 8;
    // Overwriting keeps a single B in its place and resets its indent from 8 to 4.
    QTest::newRow("existing name, overwrite")
        << QStringList{QStringLiteral("B")} << QList<int>{yes}
        << QStringList{kName, kOverwrite} << ab << "B" << 4;
    QTest::newRow("existing name, No asks again")
        << QStringList{QStringLiteral("B"), QStringLiteral("New")} << QList<int>{no}
        << QStringList{kName, kOverwrite, kName} << abNew << "New" << 8;
    // Unlike No, Cancel gives up the whole action: there is no second name prompt and A stays
    // current.
    QTest::newRow("existing name, cancel")
        << QStringList{QStringLiteral("B")} << QList<int>{cancel}
        << QStringList{kName, kOverwrite} << ab << "A" << 8;
    QTest::newRow("prompt cancelled") << QStringList{} << QList<int>{} << QStringList{kName}
                                      << ab << "A" << 8;
}

void TestBeautifierDialog::addProfile()
{
    QFETCH(QStringList, names);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, expectedAsked);
    QFETCH(QStringList, expectedProfiles);
    QFETCH(QString, expectedCurrent);
    QFETCH(int, expectedIndentOfB);
    QTemporaryDir dir;
    TXMLCodeFormatType doc =
        profilesFile(dir, {QStringLiteral("A"), QStringLiteral("B")}, {4, 8}, QStringLiteral("A"));
    TBeautifierDialog dialog(doc, QStringLiteral("<?php $a=1; ?>"));
    // The values follow the order of the fields: names, answers, asked, defaults.
    Script script{names, answers, {}, {}};
    script.install(dialog);
    // 6 differs from the stored 4 and 8, so it can be traced to wherever the dialog saves it.
    indentSpin(dialog)->setValue(6);
    // click() runs the whole action, prompts included, before it returns.
    dialog.findChild<QPushButton *>(QStringLiteral("btnAddProfile"))->click();

    QCOMPARE(script.asked, expectedAsked);
    QCOMPARE(script.defaults.value(0), QStringLiteral("Default"));
    QCOMPARE(namesOf(doc), expectedProfiles);
    QCOMPARE(boxNames(dialog), expectedProfiles);
    QCOMPARE(dialog.currentProfileName(), expectedCurrent);
    QCOMPARE(doc.lastProfileName(), expectedCurrent);
    QCOMPARE(storedIndent(doc, QStringLiteral("B")), expectedIndentOfB);
    if (expectedCurrent == QLatin1String("A")) {
        QCOMPARE(indentSpin(dialog)->value(), 6); // nothing happened
    } else {
        // The controls went into the old profile; the new one starts from the defaults.
        QCOMPARE(storedIndent(doc, QStringLiteral("A")), 6);
        QCOMPARE(indentSpin(dialog)->value(), 4);
        TCodeFormatOptions o;
        QVERIFY(LoadOptions(&o, doc, expectedCurrent));
        QCOMPARE(o, TCodeFormatOptions());
    }
}

void TestBeautifierDialog::duplicateProfile()
{
    QTemporaryDir dir;
    TXMLCodeFormatType doc =
        profilesFile(dir, {QStringLiteral("A"), QStringLiteral("B")}, {4, 8}, QStringLiteral("A"));
    TBeautifierDialog dialog(doc, QStringLiteral("<?php $a=1; ?>"));
    Script script;
    script.install(dialog);
    script.names = {QStringLiteral("Copy of A")};
    // The stored indent is 4, so finding 3 in both A and the copy shows that the controls are
    // saved before the profile is duplicated.
    indentSpin(dialog)->setValue(3);
    dialog.findChild<QPushButton *>(QStringLiteral("btnDuplicateProfile"))->click();
    QCOMPARE(script.defaults, QStringList{QStringLiteral("Copy of A")});
    QCOMPARE(namesOf(doc), (QStringList{QStringLiteral("A"), QStringLiteral("B"),
                                        QStringLiteral("Copy of A")}));
    QCOMPARE(dialog.currentProfileName(), QStringLiteral("Copy of A"));
    QCOMPARE(storedIndent(doc, QStringLiteral("A")), 3);
    QCOMPARE(storedIndent(doc, QStringLiteral("Copy of A")), 3);
    QCOMPARE(indentSpin(dialog)->value(), 3);
}

void TestBeautifierDialog::deleteProfile_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("expectedNames");
    QTest::addColumn<QString>("expectedCurrent");
    QTest::addColumn<int>("expectedIndent");

    const QStringList abc{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    const int yes = QMessageBox::Yes, no = QMessageBox::No;
    // Indents are 2, 8 and 5 for A, B and C. Removing B at index 1 moves C to that index, so the
    // dialog must show 5; an 8 would mean that B's controls had been carried over to C.
    QTest::newRow("middle: the next one takes its place")
        << abc << "B" << yes << QStringList{QStringLiteral("A"), QStringLiteral("C")} << "C" << 5;
    QTest::newRow("last: the one before")
        << abc << "C" << yes << QStringList{QStringLiteral("A"), QStringLiteral("B")} << "B" << 8;
    QTest::newRow("answered No") << abc << "B" << no << abc << "B" << 8;
    // The only profile starts with 8, so the expected 4 can come only from a new profile.
    QTest::newRow("the only profile: a new Default")
        << QStringList{QStringLiteral("Mine")} << "Mine" << yes
        << QStringList{QStringLiteral("Default")} << "Default" << 4;
}

void TestBeautifierDialog::deleteProfile()
{
    QFETCH(QStringList, names);
    QFETCH(QString, current);
    QFETCH(int, answer);
    QFETCH(QStringList, expectedNames);
    QFETCH(QString, expectedCurrent);
    QFETCH(int, expectedIndent);
    QTemporaryDir dir;
    const QList<int> indents = names.size() == 1 ? QList<int>{8} : QList<int>{2, 8, 5};
    TXMLCodeFormatType doc = profilesFile(dir, names, indents, current);
    // The current profile was stored as the last one used, so the dialog opens on the one to be
    // deleted.
    TBeautifierDialog dialog(doc, QStringLiteral("<?php $a=1; ?>"));
    Script script;
    script.answers = {answer};
    script.install(dialog);
    dialog.findChild<QPushButton *>(QStringLiteral("btnDeleteProfile"))->click();
    // Exactly one question and no name prompt, even when a replacement Default has to be created.
    QCOMPARE(script.asked,
             QStringList{QStringLiteral("Are you sure you want to delete this profile?")});
    QCOMPARE(namesOf(doc), expectedNames);
    QCOMPARE(boxNames(dialog), expectedNames);
    QCOMPARE(dialog.currentProfileName(), expectedCurrent);
    QCOMPARE(dialog.profileBox()->currentText(), expectedCurrent);
    QCOMPARE(doc.lastProfileName(), expectedCurrent);
    QCOMPARE(indentSpin(dialog)->value(), expectedIndent);
}

void TestBeautifierDialog::moveProfile()
{
    QTemporaryDir dir;
    TXMLCodeFormatType doc = profilesFile(
        dir, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {2, 8, 5},
        QStringLiteral("A"));
    TBeautifierDialog dialog(doc, QStringLiteral("<?php $a=1; ?>"));
    auto *up = dialog.findChild<QPushButton *>(QStringLiteral("btnMoveUp"));
    auto *down = dialog.findChild<QPushButton *>(QStringLiteral("btnMoveDown"));
    QVERIFY(!up->isEnabled()); // the first profile cannot move up
    QVERIFY(down->isEnabled());

    indentSpin(dialog)->setValue(7);
    // A goes from index 0 to 1 and stays selected, so the next click moves A again, not B.
    down->click();
    QCOMPARE(namesOf(doc),
             (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C")}));
    QCOMPARE(dialog.profileBox()->currentText(), QStringLiteral("A"));
    QCOMPARE(storedIndent(doc, QStringLiteral("A")), 7); // moved with the values on screen
    QVERIFY(up->isEnabled());
    QVERIFY(down->isEnabled());
    down->click();
    QCOMPARE(namesOf(doc),
             (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A")}));
    QVERIFY(!down->isEnabled()); // nor the last one down
    // Two steps bring A from index 2 back to 0. This time the box is checked, since its entries
    // have to be reordered along with the document.
    up->click();
    up->click();
    QCOMPARE(boxNames(dialog),
             (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    QVERIFY(!up->isEnabled());
}

void TestBeautifierDialog::closingChoosesScopeAndKeepsValues_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("expectedResult");
    QTest::addColumn<int>("expectedScope");
    QTest::newRow("Current File") << "btnCurrentFile" << int(QDialog::Accepted)
                                  << int(TBeautifierDialog::ScopeCurrentFile);
    QTest::newRow("All files") << "btnAllFiles" << int(QDialog::Accepted)
                               << int(TBeautifierDialog::ScopeAllFiles);
    // Close reports no scope, but it does not discard the changes: the checks on the saved file
    // are the same for this row.
    QTest::newRow("Close") << "btnClose" << int(QDialog::Rejected)
                           << int(TBeautifierDialog::ScopeNone);
}

void TestBeautifierDialog::closingChoosesScopeAndKeepsValues()
{
    QFETCH(QString, button);
    QFETCH(int, expectedResult);
    QFETCH(int, expectedScope);
    QTemporaryDir dir;
    TXMLCodeFormatType doc =
        profilesFile(dir, {QStringLiteral("A"), QStringLiteral("B")}, {4, 8}, QStringLiteral("B"));
    TBeautifierDialog dialog(doc, QStringLiteral("<?php $a=1; ?>"));
    // A dialog that was never shown is invisible anyway, so the later isVisible() check needs
    // this. It matters most for Close, because Rejected is also the result a new dialog starts
    // with.
    dialog.show();
    indentSpin(dialog)->setValue(5);
    dialog.findChild<QPushButton *>(button)->click();
    QCOMPARE(dialog.result(), expectedResult);
    QCOMPARE(int(dialog.scope()), expectedScope);
    QVERIFY(!dialog.isVisible());

    // The values reach the file the caller saves.
    const QString path = dir.filePath(QStringLiteral("phpCodeBeautifer.xml"));
    QVERIFY(SaveProfiles(doc, path));
    const TXMLCodeFormatType reread = LoadProfiles(path);
    QCOMPARE(reread.lastProfileName(), QStringLiteral("B"));
    // B was on screen and takes the edited 5; A was not and must keep its 4.
    QCOMPARE(storedIndent(reread, QStringLiteral("B")), 5);
    QCOMPARE(storedIndent(reread, QStringLiteral("A")), 4);
}

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestBeautifierDialog)
#include "tst_beautifierdialog.moc"
