#include "coretestsupport.h"

#include "core/application.h"
#include "core/globalconfiguration.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

class TestApplication : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void imperialSwitchFromRemote();
    void startMirrorsGroupKeyPropertiesAndReturnsLoopExitCode();
};

void TestApplication::initTestCase()
{
    QVERIFY(
        QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/devices")));
}

void TestApplication::imperialSwitchFromRemote()
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    QSignalSpy selection(config, &GlobalConfiguration::imperialSelectionEnabled);
    static_cast<Application*>(qApp)->switchImperialMetricFromRemote(true);
    QCOMPARE(config->unitSystem(), 1);
    QVERIFY(!config->isImperialSelectionEnabled());
    QCOMPARE(selection.size(), 1);
    static_cast<Application*>(qApp)->switchImperialMetricFromRemote(false);
    QCOMPARE(config->unitSystem(), 0);
    QCOMPARE(selection.size(), 1);
}

void TestApplication::startMirrorsGroupKeyPropertiesAndReturnsLoopExitCode()
{
    auto* app = static_cast<Application*>(qApp);
    RecordingEngine* recorder = nullptr;
    bool checked = false;
    QVariant mirrored;
    bool plainWritten = true;
    bool beforeStartWritten = true;
    // Differs from whatever an earlier run left in the file.
    const qint64 stamp = QDateTime::currentMSecsSinceEpoch();

    // Set before start: the filter is not installed yet, so it must not reach the file.
    app->setProperty("Early/Key", 1);

    // Start-up processes events while it shows its status texts, so wait for the shown window
    // rather than for the event loop.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* window = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("MainWindow") && widget->isVisible())
                window = widget;
        }
        // Showing the splash screen's last text processes events before the loop runs, and an
        // exit asked before the loop runs is lost: act only inside the loop.
        if (!window || checked || QThread::currentThread()->loopLevel() == 0)
            return;
        checked = true;
        recorder = installRecordingEngine();
        app->setProperty("TestGroup/Key", stamp);
        app->setProperty("PlainName", 7);
        GlobalConfiguration::instance()->flush();
        const QSettings file(GlobalConfiguration::instance()->fileName(), QSettings::IniFormat);
        mirrored = file.value(QStringLiteral("TestGroup/Key"));
        plainWritten = file.contains(QStringLiteral("PlainName"));
        beforeStartWritten = file.contains(QStringLiteral("Early/Key"));
        app->exit(3);
    });
    poll.start();

    QCOMPARE(app->start(), 3);
    QVERIFY(checked);
    QCOMPARE(mirrored.toLongLong(), stamp);
    QVERIFY(!plainWritten);
    QVERIFY(!beforeStartWritten);
    QCOMPARE(app->sqlImportFiles(), QStringList{QCoreApplication::applicationDirPath() +
                                                QStringLiteral("/extra/one.sql")});
    QVERIFY(recorder);
    QVERIFY(recorder->texts(QxtLogger::CriticalLevel)
                .contains(QStringLiteral("Application setup failed with error code: 3")));
}

int main(int argc, char* argv[])
{
    setUpProgramIdentity();
    std::vector<char*> args =
        testArguments(argc, argv, {QStringLiteral("--import-sql=extra/one.sql")});
    int appArgc = static_cast<int>(args.size()) - 1;
    Application app(appArgc, args.data());
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
