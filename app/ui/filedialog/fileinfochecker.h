#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QThread;

// One existence check of a place, run on a thread of its own so that a dead stick or a stale
// mount that hangs in the file system never blocks the caller.
class AbstractFileInfoWorker : public QObject
{
    Q_OBJECT
public:
    explicit AbstractFileInfoWorker(const QString& path);

    QString path() const { return m_path; }

public slots:
    virtual void doWork() = 0;

signals:
    void finished(bool available);

protected:
    QString m_path;
};

// Available: the path exists and can be read.
class FileInfoWorker : public AbstractFileInfoWorker
{
    Q_OBJECT
public:
    explicit FileInfoWorker(const QString& path);

public slots:
    void doWork() override;
};

// Runs one worker on its own thread and reports its answer with the place's path and position.
// Releasing a checker never waits for the thread: a check that hangs keeps only its sleeping
// thread, which deletes itself and its worker once the system call returns.
class FileInfoChecker : public QObject
{
    Q_OBJECT
public:
    // Takes the worker when one is given (it must have no parent), else checks with a
    // FileInfoWorker.
    FileInfoChecker(const QString& path, uint position, AbstractFileInfoWorker* worker = nullptr);
    ~FileInfoChecker() override;

    QString path() const { return m_path; }
    uint position() const { return m_position; }

signals:
    void start();
    void finished(const QString& path, uint position, bool available);

private slots:
    void onWorkerFinished(bool available);

private:
    // Deleted by itself once its check has returned; only touched in the owner's thread.
    QPointer<QThread> m_thread;
    QString m_path;
    uint m_position = 0;
};
