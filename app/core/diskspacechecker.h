#pragma once

#include <QObject>
#include <QStorageInfo>
#include <QTimer>

// Polls the free space of the volume that holds a folder and reports it in whole megabytes,
// only when it changed since the last report. A volume that cannot be queried is reported as
// such, once while it stays so, never as a free space of 0 MB.
class DiskSpaceChecker : public QObject
{
    Q_OBJECT
public:
    DiskSpaceChecker(const QString& path, int interval, QObject* parent = nullptr);

    void start();
    bool isActive() const { return m_timer.isActive(); }
    QString folder() const { return m_folder; }
    // Watches another folder from the next tick on; its first tick reports again.
    void setFolder(const QString& path);

signals:
    void availableDiskSpaceRetrieved(qint64 bytes);
    void volumeUnreadable(const QString& folder);

public slots:
    void checkSpace();

protected:
    // Free bytes for the current user; -1 when the volume cannot be queried. Virtual so tests can
    // feed exact byte counts.
    virtual qint64 availableBytes();

private:
    QString m_folder;
    QStorageInfo m_storage;
    QTimer m_timer;
    qint64 m_lastMegaBytes = -1;
    bool m_unreadableReported = false;
};
