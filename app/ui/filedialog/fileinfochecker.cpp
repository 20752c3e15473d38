/*
 * Finds out whether a path exists and can be read without holding up the calling thread. The
 * checker's constructor starts a thread for its worker; emitting start() queues doWork() there,
 * and the answer is queued back to the checker, which passes it on with path and position.
 */
#include "ui/filedialog/fileinfochecker.h"

#include <QFileInfo>
#include <QThread>

AbstractFileInfoWorker::AbstractFileInfoWorker(const QString& path)
    : QObject(nullptr)
    , m_path(path)
{}

FileInfoWorker::FileInfoWorker(const QString& path)
    : AbstractFileInfoWorker(path)
{}

void FileInfoWorker::doWork()
{
    const QFileInfo info(m_path);
    emit finished(!m_path.isEmpty() && info.exists() && info.isReadable());
}

FileInfoChecker::FileInfoChecker(const QString& path, uint position, AbstractFileInfoWorker* worker)
    : QObject(nullptr)
    , m_path(path)
    , m_position(position)
{
    auto* thread = new QThread;
    m_thread = thread;
    AbstractFileInfoWorker* checker = worker ? worker : new FileInfoWorker(path);
    thread->setObjectName(QStringLiteral("FileInfoChecker"));
    checker->moveToThread(thread);
    // Worker and thread outlive the checker when a check hangs; they go once the thread ends.
    connect(thread, &QThread::finished, checker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Queued, so a start() emitted before the thread's event loop runs waits there instead of
    // being lost.
    connect(this, &FileInfoChecker::start, checker, &AbstractFileInfoWorker::doWork,
            Qt::QueuedConnection);
    connect(checker, &AbstractFileInfoWorker::finished, this, &FileInfoChecker::onWorkerFinished,
            Qt::QueuedConnection);
    // Direct, so the answering worker ends its own thread even if the owner's event loop is busy.
    // A checker therefore serves a single start().
    connect(checker, &AbstractFileInfoWorker::finished, thread, &QThread::quit,
            Qt::DirectConnection);
    thread->start(QThread::InheritPriority);
}

FileInfoChecker::~FileInfoChecker()
{
    // Never waits: the thread quits as soon as its check returns, however long that takes.
    if (m_thread)
        m_thread->quit();
}

void FileInfoChecker::onWorkerFinished(bool available)
{
    emit finished(m_path, m_position, available);
}
