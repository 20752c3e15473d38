#pragma once

#include "common/zep/abstractjobhandler_v2.h"

#include <QVariant>

class AbstractParameterContainer;
class PdZep;

// Keeps the device's parameters and the parameter store in step, block by block: a write sends
// each affected block once with its pending values and reads it back, a read asks for each block
// once, and every answer is reported per parameter as a value (status 0) or a failure (-1).
// Keeps no state per request: an answer is matched to its parameters by command and index.
// Lives in the protocol thread.
class KelParameterHandler : public AbstractJobHandler_v2
{
    Q_OBJECT
public:
    explicit KelParameterHandler(AbstractParameterContainer* parameters, QObject* parent = nullptr);

    // The translator's set and get commands.
    QList<quint16> commands() const override;
    void requestParameter(int parameterId);
    void requestParameters(const QList<int>& parameterIds);
    void changeParameters(const QList<int>& parameterIds);
    bool changeParameterIntern(int parameterId);
    PdZep* codec() const { return m_codec; }

signals:
    void parameterChanged(int parameterId, const QVariant& value, int status);

public slots:
    void onZepPacket(quint16 command, quint16 stateCode, quint16 ackCode,
                     const QByteArray& cmdData) override;

private:
    void refuse(const QList<int>& parameterIds);

    PdZep* m_codec;
};
