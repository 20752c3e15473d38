// Files of 1.5 GB (written sparse, so the test stays quick) and other unreadable bodies, imported
// through the built module as the program imports them: a table and a PD record's text body
// that are one line, a binary PD record with more samples than a channel holds, a text body
// with a "NaN" sample and a start mask that is one line. Each is refused with a reason that names
// the file (and the line, where one is at fault), the measurement beside them loads, the memory
// of the process stays far below the files' size, and a good folder imports after the bad start
// mask.

#include "logcapture.h"
#include "ondixharness.h"
#include "ondixwriter.h"

#include "exchange/measurementnode.h"
#include "exchange/tasknode.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace OndixHarness;
using namespace OndixTest;

namespace {

constexpr qint64 HugeSize = qint64(1536) << 20;
constexpr int AnswerMs = 60000;

const QString Good = QStringLiteral("L1_12kV5_2019-05-13-10'22'33.loc");
const QString OneLineTable = QStringLiteral("L2_12kV5_2019-05-13-10'23'33.loc");
const QString OneLineText = QStringLiteral("L3_12kV5_2019-05-13-10'24'33.loc");
const QString HugeBinary = QStringLiteral("L1_12kV5_2019-05-13-10'25'33.loc");
const QString NaNText = QStringLiteral("L2_12kV5_2019-05-13-10'26'33.loc");

// The text, then nothing but zero bytes (no line end) up to the size; the file stays sparse.
bool writeHuge(const QString& path, const QByteArray& head, qint64 size = HugeSize)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(head) != head.size())
        return false;
    return file.resize(size);
}

qint64 peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

QString problemOf(ImportHarness& harness, int id)
{
    const QSharedPointer<MeasurementNode> node = harness.tasks->measurementInfo(id);
    return node ? node->problem() : QStringLiteral("<no node>");
}

bool waitForAnswers(ImportHarness& harness, const QList<int>& ids)
{
    return QTest::qWaitFor(
        [&] {
            return std::all_of(ids.begin(), ids.end(),
                               [&](int id) { return harness.answersFor(id) > 0; });
        },
        AnswerMs);
}

} // namespace

class TestOndixHugeFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void unreadableBodiesAreRefusedByName();
    void oneLineStartMaskIsRefusedAndTheNextFolderImports();

private:
    QTemporaryDir m_dir;
    QString m_module;
};

void TestOndixHugeFiles::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_module = installModule(m_dir.path());
    QVERIFY(!m_module.isEmpty());
}

void TestOndixHugeFiles::unreadableBodiesAreRefusedByName()
{
    const QJsonObject textBody{
        {"type", "text"}, {"marker", "DATA:"}, {"samples", QJsonArray{"1.0", "NaN", "2.0"}}};
    QJsonObject nanMeasurement =
        measurementWith("L2", "12kV5", "2019-05-13-10'26'33", crossingTable());
    nanMeasurement.insert("body", textBody);
    const QJsonObject scenario{
        {"startMask", QJsonObject{{"lines", startMaskLines()}}},
        {"measurements",
         QJsonArray{measurementWith("L1", "12kV5", "2019-05-13-10'22'33", crossingTable()),
                    measurementWith("L2", "12kV5", "2019-05-13-10'23'33", crossingTable()),
                    measurementWith("L3", "12kV5", "2019-05-13-10'24'33", crossingTable()),
                    measurementWith("L1", "12kV5", "2019-05-13-10'25'33", crossingTable()),
                    nanMeasurement}}};
    const QString outdir = m_dir.filePath("bodies");
    QString errors;
    QVERIFY2(writeScenario(scenario, outdir, &errors), qPrintable(errors));
    const QDir folder(testFolder(outdir));
    const auto companion = [&folder](const QString& loc, const char* suffix) {
        return folder.filePath(loc.left(loc.lastIndexOf('.') + 1) + QLatin1String(suffix));
    };
    // The table as one line from its first byte: no header line can be read.
    QVERIFY(writeHuge(companion(OneLineTable, "tan"), "Delta x: 1e-4 Hz=50 Voltage 1.5 2.0 "));
    // A PD record whose text body is one line after its marker.
    QVERIFY(writeHuge(folder.filePath(OneLineText),
                      "Measurement\r\nDelta x: 1e-8\r\nDATA:\r\nindex\r\n1.5"));
    // A binary body of 1.5 GB: four times that in samples would not fit a channel.
    QByteArray binary("Measurement\r\nDelta x: 1e-8\r\nBINARY:\r\n");
    binary += QByteArray(22, '\0');
    QVERIFY(writeHuge(folder.filePath(HugeBinary), binary));
    QCOMPARE(QFileInfo(folder.filePath(HugeBinary)).size(), HugeSize);

    const qint64 peakBefore = peakResidentKb();
    LogCapture log;
    ImportHarness harness(m_module);
    QVERIFY2(harness.isReady(), qPrintable(harness.errorString()));
    harness.session->setSourcePath(startMaskPath(outdir));
    QCOMPARE(harness.loads, (QList<QPair<bool, bool>>{{true, true}}));
    const QSharedPointer<TaskNode> task = harness.tasks->takeTask(QUuid());
    QVERIFY(task);
    QHash<QString, int> ids;
    // The ids in file-name order, as the scan made them.
    QStringList files{Good, OneLineTable, OneLineText, HugeBinary, NaNText};
    files.sort();
    QList<int> measurementIds = task->measurementIds();
    std::sort(measurementIds.begin(), measurementIds.end());
    QCOMPARE(measurementIds.size(), files.size());
    for (int i = 0; i < files.size(); ++i)
        ids.insert(files[i], measurementIds[i]);
    // The scan named the table it could not read, with its line.
    const QString tablePath = companion(OneLineTable, "tan");
    QVERIFY2(log.contains(QStringLiteral("%1: line 1 is longer than 8192 bytes").arg(tablePath)),
             qPrintable(log.messages().join('\n')));

    for (int id : measurementIds)
        QVERIFY(harness.tasks->requestMeasurementData(id));
    QVERIFY(waitForAnswers(harness, measurementIds));

    // The good one loads; every other one fails, once, by the name of its file and what is wrong.
    QCOMPARE(harness.eventsNamed("finished").size(), 1);
    QCOMPARE(harness.eventsNamed("finished").first().arguments.value(0).toInt(), ids.value(Good));
    QCOMPARE(harness.eventsNamed("failed").size(), files.size() - 1);
    QVERIFY(!harness.chunksOf(ids.value(Good)).isEmpty());
    const QList<QPair<QString, QString>> reasons{
        {OneLineTable, tablePath + ": line 1 is longer than 8192 bytes"},
        {OneLineText, folder.filePath(OneLineText) + ": line 5 is longer than 8192 bytes"},
        {HugeBinary, "Too many PD samples in " + folder.filePath(HugeBinary)},
        {NaNText, folder.filePath(NaNText) + ": line 6 holds \"NaN\" where a PD sample belongs"}};
    for (const auto& reason : reasons) {
        const int id = ids.value(reason.first);
        QCOMPARE(harness.answersFor(id), 1);
        QVERIFY(harness.chunksOf(id).isEmpty());
        QVERIFY2(problemOf(harness, id).contains(reason.second),
                 qPrintable(reason.first + ": " + problemOf(harness, id)));
    }
    QVERIFY(problemOf(harness, ids.value(Good)).isEmpty());
    // Nothing near the files' size was ever held.
    const qint64 grown = peakResidentKb() - peakBefore;
    QVERIFY2(grown < 256 * 1024, qPrintable(QStringLiteral("%1 kB").arg(grown)));
}

void TestOndixHugeFiles::oneLineStartMaskIsRefusedAndTheNextFolderImports()
{
    const QString bad = m_dir.filePath("start mask");
    QVERIFY(QDir().mkpath(testFolder(bad)));
    QVERIFY(writeHuge(startMaskPath(bad), "CableNumber=K1 CableLength=1000 "));
    QString errors;
    const QString good = m_dir.filePath("good");
    QVERIFY2(writeScenario(requestScenario(), good, &errors), qPrintable(errors));

    const qint64 peakBefore = peakResidentKb();
    LogCapture log;
    ImportHarness harness(m_module);
    QVERIFY2(harness.isReady(), qPrintable(harness.errorString()));
    harness.session->setSourcePath(startMaskPath(bad));
    // The cable reader refuses it (the task reader only says that the file is there), and the
    // program resets the session.
    QVERIFY(!harness.loads.value(0).first);
    QVERIFY(!harness.session->isValid());
    QVERIFY2(log.contains(QStringLiteral("%1: line 1 is longer than 8192 characters")
                              .arg(QFileInfo(startMaskPath(bad)).absoluteFilePath())),
             qPrintable(log.messages().join('\n')));
    QVERIFY(!harness.cables->takeCable(QUuid()));
    QVERIFY(harness.tasks->takeTasks().isEmpty());
    const qint64 grown = peakResidentKb() - peakBefore;
    QVERIFY2(grown < 256 * 1024, qPrintable(QStringLiteral("%1 kB").arg(grown)));

    // The same session takes the next folder as if nothing had happened.
    harness.session->setSourcePath(startMaskPath(good));
    QCOMPARE(harness.loads.last(), (QPair<bool, bool>{true, true}));
    QVERIFY(harness.cables->takeCable(QUuid()));
    const QList<int> ids = harness.tasks->takeTask(QUuid())->measurementIds();
    QCOMPARE(ids.size(), 4);
    for (int id : ids)
        QVERIFY(harness.tasks->requestMeasurementData(id));
    QVERIFY(waitForAnswers(harness, ids));
    // The request fixture's measurement without a table fails; the other three load.
    QCOMPARE(harness.eventsNamed("finished").size(), 3);
}

QTEST_GUILESS_MAIN(TestOndixHugeFiles)
#include "tst_ondixhugefiles.moc"
