/*
 * Each job class does one piece of background work, on a task's files or on a measurement's phase
 * channel. The folder jobs ask PathGuard first and act on a folder only if it is allowed and not a
 * link. Surveying and cleaning a task share taskFolder() and subFolders(), so both work on the
 * same kind of folder. They report failure differently: the survey sends its findings through
 * finished() and returns true, cleaning returns false if something stayed behind, and deleting
 * report files only logs it.
 */
#include "data/jobs/taskjobs.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channelhelper.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/typedchannel.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/parameters/parameterhelper.h"
#include "data/parameters/parametersemantic.h"
#include "data/pathguard.h"
#include "data/storage/measurementserializer.h"
#include "db/databasemanager.h"
#include "db/reportrepository.h"
#include "devices/operationmode.h"
#include "exchange/channelnode.h"
#include "exchange/measurementnode.h"
#include "exchange/parameternode.h"
#include "processing/processors/phasechannelprocessor.h"

#include <QDebug>
#include <QDir>
#include <QFile>

namespace Jobs {

namespace {

const char AnalyzeTag[] = "[Jobs::TaskAnalyze]: ";

QString configuredDataFolder(const QString& dataFolder)
{
    return dataFolder.isEmpty() ? GlobalConfiguration::instance()->dataPath() : dataFolder;
}

// The task folder when the guard accepts it; a link is never followed into.
QString taskFolder(const QString& dataFolder, const Db::TaskEntity& task, const char* tag)
{
    const PathGuard::Verdict verdict = PathGuard::checkStored(dataFolder, task.taskPath());
    if (verdict.allowed && !verdict.isLink)
        return verdict.absolutePath;
    // An empty string stands for refusal, so callers must test for it before building a path. An
    // allowed verdict that still gets here was a link.
    qWarning().noquote() << tag << "Task folder refused:"
                         << (verdict.allowed ? QStringLiteral("it is a symbolic link")
                                             : verdict.reason);
    return QString();
}

// The real sub-folders of a folder, by name ignoring case; links are left alone.
QFileInfoList subFolders(const QString& folder)
{
    QFileInfoList result;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    // QDir::Dirs also lists links to directories. Dropping them keeps TaskCleanup from deleting
    // .dat files in a folder that lies elsewhere.
    for (const QFileInfo& entry : entries)
        if (!entry.isSymLink())
            result.append(entry);
    return result;
}

// Looks at files directly in the folder, not at directories or deeper levels. QDir name filters
// ignore case by default, so X.DAT matches *.dat too.
bool holds(const QDir& folder, const QString& pattern)
{
    return !folder.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System).isEmpty();
}

PathGuard::Verdict judge(const QString& dataFolder, const QString& folder)
{
    return QDir::isAbsolutePath(folder) ? PathGuard::checkListed(dataFolder, folder)
                                        : PathGuard::checkStored(dataFolder, folder);
}

} // namespace

TaskAnalyze::TaskAnalyze(const Db::TaskEntity& task, const QString& dataFolder)
    : m_task(task)
    , m_dataFolder(configuredDataFolder(dataFolder))
{}

bool TaskAnalyze::execute()
{
    MeasurementSemanticInfo semanticInfo;
    OperationModeHash operationModes;
    QStringList invalidPaths;
    bool isTaskValid = false;
    const QString folder = taskFolder(m_dataFolder, m_task, AnalyzeTag);
    if (folder.isEmpty()) {
        // Also sent on refusal, with empty results and isTaskValid false, so that a receiver
        // waiting for the signal gets an answer.
        emit finished(semanticInfo, operationModes, invalidPaths, isTaskValid);
        return true;
    }
    for (const QFileInfo& entry : subFolders(folder)) {
        const QDir dir(entry.absoluteFilePath());
        const bool hasData = holds(dir, QStringLiteral("*.dat"));
        // Channel data alone is not enough: .measurement must exist and .tmp must not. With a.dat,
        // .tmp and .measurement the folder is not read, yet the *.measurement test below still
        // makes the task valid; with just a.dat and .tmp it is kept and logged.
        const bool valid = hasData && !dir.exists(QStringLiteral(".tmp")) &&
                           dir.exists(QStringLiteral(".measurement"));
        if (valid) {
            const QString file = dir.filePath(QStringLiteral(".measurement"));
            const auto node = QSharedPointer<MeasurementNode>::create();
            // A folder whose file cannot be read adds nothing to the counts and is not put in
            // invalidPaths either.
            if (!MeasurementSerializer(6).read(file, node)) {
                qDebug().noquote() << AnalyzeTag << "Error reading Measurement file:" << file;
                continue;
            }
            // Counts channels, not folders. New hash entries start at 0, so two PdRaw channels of
            // phase 1 in a measurement of semantic 10 give semanticInfo[1][10] == 2, and a second
            // such folder makes it 4.
            for (const auto& channel : node->childrenOfType<ChannelNode>(true))
                if (channel->semantic() == ChannelSemantic::PdRaw)
                    ++semanticInfo[channel->phaseId()][node->semantic()];
            // A calibration read here counts in semanticInfo but adds no operation mode and does
            // not make the task valid.
            if (node->semantic() == DataContainerSemanticCalibrationLength ||
                node->semantic() == DataContainerSemanticCalibrationVelocity)
                continue;
            for (const auto& parameter : node->childrenOfType<ParameterNode>(true)) {
                // Parameters with a device UUID are passed over, so a device's operating mode
                // neither adds to the count nor makes the task valid.
                if (parameter->semantic() != ParameterSemanticOperatingMode ||
                    !parameter->deviceUuid().isNull())
                    continue;
                QVariant value = parameter->value();
                const int mode = value.convert(qMetaTypeId<OperationMode>())
                                     ? int(value.value<OperationMode>())
                                     : (value.canConvert<int>() ? parameter->value().toInt() : 0);
                ++operationModes[mode];
                isTaskValid = true;
            }
        } else if (holds(dir, QStringLiteral("*.measurement"))) {
            // The * also matches nothing, so a file named just .measurement counts. A folder whose
            // .dat files TaskCleanup has removed therefore still makes the task valid.
            isTaskValid = true;
        } else if (hasData) {
            // Being recorded, or cut off by a crash or a power loss: measured data that nobody
            // may delete without looking at it.
            qWarning().noquote() << AnalyzeTag
                                 << "Folder holds channel data but no valid measurement, kept:"
                                 << QDir::toNativeSeparators(entry.absoluteFilePath());
        } else {
            // Reached with neither .dat nor *.measurement files, as in an empty folder. Other
            // contents are not looked at, so a folder holding just a PDF is listed too.
            invalidPaths.append(entry.absoluteFilePath());
        }
    }
    if (isTaskValid) {
        if (semanticInfo.isEmpty())
            qWarning().noquote() << AnalyzeTag << "No Measurements with semantic found for task"
                                 << m_task.id().toString() << "in" << folder;
        if (operationModes.isEmpty())
            qWarning().noquote() << AnalyzeTag << "No Operation Mode found for task"
                                 << m_task.id().toString() << "in" << folder;
    }
    emit finished(semanticInfo, operationModes, invalidPaths, isTaskValid);
    return true;
}

TaskCleanup::TaskCleanup(const QString& dataFolder, const Db::TaskEntity& task)
    : m_dataFolder(dataFolder)
    , m_task(task)
{}

bool TaskCleanup::execute()
{
    const char Tag[] = "[Jobs::TaskCleanup]: ";
    const QString folder = taskFolder(m_dataFolder, m_task, Tag);
    // Returns before the reports are reached, so a refused task folder leaves their PDF files in
    // place.
    if (folder.isEmpty())
        return false;
    bool result = true;
    for (const QFileInfo& entry : subFolders(folder)) {
        qDebug() << "Cleanup Measurement" << QDir::toNativeSeparators(entry.absoluteFilePath());
        const QDir dir(entry.absoluteFilePath());
        // AllEntries and System widen the match to directories, links and special files named
        // *.dat. QFile::remove() cannot delete a directory, so one with such a name turns the
        // result to false.
        const QFileInfoList files =
            dir.entryInfoList({QStringLiteral("*.dat")}, QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& file : files) {
            // Reporting success while data stays behind would leave the disk full unnoticed.
            if (!QFile::remove(file.absoluteFilePath())) {
                qWarning().noquote() << Tag << "Could not remove"
                                     << QDir::toNativeSeparators(file.absoluteFilePath());
                result = false;
            }
        }
    }
    const CoreContext* core = CoreContext::existingInstance();
    Db::DatabaseManager* database = core ? core->databaseManager() : nullptr;
    Db::ReportRepository* reports = database ? database->reportRepository() : nullptr;
    if (!reports) {
        // Without a database no report is known, so none can be left behind either.
        qDebug().noquote() << Tag << "No report repository";
        return result;
    }
    // A failed removal lowers the result without stopping the loop, and success here does not make
    // up for a .dat file left behind above.
    for (const Db::ReportEntity* report : reports->reportsOfTasks({m_task.id()}))
        if (report && !reports->removeReportFiles(*report))
            result = false;
    return result;
}

ReportFileDelete::ReportFileDelete(const QStringList& folders, const QString& dataFolder)
    : m_folders(folders)
    , m_dataFolder(configuredDataFolder(dataFolder))
{}

QString ReportFileDelete::description() const
{
    return QStringLiteral("Deleting report files from: %1")
        .arg(m_folders.join(QStringLiteral(", ")));
}

bool ReportFileDelete::execute()
{
    const char Tag[] = "[Jobs::ReportFileDelete]: ";
    for (const QString& folder : qAsConst(m_folders)) {
        const PathGuard::Verdict verdict = judge(m_dataFolder, folder);
        if (!verdict.allowed || verdict.isLink) {
            qWarning().noquote() << Tag << "Refused to remove the report file of" << folder << ":"
                                 << (verdict.allowed ? QStringLiteral("it is a symbolic link")
                                                     : verdict.reason);
            continue;
        }
        const QString file = QDir(verdict.absolutePath).filePath(QStringLiteral("Report.pdf"));
        // A report that is already gone is no error and is not logged.
        if (QFileInfo::exists(file) && !QFile::remove(file))
            qWarning().noquote() << Tag << "Could not remove report file" << file;
    }
    return true;
}

EnsurePhaseChannel::EnsurePhaseChannel(const QSharedPointer<Data>& data, const ChannelKey& phaseKey,
                                       const ChannelKey& voltageKey, int phaseId)
    : m_data(data)
    , m_phaseKey(phaseKey)
    , m_voltageKey(voltageKey)
    , m_phaseId(phaseId)
{}

bool EnsurePhaseChannel::execute()
{
    const char Tag[] = "[EnsurePhaseChannel]:";
    if (!m_data)
        return false;
    // Of the two keys only the device UUIDs are used; the semantics are fixed here and the phase
    // is m_phaseId. A channel that is missing or is no FloatChannel comes out of the cast as null.
    auto* phase = dynamic_cast<FloatChannel*>(
        m_data->findChannel(m_phaseKey.deviceUuid, ChannelSemantic::Phase, -1, m_phaseId));
    auto* voltage = dynamic_cast<FloatChannel*>(
        m_data->findChannel(m_voltageKey.deviceUuid, ChannelSemantic::VoltageRaw, -1, m_phaseId));
    if (!phase || !voltage) {
        qWarning() << Tag << "Input channels missing!";
        return false;
    }
    const QList<Timespan> spans = voltage->chunkTimespans();
    // A phase channel that already has chunks is left alone, so a second run does not append the
    // data twice. Without voltage chunks there is nothing to derive from. Both count as success.
    if (!phase->chunkTimespans().isEmpty() || spans.isEmpty())
        return true;
    bool ok = false;
    const int operationMode = ParameterHelper::operationMode(*m_data, &ok);
    if (!ok) {
        qWarning() << Tag << "Operation Mode missing!";
        return false;
    }
    Processors::PhaseChannelProcessor processor;
    processor.setData(m_data.data());
    processor.setOperationMode(operationMode);
    processor.setSource(voltage);
    processor.setTarget(phase);
    for (const Timespan& span : spans) {
        // The chunk is loaded before append() and released after it, so the job does not have to
        // hold the whole recording in memory at once.
        voltage->read(span);
        propagateChanges(m_data, processor.append(span));
        voltage->free(span);
    }
    return true;
}

MarkerJob::MarkerJob(const QVariant& marker)
    : m_marker(marker)
{}

bool MarkerJob::execute()
{
    // The value comes back unchanged, so a receiver can tell several markers apart.
    emit finished(m_marker);
    return true;
}

} // namespace Jobs
