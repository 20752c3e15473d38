#pragma once

#include "cables/taskvalidator.h"
#include "data/channelkey.h"
#include "devices/manageddeviceuuid.h"

#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QUuid>

class Task;
class TaskObserver;
class Validator;

// The editable front of one measurement task: forwards the screen's edits to the task,
// re-publishes the task's changes and keeps one flag that says whether the task may be saved.
class TaskViewModel : public QObject
{
    Q_OBJECT
public:
    explicit TaskViewModel(QObject* parent = nullptr);
    ~TaskViewModel() override;

    void connectTask(Task* task);
    Task* task() const;
    bool hasCableId() const;
    QUuid stationId() const;
    bool isComplete() const { return m_complete; }
    Validator* testerValidator() const { return m_testerValidator; }
    Validator* stationValidator() const { return m_stationValidator; }

signals:
    void cableIdChanged(QUuid cableId);
    void createdAtChanged(QDateTime createAt);
    void stationIdChanged(QUuid stationId);
    void testerChanged(QString tester);
    void commentChanged(QString comment);
    void completeChanged(bool complete);
    void measurementStatisticsChanged();

public slots:
    void prepareTask(QUuid cableId);
    void setCreatedAt(QDateTime createdAt);
    void setStationId(QUuid stationId);
    void setTester(QString tester);
    void setComment(QString comment);
    void setDeviceUuidList(QSet<ManagedDeviceUuid> deviceUuidList);
    void onParameterAdded(ParameterKey parameterKey);
    void onParameterRemoved(ParameterKey parameterKey);
    void checkComplete();

private:
    TaskObserver* m_observer;
    bool m_complete = false;
    TaskValidator m_validator;
    Validator* m_testerValidator;
    Validator* m_stationValidator;
    // The relays of the observed task; its connections to checkComplete stay.
    QList<QMetaObject::Connection> m_relays;
};
