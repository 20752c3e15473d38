/*
 * Turns parameter ids into command payloads and answers back into parameter values, driven by two
 * tables that derived classes fill through the add functions. On the way out, compose asks the
 * translator for command and index, then builds either a short request or, through composeBlock
 * and newValues, a whole block of values from the store. On the way in, parameterData finds the
 * decoder, lets checkBlock verify length and parameter count, and hands over the payload with its
 * ids by sub-index. The translator is used without a null check; the store may be null, in which
 * case no value block can be composed.
 */
#include "common/zep/pdzepbase.h"

#include "common/abstractparametercontainer.h"
#include "common/zep/zepcommandtranslatorbase.h"

#include <qxtlogger.h>

#include <QSet>
#include <QtEndian>

#include <cstring>

namespace {

const char Tag[] = "[KEL.PdZep]:";

QString hex(quint16 command)
{
    return QString::number(command, 16);
}

} // namespace

namespace ZepPayload {

void putU8(QByteArray& bytes, int offset, quint8 value)
{
    bytes[offset] = char(value);
}

// Overwrites four bytes in place. The array must already reach offset + 4, because writing through
// data() does not enlarge it; the other multi-byte writers need the same for their width.
void putU32(QByteArray& bytes, int offset, quint32 value)
{
    qToLittleEndian<quint32>(value, bytes.data() + offset);
}

void putI32(QByteArray& bytes, int offset, qint32 value)
{
    qToLittleEndian<qint32>(value, bytes.data() + offset);
}

void putU64(QByteArray& bytes, int offset, quint64 value)
{
    qToLittleEndian<quint64>(value, bytes.data() + offset);
}

void putI64(QByteArray& bytes, int offset, qint64 value)
{
    qToLittleEndian<qint64>(value, bytes.data() + offset);
}

// Copies the bit pattern through memcpy, as reading a float through an integer pointer would be
// undefined behaviour. 1.0f becomes 0x3F800000 and is stored as 00 00 80 3F.
void putF32(QByteArray& bytes, int offset, float value)
{
    quint32 raw = 0;
    std::memcpy(&raw, &value, sizeof raw);
    putU32(bytes, offset, raw);
}

quint8 u8(const QByteArray& bytes, int offset)
{
    return quint8(bytes.at(offset));
}

quint16 u16(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

quint32 u32(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

qint32 i32(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

quint64 u64(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint64>(bytes.constData() + offset);
}

qint64 i64(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<qint64>(bytes.constData() + offset);
}

float f32(const QByteArray& bytes, int offset)
{
    const quint32 raw = u32(bytes, offset);
    float value;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

} // namespace ZepPayload

using namespace ZepPayload;

PdZepBase::PdZepBase(ZepCommandTranslatorBase* translator, const AbstractParameterContainer* store,
                     QObject* parent)
    : QObject(parent)
    , m_translator(translator)
    , m_store(store)
{
    // Codes without an entry fall back to 0 in ackStatus, so only refusals really need one.
    m_ackTable.insert(0, 0);
    for (quint16 code = 1; code <= 7; ++code)
        m_ackTable.insert(code, -1);

    // Both receivers hang on this object's own signal, so the one emit in setProtocolVersion
    // reaches the version check here and the translator.
    connect(this, &PdZepBase::protocolVersion, this, &PdZepBase::applyProtocolSpecifics);
    connect(this, &PdZepBase::protocolVersion, m_translator,
            &ZepCommandTranslatorBase::applyProtocolVersionSpecifics);
}

PdZepBase::~PdZepBase() = default;

// A second registration for the same command replaces the first; the other add functions that fill
// m_compose behave alike.
void PdZepBase::addComposer(quint16 command, const Composer& composer)
{
    m_compose.insert(command, composer);
}

void PdZepBase::addIndexRequest(quint16 command)
{
    // A default Composer has no block builder and emptyRequest false, which compose answers with
    // the index byte alone.
    m_compose.insert(command, Composer{});
}

void PdZepBase::addEmptyRequest(quint16 command)
{
    Composer composer;
    composer.emptyRequest = true;
    m_compose.insert(command, composer);
}

void PdZepBase::addDecoder(quint16 command, const Decoder& decode, const BlockCheck& check)
{
    m_decode.insert(command, Decoding{decode, check});
}

void PdZepBase::setProtocolVersion(quint32 version)
{
    // Stored before the signal, so a receiver that calls currentProtocolVersion() already gets the
    // new number.
    m_protocolVersion.store(version);
    emit protocolVersion(version);
}

// An empty result is ambiguous: an empty request returns it with ok true, a failure with ok false.
// Callers that use such requests have to look at ok.
QByteArray PdZepBase::compose(int parameterId, bool set, bool* ok)
{
    bool commandOk = false;
    bool indexOk = false;
    const quint16 command = m_translator->command(parameterId, set, &commandOk);
    const quint8 index = m_translator->commandIndex(parameterId, set, &indexOk);
    const auto composer = m_compose.constFind(command);
    bool builderOk = false;
    QByteArray payload;
    // The lookup above runs even when the translator knows no command; its result counts only if
    // both flags are true.
    if (commandOk && indexOk && composer != m_compose.constEnd()) {
        if (composer->block) {
            payload = composeBlock(command, index, *composer, builderOk);
        } else {
            builderOk = true;
            // Index 5 gives the single byte 05; an empty request leaves the payload at zero bytes
            // and still succeeds.
            if (!composer->emptyRequest)
                payload = QByteArray(1, char(index));
        }
    }
    if (ok)
        *ok = builderOk;
    return builderOk ? payload : QByteArray();
}

quint16 PdZepBase::setCommand(int parameterId, bool* ok) const
{
    return m_translator->command(parameterId, true, ok);
}

quint16 PdZepBase::getCommand(int parameterId, bool* ok) const
{
    return m_translator->command(parameterId, false, ok);
}

bool PdZepBase::hasCommand(int parameterId, bool set) const
{
    bool ok = false;
    m_translator->command(parameterId, set, &ok);
    return ok;
}

bool PdZepBase::isSetCommand(quint16 command) const
{
    return m_translator->isSetCommand(command);
}

// Two ids with the same sub-index collapse into one entry, the later one. The map is then smaller
// than the block, which the count comparisons in newValues and checkBlock can notice.
QHash<int, int> PdZepBase::parametersBySubIndex(quint16 command, quint8 index) const
{
    QHash<int, int> bySub;
    for (int id : m_translator->parameters(command, index))
        bySub.insert(m_translator->subIndex(id), id);
    return bySub;
}

// Collects a block's values in sub-index order, since a set payload carries the whole block even
// when one parameter changes. Any failure returns an empty list, which composeBlock takes as an
// error; a block of zero values therefore cannot be composed.
QList<QVariant> PdZepBase::newValues(quint16 command, quint8 index, int expectedCount) const
{
    const QHash<int, int> bySub = parametersBySubIndex(command, index);
    if (bySub.size() != expectedCount) {
        qxtLog->debug(QVariantList{Tag, Q_FUNC_INFO, "invalid parameter count", "command",
                                   hex(command), "channel id", index, "expected params",
                                   expectedCount, "params", bySub.size()});
        return {};
    }
    QList<QVariant> values;
    // Walks 0 to size - 1, so the translator has to number a block's parameters without gaps; a
    // missing number would look up id 0.
    for (int sub = 0; sub < bySub.size(); ++sub) {
        const int id = bySub.value(sub, 0);
        QVariant value = m_store ? m_store->newValue(id) : QVariant();
        // value() stands in where newValue() has nothing valid, so parameters without a new value
        // still fill their place in the block.
        if (!value.isValid() && m_store)
            value = m_store->value(id);
        if (!value.isValid()) {
            qxtLog->debug(Tag, Q_FUNC_INFO, "invalid parameter value for", "command", hex(command),
                          "channel id", index, "parameter", m_translator->parameterName(id));
            // One missing value gives up the whole block, because leaving it out would shift the
            // later values to wrong positions.
            return {};
        }
        values.append(value);
    }
    return values;
}

// Only logs: setProtocolVersion has already stored the number, and a version below 2 stays in
// effect for the minimum check in composeBlock.
void PdZepBase::applyProtocolSpecifics(quint32 version)
{
    if (version < 2)
        qxtLog->warning(Tag, Q_FUNC_INFO, "invalid protocol version", version);
}

QList<quint16> PdZepBase::knownCommands() const
{
    return m_translator->knownCommands().values();
}

int PdZepBase::ackStatus(quint16 ackCode) const
{
    return m_ackTable.value(ackCode, 0);
}

QList<int> PdZepBase::blockRepresentatives(const QList<int>& ids, bool set) const
{
    QList<int> representatives;
    QSet<QPair<quint16, quint8>> seen;
    for (int id : ids) {
        bool commandOk = false;
        bool indexOk = false;
        const quint16 command = m_translator->command(id, set, &commandOk);
        const quint8 index = m_translator->commandIndex(id, set, &indexOk);
        if (!commandOk || !indexOk)
            continue;
        // Ids that share command and index travel in one payload, so one of them is enough to
        // compose it. Three ids in blocks (c, 0), (c, 0) and (c, 1) give the first and the third.
        const QPair<quint16, quint8> key(command, index);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        representatives.append(id);
    }
    return representatives;
}

void PdZepBase::sortByCommand(QList<int>& ids) const
{
    // Puts the command above the index byte, so one comparison orders by command first: command
    // 0x0102 with index 3 gives 0x010203.
    auto key = [this](int id) {
        return (quint32(m_translator->command(id, true)) << 8) |
               m_translator->commandIndex(id, true);
    };
    // Each pass carries the largest remaining key to position end, and a pass without a swap ends
    // the sort early.
    for (int end = ids.size() - 1; end > 0; --end) {
        bool swapped = false;
        for (int i = 0; i < end; ++i) {
            // The strict comparison keeps ids with equal keys in their order; with >= they would
            // be swapped in every pass.
            if (key(ids.at(i)) > key(ids.at(i + 1))) {
                ids.swapItemsAt(i, i + 1);
                swapped = true;
            }
        }
        if (!swapped)
            break;
    }
}

// Keeps the order of ids and includes parameterId itself if the list holds it.
QList<int> PdZepBase::sameBlockParameters(int parameterId, bool set, const QList<int>& ids) const
{
    const quint16 command = m_translator->command(parameterId, set);
    const quint8 index = m_translator->commandIndex(parameterId, set);
    QList<int> result;
    for (int id : ids) {
        if (m_translator->command(id, set) == command &&
            m_translator->commandIndex(id, set) == index)
            result.append(id);
    }
    return result;
}

QByteArray PdZepBase::composeBlock(quint16 command, quint8 index, const Composer& composer,
                                   bool& ok)
{
    ok = false;
    const quint32 version = m_protocolVersion.load();
    if (version < composer.minimumProtocolVersion) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "protocol version", version, "not supported");
        return {};
    }
    // count is called unchecked, so a Composer registered with a block builder must also set
    // count.
    const QList<QVariant> values = newValues(command, index, composer.count(index));
    if (values.isEmpty())
        return {};
    const QByteArray payload = composer.block(index, values);
    // A builder reports values that do not fit by returning an empty payload, which becomes a
    // failure here.
    ok = !payload.isEmpty();
    return payload;
}

// Index at 0, three zero bytes, then the float at 4. Index 2 with gain 1.0 gives 02 00 00 00 00 00
// 80 3F.
QByteArray PdZepBase::composeGain(quint8 index, const QList<QVariant>& v)
{
    QByteArray payload(8, '\0');
    payload[0] = char(index);
    putF32(payload, 4, float(v.at(0).toDouble()));
    return payload;
}

// The payload has no index byte: its four bytes are the four values, each cut to its low 8 bits.
// The list must hold at least four, which the count registered with the composer has to ensure.
QByteArray PdZepBase::composeExtendedMuxer(quint8, const QList<QVariant>& v)
{
    QByteArray payload(4, '\0');
    for (int i = 0; i < 4; ++i)
        payload[i] = char(v.at(i).toUInt());
    return payload;
}

QByteArray PdZepBase::composeAdcConfig(quint8 index, const QList<QVariant>& v)
{
    QByteArray payload(2, '\0');
    payload[0] = char(index);
    payload[1] = char(v.at(0).toBool() ? 1 : 0);
    return payload;
}

PdZepBase::Pairs PdZepBase::parameterData(quint16 command, const QByteArray& payload)
{
    const auto decoding = m_decode.constFind(command);
    if (decoding == m_decode.constEnd()) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "no data processing function for", "command", command,
                      "data", QString::fromLatin1(payload.toHex()));
        return {};
    }
    // A decoder marked selfChecked receives index 0 and an empty map, and has to take both from
    // the payload itself.
    quint8 index = 0;
    QHash<int, int> bySub;
    if (!decoding->check.selfChecked &&
        !checkBlock(command, payload, decoding->check, index, bySub))
        return {};
    return decoding->decode(payload, index, bySub);
}

QList<int> PdZepBase::parametersOfPacket(quint16 command, const QByteArray& payload) const
{
    const quint8 index = payload.isEmpty() ? 0 : u8(payload, 0);
    QList<int> ids = m_translator->parameters(command, index);
    // Not every answer starts with an index. If the first byte, say 7, matches no block of this
    // command, the parameters at index 0 are taken instead.
    if (ids.isEmpty())
        ids = m_translator->parameters(command, 0);
    return ids;
}

bool PdZepBase::checkBlock(quint16 command, const QByteArray& payload, const BlockCheck& check,
                           quint8& index, QHash<int, int>& bySub) const
{
    const auto log = [&check](const QVariant& text, const QVariant& value = QVariant(),
                              bool withSignature = true) {
        if (check.signature && withSignature)
            qxtLog->debug(Tag, check.signature, text, value);
        else
            qxtLog->debug(Tag, text, value);
    };
    // Has to come first, as the reads below are not guarded: minimumLength must cover byte 0 for
    // an indexed answer and the byte at countAt for a counted one.
    if (payload.size() < check.minimumLength) {
        log("invalid data length ", payload.size(), !check.lengthWithoutSignature);
        return false;
    }
    index = check.indexed ? u8(payload, 0) : quint8(0);
    bySub = parametersBySubIndex(command, index);
    if (bySub.size() != check.expected && bySub.size() != check.alternative) {
        log(check.mappingText, check.mappingWithIndex ? QVariant(index) : QVariant());
        return false;
    }
    // A count read from the answer must not reach past its end.
    if (check.countedFrom > 0 &&
        payload.size() < check.countedFrom + 4 * int(u8(payload, check.countAt))) {
        // With countedFrom 4 and a count byte of 3, the answer needs 4 + 4 * 3 = 16 bytes; one of
        // 15 bytes ends here.
        log("invalid data length ", payload.size(), !check.lengthWithoutSignature);
        return false;
    }
    return true;
}
