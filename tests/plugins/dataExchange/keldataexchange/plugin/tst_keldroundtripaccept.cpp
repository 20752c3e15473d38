// The round trip through the program's own exchange format, third step: on an empty database and
// data folder the importer runs the first step's export in the wizard's order (cable and task
// import on, the report ticked) and accepts. The cable, the task and its report are stored with
// every text, device, device text, level and rating of the first step's program and every
// measurement loads from its folder, the measurement folders and "Report.pdf" are the originals
// byte for byte, nothing of the staging is left, and the IEC levels are the single-precision
// products of the exported ones.

#include "../../../../exchange/treehash.h"
#include "../../../../reports/fixtures/reportfixture.h"
#include "roundtripsupport.h"

#include "db/overviewrepository.h"
#include "exchange/cableconverter.h"
#include "exchange/dataexchangenode.h"
#include "exchange/dataexchangemanager.h"
#include "exchange/dataimporter.h"
#include "exchange/dataimportsession.h"
#include "exchange/importcontext.h"
#include "exchange/taskconverter.h"
#include "exchange/taskreaderinterface.h"

#include <QCryptographicHash>
#include <QSignalSpy>

using namespace ReportFixture;

namespace {

QSet<QUuid> idsOf(const QSignalSpy& spy)
{
    QSet<QUuid> ids;
    for (const QList<QVariant>& entry : spy)
        ids.insert(entry.first().toUuid());
    return ids;
}

} // namespace

class TestKeldRoundTripAccept : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void emptyProgramImportsTheExport();
};

void TestKeldRoundTripAccept::initTestCase()
{
    QVERIFY2(QFileInfo::exists(RoundTrip::expectedFile()),
             "the export step (tst_keldroundtripexport) runs first");
    QVERIFY(RoundTrip::emptyFolder(dataPath()));
    QVERIFY(startCore());
    QVERIFY(core()->cableManager()->cables().isEmpty());
    QVERIFY(core()->taskManager()->tasks().isEmpty());
}

void TestKeldRoundTripAccept::emptyProgramImportsTheExport()
{
    DataExchangeManager manager(QStringLiteral(CORVANE_BUILD_DIR "/plugins/dataExchange"), nullptr);
    QVERIFY(manager.initialize());
    QObject wizard;
    DataImporter importer;
    QVERIFY(manager.selectImportFormat(GlobalConfiguration::defaultExchangeFormatUuid(), &importer,
                                       nullptr));
    ImportContext* context = importer.context();
    QVERIFY(context && context->session && context->taskReader && context->cableReader);
    context->session->setParent(&wizard);
    context->session->setSourcePath(RoundTrip::stick() + "/data.keld");
    importer.onImportConfigurationChanged();
    QVERIFY(importer.validateImport(true, true));

    // The wizard's order, every choice taken.
    QSignalSpy cables(&importer, &DataImporter::cableImported);
    QSignalSpy tasks(&importer, &DataImporter::taskImported);
    QSignalSpy reports(&importer, &DataImporter::reportToImport);
    QSignalSpy rejected(&importer, &DataImporter::taskImportRejected);
    QSignalSpy finished(&importer, &DataImporter::importFinished);
    QSignalSpy failed(&importer, &DataImporter::measurementImportFailed);
    QVERIFY(importer.prepareCableImport());
    QCOMPARE(cables.size(), 1);
    QVERIFY(importer.applyCableChoices(idsOf(cables), {}));
    QVERIFY(importer.prepareTaskImport());
    QCOMPARE(tasks.size(), 1);
    const QSet<QUuid> kept = idsOf(tasks);
    QVERIFY(importer.offerReports(kept, {}));
    QCOMPARE(reports.size(), 1);
    QVERIFY(importer.selectReport(reports.first().first().toUuid()));
    QVERIFY(importer.startDataImport(kept, {}));
    QVERIFY(finished.wait(30000));
    QVERIFY(rejected.isEmpty());
    QVERIFY(failed.isEmpty());
    QVERIFY(waitForWorker());
    QVERIFY(importer.acceptImport());
    QVERIFY(waitForWorker());

    const QUuid taskId = *kept.begin();
    const QSharedPointer<TaskNode> node = context->taskReader->takeTask(taskId);
    QVERIFY(node);
    Task* task = core()->taskManager()->task(taskId);
    QVERIFY(task);
    QCOMPARE(task->cableId(), cables.first().first().toUuid());
    QVERIFY(core()->cableManager()->cable(task->cableId()));
    const QUuid reportId = reports.first().first().toUuid();
    QVERIFY(core()->reportManager()->report(reportId));

    // The folders are the exported ones byte for byte; the staging is gone.
    const QString taskFolder = QDir(dataPath()).absoluteFilePath(task->taskPath());
    const QString exportData = RoundTrip::readLines(RoundTrip::exportDataFile()).value(0);
    const QString original = QDir(exportData).absoluteFilePath(task->taskPath());
    QStringList expectedFiles;
    for (const auto& measurement : node->collectChildren<MeasurementNode>(false)) {
        const QString name = measurement->path().section('/', -1);
        for (const QString& entry : TreeHash::fileDigests(original + "/" + name))
            expectedFiles << name + "/" + entry;
    }
    for (const QString& entry : TreeHash::fileDigests(original)) {
        if (entry.startsWith("Report.pdf "))
            expectedFiles << entry;
    }
    expectedFiles.sort();
    QCOMPARE(TreeHash::fileDigests(taskFolder), expectedFiles);
    QVERIFY(!QFileInfo::exists(taskFolder + "/temp"));
    QVERIFY(!QFileInfo::exists(taskFolder + "/.import-backup"));

    // Every record as the program now holds it, the measurements loaded from their folders,
    // equals what the first step's program held, apart from the format's stated losses.
    task->freeMeasurements();
    QSignalSpy loaded(task, &Task::finishedLoadingMeasurements);
    task->loadMeasurements();
    QVERIFY(loaded.wait(20000) || task->isLoaded());
    QVERIFY(waitForWorker());
    QCOMPARE(task->measurementIds().size(), node->measurementIds().size());
    DataExchangeNode held;
    const auto heldCable = CableConverter::toCableNode(
        core()->cableManager()->cable(task->cableId()), held);
    const auto heldTask = TaskConverter::toTaskNode(task, held);
    // A measurement is known by its folder: the identity it has in memory is given anew by
    // every load of the folder.
    static const QRegularExpression loadedIdentity(QStringLiteral("^( measurement )\\{[^}]+\\} "));
    const auto asRead = [](const QStringList& lines) {
        QStringList result;
        for (const QString& line : lines)
            result << RoundTrip::asRead(line).replace(loadedIdentity, QStringLiteral("\\1"));
        // Measurements of the same minute come in either order.
        for (int i = 0; i < result.size();) {
            int end = i;
            while (end < result.size() && result.at(end).startsWith(" measurement "))
                ++end;
            std::sort(result.begin() + i, result.begin() + end);
            i = end > i ? end : i + 1;
        }
        return RoundTrip::withDescriptionTexts(result);
    };
    // A cable or task that comes without a comment is given the import's note.
    QStringList expected = asRead(RoundTrip::readLines(RoundTrip::expectedFile()));
    static const QRegularExpression withoutComment(QStringLiteral("^((cable|task) .* comment=)\"\""));
    // A saved task's rating without a time takes the task's creation time, as every save does.
    static const QRegularExpression created(QStringLiteral("^task \\S+ created=(\\S+ \\S+) "));
    static const QRegularExpression untimedTaskRating(
        QStringLiteral("^( evaluation .* task=\\{(?!0{8})[^}]+\\} .* time=)-$"));
    QString taskCreated;
    for (QString& line : expected) {
        line.replace(withoutComment, QStringLiteral("\\1\"") + importer.importNote() + "\"");
        const QRegularExpressionMatch task = created.match(line);
        if (task.hasMatch())
            taskCreated = task.captured(1);
        line.replace(untimedTaskRating, QStringLiteral("\\1") + taskCreated);
    }
    const QStringList stored = asRead(RoundTrip::summaryOf({heldCable}, {heldTask}));
    for (int i = 0; i < qMax(stored.size(), expected.size()); ++i)
        QVERIFY2(stored.value(i) == expected.value(i),
                 qPrintable(QString("line %1\n  stored:   %2\n  expected: %3")
                                .arg(i + 1)
                                .arg(stored.value(i), expected.value(i))));

    // The IEC levels are the exported pC levels turned into coulomb in single precision.
    Db::OverviewRepository* overview = core()->databaseManager()->overviewRepository();
    const QMap<int, int> levels = node->record().sensitivityLevels;
    QVERIFY(!levels.isEmpty());
    for (auto it = levels.cbegin(); it != levels.cend(); ++it) {
        const Db::IecEntityPtr entry = overview->iecEntity(reportId, it.key());
        QVERIFY2(entry, qPrintable(QString::number(it.key())));
        const double expected = double(float(it.value()) * 1e-12f);
        QCOMPARE(entry->sensitivityLevel(), expected);
    }
}

REPORT_TEST_MAIN(TestKeldRoundTripAccept)
#include "tst_keldroundtripaccept.moc"
