#include "reports/reportpicture.h"

#include <QImage>
#include <QtConcurrent>

#include <atomic>

namespace {

std::atomic<bool> g_writtenInGuiThread{false};
thread_local ReportPicture::Writer* t_writer = nullptr;

// Enough to keep every core busy beside the worker; more would only queue inside the pool.
constexpr int WriterThreads = 3;
// Pictures waiting beyond the ones being written; a generator waits rather than pile up more.
constexpr int MaxWaiting = 6;

} // namespace

namespace ReportPicture {

Writer::Writer()
{
    m_pool.setMaxThreadCount(WriterThreads);
}

Writer::~Writer()
{
    wait();
}

void Writer::queue(const QString& fileName, const std::function<bool()>& write)
{
    collect(WriterThreads + MaxWaiting - 1);
    m_pending.append({fileName, QtConcurrent::run(&m_pool, write)});
}

void Writer::waitFor(const QString& fileName)
{
    for (QPair<QString, QFuture<bool>>& pending : m_pending) {
        if (pending.first == fileName)
            pending.second.waitForFinished();
    }
}

QStringList Writer::wait()
{
    collect(0);
    const QStringList failed = m_failed;
    m_failed.clear();
    return failed;
}

// Finishes the oldest writes until at most `keep` are pending, and drops those already done.
void Writer::collect(int keep)
{
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        const int left = int(m_pending.size());
        if (left > keep)
            it->second.waitForFinished();
        else if (!it->second.isFinished()) {
            ++it;
            continue;
        }
        if (!it->second.result())
            m_failed.append(it->first);
        it = m_pending.erase(it);
    }
}

Scope::Scope(Writer* writer)
    : m_previous(t_writer)
{
    t_writer = writer;
}

Scope::~Scope()
{
    t_writer = m_previous;
}

bool write(const QString& fileName, const std::function<bool()>& write)
{
    if (!t_writer)
        return write();
    t_writer->queue(fileName, write);
    return true;
}

QImage read(const QString& fileName)
{
    if (fileName.isEmpty())
        return QImage();
    if (t_writer)
        t_writer->waitFor(fileName);
    QImage image;
    return image.load(fileName) ? image : QImage();
}

void setWrittenInGuiThreadForTests(bool inGuiThread)
{
    g_writtenInGuiThread.store(inGuiThread);
}

bool writtenInGuiThread()
{
    return g_writtenInGuiThread.load();
}

} // namespace ReportPicture
