// The round trip through the program's own exchange format, second step: an empty program loads
// the built plugin, builds an import context through the data-exchange manager, reads the first
// step's export with both readers and stages every measurement and the report. The records equal
// the ones the first step's program held, apart from what the format and its reader change, and
// the staged folders and the report are byte for byte the originals.

#include "../../../../exchange/treehash.h"
#include "../../../../reports/fixtures/reportfixture.h"
#include "roundtripsupport.h"

#include "exchange/cablereaderinterface.h"
#include "exchange/dataexchangemanager.h"
#include "exchange/dataexchangeplugininterface.h"
#include "exchange/dataimportsession.h"
#include "exchange/importcontext.h"
#include "exchange/taskreaderinterface.h"

#include <QCryptographicHash>
#include <QSignalSpy>

using namespace ReportFixture;

// Compares the export step's results with what the plugin's readers give back, in two stages. The
// records come first: both readers load data.keld, and a text summary of their nodes is matched
// line by line with the one the export step wrote. Then the task node from that reading supplies
// the measurement and report ids for the copies into the task's temp folder, whose digests must
// match those of the exporting program's data folder. The copies finish asynchronously, so their
// outcome is taken from the session's signals. Nothing is accepted here; the test ends with the
// staged files.
class TestKeldRoundTripImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void emptyProgramReadsTheExportBack();
};

void TestKeldRoundTripImport::initTestCase()
{
    QVERIFY2(QFileInfo::exists(RoundTrip::expectedFile()),
             "the export step (tst_keldroundtripexport) runs first");
    // Emptied before startCore(), so that the core starts without cables or tasks. This data path
    // must not be the folder the export step recorded, because its files are the originals
    // compared at the end.
    QVERIFY(RoundTrip::emptyFolder(dataPath()));
    QVERIFY(startCore());
    QVERIFY(core()->cableManager()->cables().isEmpty());
    QVERIFY(core()->taskManager()->tasks().isEmpty());
}

void TestKeldRoundTripImport::emptyProgramReadsTheExportBack()
{
    DataExchangeManager manager(QStringLiteral(CORVANE_BUILD_DIR "/plugins/dataExchange"), nullptr);
    QVERIFY(manager.initialize());
    DataExchangePluginInterface* plugin =
        manager.plugin(GlobalConfiguration::defaultExchangeFormatUuid());
    QVERIFY(plugin);
    QObject wizard;
    std::unique_ptr<ImportContext> context(manager.createImportContext(plugin, nullptr));
    QVERIFY(context && context->session && context->cableReader && context->taskReader);
    // The wizard is declared before the context and therefore destroyed after it, so the session
    // keeps its parent until the context is gone.
    context->session->setParent(&wizard);
    DataImportSession* session = context->session;
    QCOMPARE(session->dataPath(), dataPath());
    // Set before load(), which takes no path itself; the readers know the source only through
    // their session.
    session->setSourcePath(RoundTrip::stick() + "/data.keld");
    QVERIFY(context->cableReader->load());
    QVERIFY(context->taskReader->load());

    QList<QSharedPointer<CableNode>> cables;
    for (const QUuid& id : context->cableReader->takeCables())
        cables << context->cableReader->takeCable(id);
    QList<QSharedPointer<TaskNode>> tasks;
    for (const QUuid& id : context->taskReader->takeTasks())
        tasks << context->taskReader->takeTask(id);
    QCOMPARE(cables.size(), 1);
    QCOMPARE(tasks.size(), 1);

    // Only the expected side is converted: each line by asRead(), then the whole list by
    // withDescriptionTexts(). The summary of the nodes read is compared as it is.
    QStringList expected;
    for (const QString& line : RoundTrip::readLines(RoundTrip::expectedFile()))
        expected << RoundTrip::asRead(line);
    expected = RoundTrip::withDescriptionTexts(expected);
    const QStringList read = RoundTrip::summaryOf(cables, tasks);
    for (int i = 0; i < qMax(read.size(), expected.size()); ++i)
        QVERIFY2(read.value(i) == expected.value(i),
                 qPrintable(QString("line %1\n  read:     %2\n  expected: %3")
                                .arg(i + 1)
                                .arg(read.value(i), expected.value(i))));

    // Every measurement and the report staged, byte for byte.
    const QSharedPointer<TaskNode> task = tasks.first();
    // Both spies exist before the first request, so no result is missed. Failures are counted in
    // the wait below as well, so a failed copy ends it at once instead of using up the 60 seconds.
    QSignalSpy finished(session, &DataImportSession::measurementDataRequestFinished);
    QSignalSpy failed(session, &DataImportSession::measurementDataRequestFailed);
    for (int query : task->measurementIds()) {
        QVERIFY(context->taskReader->requestMeasurementData(query));
        QVERIFY(context->taskReader->copyMeasurementData(query));
    }
    // The copies end on the reader's worker, reported back queued.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size() + failed.size(), task->measurementIds().size(),
                              60000);
    QCOMPARE(finished.size(), task->measurementIds().size());
    QVERIFY(failed.isEmpty());
    QVector<QUuid> reports;
    for (const auto& report : task->collectChildren<ReportNode>(false))
        reports << report->uuid();
    QCOMPARE(reports.size(), 1);
    // Same pattern as for the measurements: listen first, then copy, then wait for either outcome.
    QSignalSpy reportCopied(session, &DataImportSession::reportCopyFinished);
    QSignalSpy reportNotCopied(session, &DataImportSession::reportCopyFailed);
    QVERIFY(context->taskReader->copyReports(reports).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(reportCopied.size() + reportNotCopied.size(), 1, 60000);
    QCOMPARE(reportCopied.size(), 1);

    const QString taskPath = task->record().path;
    const QString staged = QDir(dataPath()).absoluteFilePath(taskPath + "/temp");
    const QString exportData = RoundTrip::readLines(RoundTrip::exportDataFile()).value(0);
    // Stops here if no path was recorded or the folder has gone, since the digests below need the
    // originals.
    QVERIFY(QFileInfo(exportData).isDir());
    const QString original = QDir(exportData).absoluteFilePath(taskPath);
    QStringList expectedFiles;
    for (const auto& measurement : task->collectChildren<MeasurementNode>(false)) {
        // The last part of the path is the measurement's folder name. Put before each entry, it
        // turns paths relative to that folder into paths relative to temp, the form the staged
        // digests have.
        const QString name = measurement->path().section('/', -1);
        for (const QString& entry : TreeHash::fileDigests(original + "/" + name))
            expectedFiles << name + "/" + entry;
    }
    for (const QString& entry : TreeHash::fileDigests(original)) {
        // An entry starts with the relative path and a space, so the space in the prefix keeps out
        // names that merely begin with "Report.pdf".
        if (entry.startsWith("Report.pdf "))
            expectedFiles << entry;
    }
    expectedFiles.sort();
    // Ten files: two for each of the four measurements, plus the report and the hidden .notes file
    // that the export step put into one measurement folder.
    QCOMPARE(expectedFiles.size(), 4 * 2 + 2);
    QCOMPARE(TreeHash::fileDigests(staged), expectedFiles);
    QVERIFY(TreeHash::fileDigests(staged).join('\n').contains("/.notes "));
}

REPORT_TEST_MAIN(TestKeldRoundTripImport)
#include "tst_keldroundtripimport.moc"
