// Damaged program-format sources through the whole importer: an export of a local task (four
// measurement folders and its report) is copied for every case and damaged at random, with the
// damages the program-format plugin's own fuzz stages - the document truncated, overwritten with
// garbage or with a few bytes flipped; a measurement folder missing, replaced by a file or by a
// link out of the export, holding a named pipe or a file that links out, ten thousand small
// files or a chain of 300 folders; the report file replaced by a folder, a named pipe or a link
// out; the task folder replaced by a file; the task's id or cable taken out of the document, a
// measurement given an undefined semantic - and then imported in the wizard's order as an
// update of that task, to accept or reject.
// Every case ends (the source is refused at once, or importFinished comes within its bound),
// changes nothing beside the data folder nor in the source or what it links to, and a reject
// leaves every file and row as it was. A source that lost something logs a line naming what it
// lost (a flipped byte may leave a document that still reads), its accept answers false and
// leaves every file as it was (one that lost only its report still brings its measurement
// folders and keeps the local report); a source that is still whole (many files, deep folders) is
// accepted as complete, and then each measurement folder and the report are the source's while
// everything else is as it was.
// The second half does the same with a source that delivers measurements channel by channel
// (request type 0, the typezero plugin driven through its control interface): random tasks,
// measurements and chunk counts, and one request hit by a fault - an empty or surplus delivery,
// the source failing or falling silent mid-way, a malformed chunk, a calibration whose PD-event
// view never reports. Every case ends within its bound, a warning names the hit request, what
// was stored before is still there unchanged, nothing beside the data folder changes, a reject
// stores nothing, and an accept answers
// true only when nothing went wrong and then holds every measurement with every sample.
// The third half imports the reference script's documents (versions 2 to 4 and the unusable
// ones) and seeded damaged variants of them (cut short, bytes flipped) with every choice taken,
// and accepts: nothing stored is lost (files, tasks, cables), every task the script reads is
// stored with its measurement folders or named by a line, every task and measurement the reader
// drops for damage (no id, cable missing, folder missing or unsafe, undefined semantic) is
// named, and an accept with any of them answers false.
// The run is seeded (CORVANE_FUZZ_SEED gives another seed); a failing case names the seed and
// its number. CTest runs the cases in three processes (each takes every third case); run by
// hand, the test runs them all.

#include "importtestsupport.h"
#include "keldimportcontext.h"
#include "testshard.h"
#include "treehash.h"
#include "typezerosource.h"
#include "datafolder.h"

#include "../plugins/dataExchange/keldataexchange/keldtesthelpers.h"

#include "kelexporter.h"
#include "kelexportsession.h"

#include "data/channels/abstractchannel.h"
#include "data/channels/chunk.h"
#include "devices/measurement.h"
#include "exchange/importsteps.h"
#include "exchange/taskconverter.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <functional>

#include <sys/stat.h>

using namespace ReportFixture;
using namespace ImportTest;

namespace {

// Three cases of every damage kind.
constexpr int Cases = 51;
constexpr int ChannelCases = 32;
// Damaged variants of every reference document that holds tasks.
constexpr int ReferenceVariants = 8;
constexpr quint32 DefaultSeed = 20261219;
constexpr int EndMs = 30000;

quint32 seed()
{
    bool ok = false;
    const quint32 given = qEnvironmentVariable("CORVANE_FUZZ_SEED").toUInt(&ok);
    return ok ? given : DefaultSeed;
}

// Each case draws from a generator of its own, so that it is the same case whichever process
// of the test (CTest runs it in parts) takes it.
QRandomGenerator caseRandom(quint32 seed, int number)
{
    return QRandomGenerator(seed ^ (0x9E3779B9u * quint32(number + 1)));
}

// Runs this process's share of the count cases, each with its generator; a case answers its
// failure line, empty when it passed. Every failure is logged with the seed; the lines return.
QStringList runCases(quint32 first, int count,
                     const std::function<QString(int, QRandomGenerator&)>& runCase)
{
    QStringList failures;
    for (int number = 0; number < count; ++number) {
        if (!TestShard::isMine(number))
            continue;
        QRandomGenerator random = caseRandom(first, number);
        const QString failure = runCase(number, random);
        if (!failure.isEmpty())
            failures << failure;
    }
    for (const QString& failure : qAsConst(failures))
        qWarning().noquote() << "seed" << first << failure;
    return failures;
}

enum class Damage
{
    TruncatedDocument,
    GarbageDocument,
    MissingMeasurementFolder,
    MeasurementFolderIsAFile,
    ReportIsAFolder,
    FlippedBytes,
    MeasurementFolderLinksOut,
    ReportLinksOut,
    PipeInMeasurementFolder,
    ReportIsAPipe,
    FileInMeasurementFolderLinksOut,
    ManySmallFiles,
    DeepFolderChain,
    TaskFolderIsAFile,
    TaskWithoutId,
    TaskCableMissing,
    UndefinedSemantic,
    Count,
};

// Damages that leave the measurements whole and lose the report only: an accept brings the
// measurement folders and keeps the local report.
bool losesOnlyTheReport(Damage damage)
{
    return damage == Damage::ReportIsAFolder || damage == Damage::ReportLinksOut ||
           damage == Damage::ReportIsAPipe;
}

// What damage() answers for a source that is still whole: nothing need be named, and an accept
// must bring all of it.
const QString WholeSource = QStringLiteral("+");
// For a source whose damage may leave it readable: nothing need be named.
const QString MaybeReadable = QStringLiteral("*");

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
    case Damage::FlippedBytes:
        return "flipped bytes";
    case Damage::MeasurementFolderLinksOut:
        return "measurement folder links out";
    case Damage::ReportLinksOut:
        return "report links out";
    case Damage::PipeInMeasurementFolder:
        return "named pipe in a measurement folder";
    case Damage::ReportIsAPipe:
        return "report is a named pipe";
    case Damage::FileInMeasurementFolderLinksOut:
        return "file in a measurement folder links out";
    case Damage::ManySmallFiles:
        return "ten thousand small files";
    case Damage::DeepFolderChain:
        return "300 folders deep";
    case Damage::TaskFolderIsAFile:
        return "task folder is a file";
    case Damage::TaskWithoutId:
        return "task without id";
    case Damage::TaskCableMissing:
        return "task's cable missing";
    case Damage::UndefinedSemantic:
        return "measurement of undefined semantic";
    case Damage::Count:
        break;
    }
    return "";
}

// What hits one request of a channel-data source.
enum class Fault
{
    None,
    EmptyDelivery,
    SurplusCompletions,
    LateChunks,
    FailsMidway,
    FallsSilent,
    FlawedChunk,
    SilentView,
    Count,
};

const char* nameOf(Fault fault)
{
    switch (fault) {
    case Fault::None:
        return "no fault";
    case Fault::EmptyDelivery:
        return "empty delivery";
    case Fault::SurplusCompletions:
        return "surplus completions";
    case Fault::LateChunks:
        return "chunks after the end";
    case Fault::FailsMidway:
        return "source fails mid-way";
    case Fault::FallsSilent:
        return "source falls silent";
    case Fault::FlawedChunk:
        return "malformed chunk";
    case Fault::SilentView:
        return "calibration view stays silent";
    case Fault::Count:
        break;
    }
    return "";
}

// Whether an accept of an import hit by the fault still brings everything the source described.
bool harmless(Fault fault)
{
    return fault == Fault::None || fault == Fault::SurplusCompletions || fault == Fault::LateChunks;
}

// A channel-data source as one case draws it.
struct ChannelCase
{
    int tasks = 1;
    QList<int> semantics;
    QList<TypeZeroControl::Chunk> chunks;
    bool later = false;
    Fault fault = Fault::None;
    // The request hit (an ordinal of the plugin's), or the calibration of a silent view (a
    // query id).
    int hit = 0;
    TypeZeroControl::Flaw flaw = TypeZeroControl::Flaw::None;
    int after = 0;
    int extra = 0;
};

QString describe(const ChannelCase& c)
{
    QStringList chunks;
    for (const TypeZeroControl::Chunk& chunk : c.chunks)
        chunks << QStringLiteral("%1:%2%3")
                      .arg(chunk.channelId)
                      .arg(chunk.samples)
                      .arg(chunk.flaw == TypeZeroControl::Flaw::None
                               ? QString()
                               : QStringLiteral("!%1").arg(int(chunk.flaw)));
    QStringList semantics;
    for (int semantic : c.semantics)
        semantics << QString::number(semantic);
    return QStringLiteral("%1 task(s) of [%2], chunks [%3]%4, hit %5, after %6, extra %7")
        .arg(c.tasks)
        .arg(semantics.join(' '), chunks.join(' '), c.later ? " from a thread" : "")
        .arg(c.hit)
        .arg(c.after)
        .arg(c.extra);
}

// Every row of `after` that `before` holds, counted: a row of before missing from after was lost
// or changed.
QStringList missingRows(const QMap<QString, QStringList>& before,
                        const QMap<QString, QStringList>& after)
{
    QStringList missing;
    for (auto table = before.cbegin(); table != before.cend(); ++table) {
        QStringList left = after.value(table.key());
        for (const QString& row : table.value()) {
            if (!left.removeOne(row))
                missing << table.key() + ": " + row;
        }
    }
    return missing;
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

// Every file and folder beside the data folder, which the import must leave as they are; the
// folders the platform's caches and run-time files go to are left out.
QMap<QString, QString> besideDataFiles()
{
    const QString data = QFileInfo(dataPath()).fileName();
    QMap<QString, QString> files = TreeHash::entries(QFileInfo(dataPath()).absolutePath());
    for (auto it = files.begin(); it != files.end();) {
        const QString top = it.key().section('/', 0, 0);
        if (top == data || top.startsWith(QLatin1String("xdg-")))
            it = files.erase(it);
        else
            ++it;
    }
    return files;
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


// The rating rows as saving their tasks leaves them: a task's rating without a time gets the
// task's creation time (Task::save). A row is taken stamped only where `after` holds it so, and
// only from a stored task's creation time. Columns as the tables are made: ratings id, cable_id,
// task_id, measure_id, mode_id, measure_time, ...; tasks id, cable_id, station_id,
// creation_date, ...
QStringList stampedBySave(QStringList ratings, const QMap<QString, QStringList>& after)
{
    QHash<QString, QString> created;
    for (const QString& row : after.value("tasks"))
        created.insert(row.section('|', 0, 0), row.section('|', 3, 3));
    const QStringList afterRatings = after.value("ratings");
    const QString none = QUuid().toString();
    for (QString& row : ratings) {
        QStringList cells = row.split('|');
        if (cells.size() < 6 || !cells.at(5).isEmpty() || cells.at(2) == none ||
            created.value(cells.at(2)).isEmpty())
            continue;
        cells[5] = created.value(cells.at(2));
        const QString stamped = cells.join('|');
        if (!afterRatings.contains(row) && afterRatings.contains(stamped))
            row = stamped;
    }
    ratings.sort();
    return ratings;
}

// What the reference script reads from a document: the tasks it keeps with their measurement
// folders, and what it drops for damage that the import must name.
struct ScriptReading
{
    struct Task
    {
        QString uuid;
        QString path;
        QStringList measurementPaths;
    };
    bool ran = false;
    QList<Task> tasks;
    // Tasks dropped with an id the document holds (cable or folder missing, unsafe path).
    QStringList droppedTaskIds;
    // Tasks dropped whose id the script made up: their path.
    QStringList droppedTaskPaths;
    int tasksWithoutId = 0;
    // Measurements dropped for an undefined semantic.
    QStringList undefinedMeasurementIds;
};

// A text as the script quotes it (JSON).
QString unquoted(const QString& quoted)
{
    const QJsonDocument document =
        QJsonDocument::fromJson(QStringLiteral("[%1]").arg(quoted).toUtf8());
    return document.array().at(0).toString();
}

ScriptReading readByScript(const QString& document)
{
    ScriptReading reading;
    const KeldTest::ScriptRun run = KeldTest::runScript({"read", document, "1"});
    if (!run.finished || run.exitCode != 0)
        return reading;
    reading.ran = true;
    const QString text = QString::fromUtf8(readFile(document));
    static const QRegularExpression path(QStringLiteral(" path=(\"(?:[^\"\\\\]|\\\\.)*\")"));
    static const QRegularExpression droppedPath(QStringLiteral("(?:folder|unsafe path) '(.*)'"));
    for (const QString& line : run.output.split('\n', Qt::SkipEmptyParts)) {
        const QString id = line.section(' ', 1, 1);
        if (line.startsWith("task ")) {
            reading.tasks.append({id, unquoted(path.match(line).captured(1)), {}});
        } else if (line.startsWith(" measurement ") && !reading.tasks.isEmpty()) {
            reading.tasks.last().measurementPaths << unquoted(path.match(line).captured(1));
        } else if (line == "# dropped task without uuid") {
            ++reading.tasksWithoutId;
        } else if (line.startsWith("# dropped task {")) {
            const QString uuid = line.section(' ', 3, 3).chopped(1);
            if (text.contains(uuid.mid(1, 36), Qt::CaseInsensitive))
                reading.droppedTaskIds << uuid;
            else if (const auto match = droppedPath.match(line); match.hasMatch())
                reading.droppedTaskPaths << match.captured(1);
        } else if (line.startsWith("# dropped measurement {") && line.endsWith(": semantic 0")) {
            reading.undefinedMeasurementIds << line.section(' ', 3, 3).chopped(1);
        }
    }
    return reading;
}
} // namespace

class TestTaskImportFuzz : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void damagedSourcesEndWithAnErrorAndLoseNothing();
    void hostileChannelSourcesEndAndLoseNothing();
    void referenceDocumentsLoseNothingAndNameEveryLoss();
    void aRejectWhileACopyGoesOnLosesNothing();

private:
    // Imports the document with every choice taken and accepts; empty when it held.
    QString runReferenceCase(const QString& document);
    // Tasks of the reference documents stored with every measurement folder.
    int m_referenceTasksWhole = 0;
    ChannelCase drawChannelCase(Fault fault, QRandomGenerator& random) const;
    QString runChannelCase(const ChannelCase& c, bool accept);

    // Damages the copy of the export in the case's folder; returns the name a log line must hold.
    QString damage(Damage kind, const QString& source, QRandomGenerator& random);
    // A folder and a file outside the data folder, where damaged sources link to.
    QTemporaryDir m_outside;
    // Runs one case; empty when it held, else what went wrong.
    QString runCase(Damage kind, bool accept, QRandomGenerator& random);
    // The data folder's files after an accepted update that brought every measurement folder
    // of the source's task, as the source holds them, and with `report` its report too.
    QMap<QString, QString> afterUpdate(QMap<QString, QString> files, const QString& source,
                                       bool report) const;

    RecordingEngine* m_log = nullptr;
    QTemporaryDir m_export;
    QUuid m_taskId;
    QString m_taskPath;
    QStringList m_measurementFolders;
    TypeZeroSource m_channelSource;
};

void TestTaskImportFuzz::initTestCase()
{
    // Under CTest (its working folder is the private home) each run starts from an empty
    // database and data folder: the folder outlives the run, and what earlier runs stored (one
    // damaged case leaves ten thousand files) made every later case's file comparison slower
    // and its cables and tasks stand in for the source's. Run by hand, nothing is removed.
    if (QDir::currentPath() == QDir::homePath())
        QVERIFY(DataFolder::remove(QDir::current().filePath(QStringLiteral("data"))));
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
    QVERIFY(m_channelSource.start(scene.cable->id(), scene.stationA));
    QVERIFY(writeFile(m_outside.filePath("M_outside/secret.dat"), "outside"));
    QVERIFY(writeFile(m_outside.filePath("report.pdf"), "%PDF outside report"));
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
    case Damage::FlippedBytes: {
        QByteArray content = readFile(document);
        for (int flips = 1 + random.bounded(6); flips > 0 && !content.isEmpty(); --flips)
            content[random.bounded(content.size())] = char(random.bounded(256));
        // What a flip breaks depends on where it lands; no line need name it.
        return writeFile(document, content) ? MaybeReadable : QString();
    }
    case Damage::MeasurementFolderLinksOut:
        return QDir(taskFolder + "/" + measurement).removeRecursively() &&
                       QFile::link(m_outside.filePath("M_outside"), taskFolder + "/" + measurement)
                   ? measurement
                   : QString();
    case Damage::ReportLinksOut:
        return QFile::remove(taskFolder + "/Report.pdf") &&
                       QFile::link(m_outside.filePath("report.pdf"), taskFolder + "/Report.pdf")
                   ? QStringLiteral("Report.pdf")
                   : QString();
    case Damage::PipeInMeasurementFolder:
        return mkfifo(QFile::encodeName(taskFolder + "/" + measurement + "/pipe").constData(),
                      0600) == 0
                   ? measurement + "/pipe"
                   : QString();
    case Damage::ReportIsAPipe:
        return QFile::remove(taskFolder + "/Report.pdf") &&
                       mkfifo(QFile::encodeName(taskFolder + "/Report.pdf").constData(), 0600) == 0
                   ? QStringLiteral("Report.pdf")
                   : QString();
    case Damage::FileInMeasurementFolderLinksOut:
        return QFile::link(m_outside.filePath("M_outside/secret.dat"),
                           taskFolder + "/" + measurement + "/linked.dat")
                   ? measurement + "/linked.dat"
                   : QString();
    case Damage::ManySmallFiles:
        for (int i = 0; i < 10000; ++i) {
            if (!writeFile(taskFolder + "/" + measurement + QStringLiteral("/small_%1").arg(i),
                           QByteArray::number(i)))
                return QString();
        }
        return WholeSource;
    case Damage::DeepFolderChain: {
        QString chain = taskFolder + "/" + measurement;
        for (int depth = 0; depth < 300; ++depth)
            chain += "/d";
        return writeFile(chain + "/bottom.dat", "deep") ? WholeSource : QString();
    }
    case Damage::TaskFolderIsAFile:
        return QDir(taskFolder).removeRecursively() && writeFile(taskFolder, "not a folder")
                   ? m_taskPath
                   : QString();
    case Damage::TaskWithoutId:
    case Damage::TaskCableMissing:
    case Damage::UndefinedSemantic: {
        // The document reads, but its task lacks a part: the reader cannot hand it over whole.
        QJsonObject root = QJsonDocument::fromJson(readFile(document)).object();
        QJsonArray tasks = root.value("tasks").toArray();
        if (tasks.size() != 1)
            return QString();
        QJsonObject task = tasks.first().toObject();
        QString named = m_taskPath;
        if (kind == Damage::TaskWithoutId) {
            task.remove("uuid");
        } else if (kind == Damage::TaskCableMissing) {
            task.insert("cableId", QUuid::createUuid().toString());
        } else {
            QJsonArray measurements = task.value("measurements").toArray();
            for (int i = 0; i < measurements.size(); ++i) {
                QJsonObject m = measurements.at(i).toObject();
                if (!m.value("path").toString().endsWith("/" + measurement))
                    continue;
                m.insert("semantic", 0);
                measurements.replace(i, m);
                named = m.value("path").toString();
            }
            if (named == m_taskPath)
                return QString();
            task.insert("measurements", measurements);
        }
        tasks.replace(0, task);
        root.insert("tasks", tasks);
        return writeFile(document, QJsonDocument(root).toJson()) ? named : QString();
    }
    case Damage::Count:
        break;
    }
    return QString();
}

QMap<QString, QString> TestTaskImportFuzz::afterUpdate(QMap<QString, QString> files,
                                                       const QString& source, bool report) const
{
    const QString taskFolder = QDir(source).filePath(m_taskPath);
    for (const QString& name : m_measurementFolders) {
        const QString prefix = m_taskPath + "/" + name + "/";
        for (auto it = files.begin(); it != files.end();) {
            if (it.key().startsWith(prefix))
                it = files.erase(it);
            else
                ++it;
        }
        const QMap<QString, QString> brought = TreeHash::entries(taskFolder + "/" + name);
        for (auto it = brought.cbegin(); it != brought.cend(); ++it)
            files.insert(prefix + it.key(), it.value());
    }
    if (report)
        files.insert(m_taskPath + "/Report.pdf", TreeHash::entries(taskFolder).value("Report.pdf"));
    return files;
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
    const QMap<QString, QString> besideBefore = besideDataFiles();
    const QMap<QString, QString> sourceBefore = TreeHash::entries(source.path());
    const QMap<QString, QString> outsideBefore = TreeHash::entries(m_outside.path());
    QMap<QString, QStringList> rowsBefore = tableRows();
    m_log->clear();

    QObject wizard;
    DataImporter importer;
    importer.setContext(
        KeldImport::makeContext(&wizard, dataPath(), QDir(source.path()).filePath("data.keld")));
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
    bool accepted = false;
    if (accepting)
        accepted = importer.acceptImport();
    else
        importer.rejectImport();
    if (!settle())
        return QStringLiteral("the importer did not settle after the end");

    const QStringList lines =
        m_log->texts(QxtLogger::WarningLevel) + m_log->texts(QxtLogger::CriticalLevel);
    if (besideDataFiles() != besideBefore)
        return QStringLiteral("something beside the data folder changed");
    if (TreeHash::entries(source.path()) != sourceBefore ||
        TreeHash::entries(m_outside.path()) != outsideBefore)
        return QStringLiteral("the source or what it links to changed");
    const QMap<QString, QString> filesAfter = dataFiles();
    const bool whole = badInput == WholeSource;
    if (kind == Damage::FlippedBytes) {
        // A document that still reads may name a new task: what was there stays as it was, and
        // a reject adds nothing but empty folders.
        for (auto it = filesBefore.cbegin(); it != filesBefore.cend(); ++it) {
            if (filesAfter.value(it.key()) != it.value())
                return QStringLiteral("%1 lost or changed").arg(it.key());
        }
        for (auto it = filesAfter.cbegin(); it != filesAfter.cend(); ++it) {
            if (!accepting && !filesBefore.contains(it.key()) && it.value() != QLatin1String("d"))
                return QStringLiteral("a reject left %1").arg(it.key());
        }
        if (!core()->taskManager()->task(m_taskId))
            return QStringLiteral("the local task is gone");
        if (!accepting && tableRows() != rowsBefore)
            return QStringLiteral("a reject stored rows");
        return QString();
    }
    // A whole source, accepted, replaces each measurement folder and the report by its own; one
    // that lost only its report replaces the measurement folders and keeps the local report;
    // everything else stays as it was. Any other ending leaves every file as it was.
    if (whole && accepting && !accepted)
        return QStringLiteral("the accept of a whole source answered false; the last lines: ") +
               lines.mid(std::max(0, int(lines.size()) - 3)).join("; ");
    // A source that lost its report only brings its measurement folders all the same.
    const bool measurementsCame = accepting && (accepted || losesOnlyTheReport(kind));
    const QMap<QString, QString> expected =
        measurementsCame ? afterUpdate(filesBefore, source.path(), whole) : filesBefore;
    if (filesAfter != expected) {
        QStringList changed;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            if (filesAfter.value(it.key()) != it.value())
                changed << it.key();
        }
        for (auto it = filesAfter.cbegin(); it != filesAfter.cend(); ++it) {
            if (!expected.contains(it.key()))
                changed << QStringLiteral("new ") + it.key();
        }
        return QStringLiteral("the data folder is not as it should be (%1 entries): ")
                   .arg(changed.size()) +
               changed.mid(0, 8).join(", ");
    }
    if (!whole && !std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.contains(badInput);
        }))
        return QStringLiteral("no line names %1; the last ones: %2")
            .arg(badInput, lines.mid(std::max(0, int(lines.size()) - 3)).join("; "));
    // Something of the source did not come: the import is not complete.
    if (!whole && accepted)
        return QStringLiteral("the accept answered true");

    if (!core()->taskManager()->task(m_taskId))
        return QStringLiteral("the local task is gone");
    // A reject stores nothing; an accept of the damaged source stores the same records again
    // (the source is an export of the local task), and saving a task stamps its rating as
    // Task::save does.
    QMap<QString, QStringList> rowsAfter = tableRows();
    if (accepting)
        rowsBefore["ratings"] = stampedBySave(rowsBefore.value("ratings"), rowsAfter);
    // An imported report of a task without device texts gets the legacy device information,
    // once: the one row an accepted report may add.
    if (accepted) {
        QStringList& infos = rowsAfter["task_infos"];
        const QStringList before = rowsBefore.value("task_infos");
        for (int i = infos.size() - 1; i >= 0; --i) {
            if (!before.contains(infos.at(i)) &&
                infos.at(i).contains(QLatin1String("|<v4.3|Unknown HV source|")))
                infos.removeAt(i);
        }
        if (infos.isEmpty() && !rowsBefore.contains("task_infos"))
            rowsAfter.remove("task_infos");
    }
    if (rowsAfter != rowsBefore)
        return QStringLiteral("rows lost or changed: %1; rows new or changed: %2")
            .arg(missingRows(rowsBefore, rowsAfter).join(" / "),
                 missingRows(rowsAfter, rowsBefore).join(" / "));
    return QString();
}

void TestTaskImportFuzz::damagedSourcesEndWithAnErrorAndLoseNothing()
{
    const quint32 first = seed();
    // Every case of this process runs; the failing ones are listed together.
    const QStringList failures =
        runCases(first, Cases, [this](int number, QRandomGenerator& random) {
            // Every kind comes up in turn; the details and the ending are drawn.
            const auto kind = Damage(number % int(Damage::Count));
            const bool accept = random.bounded(2) == 1;
            const QString failure = runCase(kind, accept, random);
            if (failure.isEmpty())
                return QString();
            return QStringLiteral("case %1 (%2, %3): %4")
                .arg(number)
                .arg(nameOf(kind))
                .arg(accept ? "accept" : "reject")
                .arg(failure);
        });
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("seed %1: %2 of %3 cases failed")
                                                .arg(first)
                                                .arg(failures.size())
                                                .arg(Cases)));
}

ChannelCase TestTaskImportFuzz::drawChannelCase(Fault fault, QRandomGenerator& random) const
{
    using Flaw = TypeZeroControl::Flaw;
    ChannelCase c;
    c.fault = fault;
    c.tasks = 1 + random.bounded(2);
    const int calibrations = 1 + random.bounded(2);
    for (int i = 0; i < calibrations; ++i)
        c.semantics << 2;
    const int others = random.bounded(4);
    for (int i = 0; i < others; ++i)
        c.semantics << (random.bounded(2) == 0 ? 4 : 7);
    std::shuffle(c.semantics.begin(), c.semantics.end(), random);
    // One or two channels of one to four chunks each, interleaved at random; each channel's
    // chunks keep their order.
    const int channels = 1 + random.bounded(2);
    QList<int> order;
    for (int channel = 1; channel <= channels; ++channel) {
        const int chunks = 1 + random.bounded(4);
        for (int i = 0; i < chunks; ++i)
            order << channel;
    }
    std::shuffle(order.begin(), order.end(), random);
    for (int channel : qAsConst(order))
        c.chunks.append({channel, 1 + random.bounded(300)});
    c.later = random.bounded(2) == 1;
    c.hit = 1 + random.bounded(c.tasks * c.semantics.size());
    switch (fault) {
    case Fault::SurplusCompletions:
    case Fault::LateChunks:
        c.extra = 1 + random.bounded(3);
        break;
    case Fault::FailsMidway:
    case Fault::FallsSilent:
        c.after = random.bounded(c.chunks.size() + 1);
        break;
    case Fault::FlawedChunk: {
        const QList<Flaw> flaws{Flaw::Untakeable, Flaw::UnknownChannel, Flaw::PartialSample,
                                Flaw::Rewound, Flaw::Empty};
        c.flaw = flaws.at(random.bounded(flaws.size()));
        // A rewound chunk goes after the first chunk of its channel, so that it lies over it.
        const int first = c.flaw == Flaw::Rewound ? 1 : 0;
        const int at = first + random.bounded(c.chunks.size() + 1 - first);
        const int channel = c.flaw == Flaw::UnknownChannel ? 9 : c.chunks.first().channelId;
        c.chunks.insert(at, {channel, 1 + random.bounded(50), c.flaw});
        break;
    }
    case Fault::SilentView:
        // Chosen among the calibrations once the source is read.
        c.hit = random.bounded(c.tasks * calibrations);
        break;
    default:
        break;
    }
    return c;
}

QString TestTaskImportFuzz::runChannelCase(const ChannelCase& c, bool accept)
{
    TypeZeroSource& source = m_channelSource;
    TypeZeroControl* control = source.control;
    control->resetControl();
    control->setChunks(c.chunks);
    control->setAnswersFromAnotherThread(c.later);
    if (c.fault != Fault::SilentView)
        control->setAffectedRequests({c.hit});
    switch (c.fault) {
    case Fault::EmptyDelivery:
        control->setEmptyDeliveries(true);
        break;
    case Fault::SurplusCompletions:
        control->setSurplusCompletions(c.extra);
        break;
    case Fault::LateChunks:
        control->setLateChunks(c.extra);
        break;
    case Fault::FailsMidway:
        control->setFailingAfter(c.after);
        break;
    case Fault::FallsSilent:
        control->setSilentAfter(c.after);
        break;
    default:
        break;
    }
    const QMap<QString, QString> filesBefore = dataFiles();
    const QMap<QString, QString> besideBefore = besideDataFiles();
    const QMap<QString, QStringList> rowsBefore = tableRows();
    m_log->clear();
    if (!source.prepare(c.tasks, c.semantics))
        return QStringLiteral("the source could not be prepared");
    DataImporter& importer = *source.importer;
    // The bounds of silence shortened where the case waits for them.
    if (c.fault == Fault::FallsSilent)
        importer.taskStep().deliveryTimeoutMs = 300;
    if (c.fault == Fault::SilentView)
        importer.taskStep().calibrationTimeoutMs = 300;
    const QList<int> calibrations = source.queriesOf(2);
    const int silentView = c.fault == Fault::SilentView ? calibrations.at(c.hit) : 0;
    if (!source.stage(0x04, silentView ? QList<int>{silentView} : QList<int>{}))
        return QStringLiteral("the source's tasks could not be staged");
    const ImportContext* ctx = importer.context();
    if (ctx->importedTasks.size() != c.tasks)
        return QStringLiteral("%1 of %2 tasks staged").arg(ctx->importedTasks.size()).arg(c.tasks);
    // Which local measurement each query became, by its folder: the identity in memory is
    // given anew when the stored measurement is loaded.
    QHash<int, QString> measurements;
    for (int query : source.queries()) {
        Measurement* measurement = importer.measurementForQuery(query);
        if (!measurement)
            return QStringLiteral("no measurement for query %1").arg(query);
        measurements.insert(query, measurement->path());
    }
    const QList<QUuid> localTasks = ctx->importedTasks.values();

    QSignalSpy finished(&importer, &DataImporter::importFinished);
    QSet<QUuid> kept;
    for (const QUuid& id : ctx->importedTasks.keys())
        kept.insert(id);
    importer.startDataImport(kept, {});
    if (finished.isEmpty() && !finished.wait(EndMs))
        return QStringLiteral("no end of the import");
    if (!source.settleAnswers())
        return QStringLiteral("the importer did not settle");
    if (finished.size() != 1)
        return QStringLiteral("importFinished came %1 times").arg(finished.size());

    // The request hit, by its query id.
    int hitQuery = silentView;
    if (c.fault != Fault::None && !hitQuery) {
        const QList<int> accepted = control->acceptedRequests();
        if (c.hit > accepted.size())
            return QStringLiteral("request %1 of %2 never made").arg(c.hit).arg(accepted.size());
        hitQuery = accepted.at(c.hit - 1);
    }
    const bool stored = accept ? importer.acceptImport() : (importer.rejectImport(), false);
    if (!settle())
        return QStringLiteral("the importer did not settle after the end");
    const QStringList lines =
        m_log->texts(QxtLogger::WarningLevel) + m_log->texts(QxtLogger::CriticalLevel);
    source.release();

    if (hitQuery) {
        const QString named = QStringLiteral("query %1").arg(hitQuery);
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.contains(QStringLiteral("[DataImporter]:")) &&
                   (line.endsWith(named) || line.contains(named + QLatin1Char(' ')));
        });
        if (!found)
            return QStringLiteral("no line names %1; the last ones: %2")
                .arg(named, lines.mid(std::max(0, int(lines.size()) - 3)).join("; "));
    }
    if (besideDataFiles() != besideBefore)
        return QStringLiteral("something beside the data folder changed");
    // What was stored before is all there as it was; a reject added nothing either, but the
    // empty folders of the new tasks.
    const QMap<QString, QString> filesAfter = dataFiles();
    for (auto it = filesBefore.cbegin(); it != filesBefore.cend(); ++it) {
        if (filesAfter.value(it.key()) != it.value())
            return QStringLiteral("%1 lost or changed").arg(it.key());
    }
    const QMap<QString, QStringList> rowsAfter = tableRows();
    const QStringList lost = missingRows(rowsBefore, rowsAfter);
    if (!lost.isEmpty())
        return QStringLiteral("rows lost or changed: ") + lost.join("\n");
    if (!accept) {
        for (auto it = filesAfter.cbegin(); it != filesAfter.cend(); ++it) {
            if (!filesBefore.contains(it.key()) && it.value() != QLatin1String("d"))
                return QStringLiteral("a reject left %1").arg(it.key());
        }
        if (rowsAfter != rowsBefore)
            return QStringLiteral("a reject stored rows: ") +
                   missingRows(rowsAfter, rowsBefore).join("\n");
        return QString();
    }
    if (stored != harmless(c.fault))
        return QStringLiteral("the accept answered %1").arg(stored ? "true" : "false");
    // Every measurement but the one hit holds every sample, in order.
    QMap<int, int> expected;
    for (const TypeZeroControl::Chunk& chunk : c.chunks) {
        if (chunk.flaw == TypeZeroControl::Flaw::None)
            expected[chunk.channelId] += chunk.samples;
    }
    for (const QUuid& id : localTasks) {
        Task* task = core()->taskManager()->task(id);
        if (!task)
            return QStringLiteral("task %1 not stored").arg(id.toString());
        task->freeMeasurements();
        QSignalSpy loaded(task, &Task::finishedLoadingMeasurements);
        task->loadMeasurements();
        if (!task->isLoaded() && !loaded.wait(20000))
            return QStringLiteral("task %1 did not load").arg(id.toString());
        if (task->measurementList().size() != c.semantics.size())
            return QStringLiteral("task %1 holds %2 of %3 measurements")
                .arg(id.toString())
                .arg(task->measurementList().size())
                .arg(c.semantics.size());
    }
    for (auto it = measurements.cbegin(); it != measurements.cend(); ++it) {
        if (it.key() == hitQuery && !harmless(c.fault))
            continue;
        Measurement* measurement = nullptr;
        for (const QUuid& id : localTasks) {
            Task* task = core()->taskManager()->task(id);
            for (Measurement* stored : task ? task->measurementList() : QList<Measurement*>()) {
                if (stored->path() == it.value())
                    measurement = stored;
            }
        }
        if (!measurement)
            return QStringLiteral("measurement of query %1 not stored").arg(it.key());
        const QMap<int, QVector<float>> samples = TypeZeroSource::samplesOf(measurement);
        for (auto channel = expected.cbegin(); channel != expected.cend(); ++channel) {
            if (!TypeZeroSource::holdsSamples(samples, channel.key(), channel.value()))
                return QStringLiteral("query %1 channel %2 holds %3 of %4 samples (or others)")
                    .arg(it.key())
                    .arg(channel.key())
                    .arg(samples.value(channel.key()).size())
                    .arg(channel.value());
        }
    }
    return QString();
}

void TestTaskImportFuzz::hostileChannelSourcesEndAndLoseNothing()
{
    const quint32 first = seed();
    // Every case of this process runs; the failing ones are listed together, since one fault
    // shows in several.
    const QStringList failures =
        runCases(first, ChannelCases, [this](int number, QRandomGenerator& random) {
            // Every fault comes up in turn; the source, the request hit and the ending are drawn.
            const auto fault = Fault(number % int(Fault::Count));
            const ChannelCase c = drawChannelCase(fault, random);
            const bool accept = random.bounded(2) == 1;
            const QString failure = runChannelCase(c, accept);
            if (failure.isEmpty())
                return QString();
            return QStringLiteral("case %1 (%2, %3; %4): %5")
                .arg(number)
                .arg(nameOf(fault))
                .arg(accept ? "accept" : "reject")
                .arg(describe(c))
                .arg(failure);
        });
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("seed %1: %2 of %3 cases failed")
                                                .arg(first)
                                                .arg(failures.size())
                                                .arg(ChannelCases)));
}

QString TestTaskImportFuzz::runReferenceCase(const QString& document)
{
    const ScriptReading reading = readByScript(document);
    if (!reading.ran)
        return QStringLiteral("the script could not read the document");
    const QString folder = QFileInfo(document).absolutePath();
    const QMap<QString, QString> filesBefore = dataFiles();
    const QMap<QString, QString> besideBefore = besideDataFiles();
    const QMap<QString, QString> sourceBefore = TreeHash::entries(folder);
    TaskManager* tasks = core()->taskManager();
    QList<QUuid> tasksBefore;
    for (const Task* task : tasks->tasks())
        tasksBefore << task->entityId();
    const QList<QUuid> cablesBefore = core()->cableManager()->cableIds();
    m_log->clear();

    // The wizard's order, every choice taken: each cable kept or replaced, each task kept or
    // updated, each report ticked.
    QObject wizard;
    DataImporter importer;
    importer.setContext(KeldImport::makeContext(&wizard, dataPath(), document));
    QSignalSpy newCables(&importer, &DataImporter::cableImported);
    QSignalSpy replacedCables(&importer, &DataImporter::cableReplaceNeeded);
    QSignalSpy newTasks(&importer, &DataImporter::taskImported);
    QSignalSpy updates(&importer, &DataImporter::taskUpdateNeeded);
    QSignalSpy offered(&importer, &DataImporter::reportToImport);
    QSignalSpy finished(&importer, &DataImporter::importFinished);
    const auto ids = [](const QSignalSpy& spy) {
        QSet<QUuid> result;
        for (const QList<QVariant>& entry : spy)
            result.insert(entry.first().toUuid());
        return result;
    };
    importer.onImportConfigurationChanged();
    bool started = false;
    if (importer.validateImport(true, true) && importer.prepareCableImport()) {
        // As the wizard does, the task page follows whatever the cable choices answered.
        importer.applyCableChoices(ids(newCables), ids(replacedCables));
        importer.prepareTaskImport();
        importer.offerReports(ids(newTasks), ids(updates));
        for (const QList<QVariant>& entry : qAsConst(offered))
            importer.selectReport(entry.first().toUuid());
        // Accepted whatever the start answered: what loaded is stored, what did not is named.
        importer.startDataImport(ids(newTasks), ids(updates));
        started = true;
        if (finished.isEmpty() && !finished.wait(EndMs))
            return QStringLiteral("no end of the import");
        if (!settle())
            return QStringLiteral("the importer did not settle");
        if (finished.size() != 1)
            return QStringLiteral("importFinished came %1 times").arg(finished.size());
    }
    const bool accepted = started && importer.acceptImport();
    if (!started)
        importer.rejectImport();
    if (!settle())
        return QStringLiteral("the importer did not settle after the end");

    const QStringList lines =
        m_log->texts(QxtLogger::WarningLevel) + m_log->texts(QxtLogger::CriticalLevel);
    const auto named = [&lines](const QString& what) {
        return !what.isEmpty() && std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
            return l.contains(what, Qt::CaseInsensitive);
        });
    };
    const QString lastLines = lines.mid(std::max(0, int(lines.size()) - 3)).join("; ");
    if (besideDataFiles() != besideBefore)
        return QStringLiteral("something beside the data folder changed");
    if (TreeHash::entries(folder) != sourceBefore)
        return QStringLiteral("the source changed");
    // Nothing stored is lost: every file is still there as it was (what an update brings again
    // comes from the same folders), every task and cable is still stored. A folder without
    // data may go: the program's clean-up removes those after a task's analysis.
    const QMap<QString, QString> filesAfter = dataFiles();
    for (auto it = filesBefore.cbegin(); it != filesBefore.cend(); ++it) {
        if (it.value() != QLatin1String("d") && filesAfter.value(it.key()) != it.value())
            return QStringLiteral("%1 lost or changed (%2 -> %3)")
                .arg(it.key(), it.value(), filesAfter.value(it.key(), "gone"));
    }
    for (const QUuid& id : qAsConst(tasksBefore)) {
        if (!tasks->task(id))
            return QStringLiteral("the stored task %1 is gone").arg(id.toString());
    }
    for (const QUuid& id : cablesBefore) {
        if (!core()->cableManager()->cable(id))
            return QStringLiteral("the stored cable %1 is gone").arg(id.toString());
    }

    // An import that did not start (the source refused, the cable step failed) stored nothing
    // of the source's tasks, and a line says why.
    if (!started)
        return lines.isEmpty() && (!reading.tasks.isEmpty() || reading.tasksWithoutId > 0)
                   ? QStringLiteral("the import did not start and no line says why")
                   : QString();
    // Every loss is named: a task the script reads is stored with every measurement folder it
    // names, as the source holds it, or a line names the task; every task and measurement the
    // reader drops for damage is named.
    QStringList lost;
    for (const ScriptReading::Task& read : reading.tasks) {
        const bool literal = read.uuid.startsWith('{');
        const Task* task = literal ? tasks->task(QUuid(read.uuid)) : nullptr;
        if (!literal) {
            for (const Task* candidate : tasks->tasks()) {
                if (candidate->taskPath() == read.path && !tasksBefore.contains(candidate->entityId()))
                    task = candidate;
            }
        }
        bool whole = task && task->taskPath() == read.path;
        for (const QString& measurement : read.measurementPaths) {
            whole = whole && QFileInfo(QDir(dataPath()).filePath(measurement)).isDir() &&
                    TreeHash::entries(QDir(dataPath()).filePath(measurement)) ==
                        TreeHash::entries(QDir(folder).filePath(measurement));
        }
        if (whole) {
            ++m_referenceTasksWhole;
            continue;
        }
        if (!named(literal ? read.uuid : QString()) && !named(read.path))
            return QStringLiteral("no line names the task %1 (%2) that did not come whole; the "
                                  "last ones: %3")
                .arg(read.uuid, read.path, lastLines);
        lost << read.path;
    }
    for (const QString& id : reading.droppedTaskIds + reading.undefinedMeasurementIds) {
        if (!named(id))
            return QStringLiteral("no line names %1, which the reader dropped; the last ones: %2")
                .arg(id, lastLines);
        lost << id;
    }
    for (const QString& path : reading.droppedTaskPaths) {
        if (!named(path))
            return QStringLiteral("no line names the task %1, which the reader dropped").arg(path);
        lost << path;
    }
    const int withoutId = int(std::count_if(lines.begin(), lines.end(), [](const QString& l) {
        return l.contains(QLatin1String("of the document has no id"));
    }));
    if (withoutId < reading.tasksWithoutId)
        return QStringLiteral("%1 tasks without id, %2 named")
            .arg(reading.tasksWithoutId)
            .arg(withoutId);
    if (reading.tasksWithoutId > 0)
        lost << QStringLiteral("tasks without id");
    // What did not come makes the import incomplete.
    if (accepted && !lost.isEmpty())
        return QStringLiteral("the accept answered true, though lost: ") + lost.join(", ");
    return QString();
}

void TestTaskImportFuzz::referenceDocumentsLoseNothingAndNameEveryLoss()
{
    // The script's documents, and damaged variants of those that hold tasks beside them, so
    // that their paths lead where the document's do.
    QTemporaryDir root;
    const KeldTest::ScriptRun run = KeldTest::runScript({"write", root.filePath("ref")});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.errors));
    QStringList documents;
    for (const QString& line : run.output.split('\n', Qt::SkipEmptyParts))
        documents << line.section(' ', 1);
    QVERIFY(documents.size() > 5);
    // Task and measurement folders hold data, as a measurement's do: the program's clean-up
    // removes folders without after a task's analysis. The same in every run, so that an
    // update brings what an earlier import of the document stored.
    QDirIterator folders(root.filePath("ref"), QDir::Dirs | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (folders.hasNext()) {
        const QString folder = folders.next();
        const QString name = folders.fileName();
        if (!folders.fileInfo().isSymLink() && (name.startsWith("M_") || name.startsWith("Task_")))
            QVERIFY(writeFile(folder + "/channel.dat",
                              QDir(root.path()).relativeFilePath(folder).toUtf8()));
    }
    QStringList cases = documents;
    QRandomGenerator random(seed());
    for (const QString& document : qAsConst(documents)) {
        const QByteArray content = readFile(document);
        if (!content.contains("\"tasks\""))
            continue;
        for (int i = 0; i < ReferenceVariants; ++i) {
            QByteArray damaged = content;
            if (i % 2 == 0) {
                damaged.truncate(random.bounded(content.size()));
            } else {
                for (int f = 1 + random.bounded(6); f > 0; --f)
                    damaged[random.bounded(damaged.size())] = char(random.bounded(256));
            }
            const QString variant =
                QFileInfo(document).absolutePath() + QStringLiteral("/variant_%1.keld").arg(i);
            QVERIFY(writeFile(variant, damaged));
            cases << variant;
        }
    }
    const QStringList failures =
        runCases(seed(), int(cases.size()), [&](int number, QRandomGenerator&) {
            const QString failure = runReferenceCase(cases.at(number));
            if (failure.isEmpty())
                return QString();
            return QStringLiteral("case %1 (%2): %3")
                .arg(number)
                .arg(QDir(root.path()).relativeFilePath(cases.at(number)), failure);
        });
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 cases failed")
                                                .arg(failures.size())
                                                .arg(cases.size())));
    // The documents' sound tasks came: a run that named every task as lost would pass the
    // cases as well.
    QVERIFY(m_referenceTasksWhole > 0);
}

REPORT_TEST_MAIN(TestTaskImportFuzz)
// The copy of a measurement folder goes on beside the event loop: the operator may cancel in
// the middle of it. The update of the local task is chosen, one folder of the source holds a
// sparse file of 2 GB (nothing on the disk), and the reject comes while that folder is being
// copied: the data folder and the database are as before, nothing half copied stays staged,
// and nothing of the stopped copy comes in afterwards.
void TestTaskImportFuzz::aRejectWhileACopyGoesOnLosesNothing()
{
    if (!TestShard::isMine(0))
        QSKIP("runs in the first part");
    QTemporaryDir source;
    QVERIFY(copyTree(m_export.path(), source.path()));
    {
        QFile big(QDir(source.path()).filePath(m_taskPath + "/" + m_measurementFolders.first() +
                                               "/big.dat"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(qint64(2) << 30));
    }
    const QMap<QString, QString> filesBefore = dataFiles();
    const QMap<QString, QStringList> rowsBefore = tableRows();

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
    QSignalSpy progress(session, &DataImportSession::measurementDataProgress);
    QSignalSpy ended(&importer, &DataImporter::importFinished);
    importer.onImportConfigurationChanged();
    QVERIFY(importer.validateImport(true, true));
    QVERIFY(importer.prepareCableImport());
    importer.applyCableChoices({}, {});
    importer.prepareTaskImport();
    QCOMPARE(updates.size(), 1);
    const QSet<QUuid> chosen{updates.first().first().toUuid()};
    QVERIFY(importer.startDataImport({}, chosen));
    QVERIFY(progress.wait(EndMs));
    QVERIFY(ended.isEmpty());
    importer.rejectImport();
    QVERIFY(settle());
    QCoreApplication::processEvents();

    const QMap<QString, QString> filesAfter = dataFiles();
    QStringList changed;
    for (auto it = filesBefore.cbegin(); it != filesBefore.cend(); ++it) {
        if (filesAfter.value(it.key()) != it.value())
            changed << it.key();
    }
    for (auto it = filesAfter.cbegin(); it != filesAfter.cend(); ++it) {
        if (!filesBefore.contains(it.key()))
            changed << QStringLiteral("new ") + it.key();
    }
    QVERIFY2(changed.isEmpty(), qPrintable(changed.mid(0, 8).join(", ")));
    QCOMPARE(tableRows(), rowsBefore);
    QVERIFY(core()->taskManager()->task(m_taskId));
}

#include "tst_taskimportfuzz.moc"
