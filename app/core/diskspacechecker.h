#pragma once

#include <QObject>
#include <QStorageInfo>
#include <QTimer>

// Polls the free space of the volume that holds a folder and reports it in whole megabytes,
// only when it changed since the last report.
class DiskSpaceChecker : public QObject
{
    Q_OBJECT
public:
    DiskSpaceChecker(const QString& path, int interval, QObject* parent = nullptr);

    void start();
    bool isActive() const { return m_timer.isActive(); }

signals:
    void availableDiskSpaceRetrieved(qint64 bytes);

public slots:
    void checkSpace();

protected:
    // Free bytes for the current user; -1 when the volume cannot be queried. Virtual so tests can
    // feed exact byte counts.
    virtual qint64 availableBytes();

private:
    QStorageInfo m_storage;
    QTimer m_timer;
    qint64 m_lastMegaBytes = -1;
};
