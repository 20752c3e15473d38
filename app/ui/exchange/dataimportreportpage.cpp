/*
 * Lists the reports an import offers, one entry per task, and keeps the importer's selection in
 * step with their check boxes. The importer announces reports through its reportToImport signal;
 * addReport() creates or updates the task's entry, and selection changes go through
 * onImportReportChanged(). A preview request is resolved to a PDF path, either in the import
 * source or from the report manager, and opened in a viewer.
 */
#include "ui/exchange/dataimportreportpage.h"

#include "ui_dataimportreportpage.h"

#include "core/corecontext.h"
#include "data/pathguard.h"
#include "exchange/dataimporter.h"
#include "exchange/dataimportsession.h"
#include "exchange/importcontext.h"
#include "exchange/tasknode.h"
#include "exchange/taskreaderinterface.h"
#include "reports/report.h"
#include "reports/reportmanager.h"
#include "ui/exchange/reportinfowidget.h"
#include "ui/reporting/pdfviewerwidget.h"

#include <QVBoxLayout>

#include <qxtlogger.h>

namespace {

const QString ReportFileName = QStringLiteral("Report.pdf");

} // namespace

DataImportReportPage::DataImportReportPage(QWidget* parent)
    : QWizardPage(parent)
    , m_form(std::make_unique<Ui::DataImportReportPage>())
{
    m_form->setupUi(this);
    m_form->noReportFrame->setProperty("type", QStringLiteral("info"));
    // Stays hidden until addReport() has entries for more than one task.
    m_form->checkBoxSelectAll->hide();
    connect(m_form->checkBoxSelectAll, &QAbstractButton::toggled, this,
            &DataImportReportPage::onSelectAll);
}

DataImportReportPage::~DataImportReportPage()
{
    // The entries are children of contentWidget, but a deleted child leaves its parent, so the
    // parent does not delete them a second time.
    qDeleteAll(m_widgets);
}

void DataImportReportPage::setDataImporter(DataImporter* importer)
{
    if (m_importer)
        disconnect(m_importer, nullptr, this, nullptr);
    m_importer = importer;
    if (!importer)
        return;
    connect(importer, &DataImporter::taskImported, this, &DataImportReportPage::onTaskImported);
    connect(importer, &DataImporter::reportToImport, this, &DataImportReportPage::addReport);
}

// A task without a report has no entry, and the lookup then gives null.
void DataImportReportPage::onTaskImported(QUuid queryTaskId)
{
    if (ReportInfoWidget* widget = m_widgets.value(queryTaskId))
        widget->updateTask();
}

void DataImportReportPage::addReport(QUuid reportId, QUuid taskId, QDateTime creationDate)
{
    ReportInfoWidget* widget = m_widgets.value(taskId);
    if (widget) {
        // Has to happen before replaceIfNewer(), after which the entry may show another id and the
        // old report would stay in the importer's list. If the entry keeps its report, the call to
        // onImportReportChanged() below selects it again while its box is ticked.
        if (m_importer)
            m_importer->deselectReport(widget->reportId());
        widget->replaceIfNewer(reportId, creationDate);
    } else {
        widget = new ReportInfoWidget(reportId, taskId, creationDate, m_form->contentWidget);
        m_widgets.insert(taskId, widget);
        m_form->contentWidget->layout()->addWidget(widget);
        connect(widget, &ReportInfoWidget::showReportPreview, this,
                &DataImportReportPage::onShowReportPreview);
        connect(widget, &ReportInfoWidget::selectionChanged, this,
                &DataImportReportPage::onImportReportChanged);
    }
    widget->updateTask();
    // The importer's list holds the report the widget shows while its box is ticked, and no
    // other report of the task.
    onImportReportChanged(widget->reportId(), widget->isImportChecked());
    m_form->noReportFrame->setVisible(m_widgets.isEmpty());
    m_form->checkBoxSelectAll->setVisible(m_widgets.size() > 1);
}

void DataImportReportPage::onImportReportChanged(QUuid reportId, bool import)
{
    if (!m_importer)
        return;
    if (import)
        m_importer->selectReport(reportId);
    else
        m_importer->deselectReport(reportId);
}

void DataImportReportPage::onSelectAll(bool selectAll)
{
    // Hidden during the loop, so the area is not repainted for each box that changes.
    m_form->contentWidget->hide();
    for (ReportInfoWidget* widget : qAsConst(m_widgets))
        widget->setImportChecked(selectAll);
    m_form->contentWidget->show();
    emit completeChanged();
}

// Gives an empty string whenever the path cannot be determined or is refused, which makes
// onShowReportPreview() open nothing.
QString DataImportReportPage::importPdfPath(const QUuid& taskId) const
{
    const ImportContext* context = m_importer ? m_importer->context() : nullptr;
    if (!context || !context->session || !context->taskReader)
        return QString();
    const QSharedPointer<TaskNode> node = context->taskReader->takeTask(taskId);
    const QString source = context->session->sourceDirectory();
    if (!node || source.isEmpty())
        return QString();
    // The folder comes from the import file: it is shown only when it lies inside the source's
    // own folder.
    const QString relative = node->record().path + QLatin1Char('/') + ReportFileName;
    // A record path of T1 is checked as T1/Report.pdf against the source folder. The path returned
    // is the verdict's own, so what gets opened is what was checked.
    const PathGuard::Verdict verdict = PathGuard::checkRead(source, relative);
    if (!verdict.allowed) {
        qxtLog->warning("[DataImportReportPage]: ", "Report preview refused:", relative,
                        verdict.reason);
        return QString();
    }
    return verdict.absolutePath;
}

void DataImportReportPage::onShowReportPreview(QUuid reportId, bool fromImport)
{
    // The signal carries no task id, so it is taken from the sending entry. Called other than
    // through an entry's signal, this does nothing.
    auto* widget = qobject_cast<ReportInfoWidget*>(sender());
    if (!widget)
        return;
    QString path;
    if (fromImport) {
        path = importPdfPath(widget->taskId());
    } else if (CoreContext* core = CoreContext::existingInstance()) {
        // Here the report id is enough; without a running core the path stays empty and no viewer
        // opens.
        path = core->reportManager()->temporaryPdfPath(reportId);
    }
    if (path.isEmpty())
        return;
    PdfViewerWidget viewer(path, this);
    // Blocks until the viewer is closed, so the dialog can live on the stack.
    viewer.exec();
}
