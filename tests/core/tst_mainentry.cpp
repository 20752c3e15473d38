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

    void normalStartTellsWhereTheFileIs()
    {
        const QString folder = QDir::current().filePath(QStringLiteral("data"));
        const Result result =
            run({QStringLiteral("--bogus"), QStringLiteral("--data-dir"), folder});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.output, QStringLiteral("Corvane 4.4.2\nConfiguration file: %1\n")
                                    .arg(QDir(folder).filePath(QStringLiteral("corvane.cfg"))));
        QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("corvane.cfg"))));
    }
};

QTEST_GUILESS_MAIN(TestMainEntry)
#include "tst_mainentry.moc"
