/*
 * Connects the path edit, the browse dialog and the language box with the session. A chosen path
 * goes through setPath() to the stored setting and the session; the session's configuration signal
 * then decides whether the warning shows. The last path is requested at the end of the constructor
 * and comes back through onConfigurationValueChanged().
 */
#include "widget/ondixconfigurationwidget.h"

#include "session/ondixsession.h"
#include "ui_ondixconfigurationwidget.h"
#include "widget/languagelistmodel.h"

#include "ui/filedialog/filedialog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>

namespace OndixImporter {

namespace {

const QString SettingsGroup = QStringLiteral("ONDIX-Importer");
const QString LastPathKey = QStringLiteral("LastImportPath");
const QString StartMaskName = QStringLiteral("StartMask.dat");

} // namespace

OndixConfigurationWidget::OndixConfigurationWidget(OndixSession* session, QWidget* parent)
    : QWidget(parent)
    , m_form(std::make_unique<Ui::OndixConfigurationWidget>())
    , m_session(session)
{
    m_form->setupUi(this);
    m_form->pushButton->setText(QCoreApplication::translate("OndixConfigurationWidget", "Browse"));
    m_form->warningLabel->hide();
    // Read before onSessionConfigurationChanged() can add a reason, so the plain text stays
    // available to build on.
    m_warningText = m_form->warningLabel->text();

    connect(m_form->pushButton, &QPushButton::clicked, this,
            &OndixConfigurationWidget::onSelectFolderClicked);
    connect(m_form->lineEdit, qOverload<>(&QLineEdit::editingFinished), this,
            &OndixConfigurationWidget::onPathEditingFinished);
    if (m_session) {
        connect(m_session, &DataImportSession::configurationChanged, this,
                &OndixConfigurationWidget::onSessionConfigurationChanged);
        connect(m_session, &DataImportSession::configurationValueChanged, this,
                &OndixConfigurationWidget::onConfigurationValueChanged);
    }
    m_languages = new LanguageListModel(this);
    m_form->languageComboBox->setModel(m_languages);
    connect(m_form->languageComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &OndixConfigurationWidget::onLanguageChanged);

    selectSystemLanguage();
    // Requested after the signals are connected, so that an answer given at once still reaches the
    // slot.
    if (m_session)
        m_session->emitRequestConfigurationValue(SettingsGroup, LastPathKey);
}

OndixConfigurationWidget::~OndixConfigurationWidget() = default;

void OndixConfigurationWidget::selectSystemLanguage()
{
    // The names have to match exactly: a default locale of "de-AT" finds no row, and the box keeps
    // its selection.
    const QString bcp47 = QLocale().bcp47Name();
    for (int row = 0; row < m_languages->rowCount(); ++row) {
        if (m_languages->item(row)->data(LanguageListModel::BcpNameRole).toString() != bcp47)
            continue;
        m_form->languageComboBox->setCurrentIndex(row);
        // The codec is set here as well, because selecting the row that is already current emits
        // no change signal.
        if (m_session)
            m_session->setCodecName(
                m_form->languageComboBox->currentData(LanguageListModel::CodecNameRole).toString());
        return;
    }
}

void OndixConfigurationWidget::setPath(const QString& path)
{
    if (!m_session)
        return;
    // If this change is reported back through onConfigurationValueChanged(), no loop arises: that
    // slot shows the path and does not call setPath().
    m_session->emitChangeConfigurationValue(SettingsGroup, LastPathKey, QVariant(path));
    m_session->setSourcePath(path);
    m_currentPath = path;
    m_form->lineEdit->setText(path);
}

void OndixConfigurationWidget::onSelectFolderClicked()
{
    if (!m_session) {
        qDebug().noquote() << "[OndixConfigurationWidget]: Session is 0";
        return;
    }
    FileDialog dialog(FileDialog::Open, this);
    dialog.setNameFilter(tr("ONDIX Import File") + QStringLiteral(" (StartMask.dat)"));
    dialog.addSpecialEntry(QStringLiteral("StartMask\\.dat"),
                           QIcon(QStringLiteral("://icons/200x200/icon.png")),
                           tr("ONDIX Import File"));
    // The path kept is that of a "StartMask.dat": the dialog opens in the folder that holds it.
    const QFileInfo current(m_currentPath);
    dialog.setDirectory(current.isFile() ? current.absolutePath() : m_currentPath);
    if (dialog.exec() != QDialog::Accepted)
        return;
    setPath(dialog.selectedFile(true));
}

void OndixConfigurationWidget::onLanguageChanged()
{
    if (!m_form->languageComboBox->model() || !m_session)
        return;
    m_session->setCodecName(
        m_form->languageComboBox->currentData(LanguageListModel::CodecNameRole).toString());
}

void OndixConfigurationWidget::onSessionConfigurationChanged()
{
    if (!m_session)
        return;
    // The warning names the file and what is wrong with it, when the session knows.
    const QString problem = m_session->isValid() ? QString() : m_session->sourceProblem();
    // Built from the stored text each time, so reasons do not pile up over several changes.
    m_form->warningLabel->setText(problem.isEmpty() ? m_warningText
                                                    : m_warningText + QLatin1Char('\n') + problem);
    m_form->warningLabel->setVisible(!m_session->isValid());
}

void OndixConfigurationWidget::onPathEditingFinished()
{
    const QString text = m_form->lineEdit->text();
    // Text that names the "StartMask.dat" itself, as setPath() leaves it in the edit, is no
    // directory, so leaving the field untouched hands nothing to the session again.
    if (text.isEmpty() || !QDir(text).exists())
        return;
    // A typed folder is the folder to import, as a browsed "StartMask.dat" names its folder.
    setPath(QDir(text).absoluteFilePath(StartMaskName));
}

void OndixConfigurationWidget::onConfigurationValueChanged(const QString& group, const QString& key,
                                                           const QVariant& value)
{
    // The signal carries other settings too; without this test a foreign value would end up in the
    // path edit.
    if (group != SettingsGroup || key != LastPathKey)
        return;
    // The stored path is shown and gives the browse dialog its starting folder. The session's
    // source is not set here; that is left to setPath().
    if (value.isValid()) {
        m_currentPath = value.toString();
        m_form->lineEdit->setText(m_currentPath);
    } else if (m_currentPath.isEmpty()) {
        // With no path known, the dialog starts in the program's folder while the edit stays
        // empty.
        m_currentPath = QCoreApplication::applicationDirPath();
    }
}

} // namespace OndixImporter
