#pragma once

// The environment of a GUI test or scene: one temporary folder per run holding the
// configuration file, the data folder and the log folder (handed to the program through its
// command-line options), the fixture configuration with the keys spelled as the program reads
// them, English (US) locale and metric units, the default style sheet, an embedded database in
// the data folder and the core context started on the device plugins the test chooses.
//
//   int main(int argc, char* argv[])
//   {
//       GuiTest::Environment environment(argc, argv);       // before the application object
//       QApplication app(environment.argc(), environment.argv());
//       environment.start({GuiTest::fakePluginFile("fakepd")});
//       ...
//   }
//
// or simply CORVANE_GUI_TEST_MAIN(TestObject), which starts with the fake PD device and HV
// source and shuts the core down after the last test function.

#include "../core/coretestsupport.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace GuiTest {

// The values the fixture configuration holds besides "Locale" and "UnitSystem"; tests check
// that they keep loading under the keys as spelled in the file.
constexpr double FixtureInitialNominalCharge = 50e-12;
constexpr double FixturePreMeasuringCableLength = 12.5;
constexpr bool FixtureShowPdDeleteButton = false;

class Environment
{
public:
    // Makes the folder and writes the configuration file; nothing may have used the
    // configuration yet. With a folder given, that folder is used and kept: a second process
    // started on it finds the data, the database and the log of the first, as a program
    // started again does.
    Environment(int argc, char* argv[], const QStringList& extraArguments = {},
                const QString& folder = QString());
    ~Environment();

    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // For the application object.
    int& argc() { return m_argc; }
    char** argv() { return m_args.data(); }

    // The one environment of the process, null before one was made.
    static Environment* current();

    QString folder() const;
    QString dataFolder() const;
    QString logFolder() const;
    QString configurationFile() const;

    // After the application object: locale, style sheet, the plugins (absolute file names) in
    // the program's plugin folders, a recording logger engine and the core context. False when
    // the core did not start.
    bool start(const QStringList& devicePlugins = {}, const QStringList& exchangePlugins = {});
    // Shuts the core context down; false when it took longer than the deadline.
    bool stop(qint64 deadlineMs = 60000);
    bool isStarted() const { return m_started; }

    RecordingEngine* recorder() const { return m_recorder; }

    // Applies the default style sheet to the application, as the program does at start.
    static void applyStyleSheet();

private:
    void writeConfiguration(const QString& programName);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    QString m_configurationFile;
    std::vector<char*> m_args;
    QList<QByteArray> m_storage;
    int m_argc = 0;
    RecordingEngine* m_recorder = nullptr;
    bool m_started = false;
    bool m_stopped = false;
};

// A built fake device plugin of the tests (tests/devices/fakeplugins) and a plugin built next
// to the program (build/plugins/devices), as absolute file names; empty when not built.
QString fakePluginFile(const QString& name);
QString programPluginFile(const QString& name);
// A data-exchange plugin built next to the program (build/plugins/dataExchange).
QString exchangePluginFile(const QString& name);

// Operator notifications of one level from the recording engine: the second item of every
// entry tagged "[UI]", so tests compare operator texts exactly.
QStringList operatorNotifications(const RecordingEngine* recorder, QxtLogger::LogLevel level);

} // namespace GuiTest

#define CORVANE_GUI_TEST_MAIN(TestObject)                                                          \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        setUpProgramIdentity();                                                                    \
        GuiTest::Environment environment(argc, argv);                                              \
        QApplication app(environment.argc(), environment.argv());                                  \
        if (!environment.start({GuiTest::fakePluginFile(QStringLiteral("fakepd")),                 \
                                GuiTest::fakePluginFile(QStringLiteral("fakehv"))}))               \
            return 1;                                                                              \
        int result = 0;                                                                            \
        {                                                                                          \
            TestObject test;                                                                       \
            result = QTest::qExec(&test, argc, argv);                                              \
        }                                                                                          \
        return environment.stop() ? result : 1;                                                    \
    }
