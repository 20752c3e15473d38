#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QVariant>

// A store of parameter values that the device object, the protocol side and the device screens
// share. A value is pending (1) from the request until the device confirms (0) or refuses (-1)
// it; listeners learn of every change through the signals.
class AbstractParameterContainer : public QObject
{
    Q_OBJECT
public:
    explicit AbstractParameterContainer(QObject* parent = nullptr);

    virtual QVariant value(int parameterId) const = 0;
    virtual QVariant newValue(int parameterId) const = 0;
    virtual int setValue(int parameterId, const QVariant& value) = 0;
    virtual int discardChanges() = 0;
    virtual QList<int> changedParameters() const = 0;
    virtual bool isConfirmed(int parameterId) const = 0;

signals:
    void parameterUpdated(const QList<int>& parameterIds);
    void parameterStatusChanged(int parameterId, int status);
    void parameterStatusChanged(const QHash<int, int>& states);

public slots:
    virtual void update(int parameterId, const QVariant& value, int status) = 0;
};
