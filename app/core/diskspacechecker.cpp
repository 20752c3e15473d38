#include "core/diskspacechecker.h"

DiskSpaceChecker::DiskSpaceChecker(const QString& path, int interval, QObject* parent)
    : QObject(parent)
    , m_storage(path)
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &DiskSpaceChecker::checkSpace);
}

void DiskSpaceChecker::start()
{
    m_timer.start();
}

qint64 DiskSpaceChecker::availableBytes()
{
    m_storage.refresh();
    if (!m_storage.isValid())
        return -1;
    return m_storage.bytesAvailable();
}

void DiskSpaceChecker::checkSpace()
{
    // -1 bytes truncates to 0 MB: an unreadable volume is reported once as empty.
    const qint64 megaBytes = availableBytes() / 1024 / 1024;
    if (megaBytes == m_lastMegaBytes)
        return;
    m_lastMegaBytes = megaBytes;
    emit availableDiskSpaceRetrieved(megaBytes);
}
