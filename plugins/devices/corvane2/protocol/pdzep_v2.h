/*
 * Declares how the device's command payloads are built and read. The compose methods turn the
 * values for one index of a set command into bytes, and the receive methods take an answer's
 * payload and return Pairs. Identify and each get command of ZepPdCommand have a receive method,
 * while the set commands for gain, muxer and ADC configuration have no composer here. The index is
 * the one under which ZepCommandTranslator_v2 files a parameter, so table and codec must agree on
 * it.
 */
#pragma once

#include "common/zep/pdzepbase.h"
#include "protocol/zepcommandtranslator_v2.h"

#include "common/parameterhandler.h"

#include <QSharedPointer>

// The payload codec of the second-generation PD device over the shared codec mechanics: its own
// command table, composers and decoders.
class PdZep_v2 : public PdZepBase
{
    Q_OBJECT
public:
    // Ranges of gain levels longer than this are refused: a device answer must not make us
    // allocate without bound.
    static constexpr int MaximumGainLevels = 4096;

    PdZep_v2(QSharedPointer<ParameterHandler> store, QObject* parent = nullptr);

    // The cast is unchecked: it holds only while translatorBase() yields a
    // ZepCommandTranslator_v2, so no other table type may be installed under this codec.
    ZepCommandTranslator_v2* translator() const
    {
        return static_cast<ZepCommandTranslator_v2*>(translatorBase());
    }

private:
    QByteArray composeMeasurementTimings(quint8 index, const QList<QVariant>& v);
    QByteArray composeTriggerParameters(quint8 index, const QList<QVariant>& v);
    // The command table packs ADC and filter into the one index as 32 * ADC + filter: filter 3 of
    // ADC 2 is index 67, parameter 1068.
    QByteArray composeFilterParameters(quint8 index, const QList<QVariant>& v);
    QByteArray composeGating(quint8 index, const QList<QVariant>& v);
    QByteArray composeDigitalChannelParams(quint8 index, const QList<QVariant>& v);
    QByteArray composeDeviceParameter(quint8 index, const QList<QVariant>& v);
    QByteArray composeFanControlParams(quint8 index, const QList<QVariant>& v);

    Pairs receiveIdentify(const QByteArray& payload, quint8 index, const QHash<int, int>& bySub);
    Pairs receiveMeasurementState(const QByteArray& payload, quint8 index,
                                  const QHash<int, int>& bySub);
    Pairs receiveMeasurementTimings(const QByteArray& payload, quint8 index,
                                    const QHash<int, int>& bySub);
    Pairs receiveTriggerParameters(const QByteArray& payload, quint8 index,
                                   const QHash<int, int>& bySub);
    Pairs receiveFilterParameters(const QByteArray& payload, quint8 index,
                                  const QHash<int, int>& bySub);
    Pairs receiveGating(const QByteArray& payload, quint8 index, const QHash<int, int>& bySub);
    Pairs receiveGain(const QByteArray& payload, quint8 index, const QHash<int, int>& bySub);
    Pairs receiveGainParameters(const QByteArray& payload, quint8 index,
                                const QHash<int, int>& bySub);
    Pairs receiveExtendedMuxer(const QByteArray& payload, quint8 index,
                               const QHash<int, int>& bySub);
    Pairs receiveAdcConfig(const QByteArray& payload, quint8 index, const QHash<int, int>& bySub);
    Pairs receiveDigitalChannelParams(const QByteArray& payload, quint8 index,
                                      const QHash<int, int>& bySub);
    Pairs receiveAdcStatisticsParams(const QByteArray& payload, quint8 index,
                                     const QHash<int, int>& bySub);
    Pairs receiveDeviceParameter(const QByteArray& payload, quint8 index,
                                 const QHash<int, int>& bySub);
    Pairs receiveFanControlParams(const QByteArray& payload, quint8 index,
                                  const QHash<int, int>& bySub);

    // Shared ownership keeps the parameter store alive as long as this codec holds it, even if
    // other holders let go first.
    QSharedPointer<ParameterHandler> m_store;
};
