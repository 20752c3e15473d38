#pragma once

// Fixtures of the main-window tests: the fake PD and HV plugins next to the test program with a
// device settings file that makes one device of each, measurements of a task in their saved
// states, and the program entry with Qt Quick on the software renderer.

#include "../../../core/coretestsupport.h"
#include "../shelltestsupport.h"

#include "data/jobs/abstractjob.h"
#include "db/measuremententity.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "datafolder.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QSignalSpy>
#include <QThread>

#include <cstdio>

namespace WindowTest {

// The program looks for device plugins beside itself. Test programs of this folder share that
// folder, so each copy lands under a name of its own and is renamed into place, which is atomic.
inline bool installFakePlugins()
{
    const QDir built(QStringLiteral(CORVANE_FAKE_PLUGIN_DIR));
    const QString target =
        QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/devices");
    if (!QDir().mkpath(target))
        return false;
    for (const QString& name : {QStringLiteral("fakepd"), QStringLiteral("fakehv")}) {
        const QStringList files =
            built.entryList({QStringLiteral("*") + name + QStringLiteral(".*")}, QDir::Files);
        QString file;
        for (const QString& candidate : files) {
            if (QLibrary::isLibrary(candidate))
                file = candidate;
        }
        if (file.isEmpty())
            return false;
        const QString temporary =
            target + QStringLiteral("/.%1.%2").arg(file).arg(QCoreApplication::applicationPid());
        QFile::remove(temporary);
        if (!QFile::copy(built.filePath(file), temporary))
            return false;
        if (::rename(QFile::encodeName(temporary).constData(),
                     QFile::encodeName(target + QLatin1Char('/') + file).constData()) != 0)
            return false;
    }
    return true;
}

// One PD measuring device and one HV source of the fake plugins, in the data folder.
inline bool writeDeviceSettings(const QString& dataFolder)
{
    QDir().mkpath(dataFolder);
    QFile file(dataFolder + QStringLiteral("/devices.cfg"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("[11111111-1111-4111-8111-111111111111]\n"
               "Name=PD1\nPluginUuid=6F0C2A3E-0D1B-4C55-9A53-1F7A4B2C0001\nSerialNumber=1\n\n"
               "[33333333-3333-4333-8333-333333333333]\n"
               "Name=HV1\nPluginUuid=6F0C2A3E-0D1B-4C55-9A53-1F7A4B2C0002\nSerialNumber=3\n");
    return true;
}

// A measurement made in this run and saved; null when the save did not report in time.
inline Measurement* addSavedMeasurement(Task* task, int semantic)
{
    Measurement* measurement = task->addNewMeasurement();
    if (!measurement)
        return nullptr;
    measurement->setSemantic(semantic);
    QSignalSpy saved(measurement, &Measurement::saved);
    if (!measurement->save() || !saved.wait(20000))
        return nullptr;
    return measurement;
}

// A measurement as the database hands it over: stored, and therefore saved.
inline Measurement* addStoredMeasurement(Task* task, int semantic)
{
    Db::MeasurementEntity entity;
    entity.setSemantic(semantic);
    entity.setPath(task->taskPath() + QStringLiteral("/Stored_%1").arg(semantic));
    entity.setCreatedAt(QDateTime::currentDateTime());
    return task->addMeasurement(entity);
}

// A job that keeps the worker busy for a while.
class SlowJob : public AbstractJob
{
public:
    explicit SlowJob(int milliseconds)
        : m_milliseconds(milliseconds)
    {}
    bool execute() override
    {
        QThread::msleep(static_cast<unsigned long>(m_milliseconds));
        return true;
    }

private:
    int m_milliseconds;
};

} // namespace WindowTest

// Entry of a main-window test: Qt Quick on the software renderer, the test's own folders with
// the two fake devices, the tutorial off, and further program options (a QStringList).
#define CORVANE_WINDOW_TEST_MAIN(App, TestObject, extraOptions)                                    \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        qputenv("QT_QUICK_BACKEND", "software");                                                   \
        setUpProgramIdentity();                                                                    \
        const QStringList options = extraOptions;                                                  \
        /* As the program does for its on-screen keyboard. */                                      \
        if (options.contains(QStringLiteral("--virtualkeyboard")))                                 \
            qputenv("QT_IM_MODULE", "qtvirtualkeyboard");                                          \
        /* Every run starts from an empty data folder: a configuration or database that an         \
           earlier run left there must not decide what this one sees. */                           \
        DataFolder::remove(QDir::currentPath() + QStringLiteral("/data"));                         \
        std::vector<char*> args = testArguments(argc, argv, options);                              \
        int appArgc = static_cast<int>(args.size()) - 1;                                           \
        App app(appArgc, args.data());                                                             \
        /* The device manager needs its plugin folder beside the program; the tests of this        \
           folder start in any order, so each puts the fakes there itself. */                      \
        if (!WindowTest::installFakePlugins()) {                                                   \
            std::fprintf(stderr, "could not place the fake device plugins\n");                     \
            return 1;                                                                              \
        }                                                                                          \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
