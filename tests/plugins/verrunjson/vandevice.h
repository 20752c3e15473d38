/*
 * Puts a real device and a scripted peer together and makes both sides readable: signals land in
 * spies, and what went over the wire is read from the peer's record. Van starts the peer first,
 * gives its address to the device and waits until the device is open. Test builds on it by
 * selecting a mode, waiting for the van's limits and then giving the set voltage, so tests begin
 * from a known state. The free functions build scenarios, search the record and let pending
 * reports arrive.
 */
#pragma once

// The test-van device object with its protocol thread, opened against the van peer, with spies
// on what it tells the program.

#include "vanpeerlink.h"
#include "verrunjson.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace VanDevice {

using namespace VanPeer;

// The device with a clock of its own, so that reopening within the open throttle's 7500 ms can
// be tested without waiting for it.
class Device : public VerrunJson
{
public:
    // Calling initialize() in this body, and not in a base constructor, means that m_clock exists
    // and currentDateTime() already resolves to the override below.
    explicit Device(bool initialized = true)
    {
        if (initialized)
            initialize();
    }
    void advanceClock(qint64 ms) { m_clock = m_clock.addMSecs(ms); }
    bool startable() const { return isOpenAndStartable(); }

protected:
    // Time stands still between calls of advanceClock(): two opens without it happen at the same
    // moment for the device.
    QDateTime currentDateTime() const override { return m_clock; }

private:
    QDateTime m_clock = QDateTime::currentDateTime();
};

// A negative status takes all notices. The signal carries its status as the first argument and its
// text as the second.
inline QStringList texts(const QSignalSpy& notices, int status = -1)
{
    QStringList result;
    for (const QList<QVariant>& call : notices) {
        if (status < 0 || int(call.at(0).value<StatusType>()) == status)
            result.append(call.at(1).toString());
    }
    return result;
}

// Sorting makes comparisons independent of the order in which modes are listed; duplicates stay
// in.
inline QList<int> modeValues(const QList<OperationModeInfo>& modes)
{
    QList<int> values;
    for (const OperationModeInfo& mode : modes)
        values.append(int(mode.operationMode()));
    std::sort(values.begin(), values.end());
    return values;
}

// The order of the members matters: the spies need the device, so it is built before them, and on
// destruction it goes while the peer still exists.
struct Van
{
    explicit Van(const QJsonObject& scenario = {}, bool raw = true)
        : peer(script(),
               [&] {
                   QJsonObject s = scenario;
                   // A transport named in the scenario wins over raw, but address() follows raw
                   // alone, so the two have to agree.
                   if (!s.contains(QStringLiteral("transport")))
                       s.insert(QStringLiteral("transport"),
                                raw ? QStringLiteral("raw") : QStringLiteral("framed"));
                   return s;
               }())
        , notices(&device, &AbstractDevice::notification)
        , openStates(&device, &AbstractDevice::openStateChanged)
        , samples(&device, &AbstractDevice::channelDataAvailable)
        , safety(&device, &VerrunJson::safetyCircuitEvent)
        , raw(raw)
    {}

    QString address() const { return (raw ? QStringLiteral("raw:") : QString()) + peer.address(); }

    bool start()
    {
        if (!peer.start())
            return false;
        device.setSettings({{QStringLiteral("ConnectionString"), address()},
                            {QStringLiteral("Language"), QStringLiteral("en")}});
        return true;
    }

    bool open()
    {
        if (!start())
            return false;
        device.open();
        // The wait is needed because open() does not finish the opening itself; state 2 is the one
        // taken as open.
        return waitFor([&] { return device.openState() == 2; });
    }

    bool control(const QString& line) { return peer.control(line); }

    PeerProcess peer;
    Device device;
    QSignalSpy notices;
    QSignalSpy openStates;
    QSignalSpy samples;
    QSignalSpy safety;
    bool raw;
};

inline OperationModeInfo mode(OperationMode value, const char* device)
{
    return OperationModeInfo(value, QLatin1String(device),
                             QLatin1String(device) == QLatin1String("Wavora") ? 5 : 2);
}

// Values in extra win for the two times: with measuring_ms at 0 it stays 0 and step_ms becomes 50.
// The state entry is replaced in any case.
inline QJsonObject scenario(const char* device, const char* van, const QJsonObject& extra = {})
{
    QJsonObject s = extra;
    s.insert(QStringLiteral("state"),
             QJsonObject{{QStringLiteral("HvDevice"), QLatin1String(device)},
                         {QStringLiteral("Mode"), QLatin1String(van)},
                         {QStringLiteral("State"), QStringLiteral("ReadyForStart")}});
    for (const char* key : {"step_ms", "measuring_ms"}) {
        if (!s.contains(QLatin1String(key)))
            s.insert(QLatin1String(key), 50);
    }
    return s;
}

// Documents the peer refused are left out, since documents() skips them.
inline int count(const PeerProcess& peer, const QString& command)
{
    int n = 0;
    for (const QJsonObject& doc : documents(peer))
        n += doc.contains(command) ? 1 : 0;
    return n;
}

// Without a match the result is an empty object, so a comparison fails cleanly and chained value()
// calls stay valid.
inline QJsonObject last(const PeerProcess& peer, const QString& command)
{
    QJsonObject found;
    for (const QJsonObject& doc : documents(peer)) {
        if (doc.contains(command))
            found = doc;
    }
    return found;
}

// A van device opened against the peer with one mode selected and its set voltage given.
struct Test
{
    Test(const QJsonObject& peerScenario, const OperationModeInfo& selected, bool raw = true)
        : van(peerScenario, raw)
        , started(&van.device, &AbstractDevice::started)
        , stopped(&van.device, &AbstractDevice::stopped)
        , ready(&van.device, &AbstractDevice::ready)
        , selected(selected)
    {}

    // False means that one of the steps ran out of time; the set voltage is then not given.
    bool open(double setVoltage)
    {
        if (!van.open())
            return false;
        van.device.setParameterValue(HvSourcesBase::ParamOperationModeInfo,
                                     QVariant::fromValue(selected));
        if (!waitFor([&] { return count(van.peer, QStringLiteral("set Mode")) > 0; }))
            return false;
        // The van reports the mode selected; its limits are in force once it has.
        if (!waitFor([&] { return van.device.voltageRange().second > 0.0; }))
            return false;
        van.device.setParameterValue(HvSourcesBase::ParamNominalVoltageSet, setVoltage);
        return true;
    }

    // The length tells how often the device stopped, the values tell how.
    QList<int> stops() const
    {
        QList<int> codes;
        for (const QList<QVariant>& call : stopped)
            codes.append(call.first().toInt());
        return codes;
    }

    Van van;
    QSignalSpy started;
    QSignalSpy stopped;
    QSignalSpy ready;
    OperationModeInfo selected;
};

// Everything the protocol thread reported before now has reached the device: a document handed
// to the adapter behind those reports comes back as its inspection record, and the reports
// posted before it are delivered.
inline bool settle(VerrunJson& device)
{
    // The counter makes the mark unique per call, so a late record of an earlier call can't be
    // taken for this one.
    static int marks = 0;
    const QByteArray mark = QStringLiteral(R"({"UserData":{"Mark":%1}})").arg(++marks).toUtf8();
    bool seen = false;
    const QMetaObject::Connection watch = QObject::connect(
        &device, &VerrunJson::inspectEvent, &device, [&](int id, const QVariantHash& hash) {
            seen = seen || (id == 1008 && hash.value(QStringLiteral("json")).toByteArray() == mark);
        });
    device.inspectRequest(InspectRequest(1003), {{QStringLiteral("json"), mark}});
    const bool done = waitFor([&] { return seen; });
    // The lambda refers to local variables, so it must be disconnected before the return, above
    // all when the wait timed out and the record may still come.
    QObject::disconnect(watch);
    QCoreApplication::sendPostedEvents();
    return done;
}

} // namespace VanDevice
