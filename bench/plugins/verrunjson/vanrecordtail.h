#pragma once

// What the van benchmarks share: a bounded wait that keeps the event loop going, and the new
// lines of the van peer's record.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QThread>

#include <functional>

namespace VanBench {

inline bool waitFor(const std::function<bool()>& condition, int boundMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return true;
}

// The new lines of the peer's record since the last call.
class RecordTail
{
public:
    explicit RecordTail(const QString& path)
        : m_file(path)
    {}

    bool sawDocument(const char* command)
    {
        if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly))
            return false;
        m_pending += m_file.readAll();
        bool seen = false;
        for (int end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            if (line.contains("\"doc\"") && line.contains(command))
                seen = true;
        }
        return seen;
    }

private:
    QFile m_file;
    QByteArray m_pending;
};

} // namespace VanBench
