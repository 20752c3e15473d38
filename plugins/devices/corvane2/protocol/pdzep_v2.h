#pragma once

#include "protocol/zepcommandtranslator_v2.h"

#include "common/parameterhandler.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QVariant>

#include <atomic>

// The payload codec of the second-generation PD device: parameter values to set payloads, get
// requests, answers back to (parameter id, value) pairs, and the device's protocol version. Every
// mapping between a parameter and its command, block index and value position goes through the
// command table.
class PdZep_v2 : public QObject
{
    Q_OBJECT
public:
    using Pairs = QList<QPair<int, QVariant>>;

    // Ranges of gain levels longer than this are refused: a device answer must not make us
    // allocate without bound.
    static constexpr int MaximumGainLevels = 4096;

    PdZep_v2(QSharedPointer<ParameterHandler> store, QObject* parent = nullptr);

    QByteArray compose(int parameterId, bool set, bool* ok = nullptr);
    QByteArray composeSet(int parameterId, bool* ok = nullptr)
    {
        return compose(parameterId, true, ok);
    }
    QByteArray composeGet(int parameterId, bool* ok = nullptr)
    {
        return compose(parameterId, false, ok);
    }
    quint16 setCommand(int parameterId, bool* ok = nullptr) const;
    quint16 getCommand(int parameterId, bool* ok = nullptr) const;
    bool hasCommand(int parameterId, bool set) const;
    QList<QVariant> newValues(quint16 command, quint8 index, int expectedCount) const;
    QHash<int, int> parametersBySubIndex(quint16 command, quint8 index) const;

    Pairs parameterData(quint16 command, const QByteArray& payload);
    QList<int> parametersOfPacket(quint16 command, const QByteArray& payload) const;
    // 0 accepted, -1 refused; codes outside the device's refusals 1 to 7 count as accepted.
    int ackStatus(quint16 ackCode) const;
    bool isSetCommand(quint16 command) const { return m_translator->isSetCommand(command); }

    // One id per distinct (command, index) of the direction, the first met; unknown ids dropped.
    QList<int> blockRepresentatives(const QList<int>& ids, bool set) const;
    // Ascending by set command, then index; stable.
    void sortByCommand(QList<int>& ids) const;
    QList<int> sameBlockParameters(int parameterId, bool set, const QList<int>& ids) const;

    quint32 currentProtocolVersion() const { return m_protocolVersion.load(); }
    ZepCommandTranslator_v2* translator() const { return m_translator; }
    QList<quint16> knownCommands() const;

signals:
    void protocolVersion(quint32 protocolVersion);

public slots:
    void applyProtocolSpecifics(quint32 protocolVersion);

private:
    using Builder = QByteArray (PdZep_v2::*)(quint16, quint8, bool&);
    using Decoder = Pairs (PdZep_v2::*)(quint16, const QByteArray&);

    // What a decoder expects of an answer before it converts the fields.
    struct BlockCheck
    {
        const char* signature;
        int minimumLength;
        bool indexed;
        int expected;
        int alternative;
        const char* mappingText;
        bool mappingWithIndex;
    };
    // Checks the length, then finds the block's ids by sub-index; logs and fails otherwise.
    bool checkBlock(quint16 command, const QByteArray& payload, const BlockCheck& check,
                    quint8& index, QHash<int, int>& bySub) const;

    QByteArray composeMeasurementTimings(quint16 command, quint8 index, bool& ok);
    QByteArray composeTriggerParameters(quint16 command, quint8 index, bool& ok);
    QByteArray composeFilterParameters(quint16 command, quint8 index, bool& ok);
    QByteArray composeGating(quint16 command, quint8 index, bool& ok);
    QByteArray composeGain(quint16 command, quint8 index, bool& ok);
    QByteArray composeExtendedMuxer(quint16 command, quint8 index, bool& ok);
    QByteArray composeAdcConfig(quint16 command, quint8 index, bool& ok);
    QByteArray composeDigitalChannelParams(quint16 command, quint8 index, bool& ok);
    QByteArray composeDeviceParameter(quint16 command, quint8 index, bool& ok);
    QByteArray composeFanControlParams(quint16 command, quint8 index, bool& ok);
    QByteArray composeIndexRequest(quint16 command, quint8 index, bool& ok);
    QByteArray composeEmptyRequest(quint16 command, quint8 index, bool& ok);

    Pairs receiveIdentify(quint16 command, const QByteArray& payload);
    Pairs receiveMeasurementState(quint16 command, const QByteArray& payload);
    Pairs receiveMeasurementTimings(quint16 command, const QByteArray& payload);
    Pairs receiveTriggerParameters(quint16 command, const QByteArray& payload);
    Pairs receiveFilterParameters(quint16 command, const QByteArray& payload);
    Pairs receiveGating(quint16 command, const QByteArray& payload);
    Pairs receiveGain(quint16 command, const QByteArray& payload);
    Pairs receiveGainParameters(quint16 command, const QByteArray& payload);
    Pairs receiveExtendedMuxer(quint16 command, const QByteArray& payload);
    Pairs receiveAdcConfig(quint16 command, const QByteArray& payload);
    Pairs receiveDigitalChannelParams(quint16 command, const QByteArray& payload);
    Pairs receiveAdcStatisticsParams(quint16 command, const QByteArray& payload);
    Pairs receiveDeviceParameter(quint16 command, const QByteArray& payload);
    Pairs receiveFanControlParams(quint16 command, const QByteArray& payload);

    QHash<quint16, Builder> m_compose;
    QHash<quint16, Decoder> m_decode;
    QHash<quint16, int> m_ackTable;
    ZepCommandTranslator_v2* m_translator;
    QSharedPointer<ParameterHandler> m_store;
    std::atomic<quint32> m_protocolVersion{0};
};
