#pragma once

#include "common/zep/abstractjobhandler_v2.h"

#include "common/parameterhandler.h"

#include <QHash>
#include <QSharedPointer>

class PdZep_v2;

// Keeps the device's parameters and the device in step: pending changes in the store go out as
// whole blocks, every accepted block is read back and the device's answer confirms the values;
// refusals and failures mark the block's parameters refused. Keeps no state per request: what is
// pending lives in the store, and an answer is matched to its parameters by command and index.
class KelParameterHandler_v2 : public AbstractJobHandler_v2
{
    Q_OBJECT
public:
    KelParameterHandler_v2(QSharedPointer<ParameterHandler> store, QObject* parent = nullptr);

    QList<quint16> commands() const override;
    void changeParameterIntern(const QList<int>& parameterIds);
    void requestParameter(int parameterId);
    void requestParameters(const QList<int>& parameterIds);
    PdZep_v2* codec() const { return m_codec; }

public slots:
    void onDeviceParameterStatusChanged(const QHash<int, int>& changes);
    void onZepPacket(quint16 command, quint16 stateCode, quint16 ackCode,
                     const QByteArray& cmdData) override;

private:
    void refuse(const QList<int>& parameterIds);

    QSharedPointer<ParameterHandler> m_store;
    PdZep_v2* m_codec;
};
