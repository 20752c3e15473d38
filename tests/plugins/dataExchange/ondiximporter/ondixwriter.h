#pragma once

// Writer folders for the importer's tests: a scenario goes to the independent fixture writer
// (ondix_writer.py), which writes the test folder and what a correct reader yields. Nothing here
// uses the importer's own code, so the tests of the built module share it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace OndixTest {

inline QString writerScript()
{
    return QStringLiteral(CORVANE_SOURCE_DIR
                          "/tests/plugins/dataExchange/ondiximporter/ondix_writer.py");
}

// Runs the writer with the arguments; false with its error output when it fails.
inline bool runWriter(const QStringList& arguments, QString* errors = nullptr,
                      int timeoutMs = 600000)
{
    QProcess process;
    process.start(QStringLiteral("python3"), QStringList{writerScript()} + arguments);
    if (!process.waitForStarted(30000)) {
        if (errors)
            *errors = process.errorString();
        return false;
    }
    const bool ended = process.waitForFinished(timeoutMs);
    if (!ended)
        process.kill();
    process.waitForFinished(5000);
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError());
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Writes the scenario's folder to outdir/test and what it yields to outdir/expected.json.
inline bool writeScenario(const QJsonObject& scenario, const QString& outdir,
                          QString* errors = nullptr)
{
    if (!QDir().mkpath(outdir))
        return false;
    const QString scenarioPath = QDir(outdir).filePath(QStringLiteral("scenario.json"));
    QFile file(scenarioPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(scenario).toJson());
    file.close();
    return runWriter({QStringLiteral("write"), scenarioPath, outdir}, errors);
}

inline QString testFolder(const QString& outdir)
{
    return QDir(outdir).filePath(QStringLiteral("test"));
}

inline QString startMaskPath(const QString& outdir)
{
    return QDir(testFolder(outdir)).filePath(QStringLiteral("StartMask.dat"));
}

inline QJsonObject readExpected(const QString& outdir)
{
    QFile file(QDir(outdir).filePath(QStringLiteral("expected.json")));
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

inline QByteArray samplesOf(const QJsonValue& channel)
{
    return QByteArray::fromBase64(
        channel.toObject().value(QStringLiteral("samples")).toString().toLatin1());
}

// The expected measurement of that file name; empty when the scan skips it.
inline QJsonObject expectedMeasurement(const QJsonObject& expected, const QString& file)
{
    for (const QJsonValue& value : expected.value(QStringLiteral("measurements")).toArray()) {
        if (value.toObject().value(QStringLiteral("file")).toString() == file)
            return value.toObject();
    }
    return QJsonObject();
}

// Scenario shorthands.
inline QJsonObject binaryBody(const QJsonArray& samples, double lower = -100.0,
                              double upper = 100.0)
{
    return QJsonObject{
        {"type", "binary"}, {"samples", samples}, {"lower", lower}, {"upper", upper}};
}

inline QJsonArray startMaskLines()
{
    return QJsonArray{"CableNumber=K1",      "CableLength=1000",
                      "CableConstruction=2", "FromStation=North",
                      "ToStation=South",     "MeasurementDirectory=C:\\tests\\2019-05-13-10'22'33"};
}

inline QJsonObject table(const QJsonArray& rows, const QString& interval = QStringLiteral("1e-4"))
{
    return QJsonObject{{"interval", interval},
                       {"hz", QJsonArray{"50"}},
                       {"marker", "Voltage [kV]  Charge [pC]"},
                       {"rows", rows}};
}

// A table whose voltage crosses zero between its third and fourth row.
inline QJsonObject crossingTable()
{
    return table({"-3.0 1.0", "-2.0 2.0", "-1.0 3.0", "1.0 4.0", "2.0 5.0", "3.0 6.0"});
}

// A measurement of a small binary PD record with the table given (null: none).
inline QJsonObject measurementWith(const QString& phase, const QString& voltage,
                                   const QString& time, const QJsonValue& tan)
{
    return QJsonObject{{"phase", phase},
                       {"voltage", voltage},
                       {"time", time},
                       {"interval", "1e-8"},
                       {"body", binaryBody({0, 64, 128, 200, 255})},
                       {"tan", tan}};
}

// One calibration and three measurements: at test voltage, at zero voltage and without its table.
inline QJsonObject requestScenario()
{
    const QJsonObject crossing = crossingTable();
    return QJsonObject{
        {"startMask", QJsonObject{{"lines", startMaskLines()}}},
        {"calibrations",
         QJsonArray{QJsonObject{{"phase", "L1"},
                                {"number", "1000"},
                                {"header", QJsonArray{"Date: 05/03/2019", "Time: 10:20:30"}},
                                {"interval", "1e-9"},
                                {"body", binaryBody({1, 2, 3})}}}},
        {"measurements",
         QJsonArray{measurementWith("L1", "12kV5", "2019-05-13-10'22'33", crossing),
                    measurementWith("L2", "0kV0", "2019-05-13-10'23'33", crossing),
                    measurementWith("L3", "12kV5", "2019-05-13-10'24'33", QJsonValue::Null)}}};
}

} // namespace OndixTest
