#pragma once

// The pieces the damped-AC controller's tests share: its parameter store as the device
// registers it, packets built after the controller's protocol, and what the controller sends.

#include "branteldampex.h"

#include "common/parameterhandler.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QVariant>

namespace DampexTest {

// The device's parameter ids, 1000 to 1126, with the values the device starts with.
inline void addParameters(ParameterHandler& parameters)
{
    const QList<int> ids = {1000, 1011, 1012, 1013, 1014, 1015, 1016, 1017};
    for (int id : ids)
        parameters.add(id, QVariant());
    for (int id = 1100; id <= 1126; ++id)
        parameters.add(id, QVariant());
    parameters.update(1000, QVariant::fromValue(OperationModeDacNeg), 0);
    parameters.update(1101, 0.0f, 0);
    parameters.update(1102, 0.0f, 0);
    parameters.update(1103, 0.0f, 0);
    parameters.update(1105, 3600.0f, 0);
    parameters.update(1106, 1, 0);
    parameters.update(1120, 5000, 0);
    parameters.update(1121, 2, 0);
    parameters.update(1122, QStringLiteral("127.0.0.1"), 0);
    parameters.update(1126, QVariant::fromValue<uchar>(3), 0);
}

// An event packet of the controller: type, state, previous state, group, code, data bytes
// 5 to 14, and a number in byte 17.
inline QByteArray controllerPacket(int type, int state, int previous, int group, int code,
                                   const QByteArray& data = QByteArray(), int number = 1)
{
    QByteArray packet(20, '\0');
    packet[0] = char(type);
    packet[1] = char(state);
    packet[2] = char(previous);
    packet[3] = char(group);
    packet[4] = char(code);
    for (int i = 0; i < qMin(10, data.size()); ++i)
        packet[5 + i] = data.at(i);
    packet[17] = char(number);
    return packet;
}

// An alive packet of the controller in the given state.
inline QByteArray alivePacket(int value, int state, int variant = 3, bool fatal = false)
{
    QByteArray packet(13, '\0');
    packet[0] = char(value);
    packet[2] = 2;
    packet[3] = 7;
    packet[5] = char(variant);
    packet[6] = fatal ? 1 : 0;
    packet[7] = char(state);
    packet[10] = 11;
    return packet;
}

// Every packet the controller hands to the network, with its selector.
class SentPackets : public QObject
{
public:
    explicit SentPackets(BrantelDampex& controller)
    {
        connect(&controller, &BrantelDampex::networkDataDebug, this,
                [this](const LonSocketData& data, bool received) {
                    if (!received)
                        packets.append(
                            {int(data.selector().node()) << 8 | data.selector().nv(), data.data()});
                });
    }

    // The PC's event packets (selector 0x12/0x11).
    QList<QByteArray> events() const
    {
        QList<QByteArray> result;
        for (const auto& packet : packets) {
            if (packet.first == 0x1211)
                result.append(packet.second);
        }
        return result;
    }
    QList<int> eventCodes() const
    {
        QList<int> codes;
        for (const QByteArray& packet : events())
            codes.append(uchar(packet.at(4)));
        return codes;
    }

    QList<QPair<int, QByteArray>> packets;
};

} // namespace DampexTest
