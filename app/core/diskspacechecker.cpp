#include "core/diskspacechecker.h"

DiskSpaceChecker::DiskSpaceChecker(const QString& path, int interval, QObject* parent)
    : QObject(parent)
    , m_folder(path)
    , m_storage(path)
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &DiskSpaceChecker::checkSpace);
}

void DiskSpaceChecker::start()
{
    m_timer.start();
}

void DiskSpaceChecker::setFolder(const QString& path)
{
    m_folder = path;
    // A fresh object: setPath on a valid one keeps the old volume's values when the new path
    // cannot be resolved.
    m_storage = QStorageInfo(path);
    m_lastMegaBytes = -1;
    m_unreadableReported = false;
}

qint64 DiskSpaceChecker::availableBytes()
{
    // A storage made for a folder that did not exist yet stays invalid; once the folder exists
    // its volume is found again.
    if (m_storage.isValid())
        m_storage.refresh();
    else
        m_storage = QStorageInfo(m_folder);
    if (!m_storage.isValid() || !m_storage.isReady())
        return -1;
    return m_storage.bytesAvailable();
}

void DiskSpaceChecker::checkSpace()
{
    const qint64 bytes = availableBytes();
    if (bytes < 0) {
        if (!m_unreadableReported) {
            m_unreadableReported = true;
            m_lastMegaBytes = -1;
            emit volumeUnreadable(m_folder);
        }
        return;
    }
    m_unreadableReported = false;
    const qint64 megaBytes = bytes / 1024 / 1024;
    if (megaBytes == m_lastMegaBytes)
        return;
    m_lastMegaBytes = megaBytes;
    emit availableDiskSpaceRetrieved(megaBytes);
}
