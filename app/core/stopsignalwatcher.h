#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal delivered by the event loop, so that a stop request
// from a terminal or a service manager runs the normal shut-down instead of ending the process
// at once. The signal handler only writes to a pipe, which is async-signal-safe.
class StopSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit StopSignalWatcher(QObject* parent = nullptr);
    ~StopSignalWatcher() override;

    bool isInstalled() const { return m_notifier != nullptr; }

    // While disabled, stop requests wait in the pipe and are delivered once enabled again.
    void setEnabled(bool enabled);

signals:
    void stopRequested(int signalNumber);

private:
    void onReadable();

    QSocketNotifier* m_notifier = nullptr;
};
