/*
 * Lets the user pick the folder or file of a session and shows warnings about the choice. The
 * constructor sorts the session into export or import, and the two pointers then steer each later
 * step. A click on the button passes the chosen path to the session, whose configurationChanged
 * signal leads back here to update the warning labels.
 */
#include "kelconfigurationwidget.h"

#include "kelexportsession.h"
#include "kelimportsession.h"
#include "ui_kelconfigurationwidget.h"

#include "ui/filedialog/filedialog.h"

#include <QDebug>
#include <QDir>
#include <QIcon>

KelConfigurationWidget::KelConfigurationWidget(DataExchangeSession* session, QWidget* parent)
    : QWidget(parent)
    , m_form(std::make_unique<Ui::KelConfigurationWidget>())
{
    m_form->setupUi(this);
    m_form->invalidLocationLabel->hide();
    m_form->outdatedVersionLabel->hide();
    m_form->nonEmptyLocationLabel->hide();
    // A session of another plugin, or none, is neither.
    auto* object = dynamic_cast<QObject*>(session);
    m_exportSession = qobject_cast<KelExportSession*>(object);
    m_importSession = qobject_cast<KelImportSession*>(object);
    // The button is connected even when neither cast matched; onSelectPathClicked checks for that
    // case itself.
    connect(m_form->selectDataPathButton, &QPushButton::clicked, this,
            &KelConfigurationWidget::onSelectPathClicked);
    if (m_exportSession) {
        m_form->captionLabel->setText(tr("Export to:", "Followed by folder name"));
        connect(m_exportSession, &KelExportSession::configurationChanged, this,
                &KelConfigurationWidget::onSessionConfigurationChanged);
    } else if (m_importSession) {
        m_form->captionLabel->setText(tr("Import from:", "Followed by folder name"));
        connect(m_importSession, &KelImportSession::configurationChanged, this,
                &KelConfigurationWidget::onSessionConfigurationChanged);
    }
}

KelConfigurationWidget::~KelConfigurationWidget() = default;

bool KelConfigurationWidget::isFolderEmpty(const QString& path)
{
    // QDir takes an empty path as the current directory, so without this check the answer would be
    // about the wrong folder.
    if (path.isEmpty())
        return false;
    return QDir(path)
        .entryList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort)
        .isEmpty();
}

void KelConfigurationWidget::onSelectPathClicked()
{
    if (!m_exportSession && !m_importSession) {
        qDebug() << "[KelConfigurationWidget]: "
                 << "Session is 0";
        return;
    }
    FileDialog dialog(m_importSession ? FileDialog::Open : FileDialog::SelectFolder, this);
    if (m_importSession) {
        dialog.setNameFilter(tr("Corvane Import File") + QStringLiteral(" (*.keld)"));
        const QIcon icon(QStringLiteral("://icons/200x200/icon.png"));
        dialog.addSpecialEntry(QStringLiteral("\\.keld$"), icon, QString());
        dialog.addSpecialEntry(QStringLiteral("^data.keld$"), icon, tr("Corvane Import File"));
    } else {
        dialog.setRequiredSpace(m_exportSession->requiredSpace());
    }
    // A dismissed dialog leaves the path field, the labels and the session as they were.
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString path =
        m_importSession ? dialog.selectedFile(true) : dialog.selectedDirectory().absoluteFilePath();
    // The field is filled before the session gets the path, because onSessionConfigurationChanged
    // reads the export folder from the field and would otherwise judge the previous one if the
    // signal comes from within the setter.
    m_form->dataPathLineEdit->setText(path);
    if (m_exportSession) {
        // An export goes into an empty folder only, so that nothing of an earlier one mixes in.
        const bool empty = isFolderEmpty(path);
        // A folder with entries only raises the warning; the session is not given the path and
        // keeps the target it had.
        m_form->nonEmptyLocationLabel->setVisible(!empty);
        if (empty)
            m_exportSession->setTargetPath(path);
    } else {
        m_importSession->setSourcePath(path);
    }
}

void KelConfigurationWidget::onSessionConfigurationChanged()
{
    if (m_importSession) {
        const bool outdated = m_importSession->isOutdated();
        m_form->outdatedVersionLabel->setVisible(outdated);
        // An outdated file shows only the version warning, even if the session also calls it
        // invalid, so the two labels are not visible together.
        m_form->invalidLocationLabel->setVisible(!outdated && !m_importSession->isValid());
    } else if (m_exportSession) {
        m_form->nonEmptyLocationLabel->setVisible(!isFolderEmpty(m_form->dataPathLineEdit->text()));
    }
}
