/*
 * Exercises the logging setup end to end through the shared logger qxtLog: entries go in by direct
 * calls or Qt's message functions and are checked in the log file, in recording engines or in UI
 * notifications. Filtering and debugger-line formatting are also tested directly on their classes.
 * Since the logger and Qt's message handler are process-wide, init() saves the handler before each
 * test, and cleanup() restores it, removes the engines and empties the temporary directory.
 * Expected values come from data tables or are written out in the test.
 */
#include "core/baseloggerfilterengine.h"
#include "core/fileloggerengine.h"
#include "core/globalconfiguration.h"
#include "core/logsetup.h"
#include "core/uiloggerengine.h"
#include "core/windowsloggerengine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "programidentity.h"

#include <qxtlogger.h>

#include <atomic>
#include <vector>

// Declares the enum to QMetaType, so that it can be held in a QVariant and copied as the argument
// of a queued signal.
Q_DECLARE_METATYPE(QxtLogger::LogLevel)

namespace {

// Used as a regular expression that may match anywhere in a part, so "qrc:/Qml/Phase.qml:10:
// TypeError" is a hit as well as the bare path.
const QString phaseQml = QStringLiteral("qrc:/Qml/Phase.qml");

// Records what the logger hands it and counts its own destruction.
class RecordingEngine : public QxtLoggerEngine
{
public:
    // The counter is optional and not owned. A test that passes one must keep it alive until the
    // engine is destroyed.
    explicit RecordingEngine(std::atomic<int>* destroyed = nullptr)
        : destroyed(destroyed)
    {}
    ~RecordingEngine() override
    {
        if (destroyed)
            ++*destroyed;
    }
    void initLoggerEngine() override { initialised = true; }
    void killLoggerEngine() override { initialised = false; }
    bool isInitialized() const override { return initialised; }
    void writeFormatted(QxtLogger::LogLevel level, const QVariantList& messages) override
    {
        // Stores the parts exactly as handed over, with no filter of its own, so a test sees what
        // the logger passes on before an engine drops anything.
        entries.append({level, messages});
    }

    struct Entry
    {
        QxtLogger::LogLevel level;
        QVariantList parts;
    };
    QList<Entry> entries;
    bool initialised = false;
    std::atomic<int>* destroyed;
};

// Splits a file at its newlines and drops the empty piece after the last one: "a\nb\n" gives two
// lines, and an empty file gives none. A file that can't be opened also gives none, so zero lines
// does not prove that the file exists.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A value that is not a string becomes an empty text instead of being skipped, so the number of
// elements still matches the array.
QStringList toStrings(const QJsonArray& array)
{
    QStringList texts;
    for (const QJsonValue& value : array)
        texts.append(value.toString());
    return texts;
}

// The "Messages" of one log line.
QStringList messagesOf(const QString& line)
{
    // Text that is not a JSON object, or has no such key, ends up as an empty list rather than an
    // error, so the comparison in the caller is what fails.
    return toStrings(QJsonDocument::fromJson(line.toUtf8()).object().value("Messages").toArray());
}

} // namespace

class TestLogging : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the first init(), so the identity is in place before a test
    // sets up logging.
    void initTestCase() { setUpProgramIdentity(); }
    void init();
    void cleanup();

    void registryAndLevels();
    void convenienceCallsDropMissingParts();
    void filter_data();
    void filter();
    void fileLineFormat();
    void fileAndNotification_data();
    void fileAndNotification();
    void whitelistWithoutOwnPatterns();
    void rotation();
    void setupFromConfiguration();
    void buildBanner();
    void unusableLogFolder();
    void concurrentEntriesStayWhole();
    void messageHandler();
    void fatalMessageAborts();
    void notificationQueuedAcrossThreads();
    void debuggerLine_data();
    void debuggerLine();

private:
    // Sets up the file engine in the temporary directory with phaseQml as the only pattern and
    // returns the path of the log file. Debug is not among the levels it passes.
    QString setupDefaultFileLogging(bool whitelist = false);

    // One directory serves all tests; cleanup() empties it between them, so each test starts
    // without log files.
    QTemporaryDir dir;
    // The handler that was active when the test began, which is put back by cleanup().
    QtMessageHandler testHandler = nullptr;
};

void TestLogging::init()
{
    QVERIFY(dir.isValid());
    // Installing a handler is the way to learn the current one, because the call returns the
    // handler it replaces. The next line puts it straight back, so nothing changes for the test
    // itself.
    testHandler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(testHandler);
}

void TestLogging::cleanup()
{
    // Setting up file logging sends Qt's own messages to the logger, as messageHandler() shows.
    // The handler is restored first, so that messages during the rest of the cleanup go to the
    // test's handler and not to engines being removed.
    qInstallMessageHandler(testHandler);
    // Removing an engine also deletes it. This comes before the directory is deleted, so the
    // engine that writes the log is gone when its file goes.
    for (const QString& name : qxtLog->allEngines())
        qxtLog->removeLoggerEngine(name);
    // This deletes the directory itself along with its contents, so it has to be created again for
    // the next test.
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
}

QString TestLogging::setupDefaultFileLogging(bool whitelist)
{
    // The configuration's default: no "Filter_" keys, blacklist, Info to Fatal.
    return LogSetup::setupFileLogging(dir.path(), {phaseQml}, whitelist,
                                      QxtLogger::InfoLevel | QxtLogger::WarningLevel |
                                          QxtLogger::ErrorLevel | QxtLogger::CriticalLevel |
                                          QxtLogger::FatalLevel);
}

void TestLogging::registryAndLevels()
{
    std::atomic<int> destroyed{0};
    auto* first = new RecordingEngine(&destroyed);
    auto* second = new RecordingEngine(&destroyed);
    QVERIFY(qxtLog->addLoggerEngine("First", first));
    QVERIFY(qxtLog->addLoggerEngine("Second", second));
    // This engine lives on the stack, so the logger must leave a refused engine to its caller;
    // deleting it would be an error.
    RecordingEngine refused;
    QVERIFY(!qxtLog->addLoggerEngine("First", &refused));
    // Refused for the engine and not for the name: "Third" is free, but the same object may not be
    // registered twice.
    QVERIFY(!qxtLog->addLoggerEngine("Third", first));
    QCOMPARE(qxtLog->allEngines(), QStringList({"First", "Second"}));
    QVERIFY(first->initialised);

    // A new engine has every level enabled.
    for (int bit = 1; bit <= QxtLogger::FatalLevel; bit <<= 1)
        QVERIFY(qxtLog->isLogLevelEnabled("First", QxtLogger::LogLevel(bit)));

    qxtLog->disableAllLogLevels("Second");
    // Only these two levels are on for the second engine, so of the three calls below it gets the
    // info and the error, while the first engine gets all three.
    qxtLog->enableLogLevels("Second", QxtLogger::InfoLevel | QxtLogger::ErrorLevel);
    qxtLog->debug("d");
    qxtLog->info("i");
    qxtLog->error("e");
    QCOMPARE(first->entries.size(), 3);
    QCOMPARE(second->entries.size(), 2);
    QCOMPARE(second->entries.at(0).level, QxtLogger::InfoLevel);
    QCOMPARE(second->entries.at(1).level, QxtLogger::ErrorLevel);

    // Disabling all levels of the logger reaches every engine.
    qxtLog->disableAllLogLevels();
    qxtLog->critical("c");
    QCOMPARE(first->entries.size(), 3);

    // Removal deletes the engine, so first must not be used after this line. The counter, which
    // lives outside the engine, shows the deletion.
    qxtLog->removeLoggerEngine("First");
    QCOMPARE(destroyed.load(), 1);
    QVERIFY(!qxtLog->isLoggerEngine("First"));
    // Taking an engine hands ownership back to the caller. The counter therefore stays at 1 until
    // the explicit delete below brings it to 2.
    RecordingEngine* taken = static_cast<RecordingEngine*>(qxtLog->takeLoggerEngine("Second"));
    QCOMPARE(taken, second);
    QCOMPARE(qxtLog->getEngineCount(), 0);
    delete taken;
    QCOMPARE(destroyed.load(), 2);
}

void TestLogging::convenienceCallsDropMissingParts()
{
    auto* engine = new RecordingEngine;
    qxtLog->addLoggerEngine("Rec", engine);
    qxtLog->warning("[X]:", 42, QString());
    // A part given in a list is kept even when it is an invalid QVariant, so this entry arrives
    // with two parts.
    qxtLog->log(QxtLogger::FatalLevel, {QVariant("a"), QVariant()});
    QCOMPARE(engine->entries.size(), 2);
    // Only parts left at their default are dropped; an explicit empty text stays.
    QCOMPARE(engine->entries.at(0).parts, QVariantList({"[X]:", 42, QString()}));
    QCOMPARE(engine->entries.at(1).parts.size(), 2);
    // The type must also be registered by name at run time, which is separate from the declaration
    // at the top.
    QVERIFY(QMetaType::type("QxtLogger::LogLevel") != QMetaType::UnknownType);
}

void TestLogging::filter_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("whitelist");
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<QVariantList>("parts");
    QTest::addColumn<QVariantList>("expected");

    // One part for each case: a class tag, a text that matches phaseQml, a number, and a
    // lower-case word that phaseQml does not match.
    const QVariantList mixed{"[Cls]:", "qrc:/Qml/Phase.qml:10: TypeError", 7, "phase"};
    QTest::newRow("off keeps everything")
        << false << true << QStringList{phaseQml} << mixed << mixed;
    // The second part goes because it matches and the 7 because it is not a string, which leaves
    // two of the four parts.
    QTest::newRow("blacklist drops matches and non-strings")
        << true << false << QStringList{phaseQml} << mixed << QVariantList{"[Cls]:", "phase"};
    QTest::newRow("whitelist keeps matches only")
        << true << true << QStringList{phaseQml} << mixed
        << QVariantList{"qrc:/Qml/Phase.qml:10: TypeError"};
    // One match is enough to pass. The first pattern accepts the tag and the second the word at
    // the end; the QML text ends in "TypeError", so neither accepts it.
    QTest::newRow("whitelist passes at any pattern")
        << true << true << QStringList{"^\\[Cls\\]", "phase$"} << mixed
        << QVariantList{"[Cls]:", "phase"};
    QTest::newRow("patterns are case-sensitive")
        << true << false << QStringList{"PHASE"} << QVariantList{"phase"} << QVariantList{"phase"};
    // With no patterns nothing can match, yet the number is still dropped: an enabled filter
    // removes non-strings whatever its patterns are.
    QTest::newRow("no patterns, blacklist") << true << false << QStringList{} << mixed
                                            << QVariantList{"[Cls]:",
                                                            "qrc:/Qml/Phase.qml:10: "
                                                            "TypeError",
                                                            "phase"};
}

void TestLogging::filter()
{
    QFETCH(bool, enabled);
    QFETCH(bool, whitelist);
    QFETCH(QStringList, patterns);
    QFETCH(QVariantList, parts);
    QFETCH(QVariantList, expected);

    BaseLoggerFilterEngine engine;
    engine.setFilters(patterns, whitelist);
    engine.setFilterEnabled(enabled);
    QCOMPARE(engine.filter(parts), expected);
}

void TestLogging::fileLineFormat()
{
    const QString path = setupDefaultFileLogging();
    QCOMPARE(path, QDir(dir.path()).absoluteFilePath("corvane.log"));
    QCOMPARE(qxtLog->allEngines(), QStringList{"FileLogger"});

    qxtLog->info("[DeviceManager]:", "Device \"x\" \\ ready");
    const QStringList lines = readLines(path);
    QCOMPARE(lines.size(), 1);
    // Pins the exact layout of a line: keys in alphabetical order, no spaces between tokens,
    // milliseconds in the time, and quotes and backslashes escaped.
    const QRegularExpression format(
        R"(^\{"Date":"\d{4}\.\d{2}\.\d{2}","Level":"Info",)"
        R"("Messages":\["\[DeviceManager\]:","Device \\"x\\" \\\\ ready"\],)"
        R"("Time":"\d{2}:\d{2}:\d{2}\.\d{3}"\}$)");
    QVERIFY2(format.match(lines.first()).hasMatch(), qPrintable(lines.first()));

    // Control characters and non-ASCII text survive as valid JSON.
    const QString awkward = QStringLiteral("tab\tline\nbell\x07 \u00fc\u20ac \"q\" \\ /");
    // The text contains a newline, so the count of two lines below also proves that it is written
    // as an escape and does not split the entry.
    qxtLog->error("[A]:", awkward);
    const QStringList both = readLines(path);
    QCOMPARE(both.size(), 2);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(both.at(1).toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(toStrings(document.object().value("Messages").toArray()),
             QStringList({"[A]:", awkward}));
}

void TestLogging::fileAndNotification_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QVariantList>("parts");
    QTest::addColumn<QStringList>("fileMessages");  // empty: no line
    QTest::addColumn<QVariantList>("notification"); // empty: none

    QTest::newRow("info with class part")
        << int(QxtLogger::InfoLevel) << QVariantList{"[DeviceManager]:", "text"}
        << QStringList{"[DeviceManager]:", "text"} << QVariantList{};
    // The test enables every level before it logs, so this row checks a limit in the file engine
    // and not the logger's level switch.
    QTest::newRow("debug never in the file")
        << int(QxtLogger::DebugLevel) << QVariantList{"[A]:", "text"} << QStringList{}
        << QVariantList{};
    // Filtering works on parts and not on whole entries: the class tag stays and the line is still
    // written.
    QTest::newRow("Phase.qml part left out")
        << int(QxtLogger::WarningLevel)
        << QVariantList{"[Qml]:", "qrc:/Qml/Phase.qml:33: ReferenceError"} << QStringList{"[Qml]:"}
        << QVariantList{};
    // When the filter removes the last part, no line is written, not even one with an empty list.
    QTest::newRow("nothing left after filter")
        << int(QxtLogger::ErrorLevel) << QVariantList{"qrc:/Qml/Phase.qml"} << QStringList{}
        << QVariantList{};
    // An info entry with the marker goes to the operator only. The next row shows that a warning
    // with the marker goes to both places.
    QTest::newRow("info for the operator")
        << int(QxtLogger::InfoLevel) << QVariantList{"[UI]", "Saved"} << QStringList{}
        << QVariantList{"Saved"};
    QTest::newRow("warning for the operator")
        << int(QxtLogger::WarningLevel) << QVariantList{"[UI]", "Low disk"}
        << QStringList{"[UI]", "Low disk"} << QVariantList{"Low disk"};
    // Only the parts after the marker form the notification. Nothing follows it here, so none is
    // sent.
    QTest::newRow("marker as last part")
        << int(QxtLogger::ErrorLevel) << QVariantList{"[X]:", "went wrong", "[UI]:"}
        << QStringList{"[X]:", "went wrong", "[UI]:"} << QVariantList{};
    // The file filter drops the number 42, but the UI engine does not filter, so the notification
    // keeps it as a number.
    QTest::newRow("number in file dropped, in notification kept")
        << int(QxtLogger::ErrorLevel) << QVariantList{"[X]:", "[UI]:", 42, "ms"}
        << QStringList{"[X]:", "[UI]:", "ms"} << QVariantList{42, "ms"};
    QTest::newRow("critical not for the UI engine")
        << int(QxtLogger::CriticalLevel) << QVariantList{"[UI]", "gone"}
        << QStringList{"[UI]", "gone"} << QVariantList{};
}

void TestLogging::fileAndNotification()
{
    QFETCH(int, level);
    QFETCH(QVariantList, parts);
    QFETCH(QStringList, fileMessages);
    QFETCH(QVariantList, notification);

    const QString path = setupDefaultFileLogging();
    qxtLog->enableAllLogLevels(); // show that the file engine itself keeps Debug out
    // Registered after all levels were enabled, so that call can't widen the levels of the UI
    // engine. The critical row depends on this order.
    UiLoggerEngine* ui = LogSetup::registerUiLogger();
    QList<QPair<int, QVariantList>> notifications;
    // The signal is emitted in the thread that logs, which is this one, so the lambda runs before
    // log() returns and the list can be checked without an event loop.
    connect(ui, &UiLoggerEngine::newMessages, this,
            [&](QxtLogger::LogLevel l, const QVariantList& m) {
                notifications.append({l, m});
            });

    qxtLog->log(QxtLogger::LogLevel(level), parts);

    const QStringList lines = readLines(path);
    if (fileMessages.isEmpty()) {
        QCOMPARE(lines, QStringList());
    } else {
        QCOMPARE(lines.size(), 1);
        const QJsonObject object = QJsonDocument::fromJson(lines.first().toUtf8()).object();
        QCOMPARE(toStrings(object.value("Messages").toArray()), fileMessages);
        QCOMPARE(object.value("Level").toString(),
                 QxtLogger::logLevelToString(QxtLogger::LogLevel(level)));
    }
    if (notification.isEmpty()) {
        QVERIFY(notifications.isEmpty());
    } else {
        QCOMPARE(notifications.size(), 1);
        QCOMPARE(notifications.first().first, level);
        QCOMPARE(notifications.first().second, notification);
    }
}

void TestLogging::whitelistWithoutOwnPatterns()
{
    const QString path = setupDefaultFileLogging(true);
    // The class tag does not match the whitelist and is dropped from this entry. The next entry
    // has no matching part at all and leaves no line, so two calls give one line.
    qxtLog->warning("[Qml]:", "qrc:/Qml/Phase.qml:5: x");
    qxtLog->warning("[Other]:", "text");
    const QStringList lines = readLines(path);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(messagesOf(lines.first()), QStringList{"qrc:/Qml/Phase.qml:5: x"});
}

void TestLogging::rotation()
{
    QFile old(QDir(dir.path()).filePath("corvane.log"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("previous run\n");
    // Closed before the setup runs, so the text is on disk and the file is free to be moved aside.
    old.close();

    const QString path = setupDefaultFileLogging();
    // The underscore in the pattern keeps the new corvane.log out of the list.
    const QStringList rotated = QDir(dir.path()).entryList({"corvane_*.log"}, QDir::Files);
    QCOMPARE(rotated.size(), 1);
    QVERIFY2(QRegularExpression("^corvane_\\d{17}\\.log$").match(rotated.first()).hasMatch(),
             qPrintable(rotated.first()));
    // The stamp is the UTC time of the rotation.
    QDateTime stamp = QDateTime::fromString(rotated.first().mid(8, 17), "yyyyMMddhhmmsszzz");
    // The name is "corvane_", 8 characters, followed by 17 digits down to the millisecond.
    // fromString() reads them as local time; this relabels the same digits as UTC without shifting
    // them.
    stamp.setTimeSpec(Qt::UTC);
    QVERIFY(qAbs(stamp.msecsTo(QDateTime::currentDateTimeUtc())) < 60000);
    QCOMPARE(readLines(QDir(dir.path()).filePath(rotated.first())), QStringList{"previous run"});
    QCOMPARE(readLines(path), QStringList());

    // A folder that does not exist yet is created, with its parents.
    cleanup();
    // The cleanup() call above removed the first file engine and emptied the directory, so none of
    // these three folders exists yet.
    const QString nested = dir.filePath("a/b/log");
    LogSetup::setupFileLogging(nested, {phaseQml}, false, QxtLogger::AllLevels);
    qxtLog->info("x");
    QCOMPARE(readLines(nested + "/corvane.log").size(), 1);
}

void TestLogging::setupFromConfiguration()
{
    // This test's own configuration file; every key it relies on is set here.
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // The default folder ends in a slash; the file's path has no double slash.
    const QString logDir = dir.filePath("configured/");
    configuration->setValue("Logging/LogDir", logDir);
    // A key with the prefix "Filter_" adds its value as a pattern. It comes ahead of the built-in
    // phaseQml in the list checked below.
    configuration->setValue("Logging/Filter_Heartbeat", "heart\\w+");
    configuration->setValue("Logging/Whitelist", false);
    configuration->setValue("Logging/Debug", true);
    configuration->setValue("Logging/Critical", false);

    const QString path = LogSetup::setupFileLogging();
    LogSetup::registerDebuggerLogger();

    QCOMPARE(path, dir.filePath("configured/corvane.log"));
    QCOMPARE(qxtLog->allEngines(), QStringList({"FileLogger", "WindowsLogger"}));
    QVERIFY(qxtLog->isLogLevelEnabled("FileLogger", QxtLogger::DebugLevel));
    QVERIFY(!qxtLog->isLogLevelEnabled("FileLogger", QxtLogger::CriticalLevel));
    QVERIFY(!qxtLog->isLogLevelEnabled("FileLogger", QxtLogger::TraceLevel));
    // The debugger engine shows the configured levels, no more: a default configuration keeps
    // run-time debug entries off the console.
    QVERIFY(qxtLog->isLogLevelEnabled("WindowsLogger", QxtLogger::DebugLevel));
    QVERIFY(!qxtLog->isLogLevelEnabled("WindowsLogger", QxtLogger::CriticalLevel));
    QVERIFY(!qxtLog->isLogLevelEnabled("WindowsLogger", QxtLogger::TraceLevel));
    QVERIFY(qxtLog->isLogLevelEnabled("WindowsLogger", QxtLogger::WarningLevel));
    auto* debugger = static_cast<WindowsLoggerEngine*>(qxtLog->engine("WindowsLogger"));
    QCOMPARE(debugger->filterPatterns(), QStringList({"heart\\w+", phaseQml}));
    QVERIFY(debugger->isFilterEnabled());
    QVERIFY(!debugger->isWhitelist());

    // The removal deletes the engine, so debugger must not be used from here on.
    qxtLog->removeLoggerEngine("WindowsLogger"); // keep the test output quiet
    // The second part matches the configured pattern and the third matches phaseQml, so two of
    // four parts are left. The critical entry below is switched off by its level and adds no line.
    qxtLog->warning("[Lon]:", "heartbeat 7", "qrc:/Qml/Phase.qml:1", "state");
    qxtLog->critical("[X]:", "not enabled");
    const QStringList lines = readLines(path);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(messagesOf(lines.first()), QStringList({"[Lon]:", "state"}));
}

void TestLogging::buildBanner()
{
    QCoreApplication::setApplicationVersion("4.4.2");
    // Given in lower case; the banner shows it in upper case.
    GlobalConfiguration::instance()->setBuildId("af2df273");
    LogSetup::setupFileLogging(dir.path(), {phaseQml}, false, QxtLogger::AllLevels);
    auto* engine = new RecordingEngine;
    // Added after the setup, so that only the entries of the banner are counted.
    qxtLog->addLoggerEngine("Rec", engine);

    LogSetup::logBuildBanner();
    QCOMPARE(engine->entries.size(), 2);
    QCOMPARE(engine->entries.at(0).level, QxtLogger::InfoLevel);
    QCOMPARE(
        engine->entries.at(0).parts,
        QVariantList{
            QStringLiteral("--- Corvane v4.4.2 Build AF2DF273 (%1) ---").arg(QLocale().name())});
    QCOMPARE(engine->entries.at(1).level, QxtLogger::DebugLevel);
    QCOMPARE(engine->entries.at(1).parts,
             QVariantList{"Using config file: " + GlobalConfiguration::instance()->fileName()});
}

void TestLogging::unusableLogFolder()
{
    // A plain file stands where the setup needs a folder, so "file/log" can't be created.
    QFile blocker(dir.filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Must come before the call that triggers the warning. Qt Test fails the test if the announced
    // message never arrives, so this also requires the warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[LogSetup\\]: Can't open log file "));
    LogSetup::setupFileLogging(dir.filePath("file/log"), {phaseQml}, false, QxtLogger::AllLevels);
    // Entries still reach the other engines and nothing breaks.
    auto* engine = new RecordingEngine;
    qxtLog->addLoggerEngine("Rec", engine);
    qxtLog->error("[A]:", "still logged");
    QCOMPARE(engine->entries.size(), 1);
}

void TestLogging::concurrentEntriesStayWhole()
{
    const QString path = setupDefaultFileLogging();
    constexpr int threadCount = 8;
    constexpr int entriesPerThread = 10000;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < threadCount; ++t) {
        // The loop variable is captured by value because it changes while the threads are running.
        threads.emplace_back(QThread::create([t] {
            const QString tag = QStringLiteral("[Thread%1]:").arg(t);
            for (int i = 0; i < entriesPerThread; ++i)
                qxtLog->info(tag, QStringLiteral("entry %1 with \"quotes\" and ünïcode").arg(i));
        }));
        threads.back()->start();
    }
    // The log is read only after all threads have ended; a line still being written would upset
    // the counts.
    for (auto& thread : threads)
        QVERIFY(thread->wait(120000));

    const QStringList lines = readLines(path);
    QCOMPARE(lines.size(), threadCount * entriesPerThread);
    // The index of the entry expected next from each thread, starting at 0.
    QVector<int> next(threadCount, 0);
    for (const QString& line : lines) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), qPrintable(line));
        const QStringList messages = toStrings(document.object().value("Messages").toArray());
        QCOMPARE(messages.size(), 2);
        // Each thread's entries appear whole and in the order it logged them.
        const int t = messages.at(0).mid(7).chopped(2).toInt();
        // The tag "[Thread3]:" without its first 7 and last 2 characters gives 3, the index into
        // next. Each thread's numbers must rise without a gap, and together with the total of
        // 80000 lines this shows that no entry was lost or written twice.
        QCOMPARE(messages.at(1),
                 QStringLiteral("entry %1 with \"quotes\" and ünïcode").arg(next[t]++));
    }
}

void TestLogging::messageHandler()
{
    const QString path = setupDefaultFileLogging();
    auto* engine = new RecordingEngine;
    qxtLog->addLoggerEngine("Rec", engine);

    qDebug("debug %d", 1);
    // An info message from Qt does not reach the engines at all, so four calls give three entries.
    qInfo("dropped");
    qWarning("warn %s", "two");
    qCritical("crit");

    QCOMPARE(engine->entries.size(), 3);
    QCOMPARE(engine->entries.at(0).level, QxtLogger::DebugLevel);
    QCOMPARE(engine->entries.at(0).parts, QVariantList{"debug 1"});
    QCOMPARE(engine->entries.at(1).level, QxtLogger::WarningLevel);
    QCOMPARE(engine->entries.at(1).parts, QVariantList{"warn two"});
    QCOMPARE(engine->entries.at(2).level, QxtLogger::CriticalLevel);
    // The recording engine also got the debug message, but the file leaves Debug out, so only the
    // warning and the critical entry are there.
    QCOMPARE(readLines(path).size(), 2);
}

void TestLogging::fatalMessageAborts()
{
    QProcess helper;
    // A fatal message ends its process, so it is raised in a helper program. The helper gets this
    // test's directory, which lets its log be read after it has died.
    helper.start(QStringLiteral(CORVANE_TEST_BINARY_DIR "/helper_logging"), {"fatal", dir.path()});
    QVERIFY(helper.waitForFinished(30000));
    QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
    const QByteArray err = helper.readAllStandardError();
    QVERIFY2(err.contains("Fatal: the end ü\n"), err.constData());
    // The entries before it are in the file.
    QCOMPARE(readLines(dir.filePath("corvane.log")).size(), 1);
}

void TestLogging::notificationQueuedAcrossThreads()
{
    UiLoggerEngine* ui = LogSetup::registerUiLogger();
    QxtLogger::LogLevel received = QxtLogger::NoLevels;
    QVariantList parts;
    QThread* receiverThread = nullptr;
    // Declared after the variables that the lambda writes to, so it is destroyed first and its
    // connection ends while they still exist.
    QObject receiver;
    connect(ui, &UiLoggerEngine::newMessages, &receiver,
            [&](QxtLogger::LogLevel level, const QVariantList& messages) {
                received = level;
                parts = messages;
                receiverThread = QThread::currentThread();
            });
    std::unique_ptr<QThread> thread(
        QThread::create([] { qxtLog->warning("[Job]:", "[UI]", "Disk full"); }));
    thread->start();
    // Waiting does not process events. The signal comes from another thread, so its delivery stays
    // queued for the receiver until the next check runs the event loop.
    QVERIFY(thread->wait(10000));
    QTRY_COMPARE(received, QxtLogger::WarningLevel);
    QCOMPARE(parts, QVariantList{"Disk full"});
    QCOMPARE(receiverThread, QThread::currentThread());

    // A second main window replaces the engine instead of failing to register.
    UiLoggerEngine* again = LogSetup::registerUiLogger();
    // The new engine has taken the name, so ui is not used after this point.
    QCOMPARE(qxtLog->engine("UiLogger"), again);
    QVERIFY(!qxtLog->isLogLevelEnabled("UiLogger", QxtLogger::DebugLevel));
    QVERIFY(!qxtLog->isLogLevelEnabled("UiLogger", QxtLogger::CriticalLevel));
    QVERIFY(qxtLog->isLogLevelEnabled("UiLogger", QxtLogger::InfoLevel));
}

void TestLogging::debuggerLine_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QVariantList>("parts");
    QTest::addColumn<QString>("expected"); // after the time stamp

    // The level has its own label here, unlike the plain level names in the other rows.
    QTest::newRow("fatal") << int(QxtLogger::FatalLevel) << QVariantList{"[A]:", "boom"}
                           << "[!!FATAL!!] [A]: boom\n";
    // Runs of white space, including tabs and newlines, become one space and the ends are trimmed,
    // so an entry always takes a single line. The parts are then joined with one space.
    QTest::newRow("white space collapsed")
        << int(QxtLogger::InfoLevel) << QVariantList{"  [A]:\t", "two\n\nlines  "}
        << "[Info] [A]: two lines\n";
    // This is a null string, not an empty list entry left out by the caller; it must not leave a
    // second space between x and y.
    QTest::newRow("null part skipped")
        << int(QxtLogger::DebugLevel) << QVariantList{"x", QVariant(QVariant::String), "y"}
        << "[Debug] x y\n";
    // Each level is a single bit, so 3 combines two of them and has no name.
    QTest::newRow("unknown level") << 3 << QVariantList{"x"} << "[Unknown] x\n";
    QTest::newRow("nothing left") << int(QxtLogger::InfoLevel) << QVariantList{} << "";
}

void TestLogging::debuggerLine()
{
    QFETCH(int, level);
    QFETCH(QVariantList, parts);
    QFETCH(QString, expected);

    const QString line = WindowsLoggerEngine::formatLine(QxtLogger::LogLevel(level), parts);
    // An entry without parts gives no text at all, not even a time stamp, so there is no prefix to
    // check.
    if (expected.isEmpty()) {
        QVERIFY(line.isEmpty());
        return;
    }
    QVERIFY2(QRegularExpression(R"(^\[\d{2}:\d{2}:\d{2}\.\d{3}\] )").match(line).hasMatch(),
             qPrintable(line));
    // The stamp "[hh:mm:ss.zzz] " is 15 characters long: 12 for the time, two brackets and a
    // space. Only the text after it is predictable.
    QCOMPARE(line.mid(15), expected);
}

// No window is needed, and a QCoreApplication is enough to deliver the queued signals. The moc
// output is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
