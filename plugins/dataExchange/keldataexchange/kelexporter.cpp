/*
 * Runs an export as a chain of asynchronous steps, joined by the finished signals of two watchers
 * and one process. start leads to commitDataExport, which hands prepare to the worker pool;
 * onPrepared then starts the file copies, onCopyFinished gathers the failures, and startSync runs
 * the flush program whose result reaches finish. The flags for preparing, copying and syncing tell
 * which step is under way, while m_canceled is carried along to the end. A run ends in fail or
 * finish, and both emit exportFinished.
 */
#include "kelexporter.h"

#include "helpers.h"
#include "jsonserializer.h"
#include "kelexportmanifest.h"
#include "kelexportsession.h"

#include "data/pathguard.h"
#include "exchange/dataexchangenode.h"
#include "exchange/tasknode.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <unistd.h>

namespace {

constexpr int FlushAttempts = 20;
constexpr int FlushPauseMs = 100;
constexpr int SizeSamples = 20;
constexpr int SizePauseMs = 50;
constexpr int ListedFailures = 10;

// fsync works on the file and not just on this descriptor, so opening the finished copy again for
// reading is enough to flush it.
bool flush(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && ::fsync(file.handle()) == 0;
}

// Keeps messages short: 12 paths give the first 10 and an ellipsis, while exactly 10 are shown
// without one.
QString listed(const QStringList& paths)
{
    QStringList shown = paths.mid(0, ListedFailures);
    if (paths.size() > ListedFailures)
        shown.append(QStringLiteral("…"));
    return shown.join(QStringLiteral(", "));
}

} // namespace

KelExporter::KelExporter(KelExportSession* session)
    : QObject(session)
    , m_session(session)
{
    // The process and the watchers are connected before anything is started on them, so that a
    // step which ends quickly still moves the chain on.
    connect(&m_syncProcess, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &KelExporter::onSyncFinished);
    connect(&m_syncProcess, &QProcess::errorOccurred, this, &KelExporter::onSyncError);
    connect(&m_prepareWatcher, &QFutureWatcher<Preparation>::finished, this,
            &KelExporter::onPrepared);
    connect(&m_copyWatcher, &QFutureWatcher<bool>::finished, this, &KelExporter::onCopyFinished);
    if (!session)
        return;
    // reset drops only the exporter's own hold on the tree. A job already running has its own
    // shared pointer in Preparation, so the tree stays alive until the job lets go of it.
    connect(session, &KelExportSession::cancelRequested, this, &KelExporter::reset);
    connect(this, &KelExporter::exportFinished, session, &DataExportSession::exportFinished);
    connect(this, &KelExporter::exportProgressRangeChanged, session,
            &DataExportSession::exportProgressRangeChanged);
    connect(this, &KelExporter::exportProgressChanged, session,
            &DataExportSession::exportProgressChanged);
    connect(session, &KelExportSession::cancelRequested, this, [this] { cancel(); });
    connect(&m_copyWatcher, &QFutureWatcher<bool>::progressRangeChanged, session,
            &DataExportSession::exportProgressRangeChanged);
    connect(&m_copyWatcher, &QFutureWatcher<bool>::progressValueChanged, session,
            &DataExportSession::exportProgressChanged);
}

// The connections are cut first because destroying a running QProcess kills it and waits for it,
// and its signals would then reach slots of an exporter whose members are already being torn down.
KelExporter::~KelExporter()
{
    // The job and the copies handed to the pool run on without the exporter; a running "sync"
    // is stopped.
    disconnect(&m_syncProcess, nullptr, this, nullptr);
    disconnect(&m_prepareWatcher, nullptr, this, nullptr);
    disconnect(&m_copyWatcher, nullptr, this, nullptr);
}

void KelExporter::start(QSharedPointer<DataExchangeNode> root)
{
    m_rootNode = root;
    // The lists and the cancel flag belong to one run. m_relativePaths is kept, because folders
    // registered in the session by an earlier run still need their place below the target.
    m_refusedTasks.clear();
    m_failedCopies.clear();
    m_canceled = false;
    commitDataExport();
}

bool KelExporter::cancel()
{
    // A cancel after the copy has ended changes nothing; one before it skips the copy.
    if (m_preparing || m_copying) {
        m_canceled = true;
        // While preparing there are no copies to stop yet, and the flag alone makes onPrepared
        // skip them. While copying, this keeps waiting files from starting; those already being
        // copied run to their end, and only then does onCopyFinished follow.
        m_copyWatcher.cancel();
    }
    return true;
}

void KelExporter::reset()
{
    m_rootNode.reset();
}

void KelExporter::fail(const QString& text)
{
    if (m_session)
        emit m_session->exportError(text);
    emit exportFinished(false);
}

// True means only that the job was handed to the pool. Whether the documents and copies arrived is
// told later by exportFinished.
bool KelExporter::commitDataExport()
{
    const QString targetPath = m_session ? m_session->targetPath() : QString();
    if (targetPath.isEmpty() || !QFileInfo(targetPath).isDir()) {
        fail(tr("The export folder does not exist: %1").arg(targetPath));
        return false;
    }
    if (!m_rootNode) {
        fail(tr("There is nothing to export."));
        return false;
    }
    Preparation job;
    job.root = m_rootNode;
    job.dataPath = m_session->dataPath();
    job.targetPath = targetPath;
    job.exportPaths = m_session->exportPaths();
    job.relativePaths = m_relativePaths;
    m_preparing = true;
    m_prepareWatcher.setFuture(QtConcurrent::run(&KelExporter::prepare, job));
    return true;
}

KelExporter::Preparation KelExporter::prepare(Preparation job)
{
    QStringList paths = job.exportPaths;
    for (const QUuid& id : job.root->taskIds()) {
        const QSharedPointer<TaskNode> task = job.root->task(id);
        // A task without a path has no folder to copy and does not count as refused.
        if (!task || task->record().path.isEmpty())
            continue;
        // The copy lies where the document says the task is, and only a folder inside the
        // data folder is ever copied.
        const QString path = task->record().path;
        const PathGuard::Verdict source = PathGuard::checkRead(job.dataPath, path);
        const PathGuard::Verdict target = PathGuard::checkRead(job.targetPath, path);
        // The path must pass below both the data folder and the target. A refusal does not stop
        // the other folders, but finish reports it and the export then ends with false.
        if (!source.allowed || !target.allowed) {
            qWarning() << "Task folder not exported:" << path
                       << (source.allowed ? target.reason : source.reason);
            if (!job.refusedTasks.contains(path))
                job.refusedTasks.append(path);
            continue;
        }
        job.accepted.append({source.absolutePath, path});
        // Tasks that share a folder add it once, so its files are not collected again for each of
        // them.
        if (!paths.contains(source.absolutePath))
            paths.append(source.absolutePath);
        job.relativePaths.insert(source.absolutePath, path);
    }

    const QDir target(job.targetPath);
    for (const QString& source : qAsConst(paths)) {
        // A registered folder with no known place below the target is skipped. One mapped to "t1"
        // is copied to "t1" inside the target folder.
        const QString relative = job.relativePaths.value(source);
        if (!relative.isEmpty())
            collectCopyPairs(job.pairs, source, target.absoluteFilePath(relative));
    }
    const QString document = target.absoluteFilePath(QStringLiteral("data.keld"));
    const QString manifest = target.absoluteFilePath(QStringLiteral("ExportManifest.csv"));
    if (!JsonSerializer().write(document, *job.root))
        job.error = tr("Could not write %1").arg(QStringLiteral("data.keld"));
    else if (!KelExportManifest().write(manifest, job.root.data()))
        job.error = tr("Could not write %1").arg(QStringLiteral("ExportManifest.csv"));
    // The tree is let go here, not with the job's last copy in the GUI thread.
    job.root.reset();
    return job;
}

void KelExporter::onPrepared()
{
    m_preparing = false;
    // The job has ended, so its results can be moved into the session and the members from the GUI
    // thread. The session needs no null check here, as commitDataExport starts no job without a
    // target path from it.
    const Preparation job = m_prepareWatcher.result();
    m_refusedTasks = job.refusedTasks;
    for (const auto& folder : job.accepted) {
        m_session->addExportPath(folder.first);
        m_relativePaths.insert(folder.first, folder.second);
    }
    m_pairs = job.pairs;
    // One step stands for the documents and one for each file: 5 pairs give a range of 0 to 6,
    // with step 1 reached as soon as the documents are written.
    emit exportProgressRangeChanged(0, int(m_pairs.size()) + 1);
    if (!job.error.isEmpty()) {
        fail(job.error);
        return;
    }
    emit exportProgressChanged(1);

    if (m_canceled) {
        // What was written reaches the disk also after a cancel.
        m_pairs.clear();
        startSync();
        return;
    }
    if (m_pairs.isEmpty()) {
        finish(true);
        return;
    }
    // m_pairs must stay unchanged from here until onCopyFinished, which matches results to pairs
    // by index.
    m_copying = true;
    m_copyWatcher.setFuture(QtConcurrent::mapped(m_pairs, &KelExporter::copyFile));
}

// Creates the target folders during the walk, so empty folders arrive too, but only lists the
// files. With source "/d/t" and target "/out/t", the file "/d/t/sub/x" gives the pair "/d/t/sub/x"
// and "/out/t/sub/x".
void KelExporter::collectCopyPairs(QVector<CopyPair>& pairs, const QString& source,
                                   const QString& target)
{
    QDir().mkpath(target);
    const QDir sourceDir(source);
    const QDir targetDir(target);
    const QFileInfoList files = sourceDir.entryInfoList(
        QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& file : files) {
        if (!Helpers::isCopyableEntry(file) || !file.isFile())
            continue;
        const QString targetFile = targetDir.absoluteFilePath(file.fileName());
        // QFile::copy does not overwrite, so a file already there would be counted as a failed
        // copy if it were listed.
        if (!QFileInfo::exists(targetFile))
            pairs.append({file.absoluteFilePath(), targetFile});
    }
    const QFileInfoList folders =
        sourceDir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& folder : folders) {
        if (Helpers::isCopyableEntry(folder))
            collectCopyPairs(pairs, folder.absoluteFilePath(),
                             targetDir.absoluteFilePath(folder.fileName()));
    }
}

bool KelExporter::copyFile(const CopyPair& pair)
{
    const QString& source = pair.first;
    const QString& target = pair.second;
    const QString folder = QFileInfo(target).absolutePath();
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    QFile sourceFile(source);
    if (!sourceFile.copy(target)) {
        qWarning() << "Could not copy file" << source << "to" << target << "("
                   << sourceFile.errorString() << ")";
        return false;
    }
    bool flushed = false;
    // Stops at the first flush that succeeds and gives up after 20 attempts. Giving up is logged
    // but does not change the result, which speaks for the copy alone.
    for (int attempt = 0; attempt < FlushAttempts && !flushed; ++attempt) {
        flushed = flush(target);
        if (!flushed)
            QCoreApplication::processEvents(QEventLoop::AllEvents, FlushPauseMs);
    }
    if (!flushed)
        qWarning() << "Could not flush the file buffer successful for" << target;

    // The three different negative values make the loop run, as no real size equals them. It ends
    // when the last three samples agree: sizes 10, 20, 20, 20 end it after the fourth, which
    // overwrites the 10. After 20 samples it stops with a warning.
    qint64 samples[3] = {-1, -2, -3};
    int taken = 0;
    while (!(samples[0] == samples[1] && samples[1] == samples[2])) {
        if (taken == SizeSamples) {
            qWarning() << "Filesize for copied file" << target << "is still changing";
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, SizePauseMs);
        QFileInfo info(target);
        info.refresh();
        samples[taken % 3] = info.size();
        ++taken;
    }
    return true;
}

void KelExporter::onCopyFinished()
{
    m_copying = false;
    const QFuture<bool> future = m_copyWatcher.future();
    for (int index = 0; index < m_pairs.size(); ++index) {
        // After a cancel some files were never started and have no result; asking for one would be
        // wrong, so they are passed over and not listed as failures.
        if (future.isResultReadyAt(index) && !future.resultAt(index))
            m_failedCopies.append(m_pairs.at(index).second);
    }
    // What was copied reaches the disk also after a cancel or a failure.
    startSync();
}

void KelExporter::startSync()
{
    // Set before the start, since onSyncError ignores errors while the flag is down and a failed
    // start may be reported at once.
    m_syncing = true;
    m_syncProcess.start(m_syncProgram, QStringList(), QIODevice::ReadWrite);
}

void KelExporter::onSyncError(QProcess::ProcessError error)
{
    // A crash or an exit code come with finished; only a program that never ran ends here.
    if (error != QProcess::FailedToStart || !m_syncing)
        return;
    m_syncing = false;
    finish(false, m_syncProcess.errorString());
}

void KelExporter::onSyncFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (!m_syncing)
        return;
    m_syncing = false;
    if (exitStatus != QProcess::NormalExit)
        finish(false, m_syncProcess.errorString());
    else if (exitCode != 0)
        finish(false, tr("%1 ended with exit code %2").arg(m_syncProgram).arg(exitCode));
    else
        finish(true);
}

// Each kind of problem becomes one error message: a good flush with 3 failed copies and 1 refused
// folder gives two messages, then exportFinished(false). A cancel without problems gives no
// message, but still ends with false after exportCanceled.
void KelExporter::finish(bool syncSucceeded, const QString& syncProblem)
{
    QStringList problems;
    if (!syncSucceeded)
        problems << tr("Could not flush the export to disk: %1").arg(syncProblem);
    if (!m_failedCopies.isEmpty())
        problems << tr("%n file(s) could not be copied: %1", nullptr, int(m_failedCopies.size()))
                        .arg(listed(m_failedCopies));
    if (!m_refusedTasks.isEmpty())
        problems << tr("Task folder not exported: %1").arg(listed(m_refusedTasks));
    if (m_session) {
        for (const QString& problem : qAsConst(problems))
            emit m_session->exportError(problem);
        if (m_canceled)
            emit m_session->exportCanceled();
    }
    emit exportFinished(problems.isEmpty() && !m_canceled);
}
