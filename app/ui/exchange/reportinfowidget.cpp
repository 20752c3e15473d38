/*
 * Shows one report of an import beside the newest stored report of the same task, and ticks it for
 * import by comparing the two dates. updateTask() looks up the task's tester, cable number and
 * stored report and keeps the latter in m_databaseReport; setReport() reads that pointer to choose
 * the frames and the tick. The lookup therefore has to come before setReport(). User actions leave
 * the widget as signals that carry the report's id.
 */
#include "ui/exchange/reportinfowidget.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "core/taskmanager.h"
#include "devices/task.h"
#include "reports/report.h"
#include "reports/reportmanager.h"

#include "ui_reportinfowidget.h"

#include <QLocale>

ReportInfoWidget::ReportInfoWidget(const QUuid& reportId, const QUuid& taskId,
                                   const QDateTime& creationDate, QWidget* parent)
    : QWidget(parent)
    , m_form(std::make_unique<Ui::ReportInfoWidget>())
    , m_reportId(reportId)
    , m_taskId(taskId)
    , m_creationDate(creationDate)
{
    m_form->setupUi(this);
    for (QWidget* frame :
         {m_form->reportInDbOlderFrame, m_form->reportFoundFrame, m_form->reportInDbNewerFrame})
        frame->setProperty("type", QStringLiteral("info"));
    // The null id keeps the m_taskId set above and just runs the lookup, which has to fill
    // m_databaseReport before setReport() compares dates with it.
    updateTask(QUuid());
    setReport(reportId, creationDate);
    connect(m_form->showPreviewOfDb, &QAbstractButton::clicked, this, [this] {
        // Tested at each click, since the QPointer turns null when the stored report is deleted.
        if (m_databaseReport)
            emit showReportPreview(m_databaseReport->entityId(), false);
    });
    connect(m_form->showPreviewOfImport, &QAbstractButton::clicked, this,
            [this] { emit showReportPreview(m_reportId, true); });
    connect(m_form->doImportCheckbox, &QAbstractButton::toggled, this,
            [this](bool checked) { emit selectionChanged(m_reportId, checked); });
}

ReportInfoWidget::~ReportInfoWidget() = default;

void ReportInfoWidget::updateTask()
{
    updateTask(QUuid());
}

// A null id repeats the lookup for the current task. Without a core context or a known task, both
// labels show the text for unknown.
void ReportInfoWidget::updateTask(QUuid newTaskId)
{
    if (!newTaskId.isNull() && newTaskId != m_taskId)
        m_taskId = newTaskId;
    const QString unknown = tr("Unkown");
    QString tester = unknown;
    QString cableNumber = unknown;
    CoreContext* core = CoreContext::existingInstance();
    const Task* task = core ? core->taskManager()->task(m_taskId) : nullptr;
    if (task) {
        if (!task->tester().isEmpty())
            tester = task->tester();
        if (const Cable* cable = core->cableManager()->cable(task->cableId()))
            cableNumber = cable->cableNumber();
        for (Report* report : core->reportManager()->reportsOfTask(m_taskId)) {
            // Keeps the newest match without sorting: for reports of 3, 5 and 4 May, the first is
            // taken, the second replaces it and the third is skipped. A report without a stored
            // PDF is passed over below, however new it is.
            if (!report || (m_databaseReport && report->date() < m_databaseReport->date()))
                continue;
            if (report->isPersistent() && report->pdfExists()) {
                m_databaseReport = report;
                m_form->createdAtDatabaseLabel->setText(
                    QLocale::system().toString(report->date(), QLocale::ShortFormat));
            }
        }
    }
    m_form->testerLabel->setText(tester);
    m_form->cableNumberLabel->setText(cableNumber);
}

void ReportInfoWidget::setReport(const QUuid& reportId, const QDateTime& creationDate)
{
    m_reportId = reportId;
    m_creationDate = creationDate;
    m_form->createdAtLabel->setText(QLocale::system().toString(creationDate, QLocale::ShortFormat));
    const bool withDatabase = !m_databaseReport.isNull();
    m_form->showPreviewOfDb->setVisible(withDatabase);
    m_form->createdAtDatabaseLabel->setVisible(withDatabase);
    setEnabled(true);
    if (withDatabase) {
        m_form->reportFoundFrame->setVisible(m_databaseReport->entityId() != reportId);
        // Equal dates count as not newer: with both made at 10:00 the older frame shows and the
        // box is ticked, while an import made at 9:00 shows the newer frame and is unticked.
        const bool newer = creationDate < m_databaseReport->date();
        m_form->reportInDbNewerFrame->setVisible(newer);
        m_form->reportInDbOlderFrame->setVisible(!newer);
        m_form->doImportCheckbox->setChecked(!newer);
    } else {
        m_form->reportFoundFrame->hide();
        m_form->reportInDbNewerFrame->hide();
        m_form->reportInDbOlderFrame->hide();
        m_form->doImportCheckbox->setChecked(true);
    }
}

bool ReportInfoWidget::replaceIfNewer(const QUuid& reportId, const QDateTime& creationDate)
{
    // An equal date keeps the report shown. A replacement goes through setReport(), which sets the
    // tick anew from the dates, whatever it was before.
    if (!(m_creationDate < creationDate))
        return false;
    setReport(reportId, creationDate);
    return true;
}

bool ReportInfoWidget::isImportChecked() const
{
    return m_form->doImportCheckbox->isChecked();
}

void ReportInfoWidget::setImportChecked(bool checked)
{
    if (m_form->doImportCheckbox->isChecked() != checked)
        m_form->doImportCheckbox->setChecked(checked);
}
