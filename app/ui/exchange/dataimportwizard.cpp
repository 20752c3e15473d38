#include "ui/exchange/dataimportwizard.h"

#include "core/globalconfiguration.h"
#include "exchange/dataexchangemanager.h"
#include "exchange/importcontext.h"
#include "ui/exchange/dataimportcablepage.h"
#include "ui/exchange/dataimportconclusionpage.h"
#include "ui/exchange/dataimportconfigurationpage.h"
#include "ui/exchange/dataimportreportpage.h"
#include "ui/exchange/dataimporttaskpage.h"
#include "ui/exchange/wizardbuttons.h"

#include <QAbstractButton>
#include <QEvent>
#include <QMessageBox>

#include <qxtlogger.h>

namespace {

const QString GeometryName = QStringLiteral("ImportWizard");

} // namespace

DataImportWizard::DataImportWizard(DataExchangeManager* manager, QWidget* parent)
    : QWizard(parent)
    , m_manager(manager)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DataImportWizard"));
    // A cable's six fields beside its preview button keep their texts whole from this width
    // on, as on the export wizard; the wizard may still be made smaller.
    resize(1000, 640);
    setMinimumSize(800, 600);
    setWizardStyle(QWizard::ClassicStyle);
    setOptions(QWizard::NoBackButtonOnStartPage | QWizard::NoBackButtonOnLastPage |
               QWizard::HelpButtonOnRight);
    setWindowTitle(tr("Import Wizard"));

    m_configurationPage = new DataImportConfigurationPage(this);
    m_configurationPage->setObjectName(QStringLiteral("configurationPage"));
    m_cablePage = new DataImportCablePage(this);
    m_cablePage->setObjectName(QStringLiteral("cablePage"));
    m_taskPage = new DataImportTaskPage(this);
    m_taskPage->setObjectName(QStringLiteral("taskPage"));
    m_reportPage = new DataImportReportPage(this);
    m_reportPage->setObjectName(QStringLiteral("reportPage"));
    m_conclusionPage = new DataImportConclusionPage(this);
    m_conclusionPage->setObjectName(QStringLiteral("conclusionPage"));
    setPage(ConfigurationPageId, m_configurationPage);
    setPage(CablePageId, m_cablePage);
    setPage(TaskPageId, m_taskPage);
    setPage(ReportPageId, m_reportPage);
    setPage(ConclusionPageId, m_conclusionPage);
    // QWizard answers a page's completeChanged by redoing all of its buttons with the page area
    // hidden and shown again, which lays out and repaints every widget of the page: 0.1 to 0.4 s
    // on a page of a few hundred cables, for each change. Completeness changes only the enabled
    // state of Next, Commit and Finish, which the wizard sets here alone.
    for (QWizardPage* page : {static_cast<QWizardPage*>(m_configurationPage),
                              static_cast<QWizardPage*>(m_cablePage),
                              static_cast<QWizardPage*>(m_taskPage),
                              static_cast<QWizardPage*>(m_reportPage),
                              static_cast<QWizardPage*>(m_conclusionPage)}) {
        if (!disconnect(page, SIGNAL(completeChanged()), this, SLOT(_q_updateButtonStates())))
            qxtLog->warning("[DataImportWizard]: ", "The page's button update was not found.");
        connect(page, &QWizardPage::completeChanged, this,
                &DataImportWizard::updateCompleteButtons);
    }

    restoreGeometry(GlobalConfiguration::instance()->windowGeometry(GeometryName));
    setButtonLayout({QWizard::CancelButton, QWizard::Stretch, QWizard::CommitButton,
                     QWizard::NextButton, QWizard::FinishButton});

    connect(this, &QWizard::currentIdChanged, this, &DataImportWizard::onCurrentIdChanged);
    connect(this, &QDialog::accepted, this, &DataImportWizard::onAccepted);
    connect(this, &QDialog::rejected, this, &DataImportWizard::onRejected);
    connect(m_configurationPage, &DataImportConfigurationPage::selectedFormatChanged, this,
            &DataImportWizard::onSelectedFormatUpdated);
    connect(m_configurationPage, &DataImportConfigurationPage::taskCheckboxToggled, this,
            &DataImportWizard::onImportTasksToggled);
    connect(this, &QDialog::finished, this, &DataImportWizard::onClose);
    onImportTasksToggled();

    m_configurationPage->setDataImporter(&m_importer);
    m_cablePage->setDataImporter(&m_importer);
    m_taskPage->setDataImporter(&m_importer);
    m_reportPage->setDataImporter(&m_importer);
    m_conclusionPage->setDataImporter(&m_importer);
    onSelectedFormatUpdated();
}

DataImportWizard::~DataImportWizard() = default;

int DataImportWizard::nextId() const
{
    const int id = currentId();
    if (id == ConfigurationPageId && !m_configurationPage->isCableImportChecked())
        return TaskPageId;
    if (id == CablePageId && !m_configurationPage->isTaskImportChecked())
        return ConclusionPageId;
    return QWizard::nextId();
}

void DataImportWizard::done(int returnCode)
{
    // Only the Windows build asks before a cancel; elsewhere Cancel closes at once, and the
    // reject leaves the database as it was.
#ifdef Q_OS_WIN
    if (returnCode == QDialog::Rejected) {
        QMessageBox box(QMessageBox::Question, tr("Cancel Import?"),
                        tr("Do you really want to cancel the import?"),
                        QMessageBox::Yes | QMessageBox::No, nullptr,
                        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        box.setButtonText(QMessageBox::Yes, tr("Yes"));
        box.setButtonText(QMessageBox::No, tr("No"));
        if (box.exec() != QMessageBox::Yes)
            return;
    }
#endif
    QWizard::done(returnCode);
}

void DataImportWizard::onClose()
{
    GlobalConfiguration::instance()->setWindowGeometry(GeometryName, saveGeometry());
}

void DataImportWizard::onAccepted()
{
    if (!m_importer.acceptImport())
        qxtLog->warning("[DataImportWizard]: ", "Not everything of the import could be stored.");
    if (const ImportContext* context = m_importer.context()) {
        const QList<QUuid> ids = context->importedTasks.values();
        m_importedTaskIds = QSet<QUuid>(ids.cbegin(), ids.cend());
    }
}

void DataImportWizard::onRejected()
{
    m_importer.rejectImport();
}

void DataImportWizard::onCurrentIdChanged(int pageId)
{
    switch (pageId) {
    case CablePageId:
        // Sorted by the page over the passes of the event loop, so the click returns at once.
        m_cablePage->prepareCables();
        break;
    case TaskPageId:
        // Also in the flow without cables: the (empty) selection is applied before the tasks.
        m_importer.applyCableChoices(m_cablePage->cablesToImport(), m_cablePage->cablesToReplace());
        // Staged by the page over the passes of the event loop, so the click returns at once.
        m_taskPage->prepareTasks();
        break;
    case ReportPageId:
        m_importer.offerReports(m_taskPage->tasksToImport(), m_taskPage->tasksToUpdate());
        break;
    case ConclusionPageId:
        // With measurements the page follows the importer's loading to its end.
        if (m_configurationPage->isTaskImportChecked()) {
            m_importer.startDataImport(m_taskPage->tasksToImport(), m_taskPage->tasksToUpdate());
            break;
        }
        m_importer.applyCableChoices(m_cablePage->cablesToImport(), m_cablePage->cablesToReplace());
        m_conclusionPage->onImportFinished();
        break;
    default:
        break;
    }
}

void DataImportWizard::updateCompleteButtons()
{
    const QWizardPage* page = currentPage();
    // A page that is not shown changes no button.
    if (!page || sender() != page)
        return;
    // As QWizard sets them: Next and Commit while a page follows, Finish on the final page.
    const bool complete = page->isComplete();
    const bool canContinue = nextId() != -1;
    button(QWizard::NextButton)->setEnabled(canContinue && complete);
    button(QWizard::CommitButton)->setEnabled(canContinue && complete);
    button(QWizard::FinishButton)->setEnabled(page->isFinalPage() && complete);
}

void DataImportWizard::onSelectedFormatUpdated()
{
    if (!m_manager ||
        !m_manager->selectImportFormat(m_configurationPage->selectedFormat(), &m_importer, this))
        qxtLog->warning("[DataImportWizard]: ", "Could not initialize importer!");
}

void DataImportWizard::onImportTasksToggled()
{
    const bool tasks = m_configurationPage->isTaskImportChecked();
    const QString next = tr("Next");
    if (tasks) {
        for (QWizardPage* page :
             {static_cast<QWizardPage*>(m_cablePage), static_cast<QWizardPage*>(m_taskPage),
              static_cast<QWizardPage*>(m_reportPage)})
            page->setCommitPage(true);
    } else {
        m_cablePage->setCommitPage(true);
    }
    m_configurationPage->setCommitPage(true);
    for (QWizardPage* page :
         {static_cast<QWizardPage*>(m_configurationPage), static_cast<QWizardPage*>(m_cablePage),
          static_cast<QWizardPage*>(m_taskPage), static_cast<QWizardPage*>(m_reportPage)}) {
        if (page->isCommitPage())
            page->setButtonText(QWizard::CommitButton, next);
    }
    m_conclusionPage->setTasksIncluded(tasks);
}

void DataImportWizard::changeEvent(QEvent* event)
{
    QWizard::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        enableWizardButtons(this);
}
