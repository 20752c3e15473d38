/*
 * Runs an export as a dialog of two pages, one to choose and one to watch. Opening the first
 * prepares m_exporter and gives its session to the configuration page. Opening the second copies
 * the chosen cables and tasks into the export context, writes the log lines, connects the
 * conclusion page and starts the exporter. Rejecting the dialog cancels an export that has a
 * session, and closing it either way stores the window's geometry.
 */
#include "ui/exchange/dataexportwizard.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "devices/task.h"
#include "exchange/dataexchangemanager.h"
#include "exchange/dataexportsession.h"
#include "exchange/exportcontext.h"
#include "ui/cables/cablelistwidget.h"
#include "ui/exchange/dataexportconclusionpage.h"
#include "ui/exchange/dataexportconfigurationpage.h"
#include "ui/exchange/wizardbuttons.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>

namespace {

const QString GeometryName = QStringLiteral("ExportWizard");

} // namespace

DataExportWizard::DataExportWizard(QWidget* parent)
    : QWizard(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DataExportWizard"));
    // Two tables side by side above the plugin's panel keep their texts whole from this size
    // on, which the program's screen has room for; the wizard may still be made smaller.
    resize(1000, 640);
    setMinimumSize(800, 600);
    setWizardStyle(QWizard::ClassicStyle);
    setWindowTitle(tr("Export Wizard"));

    m_configurationPage = new DataExportConfigurationPage(this);
    m_configurationPage->setObjectName(QStringLiteral("configurationPage"));
    m_configurationPage->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_conclusionPage = new DataExportConclusionPage(this);
    m_conclusionPage->setObjectName(QStringLiteral("conclusionPage"));
    // The pages get the ids 0 and 1 in the order they are added, which initializePage relies on.
    addPage(m_configurationPage);
    addPage(m_conclusionPage);

    // Comes after resize(): an empty stored geometry changes nothing, and the size set above
    // stays.
    restoreGeometry(GlobalConfiguration::instance()->windowGeometry(GeometryName));
    // No Back button is laid out: opening the second page starts the export, so that step must not
    // be repeated.
    setButtonLayout(
        {QWizard::CancelButton, QWizard::Stretch, QWizard::NextButton, QWizard::FinishButton});
    connect(this, &QDialog::finished, this, &DataExportWizard::onClose);
    connect(this, &QDialog::rejected, this, &DataExportWizard::onRejected);
}

DataExportWizard::~DataExportWizard() = default;

void DataExportWizard::selectCable(const QUuid& cableId)
{
    // The page keeps its form private, so the list is looked up by its object name, which has to
    // stay the same as in the form.
    m_configurationPage->findChild<CableListWidget*>(QStringLiteral("cableSelectionView"))
        ->selectCable(cableId);
}

void DataExportWizard::accept()
{
    QDialog::accept();
}

void DataExportWizard::onClose()
{
    GlobalConfiguration::instance()->setWindowGeometry(GeometryName, saveGeometry());
}

void DataExportWizard::onRejected()
{
    if (m_exporter.session())
        m_exporter.cancel();
}

void DataExportWizard::initializePage(int id)
{
    CoreContext* core = CoreContext::instance();
    if (id == 0) {
        core->dataExchangeManager()->prepareExport(&m_exporter, this);
        m_configurationPage->setExportSession(m_exporter.session());
        return;
    }
    ExportContext* context = m_exporter.context();
    if (id != 1 || !context)
        return;

    CableManager* cables = core->cableManager();
    QStringList lines;
    for (const QUuid& cableId : m_configurationPage->checkedCables()) {
        const Cable* cable = cables->cable(cableId);
        if (!cable)
            continue;
        lines << tr("Exporting cable: %1 - %2").arg(cable->cableNumber(), cable->location());
        context->addCable(cableId);
    }
    const QString unknown = QCoreApplication::translate("CableEditorWidget", "Unkown");
    for (const QUuid& taskId : m_configurationPage->checkedTasks()) {
        const Task* task = core->taskManager()->task(taskId);
        const Station* station = task ? cables->station(task->stationId()) : nullptr;
        // A task that is not found is still logged, with the unknown text, and added to the
        // context, whereas such a cable is skipped. All values go into one arg() call, so a place
        // marker such as %2 inside a tester's name is not replaced in turn.
        lines << tr("Exporting task: Tested by %1, measured at %2 on %3")
                     .arg(task ? task->tester() : unknown, station ? station->name() : unknown,
                          task ? task->createdAt().toString(Qt::TextDate) : unknown);
        context->addTask(taskId);
    }
    m_conclusionPage->setLines(lines);
    m_conclusionPage->setExportSession(m_exporter.session());
    // A plugin without exporter never reports; the exporter then ends the run itself.
    if (!context->exporter())
        connect(&m_exporter, &DataExporter::exportFinished, m_conclusionPage,
                &DataExportConclusionPage::setExportFinished, Qt::UniqueConnection);
    // Started last, since the context has to hold the whole choice and the page has to be
    // connected: a result reported from within start() would otherwise not reach it.
    m_exporter.start();
}

void DataExportWizard::changeEvent(QEvent* event)
{
    QWizard::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        enableWizardButtons(this);
}
