/*
 * Saves, loads and deletes measurement folders on disk. Saving copies the current parameter values
 * into the node tree, stores the channel chunks, then writes the measurement file and last a
 * listing of file sizes. Loading walks the subfolders of a task, reads each tree, rebuilds it as a
 * measurement in a temporary task and collects copies of the results. Deleting removes files
 * selected by patterns, and the folder too if no file was kept. The three jobs ask PathGuard for a
 * verdict before they touch a folder, work on the absolute path it returns, and emit finished on
 * failure as well.
 */
#include "data/jobs/measurementstoragejobs.h"

#include "data/channels/abstractchannel.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/parameters/parameterhelper.h"
#include "data/pathguard.h"
#include "data/storage/measurementserializer.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "exchange/channelnode.h"
#include "exchange/devicenode.h"
#include "exchange/measurementnode.h"
#include "exchange/parameternode.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <qxtlogger.h>

namespace Jobs {

namespace {

const char UpdateTag[] = "[Core.MeasurementUpdate]:";
const char FetchTag[] = "[MeasurementFetchAll]:";
// Used for both writing and reading, so the two sides stay in step.
constexpr int FileVersion = 6;

// ".measurement" and the channel data files, by name ignoring case.
QFileInfoList listedFiles(const QString& folder)
{
    // Hidden is needed because a name with a leading dot counts as hidden on Unix; without it
    // ".measurement" would be missing from the listing.
    QFileInfoList files = QDir(folder).entryInfoList(
        {QStringLiteral(".measurement"), QStringLiteral("*.dat")}, QDir::Files | QDir::Hidden);
    // A plain comparison would put "CH_b.dat" before "ch_a.dat", since capitals sort first;
    // ignoring case puts it after.
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.fileName().compare(b.fileName(), Qt::CaseInsensitive) < 0;
    });
    return files;
}

// Writes one "name:size" line per listed file and then the elapsed milliseconds without a line
// break, for example ".measurement:2048", "ch_x_1.dat:512" and "3". The sizes are read from disk,
// so this must run after the files have been written.
bool writeFileInfo(const QString& folder)
{
    QElapsedTimer timer;
    timer.start();
    // QSaveFile writes to a temporary file and replaces the old one on commit, so a failed write
    // leaves the previous listing intact.
    QSaveFile file(QDir(folder).filePath(QStringLiteral("fileinfo")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qWarning() << UpdateTag << "Can't write" << file.fileName() << file.errorString();
        return false;
    }
    QByteArray listing;
    for (const QFileInfo& info : listedFiles(folder))
        listing += QStringLiteral("%1:%2\n").arg(info.fileName()).arg(info.size()).toLatin1();
    // Taken before the write, because the value is itself part of the content; it covers gathering
    // the listing, not storing it.
    const qint64 elapsed = timer.elapsed();
    listing += QByteArray::number(elapsed);
    // A short write skips commit(), and the temporary file is then discarded.
    if (file.write(listing) != listing.size() || !file.commit()) {
        qWarning() << UpdateTag << "Can't write" << file.fileName() << file.errorString();
        return false;
    }
    qDebug() << UpdateTag << "FileInfo generation time:" << elapsed << "ms";
    return true;
}

// Stores again what could not be stored before and makes every channel file durable. The
// channels that still hold chunks only in memory are named to the operator.
bool storeChannels(Data& data, const QString& folder)
{
    bool ok = true;
    for (AbstractChannel* channel : data.findChannels(3, -1, -1)) {
        AbstractChannelBackend* backend = channel->backend();
        if (!backend || !backend->isPersistent())
            continue;
        // Both calls are made before either result is tested, so that chunks which did reach the
        // file are synced even when others failed again.
        const bool stored = backend->writeFailedChunks();
        const bool synced = backend->sync();
        if (stored && synced)
            continue;
        // One failing channel makes the result false but does not end the loop; the remaining
        // channels still get their attempt.
        ok = false;
        const int count = backend->failedChunkCount();
        const QString name = channel->channelInfo().name.isEmpty()
                                 ? QString::number(channel->key().id)
                                 : channel->channelInfo().name;
        qWarning().noquote() << UpdateTag << "Channel" << name << "not stored completely in"
                             << folder << "-" << count << "chunks only in memory";
        // tr() fills in %n from the count. Both strings go into one arg() call, so a channel name
        // that happens to contain "%2" is not itself expanded.
        qxtLog->warning("[UI]:",
                        MeasurementUpdate::tr("The data of channel %1 could not be stored "
                                              "completely in %2: %n chunk(s) are kept in memory "
                                              "only.",
                                              nullptr, count)
                            .arg(name, QDir::toNativeSeparators(folder)));
    }
    return ok;
}

} // namespace

MeasurementUpdate::MeasurementUpdate(const QString& dataFolder,
                                     const QSharedPointer<MeasurementNode>& tree,
                                     const QSharedPointer<Data>& data)
    : m_dataFolder(dataFolder)
    , m_tree(tree)
    , m_data(data)
{}

bool MeasurementUpdate::checkPrecondition() const
{
    // execute() dereferences the tree without a check, so it is required here. The data may be
    // null: the tree is then saved with the values it already holds, and no channel file is
    // touched.
    return AbstractJob::checkPrecondition() && m_tree;
}

bool MeasurementUpdate::execute()
{
    const MeasurementUuid uuid = m_tree->uuid();
    if (m_data) {
        const Data& data = *m_data;
        for (const auto& device : m_tree->mutableChildrenOfType<DeviceNode>(false)) {
            const ManagedDeviceUuid deviceUuid(device->managedDeviceUuid());
            // A device parameter that can't be found is logged and does not stop the save.
            bool ok = false;
            device->setPluginUuid(ParameterHelper::devicePluginUuid(data, deviceUuid, &ok));
            if (!ok)
                qWarning() << UpdateTag << "Can't find parameter DevicePluginUuid!";
            device->setSerialNumber(ParameterHelper::serialNumber(data, deviceUuid, &ok));
            if (!ok)
                qWarning() << UpdateTag << "Can't find parameter DeviceSerialNumber!";
            device->setName(ParameterHelper::deviceName(data, deviceUuid, &ok));
            if (!ok)
                qWarning() << UpdateTag << "Can't find parameter DeviceName!";
        }
        for (const auto& node : m_tree->mutableChildrenOfType<ParameterNode>(true)) {
            const ParameterKey key(DataContainerUuid(node->containerUuid()),
                                   ManagedDeviceUuid(node->deviceUuid()), node->id());
            // A node whose parameter is no longer in the data keeps its present value.
            if (const Parameter* parameter = data.findParameter(key))
                node->setValue(parameter->value());
            else
                qDebug() << UpdateTag << "Can't find parameter:" << key << node->info();
        }
    }

    // The data folder and the tree's path are judged together; from here on only the resulting
    // absolute path is used, so the folder written to is the one that was checked.
    const PathGuard::Verdict folder =
        PathGuard::checkMeasurementFolder(m_dataFolder, m_tree->path());
    if (!folder.allowed) {
        qWarning().noquote() << UpdateTag << "Measurement not saved:" << folder.reason;
        emit finished(false, uuid);
        return false;
    }
    const QDir dir(folder.absolutePath);
    // The channel files first: the measurement file must not describe chunks that are not
    // durable yet.
    const bool channelsStored = !m_data || storeChannels(*m_data, folder.absolutePath);
    // Written even when a channel could not be stored completely, so that the tree and its
    // parameters are not lost as well.
    bool result = MeasurementSerializer(FileVersion)
                      .write(dir.filePath(QStringLiteral(".measurement")), m_tree);
    if (result) {
        // Removed only after the measurement file was written: MeasurementFetchAll skips a folder
        // that has ".tmp" but no ".measurement".
        QFile::remove(dir.filePath(QStringLiteral(".tmp")));
        result = writeFileInfo(folder.absolutePath);
    }
    // A written measurement file is not enough for success: with one channel incomplete the job
    // still reports false.
    result = result && channelsStored;
    emit finished(result, uuid);
    return result;
}

MeasurementFetchAll::MeasurementFetchAll(const QString& dataFolder, const Db::TaskEntity& task)
    : m_dataFolder(dataFolder)
    , m_task(task)
{}

// Problems with single folders are logged and the folder is skipped, so the job returns true and
// delivers whatever could be loaded.
bool MeasurementFetchAll::execute()
{
    MeasurementFetchAllResult result;
    const QString taskPath = m_task.taskPath();
    const PathGuard::Verdict taskFolder = PathGuard::checkStored(m_dataFolder, taskPath);
    // A link is refused here even if the guard allows the path.
    if (!taskFolder.allowed || taskFolder.isLink) {
        qWarning().noquote() << FetchTag << "Task folder not read:"
                             << (taskFolder.allowed ? QStringLiteral("it is a symbolic link")
                                                    : taskFolder.reason);
        // The result is empty here, just as for a task without measurements; the reason is found
        // only in the log.
        emit finished(result);
        return true;
    }
    const QFileInfoList folders =
        QDir(taskFolder.absolutePath)
            .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                           QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& folderInfo : folders) {
        // A link could lead anywhere; the folders of a task are real folders.
        if (folderInfo.isSymLink())
            continue;
        const QDir folder(folderInfo.absoluteFilePath());
        const QString file = folder.filePath(QStringLiteral(".measurement"));
        // Skipped without a message to the operator. If ".measurement" exists, a leftover ".tmp"
        // does not matter and the folder is loaded.
        if (folder.exists(QStringLiteral(".tmp")) && !QFile::exists(file))
            continue;

        const auto node = QSharedPointer<MeasurementNode>::create();
        MeasurementSerializer serializer(FileVersion);
        if (!serializer.read(file, node)) {
            qDebug() << FetchTag << "Error reading Measurement file:" << file;
            // The operator must learn which folder it is, also when the error text does not say.
            QString detail = serializer.errorString();
            if (!detail.contains(folder.absolutePath()))
                detail += QStringLiteral(" (%1)").arg(QDir::toNativeSeparators(file));
            qxtLog->warning("[UI]:", tr("Error reading measurement file: %1").arg(detail));
            continue;
        }
        // A damaged file that could still be read in part is kept as an entry; the operator is
        // warned here and the entry is flagged as incomplete below.
        if (!serializer.isComplete())
            qxtLog->warning("[UI]:", tr("The measurement in %1 was loaded incompletely: its "
                                        "measurement file is damaged.")
                                         .arg(QDir::toNativeSeparators(folder.absolutePath())));

        // The folder actually read decides the path; the path stored in the file could name any
        // folder, and later saves and deletions act on the entity's path.
        Db::MeasurementEntity entity;
        // cleanPath drops a trailing slash, so the task path "a/b/" and the folder "M1" give
        // "a/b/M1".
        entity.setCreatedAt(node->creationTime());
        entity.setPath(QDir::cleanPath(taskPath) + QLatin1Char('/') + folderInfo.fileName());
        entity.setSemantic(node->semantic());

        // A local helper that ends with each pass of the loop; whatever must outlive it is copied
        // into the entry below.
        Task task(Db::TaskEntity(), nullptr);
        Measurement* measurement = task.addMeasurement(entity);
        if (!measurement) {
            qWarning() << FetchTag << "Can't add measurement to task!";
            continue;
        }
        // A refused channel or parameter is skipped: stopping at it would drop every later one
        // too, and the next save would make that loss permanent.
        for (const auto& channel : node->childrenOfType<ChannelNode>(true)) {
            // addChannel can report a duplicate separately from its return value, so both are
            // tested; either way the loop goes on after a warning.
            bool alreadyAdded = false;
            if (!measurement->addChannel(channel->info(), ManagedDeviceUuid(channel->deviceUuid()),
                                         &alreadyAdded) ||
                alreadyAdded)
                qWarning() << FetchTag << "Can't add channel" << channel->info()
                           << "to measurement because already added!";
        }
        for (const auto& parameter : node->childrenOfType<ParameterNode>(true)) {
            // These three flags are set whatever the file says: a loaded parameter is writable,
            // not transient and hidden.
            ParameterInfo info = parameter->info();
            info.isReadOnly = false;
            info.isTransient = false;
            info.isHidden = true;
            bool alreadyAdded = false;
            if (!measurement->addParameter(info, ManagedDeviceUuid(parameter->deviceUuid()),
                                           &alreadyAdded, parameter->value()) ||
                alreadyAdded)
                qWarning() << FetchTag << "Can't add parameter" << info
                           << "to measurement because it was already added!";
        }
        // The id -1 does not count as a phase: {-1, 0} passes silently, while {0, 1} is logged.
        // The measurement is added in both cases.
        QSet<int> phases = measurement->data()->phaseIds();
        phases.remove(-1);
        if (phases.size() > 1) {
            qWarning() << FetchTag << "Measurement" << measurement->uuid()
                       << "has Channels/Parameters in more than one Phase!";
            qWarning() << FetchTag << "Phases are:" << phases;
        }
        MeasurementFetchAllEntry entry;
        entry.entity = static_cast<const Db::MeasurementEntity&>(measurement->entity());
        // A copy, because the measurement belongs to this pass's temporary task while the entry
        // leaves the job with the signal.
        entry.data = QSharedPointer<Data>::create(*measurement->data());
        entry.incomplete = !serializer.isComplete();
        result.entries.append(entry);
    }
    emit finished(result);
    return true;
}

MeasurementDelete::MeasurementDelete(const QString& dataFolder, const Db::MeasurementEntity& entity,
                                     const QStringList& patterns, bool deleteMatching)
    : m_target{dataFolder, entity}
    , m_patterns(patterns)
    , m_deleteMatching(deleteMatching)
{}

bool MeasurementDelete::execute()
{
    const bool result = deleteFiles();
    emit finished(result, MeasurementUuid(m_target.entity.id()));
    return result;
}

// Returns true if files were kept on purpose or the folder is gone, and false if the path is
// refused, the folder does not exist or it could not be emptied and removed.
bool MeasurementDelete::deleteFiles()
{
    const PathGuard::Verdict folder =
        PathGuard::checkMeasurementFolder(m_target.dataFolder, m_target.entity.path());
    if (!folder.allowed) {
        qWarning().noquote() << Q_FUNC_INFO << "Measurement folder not deleted:" << folder.reason;
        return false;
    }
    QDir dir(folder.absolutePath);
    if (!dir.exists()) {
        qDebug() << Q_FUNC_INFO << "Measurement path does not exist" << folder.absolutePath;
        return false;
    }
    QStringList removed;
    QStringList failed;
    QStringList skipped;
    // Subfolders are not listed, so their content is not touched. System adds entries such as
    // broken links on Unix, which would otherwise keep the folder from being removed.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : files) {
        // With the pattern "*.dat" and m_deleteMatching true, "ch_x_1.dat" is removed and
        // ".measurement" kept; with false it is the other way round. Without patterns nothing
        // matches, so false removes every listed file and true removes none.
        const bool matches = !m_patterns.isEmpty() && QDir::match(m_patterns, file.fileName());
        if (matches != m_deleteMatching) {
            skipped << file.absoluteFilePath();
            continue;
        }
        if (QFile::remove(file.absoluteFilePath()))
            removed << file.absoluteFilePath();
        else
            failed << file.absoluteFilePath();
    }
    if (!failed.isEmpty())
        qWarning() << Q_FUNC_INFO << "Could not delete files" << failed.join(QStringLiteral(", "));
    // Files that were kept still need their folder, so no attempt is made to remove it.
    if (!skipped.isEmpty()) {
        qDebug() << Q_FUNC_INFO << "Measurement path " << folder.absolutePath
                 << "not removed because" << skipped.size() << "Files skiped and" << failed.size()
                 << "Files failed to delete";
        return true;
    }
    if (!failed.isEmpty())
        return false;
    // rmdir removes only an empty directory, so a subfolder, or a file created since the listing,
    // makes it fail instead of being deleted too.
    if (!QDir().rmdir(folder.absolutePath)) {
        qWarning() << Q_FUNC_INFO << "Could not delete measurement directory"
                   << folder.absolutePath;
        // Opening for writing creates the file, which leaves an empty ".corrupt" in the folder
        // that could not be removed.
        QFile corrupt(dir.filePath(QStringLiteral(".corrupt")));
        corrupt.open(QIODevice::WriteOnly);
        return false;
    }
    // The task folder goes with its last measurement; nothing above it is ever touched, the
    // guard has made sure that it lies strictly inside the data folder.
    QDir().rmdir(QFileInfo(folder.absolutePath).path());
    // The result of removing the task folder is not checked: it fails as long as other
    // measurements are in there, which is the normal case.
    return true;
}

} // namespace Jobs
