/*
 * Turns an importer's signals into progress bars and a text log, and decides when the wizard may
 * finish. A task start resets the counters; a first request raises a requested count, a first
 * finish or failure raises an imported one, and two sets of query ids keep repeats out. The
 * measurement handlers then go through refreshProgress(), which compares the counts, writes count
 * lines and emits completeChanged(). isComplete() answers from three shared states: the settle
 * timer, m_measurementReady and m_importFinished. setDataImporter() must come first, since the
 * importer's signals arrive through its connections.
 */
#include "ui/exchange/dataimportconclusionpage.h"

#include "ui_dataimportconclusionpage.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "devices/measurement.h"
#include "exchange/dataimporter.h"
#include "exchange/importcontext.h"
#include "exchange/measurementnode.h"
#include "exchange/taskreaderinterface.h"

#include <QCoreApplication>
#include <QLocale>
#include <QScrollBar>

#include <algorithm>

#include <qxtlogger.h>

namespace {

// Looks the word up in the "QObject" context, the one the callers' QT_TRANSLATE_NOOP literals are
// marked with; another context would leave the words untranslated. A count of 0 takes the plural.
QString noun(int count, const char* singular, const char* plural)
{
    return QCoreApplication::translate("QObject", count == 1 ? singular : plural);
}

} // namespace

DataImportConclusionPage::DataImportConclusionPage(QWidget* parent)
    : QWizardPage(parent)
    , m_form(std::make_unique<Ui::DataImportConclusionPage>())
{
    m_form->setupUi(this);
    setFinalPage(true);
    // isComplete() is false while this timer runs, so its end has to be announced. A single-shot
    // timer has already stopped when it emits timeout, so the wizard then finds it inactive.
    connect(&m_settleTimer, &QTimer::timeout, this, &QWizardPage::completeChanged);
    m_settleTimer.start(SettleInterval);
    m_settleTimer.setSingleShot(true);
    m_measurementReady = true;
    m_form->totalImportProgressBar->setPaintStyle(ProgressBar::Bar);
    m_form->importProgressBar->setPaintStyle(ProgressBar::Circle);
    m_form->copyProgressBar->setPaintStyle(ProgressBar::Bar);
    m_form->copyProgressFrame->hide();
    // The log shows its end; also when the copy's bar comes and takes some of its height.
    QScrollBar* logBar = m_form->conclusionText->verticalScrollBar();
    connect(logBar, &QScrollBar::rangeChanged, this,
            [logBar](int, int maximum) { logBar->setValue(maximum); });
    emit completeChanged();
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
DataImportConclusionPage::~DataImportConclusionPage() = default;

void DataImportConclusionPage::setDataImporter(DataImporter* importer)
{
    // Drops every connection from the former importer to this page, the progress lambda included,
    // because that lambda is connected with this page as its context. Without it, two importers
    // would feed the same counters.
    if (m_importer)
        disconnect(m_importer, nullptr, this, nullptr);
    m_importer = importer;
    if (!importer)
        return;
    connect(importer, &DataImporter::importFinished, this,
            &DataImportConclusionPage::onImportFinished);
    connect(importer, &DataImporter::taskDataLoadingStarted, this,
            &DataImportConclusionPage::onTaskLoadingStarted);
    connect(importer, &DataImporter::taskDataLoadingFinished, this,
            &DataImportConclusionPage::onTaskLoadingFinished);
    connect(importer, &DataImporter::measurementDataRequested, this,
            &DataImportConclusionPage::onMeasurementDataRequested);
    connect(importer, &DataImporter::measurementImportFinished, this,
            &DataImportConclusionPage::onMeasurementImportFinished);
    connect(importer, &DataImporter::measurementImportFailed, this,
            &DataImportConclusionPage::onMeasurementRequestFailed);
    connect(importer, &DataImporter::reportImportFinished, this,
            &DataImportConclusionPage::onReportImportFinished);
    connect(importer, &DataImporter::reportImportFailed, this,
            &DataImportConclusionPage::onReportRequestFailed);
    connect(importer, &DataImporter::measurementImportProgress, this,
            [this](int queryMeasurementId, qint64 bytesCopied, qint64 bytesTotal) {
                showCopyProgress(queryMeasurementId, bytesCopied, bytesTotal);
            });
}

// One bar serves all copies: the latest report takes it over, and m_copyQuery remembers whose copy
// it shows so that endCopyProgress() can tell.
void DataImportConclusionPage::showCopyProgress(int queryMeasurementId, qint64 bytesCopied,
                                                qint64 bytesTotal)
{
    // Ended already: a late report of it shows nothing.
    if (m_answeredQueries.contains(queryMeasurementId))
        return;
    m_copyQuery = queryMeasurementId;
    ProgressBar* bar = m_form->copyProgressBar;
    const QLocale locale;
    // Sizes are in powers of 1000 with one decimal: 1500000 bytes read as 1.5 MB in an English
    // locale.
    const auto size = [&locale](qint64 bytes) {
        return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
    };
    // Works in thousandths because byte counts may not fit the bar's int: 750 of 3000 bytes give
    // 750 * 1000 / 3000 = 250. The test for a positive total also keeps the division and the clamp
    // valid, and the clamp holds the value within 0 to 1000.
    if (bytesTotal > 0) {
        bar->setMaximum(1000);
        bar->setValue(static_cast<int>(std::clamp(bytesCopied, qint64(0), bytesTotal) * 1000 /
                                       bytesTotal));
        m_form->copyProgressLabel->setText(
            tr("Copying measurement data: %1 of %2").arg(size(bytesCopied), size(bytesTotal)));
    } else {
        // How much there is to copy is not known: the bar sweeps.
        bar->setMinimum(0);
        bar->setMaximum(0);
        m_form->copyProgressLabel->setText(
            tr("Copying measurement data: %1").arg(size(bytesCopied)));
    }
    m_form->copyProgressFrame->show();
}

// An id of 0 ends whichever copy is shown. With query 7 on the bar, the end of query 5 changes
// nothing, while 7 or 0 hides it.
void DataImportConclusionPage::endCopyProgress(int queryMeasurementId)
{
    if (m_copyQuery == 0 || (queryMeasurementId != 0 && queryMeasurementId != m_copyQuery))
        return;
    m_copyQuery = 0;
    ProgressBar* bar = m_form->copyProgressBar;
    // The maximum is 0 after a copy of unknown size, so it is set again before the value is taken
    // from it.
    bar->setMaximum(1000);
    bar->setValue(bar->maximum());
    m_form->copyProgressFrame->hide();
}

// Sorts a query into one of the two counters. Both the request and the finish ask here, so the
// requested and imported counts can only meet while a query gets the same answer both times.
DataImportConclusionPage::Kind DataImportConclusionPage::kindOf(int queryMeasurementId,
                                                                int requestType) const
{
    // Type 0 looks the measurement up in the importer; one that is not found belongs to neither
    // counter.
    if (requestType == 0) {
        const Measurement* measurement =
            m_importer ? m_importer->measurementForQuery(queryMeasurementId) : nullptr;
        if (!measurement)
            return Kind::None;
        return measurement->isCalibration() ? Kind::Calibration : Kind::Measurement;
    }
    if (requestType == 1) {
        const ImportContext* context = m_importer ? m_importer->context() : nullptr;
        const QSharedPointer<MeasurementNode> info =
            context && context->taskReader
                ? context->taskReader->measurementInfo(queryMeasurementId)
                : QSharedPointer<MeasurementNode>();
        // Type 1 goes by the task reader's record. Without a record the semantic is 0, which
        // counts as a plain measurement; 2 and 3 are calibrations.
        const int semantic = info ? info->info().semantic : 0;
        return semantic == 2 || semantic == 3 ? Kind::Calibration : Kind::Measurement;
    }
    qxtLog->warning("[DataImportConclusionPage]: ", "Unknown request type.");
    return Kind::None;
}

// Shared by the finish and the failure handler, so a measurement that reports both in one task is
// counted once.
bool DataImportConclusionPage::answered(int queryMeasurementId)
{
    if (m_answeredQueries.contains(queryMeasurementId))
        return false;
    m_answeredQueries.insert(queryMeasurementId);
    return true;
}

// Right after a task start only selected reports can make this true; the measurement counts grow
// as requests come in.
bool DataImportConclusionPage::hasWork() const
{
    return m_requestedCalibrations > 0 || m_requestedMeasurements > 0 || m_expectedReports > 0;
}

// Resets what belongs to one task. The log itself runs on across tasks, so m_messages is left
// alone.
void DataImportConclusionPage::onTaskLoadingStarted(const QUuid& taskId)
{
    m_currentTaskId = taskId;
    m_calibrationLineDone = m_measurementLineDone = m_reportLineDone = false;
    m_measurementReady = true;
    // Has to be cleared before the hasWork() test below, which would otherwise see the previous
    // task's requests.
    m_requestedCalibrations = m_requestedMeasurements = 0;
    m_expectedReports = m_importer ? m_importer->selectedReportCount(taskId) : 0;
    m_importedCalibrations = m_importedMeasurements = m_reportsDone = 0;
    m_requestedQueries.clear();
    m_answeredQueries.clear();
    if (hasWork() && m_tasksIncluded) {
        m_form->totalImportProgressBar->reset();
        m_form->importProgressBar->reset();
    }
    if (m_importer && m_importer->context()) {
        const ImportContext* context = m_importer->context();
        // Adds the task's own queries to the number of entries in the whole query map, then leaves
        // half as much again as headroom: 4 queries and 2 entries give (4 + 2) * 1.5 = 9.
        const int queries =
            context->measurementQueries.value(taskId).size() + context->measurementQueries.size();
        m_form->importProgressBar->setMaximum(static_cast<int>(queries * 1.5));
        const int tasks = m_importer->taskCount();
        m_form->totalImportProgressBar->setMaximum(tasks);
        m_form->totalImportProgressBar->setMinimum(0);
        // Tasks no longer pending count as progress: 5 tasks with 3 pending put the bar at 2.
        m_form->totalImportProgressBar->setValue(tasks - m_importer->pendingTaskCount());
    }
    // Only an empty log gets the heading; later tasks add their lines below it.
    if (m_messages.isEmpty()) {
        m_messages << tr("Import started") << QString();
        m_importFinished = false;
    }
    m_messages << tr("Task import started");
    showText();
    // Restarts the wait, so the wizard cannot finish for another SettleInterval milliseconds.
    m_settleTimer.start(SettleInterval);
    emit completeChanged();
}

void DataImportConclusionPage::onTaskLoadingFinished(const QUuid& taskId)
{
    // The task is over, so a copy still on the bar goes whichever measurement it belongs to.
    endCopyProgress(0);
    if (taskId == m_currentTaskId)
        m_currentTaskId = QUuid();
    if (m_messages.isEmpty()) {
        m_messages << tr("Import started");
        m_importFinished = false;
    }
    // Added before refreshProgress(), whose showText() call puts it on the screen.
    m_messages << tr("Task import finished") << QString();
    refreshProgress();
    emit completeChanged();
}

void DataImportConclusionPage::onMeasurementDataRequested(int queryMeasurementId, int requestType)
{
    // Read before the insert below, after which the query would look like a repeat every time.
    const bool again = m_requestedQueries.contains(queryMeasurementId);
    m_requestedQueries.insert(queryMeasurementId);
    // A repeated request of an answered measurement waits for nothing.
    if (!m_answeredQueries.contains(queryMeasurementId))
        m_measurementReady = false;
    // Counts a query at its first request only; otherwise a source asking twice would raise the
    // requested count beyond what answered() lets the imported count reach.
    if (!again && (requestType == 0 || (requestType == 1 && m_importer))) {
        const Kind kind = kindOf(queryMeasurementId, requestType);
        if (kind == Kind::Calibration)
            ++m_requestedCalibrations;
        else if (kind == Kind::Measurement)
            ++m_requestedMeasurements;
    }
    m_settleTimer.start(SettleInterval);
    refreshProgress();
    emit completeChanged();
}

void DataImportConclusionPage::onMeasurementImportFinished(int queryMeasurementId, int requestType)
{
    // Comes before the check for repeats, so that a repeated finish also takes the bar away.
    endCopyProgress(queryMeasurementId);
    if (requestType == 0 || requestType == 1) {
        // One flag stands for the whole page, and a repeated finish sets it too.
        m_measurementReady = true;
        if (!answered(queryMeasurementId))
            return;
        const Kind kind = kindOf(queryMeasurementId, requestType);
        if (kind == Kind::Calibration)
            ++m_importedCalibrations;
        else if (kind == Kind::Measurement)
            ++m_importedMeasurements;
    }
    refreshProgress();
}

// Raises the same counters as a success, so that they can still reach the requested ones: with 3
// requested, 2 finished and 1 failed close the count line.
void DataImportConclusionPage::onMeasurementRequestFailed(int queryMeasurementId, int requestType)
{
    endCopyProgress(queryMeasurementId);
    // A failed measurement counts as answered: when the last one of the import fails, the
    // operator must still be able to finish with what did load.
    m_measurementReady = true;
    if (!answered(queryMeasurementId))
        return;
    if (kindOf(queryMeasurementId, requestType) == Kind::Calibration) {
        m_messages << tr("Import of calibration measurement failed.");
        ++m_importedCalibrations;
    } else {
        m_messages << tr("Import of measurement failed.");
        ++m_importedMeasurements;
    }
    refreshProgress();
}

// Only counts; the log and the bars follow at the next refreshProgress().
void DataImportConclusionPage::onReportImportFinished()
{
    ++m_reportsDone;
}

// A failed report counts as done, since the report line closes only when m_reportsDone equals
// m_expectedReports.
void DataImportConclusionPage::onReportRequestFailed()
{
    m_messages << tr("Import of report failed.");
    ++m_reportsDone;
}

void DataImportConclusionPage::refreshProgress()
{
    const int done = m_importedMeasurements + m_importedCalibrations;
    // Asked once and before the bars are set below, because isComplete() itself changes the
    // circular bar.
    const bool complete = isComplete();
    // With nothing to wait for, or with tasks left out of the import, both bars are filled and no
    // count line is written.
    if (!hasWork() || !m_tasksIncluded) {
        m_form->totalImportProgressBar->setValue(m_form->totalImportProgressBar->maximum());
        m_form->importProgressBar->setValue(m_form->importProgressBar->maximum());
    } else {
        m_form->totalImportProgressBar->show();
        m_form->importProgressBar->show();
        m_form->importProgressBar->setValue(static_cast<int>(done * (complete ? 1.5 : 1.0)));
        m_pendingLine.clear();
        // Writes a count in one of two ways. At 2 of 3 measurements the line is provisional, held
        // in m_pendingLine and replaced at the next refresh; at 3 of 3 it joins m_messages for
        // good, and lineDone keeps it from being written again.
        const auto countLine = [this](bool& lineDone, bool final, bool pending, int count,
                                      const char* singular, const char* plural) {
            const QString line = QStringLiteral(" - ") +
                                 tr("%1 %2 imported", "for example: \"3 measurements imported\"")
                                     .arg(count)
                                     .arg(noun(count, singular, plural));
            if (final) {
                m_messages << line;
                lineDone = true;
            } else if (pending) {
                m_pendingLine = line;
            }
        };
        // The lines come in a fixed order: calibrations, reports, measurements. One stage is
        // handled per refresh, and the next waits until the one before it is final. Where no
        // calibration was requested, 0 equals 0 and the first stage closes at once.
        if (!m_calibrationLineDone) {
            countLine(m_calibrationLineDone,
                      m_tasksIncluded && m_importedCalibrations == m_requestedCalibrations,
                      m_tasksIncluded, m_importedCalibrations,
                      QT_TRANSLATE_NOOP("QObject", "Calibration measurement"),
                      QT_TRANSLATE_NOOP("QObject", "Calibration measurements"));
        } else if (!m_reportLineDone) {
            countLine(m_reportLineDone,
                      m_tasksIncluded && hasWork() && m_reportsDone == m_expectedReports,
                      m_tasksIncluded, m_reportsDone, QT_TRANSLATE_NOOP("QObject", "Report"),
                      QT_TRANSLATE_NOOP("QObject", "Reports"));
        } else if (!m_measurementLineDone) {
            countLine(m_measurementLineDone,
                      m_tasksIncluded && hasWork() &&
                          m_importedMeasurements == m_requestedMeasurements,
                      m_tasksIncluded, m_importedMeasurements,
                      QT_TRANSLATE_NOOP("QObject", "Measurement"),
                      QT_TRANSLATE_NOOP("QObject", "Measurements"));
        }
        const int pending = m_importer ? m_importer->pendingTaskCount() : 0;
        // Relies on the maximum being the task count set at the task's start.
        m_form->totalImportProgressBar->setValue(m_form->totalImportProgressBar->maximum() -
                                                 pending);
    }
    showText();
    emit completeChanged();
}

void DataImportConclusionPage::onImportFinished()
{
    endCopyProgress(0);
    // Set before refreshProgress(), because isComplete() reads it there. If the settle timer is
    // still running, the wizard learns of the end from its timeout instead.
    m_importFinished = true;
    refreshProgress();
    addCableSummary();
    emit completeChanged();
    // Added after the cable summary so that it is the last line, which is why the text is shown
    // once more.
    m_messages << tr("Import Finished!");
    showText();
}

// Adds a line for each group of cables in the import context that is not empty; without a context
// it adds nothing.
void DataImportConclusionPage::addCableSummary()
{
    const ImportContext* context = m_importer ? m_importer->context() : nullptr;
    if (!context)
        return;
    const CableManager* cables = CoreContext::instance()->cableManager();
    // Counts only ids the cable manager can resolve: of 3 ids with 1 unknown, 2 are reported.
    const auto known = [cables](const QSet<QUuid>& ids) {
        int count = 0;
        for (const QUuid& id : ids)
            count += cables->cable(id) ? 1 : 0;
        return count;
    };
    const auto cableNoun = [](int count) {
        return QCoreApplication::translate("QObject", count == 1 ? "Cable" : "Cables");
    };
    if (!context->importedCables.isEmpty()) {
        const int count = known(context->importedCables);
        m_messages << tr("%1 %2 imported", "for example: \"3 measurements imported\"")
                          .arg(count)
                          .arg(cableNoun(count));
    }
    // Failed replacements are taken out of the planned ones: A, B and C planned with B failed
    // leaves A and C as updated.
    const QSet<QUuid> updated = context->cablesToReplace - context->failedReplacements;
    if (!updated.isEmpty()) {
        const int count = known(updated);
        m_messages << tr("%1 %2 updated", "for example: \"3 cables updated\"")
                          .arg(count)
                          .arg(cableNoun(count));
    }
    if (!context->referencedCables.isEmpty()) {
        const int count = known(context->referencedCables);
        m_messages << tr("%1 %2 referenced", "for example: \"3 Cables referenced\"")
                          .arg(count)
                          .arg(cableNoun(count));
    }
    if (!context->failedReplacements.isEmpty()) {
        for (const QUuid& id : context->failedReplacements) {
            const Cable* cable = cables->cable(id);
            // A cable the manager does not know has no number to show; its id names it.
            const QString name = cable ? cable->cableNumber() : id.toString(QUuid::WithoutBraces);
            m_messages << tr("WARNING! Cable %1 failed to import!",
                             "e.g. WARNING! cable XYZ-1234 failed to import!")
                              .arg(name);
        }
        // Takes the size of the set rather than known(), so that it matches the number of warnings
        // above, unknown cables included.
        const int count = context->failedReplacements.size();
        m_messages << tr("%1 %2 failed to import", "for example: \"3 Cables failed to import\"")
                          .arg(count)
                          .arg(cableNoun(count));
    }
    showText();
}

void DataImportConclusionPage::showText()
{
    // The provisional line goes into a copy, so m_messages keeps only final lines.
    QStringList lines = m_messages;
    if (!m_pendingLine.isEmpty())
        lines << m_pendingLine;
    m_form->conclusionText->setPlainText(lines.join(QLatin1Char('\n')));
    // Replacing the text can lose the scroll position, and the rangeChanged handler set up in the
    // constructor runs only when the range really changes.
    QScrollBar* bar = m_form->conclusionText->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// Asked by the wizard after each completeChanged(), so whoever changes one of the states read here
// has to emit that signal.
bool DataImportConclusionPage::isComplete() const
{
    if (m_settleTimer.isActive() || !m_measurementReady)
        return false;
    // Although const, this fills the circular bar: nothing is being waited for any more, even if
    // the import as a whole has not ended.
    m_form->importProgressBar->setMaximum(100);
    m_form->importProgressBar->setValue(m_form->importProgressBar->maximum());
    return m_importFinished;
}
