// Damaged program-format sources through the whole importer: an export of a local task (four
// measurement folders and its report) is copied for every case and damaged at random - the
// document truncated or overwritten with garbage, a measurement folder missing or replaced by a
// file, the report file replaced by a folder - and then imported in the wizard's order as an
// update of that task, to accept or reject. Every case ends (the source is refused at once, or
// importFinished comes within its bound), logs a line naming the damaged input, and leaves every
// file of the data folder as it was; a reject leaves every row of the database as it was too.
// The run is seeded (CORVANE_FUZZ_SEED gives another seed); a failing case names the seed and
// its number.

#include "importtestsupport.h"
#include "treehash.h"

#include "kelcablereader.h"
#include "kelexporter.h"
#include "kelexportsession.h"
#include "kelimportsession.h"
#include "keltaskreader.h"

#include "devices/measurement.h"
#include "exchange/taskconverter.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <QSignalSpy>

using namespace ReportFixture;
using namespace ImportTest;

namespace {

constexpr int Cases = 30;
constexpr quint32 DefaultSeed = 20261219;
constexpr int EndMs = 30000;

quint32 seed()
{
    bool ok = false;
    const quint32 given = qEnvironmentVariable("CORVANE_FUZZ_SEED").toUInt(&ok);
    return ok ? given : DefaultSeed;
}

enum class Damage
{
    TruncatedDocument,
    GarbageDocument,
    MissingMeasurementFolder,
    MeasurementFolderIsAFile,
    ReportIsAFolder,
    Count,
};

const char* nameOf(Damage damage)
{
    switch (damage) {
    case Damage::TruncatedDocument:
        return "truncated document";
    case Damage::GarbageDocument:
        return "garbage document";
    case Damage::MissingMeasurementFolder:
        return "missing measurement folder";
    case Damage::MeasurementFolderIsAFile:
        return "measurement folder is a file";
    case Damage::ReportIsAFolder:
        return "report is a folder";
    case Damage::Count:
        break;
    }
    return "";
}

bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString copy = QDir(to).filePath(QDir(from).relativeFilePath(file));
        if (!QDir().mkpath(QFileInfo(copy).absolutePath()) || !QFile::copy(file, copy))
            return false;
    }
    return true;
}

// Every file and folder of the data folder but the database's own files.
QMap<QString, QString> dataFiles()
{
    QMap<QString, QString> files = TreeHash::entries(dataPath());
    const QString database =
        QString::fromLatin1(RecordStore::Database::DatabaseConfig::DefaultFileName);
    for (auto it = files.begin(); it != files.end();) {
        if (it.key().startsWith(database))
            it = files.erase(it);
        else
            ++it;
    }
    return files;
}

} // namespace

class TestTaskImportFuzz : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void damagedSourcesEndWithAnErrorAndLoseNothing();

private:
    // Damages the copy of the export in the case's folder; returns the name a log line must hold.
    QString damage(Damage kind, const QString& source, QRandomGenerator& random);
    // Runs one case; empty when it held, else what went wrong.
    QString runCase(Damage kind, bool accept, QRandomGenerator& random);

    RecordingEngine* m_log = nullptr;
    QTemporaryDir m_export;
    QUuid m_taskId;
    QString m_taskPath;
    QStringList m_measurementFolders;
};

void TestTaskImportFuzz::initTestCase()
{
    QVERIFY(startCore());
    m_log = installRecordingEngine();
    const Scene scene = makeScene();
    QVERIFY(scene.report);
    Task* task = scene.task;
    task->setStationId(scene.stationA);
    task->setTester(QStringLiteral("Fuzz"));
    task->setComment(QStringLiteral("local task"));
    for (int semantic : {2, 7, 2, 7}) {
        Measurement* measurement = task->addNewMeasurement();
        QVERIFY(measurement);
        measurement->setSemantic(semantic);
        QVERIFY(measurement->save());
        QVERIFY(QTest::qWaitFor([measurement] { return measurement->isSaved(); }, 20000));
    }
    QVERIFY(core()->taskManager()->saveTask(task));
    QVERIFY(waitForWorker());
    m_taskId = task->entityId();
    m_taskPath = task->taskPath();
    const QString folder = QDir(dataPath()).filePath(m_taskPath);
    QRandomGenerator random(7);
    QByteArray channel(64 * 1024, Qt::Uninitialized);
    for (char& byte : channel)
        byte = char(random.bounded(256));
    for (const Measurement* measurement : task->sortedMeasurementList()) {
        const QString name = measurement->path().section('/', -1);
        m_measurementFolders << name;
        QVERIFY(writeFile(folder + "/" + name + "/channel.dat", channel));
        QVERIFY(writeFile(folder + "/" + name + "/notes.json", "{\"note\": 1}"));
    }
    QVERIFY(writeFile(folder + "/Report.pdf", "%PDF-1.4 local report"));

    auto root = QSharedPointer<DataExchangeNode>::create();
    root->appendCable(CableConverter::toCableNode(scene.cable, *root));
    root->appendTask(TaskConverter::toTaskNode(task, *root));
    KelExportSession session;
    session.setDataPath(dataPath());
    session.setTargetPath(m_export.path());
    auto* exporter = new KelExporter(&session);
    exporter->setSyncProgram(QStringLiteral(
        CORVANE_SOURCE_DIR "/tests/plugins/dataExchange/keldataexchange/fakesync/sync-ok"));
    QSignalSpy exported(&session, &DataExportSession::exportFinished);
    exporter->start(root);
    QVERIFY(!exported.isEmpty() || exported.wait(EndMs));
    QVERIFY(exported.first().first().toBool());
    QVERIFY(QFileInfo::exists(m_export.filePath("data.keld")));
    QVERIFY(QFileInfo::exists(m_export.filePath(m_taskPath + "/Report.pdf")));
    QVERIFY(settle());
}

QString TestTaskImportFuzz::damage(Damage kind, const QString& source, QRandomGenerator& random)
{
    const QString document = QDir(source).filePath("data.keld");
    const QString taskFolder = QDir(source).filePath(m_taskPath);
    const QString measurement = m_measurementFolders.at(random.bounded(m_measurementFolders.size()));
    switch (kind) {
    case Damage::TruncatedDocument: {
        QByteArray content = readFile(document);
        // Cut before the closing brace, so that the document can never be whole.
        const int end = content.lastIndexOf('}');
        content.truncate(end > 1 ? random.bounded(1, end) : 0);
        return writeFile(document, content) ? QStringLiteral("data.keld") : QString();
    }
    case Damage::GarbageDocument: {
        QByteArray garbage(random.bounded(1, 4096), Qt::Uninitialized);
        for (char& byte : garbage)
            byte = char(random.bounded(256));
        // A document starts with its object; garbage never does.
        garbage[0] = '\x01';
        return writeFile(document, garbage) ? QStringLiteral("data.keld") : QString();
    }
    case Damage::MissingMeasurementFolder:
        return QDir(taskFolder + "/" + measurement).removeRecursively() ? measurement : QString();
    case Damage::MeasurementFolderIsAFile:
        return QDir(taskFolder + "/" + measurement).removeRecursively() &&
                       writeFile(taskFolder + "/" + measurement, "not a folder")
                   ? measurement
                   : QString();
    case Damage::ReportIsAFolder:
        return QFile::remove(taskFolder + "/Report.pdf") &&
                       QDir().mkpath(taskFolder + "/Report.pdf/inside")
                   ? QStringLiteral("Report.pdf")
                   : QString();
    case Damage::Count:
        break;
    }
    return QString();
}

QString TestTaskImportFuzz::runCase(Damage kind, bool accept, QRandomGenerator& random)
{
    QTemporaryDir source;
    if (!copyTree(m_export.path(), source.path()))
        return QStringLiteral("the export could not be copied");
    const QString badInput = damage(kind, source.path(), random);
    if (badInput.isEmpty())
        return QStringLiteral("the source could not be damaged");
    const QMap<QString, QString> filesBefore = dataFiles();
    QMap<QString, QStringList> rowsBefore = tableRows();
    m_log->clear();

    QObject wizard;
    DataImporter importer;
    auto* session = new KelImportSession(&wizard);
    auto* context = new ImportContext;
    context->pluginName = QStringLiteral("keldataexchange");
    context->session = session;
    context->cableReader = new KelCableReader(session);
    context->taskReader = new KelTaskReader(session);
    session->setDataPath(dataPath());
    session->setSourcePath(QDir(source.path()).filePath("data.keld"));
    importer.setContext(context);
    QSignalSpy updates(&importer, &DataImporter::taskUpdateNeeded);
    QSignalSpy offered(&importer, &DataImporter::reportToImport);
    QSignalSpy finished(&importer, &DataImporter::importFinished);
    importer.onImportConfigurationChanged();
    bool started = false;
    if (importer.validateImport(true, true) && importer.prepareCableImport() &&
        importer.applyCableChoices({}, {})) {
        importer.prepareTaskImport();
        QSet<QUuid> chosen;
        for (const QList<QVariant>& entry : qAsConst(updates))
            chosen.insert(entry.first().toUuid());
        importer.offerReports({}, chosen);
        for (const QList<QVariant>& entry : qAsConst(offered))
            importer.selectReport(entry.first().toUuid());
        started = importer.startDataImport({}, chosen);
        if (finished.isEmpty() && !finished.wait(EndMs))
            return QStringLiteral("no end of the import");
        if (!settle())
            return QStringLiteral("the importer did not settle");
        if (finished.size() != 1)
            return QStringLiteral("importFinished came %1 times").arg(finished.size());
    }
    const bool accepting = started && accept;
    if (accepting)
        importer.acceptImport();
    else
        importer.rejectImport();
    if (!settle())
        return QStringLiteral("the importer did not settle after the end");

    const QStringList lines =
        m_log->texts(QxtLogger::WarningLevel) + m_log->texts(QxtLogger::CriticalLevel);
    if (!std::any_of(lines.begin(), lines.end(),
                     [&](const QString& line) { return line.contains(badInput); }))
        return QStringLiteral("no line names %1: %2").arg(badInput, lines.join("; "));
    if (dataFiles() != filesBefore)
        return QStringLiteral("the data folder changed");
    if (!core()->taskManager()->task(m_taskId))
        return QStringLiteral("the local task is gone");
    // A reject stores nothing; an accept of the damaged source stores the same records again
    // (the source is an export of the local task), apart from the time a rating was written.
    QMap<QString, QStringList> rowsAfter = tableRows();
    if (accepting) {
        rowsAfter.remove("ratings");
        rowsBefore.remove("ratings");
    }
    if (rowsAfter != rowsBefore) {
        QStringList changed;
        for (auto it = rowsAfter.cbegin(); it != rowsAfter.cend(); ++it) {
            if (it.value() != rowsBefore.value(it.key()))
                changed << it.key() + ": " + it.value().join(" / ") + " WAS " +
                               rowsBefore.value(it.key()).join(" / ");
        }
        return QStringLiteral("rows changed: ") + changed.join("\n");
    }
    return QString();
}

void TestTaskImportFuzz::damagedSourcesEndWithAnErrorAndLoseNothing()
{
    const quint32 first = seed();
    QRandomGenerator random(first);
    for (int number = 0; number < Cases; ++number) {
        // Every kind comes up in turn; the details and the ending are drawn.
        const auto kind = Damage(number % int(Damage::Count));
        const bool accept = random.bounded(2) == 1;
        const QString failure = runCase(kind, accept, random);
        QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("seed %1 case %2 (%3, %4): %5")
                                                   .arg(first)
                                                   .arg(number)
                                                   .arg(nameOf(kind))
                                                   .arg(accept ? "accept" : "reject")
                                                   .arg(failure)));
    }
}

REPORT_TEST_MAIN(TestTaskImportFuzz)
#include "tst_taskimportfuzz.moc"
