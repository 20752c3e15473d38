#pragma once

// The damped-AC controller object against the controller peer behind the LON interface peer:
// the peer, the controller on the peer's port, and what each side recorded and reported.

#include "dampextestsupport.h"

#include "lonsocketprobe.h"
#include "peerprocess.h"

#include "common/lon/lonsocket.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

namespace DampexTest {

const QString ControllerPeerScript =
    QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/branteldampex/branteldampex_peer.py");

constexpr int ConnectTimeout = 60000;
constexpr int Timeout = 20000;

// The process-flow reports and notifications of a controller, in the order they came.
class Reports : public QObject
{
public:
    explicit Reports(BrantelDampex* controller)
    {
        QObject::connect(
            controller,
            qOverload<InfoProcessFlow, const QVariantHash&>(&BrantelDampex::signalProcessFlow),
            this, [this](InfoProcessFlow info, const QVariantHash& data) {
                flow.append(info);
                flowData.append(data);
                times.append(clock.elapsed());
            });
        QObject::connect(controller,
                         qOverload<StatusType, const QString&, int>(&BrantelDampex::notification),
                         this, [this](StatusType type, const QString& text, int) {
                             notices.append({int(type), text});
                         });
        clock.start();
    }

    int count(InfoProcessFlow info) const { return flow.count(info); }
    bool hasNotice(const QString& start) const
    {
        for (const auto& notice : notices) {
            if (notice.second.startsWith(start))
                return true;
        }
        return false;
    }
    int noticeLevel(const QString& start) const
    {
        for (const auto& notice : notices) {
            if (notice.second.startsWith(start))
                return notice.first;
        }
        return -1;
    }
    // The time (ms since the reports began) of the last report of the kind; -1 for none.
    qint64 lastTime(InfoProcessFlow info) const
    {
        for (int i = flow.size() - 1; i >= 0; --i) {
            if (flow.at(i) == info)
                return times.at(i);
        }
        return -1;
    }
    QVariantHash lastData(InfoProcessFlow info) const
    {
        for (int i = flow.size() - 1; i >= 0; --i) {
            if (flow.at(i) == info)
                return flowData.at(i);
        }
        return {};
    }

    QElapsedTimer clock;
    QList<InfoProcessFlow> flow;
    QList<QVariantHash> flowData;
    QList<qint64> times;
    QList<QPair<int, QString>> notices;
};

// The controller peer's records of one kind.
inline QList<QJsonObject> recordsOf(const PeerProcess& peer, const QString& kind)
{
    QList<QJsonObject> result;
    for (const QJsonObject& record : peer.records()) {
        if (record.value(QStringLiteral("kind")).toString() == kind)
            result.append(record);
    }
    return result;
}

// The PC packets the peer received, as their codes.
inline QList<int> pcCodes(const PeerProcess& peer)
{
    QList<int> codes;
    for (const QJsonObject& record : recordsOf(peer, QStringLiteral("pc-packet")))
        codes.append(record.value(QStringLiteral("code")).toInt());
    return codes;
}

inline QStringList layoutErrors(const PeerProcess& peer)
{
    QStringList errors;
    for (const QJsonObject& record : recordsOf(peer, QStringLiteral("error")))
        errors << record.value(QStringLiteral("error")).toString();
    return errors;
}

// The controller in this thread, connected to a controller peer of the scenario's options.
struct PeerLink
{
    explicit PeerLink(const QJsonObject& controllerOptions = {},
                      double lifetime = PeerProcess::DefaultLifetime)
        : peer(ControllerPeerScript,
               QJsonObject{{QStringLiteral("framing"), QStringLiteral("rni")},
                           {QStringLiteral("keepalive_ms"), 500},
                           {QStringLiteral("controller"), controllerOptions}},
               lifetime)
        , parameters(nullptr, QStringLiteral("[Dampex.data]:"))
    {
        addParameters(parameters);
        parameters.update(1121, 3, 0); // remote RNI, as the peer frames
        controller = std::make_unique<BrantelDampex>(&parameters);
        controller->onInitialize();
        reports = std::make_unique<Reports>(controller.get());
    }

    bool start()
    {
        if (!peer.start())
            return false;
        auto* socket = controller->findChild<LonSocket*>();
        if (!socket)
            return false;
        LonSocketProbe::setPort(*socket, peer.port());
        return true;
    }

    // Opens and waits until the controller reports connected (registers read).
    bool open()
    {
        if (!start())
            return false;
        controller->onOpen();
        return QTest::qWaitFor([this] { return reports->count(InfoConnected) > 0; },
                               ConnectTimeout);
    }

    PeerProcess peer;
    ParameterHandler parameters;
    std::unique_ptr<BrantelDampex> controller;
    std::unique_ptr<Reports> reports;
};

} // namespace DampexTest
