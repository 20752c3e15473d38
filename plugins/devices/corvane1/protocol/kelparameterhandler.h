#pragma once

#include "common/zep/abstractjobhandler_v2.h"

#include <QVariant>

class AbstractParameterContainer;

// Keeps the device's parameters and the parameter store in step, block by block. Serves the
// identify command and every set and get command of the parameter blocks. Lives in the protocol
// thread.
class KelParameterHandler : public AbstractJobHandler_v2
{
    Q_OBJECT
public:
    explicit KelParameterHandler(AbstractParameterContainer* parameters, QObject* parent = nullptr);

    QList<quint16> commands() const override;
    void requestParameter(int parameterId);
    void requestParameters(const QList<int>& parameterIds);
    void changeParameters(const QList<int>& parameterIds);

signals:
    void parameterChanged(int parameterId, const QVariant& value, int status);

public slots:
    void onZepPacket(quint16 command, quint16 stateCode, quint16 ackCode,
                     const QByteArray& cmdData) override;

private:
    AbstractParameterContainer* m_parameters;
};
