#pragma once

// Helpers shared by the core and ui tests: a program entry that points the configuration at the
// test's own working folder, and a logger engine that records entries.

#include "programidentity.h"
#include "testpostgres.h"

#include "core/backgroundworker.h"
#include "core/corecontext.h"

#include <qxtlogger.h>
#include <qxtloggerengine.h>

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QStringList>
#include <QTest>
#include <QVariantList>

#include <vector>

class RecordingEngine : public QxtLoggerEngine
{
public:
    void initLoggerEngine() override {}
    void killLoggerEngine() override {}
    bool isInitialized() const override { return true; }
    void writeFormatted(QxtLogger::LogLevel level, const QVariantList& messages) override
    {
        QMutexLocker locker(&m_mutex);
        m_entries.append(qMakePair(level, messages));
    }

    QList<QPair<QxtLogger::LogLevel, QVariantList>> entries() const
    {
        QMutexLocker locker(&m_mutex);
        return m_entries;
    }

    // Entries of that level, each joined to one text.
    QStringList texts(QxtLogger::LogLevel level) const
    {
        QStringList result;
        for (const auto& entry : entries()) {
            if (entry.first != level)
                continue;
            QStringList parts;
            for (const QVariant& part : entry.second)
                parts.append(part.toString());
            result.append(parts.join(QLatin1Char(' ')));
        }
        return result;
    }

    void clear()
    {
        QMutexLocker locker(&m_mutex);
        m_entries.clear();
    }

private:
    mutable QMutex m_mutex;
    QList<QPair<QxtLogger::LogLevel, QVariantList>> m_entries;
};

// Registers a recording engine under a fixed name, replacing an earlier one.
inline RecordingEngine* installRecordingEngine()
{
    const QString name = QStringLiteral("TestRecorder");
    qxtLog->removeLoggerEngine(name);
    auto* engine = new RecordingEngine;
    qxtLog->addLoggerEngine(name, engine);
    return engine;
}

// The data and log folders default to folders next to the program, which all tests of one area
// share; every test gets its own below its working folder instead. In the PostgreSQL run the
// program is pointed at a database of the test's own on the test server (testpostgres.h).
inline std::vector<char*> testArguments(int argc, char* argv[], const QStringList& extra = {})
{
    static QList<QByteArray> storage;
    const QString base = QDir::currentPath();
    QStringList added{QStringLiteral("--data-dir"), base + QStringLiteral("/data"),
                      QStringLiteral("--log-dir"), base + QStringLiteral("/log")};
    added += TestPostgres::processArguments();
    added += extra;
    std::vector<char*> args(argv, argv + argc);
    for (const QString& arg : added) {
        storage.append(arg.toLocal8Bit());
        args.push_back(storage.last().data());
    }
    args.push_back(nullptr);
    return args;
}

// The core context is never deleted: a background worker a test started would still run while
// the application object and the process's static objects are torn down, which can crash the
// test after all its functions passed. Stopped here, before that.
inline void stopCoreWorker()
{
    if (CoreContext* core = CoreContext::existingInstance()) {
        if (BackgroundWorker* worker = core->backgroundWorker())
            worker->stop();
    }
}

// Entry for a test that needs an application object of type App made with the test folders.
// QtTest reads its own options from the original arguments.
#define CORVANE_TEST_MAIN_WITH(App, TestObject)                                                    \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        setUpProgramIdentity();                                                                    \
        std::vector<char*> args = testArguments(argc, argv);                                       \
        int appArgc = static_cast<int>(args.size()) - 1;                                           \
        App app(appArgc, args.data());                                                             \
        if (const int skipped = TestPostgres::prepareProcess())                                    \
            return skipped;                                                                        \
        int result = 0;                                                                            \
        {                                                                                          \
            TestObject test;                                                                       \
            result = QTest::qExec(&test, argc, argv);                                              \
        }                                                                                          \
        stopCoreWorker();                                                                          \
        TestPostgres::finishProcess();                                                             \
        return result;                                                                             \
    }
