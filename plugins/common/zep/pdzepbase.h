#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QVariant>

#include <atomic>
#include <functional>

class AbstractParameterContainer;
class ZepCommandTranslatorBase;

// The mechanics of a PD device's payload codec: parameter values to set payloads, get requests,
// answers back to (parameter id, value) pairs, acknowledge codes to statuses and the device's
// protocol version. Every mapping between a parameter and its command, block index and value
// position goes through the device's command table; each device registers its own composers
// and decoders. Lives in the protocol thread; reads values from the store under its lock.
class PdZepBase : public QObject
{
    Q_OBJECT
public:
    using Pairs = QList<QPair<int, QVariant>>;

    PdZepBase(ZepCommandTranslatorBase* translator, const AbstractParameterContainer* store,
              QObject* parent = nullptr);
    ~PdZepBase() override;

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
    bool isSetCommand(quint16 command) const;

    // One id per distinct (command, index) of the direction, the first met; unknown ids dropped.
    QList<int> blockRepresentatives(const QList<int>& ids, bool set) const;
    // Ascending by set command, then index; stable.
    void sortByCommand(QList<int>& ids) const;
    QList<int> sameBlockParameters(int parameterId, bool set, const QList<int>& ids) const;

    quint32 currentProtocolVersion() const { return m_protocolVersion.load(); }
    ZepCommandTranslatorBase* translatorBase() const { return m_translator; }
    QList<quint16> knownCommands() const;

signals:
    void protocolVersion(quint32 protocolVersion);

public slots:
    void applyProtocolSpecifics(quint32 protocolVersion);

protected:
    // Converts an answer that passed its check; bySub maps sub-index to parameter id.
    using Decoder =
        std::function<Pairs(const QByteArray& payload, quint8 index, const QHash<int, int>& bySub)>;
    // A set payload from the block's values in sub-index order; empty when they do not fit.
    using BlockBuilder = std::function<QByteArray(quint8 index, const QList<QVariant>& values)>;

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
        // Offset of the 4-byte values that the count byte counts; 0 when there are none.
        int countedFrom = 0;
        // The decoder does all checks itself.
        bool selfChecked = false;
        // Where the count byte of countedFrom stands.
        int countAt = 1;
        // The too-short line leaves the signature out even when the mapping line has it.
        bool lengthWithoutSignature = false;
    };

    // A get request is the index byte alone unless it is empty; a set command has a block
    // builder and the number of values its block holds at an index.
    struct Composer
    {
        int (*count)(quint8 index) = nullptr;
        BlockBuilder block;
        bool emptyRequest = false;
        // Below this protocol version the block is neither composed nor its values fetched.
        quint32 minimumProtocolVersion = 0;
    };

    void addComposer(quint16 command, const Composer& composer);
    void addIndexRequest(quint16 command);
    void addEmptyRequest(quint16 command);
    void addDecoder(quint16 command, const Decoder& decode, const BlockCheck& check);
    // Checks the length, then finds the block's ids by sub-index; logs and fails otherwise.
    bool checkBlock(quint16 command, const QByteArray& payload, const BlockCheck& check,
                    quint8& index, QHash<int, int>& bySub) const;
    // After a decoded identify answer: stores the version and announces it.
    void setProtocolVersion(quint32 version);

    // Blocks both device generations lay out alike.
    static QByteArray composeGain(quint8 index, const QList<QVariant>& values);
    static QByteArray composeExtendedMuxer(quint8 index, const QList<QVariant>& values);
    static QByteArray composeAdcConfig(quint8 index, const QList<QVariant>& values);

    const AbstractParameterContainer* store() const { return m_store; }

private:
    QByteArray composeBlock(quint16 command, quint8 index, const Composer& composer, bool& ok);

    struct Decoding
    {
        Decoder decode;
        BlockCheck check;
    };

    QHash<quint16, Composer> m_compose;
    QHash<quint16, Decoding> m_decode;
    QHash<quint16, int> m_ackTable;
    ZepCommandTranslatorBase* m_translator;
    const AbstractParameterContainer* m_store;
    std::atomic<quint32> m_protocolVersion{0};
};

// Little-endian field access for the payload layouts; callers check the length first.
namespace ZepPayload {
void putU8(QByteArray& bytes, int offset, quint8 value);
void putU32(QByteArray& bytes, int offset, quint32 value);
void putI32(QByteArray& bytes, int offset, qint32 value);
void putU64(QByteArray& bytes, int offset, quint64 value);
void putI64(QByteArray& bytes, int offset, qint64 value);
void putF32(QByteArray& bytes, int offset, float value);
quint8 u8(const QByteArray& bytes, int offset);
quint16 u16(const QByteArray& bytes, int offset);
quint32 u32(const QByteArray& bytes, int offset);
qint32 i32(const QByteArray& bytes, int offset);
quint64 u64(const QByteArray& bytes, int offset);
qint64 i64(const QByteArray& bytes, int offset);
float f32(const QByteArray& bytes, int offset);
} // namespace ZepPayload
