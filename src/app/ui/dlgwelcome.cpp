/*
 * Offers the basic language and syntax-check choices of a first start and provides the functions
 * that load and save the settings around it. The dialog fills its controls from the registry when
 * constructed and writes them back as it closes, without saving to disk itself. The restore
 * function loads the file, detects programs, shows the dialog when there was no file, and requests
 * the apply last, so that the choices are included. An empty path passed to the functions stands
 * for the user's default settings file.
 */
#include "app/ui/dlgwelcome.h"

#include "app/log.h"
#include "app/programdetect.h"
#include "app/settings.h"
#include "common/paths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessellon {

Tdlg_welcome::Tdlg_welcome(Settings &settings, const QString &detectedPhp, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("dlg_welcome"));
    setWindowTitle(tr("Welcome to Tessellon"));

    // The controls are created without a parent; they become children of the dialog once their
    // layouts are attached to it further down.
    m_php4or5 = new QComboBox;
    m_php4or5->setObjectName(QStringLiteral("cbVersionPHP"));
    // Settings store the position in the list, so the order is part of the file format: 2 means
    // PHP 8. Inserting an entry in the middle would change the meaning of stored values. The HTML
    // and CSS lists follow the same rule.
    m_php4or5->addItems({tr("PHP 4"), tr("PHP 5"), tr("PHP 8")});
    m_html = new QComboBox;
    m_html->setObjectName(QStringLiteral("cbVersionHTML"));
    m_html->addItems({tr("HTML 4.01 Strict"), tr("HTML 4.01 Transitional"),
                      tr("HTML 4.01 Frameset"), tr("XHTML 1.0 Strict"),
                      tr("XHTML 1.0 Transitional"), tr("XHTML 1.0 Frameset")});
    m_css = new QComboBox;
    m_css->setObjectName(QStringLiteral("cbVersionCSS"));
    m_css->addItems({tr("CSS 1"), tr("CSS 2")});
    m_dim = new QCheckBox(tr("Dim inactive code in PHP, HTML, CSS and JS"));
    m_dim->setObjectName(QStringLiteral("cb_intelligent_highlighter_color"));
    m_checkHtml = new QCheckBox(tr("Enable live syntax check for HTML/XHTML and CSS"));
    m_checkHtml->setObjectName(QStringLiteral("chk_realtimesyntaxcheck_html_css"));
    m_checkPhp =
        new QCheckBox(tr("Enable live syntax check for PHP (using your PHP installation):"));
    m_checkPhp->setObjectName(QStringLiteral("chk_realtimesyntaxcheck"));
    m_php = new QLineEdit;
    m_php->setObjectName(QStringLiteral("edtLiveSyntaxPHP"));
    auto *browse = new QPushButton(QStringLiteral("..."));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, tr("PHP Interpreter"),
                                                          m_php->text(), browseFilter());
        if (!file.isEmpty())
            m_php->setText(file);
    });

    m_php4or5->setCurrentIndex(settings.intValue(u"cbVersionPHP.ItemIndex"));
    m_html->setCurrentIndex(settings.intValue(u"cbVersionHTML.ItemIndex"));
    m_css->setCurrentIndex(settings.intValue(u"cbVersionCSS.ItemIndex"));
    m_dim->setChecked(settings.boolValue(u"cb_intelligent_highlighter_color.Checked"));
    m_checkHtml->setChecked(settings.boolValue(u"chk_realtimesyntaxcheck_html_css.Checked"));
    m_checkPhp->setChecked(settings.boolValue(u"chk_realtimesyntaxcheck.Checked"));
    const QString php = settings.text(u"edtLiveSyntaxPHP.Text");
    // A path already in the settings wins over the detected one. The detected path only fills an
    // empty field, but it is stored when the dialog closes, even if the user did not touch it.
    m_php->setText(php.isEmpty() ? detectedPhp : php);

    auto *form = new QFormLayout;
    form->addRow(tr("PHP version:"), m_php4or5);
    form->addRow(tr("HTML version:"), m_html);
    form->addRow(tr("CSS version:"), m_css);
    auto *phpRow = new QHBoxLayout;
    phpRow->addWidget(m_php, 1);
    phpRow->addWidget(browse);

    auto *buttons = new QDialogButtonBox;
    // The only button, with the accept role and set as default, so Enter continues. Escape takes
    // the reject route, which ends in done() as well.
    auto *next = buttons->addButton(tr("Continue"), QDialogButtonBox::AcceptRole);
    next->setObjectName(QStringLiteral("btnContinue"));
    next->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Please choose the settings to start with. Everything can "
                                    "be changed later in Options.")));
    layout->addLayout(form);
    layout->addWidget(m_dim);
    layout->addWidget(m_checkHtml);
    layout->addWidget(m_checkPhp);
    // Placed right below the PHP check box rather than in the form, because the box's label ends
    // in a colon and refers to this path.
    layout->addLayout(phpRow);
    layout->addWidget(buttons);
}

QString Tdlg_welcome::browseFilter()
{
    return tr("PHP Interpreter (php*);;All Files (*)");
}

void Tdlg_welcome::copyOut()
{
    // Groups the writes below into one update of the registry; each beginUpdate() needs its
    // matching endUpdate().
    m_settings.beginUpdate();
    m_settings.setValue(u"cbVersionPHP.ItemIndex", m_php4or5->currentIndex());
    m_settings.setValue(u"cbVersionHTML.ItemIndex", m_html->currentIndex());
    m_settings.setValue(u"cbVersionCSS.ItemIndex", m_css->currentIndex());
    m_settings.setValue(u"cb_intelligent_highlighter_color.Checked", m_dim->isChecked());
    m_settings.setValue(u"chk_realtimesyntaxcheck_html_css.Checked", m_checkHtml->isChecked());
    m_settings.setValue(u"chk_realtimesyntaxcheck.Checked", m_checkPhp->isChecked());
    m_settings.setValue(u"edtLiveSyntaxPHP.Text", m_php->text().trimmed());
    m_settings.endUpdate();
}

// accept() and reject() both pass through here. The copy has to come before QDialog::done(), which
// emits finished and ends exec(), because the code waiting on either one saves the registry
// straight away.
void Tdlg_welcome::done(int result)
{
    // Continue and Escape both keep the choices.
    copyOut();
    QDialog::done(result);
}

SettingsRestore restoreSettingsAtFirstShow(Settings &settings, QWidget *parent,
                                           const QString &settingsPath)
{
    const QString path = settingsPath.isEmpty() ? settingsFilePath() : settingsPath;
    SettingsRestore outcome;
    QString error;
    const Settings::LoadResult loaded = settings.load(path, &error);
    // Missing and damaged are kept apart: only a missing file leads to the dialog, while a damaged
    // one is reported to the caller through the outcome.
    outcome.firstRun = loaded == Settings::LoadResult::Missing;
    outcome.damaged = loaded == Settings::LoadResult::Damaged;
    const DetectEnvironment env = DetectEnvironment::current();
    // Runs after the load, so detection works on the values read from the file, and before the
    // dialog, which shows what the registry then holds.
    detectPrograms(settings, env);
    if (outcome.firstRun) {
        // The resolved path is passed on, so the dialog's choices are saved to the same file that
        // was found missing.
        showFirstRunDialog(settings, parent, path);
        outcome.welcomeShown = true;
    }
    settings.requestApply();
    return outcome;
}

// Blocks until the dialog is closed. By the time exec() returns, done() has copied the controls
// into the registry, so the result code is not needed.
void showFirstRunDialog(Settings &settings, QWidget *parent, const QString &settingsPath)
{
    const QString path = settingsPath.isEmpty() ? settingsFilePath() : settingsPath;
    Tdlg_welcome welcome(settings, detectPhpInterpreter(DetectEnvironment::current()), parent);
    welcome.exec();
    // Written at once, so a session that ends abnormally does not show the dialog again.
    QString error;
    // A failed write is logged and the program goes on with the choices in memory.
    if (!settings.save(path, &error))
        qCWarning(lcApp) << "cannot write the settings file" << path << error;
}

// Failure is logged here and also returned, so a caller can tell the user that the file was not
// written.
bool saveSettingsAtClose(Settings &settings, const QString &settingsPath)
{
    const QString path = settingsPath.isEmpty() ? settingsFilePath() : settingsPath;
    QString error;
    if (settings.save(path, &error))
        return true;
    qCWarning(lcApp) << "cannot write the settings file" << path << error;
    return false;
}

} // namespace tessellon
