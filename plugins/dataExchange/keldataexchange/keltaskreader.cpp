#include "keltaskreader.h"

#include "helpers.h"
#include "kelimportsession.h"

#include "data/pathguard.h"
#include "exchange/dataexchangenode.h"
#include "exchange/measurementnode.h"
#include "exchange/reportnode.h"
#include "exchange/tasknode.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace {

const char* const Tag = "[KelTaskReader]: ";
const QString ReportFile = QStringLiteral("Report.pdf");
// How often a running copy tells the session how far it got.
constexpr qint64 ProgressIntervalMs = 200;

// A path from the document, judged where it leads; the path itself when it stays inside, else
// empty with the reason in `why` when given.
QString guarded(const QString& base, const QString& relativePath, QString* why = nullptr)
{
    const PathGuard::Verdict verdict = PathGuard::checkRead(base, relativePath);
    if (verdict.allowed)
        return QDir(base).absoluteFilePath(relativePath);
    qWarning() << Tag << "Unsafe path refused:" << relativePath << verdict.reason;
    if (why)
        *why = verdict.reason;
    return QString();
}

} // namespace

// A measurement folder or a report file on its way to the staging: its stop, where it goes
// (below the data folder), and whether it was there before the copy (set by the worker before it
// copies). A report's copy names its report and tells whether this copy placed the file; the
// worker holds `running` while it works on a report copy, so whoever takes it after the stop
// knows the copy is over and reads what it did.
struct PendingCopy
{
    Helpers::CopyControl control;
    QString targetRelative;
    bool stagedBefore = true;
    QUuid reportId;
    bool placed = false;
    QMutex running;
};

KelTaskReader::KelTaskReader(KelImportSession* session)
    : QObject(session)
    , m_session(session)
{
    if (session)
        connect(session, &KelImportSession::cancelRequested, this,
                &KelTaskReader::onCancelRequested);
    m_copier.setMaxThreadCount(1);
    m_copier.setExpiryTimeout(-1);
}

KelTaskReader::~KelTaskReader()
{
    // The session may be half gone (the reader is its child): only stopped, nothing taken away
    // but what the stopped copy itself had begun.
    for (const std::shared_ptr<PendingCopy>& copy : qAsConst(m_copies))
        copy->control.stop = true;
    m_copier.waitForDone();
}

bool KelTaskReader::load()
{
    if (!m_session)
        return false;
    m_session->prepareRead();
    const QSharedPointer<DataExchangeNode> node = m_session->exchangeNode();
    if (!node)
        return false;
    const QString path = m_session->sourcePath();
    if (!QFileInfo::exists(path)) {
        qDebug() << Tag << "Source file does not exists: " << path;
        return false;
    }
    // Another document: what the index held belongs to the one before.
    if (m_indexedGeneration != m_session->readGeneration()) {
        m_measurements.clear();
        m_indexedGeneration = m_session->readGeneration();
    }
    m_session->serializer().read(path, *node, 1);
    indexMeasurements();
    return true;
}

void KelTaskReader::indexMeasurements()
{
    const QSharedPointer<DataExchangeNode> node = m_session->exchangeNode();
    if (!node)
        return;
    for (const QUuid& id : node->taskIds()) {
        const QSharedPointer<TaskNode> task = node->task(id);
        if (!task)
            continue;
        for (int queryId : task->measurementIds()) {
            if (const QSharedPointer<MeasurementNode> measurement = task->measurement(queryId))
                m_measurements.insert(queryId, measurement);
        }
    }
}

QList<QUuid> KelTaskReader::takeTasks()
{
    const QSharedPointer<DataExchangeNode> node = m_session ? m_session->exchangeNode() : nullptr;
    return node ? node->taskIds() : QList<QUuid>();
}

QSharedPointer<TaskNode> KelTaskReader::takeTask(const QUuid& id)
{
    const QSharedPointer<DataExchangeNode> node = m_session ? m_session->exchangeNode() : nullptr;
    return node ? node->task(id) : nullptr;
}

QVariant KelTaskReader::parameterData(int, int)
{
    qWarning() << Tag << "parameterData method is not supported.";
    return QVariant();
}

bool KelTaskReader::requestMeasurementData(int queryId)
{
    if (!m_session || !m_measurements.value(queryId))
        return false;
    emit m_session->measurementDataRequestAccepted(queryId, 1);
    return true;
}

bool KelTaskReader::takeChannelData(int, int, ChannelData*)
{
    qWarning() << Tag << "takeChannelData method is not supported.";
    return false;
}

QSharedPointer<MeasurementNode> KelTaskReader::measurementInfo(int queryId)
{
    return m_measurements.value(queryId);
}

QString KelTaskReader::stagingFolder(const QString& measurementPath) const
{
    static const QRegularExpression folderPart(QStringLiteral("^(.*)/.*$"));
    const QRegularExpressionMatch match = folderPart.match(measurementPath);
    if (!match.hasMatch()) {
        qWarning() << Tag << "Wrong path format: " << measurementPath;
        return QString();
    }
    QStringList parts = match.captured(1).split(QLatin1Char('/'));
    parts.append(QStringLiteral("temp"));
    return parts.join(QLatin1Char('/'));
}

QString KelTaskReader::measurementTargetFolder(const QString& measurementPath) const
{
    const QString folder = stagingFolder(measurementPath);
    if (folder.isEmpty() || !m_session)
        return QString();
    return QDir(m_session->dataPath()).absoluteFilePath(folder);
}

bool KelTaskReader::copyMeasurementData(int queryId)
{
    const QSharedPointer<MeasurementNode> measurement = m_measurements.value(queryId);
    if (!m_session || !measurement)
        return false;
    const QString name = measurement->path();
    // The failure names why, on the node the import reads it from.
    const auto failed = [&](const QString& why) {
        measurement->setProblem(why);
        emit m_session->measurementDataRequestFailed(queryId, 1);
        return false;
    };
    // Skipped when the document was read: its reason stands.
    if (!measurement->problem().isEmpty())
        return failed(measurement->problem());
    const QString staging = stagingFolder(name);
    if (staging.isEmpty())
        return failed(QStringLiteral("the path %1 names no folder").arg(name));
    // The folder is read from the document's folder only, and staged inside the data folder
    // only, also where a link would lead elsewhere.
    QString why;
    const QString source = guarded(m_session->sourceDirectory(), name, &why);
    if (source.isEmpty())
        return failed(why);
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists())
        return failed(QStringLiteral("the folder %1 is not in the source").arg(name));
    if (!sourceInfo.isDir())
        return failed(QStringLiteral("%1 is no folder").arg(name));
    const QString dataPath = m_session->dataPath();
    const QString targetParent = guarded(dataPath, staging, &why);
    if (targetParent.isEmpty() ||
        guarded(dataPath, staging + QLatin1Char('/') + QFileInfo(name).fileName(), &why)
            .isEmpty())
        return failed(QStringLiteral("its staging folder is refused: ") + why);
    const QString targetRelative = staging + QLatin1Char('/') + QFileInfo(name).fileName();

    auto copy = std::make_shared<PendingCopy>();
    copy->targetRelative = targetRelative;
    m_copies.append(copy);
    QPointer<KelTaskReader> self(this);
    m_copier.start([self, copy, queryId, name, source, targetParent, dataPath] {
        Helpers::CopyControl* control = &copy->control;
        copy->stagedBefore = QFileInfo::exists(QDir(dataPath).filePath(copy->targetRelative));
        QElapsedTimer sinceReport;
        sinceReport.start();
        qint64 bytes = 0;
        // Counted only once the first progress is due: a short copy costs no walk of its own.
        qint64 total = -1;
        control->written = [&](qint64 piece) {
            bytes += piece;
            if (sinceReport.elapsed() < ProgressIntervalMs)
                return;
            if (total < 0)
                total = Helpers::folderBytes(source, control);
            sinceReport.restart();
            const qint64 sofar = bytes;
            const qint64 of = std::max(total, sofar);
            QMetaObject::invokeMethod(
                self,
                [self, copy, queryId, sofar, of] {
                    if (self && self->m_session && !copy->control.stopped())
                        emit self->m_session->measurementDataProgress(queryId, sofar, of);
                },
                Qt::QueuedConnection);
        };
        bool ok = true;
        QStringList skipped;
        Helpers::copyFolder(source, targetParent, &ok, &skipped, control);
        control->written = nullptr;
        QString why;
        if (control->stopped())
            why = QStringLiteral("the copy of %1 was stopped").arg(name);
        else if (!ok) {
            qWarning() << Tag << "Could not copy folder" << QFileInfo(source).absoluteFilePath()
                       << "to" << QFileInfo(targetParent).absoluteFilePath();
            why = QStringLiteral("the folder %1 could not be copied").arg(name);
        } else if (!skipped.isEmpty()) {
            why = QStringLiteral("links or special files not copied: %1")
                      .arg(skipped.join(QStringLiteral(", ")));
        }
        // A measurement that did not arrive whole leaves nothing staged: a new task would take
        // in the part as the measurement.
        if (!why.isEmpty() && !copy->stagedBefore &&
            !PathGuard::removeFolder(PathGuard::checkStored(dataPath, copy->targetRelative)))
            qWarning() << Tag << "Could not remove staged folder" << copy->targetRelative;
        QMetaObject::invokeMethod(
            self,
            [self, copy, queryId, why] {
                if (self)
                    self->copyEnded(queryId, copy, why);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void KelTaskReader::copyEnded(int queryId, const std::shared_ptr<PendingCopy>& copy,
                              const QString& why)
{
    // A cancelled import hears no more of its copies.
    if (!m_copies.removeOne(copy) || copy->control.stopped() || !m_session)
        return;
    if (!copy->reportId.isNull()) {
        // Taken away again by a cancel.
        if (copy->placed)
            m_copiedFiles.append(QDir(m_session->dataPath()).absoluteFilePath(copy->targetRelative));
        if (!why.isEmpty())
            qWarning() << Tag << "Report not staged:" << copy->reportId << why;
        // Delivered once one of its tasks got it, as the document's reader finds it there.
        const auto entry = m_reportCopies.find(copy->reportId);
        if (entry == m_reportCopies.end())
            return;
        entry->arrived = entry->arrived || why.isEmpty();
        if (--entry->pending > 0)
            return;
        const bool arrived = entry->arrived;
        m_reportCopies.erase(entry);
        if (arrived)
            emit m_session->reportCopyFinished(copy->reportId);
        else
            emit m_session->reportCopyFailed(copy->reportId);
        return;
    }
    if (const QSharedPointer<MeasurementNode> measurement = m_measurements.value(queryId))
        measurement->setProblem(why);
    if (why.isEmpty())
        emit m_session->measurementDataRequestFinished(queryId, 1);
    else
        emit m_session->measurementDataRequestFailed(queryId, 1);
}

void KelTaskReader::stopCopies()
{
    if (m_copies.isEmpty())
        return;
    for (const std::shared_ptr<PendingCopy>& copy : qAsConst(m_copies))
        copy->control.stop = true;
    // The running copy stops within one piece of a file; those not begun end at once.
    m_copier.waitForDone();
    // One that got through before the stop was never reported: it is taken away like the rest.
    const QString dataPath = m_session ? m_session->dataPath() : QString();
    for (const std::shared_ptr<PendingCopy>& copy : qAsConst(m_copies)) {
        if (copy->stagedBefore || dataPath.isEmpty())
            continue;
        // A report file goes with the reports copied before, its empty "temp" after it.
        if (!copy->reportId.isNull()) {
            if (copy->placed)
                m_copiedFiles.append(QDir(dataPath).absoluteFilePath(copy->targetRelative));
            continue;
        }
        if (!PathGuard::removeFolder(PathGuard::checkStored(dataPath, copy->targetRelative)))
            qWarning() << Tag << "Could not remove staged folder" << copy->targetRelative;
    }
    m_copies.clear();
    m_reportCopies.clear();
}

QVector<QUuid> KelTaskReader::copyReports(const QVector<QUuid>& reportIds)
{
    if (!m_session)
        return reportIds;
    const QString sourceDirectory = m_session->sourceDirectory();
    const QString dataPath = m_session->dataPath();
    QPointer<KelTaskReader> self(this);
    // A report that several tasks carry goes to each of them whose folder holds its file.
    for (const QUuid& id : takeTasks()) {
        const QSharedPointer<TaskNode> task = takeTask(id);
        if (!task)
            continue;
        const QString taskPath = task->record().path;
        const QString staging = taskPath + QStringLiteral("/temp");
        for (const QSharedPointer<ReportNode>& report : task->collectChildren<ReportNode>(false)) {
            if (!reportIds.contains(report->uuid()))
                continue;
            const QString source =
                guarded(sourceDirectory, taskPath + QLatin1Char('/') + ReportFile);
            const QString targetFolder = guarded(dataPath, staging);
            const QString target = guarded(dataPath, staging + QLatin1Char('/') + ReportFile);
            if (source.isEmpty() || targetFolder.isEmpty() || target.isEmpty())
                continue;
            const QFileInfo sourceInfo(source);
            // Only a regular file is read: a named pipe would block the import.
            if (!sourceInfo.exists() || !Helpers::isCopyableEntry(sourceInfo) ||
                !sourceInfo.isFile())
                continue;
            auto copy = std::make_shared<PendingCopy>();
            copy->targetRelative = staging + QLatin1Char('/') + ReportFile;
            copy->reportId = report->uuid();
            m_copies.append(copy);
            ++m_reportCopies[copy->reportId].pending;
            // After the copies asked for before it, on the same worker.
            m_copier.start([self, copy, source, target, targetFolder] {
                QString why;
                QMutexLocker working(&copy->running);
                if (copy->control.stopped()) {
                    why = QStringLiteral("the copy was stopped");
                } else {
                    copy->stagedBefore = QFileInfo::exists(target);
                    bool ok = true;
                    if (!QFileInfo(targetFolder).isDir() && !QDir().mkpath(targetFolder))
                        ok = false;
                    else
                        copy->placed = Helpers::placeFile(source, target, &ok, &copy->control);
                    // A file there before counts only when it holds the same.
                    if (copy->control.stopped())
                        why = QStringLiteral("the copy was stopped");
                    else if (!ok)
                        why = QStringLiteral("%1 could not be copied to %2").arg(source, target);
                }
                working.unlock();
                QMetaObject::invokeMethod(
                    self,
                    [self, copy, why] {
                        if (self)
                            self->copyEnded(0, copy, why);
                    },
                    Qt::QueuedConnection);
            });
        }
    }
    // What the document does not hold, or holds in a form that cannot be taken, fails at once.
    QVector<QUuid> failed;
    for (const QUuid& id : reportIds) {
        if (!m_reportCopies.contains(id))
            failed.append(id);
    }
    return failed;
}

void KelTaskReader::cancelReportCopies(const QVector<QUuid>& reportIds)
{
    QList<std::shared_ptr<PendingCopy>> stopping;
    for (const std::shared_ptr<PendingCopy>& copy : qAsConst(m_copies)) {
        if (!copy->reportId.isNull() && reportIds.contains(copy->reportId)) {
            copy->control.stop = true;
            stopping.append(copy);
        }
    }
    const QString dataPath = m_session ? m_session->dataPath() : QString();
    for (const std::shared_ptr<PendingCopy>& copy : qAsConst(stopping)) {
        // A running copy lets go within one piece of the file; one not begun ends at once when
        // the worker comes to it, without touching anything.
        QMutexLocker over(&copy->running);
        // Its end, queued or to come, is reported no more.
        m_copies.removeOne(copy);
        // The last piece may have been named just before the stop.
        if (!copy->placed || copy->stagedBefore || dataPath.isEmpty())
            continue;
        const PathGuard::Verdict file = PathGuard::checkStored(dataPath, copy->targetRelative);
        if (!file.allowed || !QFile::remove(file.absolutePath))
            qWarning() << Tag << "Could not remove staged report" << copy->targetRelative;
    }
    for (const QUuid& id : reportIds)
        m_reportCopies.remove(id);
}

void KelTaskReader::onCancelRequested()
{
    stopCopies();
    const QString dataPath = m_session ? m_session->dataPath() : QString();
    for (int index = m_copiedFiles.size() - 1; index >= 0; --index) {
        const QString file = m_copiedFiles.at(index);
        // Only what lies inside the data folder is removed, and a link never followed.
        const PathGuard::Verdict verdict =
            PathGuard::checkStored(dataPath, QDir(dataPath).relativeFilePath(file));
        if (!verdict.allowed || !QFile::remove(file)) {
            qWarning() << Tag << "Could not remove file" << QFileInfo(file).fileName();
            continue;
        }
        m_copiedFiles.removeAt(index);
        const QDir folder = QFileInfo(file).absoluteDir();
        // Hidden entries do not keep the folder.
        if (!folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
            continue;
        const PathGuard::Verdict folderVerdict =
            PathGuard::checkStored(dataPath, QDir(dataPath).relativeFilePath(folder.path()));
        if (!PathGuard::removeFolder(folderVerdict))
            qWarning() << Tag << "Could not remove folder" << folder.absolutePath();
    }
}
