#pragma once

#include <QObject>
#include <QUuid>

class Task;

// Drives the operator's work: the current task, its measurements and reports, and the working
// mode of the program.
class TaskController : public QObject
{
    Q_OBJECT
public:
    explicit TaskController(QObject* parent = nullptr);

    bool initialize();

    int mode() const { return m_mode; }
    Task* currentTask() const { return nullptr; }
    QUuid currentTaskUuid() const { return QUuid(); }

signals:
    void currentMeasurementTaskChanged(const QUuid& taskUuid);
    void modeChangedRequested(int state);

public slots:
    void setMode(int mode);

private:
    int m_mode = 0;
};
