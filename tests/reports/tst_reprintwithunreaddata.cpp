// A reprint whose sections could not read all of their data: PD events stored without their test
// voltage (as saves of an earlier version left them) have no place in the mapping. Such a print
// never replaces the task's earlier Report.pdf; it is stored beside it, and the operator is told
// what is missing and where the new report is. With nothing earlier to keep it is the task's
// Report.pdf, with the same words to the operator.

#include "fixtures/mappingfixture.h"
#include "fixtures/printfixture.h"
#include "guitestenvironment.h"

#include "reports/reportjobs.h"
#include "reports/reporttemplate.h"

#include <QRegularExpression>

using PrintFixture::Watch;

namespace {

const QByteArray EarlierPdf("%PDF-1.4\n% the report printed before, with its mapping\n%%EOF\n");

// A task with one measurement on phase 0 whose events lack their test voltage, and a report.
Report* reportOfEventsWithoutVoltage(Task** task)
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    if (!scene.report)
        return nullptr;
    QMap<int, MappingFixture::PhaseEvents> phases;
    MappingFixture::PhaseEvents& events = phases[0];
    events.setVoltage = 12000.0;
    events.events = MappingFixture::cluster(6, 250.0, 1e-10, 0.0);
    events.events += MappingFixture::cluster(2, 600.0, 2e-10, 11000.0);
    if (!MappingFixture::addEventMeasurement(scene.task, 7, phases))
        return nullptr;
    QScopedPointer<ReportTemplate> layout(ReportTemplate::createDefaultTemplate());
    if (!scene.report->setTemplate(*layout) || !scene.report->save())
        return nullptr;
    *task = scene.task;
    return scene.report;
}

} // namespace

class TestReprintWithUnreadData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void earlierReportIsKept_data();
    void earlierReportIsKept();
};

void TestReprintWithUnreadData::initTestCase()
{
    QVERIFY(ReportFixture::startCore());
    PrintFixture::placeFakeEngine(QStringLiteral("pdf.sh"));
}

void TestReprintWithUnreadData::earlierReportIsKept_data()
{
    QTest::addColumn<bool>("earlier");
    QTest::newRow("earlier Report.pdf") << true;
    QTest::newRow("no earlier report") << false;
}

void TestReprintWithUnreadData::earlierReportIsKept()
{
    QFETCH(bool, earlier);
    Task* task = nullptr;
    Report* report = reportOfEventsWithoutVoltage(&task);
    QVERIFY(report && task);
    const QDir folder(ReportFixture::dataPath() + QLatin1Char('/') + task->taskPath());
    const QString pdf = folder.filePath(QStringLiteral("Report.pdf"));
    if (earlier)
        QVERIFY(ReportFixture::writeFile(pdf, EarlierPdf));

    RecordingEngine* recorder = installRecordingEngine();
    Watch watch;
    PrintFixture::manager()->printReport(report->entityId());
    QVERIFY(watch.waitForPrintEnd(120000));
    QCOMPARE(watch.printed.count(), 1);
    QVERIFY(ReportFixture::waitForWorker());

    const QStringList beside =
        folder.entryList({QStringLiteral("Report_*.pdf")}, QDir::Files, QDir::Name);
    QString where;
    if (earlier) {
        QCOMPARE(ReportFixture::readFile(pdf), EarlierPdf);
        QCOMPARE(beside.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^Report_\\d{4}-\\d\\d-\\d\\d_\\d{6}\\.pdf$"))
                     .match(beside.first())
                     .hasMatch(),
                 qPrintable(beside.first()));
        where = folder.filePath(beside.first());
    } else {
        QVERIFY(beside.isEmpty());
        where = pdf;
    }
    QVERIFY(ReportFixture::readFile(where).startsWith("%PDF"));
    QVERIFY(ReportFixture::readFile(where) != EarlierPdf);

    // The operator learns what the report lacks and, when it went beside, where it is.
    const QStringList told = GuiTest::operatorNotifications(recorder, QxtLogger::WarningLevel);
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(QStringLiteral("6 of 8 PD events")) &&
                 told.first().contains(QStringLiteral("have no test voltage")),
             qPrintable(told.first()));
    if (earlier)
        QVERIFY2(told.first().contains(QDir::toNativeSeparators(where)) &&
                     told.first().contains(QStringLiteral("earlier report Report.pdf was kept")),
                 qPrintable(told.first()));
    qxtLog->removeLoggerEngine(QStringLiteral("TestRecorder"));
}

void TestReprintWithUnreadData::cleanupTestCase()
{
    QVERIFY(ReportFixture::waitForWorker());
}

REPORT_TEST_MAIN(TestReprintWithUnreadData)
#include "tst_reprintwithunreaddata.moc"
