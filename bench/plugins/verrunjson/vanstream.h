/*
 * Builds its data from code rather than from a file, so every run sees the same input. stream()
 * assembles the traffic once, taking nine of every ten documents from measuring(), and holds it in
 * three forms: single documents, one joined run of bytes, and that run cut at random places.
 * description() is independent of it and builds new objects on each call, which fillContext()
 * hands to a device in order.
 */
#pragma once

// A recorded-like hour of the test van's traffic (state and measurement documents) and a van
// description with 20 mode entries, shared by the test-van benchmarks.

#include "jsonhvdevice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRandomGenerator>

namespace VanStream {

constexpr int documentCount = 10000;

struct Stream
{
    // The three members describe the same traffic: joining either documents or pieces gives bytes,
    // with no separator between documents, so a reader has to find each document's end itself.
    QList<QByteArray> documents;
    QByteArray bytes;
    QList<QByteArray> pieces;
};

inline QByteArray measuring(QRandomGenerator& random, int second)
{
    return QStringLiteral(
               R"({"Measuring":{"Voltage":%1,"Current":%2,"VoltageMean":%3,"CurrentMean":%4,"Frequency":0.1,"Time":%5,"Capacitance":4.7e-08,"Charging":false,"Testing":true}})")
        .arg(18000 + random.bounded(200))
        .arg(0.002 + random.bounded(100) * 1e-6)
        .arg(17990 + random.bounded(20))
        .arg(0.0021)
        .arg(3600 - second)
        .toUtf8();
}

// The fixed seed gives the same documents and cuts in each run. The static is initialized on the
// first call, so call it once before timing starts to keep the building out of the measurement.
inline const Stream& stream()
{
    static const Stream recorded = [] {
        Stream s;
        QRandomGenerator random(88);
        // Every tenth document takes the next state: i = 0 and 10 give ModeActive, 20 Discharging,
        // 30 ReadyForStart, and 40 starts over.
        const char* const states[] = {"ModeActive", "ModeActive", "Discharging", "ReadyForStart"};
        for (int i = 0; i < documentCount; ++i) {
            if (i % 10 == 0)
                s.documents.append(
                    QStringLiteral(
                        R"({"DeviceState":{"HvDevice":"Wavora","Mode":"Sinus","State":"%1"}})")
                        .arg(QLatin1String(states[(i / 10) % 4]))
                        .toUtf8());
            else
                s.documents.append(measuring(random, i));
        }
        s.bytes = s.documents.join();
        // Pieces are 1 to 4096 bytes long and ignore document borders. mid() shortens the last one
        // to what is left, and at then reaches or passes the end.
        for (int at = 0; at < s.bytes.size();) {
            const int length = int(random.bounded(1u, 4097u));
            s.pieces.append(s.bytes.mid(at, length));
            at += length;
        }
        return s;
    }();
    return recorded;
}

// A van offering 20 modes, each described by a ModeInfo: its DeviceInfo and ModeInfo documents.
inline QList<QJsonObject> description()
{
    QJsonArray devices;
    QJsonArray entries;
    const char* const modes[] = {"DAC+",      "DAC-",    "DAC+Test",    "DAC-Test",  "Sinus",
                                 "SinusTest", "CosRect", "CosRectTest", "Undefined", "DAC+"};
    for (int d = 0; d < 2; ++d) {
        const QString name = QStringLiteral("Device%1").arg(d);
        QJsonArray offered;
        for (const char* mode : modes) {
            offered.append(QLatin1String(mode));
            // The growing Max keeps all entries distinct, even for DAC+, which is listed twice per
            // device: the first entry gets 60000 and the twentieth 60019.
            entries.append(QJsonObject{
                {"HvDevice", name},
                {"Mode", QLatin1String(mode)},
                {"TimeControlled", true},
                {"Voltage",
                 QJsonObject{{"Min", 1000}, {"Max", 60000 + entries.size()}, {"Stepsize", 100}}},
                {"Time", QJsonObject{{"Min", 60}, {"Max", 3600}, {"Stepsize", 60}}}});
        }
        devices.append(QJsonObject{{"Name", name}, {"Modes", offered}});
    }
    return {
        QJsonObject{{"DeviceInfo", QJsonObject{{"Name", "Verrun"},
                                               {"SerialNumber", "VR-1"},
                                               {"Versions", QJsonObject{{"Software", "v7.0.1"}}},
                                               {"HvDevices", devices}}}},
        QJsonObject{{"ModeInfo", entries}}};
}

inline void fillContext(JsonHvDevice& device)
{
    for (const QJsonObject& document : description())
        device.updateDeviceContext(document);
}

} // namespace VanStream
