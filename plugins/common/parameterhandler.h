#pragma once

#include "common/abstractparametercontainer.h"

#include <QReadWriteLock>
#include <QString>

// The one parameter store. It is written at once from the GUI thread (requests) and from the
// protocol thread (device answers), so every read-modify-write holds the write lock from fetch
// to store; signals go out after the lock is released, so directly connected slots may call
// back into the handler.
class ParameterHandler : public AbstractParameterContainer
{
    Q_OBJECT
public:
    ParameterHandler(QObject* parent, const QString& name);

    QString name() const { return m_name; }

    // 0 when added; -1000 when the id is present already, whose entry then stays.
    int add(int parameterId, const QVariant& initialValue);
    bool contains(int parameterId) const;
    QList<int> parameterIds() const;

    QVariant value(int parameterId) const override;
    QVariant newValue(int parameterId) const override;
    // Marks each changed value pending (result 1); a value equal to the confirmed one with no
    // change pending stores nothing (result -1). Unknown ids are logged and get no result.
    int setValue(const QHash<int, QVariant>& values);
    int setValue(int parameterId, const QVariant& value) override;
    int discardChanges() override;
    QList<int> changedParameters() const override;
    bool isConfirmed(int parameterId) const override;
    // A written value waits for the device's answer.
    bool isPending(int parameterId) const;
    // Forgets the device's value of the id (adding the id when new).
    void invalidate(int parameterId);

public slots:
    // The device's report: status 0 confirms the value, any other status refuses the pending
    // change and keeps the confirmed value.
    void update(int parameterId, const QVariant& value, int status) override;

private:
    struct ParameterEntry
    {
        int status = 0;
        QVariant value;
        QVariant newValue;
    };

    const QString m_name;
    mutable QReadWriteLock m_lock;
    QHash<int, ParameterEntry> m_entries;
};
