// The program format's cable and task readers: they read the chosen "data.keld" into the
// session's tree, stage measurement folders and report files into "temp" folders below the data
// folder and take the report copies away on cancel. Nothing is read from outside the document's
// folder or written outside the data folder, and another document chosen in the same session
// never mixes with the first.

#include "keldtesthelpers.h"

#include "kelcablereader.h"
#include "kelimportsession.h"
#include "keltaskreader.h"

#include "logcapture.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace KeldTest;

namespace {

// An export folder of the rich tree with a file in every measurement folder and a report of
// the first task, a data folder, and a session with both readers on them.
struct Import
{
    QTemporaryDir dir;
    QString source = dir.filePath("stick");
    QString data = dir.filePath("data");
    QString outside = dir.filePath("outside");
    RichTree exported;
    KelImportSession session;
    KelCableReader* cables = new KelCableReader(&session);
    KelTaskReader* tasks = new KelTaskReader(&session);
    QSignalSpy accepted{&session, &DataImportSession::measurementDataRequestAccepted};
    QSignalSpy finished{&session, &DataImportSession::measurementDataRequestFinished};
    QSignalSpy failed{&session, &DataImportSession::measurementDataRequestFailed};

    bool make()
    {
        if (!exported.makeFolders(source) || !QDir().mkpath(data) || !QDir().mkpath(outside))
            return false;
        for (const auto& task : exported.root.collectChildren<TaskNode>(false)) {
            for (const auto& measurement : task->collectChildren<MeasurementNode>(false)) {
                if (!KeldTest::writeFile(source + "/" + measurement->path() + "/channel.dat",
                                         measurement->path().toUtf8()) ||
                    !KeldTest::writeFile(source + "/" + measurement->path() + "/.tmp", "hidden"))
                    return false;
            }
        }
        if (!KeldTest::writeFile(source + "/Task_1/Report.pdf", "%PDF report of task 1"))
            return false;
        if (!JsonSerializer().write(source + "/data.keld", exported.root))
            return false;
        session.setDataPath(data);
        session.setSourcePath(source + "/data.keld");
        return true;
    }
    bool load() { return cables->load() && tasks->load(); }
    // Copies end on the reader's worker and are reported back queued: true once `count` ended.
    bool ended(int count)
    {
        return QTest::qWaitFor([&] { return finished.size() + failed.size() >= count; }, 30000);
    }
    // The query id of the measurement at that path.
    int queryOf(const QString& path) const
    {
        for (const QUuid& id : tasks->takeTasks()) {
            const auto task = tasks->takeTask(id);
            for (int query : task->measurementIds()) {
                if (task->measurement(query)->path() == path)
                    return query;
            }
        }
        return -1;
    }
};

// Writes the member of the document's task at the task path, or of its measurement at the
// measurement path when one is given; a null value removes the member.
bool editDocument(const QString& document, const QString& taskPath,
                  const QString& measurementPath, const QString& key, const QJsonValue& value)
{
    QFile file(document);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    const auto edit = [&key, &value](QJsonObject object) {
        if (value.isNull())
            object.remove(key);
        else
            object.insert(key, value);
        return object;
    };
    bool found = false;
    QJsonArray tasks = root.value("tasks").toArray();
    for (int t = 0; t < tasks.size(); ++t) {
        QJsonObject task = tasks.at(t).toObject();
        if (task.value("path").toString() != taskPath)
            continue;
        if (measurementPath.isEmpty()) {
            task = edit(task);
            found = true;
        }
        QJsonArray measurements = task.value("measurements").toArray();
        for (int m = 0; m < measurements.size(); ++m) {
            if (!measurementPath.isEmpty() &&
                measurements.at(m).toObject().value("path").toString() == measurementPath) {
                measurements.replace(m, edit(measurements.at(m).toObject()));
                found = true;
            }
        }
        task.insert("measurements", measurements);
        tasks.replace(t, task);
    }
    root.insert("tasks", tasks);
    return found && KeldTest::writeFile(document, QJsonDocument(root).toJson());
}

} // namespace

class TestKelReaders : public QObject
{
    Q_OBJECT

private slots:
    void readersHandOutWhatTheDocumentHolds();
    void measurementsAreStagedBelowTheDataFolder();
    void aCopyGoesOnBesideTheEventLoopAndACancelStopsIt_data();
    void aCopyGoesOnBesideTheEventLoopAndACancelStopsIt();
    void measurementPathWithoutFolderFails();
    void stagingNeverLeavesItsFolders_data();
    void stagingNeverLeavesItsFolders();
    void aMeasurementNotHandedOverFailsWithWhy_data();
    void aMeasurementNotHandedOverFailsWithWhy();
    void aTaskNotHandedOverIsKnownWithWhy_data();
    void aTaskNotHandedOverIsKnownWithWhy();
    void reportsAreStagedAndTakenAwayOnCancel();
    void anotherDocumentNeverMixesWithTheFirst();
    void outdatedDocument();
};

void TestKelReaders::readersHandOutWhatTheDocumentHolds()
{
    Import import;
    QVERIFY(import.make());
    QVERIFY(import.load());
    QCOMPARE(import.cables->takeCables().size(), 2);
    QCOMPARE(import.tasks->takeTasks().size(), 2);
    const QUuid cable = import.exported.cables.first();
    QSignalSpy available(&import.session, &DataImportSession::cableDataAvailable);
    QVERIFY(import.cables->hasCable(cable));
    QVERIFY(import.cables->hasCable(cable));
    QVERIFY(!import.cables->hasCable(QUuid::createUuid()));
    QCOMPARE(available.size(), 2);
    QCOMPARE(import.cables->takeCable(cable)->uuid(), cable);
    // The node stays with the reader.
    QVERIFY(import.cables->takeCable(cable));
    QVERIFY(!import.cables->takeCable(QUuid::createUuid()));

    const int query = import.queryOf("Task_1/Measurement_7");
    QVERIFY(query > 0);
    QCOMPARE(import.tasks->measurementInfo(query)->semantic(), 7);
    QVERIFY(!import.tasks->measurementInfo(-1));
    QVERIFY(import.tasks->requestMeasurementData(query));
    QCOMPARE(import.accepted.size(), 1);
    QCOMPARE(import.accepted.first().at(1).toInt(), 1);
    QVERIFY(!import.tasks->requestMeasurementData(-1));
    QCOMPARE(import.accepted.size(), 1);
    LogCapture log;
    QVERIFY(!import.tasks->parameterData(query, 10).isValid());
    QVERIFY(!import.tasks->takeChannelData(query, 1, nullptr));
    QVERIFY(log.contains("parameterData method is not supported."));
    QVERIFY(log.contains("takeChannelData method is not supported."));

    // After release the tree is gone; the index still answers.
    import.session.release();
    QVERIFY(!import.cables->load());
    QVERIFY(!import.tasks->load());
    QVERIFY(import.tasks->takeTasks().isEmpty());
    QVERIFY(import.tasks->measurementInfo(query));
}

void TestKelReaders::measurementsAreStagedBelowTheDataFolder()
{
    Import import;
    QVERIFY(import.make());
    QVERIFY(import.load());
    const int query = import.queryOf("Task_2/Measurement_3");
    QVERIFY(import.tasks->copyMeasurementData(query));
    QVERIFY(import.ended(1));
    QCOMPARE(import.finished.size(), 1);
    QCOMPARE(import.finished.first().at(0).toInt(), query);
    QCOMPARE(
        KeldTest::fileTree(import.data),
        (QStringList{"Task_2", "Task_2/temp", "Task_2/temp/Measurement_3",
                     "Task_2/temp/Measurement_3/.tmp", "Task_2/temp/Measurement_3/channel.dat"}));
    QCOMPARE(KeldTest::readFile(import.data + "/Task_2/temp/Measurement_3/channel.dat"),
             QByteArray("Task_2/Measurement_3"));
    QCOMPARE(import.tasks->measurementTargetFolder("x/y/m1"),
             QDir(import.data).absoluteFilePath("x/y/temp"));
    // A second copy finds everything there and still reports finished.
    QVERIFY(import.tasks->copyMeasurementData(query));
    QVERIFY(import.ended(2));
    QCOMPARE(import.finished.size(), 2);
    QVERIFY(import.failed.isEmpty());
}

void TestKelReaders::aCopyGoesOnBesideTheEventLoopAndACancelStopsIt_data()
{
    QTest::addColumn<bool>("report");
    QTest::addColumn<bool>("afterProgress");
    // Only the report copy is cancelled, as an import that gave up waiting for it does.
    QTest::addColumn<bool>("reportAlone");
    QTest::newRow("cancel as soon as the copy was asked for") << false << false << false;
    QTest::newRow("cancel while the copy reports progress") << false << true << false;
    QTest::newRow("cancel once a report file's copy began") << true << true << false;
    QTest::newRow("give up a report file's copy once it began") << true << true << true;
}

// A folder or a report far too large to copy in one event (a sparse file of 2 GB, nothing on
// the disk): the call returns at once, the event loop goes on while the copy goes on (a
// folder's reports its progress, of the bytes the folder holds), and a cancel stops the copy and
// leaves neither the folder nor a part of a file staged, and no end of it is reported
// afterwards.
void TestKelReaders::aCopyGoesOnBesideTheEventLoopAndACancelStopsIt()
{
    QFETCH(bool, report);
    QFETCH(bool, afterProgress);
    QFETCH(bool, reportAlone);
    Import import;
    QVERIFY(import.make());
    const qint64 bigSize = qint64(2) << 30;
    {
        QFile big(import.source +
                  (report ? "/Task_1/Report.pdf" : "/Task_1/Measurement_2/big.dat"));
        QVERIFY(big.open(QIODevice::ReadWrite));
        QVERIFY(big.resize(bigSize));
    }
    QVERIFY(import.load());
    const int query = import.queryOf("Task_1/Measurement_2");
    const int other = import.queryOf("Task_1/Measurement_7");
    QSignalSpy progress(&import.session, &DataImportSession::measurementDataProgress);
    QSignalSpy reportCopied(&import.session, &DataImportSession::reportCopyFinished);
    QSignalSpy reportNotCopied(&import.session, &DataImportSession::reportCopyFailed);
    const auto nothingEnded = [&] {
        return import.finished.isEmpty() && import.failed.isEmpty() && reportCopied.isEmpty() &&
               reportNotCopied.isEmpty();
    };
    if (report) {
        QVERIFY(import.tasks->copyReports({import.exported.report}).isEmpty());
        // Not copied inside the call.
        QVERIFY(!QFileInfo::exists(import.data + "/Task_1/temp/Report.pdf"));
    } else {
        QVERIFY(import.tasks->requestMeasurementData(query));
        QVERIFY(import.tasks->copyMeasurementData(query));
    }
    QVERIFY(nothingEnded());
    if (report) {
        // The worker makes the staging folder right before it copies; the file is written
        // unnamed, and named only when whole.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(import.data + "/Task_1/temp").isDir(), 60000);
    } else if (afterProgress) {
        QVERIFY(progress.wait(60000));
        QCOMPARE(progress.first().at(0).toInt(), query);
        const qint64 copied = progress.first().at(1).toLongLong();
        const qint64 total = progress.first().at(2).toLongLong();
        QVERIFY(copied > 0);
        // The folder's two small files and the big one.
        QVERIFY2(total > bigSize && total < bigSize + 4096 && copied <= total,
                 qPrintable(QStringLiteral("%1 of %2").arg(copied).arg(total)));
    }
    QVERIFY(nothingEnded());
    if (reportAlone)
        import.tasks->cancelReportCopies({import.exported.report});
    else
        import.session.release();
    QCoreApplication::processEvents();
    QVERIFY(nothingEnded());
    const QStringList tree = KeldTest::fileTree(import.data);
    QVERIFY2(!tree.join(' ').contains("Measurement_2") && !tree.join(' ').contains(".copy") &&
                 !tree.join(' ').contains("Report.pdf"),
             qPrintable(tree.join(' ')));
    // What the reader indexed still copies after a cancel.
    QVERIFY(import.tasks->copyMeasurementData(other));
    QVERIFY(import.ended(1));
    QCOMPARE(import.finished.size(), 1);
    QCOMPARE(KeldTest::readFile(import.data + "/Task_1/temp/Measurement_7/channel.dat"),
             QByteArray("Task_1/Measurement_7"));
    // The worker came past the stopped copy: it never placed its file, nor reported an end.
    QVERIFY(!QFileInfo::exists(import.data + "/Task_1/temp/Report.pdf"));
    QVERIFY(reportCopied.isEmpty() && reportNotCopied.isEmpty());
}

void TestKelReaders::measurementPathWithoutFolderFails()
{
    Import import;
    QVERIFY(import.make());
    QVERIFY(import.load());
    const int query = import.queryOf("Task_1/Measurement_2");
    auto measurement = import.tasks->measurementInfo(query);
    MeasurementInfo info = measurement->info();
    info.name = "m1";
    measurement->setInfo(info);
    LogCapture log;
    QVERIFY(!import.tasks->copyMeasurementData(query));
    QVERIFY(log.contains("Wrong path format: "));
    QCOMPARE(import.failed.size(), 1);
    QCOMPARE(import.failed.first().at(1).toInt(), 1);
    QVERIFY(KeldTest::fileTree(import.data).isEmpty());
}

void TestKelReaders::stagingNeverLeavesItsFolders_data()
{
    QTest::addColumn<QString>("trap");
    QTest::newRow("source path with ..") << "source dot dot";
    QTest::newRow("source folder a link out") << "source link";
    QTest::newRow("temp a link out") << "temp link";
    QTest::newRow("staged folder a link out") << "target link";
    QTest::newRow("task folder in the data folder a link out") << "task link";
}

void TestKelReaders::stagingNeverLeavesItsFolders()
{
    QFETCH(QString, trap);
    Import import;
    QVERIFY(import.make());
    QVERIFY(KeldTest::writeFile(import.outside + "/M_x/secret.dat", "outside"));
    QVERIFY(import.load());
    const int query = import.queryOf("Task_1/Measurement_2");
    auto measurement = import.tasks->measurementInfo(query);
    MeasurementInfo info = measurement->info();
    if (trap == "source dot dot") {
        info.name = "Task_1/../../outside/M_x";
        measurement->setInfo(info);
    } else if (trap == "source link") {
        QVERIFY(QDir(import.source + "/Task_1/Measurement_2").removeRecursively());
        QVERIFY(QFile::link(import.outside + "/M_x", import.source + "/Task_1/Measurement_2"));
    } else if (trap == "temp link") {
        QVERIFY(QDir().mkpath(import.data + "/Task_1"));
        QVERIFY(QFile::link(import.outside, import.data + "/Task_1/temp"));
    } else if (trap == "target link") {
        QVERIFY(QDir().mkpath(import.data + "/Task_1/temp"));
        QVERIFY(QFile::link(import.outside + "/M_x", import.data + "/Task_1/temp/Measurement_2"));
    } else if (trap == "task link") {
        QVERIFY(QFile::link(import.outside, import.data + "/Task_1"));
    }
    const QStringList outsideBefore = KeldTest::fileTree(import.outside);
    LogCapture log;
    QVERIFY(!import.tasks->copyMeasurementData(query));
    QCOMPARE(import.failed.size(), 1);
    QVERIFY(import.finished.isEmpty());
    QVERIFY(log.contains("Unsafe path refused:"));
    QCOMPARE(KeldTest::fileTree(import.outside), outsideBefore);
    QVERIFY(!KeldTest::fileTree(import.data).join(' ').contains("secret"));
}

void TestKelReaders::aMeasurementNotHandedOverFailsWithWhy_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("why");
    QTest::newRow("folder links out") << "folder link" << "leads out of its folder";
    QTest::newRow("folder missing") << "missing" << "is not in the source";
    QTest::newRow("folder is a file") << "file" << "is no folder";
    QTest::newRow("named pipe inside") << "pipe" << "Measurement_2/pipe";
    QTest::newRow("file inside links out") << "file link" << "Measurement_2/linked.dat";
    QTest::newRow("semantic undefined") << "semantic 0" << "its semantic is undefined";
}

// The reader never reads what leads out of the export or cannot be copied whole, but the
// measurement stays known under its query id: its copy fails with the reason on the node, for
// the import to name, and leaves nothing staged.
void TestKelReaders::aMeasurementNotHandedOverFailsWithWhy()
{
    QFETCH(QString, damage);
    QFETCH(QString, why);
    Import import;
    QVERIFY(import.make());
    QVERIFY(KeldTest::writeFile(import.outside + "/M_x/secret.dat", "outside"));
    const QString folder = import.source + "/Task_1/Measurement_2";
    if (damage == "folder link") {
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QFile::link(import.outside + "/M_x", folder));
    } else if (damage == "missing") {
        QVERIFY(QDir(folder).removeRecursively());
    } else if (damage == "file") {
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(KeldTest::writeFile(folder, "not a folder"));
    } else if (damage == "pipe") {
        QCOMPARE(mkfifo(QFile::encodeName(folder + "/pipe").constData(), 0600), 0);
    } else if (damage == "file link") {
        QVERIFY(QFile::link(import.outside + "/M_x/secret.dat", folder + "/linked.dat"));
    } else if (damage == "semantic 0") {
        QVERIFY(editDocument(import.source + "/data.keld", "Task_1", "Task_1/Measurement_2",
                             "semantic", 0));
    }
    QVERIFY(import.load());
    const int query = import.queryOf("Task_1/Measurement_2");
    QVERIFY(query > 0);
    const QSharedPointer<MeasurementNode> measurement = import.tasks->measurementInfo(query);
    QVERIFY(measurement);
    // Known from the document alone: the link and the semantic.
    QCOMPARE(measurement->problem().isEmpty(), damage != "folder link" && damage != "semantic 0");
    QVERIFY(import.tasks->requestMeasurementData(query));
    // What shows only while copying (a pipe, a link inside) fails when the copy ends.
    import.tasks->copyMeasurementData(query);
    QVERIFY(import.ended(1));
    QCOMPARE(import.failed.size(), 1);
    QVERIFY(import.finished.isEmpty());
    QVERIFY2(measurement->problem().contains(why), qPrintable(measurement->problem()));
    const QString tree = KeldTest::fileTree(import.data).join(' ');
    QVERIFY2(!tree.contains("Measurement_2") && !tree.contains("secret"), qPrintable(tree));
    // The task's other measurements still come.
    const int other = import.queryOf("Task_1/Measurement_7");
    QVERIFY(import.tasks->requestMeasurementData(other));
    QVERIFY(import.tasks->copyMeasurementData(other));
    QVERIFY(import.ended(2));
    QCOMPARE(import.finished.size(), 1);
}

void TestKelReaders::aTaskNotHandedOverIsKnownWithWhy_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("why");
    QTest::newRow("task folder missing") << "missing" << "is not in the source";
    QTest::newRow("task folder is a file") << "file" << "is no folder";
    QTest::newRow("task folder links out") << "link" << "leads out of its folder";
    QTest::newRow("task without id") << "no id" << "of the document has no id";
    QTest::newRow("task's cable not in the document") << "no cable" << "is not in the document";
}

// A task whose folder cannot be read, or that the document gives no id or no known cable, is
// known with why and with nothing the import could load; the other task reads as before.
void TestKelReaders::aTaskNotHandedOverIsKnownWithWhy()
{
    QFETCH(QString, damage);
    QFETCH(QString, why);
    Import import;
    QVERIFY(import.make());
    const QString folder = import.source + "/Task_2";
    const QString document = import.source + "/data.keld";
    if (damage == "no id")
        QVERIFY(editDocument(document, "Task_2", QString(), "uuid", QJsonValue()));
    else if (damage == "no cable")
        QVERIFY(editDocument(document, "Task_2", QString(), "cableId",
                             QUuid::createUuid().toString()));
    else
        QVERIFY(QDir(folder).removeRecursively());
    if (damage == "file")
        QVERIFY(KeldTest::writeFile(folder, "not a folder"));
    else if (damage == "link")
        QVERIFY(QFile::link(import.outside, folder));
    QVERIFY(import.load());
    QCOMPARE(import.tasks->takeTasks().size(), 2);
    for (const QUuid& id : import.tasks->takeTasks()) {
        const QSharedPointer<TaskNode> task = import.tasks->takeTask(id);
        QVERIFY(task);
        // Known under an id of its own (a fresh one without id); one the document lacks parts
        // of is read no further, its cable included.
        QVERIFY(!id.isNull());
        const bool documentDamage = damage == "no id" || damage == "no cable";
        QCOMPARE(!task->cable(), task->record().path == "Task_2" && documentDamage);
        if (task->record().path == "Task_2") {
            QVERIFY2(task->problem().contains(why), qPrintable(task->problem()));
            QVERIFY(task->measurementIds().isEmpty());
            QVERIFY(task->collectChildren<ReportNode>(false).isEmpty());
        } else {
            QVERIFY(task->problem().isEmpty());
            QCOMPARE(task->measurementIds().size(), 3);
        }
    }
}

void TestKelReaders::reportsAreStagedAndTakenAwayOnCancel()
{
    Import import;
    QVERIFY(import.make());
    QVERIFY(import.load());
    QSignalSpy copied(&import.session, &DataImportSession::reportCopyFinished);
    QSignalSpy notCopied(&import.session, &DataImportSession::reportCopyFailed);
    const QUuid report = import.exported.report;
    QVERIFY(import.tasks->copyReports({}).isEmpty());
    QVERIFY(KeldTest::fileTree(import.data).isEmpty());
    const QString staged = import.data + "/Task_1/temp/Report.pdf";
    // Another file under its name is never overwritten: the copy fails on its way. What the
    // document does not hold fails at once.
    QVERIFY(KeldTest::writeFile(staged, "another report"));
    const QUuid unknown = QUuid::createUuid();
    QCOMPARE(import.tasks->copyReports({report, unknown}), QVector<QUuid>{unknown});
    QTRY_COMPARE_WITH_TIMEOUT(notCopied.size(), 1, 30000);
    QCOMPARE(notCopied.first().first().toUuid(), report);
    QVERIFY(copied.isEmpty());
    QCOMPARE(KeldTest::readFile(staged), QByteArray("another report"));
    QVERIFY(QFile::remove(staged));
    // Both tasks link the report; only the first has its file, and that delivers it, later.
    QVERIFY(import.tasks->copyReports({report}).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(copied.size(), 1, 30000);
    QCOMPARE(copied.first().first().toUuid(), report);
    QCOMPARE(KeldTest::readFile(staged), QByteArray("%PDF report of task 1"));
    // A measurement staged into the second task's "temp" keeps that folder on cancel.
    QVERIFY(import.tasks->copyMeasurementData(import.queryOf("Task_2/Measurement_2")));
    QVERIFY(import.ended(1));
    // An earlier copy of the same file is not overwritten, yet counts as delivered.
    QVERIFY(KeldTest::writeFile(import.data + "/Task_2/temp/Report.pdf", "already there"));
    QVERIFY(import.tasks->copyReports({report}).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(copied.size(), 2, 30000);
    QCOMPARE(notCopied.size(), 1);
    QCOMPARE(KeldTest::readFile(staged), QByteArray("%PDF report of task 1"));
    QCOMPARE(KeldTest::readFile(import.data + "/Task_2/temp/Report.pdf"),
             QByteArray("already there"));

    import.session.release();
    // The copy is gone with the "temp" folder it emptied; the folder with a staged measurement
    // stays, and so does the report copy the reader did not make.
    QVERIFY(!QFileInfo::exists(import.data + "/Task_1/temp"));
    QVERIFY(QFileInfo::exists(import.data + "/Task_2/temp/Measurement_2/channel.dat"));
    QCOMPARE(KeldTest::readFile(import.data + "/Task_2/temp/Report.pdf"),
             QByteArray("already there"));
}

void TestKelReaders::anotherDocumentNeverMixesWithTheFirst()
{
    Import first;
    QVERIFY(first.make());
    QVERIFY(first.load());
    const int oldQuery = first.queryOf("Task_1/Measurement_2");
    QVERIFY(oldQuery > 0);
    // A second export folder in the same session.
    QTemporaryDir other;
    RichTree second;
    QVERIFY(second.makeFolders(other.path()));
    QVERIFY(JsonSerializer().write(other.filePath("data.keld"), second.root));
    first.session.setSourcePath(other.filePath("data.keld"));
    QVERIFY(first.load());
    QList<QUuid> cables = first.cables->takeCables();
    std::sort(cables.begin(), cables.end());
    QList<QUuid> expected = second.cables;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(cables, expected);
    QCOMPARE(first.tasks->takeTasks().size(), 2);
    for (const QUuid& id : first.tasks->takeTasks())
        QVERIFY(second.tasks.contains(id));
    // The first document's measurements are no longer offered.
    QVERIFY(!first.tasks->measurementInfo(oldQuery));
    QVERIFY(!first.tasks->requestMeasurementData(oldQuery));
    // Reading the same document again keeps what it read.
    QVERIFY(first.load());
    QCOMPARE(first.cables->takeCables().size(), 2);
}

void TestKelReaders::outdatedDocument()
{
    QTemporaryDir dir;
    QVERIFY(KeldTest::writeFile(dir.filePath("data.keld"), "{\"version\": 1, \"tasks\": []}"));
    KelImportSession session;
    KelCableReader cables(&session);
    KelTaskReader tasks(&session);
    session.setSourcePath(dir.filePath("data.keld"));
    QVERIFY(!cables.load());
    QVERIFY(tasks.load());
    QVERIFY(tasks.takeTasks().isEmpty());
    QVERIFY(session.isOutdated());
    // No source, or none there: nothing is read.
    session.setSourcePath(dir.filePath("gone.keld"));
    QVERIFY(!cables.load());
    QVERIFY(!tasks.load());
}

QTEST_GUILESS_MAIN(TestKelReaders)
#include "tst_kelreaders.moc"
