#pragma once

// A TestHvSource in the test's thread, its protocol handler in a thread of its own, and the
// generic HV source peer it connects to.

#include "hvhandlerharness.h"
#include "peerprocess.h"
#include "testhvprotocolhandler.h"
#include "testhvsource.h"

#include <QCoreApplication>

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// One mode of the peer's parameters report: operation mode, device mode name, HV source type,
// voltage range (V) and time range ("hh:mm:ss", empty for none).
inline QJsonObject peerMode(int operationMode, const QString& deviceModeName, int hvSourceType,
                            double minimumVoltage, double maximumVoltage,
                            const QString& shortest = QString(), const QString& longest = QString())
{
    const auto time = [](const QString& text) {
        return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
    };
    return QJsonObject{{"mode", QJsonObject{{"operationMode", operationMode},
                                            {"deviceModeName", deviceModeName},
                                            {"hvSourceType", hvSourceType}}},
                       {"voltageRange", QJsonArray{minimumVoltage, maximumVoltage}},
                       {"currentRange", QJsonArray{0.0, 0.05}},
                       {"frequencyRange", QJsonArray{0.1, 0.1}},
                       {"timeRange", QJsonArray{time(shortest), time(longest)}}};
}

// A scenario whose parameters report offers these modes, the first as the current one.
inline QJsonObject scenarioWithModes(const QList<QJsonObject>& modes, QJsonObject scenario = {})
{
    QJsonArray list;
    for (const QJsonObject& mode : modes)
        list.append(mode);
    scenario.insert("parameters", QJsonObject{{"version", "HV peer 1.0"},
                                              {"currentMode", modes.value(0).value("mode")},
                                              {"modes", list}});
    return scenario;
}

class SourceFixture
{
public:
    static constexpr int Timeout = 15000;
    // An inspect request no handler acts on, used as a marker.
    static constexpr int SettleRequest = 99;

    explicit SourceFixture(const QJsonObject& scenario = {}, int openDelay = 7500,
                           const AbstractHvDeviceProtocolHandler::ProtocolTimings& timings = {})
        : peer(QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/hvsource/hvsource_peer.py"),
               scenario, 120)
        , m_openDelay(openDelay)
        , m_timings(timings)
    {}

    // Starts the peer and makes and initialises the source, set up for the peer; without
    // initialize the caller does both (a managed device initialises its device itself).
    bool start(bool initialize = true)
    {
        if (!peer.start())
            return false;
        owned = std::make_unique<TestHvSource>(m_openDelay, m_timings);
        source = owned.get();
        if (initialize) {
            source->initialize();
            configure();
        }
        return true;
    }

    void configure(const QString& serial = QStringLiteral("HV-7"))
    {
        source->setSettings({{QStringLiteral("ConnectionString"), peer.address()},
                             {QStringLiteral("SerialNumber"), serial}});
    }

    // What a start needs besides the mode: a set voltage, the maximal voltage unset (the
    // mode's), no test length.
    void prepareStart(double volts)
    {
        source->setParameterValue(HvSourcesBase::ParamNominalVoltageSet, volts);
        source->setParameterValue(HvSourcesBase::ParamMaximalNominalTestVoltage, 0.0);
        source->setParameterValue(HvSourcesBase::ParamTestDuration,
                                  QVariant::fromValue(TestDuration()));
    }

    // Opens and waits, bounded, for opened and for the source's modes.
    bool open()
    {
        QSignalSpy opened(source, &AbstractDevice::opened);
        source->open();
        return (!opened.isEmpty() || opened.wait(Timeout)) &&
               QTest::qWaitFor([this] { return !source->modes().isEmpty(); }, Timeout);
    }

    // The source's mode of that operation mode; an invalid one when it offers none.
    OperationModeInfo modeInfo(OperationMode mode) const
    {
        for (const OperationModeInfo& info : source->modes()) {
            if (info.operationMode() == mode)
                return info;
        }
        return OperationModeInfo();
    }

    // Selects the source's mode of that operation mode.
    bool select(OperationMode mode)
    {
        const OperationModeInfo info = modeInfo(mode);
        return info.isValid() && source->setParameterValue(HvSourcesBase::ParamOperationModeInfo,
                                                           QVariant::fromValue(info)) == 0;
    }

    QList<QJsonObject> requests(const QString& op = QString()) const
    {
        return peerRequests(peer, op);
    }

    bool waitForRequest(const QString& op, int count = 1)
    {
        return QTest::qWaitFor([&] { return requests(op).size() >= count; }, Timeout);
    }

    // Everything the handler signalled before now has reached the source: a request queued to
    // the handler behind them is seen done, and the signals posted before it are delivered.
    bool settle()
    {
        TestHvProtocolHandler* handler = source ? source->handler() : nullptr;
        if (!handler)
            return false;
        const QString mark = QStringLiteral("onInspectRequestIntern(%1)").arg(SettleRequest);
        const int before = handler->calls(mark).size();
        source->inspect(InspectRequest(SettleRequest), {});
        if (!QTest::qWaitFor([&] { return handler->calls(mark).size() > before; }, Timeout))
            return false;
        QCoreApplication::sendPostedEvents();
        return true;
    }

    PeerProcess peer;
    // The source and, unless handed on (to a managed device), its ownership.
    std::unique_ptr<TestHvSource> owned;
    TestHvSource* source = nullptr;

private:
    int m_openDelay;
    AbstractHvDeviceProtocolHandler::ProtocolTimings m_timings;
};
