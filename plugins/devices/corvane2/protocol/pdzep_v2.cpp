#include "protocol/pdzep_v2.h"

#include "device/corvanewrapper_v2.h"
#include "protocol/st_channelmeasstate.h"
#include "protocol/zeppdcommand.h"

#include <qxtlogger.h>

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

const char Tag[] = "[KEL.PdZep]:";
using C = ZepPdCommand;

template <typename T> void put(QByteArray& bytes, int offset, T value)
{
    qToLittleEndian<T>(value, bytes.data() + offset);
}

void putFloat(QByteArray& bytes, int offset, float value)
{
    quint32 raw = 0;
    std::memcpy(&raw, &value, sizeof raw);
    put<quint32>(bytes, offset, raw);
}

// Callers check the length first.
template <typename T> T get(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

float getFloat(const QByteArray& bytes, int offset)
{
    const quint32 raw = get<quint32>(bytes, offset);
    float value;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

quint8 byteAt(const QByteArray& bytes, int offset)
{
    return quint8(bytes.at(offset));
}

QString hex(quint16 command)
{
    return QString::number(command, 16);
}

} // namespace

PdZep_v2::PdZep_v2(QSharedPointer<ParameterHandler> store, QObject* parent)
    : QObject(parent)
    , m_translator(new ZepCommandTranslator_v2(this))
    , m_store(std::move(store))
{
    static const bool registered = [] {
        qRegisterMetaType<st_ChannelMeasState>("st_ChannelMeasState");
        QMetaType::registerEqualsComparator<st_ChannelMeasState>();
        return true;
    }();
    Q_UNUSED(registered)

    m_compose.insert(quint16(C::SetMeasurementTimings), &PdZep_v2::composeMeasurementTimings);
    m_compose.insert(quint16(C::SetTriggerParameters), &PdZep_v2::composeTriggerParameters);
    m_compose.insert(quint16(C::SetFilterParameters), &PdZep_v2::composeFilterParameters);
    m_compose.insert(quint16(C::SetGating), &PdZep_v2::composeGating);
    m_compose.insert(quint16(C::SetGain), &PdZep_v2::composeGain);
    m_compose.insert(quint16(C::SetExtendedMuxer), &PdZep_v2::composeExtendedMuxer);
    m_compose.insert(quint16(C::SetAdcConfig), &PdZep_v2::composeAdcConfig);
    m_compose.insert(quint16(C::SetDigitalChannelParams), &PdZep_v2::composeDigitalChannelParams);
    m_compose.insert(quint16(C::SetDeviceParameter), &PdZep_v2::composeDeviceParameter);
    m_compose.insert(quint16(C::SetFanControlParams), &PdZep_v2::composeFanControlParams);
    for (C command : {C::GetMeasurementTimings, C::GetTriggerParameters, C::GetFilterParameters,
                      C::GetGating, C::GetGain, C::GetGainParameters, C::GetAdcConfig,
                      C::GetDigitalChannelParams, C::GetDeviceParameter})
        m_compose.insert(quint16(command), &PdZep_v2::composeIndexRequest);
    for (C command : {C::Identify, C::GetMeasurementState, C::GetExtendedMuxer,
                      C::GetAdcStatisticsParams, C::GetFanControlParams})
        m_compose.insert(quint16(command), &PdZep_v2::composeEmptyRequest);

    m_decode.insert(quint16(C::Identify), &PdZep_v2::receiveIdentify);
    m_decode.insert(quint16(C::GetMeasurementState), &PdZep_v2::receiveMeasurementState);
    m_decode.insert(quint16(C::GetMeasurementTimings), &PdZep_v2::receiveMeasurementTimings);
    m_decode.insert(quint16(C::GetTriggerParameters), &PdZep_v2::receiveTriggerParameters);
    m_decode.insert(quint16(C::GetFilterParameters), &PdZep_v2::receiveFilterParameters);
    m_decode.insert(quint16(C::GetGating), &PdZep_v2::receiveGating);
    m_decode.insert(quint16(C::GetGain), &PdZep_v2::receiveGain);
    m_decode.insert(quint16(C::GetGainParameters), &PdZep_v2::receiveGainParameters);
    m_decode.insert(quint16(C::GetExtendedMuxer), &PdZep_v2::receiveExtendedMuxer);
    m_decode.insert(quint16(C::GetAdcConfig), &PdZep_v2::receiveAdcConfig);
    m_decode.insert(quint16(C::GetDigitalChannelParams), &PdZep_v2::receiveDigitalChannelParams);
    m_decode.insert(quint16(C::GetAdcStatisticsParams), &PdZep_v2::receiveAdcStatisticsParams);
    m_decode.insert(quint16(C::GetDeviceParameter), &PdZep_v2::receiveDeviceParameter);
    m_decode.insert(quint16(C::GetFanControlParams), &PdZep_v2::receiveFanControlParams);

    m_ackTable.insert(0, 0);
    for (quint16 code = 1; code <= 7; ++code)
        m_ackTable.insert(code, -1);

    connect(this, &PdZep_v2::protocolVersion, this, &PdZep_v2::applyProtocolSpecifics);
    connect(this, &PdZep_v2::protocolVersion, m_translator,
            &ZepCommandTranslator_v2::applyProtocolVersionSpecifics);
}

QByteArray PdZep_v2::compose(int parameterId, bool set, bool* ok)
{
    bool commandOk = false;
    bool indexOk = false;
    const quint16 command = m_translator->command(parameterId, set, &commandOk);
    const quint8 index = m_translator->commandIndex(parameterId, set, &indexOk);
    const Builder builder = m_compose.value(command, nullptr);
    bool builderOk = false;
    QByteArray payload;
    if (commandOk && indexOk && builder)
        payload = (this->*builder)(command, index, builderOk);
    if (ok)
        *ok = builderOk;
    return builderOk ? payload : QByteArray();
}

quint16 PdZep_v2::setCommand(int parameterId, bool* ok) const
{
    return m_translator->command(parameterId, true, ok);
}

quint16 PdZep_v2::getCommand(int parameterId, bool* ok) const
{
    return m_translator->command(parameterId, false, ok);
}

bool PdZep_v2::hasCommand(int parameterId, bool set) const
{
    bool ok = false;
    m_translator->command(parameterId, set, &ok);
    return ok;
}

QHash<int, int> PdZep_v2::parametersBySubIndex(quint16 command, quint8 index) const
{
    QHash<int, int> bySub;
    for (int id : m_translator->parameters(command, index))
        bySub.insert(m_translator->subIndex(id), id);
    return bySub;
}

QList<QVariant> PdZep_v2::newValues(quint16 command, quint8 index, int expectedCount) const
{
    const QHash<int, int> bySub = parametersBySubIndex(command, index);
    if (bySub.size() != expectedCount) {
        qxtLog->debug(QVariantList{Tag, Q_FUNC_INFO, "invalid parameter count", "command",
                                   hex(command), "channel id", index, "expected params",
                                   expectedCount, "params", bySub.size()});
        return {};
    }
    QList<QVariant> values;
    for (int sub = 0; sub < bySub.size(); ++sub) {
        const int id = bySub.value(sub, 0);
        QVariant value = m_store ? m_store->newValue(id) : QVariant();
        if (!value.isValid() && m_store)
            value = m_store->value(id);
        if (!value.isValid()) {
            qxtLog->debug(Tag, Q_FUNC_INFO, "invalid parameter value for", "command", hex(command),
                          "channel id", index, "parameter", CorvaneWrapper_v2::parameterName(id));
            return {};
        }
        values.append(value);
    }
    return values;
}

void PdZep_v2::applyProtocolSpecifics(quint32 version)
{
    if (version < 2)
        qxtLog->warning(Tag, Q_FUNC_INFO, "invalid protocol version", version);
}

QList<quint16> PdZep_v2::knownCommands() const
{
    return m_translator->knownCommands().values();
}

int PdZep_v2::ackStatus(quint16 ackCode) const
{
    return m_ackTable.value(ackCode, 0);
}

QList<int> PdZep_v2::blockRepresentatives(const QList<int>& ids, bool set) const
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
        const QPair<quint16, quint8> key(command, index);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        representatives.append(id);
    }
    return representatives;
}

void PdZep_v2::sortByCommand(QList<int>& ids) const
{
    auto key = [this](int id) {
        return (quint32(m_translator->command(id, true)) << 8) |
               m_translator->commandIndex(id, true);
    };
    for (int end = ids.size() - 1; end > 0; --end) {
        bool swapped = false;
        for (int i = 0; i < end; ++i) {
            if (key(ids.at(i)) > key(ids.at(i + 1))) {
                ids.swapItemsAt(i, i + 1);
                swapped = true;
            }
        }
        if (!swapped)
            break;
    }
}

QList<int> PdZep_v2::sameBlockParameters(int parameterId, bool set, const QList<int>& ids) const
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

// --- composing ---

QByteArray PdZep_v2::composeMeasurementTimings(quint16 command, quint8 index, bool& ok)
{
    ok = false;
    const quint32 version = m_protocolVersion.load();
    if (version < 2) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "protocol version", version, "not supported");
        return {};
    }
    const QList<QVariant> v = newValues(command, index, 5);
    if (v.isEmpty())
        return {};
    QByteArray payload(40, '\0');
    payload[0] = char(index);
    put<quint32>(payload, 4, v.at(2).toUInt());
    put<quint64>(payload, 8, v.at(0).toULongLong());
    put<qint64>(payload, 16, v.at(3).toLongLong());
    put<quint64>(payload, 24, v.at(4).toULongLong());
    put<quint64>(payload, 32, v.at(1).toULongLong());
    ok = true;
    return payload;
}

QByteArray PdZep_v2::composeTriggerParameters(quint16 command, quint8 index, bool& ok)
{
    ok = false;
    const QList<QVariant> v = newValues(command, index, 4);
    if (v.isEmpty())
        return {};
    const QVariantList list = v.at(3).toList();
    const int n = list.size();
    if (n >= 256) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "too many trigger parameters trigger", "id", index,
                      "param count", n);
        return {};
    }
    QByteArray payload(16 + 4 * n, '\0');
    payload[0] = char(index);
    payload[1] = char(n);
    put<quint32>(payload, 4, v.at(0).toUInt());
    putFloat(payload, 8, float(v.at(1).toDouble()));
    put<quint32>(payload, 12, v.at(2).toUInt());
    for (int i = 0; i < n; ++i)
        put<qint32>(payload, 16 + 4 * i, list.at(i).toInt());
    ok = true;
    return payload;
}

QByteArray PdZep_v2::composeFilterParameters(quint16 command, quint8 index, bool& ok)
{
    ok = false;
    const QList<QVariant> v = newValues(command, index, 1);
    if (v.isEmpty())
        return {};
    const QVariantList list = v.at(0).toList();
    const int n = list.size();
    if (n >= 256) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "too many filter parameters", "id", index, "param count",
                      n);
        return {};
    }
    QByteArray payload(4 + 4 * n, '\0');
    payload[0] = char(index);
    payload[1] = char(n);
    for (int i = 0; i < n; ++i)
        putFloat(payload, 4 + 4 * i, float(list.at(i).toDouble()));
    ok = true;
    return payload;
}

QByteArray PdZep_v2::composeGating(quint16 command, quint8 index, bool& ok)
{
    ok = false;
    // Digital and overflow gating carry only their activation.
    const int count = (index == 2 || index == 3) ? 3 : 1;
    const QList<QVariant> v = newValues(command, index, count);
    if (v.isEmpty())
        return {};
    QByteArray payload(12, '\0');
    payload[0] = char(index);
    payload[1] = char(v.at(0).toUInt());
    if (v.size() >= 2)
        putFloat(payload, 4, float(v.at(1).toDouble()));
    if (v.size() >= 3)
        put<quint32>(payload, 8, v.at(2).toUInt());
    ok = true;
    return payload;
}

QByteArray PdZep_v2::composeGain(quint16 command, quint8 index, bool& ok)
{
    ok = false;
    const QList<QVariant> v = newValues(command, index, 1);
    if (v.isEmpty())
        return {};
    QByteArray payload(8, '\0');
    payload[0] = char(index);
    putFloat(payload, 4, float(v.at(0).toDouble()));
    ok = true;
    return payload;
}

QByteArray PdZep_v2::composeExtendedMuxer(quint16 command, quint8 index, bool& ok)
{
    ok = false;
    const QList<QVariant> v = newValues(command, index, 4);
    if (v.isEmpty())
        return {};
    QByteArray payload(4, '\0');
    for (int i = 0; i < 4; ++i)
        payload[i] = char(v.at(i).toUInt());
    ok = true;
    return payload;
}

QByteArray PdZep_v2::composeAdcConfig(quint16 command, quint8 index, bool& ok)
{
    ok = false;
    const QList<QVariant> v = newValues(command, index, 1);
    if (v.isEmpty())
        return {};
    QByteArray payload(2, '\0');
    payload[0] = char(index);
    payload[1] = char(v.at(0).toBool() ? 1 : 0);
    ok = true;
    return payload;
}

QByteArray PdZep_v2::composeDigitalChannelParams(quint16 command, quint8 index, bool& ok)
{
    ok = false;
    const QList<QVariant> v = newValues(command, index, 4);
    if (v.isEmpty())
        return {};
    QByteArray payload(9, '\0');
    payload[0] = char(index);
    payload[2] = char(v.at(0).toUInt());
    payload[3] = char(v.at(1).toUInt());
    payload[4] = char(v.at(2).toUInt());
    put<quint32>(payload, 5, v.at(3).toUInt());
    ok = true;
    return payload;
}

QByteArray PdZep_v2::composeDeviceParameter(quint16 command, quint8 index, bool& ok)
{
    ok = false;
    const QList<QVariant> v = newValues(command, index, 1);
    if (v.isEmpty())
        return {};
    // The value goes out as the device reported it.
    QByteArray payload(1, char(index));
    payload += v.at(0).toByteArray();
    qxtLog->debug(Tag, Q_FUNC_INFO, QString::fromLatin1(payload.toHex(' ')));
    ok = true;
    return payload;
}

QByteArray PdZep_v2::composeFanControlParams(quint16 command, quint8 index, bool& ok)
{
    ok = false;
    const QList<QVariant> v = newValues(command, index, 5);
    if (v.isEmpty())
        return {};
    QByteArray payload(20, '\0');
    for (int i = 0; i < 5; ++i)
        putFloat(payload, 4 * i, float(v.at(i).toDouble()));
    ok = true;
    return payload;
}

QByteArray PdZep_v2::composeIndexRequest(quint16, quint8 index, bool& ok)
{
    ok = true;
    return QByteArray(1, char(index));
}

QByteArray PdZep_v2::composeEmptyRequest(quint16, quint8, bool& ok)
{
    ok = true;
    return QByteArray();
}

// --- decoding ---

PdZep_v2::Pairs PdZep_v2::parameterData(quint16 command, const QByteArray& payload)
{
    const Decoder decoder = m_decode.value(command, nullptr);
    if (!decoder) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "no data processing function for", "command", command,
                      "data", QString::fromLatin1(payload.toHex()));
        return {};
    }
    return (this->*decoder)(command, payload);
}

QList<int> PdZep_v2::parametersOfPacket(quint16 command, const QByteArray& payload) const
{
    const quint8 index = payload.isEmpty() ? 0 : byteAt(payload, 0);
    QList<int> ids = m_translator->parameters(command, index);
    if (ids.isEmpty())
        ids = m_translator->parameters(command, 0);
    return ids;
}

bool PdZep_v2::checkBlock(quint16 command, const QByteArray& payload, const BlockCheck& check,
                          quint8& index, QHash<int, int>& bySub) const
{
    if (payload.size() < check.minimumLength) {
        qxtLog->debug(Tag, check.signature, "invalid data length ", payload.size());
        return false;
    }
    index = check.indexed ? byteAt(payload, 0) : quint8(0);
    bySub = parametersBySubIndex(command, index);
    if (bySub.size() == check.expected || bySub.size() == check.alternative)
        return true;
    if (check.mappingWithIndex)
        qxtLog->debug(Tag, check.signature, check.mappingText, index);
    else
        qxtLog->debug(Tag, check.signature, check.mappingText);
    return false;
}

PdZep_v2::Pairs PdZep_v2::receiveIdentify(quint16 command, const QByteArray& payload)
{
    const BlockCheck check{Q_FUNC_INFO, 54, false, 9, 9, "invalid identify mapping", false};
    quint8 index = 0;
    QHash<int, int> bySub;
    if (!checkBlock(command, payload, check, index, bySub))
        return {};
    // The descriptor ends at its first NUL or at the end of its 32 bytes.
    const char* descriptor = payload.constData() + 16;
    const void* nul = std::memchr(descriptor, 0, 32);
    const int descriptorLength = nul ? int(static_cast<const char*>(nul) - descriptor) : 32;
    const quint32 version = byteAt(payload, 53);
    Pairs pairs;
    pairs.append({bySub.value(0), QVariant::fromValue(get<quint64>(payload, 0))});
    pairs.append({bySub.value(1), QVariant::fromValue(get<quint64>(payload, 8))});
    pairs.append({bySub.value(2), QString::fromLatin1(descriptor, descriptorLength)});
    pairs.append({bySub.value(3), uint(byteAt(payload, 48))});
    pairs.append({bySub.value(4), uint(byteAt(payload, 49))});
    pairs.append({bySub.value(5), uint(byteAt(payload, 51))});
    pairs.append({bySub.value(6), uint(byteAt(payload, 52))});
    pairs.append({bySub.value(7), uint(version)});
    pairs.append({bySub.value(8), uint(byteAt(payload, 50))});
    m_protocolVersion.store(version);
    emit protocolVersion(version);
    qxtLog->debug(Tag, Q_FUNC_INFO, "set protocol version", version);
    return pairs;
}

PdZep_v2::Pairs PdZep_v2::receiveMeasurementState(quint16, const QByteArray& payload)
{
    if (payload.size() < 2) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "invalid data length");
        return {};
    }
    const int n = byteAt(payload, 1);
    if (payload.size() != n + 2)
        return {};
    static const int channelIds[] = {1011, 1012, 1013, 1014, 1015};
    Pairs pairs;
    pairs.append({1010, uint(byteAt(payload, 0))});
    for (int i = 0; i < n; ++i) {
        const st_ChannelMeasState state{byteAt(payload, 2 + i)};
        if (state.channel() < 5)
            pairs.append({channelIds[state.channel()], QVariant::fromValue(state)});
    }
    return pairs;
}

PdZep_v2::Pairs PdZep_v2::receiveMeasurementTimings(quint16 command, const QByteArray& payload)
{
    const quint32 version = m_protocolVersion.load();
    if (version < 2) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "protocol version", version, "not supported");
        return {};
    }
    if (payload.size() < 40) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "invalid data length");
        return {};
    }
    const BlockCheck check{Q_FUNC_INFO, 40, true, 5, 5, "invalid channel id", true};
    quint8 index = 0;
    QHash<int, int> bySub;
    if (!checkBlock(command, payload, check, index, bySub))
        return {};
    Pairs pairs;
    pairs.append({bySub.value(0), QVariant::fromValue(get<quint64>(payload, 8))});
    pairs.append({bySub.value(1), QVariant::fromValue(get<quint64>(payload, 32))});
    pairs.append({bySub.value(2), uint(get<quint32>(payload, 4))});
    pairs.append({bySub.value(3), QVariant::fromValue(get<qint64>(payload, 16))});
    pairs.append({bySub.value(4), QVariant::fromValue(get<quint64>(payload, 24))});
    return pairs;
}

PdZep_v2::Pairs PdZep_v2::receiveTriggerParameters(quint16 command, const QByteArray& payload)
{
    const BlockCheck check{Q_FUNC_INFO, 16, true, 4, 4, "invalid channel id", true};
    quint8 index = 0;
    QHash<int, int> bySub;
    if (!checkBlock(command, payload, check, index, bySub))
        return {};
    const int n = byteAt(payload, 1);
    if (payload.size() < 16 + 4 * n) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "invalid data length ", payload.size());
        return {};
    }
    QVariantList values;
    for (int i = 0; i < n; ++i)
        values.append(uint(get<quint32>(payload, 16 + 4 * i)));
    Pairs pairs;
    pairs.append({bySub.value(0), uint(get<quint32>(payload, 4))});
    pairs.append({bySub.value(2), uint(get<quint32>(payload, 12))});
    pairs.append({bySub.value(1), double(getFloat(payload, 8))});
    pairs.append({bySub.value(3), values});
    return pairs;
}

PdZep_v2::Pairs PdZep_v2::receiveFilterParameters(quint16 command, const QByteArray& payload)
{
    const BlockCheck check{Q_FUNC_INFO, 4, true, 1, 1, "invalid filter id", true};
    quint8 index = 0;
    QHash<int, int> bySub;
    if (!checkBlock(command, payload, check, index, bySub))
        return {};
    const int n = byteAt(payload, 1);
    if (payload.size() < 4 + 4 * n) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "invalid data length ", payload.size());
        return {};
    }
    QVariantList coefficients;
    for (int i = 0; i < n; ++i)
        coefficients.append(getFloat(payload, 4 + 4 * i));
    return {{bySub.value(0), coefficients}};
}

PdZep_v2::Pairs PdZep_v2::receiveGating(quint16 command, const QByteArray& payload)
{
    const BlockCheck check{Q_FUNC_INFO, 12, true, 1, 3, "invalid gating id", true};
    quint8 index = 0;
    QHash<int, int> bySub;
    if (!checkBlock(command, payload, check, index, bySub))
        return {};
    Pairs pairs;
    pairs.append({bySub.value(0), QVariant::fromValue(uchar(byteAt(payload, 1)))});
    if (bySub.size() == 3) {
        pairs.append({bySub.value(2), uint(get<quint32>(payload, 8))});
        pairs.append({bySub.value(1), double(getFloat(payload, 4))});
    }
    return pairs;
}

PdZep_v2::Pairs PdZep_v2::receiveGain(quint16 command, const QByteArray& payload)
{
    if (payload.size() < 8) {
        qxtLog->debug(Tag, "invalid data length ", payload.size());
        return {};
    }
    const BlockCheck check{Q_FUNC_INFO, 8, true, 1, 1, "invalid gain id", true};
    quint8 index = 0;
    QHash<int, int> bySub;
    if (!checkBlock(command, payload, check, index, bySub))
        return {};
    return {{bySub.value(0), getFloat(payload, 4)}};
}

PdZep_v2::Pairs PdZep_v2::receiveGainParameters(quint16 command, const QByteArray& payload)
{
    if (payload.size() < 4) {
        qxtLog->debug(Tag, "invalid data length ", payload.size());
        return {};
    }
    const BlockCheck check{Q_FUNC_INFO, 4, true, 1, 1, "invalid gain id", true};
    quint8 index = 0;
    QHash<int, int> bySub;
    if (!checkBlock(command, payload, check, index, bySub))
        return {};
    const quint8 encoding = byteAt(payload, 1);
    auto invalid = [&] {
        qxtLog->debug(Tag, Q_FUNC_INFO, "invalid data length for gain id", index, encoding,
                      "length", payload.size());
    };
    QVariantList levels;
    if (encoding != 0) {
        if (payload.size() < 16) {
            invalid();
            return {};
        }
        const float start = getFloat(payload, 4);
        const float end = getFloat(payload, 8);
        const float step = getFloat(payload, 12);
        // A step of 0, a non-finite field or a count beyond the bound would divide by zero,
        // round an infinity or allocate without end.
        const double steps = (double(end) - double(start)) / double(step);
        if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(step) || step == 0.0f ||
            !std::isfinite(steps) || steps >= MaximumGainLevels + 0.5) {
            invalid();
            return {};
        }
        // Halves round upwards; a count of 0 or less leaves only the end.
        const int count = steps < 0.5 ? 0 : qRound(steps);
        for (int i = 0; i < count; ++i)
            levels.append(start + float(i) * step);
        levels.append(end);
    } else {
        if (payload.size() < 8) {
            invalid();
            return {};
        }
        const quint64 n = get<quint32>(payload, 4);
        const quint64 needed = 8 + 4 * n;
        if (n > 0 && n <= quint64(MaximumGainLevels) && needed <= quint64(payload.size())) {
            for (quint64 i = 0; i < n; ++i) {
                const float level = getFloat(payload, int(8 + 4 * i));
                // No non-finite level may later go to the device as a gain.
                if (!std::isfinite(level)) {
                    invalid();
                    levels.clear();
                    break;
                }
                levels.append(level);
            }
        } else if (n > quint64(MaximumGainLevels)) {
            invalid();
        }
    }
    return {{bySub.value(0), levels}};
}

PdZep_v2::Pairs PdZep_v2::receiveExtendedMuxer(quint16 command, const QByteArray& payload)
{
    const BlockCheck check{Q_FUNC_INFO, 4, false, 4, 4, "invalid muxer mapping", false};
    quint8 index = 0;
    QHash<int, int> bySub;
    if (!checkBlock(command, payload, check, index, bySub))
        return {};
    Pairs pairs;
    for (int sub = 0; sub < 4; ++sub)
        pairs.append({bySub.value(sub), uint(byteAt(payload, sub))});
    return pairs;
}

PdZep_v2::Pairs PdZep_v2::receiveAdcConfig(quint16 command, const QByteArray& payload)
{
    const BlockCheck check{Q_FUNC_INFO, 2, true, 1, 1, "invalid parameter mapping", false};
    quint8 index = 0;
    QHash<int, int> bySub;
    if (!checkBlock(command, payload, check, index, bySub))
        return {};
    return {{bySub.value(0), byteAt(payload, 1) != 0}};
}

PdZep_v2::Pairs PdZep_v2::receiveDigitalChannelParams(quint16 command, const QByteArray& payload)
{
    const BlockCheck check{Q_FUNC_INFO, 9, true, 4, 4, "invalid parameter mapping", false};
    quint8 index = 0;
    QHash<int, int> bySub;
    if (!checkBlock(command, payload, check, index, bySub))
        return {};
    Pairs pairs;
    for (int sub = 0; sub < 3; ++sub)
        pairs.append({bySub.value(sub), uint(byteAt(payload, 2 + sub))});
    pairs.append({bySub.value(3), uint(get<quint32>(payload, 5))});
    return pairs;
}

PdZep_v2::Pairs PdZep_v2::receiveAdcStatisticsParams(quint16 command, const QByteArray& payload)
{
    const BlockCheck check{Q_FUNC_INFO, 20, false, 4, 4, "invalid parameter mapping", false};
    quint8 index = 0;
    QHash<int, int> bySub;
    if (!checkBlock(command, payload, check, index, bySub))
        return {};
    Pairs pairs;
    for (int sub = 0; sub < 4; ++sub)
        pairs.append({bySub.value(sub), getFloat(payload, 4 + 4 * sub)});
    return pairs;
}

PdZep_v2::Pairs PdZep_v2::receiveDeviceParameter(quint16 command, const QByteArray& payload)
{
    const BlockCheck check{Q_FUNC_INFO, 1, true, 1, 1, "invalid parameter mapping", false};
    quint8 index = 0;
    QHash<int, int> bySub;
    if (!checkBlock(command, payload, check, index, bySub))
        return {};
    return {{bySub.value(0), payload.mid(1)}};
}

PdZep_v2::Pairs PdZep_v2::receiveFanControlParams(quint16 command, const QByteArray& payload)
{
    const BlockCheck check{Q_FUNC_INFO, 20, false, 5, 5, "invalid parameter mapping", false};
    quint8 index = 0;
    QHash<int, int> bySub;
    if (!checkBlock(command, payload, check, index, bySub))
        return {};
    Pairs pairs;
    for (int sub = 0; sub < 5; ++sub)
        pairs.append({bySub.value(sub), getFloat(payload, 4 * sub)});
    return pairs;
}
