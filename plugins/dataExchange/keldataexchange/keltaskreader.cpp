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
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const char* const Tag = "[KelTaskReader]: ";
const QString ReportFile = QStringLiteral("Report.pdf");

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

KelTaskReader::KelTaskReader(KelImportSession* session)
    : QObject(session)
    , m_session(session)
{
    if (session)
        connect(session, &KelImportSession::cancelRequested, this,
                &KelTaskReader::onCancelRequested);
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
    const bool stagedBefore = QFileInfo::exists(QDir(dataPath).filePath(targetRelative));
    // A measurement that did not arrive whole leaves nothing staged: a new task would take in
    // the part as the measurement.
    const auto unstage = [&] {
        if (!stagedBefore &&
            !PathGuard::removeFolder(PathGuard::checkStored(dataPath, targetRelative)))
            qWarning() << Tag << "Could not remove staged folder" << targetRelative;
    };
    bool ok = true;
    QStringList skipped;
    Helpers::copyFolder(source, targetParent, &ok, &skipped);
    if (!ok) {
        qWarning() << Tag << "Could not copy folder" << QFileInfo(source).absoluteFilePath() << "to"
                   << QFileInfo(targetParent).absoluteFilePath();
        unstage();
        return failed(QStringLiteral("the folder %1 could not be copied").arg(name));
    }
    if (!skipped.isEmpty()) {
        unstage();
        return failed(QStringLiteral("links or special files not copied: %1")
                          .arg(skipped.join(QStringLiteral(", "))));
    }
    measurement->setProblem(QString());
    emit m_session->measurementDataRequestFinished(queryId, 1);
    return true;
}

QVector<QUuid> KelTaskReader::copyReports(const QVector<QUuid>& reportIds)
{
    QVector<QUuid> remaining = reportIds;
    if (!m_session)
        return remaining;
    const QString sourceDirectory = m_session->sourceDirectory();
    const QString dataPath = m_session->dataPath();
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
            QDir().mkpath(targetFolder);
            const QFileInfo sourceInfo(source);
            // Only a regular file is read: a named pipe would block the import.
            if (sourceInfo.exists() && Helpers::isCopyableEntry(sourceInfo) &&
                sourceInfo.isFile() && Helpers::copyFile(source, target))
                m_copiedFiles.append(target);
            if (QFileInfo::exists(target))
                remaining.removeAll(report->uuid());
        }
    }
    return remaining;
}

void KelTaskReader::onCancelRequested()
{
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
