/*
 * Provides the entry point of a plot test and a way to read what the code under test logs. The
 * main prepares environment, program identity and data folder first, then creates the application
 * and runs the test object. Inside a test, a LogCapture registers an engine with the global
 * logger; the engine turns each entry into one line of text, and the guard searches those lines
 * until its destructor unregisters the engine.
 */
#pragma once

// A main for the plot tests: headless, Qt Quick on the software renderer, and a configuration
// file of the test's own in its working folder, so tests that change settings never meet.

#include "core/globalconfiguration.h"

#include <qxtlogger.h>
#include <qxtloggerengine.h>

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <QVariantList>
#include <QtTest>

#include "programidentity.h"

#include <vector>

// Collects the log entries of the process-wide logger while it exists.
class CapturingLogEngine : public QxtLoggerEngine
{
public:
    void initLoggerEngine() override { m_initialized = true; }
    void killLoggerEngine() override { m_initialized = false; }
    bool isInitialized() const override { return m_initialized; }
    // The level is dropped. The parts of an entry are joined with single spaces, so "axis" and 3
    // become "axis 3".
    void writeFormatted(QxtLogger::LogLevel, const QVariantList& messages) override
    {
        QStringList parts;
        for (const QVariant& part : messages)
            parts << part.toString();
        lines << parts.join(QLatin1Char(' '));
    }

    QStringList lines;

private:
    bool m_initialized = false;
};

// Installs a capturing engine for the lifetime of the guard.
class LogCapture
{
public:
    LogCapture()
    {
        m_engine = new CapturingLogEngine;
        // Adding and removing both go by this fixed name, so keep just one guard alive at a time.
        qxtLog->addLoggerEngine(QStringLiteral("capture"), m_engine);
    }
    ~LogCapture() { qxtLog->removeLoggerEngine(QStringLiteral("capture")); }
    // The reference points into the engine; copy the list if it must outlast the guard.
    const QStringList& lines() const { return m_engine->lines; }
    bool contains(const QString& text) const
    {
        for (const QString& line : m_engine->lines) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

private:
    CapturingLogEngine* m_engine;
};

// The environment variables are set before QApplication, which chooses its platform plugin when
// constructed. The application gets only the program name and the data folder, while QTest::qExec
// gets the full command line, so test options do not reach the application's own parsing.
// QApplication keeps references to its argument count and array, so appArgc, appArgs and dataDir
// are declared before it and outlive it. The test object comes after the application because
// widgets need one.
#define CORVANE_PLOT_TEST_MAIN(TestObject)                                                         \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                   \
        qputenv("QT_QUICK_BACKEND", "software");                                                   \
        setUpProgramIdentity();                                                                    \
        const QByteArray dataDir = QDir::current().absoluteFilePath("plotdata").toLocal8Bit();     \
        QDir().mkpath(QString::fromLocal8Bit(dataDir));                                            \
        std::vector<char*> args(argv, argv + argc);                                                \
        char dataOption[] = "--data-dir";                                                          \
        std::vector<char*> appArgs{argv[0], dataOption, const_cast<char*>(dataDir.constData())};   \
        int appArgc = int(appArgs.size());                                                         \
        QApplication app(appArgc, appArgs.data());                                                 \
        TestObject tc;                                                                             \
        int testArgc = int(args.size());                                                           \
        return QTest::qExec(&tc, testArgc, args.data());                                           \
    }
