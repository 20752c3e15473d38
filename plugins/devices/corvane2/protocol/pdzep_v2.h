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
    // Converts an answer that passed its check; bySub maps sub-index to parameter id.
    using Decoder = Pairs (PdZep_v2::*)(const QByteArray& payload, quint8 index,
                                        const QHash<int, int>& bySub);

    // What a decoder expects of an answer before it converts the fields.
    struct BlockCheck
    {
        // Names the decoder in the log; null leaves it out.
        const char* signature = nullptr;
        int minimumLength = 0;
        bool indexed = false;
        int expected = 0;
        int alternative = 0;
        const char* mappingText = nullptr;
        bool mappingWithIndex = false;
        // Offset of the 4-byte values that byte 1 counts; 0 when there are none.
        int countedFrom = 0;
        // The decoder does all checks itself.
        bool selfChecked = false;
    };
    struct Decoding
    {
        Decoder decode;
        BlockCheck check;
    };
    // Checks the length, then finds the block's ids by sub-index; logs and fails otherwise.
    bool checkBlock(quint16 command, const QByteArray& payload, const BlockCheck& check,
                    quint8& index, QHash<int, int>& bySub) const;

    // A set payload from the block's values in sub-index order; empty when they do not fit.
    using BlockBuilder = QByteArray (PdZep_v2::*)(quint8, const QList<QVariant>&);
    struct Composer
    {
        // How many values the block of an index holds; null for get requests.
        int (*count)(quint8 index);
        BlockBuilder block;
        bool emptyRequest = false;
    };

    QByteArray composeBlock(quint16 command, quint8 index, const Composer& composer, bool& ok);
    QByteArray composeMeasurementTimings(quint8 index, const QList<QVariant>& v);
    QByteArray composeTriggerParameters(quint8 index, const QList<QVariant>& v);
    QByteArray composeFilterParameters(quint8 index, const QList<QVariant>& v);
    QByteArray composeGating(quint8 index, const QList<QVariant>& v);
    QByteArray composeGain(quint8 index, const QList<QVariant>& v);
    QByteArray composeExtendedMuxer(quint8 index, const QList<QVariant>& v);
    QByteArray composeAdcConfig(quint8 index, const QList<QVariant>& v);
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

    QHash<quint16, Composer> m_compose;
    QHash<quint16, Decoding> m_decode;
    QHash<quint16, int> m_ackTable;
    ZepCommandTranslator_v2* m_translator;
    QSharedPointer<ParameterHandler> m_store;
    std::atomic<quint32> m_protocolVersion{0};
};
