/*
 * Fills every dialog listed in the tag table through its real widgets and compares the dialog's
 * result with text built directly from the same table. The data function makes one row per dialog
 * class name, and the test looks the specification up again by that name. What each widget holds
 * after input is kept in one map, which then serves twice, first against the dialog's values and
 * then as the input of the expected text.
 */
#include "markup/tagdialogs.h"
#include "markup/ui/tagdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QtTest>

using namespace tessellon;

// Opens every tag dialog, types into every field through its widget, and checks that Ok
// gives exactly the text the dialog's table builds, with the output options applied.
class TstTagDialogs : public QObject
{
    Q_OBJECT
private slots:
    void everyDialog_data();
    void everyDialog();
};

void TstTagDialogs::everyDialog_data()
{
    QTest::addColumn<QString>("cls");
    for (const TTagDialogSpec &spec : tagDialogs())
        QTest::newRow(qPrintable(spec.className)) << spec.className;
}

void TstTagDialogs::everyDialog()
{
    QFETCH(QString, cls);
    const TTagDialogSpec *spec = tagDialog(cls);
    QVERIFY(spec);
    // The 3 has to agree with options.htmlVersion below, since the expected text is built with
    // that option.
    TTagDialog dialog(*spec, 3);
    TagValues typed;
    for (const TTagField &f : spec->fields) {
        QWidget *w = dialog.field(f.key);
        QVERIFY2(w, qPrintable(f.key));
        QCOMPARE(w->objectName(), QStringLiteral("fld_") + f.key);
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            // Cleared first, because key clicks would otherwise be added to a preset value.
            edit->clear();
            QTest::keyClicks(edit, f.key + QStringLiteral("\"<v>'&"));
            // The expected value is read back from the widget, so it is what the field accepted,
            // not what was sent to it.
            typed.insert(f.key, edit->text());
        } else if (auto *box = qobject_cast<QCheckBox *>(w)) {
            box->setChecked(true);
            typed.insert(f.key, QStringLiteral("1"));
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            if (combo->isEditable()) {
                combo->setCurrentText(f.key + QStringLiteral("\"<v>"));
            } else {
                // A fixed list takes no free text, so its last entry is chosen.
                combo->setCurrentIndex(combo->count() - 1);
            }
            typed.insert(f.key, combo->currentText());
        } else if (auto *text = qobject_cast<QPlainTextEdit *>(w)) {
            text->setPlainText(QStringLiteral("one \"<1>\"\ntwo|2\"<>"));
            typed.insert(f.key, text->toPlainText());
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown widget for ") + f.key));
        }
    }
    QCOMPARE(dialog.values(), typed);
    TagOptions options;
    options.htmlVersion = 3;
    if (auto *escape = dialog.findChild<QCheckBox *>(QStringLiteral("chkEscape"))) {
        QVERIFY(spec->escape != TagEscape::None);
        escape->setChecked(true);
        options.escapeQuotes = true;
    }
    if (auto *dq = dialog.findChild<QRadioButton *>(QStringLiteral("rbQuoteDouble"))) {
        QVERIFY(spec->outputQuoting);
        dq->setChecked(true);
        // Index 2 in the list has to match options.ending, whose result is the backslash, n and
        // closing quote checked below.
        dialog.findChild<QComboBox *>(QStringLiteral("cbEnding"))->setCurrentIndex(2);
        options.quoting = 2;
        options.ending = 2;
    }
    const QString text = dialog.text();
    QCOMPARE(text, buildTagText(*spec, typed, options));
    if (spec->outputQuoting) {
        QVERIFY(text.startsWith(u'"'));
        QVERIFY(text.endsWith(QStringLiteral("\\n\"")));
    }
    // Escaped output keeps no bare double quote in what it escapes.
    if (spec->escape == TagEscape::Whole) {
        // One character goes at the front and three at the end (backslash, n, quote). For "ab\n"
        // the size is 6, so mid(1, 2) leaves ab.
        const QString inner = spec->outputQuoting ? text.mid(1, text.size() - 4) : text;
        for (qsizetype i = 0; i < inner.size(); ++i) {
            if (inner.at(i) == u'"')
                QVERIFY2(i > 0 && inner.at(i - 1) == u'\\', qPrintable(inner));
        }
    }
}

QTEST_MAIN(TstTagDialogs)
#include "tst_tagdialogs.moc"
