// A print killed before its end leaves its working folder (data file, pictures, layout) in the
// program's cache folder; the next start removes it. The folder of a print that still runs in
// another instance of the program stays, and so does everything else in the cache folder.

#include "fixtures/printfixture.h"

#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <memory>

namespace {

// A helper program printing with a hanging engine, in a folder of its own.
struct Printer
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QString record;
    // The print's working folder, as the engine found it.
    QString folder;
    qint64 enginePid = 0;

    bool start(const QString& name)
    {
        const QString base = QDir::current().absoluteFilePath(name);
        record = base + QStringLiteral("/record");
        // Nothing of an earlier run may pass for this one's.
        QDir(base).removeRecursively();
        if (!QDir().mkpath(record))
            return false;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FAKE_ENGINE_RECORD"), record);
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(base);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(CORVANE_TEST_BINARY_DIR "/helper_printkilled"), QStringList());
        if (!process->waitForStarted(10000))
            return false;
        if (!QTest::qWaitFor(
                [this] {
                    return process->canReadLine() || process->state() == QProcess::NotRunning;
                },
                60000) ||
            process->readLine().trimmed() != "printing")
            return false;
        folder =
            QString::fromLocal8Bit(ReportFixture::readFile(record + QStringLiteral("/folder.txt")))
                .trimmed();
        enginePid = ReportFixture::readFile(record + QStringLiteral("/pid")).trimmed().toLongLong();
        return !folder.isEmpty() && enginePid > 0;
    }

    // Kills the program and the engine it started, as a power cut or a kill would.
    bool kill()
    {
        if (enginePid > 0)
            ::kill(pid_t(enginePid), SIGKILL);
        enginePid = 0;
        process->kill();
        return process->waitForFinished(10000);
    }

    ~Printer()
    {
        if (process->state() != QProcess::NotRunning)
            kill();
    }
};

} // namespace

class TestReportPrintUnfinished : public QObject
{
    Q_OBJECT

private slots:
    void theNextStartRemovesWhatAKilledPrintLeft();
};

void TestReportPrintUnfinished::theNextStartRemovesWhatAKilledPrintLeft()
{
    const QDir cache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    Printer killed;
    QVERIFY(killed.start(QStringLiteral("killed")));
    Printer running;
    QVERIFY(running.start(QStringLiteral("running")));
    QVERIFY(killed.kill());

    // What the killed print left: its folder in the cache folder with the engine's data file.
    QCOMPARE(QFileInfo(killed.folder).absolutePath(), cache.absolutePath());
    QVERIFY(QFileInfo::exists(killed.folder + QStringLiteral("/NCReportData.xml")));
    QCOMPARE(QFileInfo(running.folder).absolutePath(), cache.absolutePath());

    // Things of the cache folder that are no print's: a folder, a file and a link to a folder
    // outside named like a print's working folder, and a temporary report PDF.
    const QString outside = QDir::current().absoluteFilePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    QFile::remove(cache.filePath(QStringLiteral("print-linked")));
    QVERIFY(ReportFixture::writeFile(outside + QStringLiteral("/kept.txt"), "kept"));
    QVERIFY(QFile::link(outside, cache.filePath(QStringLiteral("print-linked"))));
    QVERIFY(QDir().mkpath(cache.filePath(QStringLiteral("notes"))));
    QVERIFY(ReportFixture::writeFile(cache.filePath(QStringLiteral("print-nodirx")), "a file"));
    QVERIFY(ReportFixture::writeFile(cache.filePath(QStringLiteral("report.pdf")), "%PDF-1.4"));

    QVERIFY(ReportFixture::startCore());
    QVERIFY2(!QFileInfo::exists(killed.folder), qPrintable(killed.folder));
    QVERIFY(QFileInfo::exists(running.folder + QStringLiteral("/NCReportData.xml")));
    QCOMPARE(ReportFixture::readFile(outside + QStringLiteral("/kept.txt")), QByteArray("kept"));
    QVERIFY(QFileInfo(cache.filePath(QStringLiteral("print-linked"))).isSymLink());
    QVERIFY(QFileInfo(cache.filePath(QStringLiteral("notes"))).isDir());
    QVERIFY(QFileInfo(cache.filePath(QStringLiteral("print-nodirx"))).isFile());
    QVERIFY(QFileInfo(cache.filePath(QStringLiteral("report.pdf"))).isFile());

    QVERIFY(running.kill());
    QVERIFY(ReportFixture::waitForWorker());
}

REPORT_TEST_MAIN(TestReportPrintUnfinished)
#include "tst_reportprintunfinished.moc"
