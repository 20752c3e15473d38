/*
 * Checks the crash handler from outside: a helper program is started, told by its first argument
 * how to crash, and then judged by its exit status, its output and the dump files it leaves. The
 * crash has to happen in a child process, as it would otherwise end the test itself. Each test
 * works in a temporary folder, so the dumps counted there are its own.
 */
#include "core/crashhandler.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// What is left of a finished helper. On Unix, code holds the number of the signal when status is
// CrashExit, and the exit code otherwise.
struct Run
{
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = -1;
    QByteArray out;
    QByteArray err;
};

Run runHelper(const QStringList& arguments)
{
    QProcess helper;
    helper.start(QStringLiteral(CORVANE_TEST_BINARY_DIR "/helper_crashdump"), arguments);
    Run run;
    // A helper that hangs for a minute is killed and waited for again, so that its status can be
    // read and the QProcess is not destroyed while it runs. It then reports the kill signal, which
    // is not among the expected ones.
    if (!helper.waitForFinished(60000)) {
        helper.kill();
        helper.waitForFinished();
    }
    run.status = helper.exitStatus();
    run.code = helper.exitCode();
    run.out = helper.readAllStandardOutput();
    run.err = helper.readAllStandardError();
    return run;
}

QStringList dumpsIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.dmp")}, QDir::Files);
}

// Gives an empty text when the file cannot be opened, which then fails the caller's check of the
// first words.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestCrashHandler : public QObject
{
    Q_OBJECT

private slots:
    void dumpOnFatalSignal_data();
    void dumpOnFatalSignal();
    void fallsBackWhenFolderNotWritable();
    void nextStartLogsTheCrashOnce();
};

void TestCrashHandler::dumpOnFatalSignal_data()
{
    // "how" goes to the helper as its way to crash; "signal" and "name" are what the exit code and
    // the dump must show. Three different causes end in the same SIGSEGV.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");

    QTest::newRow("raised SIGSEGV") << "segv" << SIGSEGV << "SIGSEGV";
    QTest::newRow("null pointer write") << "null" << SIGSEGV << "SIGSEGV";
    QTest::newRow("stack overflow") << "overflow" << SIGSEGV << "SIGSEGV";
    QTest::newRow("abort") << "abort" << SIGABRT << "SIGABRT";
    QTest::newRow("SIGFPE") << "fpe" << SIGFPE << "SIGFPE";
    QTest::newRow("SIGBUS") << "bus" << SIGBUS << "SIGBUS";
    QTest::newRow("SIGILL") << "ill" << SIGILL << "SIGILL";
}

void TestCrashHandler::dumpOnFatalSignal()
{
    QFETCH(QString, how);
    QFETCH(int, signal);
    QFETCH(QString, name);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const Run run = runHelper({how, folder.path()});

    // The process still dies of the signal, after the dump is written.
    QCOMPARE(run.status, QProcess::CrashExit);
    QCOMPARE(run.code, signal);
    const QStringList dumps = dumpsIn(folder.path());
    QCOMPARE(dumps.size(), 1);
    // The name must be a version 4 UUID in lower case: the third group starts with 4, the fourth
    // with 8, 9, a or b.
    QVERIFY2(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                "[0-9a-f]{12}\\.dmp$")
                 .match(dumps.first())
                 .hasMatch(),
             qPrintable(dumps.first()));

    const QString text = readText(QDir(folder.path()).filePath(dumps.first()));
    QVERIFY2(text.startsWith("Corvane "), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("\nSignal: %1 (%2)\n").arg(signal).arg(name)),
             qPrintable(text));
    QVERIFY(text.contains(QRegularExpression("\nFault address: 0x[0-9a-f]{16}\n")));
    // The heading brings two line ends and the closing line one, so more than four in the text
    // from here on means at least two further lines between them.
    const int backtrace = text.indexOf("\nBacktrace:\n");
    QVERIFY2(backtrace > 0, qPrintable(text));
    // At least the handler's own frame and the frames below it.
    QVERIFY2(text.mid(backtrace).count('\n') > 4, qPrintable(text));
    QVERIFY2(text.endsWith("End of dump\n"), qPrintable(text));
    if (how == "null")
        QVERIFY(text.contains("\nFault address: 0x0000000000000000\n"));
}

void TestCrashHandler::fallsBackWhenFolderNotWritable()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A folder below a plain file can never be created, whatever rights the tests run with.
    QFile blocker(folder.filePath("file"));
    // The file must really exist: without it the program folder below could simply be created and
    // no fallback would be needed.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString programFolder = folder.filePath("file/program");
    const QString logFolder = folder.filePath("log/nested");

    Run run = runHelper({"segv", programFolder, logFolder});
    QCOMPARE(run.status, QProcess::CrashExit);
    // The helper prints the folder in use. Neither "log" nor "nested" exists beforehand, so the
    // fallback folder has to be created with its parents.
    QCOMPARE(QString::fromUtf8(run.out).trimmed(), QFileInfo(logFolder).absoluteFilePath());
    QCOMPARE(dumpsIn(logFolder).size(), 1);

    // By default the fallback is the configured log folder.
    const QString configuredLog = folder.filePath("configured-log");
    run = runHelper({"segv", programFolder, "--log-dir", configuredLog});
    QCOMPARE(run.status, QProcess::CrashExit);
    QCOMPARE(dumpsIn(configuredLog).size(), 1);
}

void TestCrashHandler::nextStartLogsTheCrashOnce()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());

    // A first start without a crash before it logs nothing.
    Run run = runHelper({"next", folder.path()});
    QCOMPARE(run.code, 0);
    QVERIFY2(!run.err.contains("BreakpadQt crash"), run.err.constData());

    // One folder serves all four runs, because what the next start logs depends on what the
    // earlier runs left there.
    run = runHelper({"segv", folder.path()});
    QCOMPARE(run.status, QProcess::CrashExit);
    const QStringList dumps = dumpsIn(folder.path());
    QCOMPARE(dumps.size(), 1);

    run = runHelper({"next", folder.path()});
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.code, 0);
    // \S* admits a path before the file name, and the name is escaped because its dot would
    // otherwise match any character.
    const QRegularExpression entry("\\[Debug\\] BreakpadQt crash \\S*" +
                                   QRegularExpression::escape(dumps.first()));
    QVERIFY2(entry.match(QString::fromUtf8(run.err)).hasMatch(), run.err.constData());

    // The start after that has no new crash to tell about.
    run = runHelper({"next", folder.path()});
    QCOMPARE(run.code, 0);
    QVERIFY2(!run.err.contains("BreakpadQt crash"), run.err.constData());
}

QTEST_GUILESS_MAIN(TestCrashHandler)
#include "tst_crashhandler.moc"
