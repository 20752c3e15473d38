// A whole print of a measured task with the default template and the built engine program,
// through the report manager and through the task controller: the PDF is stored in the task
// folder, the report dated and saved with its records, and the PDF read back with poppler's
// tools shows every section filled from the task, on pages with header and footer, with drawn
// pictures. Set CORVANE_KEEP_PRINT to a folder to keep the PDF, its pages and its pictures there.

#include "fixtures/measuredtaskfixture.h"
#include "fixtures/printfixture.h"

#include "db/databasemanager.h"
#include "db/reportrepository.h"
#include "devices/taskcontroller.h"
#include "reports/reportjobs.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using PrintFixture::tool;
using PrintFixture::Watch;
using ReportFixture::LogCapture;

namespace {

// Pixels of a colour, not black, white or grey: curves and points, not axes and text.
int colouredPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int high = qMax(c.red(), qMax(c.green(), c.blue()));
            const int low = qMin(c.red(), qMin(c.green(), c.blue()));
            count += high - low > 40 ? 1 : 0;
        }
    return count;
}

// The tallest stick of colour in the middle third of the picture's width: the most coloured
// pixels in a column there (with its neighbours, which a compressed picture smears it into).
// Text and grey lines leave a few coloured pixels to a column, a drawn pulse a run as tall as
// its charge.
int tallestColouredStickInTheMiddle(const QImage& image)
{
    int tallest = 0;
    for (int x = image.width() / 3; x < image.width() * 2 / 3; ++x)
        tallest = std::max(tallest, colouredPixels(image.copy(x - 1, 0, 3, image.height())) / 3);
    return tallest;
}

int drawnPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).lightness() < 200 ? 1 : 0;
    return count;
}

QString taskPdf(const Task* task)
{
    return QDir(ReportFixture::dataPath() + QLatin1Char('/') + task->taskPath())
        .filePath(QStringLiteral("Report.pdf"));
}

} // namespace

class TestReportPrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void printThroughTheManager();
    void pdfShowsTheTask();
    void printThroughTheTaskController();

private:
    MeasuredTaskFixture::MeasuredScene m_scene;
    QByteArray m_pdf;
};

void TestReportPrint::initTestCase()
{
    QVERIFY(ReportFixture::startCore());
    PrintFixture::useBuiltEngine();
    m_scene = MeasuredTaskFixture::makeMeasuredScene();
    QVERIFY(m_scene.report);
}

void TestReportPrint::printThroughTheManager()
{
    Report* report = m_scene.report;
    const QUuid id = report->entityId();
    const QString pdfPath = taskPdf(m_scene.task);
    QVERIFY(ReportFixture::writeFile(pdfPath, "%PDF-1.4 older\n"));

    // The job's own result, caught as it is queued.
    std::unique_ptr<QSignalSpy> result;
    BackgroundWorker* worker = ReportFixture::core()->backgroundWorker();
    const QMetaObject::Connection queued = connect(
        worker, &BackgroundWorker::addJobSignal, this,
        [&](const AbstractJobSharedPtr& job) {
            if (auto* print = qobject_cast<Jobs::ReportPrint*>(job.data()))
                result = std::make_unique<QSignalSpy>(print, &Jobs::ReportPrint::finishedPdf);
        },
        Qt::DirectConnection);
    RecordingEngine* recorder = installRecordingEngine();
    Watch watch;
    LogCapture log;
    const QDateTime before = QDateTime::currentDateTime();
    PrintFixture::manager()->printReport(id);
    QVERIFY(watch.waitForPrintEnd(300000));
    const QDateTime after = QDateTime::currentDateTime();
    disconnect(queued);

    QVERIFY(result);
    QCOMPARE(result->count(), 1);
    QCOMPARE(result->first().at(0).toBool(), true);
    QCOMPARE(result->first().at(1).toUuid(), id);
    m_pdf = result->first().at(2).toByteArray();
    QVERIFY(m_pdf.startsWith("%PDF"));
    QCOMPARE(ReportFixture::readFile(pdfPath), m_pdf);

    QCOMPARE(watch.texts(), QStringList{PrintFixture::info(QStringLiteral("Report generated"))});
    QCOMPARE(watch.printed.count(), 1);
    QCOMPARE(watch.printed.first().first().toUuid(), id);
    QCOMPARE(watch.flags(watch.printing), (QList<bool>{true, false}));
    const QList<int> progress = watch.values(watch.printProgress);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(), 100);
    for (int i = 1; i < progress.size(); ++i)
        QVERIFY(progress.at(i) > progress.at(i - 1));
    QCOMPARE(watch.removing.count(), 0);

    // Dated at the print and saved with its summary and records.
    QVERIFY(report->date() >= before.addSecs(-1) && report->date() <= after.addSecs(1));
    bool found = false;
    const Db::ReportEntity stored =
        ReportFixture::core()->databaseManager()->reportRepository()->loadReport(id, &found);
    QVERIFY(found);
    QCOMPARE(stored.creationTimestamp(), report->date());
    QCOMPARE(PrintFixture::storedPhases(QStringLiteral("iec_overviews"), id),
             (QList<int>{0, 1, 2}));
    QCOMPARE(PrintFixture::storedRows(QStringLiteral("summaries"), id), 1);

    const QStringList infos = recorder->texts(QxtLogger::InfoLevel);
    QStringList keys{QStringLiteral("CustomText"),    QStringLiteral("CableData"),
                     QStringLiteral("CableJoints"),   QStringLiteral("IecTable"),
                     QStringLiteral("Measurement"),   QStringLiteral("CableCalibration"),
                     QStringLiteral("Mapping"),       QStringLiteral("PrPd"),
                     QStringLiteral("ChargeVoltage"), QStringLiteral("Vwd"),
                     QStringLiteral("LeakCurrent"),   QStringLiteral("Evaluation")};
    QStringList ran;
    for (const QString& line : infos) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^\\[ReportPrint\\]: Generator (\\w+) was running "
                                              "\\d+ ms with 100 dpi$"))
                .match(line);
        if (match.hasMatch())
            ran << match.captured(1);
    }
    QCOMPARE(ran, keys);
    QCOMPARE(infos
                 .filter(QRegularExpression(
                     QStringLiteral("^\\[ReportPrint\\]: Created PDF File with NC Report in "
                                    "(\\[\\d+ms\\]){4}  \\[PERFORMANCE TEST\\]$")))
                 .size(),
             1);
    qxtLog->removeLoggerEngine(QStringLiteral("TestRecorder"));
}

void TestReportPrint::pdfShowsTheTask()
{
    QVERIFY(!m_pdf.isEmpty());
    QTemporaryDir dir;
    const QString keep = qEnvironmentVariable("CORVANE_KEEP_PRINT");
    const QString folder = keep.isEmpty() ? dir.path() : keep;
    QDir().mkpath(folder);
    const QString pdf = folder + QStringLiteral("/Report.pdf");
    QVERIFY(ReportFixture::writeFile(pdf, m_pdf));
    const MeasuredTaskFixture::Texts& texts = m_scene.texts;

    const QString text =
        tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(!text.isEmpty());
    ReportFixture::writeFile(folder + QStringLiteral("/Report.txt"), text.toUtf8());
    // The sections in the layout's order, each filled from the task.
    const QStringList expected{texts.address,
                               QStringLiteral("Cable"),
                               texts.cableNumber,
                               QStringLiteral("North"),
                               QStringLiteral("South"),
                               texts.stationADescription,
                               texts.stationBDescription,
                               QStringLiteral("Cable Plan"),
                               QStringLiteral("Joint"),
                               QStringLiteral("Rating mode:"),
                               texts.evaluationComment,
                               texts.taskComment,
                               texts.recommendation,
                               texts.firstHeadline,
                               texts.firstBody,
                               texts.lastHeadline,
                               QStringLiteral("Summary"),
                               QStringLiteral("PDIV [kV rms]"),
                               QStringLiteral("Calibration"),
                               QStringLiteral("Cable length"),
                               QStringLiteral("PD-Mapping"),
                               QStringLiteral("Localisation"),
                               QStringLiteral("PRPD"),
                               QStringLiteral("VWD"),
                               QStringLiteral("LeakCurrent"),
                               QStringLiteral("Q(t)/U(t)"),
                               QStringLiteral("1 U\u2080 \u2248 8.5kV (L1)")};
    int at = 0;
    for (const QString& part : expected) {
        const int found = text.indexOf(part, at);
        QVERIFY2(found >= 0, qPrintable(part + QStringLiteral(" not found after ") +
                                        QString::number(at) + QStringLiteral("\n") + text));
        at = found + part.size();
    }
    QVERIFY(!text.contains(texts.hiddenHeadline));
    // The TDR plots of the three phases, in the plots' order, in the localisation section.
    const int tdrBegin = text.indexOf(QStringLiteral("Localisation"));
    const int tdrEnd = text.indexOf(QStringLiteral("PRPD"), tdrBegin);
    for (const QString& title : texts.tdrTitles) {
        const int found = text.indexOf(title, tdrBegin);
        QVERIFY2(found > tdrBegin && found < tdrEnd, qPrintable(title));
    }

    // Header and footer on every page.
    QStringList pages = text.split(QLatin1Char('\f'));
    if (pages.last().trimmed().isEmpty())
        pages.removeLast();
    QVERIFY(pages.size() > 3);
    for (int i = 0; i < pages.size(); ++i) {
        const QString page = QString::number(i + 1);
        QVERIFY2(pages.at(i).contains(texts.address), qPrintable(page));
        QVERIFY2(pages.at(i).contains(texts.tester), qPrintable(page));
        QVERIFY2(pages.at(i).contains(QRegularExpression(QStringLiteral("\\s%1\\s").arg(page))),
                 qPrintable(page));
        // From the second page on the header names the cable's place and stations.
        if (i > 0)
            QVERIFY2(pages.at(i).contains(QStringLiteral("North \u2794 South")), qPrintable(page));
    }
    // "-" stands only where the task lacks the value; the fixture stores no sensitivity record,
    // so the level is the one its sensitivity check of every phase was saved with.
    QStringList dashed;
    QStringList sensitivity;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.contains(QRegularExpression(QStringLiteral("(^|\\s)-(\\s|$)"))))
            dashed << line.simplified();
        if (line.contains(QStringLiteral("Sensitivity level")))
            sensitivity << line.simplified();
    }
    QCOMPARE(dashed, QStringList());
    QCOMPARE(sensitivity, QStringList{QStringLiteral("Sensitivity level [pC] 5 5 5")});

    // Every page is drawn, every plot picture holds curves or points.
    tool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"),
                                      QStringLiteral("40"), pdf, folder + QStringLiteral("/page")});
    const QStringList rendered =
        QDir(folder).entryList({QStringLiteral("page-*.png")}, QDir::Files, QDir::Name);
    QCOMPARE(rendered.size(), pages.size());
    for (const QString& page : rendered)
        QVERIFY2(drawnPixels(QImage(QDir(folder).filePath(page))) > 500, qPrintable(page));
    tool(QStringLiteral("pdfimages"),
         {QStringLiteral("-png"), pdf, folder + QStringLiteral("/picture")});
    const QStringList pictures =
        QDir(folder).entryList({QStringLiteral("picture-*.png")}, QDir::Files, QDir::Name);
    int plots = 0;
    for (const QString& name : pictures) {
        const QImage image(QDir(folder).filePath(name));
        QVERIFY2(!image.isNull(), qPrintable(name));
        QVERIFY2(drawnPixels(image) > 0 || colouredPixels(image) > 0, qPrintable(name));
        // Plot pictures are drawn at 984 x 492 pixels.
        if (image.width() >= 900 && image.height() >= 450) {
            ++plots;
            QVERIFY2(colouredPixels(image) > 50, qPrintable(name));
        }
    }
    // Calibration, TDR, PRPD, voltage-withstand and leakage-current plots of three phases and
    // the charge-voltage plots.
    QVERIFY2(plots >= 16, qPrintable(QString::number(plots)));

    // The charge-voltage plots, the report's last section from the page of its first level
    // ("... U\u2080 \u2248 ...") on, show the charge of the printed period: the fixture's
    // discharges lie in its middle, drawn in their phase's colour; the voltage curve and the grid
    // are grey to black.
    int firstLevelPage = pages.size() + 1;
    for (int i = pages.size() - 1; i >= 0; --i) {
        if (pages.at(i).contains(QStringLiteral("U\u2080 \u2248")))
            firstLevelPage = i + 1;
    }
    int chargePictures = 0;
    const QStringList listed =
        tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split(QLatin1Char('\n'));
    for (const QString& line : listed) {
        // page, number, type, width, height, ...
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        bool page = false;
        bool number = false;
        if (f.size() < 5 || f.at(0).toInt(&page) < firstLevelPage || !page)
            continue;
        const int index = f.at(1).toInt(&number);
        if (!number || f.at(3).toInt() < 900 || f.at(4).toInt() < 450)
            continue;
        const QString name = QStringLiteral("picture-%1.png").arg(index, 3, 10, QLatin1Char('0'));
        const QImage image(QDir(folder).filePath(name));
        const int charge = tallestColouredStickInTheMiddle(image);
        QVERIFY2(charge > image.height() / 5,
                 qPrintable(QStringLiteral("%1 (page %2): the tallest coloured stick in the "
                                           "middle is %3 pixels")
                                .arg(name, f.at(0))
                                .arg(charge)));
        ++chargePictures;
    }
    // Uo and 2 Uo of the three phases (1.4 Uo the fixture reaches on none).
    QCOMPARE(chargePictures, 6);
}

void TestReportPrint::printThroughTheTaskController()
{
    TaskController* controller = ReportFixture::core()->taskController();
    controller->setCurrentMeasurementTask(m_scene.task->entityId());
    controller->setMode(TaskController::Reporting);
    QCOMPARE(controller->currentReport(), m_scene.report);
    const QDateTime before = m_scene.report->date();
    QScopedPointer<ReportTemplate> t(ReportTemplate::createDefaultTemplate());
    t->setAddress(m_scene.texts.address);
    t->setRating(true);

    Watch watch;
    QSignalSpy relayed(controller, &TaskController::reportPrinted);
    controller->printNewReport(t.data());
    QVERIFY(watch.waitForPrintEnd(300000));
    QCOMPARE(watch.texts(), QStringList{PrintFixture::info(QStringLiteral("Report generated"))});
    QCOMPARE(watch.printed.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(relayed.count(), 1, 10000);
    QVERIFY(m_scene.report->date() >= before);
    const QByteArray stored = ReportFixture::readFile(taskPdf(m_scene.task));
    QVERIFY(stored.startsWith("%PDF"));
    const QString text =
        tool(QStringLiteral("pdftotext"),
             {QStringLiteral("-layout"), taskPdf(m_scene.task), QStringLiteral("-")});
    QVERIFY(text.contains(m_scene.texts.cableNumber));
    QVERIFY(text.contains(m_scene.texts.address));
    controller->setMode(TaskController::Main);
}

// Nothing may still run on the worker when the program object goes.
void TestReportPrint::cleanupTestCase()
{
    QVERIFY(ReportFixture::waitForWorker());
}

REPORT_TEST_MAIN(TestReportPrint)
#include "tst_reportprint.moc"
