// The section generators together: run one after another into one data file for a report, as
// the print job runs them, and rendered by the report engine program. The PDF is read back with
// poppler's tools. Set CORVANE_KEEP_REPORT to a folder to keep the PDF and its pages there.

#include "fixtures/mappingfixture.h"

#include "cables/segment.h"
#include "data/parameters/parameterhelper.h"
#include "reports/cableparamsgenerator.h"
#include "reports/cablesegmentsgenerator.h"
#include "reports/commongenerator.h"
#include "reports/evaluationgenerator.h"
#include "reports/mappinggenerator.h"
#include "reports/measurementgenerator.h"
#include "reports/reporttemplate.h"
#include "reports/xmldatasource.h"

#include <QProcess>
#include <QTemporaryDir>

using ReportFixture::runOnWorker;
using ReportFixture::waitForWorker;

namespace {

// Runs a program to its end and returns its standard output decoded as UTF-8. If it does not
// finish within 60 seconds, or cannot be started, the result is a null string and code keeps its
// old value, so a missing tool shows up in the caller as empty text.
QString tool(const QString& program, const QStringList& arguments, int* code = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        // kill() does not wait for the process to end; the second wait lets it go before the
        // QProcess is destroyed.
        process.kill();
        process.waitForFinished();
        return QString();
    }
    if (code)
        *code = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Counts the pixels in the box where two colour channels differ by more than 40. Black, white and
// grey have nearly equal channels and drop out: (200, 150, 150) counts, (120, 100, 90) does not.
// The box is clipped at the right and bottom only, so it must start inside the image. The
// rectangle of a null image is empty and gives 0.
int drawnPixels(const QImage& image, const QRect& box)
{
    int count = 0;
    for (int y = box.top(); y <= box.bottom() && y < image.height(); ++y)
        for (int x = box.left(); x <= box.right() && x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - c.green()) > 40 || qAbs(c.green() - c.blue()) > 40 ||
                qAbs(c.red() - c.blue()) > 40)
                ++count;
        }
    return count;
}

} // namespace

class TestReportSections : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sectionsPrintThroughTheEngine();

private:
    // Filled once in initTestCase(); the test then edits the report, cable and task it points to.
    ReportFixture::Scene m_scene;
};

// Qt Test runs this first and skips the other slots if a check here fails. The core is started
// before the scene is made.
void TestReportSections::initTestCase()
{
    QVERIFY(ReportFixture::startCore());
    m_scene = ReportFixture::makeScene();
    QVERIFY(m_scene.report);
}

// Gives the scene texts that are easy to find again, lets six generators fill one data source, has
// the engine join that data with the layout, and then checks the PDF as text and as pictures.
void TestReportSections::sectionsPrintThroughTheEngine()
{
    Report* report = m_scene.report;
    Cable* cable = report->cable(m_scene.cable->id());
    Task* task = m_scene.task;
    task->setTester(QStringLiteral("Ann Tester"));
    // The < and & are markup characters in XML. The same text is expected in the PDF, so it has to
    // be escaped on writing and restored on reading.
    report->setText(QStringLiteral("PD < 10 pC & rising: replace joint"));
    cable->setCableNumber(QStringLiteral("K-4711"));
    cable->stationA()->setDescription(QStringLiteral("North hall"));
    cable->stationB()->setDescription(QStringLiteral("South yard"));
    for (int phase = 0; phase < 3; ++phase) {
        task->setTerminationAEvaluation(phase, cable->terminationA()->id(), 0.2);
        task->setTerminationBEvaluation(phase, cable->terminationB()->id(), 0.4);
        for (const Segment* segment : cable->segments(phase))
            task->setSegmentEvaluation(phase, segment->id(), segment->isJoint() ? 0.8 : 0.2);
    }
    task->setAutoEvaluation(Task::Tristate(1));
    // Located PD events at a site of L2, in the channel files of a voltage test.
    QVERIFY(MappingFixture::addEventMeasurement(
        task, 7, {{1, {9000.0, MappingFixture::cluster(12, 250.0, 2e-10, 9000.0)}}}));
    task->setEvaluationComment(QStringLiteral("Watch the joint of L2"));
    QScopedPointer<ReportTemplate> t(ReportTemplate::createDefaultTemplate());
    t->setAddress(QStringLiteral("Grid Works, Main Street 1"));
    t->setRating(true);
    // Key 0 is the heading, 1 the body and 2 whether the block is printed. The middle block is
    // switched off and its heading must not appear. The first body has a line break, and its
    // second line is looked for by itself.
    t->setCustomTexts(
        {{{0, QStringLiteral("Scope of work")},
          {1, QStringLiteral("Line one\nLimits < 5 & > 2")},
          {2, true}},
         {{0, QStringLiteral("Hidden block")}, {1, QStringLiteral("x")}, {2, false}},
         {{0, QStringLiteral("Closing words")}, {1, QStringLiteral("Done")}, {2, true}}});
    QVERIFY(report->setTemplate(*t));
    QVERIFY(waitForWorker());

    QTemporaryDir dir;
    const QString keep = qEnvironmentVariable("CORVANE_KEEP_REPORT");
    const QString folder = keep.isEmpty() ? dir.path() : keep;
    QDir().mkpath(folder);
    XmlDataSource source(folder);
    bool all = false;
    QVERIFY(runOnWorker([&] {
        CommonGenerator common;
        CableParamsGenerator cableParams;
        CableSegmentsGenerator segments;
        MeasurementGenerator measurement;
        EvaluationGenerator evaluation;
        MappingGenerator mapping;
        // A single & does not short-circuit as && would, so each generator builds its section even
        // when another returned false.
        all = common.build(source, report) & cableParams.build(source, report) &
              segments.build(source, report) & measurement.build(source, report) &
              evaluation.build(source, report) & mapping.build(source, report);
    }));
    QVERIFY(all);
    // The data has to be written before the engine starts, because the engine is a separate
    // process and sees only what is in the folder.
    QVERIFY(source.write());
    const QString layout = folder + QStringLiteral("/report.xml");
    // QFile::copy() refuses to overwrite. A folder kept from an earlier run may already hold a
    // layout, which would make the copy fail.
    QFile::remove(layout);
    QVERIFY(
        QFile::copy(QStringLiteral(CORVANE_SOURCE_DIR "/resources/reports/report.xml"), layout));

    QProcess engine;
    // The bare name report.xml below is looked up in the working directory, which is where the
    // layout was just copied.
    engine.setWorkingDirectory(folder);
    engine.start(QStringLiteral(CORVANE_BUILD_DIR "/NCReport"),
                 {QStringLiteral("--report-file"), QStringLiteral("report.xml"),
                  QStringLiteral("--output"), QStringLiteral("pdf"),
                  QStringLiteral("--output-file"), folder + QStringLiteral("/Report.pdf"),
                  QStringLiteral("--language"), QStringLiteral("en")});
    QVERIFY(engine.waitForFinished(120000));
    QVERIFY2(engine.exitCode() == 0, engine.readAllStandardError().constData());

    const QString pdf = folder + QStringLiteral("/Report.pdf");
    // The final "-" sends the text to standard output, where tool() picks it up.
    const QString text =
        tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // In the layout's order: header, cable and stations, joints, rating, recommendation, texts.
    const QStringList expected{QStringLiteral("Grid Works, Main Street 1"),
                               QStringLiteral("K-4711"),
                               QStringLiteral("North"),
                               QStringLiteral("South"),
                               QStringLiteral("North hall"),
                               QStringLiteral("South yard"),
                               QStringLiteral("Cable Plan"),
                               QStringLiteral("All Phases"),
                               QStringLiteral("Joint"),
                               QStringLiteral("Rating mode:"),
                               QStringLiteral("Watch the joint of L2"),
                               QStringLiteral("PD < 10 pC & rising: replace joint"),
                               QStringLiteral("Scope of work"),
                               QStringLiteral("Limits < 5 & > 2"),
                               QStringLiteral("Closing words")};
    // Each search starts where the previous match ended, so the list checks order as well as
    // presence. "K-4711" found at 100 moves the start to 106. "North hall" comes after "South" in
    // the list, so it must be a later occurrence than the first "North".
    int at = 0;
    for (const QString& part : expected) {
        const int found = text.indexOf(part, at);
        QVERIFY2(found >= 0, qPrintable(part + QStringLiteral(" not found after ") +
                                        QString::number(at) + QStringLiteral("\n") + text));
        at = found + part.size();
    }
    QVERIFY(!text.contains(QStringLiteral("Hidden block")));
    // The mappings of the default template's two rows, each with its important position.
    QVERIFY(text.contains(QStringLiteral("PD-Mapping")));
    QVERIFY(text.contains(QStringLiteral("Mapping for 0.0 Uo <= U <= 1.0 Uo (All Phases)")));
    QVERIFY(text.contains(QStringLiteral("Mapping for 0.0 Uo <= U <= 1.0 Uo max (L2)")));
    // L3 was given no events above, and its range is expected to end at 0.0 Uo where that of L2
    // ends at 1.0 Uo.
    QVERIFY(text.contains(QStringLiteral("Mapping for 0.0 Uo <= U <= 0.0 Uo max (L3)")));
    // The all-phases and L2 entries of both rows.
    QCOMPARE(text.count(QStringLiteral("#1 : 250m")), 4);
    QVERIFY(text.contains(QStringLiteral("Ann Tester")));

    // pdftoppm appends a dash and the page number to this prefix, which the page-*.png filter
    // relies on. At 40 dpi the pages stay small, which is enough for counting coloured pixels.
    const QString prefix = folder + QStringLiteral("/page");
    tool(QStringLiteral("pdftoppm"),
         {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"), pdf, prefix});
    const QStringList pages =
        QDir(folder).entryList({QStringLiteral("page-*.png")}, QDir::Files, QDir::Name);
    QVERIFY(!pages.isEmpty());
    // The sum runs over all pages, so a page of plain text may add nothing as long as the others
    // bring the total above 500.
    int coloured = 0;
    for (const QString& page : pages) {
        const QImage image = QImage(QDir(folder).filePath(page));
        coloured += drawnPixels(image, image.rect());
    }
    // Station pictures, cable plan and rating picture carry colour; text is black.
    QVERIFY2(coloured > 500, qPrintable(QString::number(coloured)));
}

// The class is declared in a source file, so the moc output has to be included after it; without
// that its meta-object code would be missing when linking.
REPORT_TEST_MAIN(TestReportSections)
#include "tst_reportsections.moc"
