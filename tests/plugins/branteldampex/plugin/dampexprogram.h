#pragma once

// The damped-AC source through the program: the PD peer, the controller peer behind the LON
// interface peer and the program's measurement with both devices, the source bound to its
// controller; and what the controller peer recorded of the program's packets.

#include "../../corvane2/devicepeer.h"
#include "livemeasurementfixture.h"

#include "../lonsocketprobe.h"

#include "common/lon/lonsocket.h"
#include "devices/interface/abstractdevice.h"
#include "devices/manageddevice.h"

#include <QJsonObject>
#include <QtTest>

namespace DampexProgram {

constexpr int Timeout = 30000;
const QUuid corvaneUuid(QStringLiteral("462018FC-392C-4619-B9CE-D63DA9DC1625"));
const QUuid dampexUuid(QStringLiteral("4CBA0660-3C8A-11E3-AA6E-0800200C9A66"));
const ManagedDeviceUuid pdUuid(QUuid("{11111111-1111-4111-8111-111111111111}"));
const ManagedDeviceUuid hvUuid(QUuid("{33333333-3333-4333-8333-333333333333}"));
// The PC's event codes the tests look for.
constexpr int SwHvOff = 16;
constexpr int HvConfigReady = 17;
constexpr int Dac = 18;

inline QList<QJsonObject> recordsOf(const PeerProcess& peer, const QString& kind)
{
    QList<QJsonObject> result;
    for (const QJsonObject& record : peer.records()) {
        if (record.value(QStringLiteral("kind")).toString() == kind)
            result.append(record);
    }
    return result;
}

inline int pcCount(const PeerProcess& peer, int code)
{
    int count = 0;
    for (const QJsonObject& record : recordsOf(peer, QStringLiteral("pc-packet")))
        count += record.value(QStringLiteral("code")).toInt() == code;
    return count;
}

// The index of the first record of the PC packet, and of the first disconnection after it.
inline QPair<int, int> hvOffAndClose(const PeerProcess& peer, int from)
{
    const QList<QJsonObject> records = peer.records();
    int hvOff = -1;
    int closed = -1;
    for (int i = from; i < records.size(); ++i) {
        const QString kind = records.at(i).value(QStringLiteral("kind")).toString();
        if (kind == QLatin1String("pc-packet") && hvOff < 0 &&
            records.at(i).value(QStringLiteral("code")).toInt() == SwHvOff)
            hvOff = i;
        if (kind == QLatin1String("disconnected") && closed < 0)
            closed = i;
    }
    return {hvOff, closed};
}

// The places, from the place on, where the interface took an event packet of the PC with the
// code: every NV update of the PC's event NV (0x12/0x11) the interface received, whether or not
// it could hand it on to the controller (a silent interface takes updates and delivers none).
inline QList<int> eventsWritten(const PeerProcess& peer, int code, int from = 0)
{
    QList<int> places;
    const QList<QJsonObject> records = peer.records();
    for (int i = from; i < records.size(); ++i) {
        const QJsonObject& record = records.at(i);
        if (record.value(QStringLiteral("kind")).toString() != QLatin1String("message") ||
            record.value(QStringLiteral("selector")).toInt() != 0x1211 ||
            record.value(QStringLiteral("poll")).toBool())
            continue;
        // The data: two selector bytes, then the 20-byte packet, whose byte 4 is the code.
        const QByteArray data =
            QByteArray::fromHex(record.value(QStringLiteral("data")).toString().toLatin1());
        if (data.size() >= 7 && uchar(data.at(6)) == code)
            places.append(i);
    }
    return places;
}

// The place of the first record of the kind from the place on; -1 for none.
inline int firstOf(const PeerProcess& peer, const QString& kind, int from = 0)
{
    const QList<QJsonObject> records = peer.records();
    for (int i = from; i < records.size(); ++i) {
        if (records.at(i).value(QStringLiteral("kind")).toString() == kind)
            return i;
    }
    return -1;
}

// The PD peer, the controller peer and the program's measurement with both devices, the source
// bound to its controller.
struct Program
{
    explicit Program(const QJsonObject& controllerOptions = {})
        : pdPeer(QJsonObject{{"identify", supportedIdentity()}}, 120)
        , source(
              QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/branteldampex/branteldampex_peer.py"),
              QJsonObject{{QStringLiteral("framing"), QStringLiteral("rni")},
                          {QStringLiteral("controller"), controllerOptions}},
              120)
        , live(corvaneUuid, pdUuid)
    {}

    bool open(const QUuid& cableId)
    {
        if (!pdPeer.start() || !source.start())
            return false;
        live.extraDevices.append(
            {dampexUuid,
             hvUuid,
             QStringLiteral("HV"),
             {{QStringLiteral("LonModule"), 3},
              {QStringLiteral("LonNetworkAddress"), QStringLiteral("127.0.0.1")}}});
        if (!live.open(pdPeer.address(), cableId, Timeout))
            return false;
        hv = live.devices.managedDevice(hvUuid);
        if (!hv)
            return false;
        hv->setOnlineInterval(1000);
        // The source's LON socket, made in the controller's thread, goes to the peer's port.
        QObject* controller = nullptr;
        QMetaObject::invokeMethod(hv->deviceObject(), "controller", Qt::DirectConnection,
                                  Q_RETURN_ARG(QObject*, controller));
        if (!controller || !QTest::qWaitFor(
                               [&] {
                                   return LonSocketProbe::setPortInOwnerThread(
                                              *controller, source.port()) != nullptr;
                               },
                               Timeout))
            return false;
        if (!QTest::qWaitFor([&] { return hv->testState(ManagedDevice::Opened); }, 2 * Timeout))
            return false;
        live.manager.setOperationMode(OperationModeDacNeg);
        return QTest::qWaitFor(
            [&] { return hv->parameterValue(1000).toInt() == OperationModeDacNeg; }, Timeout);
    }

    DevicePeer pdPeer;
    PeerProcess source;
    LiveMeasurementFixture live;
    ManagedDevice* hv = nullptr;
};

} // namespace DampexProgram
