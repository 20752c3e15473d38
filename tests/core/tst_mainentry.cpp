#include <QDir>
#include <QProcess>
#include <QtTest>

// Runs the program itself, as a command-line user does.
class TestMainEntry : public QObject
{
    Q_OBJECT

private:
    struct Result
    {
        int exitCode = -1;
        QString output;
    };

    Result run(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral(CORVANE_BUILD_DIR "/corvane"), arguments);
        Result result;
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(5000);
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
        return result;
    }

private slots:
    void help()
    {
        const Result result = run({QStringLiteral("--help"), QStringLiteral("--remote")});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.output.contains(QLatin1String("--data-dir <datadir>")));
        QVERIFY(result.output.endsWith(QLatin1String("\n\n")));
        for (const char* hidden : {"show-parameter-view", "log-to-console", "remote", "verrun",
                                   "ncreportdebug", "styles"})
            QVERIFY2(!result.output.contains(QLatin1String(hidden)), hidden);
    }

    void version()
    {
        const Result result = run({QStringLiteral("--version")});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.output, QStringLiteral("4.4.2\n"));
    }

    // The real program keeps running until it is asked to stop; unknown options change nothing.
    void normalStartUsesTheGivenDataFolderAndEndsOnStopRequest()
    {
        const QString folder = QDir::current().filePath(QStringLiteral("data"));
        const QString logFile = QDir(folder).filePath(QStringLiteral("log/corvane.log"));
        // A log of an earlier run would show its banner before this run has written one.
        QDir(folder).removeRecursively();
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(CORVANE_BUILD_DIR "/corvane"),
                      {QStringLiteral("--bogus"), QStringLiteral("--hidden"),
                       QStringLiteral("--data-dir"), folder, QStringLiteral("--log-dir"),
                       QDir(folder).filePath(QStringLiteral("log"))});
        QVERIFY(process.waitForStarted(30000));
        // The banner is written once stop requests are taken through the event loop.
        const auto bannerWritten = [&logFile] {
            QFile file(logFile);
            return file.open(QIODevice::ReadOnly) &&
                   file.readAll().contains("--- Corvane v4.4.2 Build");
        };
        QTRY_VERIFY_WITH_TIMEOUT(bannerWritten(), 30000);
        // The settings of the start reach the file from the configuration's writer thread.
        const QString configuration = QDir(folder).filePath(QStringLiteral("corvane.cfg"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(configuration), 30000);
        process.terminate();
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(5000);
            QFAIL("the program did not end on its stop request");
        }
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestMainEntry)
#include "tst_mainentry.moc"
