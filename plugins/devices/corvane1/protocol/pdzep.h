#pragma once

#include "common/zep/pdzepbase.h"
#include "protocol/zepcommandtranslator.h"

// The payload codec of the first-generation PD device over the shared codec mechanics: its own
// command table, set payloads, get requests and answer layouts. Lives in the protocol thread.
class PdZep : public PdZepBase
{
    Q_OBJECT
public:
    explicit PdZep(const AbstractParameterContainer* parameters, QObject* parent = nullptr);

    ZepCommandTranslator* translator() const
    {
        return static_cast<ZepCommandTranslator*>(translatorBase());
    }

    // List blocks carry their count in one byte.
    static constexpr int MaximumListLength = 255;

private:
    static QByteArray composeMeasurementMode(quint8 index, const QList<QVariant>& v);
    static QByteArray composeTriggerTimings_v2(quint8 index, const QList<QVariant>& v);
    static QByteArray composeTriggerParameters(quint8 index, const QList<QVariant>& v);
    static QByteArray composeFilterParameters(quint8 index, const QList<QVariant>& v);
    static QByteArray composeGating(quint8 index, const QList<QVariant>& v);
    static QByteArray composeDigitalChannelParams(quint8 index, const QList<QVariant>& v);
    static QByteArray composeDeviceParameter(quint8 index, const QList<QVariant>& v);

    Pairs receiveMeasurementMode(const QByteArray& payload);
    Pairs receiveMeasurementState(const QByteArray& payload);
    Pairs receiveTriggerTimings_v2(const QByteArray& payload);
    Pairs receiveTriggerTimestamp(const QByteArray& payload);
    Pairs receiveIdentify(const QByteArray& payload, const QHash<int, int>& bySub);
};
