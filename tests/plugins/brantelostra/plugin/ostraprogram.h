#pragma once

// The Ostra source through the program: the PD peer, the source peer behind the LON interface
// peer and the program's measurement with both devices, the source's link on the interface
// peer's port; and what the source peer recorded of the program's requests.

#include "../../branteldampex/lonsocketprobe.h"
#include "../../corvane2/devicepeer.h"
#include "livemeasurementfixture.h"

#include "devices/interface/abstractdevice.h"
#include "devices/manageddevice.h"

#include <QJsonObject>
#include <QtTest>

namespace OstraProgram {

constexpr int Timeout = 30000;
const QUuid corvaneUuid(QStringLiteral("462018FC-392C-4619-B9CE-D63DA9DC1625"));
const QUuid ostraUuid(QStringLiteral("C24B2735-97CA-4F5D-99AA-B74CF6C4879C"));
const ManagedDeviceUuid pdUuid(QUuid("{11111111-1111-4111-8111-111111111111}"));
const ManagedDeviceUuid hvUuid(QUuid("{44444444-4444-4444-8444-444444444444}"));
constexpr int XrPrep = 5;
constexpr int XrHvdis = 6;
constexpr int XrShot = 8;
constexpr int StSetpar = 5;

// The requests the source received, from the record's place on.
inline QList<int> requestsFrom(const PeerProcess& peer, int from = 0)
{
    QList<int> codes;
    const QList<QJsonObject> records = peer.records();
    for (int i = from; i < records.size(); ++i)
        if (records.at(i).value(QStringLiteral("nv")).toString() == QLatin1String("NVD_PDM_TO_VLF"))
            codes << records.at(i).value(QStringLiteral("xrnum")).toInt();
    return codes;
}

// The place of the first discharge request from the place on, and of the first end of the link
// after the place.
inline QPair<int, int> hvOffAndClose(const PeerProcess& peer, int from)
{
    const QList<QJsonObject> records = peer.records();
    int hvOff = -1;
    int closed = -1;
    for (int i = from; i < records.size(); ++i) {
        const QJsonObject& record = records.at(i);
        if (hvOff < 0 &&
            record.value(QStringLiteral("nv")).toString() == QLatin1String("NVD_PDM_TO_VLF") &&
            record.value(QStringLiteral("xrnum")).toInt() == XrHvdis)
            hvOff = i;
        if (closed < 0 && record.value(QStringLiteral("kind")).toString() == "disconnected")
            closed = i;
    }
    return {hvOff, closed};
}

inline int lastSourceState(const PeerProcess& peer)
{
    int state = -1;
    for (const QJsonObject& record : peer.records())
        if (record.value(QStringLiteral("kind")).toString() == QLatin1String("source-state"))
            state = record.value(QStringLiteral("state")).toInt();
    return state;
}

// The places, from the place on, where the interface took a request (NVD_PDM_TO_VLF, 0x16/0x41)
// of the code from the program: every NV update of the request NV it received, whether or not
// it could hand it on to the source (a silent interface takes updates and delivers none).
inline QList<int> requestsWritten(const PeerProcess& peer, int code, int from = 0)
{
    QList<int> places;
    const QList<QJsonObject> records = peer.records();
    for (int i = from; i < records.size(); ++i) {
        const QJsonObject& record = records.at(i);
        if (record.value(QStringLiteral("kind")).toString() != QLatin1String("message") ||
            record.value(QStringLiteral("selector")).toInt() != 0x1641 ||
            record.value(QStringLiteral("poll")).toBool())
            continue;
        // The data: two selector bytes, then the request: transaction, xrnum, ...
        const QByteArray data =
            QByteArray::fromHex(record.value(QStringLiteral("data")).toString().toLatin1());
        if (data.size() >= 4 && uchar(data.at(3)) == code)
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

// The PD peer, the source peer and the program's measurement with both devices, the source's
// link on the interface peer's port.
struct Program
{
    explicit Program(const QJsonObject& source = {})
        : pdPeer(QJsonObject{{"identify", supportedIdentity()}}, 120)
        , sourcePeer(
              QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/brantelostra/brantelostra_peer.py"),
              QJsonObject{{QStringLiteral("framing"), QStringLiteral("rni")},
                          {QStringLiteral("keepalive_ms"), 500},
                          {QStringLiteral("source"), source}},
              120)
        , live(corvaneUuid, pdUuid)
    {}

    bool open(const QUuid& cableId, int mode)
    {
        if (!pdPeer.start() || !sourcePeer.start())
            return false;
        live.extraDevices.append(
            {ostraUuid,
             hvUuid,
             QStringLiteral("HV"),
             {{QStringLiteral("LonConnectionString"), QStringLiteral("127.0.0.1")},
              {QStringLiteral("LonInterface"), 3}}});
        if (!live.open(pdPeer.address(), cableId, Timeout))
            return false;
        hv = live.devices.managedDevice(hvUuid);
        if (!hv)
            return false;
        hv->setOnlineInterval(1000);
        // The handler's LON socket, made in the device's worker thread at the first open, goes
        // to the peer's port, set in that thread; the device is opened again until it connects.
        QObject* handler = nullptr;
        QMetaObject::invokeMethod(hv->deviceObject(), "protocolHandlerObject", Qt::DirectConnection,
                                  Q_RETURN_ARG(QObject*, handler));
        if (!handler || !QTest::qWaitFor(
                            [&] {
                                return LonSocketProbe::setPortInOwnerThread(
                                           *handler, sourcePeer.port()) != nullptr;
                            },
                            Timeout))
            return false;
        if (!QTest::qWaitFor([&] { return hv->testState(ManagedDevice::Opened); }, 2 * Timeout))
            return false;
        live.manager.setOperationMode(OperationMode(mode));
        return QTest::qWaitFor([&] { return hv->parameterValue(1000).toInt() == mode; }, Timeout);
    }

    DevicePeer pdPeer;
    PeerProcess sourcePeer;
    LiveMeasurementFixture live;
    ManagedDevice* hv = nullptr;
};

} // namespace OstraProgram
