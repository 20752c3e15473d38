// KelExporter: an export writes "data.keld" and "ExportManifest.csv", copies every task folder to
// the path the document names (hidden files in, hidden folders, links and special files out),
// flushes with "sync" and ends with exportFinished(true) only when all of that worked. Every
// failure, a cancel and a sync that fails end with exportFinished(false) and say why.

#include "keldtesthelpers.h"

#include "kelexporter.h"
#include "kelexportsession.h"

#include "logcapture.h"

#include "exchange/dataexporter.h"
#include "exchange/exportcontext.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace KeldTest;

namespace {

// Only an upper limit: the wait returns as soon as the end is reported.
constexpr int EndMs = 60000;

// The scripts are named after how they behave; the failure rows below use the same names, so a
// row's name selects its script.
QString fakeSync(const QString& name)
{
    return QStringLiteral(CORVANE_TEST_SOURCE_DIR "/fakesync/") + name;
}

// A cable with one phase and tasks on it at the given folder paths.
QSharedPointer<DataExchangeNode> treeOfTasks(const QStringList& paths)
{
    // Each path gives one task with a fresh id, repeated and empty paths included. That lets a
    // test have two tasks share one folder, or have a task without a folder. Both cable ends and
    // the tasks use the same station.
    auto root = QSharedPointer<DataExchangeNode>::create();
    StationRecord stationRecord;
    stationRecord.uuid = QUuid::createUuid();
    stationRecord.location = "North";
    const auto station = QSharedPointer<StationNode>::create(stationRecord);
    CableRecord cableRecord;
    cableRecord.uuid = QUuid::createUuid();
    cableRecord.number = "K 1";
    cableRecord.cableType = 1;
    auto cable = QSharedPointer<CableNode>::create(cableRecord);
    cable->setStationA(station);
    cable->setStationB(station);
    SegmentRecord segment;
    segment.uuid = QUuid::createUuid();
    segment.length = 10;
    cable->addSegment(QSharedPointer<SegmentNode>::create(segment));
    root->appendCable(cable);
    for (const QString& path : paths) {
        TaskRecord record;
        record.uuid = QUuid::createUuid();
        record.path = path;
        record.createdAt = QDateTime::currentDateTime();
        auto task = QSharedPointer<TaskNode>::create(record);
        task->setCable(cable);
        task->setStation(station);
        root->appendTask(task);
    }
    return root;
}

// A session with its exporter over a data folder and an empty target, and what they report.
struct Run
{
    // The order of the members matters: the paths need "dir", and the exporter and spies need the
    // session. Destruction runs backwards, so the spies go before the session and the temporary
    // folder goes last.
    QTemporaryDir dir;
    QString data = dir.filePath("data");
    QString target = dir.filePath("stick");
    QString outside = dir.filePath("outside");
    KelExportSession session;
    KelExporter* exporter = new KelExporter(&session);
    // The spies are connected while the Run is built, so nothing a later start() reports can be
    // missed.
    QSignalSpy finished{&session, &DataExportSession::exportFinished};
    QSignalSpy errors{&session, &DataExportSession::exportError};
    QSignalSpy canceled{&session, &DataExportSession::exportCanceled};
    QStringList progress;

    Run()
    {
        // The folders are made before the session gets their paths, because an export into a
        // missing target fails. A test that wants another target or sync program sets it after
        // this and before start().
        QDir().mkpath(data);
        QDir().mkpath(target);
        QDir().mkpath(outside);
        session.setDataPath(data);
        session.setTargetPath(target);
        exporter->setSyncProgram(fakeSync("sync-ok"));
        // Ranges and values go into one list of texts, so a test can check the order in which the
        // two signals came.
        QObject::connect(&session, &DataExportSession::exportProgressRangeChanged,
                         [this](int from, int to) {
                             progress << QStringLiteral("range %1 %2").arg(from).arg(to);
                         });
        QObject::connect(&session, &DataExportSession::exportProgressChanged,
                         [this](int value) { progress << QStringLiteral("value %1").arg(value); });
    }

    bool waitForEnd()
    {
        // Returns at once if an end is already recorded, so the spy has to be cleared before
        // waiting for a second export.
        return QTest::qWaitFor([this] { return !finished.isEmpty(); }, EndMs);
    }
    // Exactly one end, and that one true: a second end counts as no success, and the size check
    // guards first() on an empty spy.
    bool succeeded() const { return finished.size() == 1 && finished.first().first().toBool(); }
    QStringList errorTexts() const
    {
        QStringList texts;
        for (const QList<QVariant>& error : errors)
            texts << error.first().toString();
        return texts;
    }
};

} // namespace

// Each test builds a Run, fills its data folder, changes the session or sync program if needed,
// calls start() with a tree from treeOfTasks() and waits for the end. Only then are the files in
// the target and the recorded signals compared, since the copy goes on while the event loop runs.
class TestKelExporter : public QObject
{
    Q_OBJECT

private slots:
    void exportCopiesEveryTaskWhereTheDocumentSaysAndFlushes();
    void tasksWithoutFoldersNeedNoCopy();
    void failuresEndAsFailures_data();
    void failuresEndAsFailures();
    void taskFolderOutsideTheDataFolderIsRefused();
    void repeatedExportCopiesWhatIsMissing();
};

void TestKelExporter::exportCopiesEveryTaskWhereTheDocumentSaysAndFlushes()
{
    Run run;
    const QString task1 = run.data + "/Task_1";
    QVERIFY(KeldTest::writeFile(task1 + "/M_1/channel.dat", QByteArray(200000, 'a')));
    QVERIFY(KeldTest::writeFile(task1 + "/M_1/.hidden", "hidden file"));
    QVERIFY(KeldTest::writeFile(task1 + "/.hiddenfolder/secret", "not exported"));
    QVERIFY(QDir().mkpath(task1 + "/empty"));
    QVERIFY(KeldTest::writeFile(task1 + "/Report.pdf", "%PDF"));
    QVERIFY(KeldTest::writeFile(run.outside + "/stolen.txt", "outside"));
    // Neither link may show up in the target, the one to a file or the one to a folder. With the
    // pipe they give the two and one log lines counted below.
    QVERIFY(QFile::link(run.outside + "/stolen.txt", task1 + "/linked.txt"));
    QVERIFY(QFile::link(run.outside, task1 + "/linkedfolder"));
    QCOMPARE(mkfifo(QFile::encodeName(task1 + "/pipe").constData(), 0600), 0);
    // Two tasks whose folders end alike, one of them several folders deep.
    QVERIFY(KeldTest::writeFile(run.data + "/Site/Task_2/M_2/a.dat", "site"));
    QVERIFY(KeldTest::writeFile(run.data + "/Other/Task_2/M_2/a.dat", "other"));

    const QString mark = run.dir.filePath("synced");
    // The helper process inherits the environment, so the variable has to be set before start().
    // It is unset after the end so that later exports do not inherit it.
    qputenv("KEL_SYNC_MARK", mark.toLocal8Bit());
    run.exporter->setSyncProgram(fakeSync("sync-sleep"));
    // The program's own exporter relays the end.
    DataExporter program;
    // The context has to be in place before start(), or the relayed end would not reach this spy.
    program.setContext(new ExportContext(&run.session, run.exporter));
    QSignalSpy relayed(&program, &DataExporter::exportFinished);
    // Has to exist before the export starts, because the lines about skipped entries are written
    // during it.
    LogCapture log;
    // "Task_1" is given twice on purpose: four tasks, but three folders to copy.
    run.exporter->start(treeOfTasks({"Task_1", "Site/Task_2", "Other/Task_2", "Task_1"}));
    QVERIFY(run.waitForEnd());
    qunsetenv("KEL_SYNC_MARK");
    QVERIFY2(run.succeeded(), qPrintable(run.errorTexts().join('\n')));
    // The end came only once "sync" had ended.
    QVERIFY(QFileInfo::exists(mark));
    QCOMPARE(relayed.size(), 1);
    QCOMPARE(relayed.first().first().toBool(), true);
    QVERIFY(run.errors.isEmpty());

    // The whole tree is compared, so an extra entry fails as well as a missing one. The empty
    // folder is expected; "linked.txt", "linkedfolder", "pipe" and ".hiddenfolder" are not.
    QCOMPARE(
        KeldTest::fileTree(run.target),
        (QStringList{"ExportManifest.csv", "Other", "Other/Task_2", "Other/Task_2/M_2",
                     "Other/Task_2/M_2/a.dat", "Site", "Site/Task_2", "Site/Task_2/M_2",
                     "Site/Task_2/M_2/a.dat", "Task_1", "Task_1/M_1", "Task_1/M_1/.hidden",
                     "Task_1/M_1/channel.dat", "Task_1/Report.pdf", "Task_1/empty", "data.keld"}));
    QCOMPARE(KeldTest::readFile(run.target + "/Task_1/M_1/channel.dat"), QByteArray(200000, 'a'));
    QCOMPARE(KeldTest::readFile(run.target + "/Site/Task_2/M_2/a.dat"), QByteArray("site"));
    QCOMPARE(KeldTest::readFile(run.target + "/Other/Task_2/M_2/a.dat"), QByteArray("other"));
    QCOMPARE(log.count("Skipped symbolic link"), 2);
    QCOMPARE(log.count("Skipped special file"), 1);
    QCOMPARE(deviationsOf(run.target + "/data.keld"), QString());
    // Each folder registered once.
    QCOMPARE(run.session.exportPaths().size(), 3);

    // Five files: the two writes and the copy job's own range and steps.
    QCOMPARE(run.progress.mid(0, 2), (QStringList{"range 0 6", "value 1"}));
    // The first range has one step more than there are files, 5 + 1 = 6; the copy job then sets
    // its own range of 5, and the last value reaches it.
    QVERIFY(run.progress.contains("range 0 5"));
    QCOMPARE(run.progress.last(), QString("value 5"));
}

void TestKelExporter::tasksWithoutFoldersNeedNoCopy()
{
    Run run;
    // A sync that fails shows that none ran.
    run.exporter->setSyncProgram(fakeSync("sync-fail"));
    // An empty path stands for a task without a folder, so the document and the manifest are the
    // whole export.
    run.exporter->start(treeOfTasks({"", ""}));
    QVERIFY(run.waitForEnd());
    QVERIFY(run.succeeded());
    // No files to copy leaves 0 + 1 = 1 step.
    QCOMPARE(run.progress, (QStringList{"range 0 1", "value 1"}));
    QCOMPARE(KeldTest::fileTree(run.target), (QStringList{"ExportManifest.csv", "data.keld"}));
}

void TestKelExporter::failuresEndAsFailures_data()
{
    // "failure" selects what the test breaks and often doubles as the name of a file or script;
    // "error" is the start of the expected message, since a path or a reason may follow it.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing target") << "missing target"
                                    << "The export folder does not exist: ";
    QTest::newRow("no tree") << "no tree"
                             << "There is nothing to export.";
    QTest::newRow("data.keld not written") << "data.keld"
                                           << "Could not write data.keld";
    QTest::newRow("manifest not written") << "ExportManifest.csv"
                                          << "Could not write ExportManifest.csv";
    QTest::newRow("one file not copied") << "copy"
                                         << "1 file(s) could not be copied: ";
    // The error stays empty because a cancel is checked by its own signal and must report no
    // error.
    QTest::newRow("cancel while the export is under way") << "cancel"
                                                          << "";
    QTest::newRow("sync fails") << "sync-fail"
                                << "Could not flush the export to disk: ";
    QTest::newRow("sync crashes") << "sync-crash"
                                  << "Could not flush the export to disk: ";
    QTest::newRow("sync missing") << "sync-missing"
                                  << "Could not flush the export to disk: ";
}

void TestKelExporter::failuresEndAsFailures()
{
    QFETCH(QString, failure);
    QFETCH(QString, error);
    Run run;
    for (int i = 0; i < 200; ++i)
        QVERIFY(
            KeldTest::writeFile(run.data + QString("/Task_1/M_%1/file.dat").arg(i / 20), "small"));
    // 256 KiB is twice the limit set below for the "copy" row, while the other files hold five
    // bytes each, so this is the one file that fails.
    QVERIFY(KeldTest::writeFile(run.data + "/Task_1/large.dat", QByteArray(256 * 1024, 'l')));
    QSharedPointer<DataExchangeNode> root = treeOfTasks({"Task_1"});
    if (failure == "missing target")
        run.session.setTargetPath(run.dir.filePath("pulled stick"));
    if (failure == "no tree")
        root.reset();
    // A folder that already has the file's name keeps the exporter from opening that file for
    // writing.
    if (failure == "data.keld" || failure == "ExportManifest.csv")
        QVERIFY(QDir().mkpath(run.target + "/" + failure));
    // "sync-missing" points to a program that does not exist, so it cannot even be started; the
    // other rows run a script that starts and then fails or crashes.
    if (failure.startsWith("sync"))
        run.exporter->setSyncProgram(failure == "sync-missing" ? run.dir.filePath("no-sync")
                                                               : fakeSync(failure));
    DataExporter program;
    program.setContext(new ExportContext(&run.session, run.exporter));
    QSignalSpy relayed(&program, &DataExporter::exportFinished);

    // A file-size limit makes the one large file fail as on a full stick.
    struct rlimit before;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default SIGXFSZ ends the process. With the signal ignored, a write beyond the limit fails
    // with an error instead, which the exporter can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    if (failure == "copy") {
        // Only the soft limit is lowered: a process may raise that again up to its hard limit, so
        // the old value can be restored without special rights.
        struct rlimit limited = before;
        limited.rlim_cur = 128 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    run.exporter->start(root);
    // No event loop runs between start() and this call, so the cancel arrives before an end can be
    // delivered through the loop.
    if (failure == "cancel")
        QVERIFY(run.exporter->cancel());
    // The result is kept and checked only after the limit and the signal handler are restored.
    // Both hold for the whole process, and a failing QVERIFY returns at once, which would leave
    // them in place for the following rows.
    const bool ended = run.waitForEnd();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    QVERIFY(ended);
    // One end, false, and the reason; the program hears the false too.
    QCOMPARE(run.finished.size(), 1);
    QCOMPARE(run.finished.first().first().toBool(), false);
    QCOMPARE(relayed.size(), 1);
    QCOMPARE(relayed.first().first().toBool(), false);
    if (failure == "cancel") {
        QCOMPARE(run.canceled.size(), 1);
        QVERIFY(run.errors.isEmpty());
    } else {
        // Exactly one message per failure, even if several steps could have complained.
        QCOMPARE(run.errorTexts().size(), 1);
        QVERIFY2(run.errorTexts().first().startsWith(error), qPrintable(run.errorTexts().first()));
    }
    // The message has to name the file in the target that could not be written, not just the
    // number of files.
    if (failure == "copy")
        QVERIFY(run.errorTexts().first().contains(run.target + "/Task_1/large.dat"));
    // Nothing more comes afterwards.
    QTest::qWait(200);
    QCOMPARE(run.finished.size(), 1);
}

void TestKelExporter::taskFolderOutsideTheDataFolderIsRefused()
{
    // Two ways out of the data folder: ".." in the path itself, and a link inside the data folder
    // whose path looks harmless. The plain "Task_1" beside them shows that a refused task does not
    // stop the others from being copied.
    Run run;
    QVERIFY(KeldTest::writeFile(run.data + "/Task_1/a.dat", "inside"));
    QVERIFY(KeldTest::writeFile(run.outside + "/Task_x/secret.dat", "outside"));
    QVERIFY(QFile::link(run.outside, run.data + "/Task_link"));
    run.exporter->start(treeOfTasks({"Task_1", "../outside/Task_x", "Task_link/Task_x"}));
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.finished.first().first().toBool(), false);
    // Both refused folders are named in one message, so the two checks below look into the same
    // text.
    QCOMPARE(run.errorTexts().size(), 1);
    QVERIFY(run.errorTexts().first().startsWith("Task folder not exported: "));
    QVERIFY(run.errorTexts().first().contains("../outside/Task_x"));
    QVERIFY(run.errorTexts().first().contains("Task_link/Task_x"));
    // The rest of the export is there; nothing from outside is.
    QCOMPARE(KeldTest::fileTree(run.target),
             (QStringList{"ExportManifest.csv", "Task_1", "Task_1/a.dat", "data.keld"}));
}

void TestKelExporter::repeatedExportCopiesWhatIsMissing()
{
    Run run;
    QVERIFY(KeldTest::writeFile(run.data + "/Task_1/a.dat", "a"));
    QVERIFY(KeldTest::writeFile(run.data + "/Task_1/b.dat", "b"));
    run.exporter->start(treeOfTasks({"Task_1"}));
    QVERIFY(run.waitForEnd() && run.succeeded());
    // Leaves "a.dat" in place and takes "b.dat" away, so the second export finds one file there
    // and one missing.
    QVERIFY(QFile::remove(run.target + "/Task_1/b.dat"));
    run.progress.clear();
    // Without this, waitForEnd() would return on the first export's end, and succeeded() would
    // later see two ends and return false.
    run.finished.clear();
    run.exporter->start(treeOfTasks({"Task_1"}));
    QVERIFY(run.waitForEnd() && run.succeeded());
    // Only the missing file counts: 1 + 1 = 2 steps, where copying both files again would give 3.
    QCOMPARE(run.progress.mid(0, 2), (QStringList{"range 0 2", "value 1"}));
    QCOMPARE(KeldTest::readFile(run.target + "/Task_1/b.dat"), QByteArray("b"));
}

QTEST_GUILESS_MAIN(TestKelExporter)
#include "tst_kelexporter.moc"
