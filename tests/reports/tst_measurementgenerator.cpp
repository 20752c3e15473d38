// The measurement section: heading, marker table and the TDR plots of a report with their
// pictures, into all three kinds of data source.

#include "fixtures/reportfixture.h"

#include "data/channelinfo.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/pdeventchannel.h"
#include "data/data.h"
#include "data/parameters/parameterhelper.h"
#include "devices/interface/channeldata.h"
#include "reports/csvdatasource.h"
#include "reports/measurementgenerator.h"
#include "reports/reporttemplate.h"
#include "reports/vrbdatasource.h"
#include "reports/xmldatasource.h"
#include "viewmodels/channelplot.h"

#include <QTemporaryDir>

#include <algorithm>

using ReportFixture::LogCapture;
using ReportFixture::runOnWorker;
using ReportFixture::waitForWorker;

namespace {

// Drawn anew at each start of the test program and given to each channel made here; the row checks
// format this same value for comparison, so no fixed id appears in the expectations.
const ManagedDeviceUuid Device(QUuid::createUuid());

bool build(AbstractReportDataSource& source, Report* report)
{
    return ReportFixture::buildOnWorker<MeasurementGenerator>(source, report);
}

// Starts from the default template, so the localization switch is the only setting a test varies.
// The worker is waited for only once the template has been accepted; a false result means one of
// the two steps failed.
bool useTemplate(Report* report, bool localization)
{
    QScopedPointer<ReportTemplate> t(ReportTemplate::createDefaultTemplate());
    t->setLocalizationDiagrams(localization);
    return report->setTemplate(*t) && waitForWorker();
}

// A refused channel gives a default key instead of a null dereference. For the event channel,
// addTdrPlot then notices the failure when its lookup by key finds nothing to fill.
ChannelKey addChannel(DataContainer* plot, int id, int type, int semantic, double rate, int phase)
{
    ChannelInfo info;
    info.id = id;
    info.name = QStringLiteral("Channel %1").arg(id);
    info.type = type;
    info.semantic = semantic;
    info.phaseId = phase;
    info.sampleRate = rate;
    AbstractChannel* channel = plot->addChannel(info, Device);
    return channel ? channel->key() : ChannelKey();
}

// A TDR plot of a PD curve with one spike at 300 µs and two located events, unless withoutPd.
ChannelPlot* addTdrPlot(Report* report, int phase, const QString& title, bool withoutPd = false)
{
    ChannelPlot* plot = report->addChannelPlot(ChannelPlot::TdrPlot);
    if (!plot)
        return nullptr;
    ParameterHelper::addChannelPlotAdditionalTitle(plot, title);
    // The characters < and & have a meaning in XML, so each plot carries text that a careless
    // writer would break on. The CSV test expects the same text back unchanged.
    ParameterHelper::addChannelPlotDescription(plot, title + QStringLiteral(" < text & more"));
    if (!withoutPd) {
        // At 1e6 samples a second the 1000 samples cover 1 ms. The curve is a sine of amplitude
        // 1e-9 whose period is 2π / 0.05, about 126 samples, so roughly eight periods are drawn,
        // enough coloured line for the pixel counts.
        const ChannelKey pd = addChannel(plot, 1, 2, 10002, 1e6, phase);
        QVector<float> samples(1000, 0.0f);
        for (int i = 0; i < 1000; ++i)
            samples[i] = float(1e-9 * std::sin(i * 0.05));
        ChannelData data;
        data.time = 0.0;
        // The channel takes raw bytes: 1000 floats of 4 bytes make 4000. QByteArray copies them
        // here, so the local vector may go at the end of the block.
        data.data =
            makeSharedByteArray(QByteArray(reinterpret_cast<const char*>(samples.constData()),
                                           samples.size() * int(sizeof(float))));
        plot->appendChannelData(pd, data);
    }
    // Made in both variants, so a plot without the PD channel is not an empty plot: it still has
    // its events and their phase.
    const ChannelKey events = addChannel(plot, 2, 3, 10001, 1.0, phase);
    bool added = false;
    runOnWorker([&] {
        // The cast gives null if the channel is absent or of another type; `added` then stays
        // false and the function returns null.
        auto* channel = dynamic_cast<PdEventChannel*>(plot->data()->channel(events).data());
        QList<PdLocEvent> list;
        for (int i = 0; i < 2; ++i) {
            PdLocEvent event;
            // Event 0 has the times 0.2 and 0.3 ms at position 100, event 1 has 0.5 and 0.6 ms at
            // position 200, so both lie inside the 1 ms curve.
            event.setTime(0.0002 + i * 0.0003);
            event.setSecondTime(0.0003 + i * 0.0003);
            event.setPosition(100.0 * (i + 1));
            event.setAmplitude(1e-9);
            event.setClassFlags(0x04);
            list << event;
        }
        added = channel && !channel->addEvents(list).isNull();
    });
    // The condition reads as (added && waitForWorker()), so the worker is waited for only after
    // the events went in, and callers need to test just the pointer.
    return added && waitForWorker() ? plot : nullptr;
}

ReportDataTable table(const AbstractReportDataSource& source, const QString& id)
{
    for (const ReportDataTable& t : source.tables())
        if (t.id == id)
            return t;
    return ReportDataTable{QStringLiteral("missing"), {}, {}};
}

int colouredPixels(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Antialiasing blends line edges with the background, so near matches count: for a red
            // part of 200, values from 171 to 229 pass. All three parts have to match.
            if (qAbs(c.red() - colour.red()) < 30 && qAbs(c.green() - colour.green()) < 30 &&
                qAbs(c.blue() - colour.blue()) < 30)
                ++count;
        }
    return count;
}

} // namespace

// Each test stores a report of its own on the shared task and cable, which keeps the row counts
// independent: the tests with one plot expect one row even after the test that adds three.
class TestMeasurementGenerator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noPlotsGivesEmptyTables();
    void plotsGiveRowsAndPictures();
    void plotWithoutPdChannel();
    void csvRowsAndSwitchOff();

private:
    ReportFixture::Scene m_scene;
};

void TestMeasurementGenerator::initTestCase()
{
    // The core has to run before the scene is made. A failure in initTestCase makes Qt Test skip
    // the other tests, so they can use m_scene without checking it.
    QVERIFY(ReportFixture::startCore());
    m_scene = ReportFixture::makeScene();
    QVERIFY(m_scene.report);
}

void TestMeasurementGenerator::noPlotsGivesEmptyTables()
{
    Report* report = ReportFixture::storeReport(m_scene.task, m_scene.cable);
    QVERIFY(useTemplate(report, true));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    QVERIFY(build(source, report));
    const ReportDataTable index = table(source, QStringLiteral("MeasurementIndexDS"));
    QCOMPARE(index.columns.size(), 1);
    QCOMPARE(index.columns.at(0).type, 0);
    QVERIFY(index.rows.isEmpty());
    const ReportDataTable tdr = table(source, QStringLiteral("TdrDS"));
    QCOMPARE(tdr.columns.size(), 8);
    QVERIFY(tdr.rows.isEmpty());
    // The keys are compared as a list in alphabetical order, so a new parameter has to be put in
    // its sorted place here.
    QCOMPARE(source.parameters().keys(),
             (QStringList{QStringLiteral("MeasurementIndexDSTitle"), QStringLiteral("TdrDSTitle"),
                          QStringLiteral("TdrHeader")}));
}

void TestMeasurementGenerator::plotsGiveRowsAndPictures()
{
    Report* report = ReportFixture::storeReport(m_scene.task, m_scene.cable);
    QVERIFY(useTemplate(report, true));
    for (int i = 0; i < 3; ++i) {
        QVERIFY(addTdrPlot(report, i, QStringLiteral("Plot %1").arg(i)));
        QTest::qWait(5); // distinct creation times
    }
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    // The read and free jobs the generator queues from inside the print job have run when it
    // returns: nothing of theirs is left for after the print.
    bool built = false;
    QList<BackgroundWorker::JobInfo> unfinished;
    QList<BackgroundWorker::JobInfo> states;
    BackgroundWorker* worker = ReportFixture::core()->backgroundWorker();
    // Calls the generator directly instead of through build(), because the job lists must be taken
    // inside the same worker job, right after the generator returns. Taken later, they could not
    // tell whether jobs were left over for after the print.
    QVERIFY(runOnWorker([&] {
        MeasurementGenerator generator;
        built = generator.build(source, report);
        unfinished = worker->unfinishedJobs();
        states = worker->jobStates();
    }));
    QVERIFY(built);
    const auto count = [](const QList<BackgroundWorker::JobInfo>& jobs, const QString& name) {
        return int(
            std::count_if(jobs.cbegin(), jobs.cend(), [&](const BackgroundWorker::JobInfo& j) {
                return j.name.endsWith(name);
            }));
    };
    QCOMPARE(count(unfinished, QStringLiteral("ChannelRead")), 0);
    QCOMPARE(count(unfinished, QStringLiteral("ChannelFree")), 0);
    // Three plots with two channels each give at least 6 reads, and one release per picture gives
    // at least 3. These are lower bounds, as the worker's list may hold other jobs of the same
    // name.
    QVERIFY(count(states, QStringLiteral("ChannelRead")) >= 6);
    QVERIFY(count(states, QStringLiteral("ChannelFree")) >= 3);
    const ReportDataTable tdr = table(source, QStringLiteral("TdrDS"));
    QCOMPARE(tdr.rows.size(), 3);
    GlobalConfiguration* config = GlobalConfiguration::instance();
    // Row i is compared with plot i, and i is also the phase, so rows in another order than the
    // plots were added fail here.
    for (int i = 0; i < 3; ++i) {
        const QVariantList& row = tdr.rows.at(i);
        const QString file = QStringLiteral("NCReportDataTdr%1.png").arg(i);
        QCOMPARE(row.at(7).toString(), file);
        QCOMPARE(row.at(0).toString(), report->uuid().toString());
        QCOMPARE(row.at(3).toInt(), i);
        QCOMPARE(row.at(4).toString(), config->phaseName(i));
        QCOMPARE(row.at(5).toString(), QStringLiteral("Plot %1").arg(i));
        QCOMPARE(row.at(2).toString(), Device.toString(QUuid::WithoutBraces).toUpper());
        const QImage image(dir.filePath(file));
        QVERIFY2(!image.isNull(), qPrintable(file));
        // A file that loads could still show an empty plot; more than 100 pixels in the phase's
        // colour show that something was drawn for that phase.
        QVERIFY2(colouredPixels(image, config->phaseColor(i, GlobalConfiguration::DefaultStyle)) >
                     100,
                 qPrintable(file));
    }

    // The data freed after each picture are read again for the next print.
    QTemporaryDir again;
    // A second folder keeps the first print's pictures from being mistaken for new ones. A picture
    // that was not written loads as a null image with no pixels, so the count below fails for it
    // too.
    XmlDataSource second(again.path());
    QVERIFY(build(second, report));
    const QImage repeated(again.filePath(QStringLiteral("NCReportDataTdr0.png")));
    QVERIFY(colouredPixels(repeated, config->phaseColor(0, GlobalConfiguration::DefaultStyle)) >
            100);
}

void TestMeasurementGenerator::plotWithoutPdChannel()
{
    Report* report = ReportFixture::storeReport(m_scene.task, m_scene.cable);
    QVERIFY(useTemplate(report, true));
    QVERIFY(addTdrPlot(report, 0, QStringLiteral("Lonely"), true));
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    LogCapture log;
    QVERIFY(build(source, report));
    QCOMPARE(log.count({QStringLiteral("[MeasurementPart]:"),
                        QStringLiteral("Pd channel not found in ChannelPlot")}),
             1);
    const ReportDataTable tdr = table(source, QStringLiteral("TdrDS"));
    // A plot without its PD channel still gets a row. The event channel was given phase 0, yet the
    // row says -1 and has null ids: these columns do not fall back on the event channel.
    QCOMPARE(tdr.rows.size(), 1);
    const QVariantList& row = tdr.rows.first();
    QCOMPARE(row.at(1).toString(), QStringLiteral("00000000-0000-0000-0000-000000000000"));
    QCOMPARE(row.at(2).toString(), QStringLiteral("00000000-0000-0000-0000-000000000000"));
    QCOMPARE(row.at(3).toInt(), -1);
    QCOMPARE(row.at(4).toString(), QStringLiteral("Undefined Phase"));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("NCReportDataTdr0.png"))));
}

void TestMeasurementGenerator::csvRowsAndSwitchOff()
{
    Report* report = ReportFixture::storeReport(m_scene.task, m_scene.cable);
    QVERIFY(useTemplate(report, true));
    QVERIFY(addTdrPlot(report, 1, QStringLiteral("First")));
    QTemporaryDir dir;
    CsvDataSource csv(dir.path());
    QVERIFY(build(csv, report));
    const ReportDataTable tdr = table(csv, QStringLiteral("TdrDS"));
    // The CSV table has three columns where the XML one has eight: phase, title and description,
    // without ids or a picture name.
    QCOMPARE(tdr.columns.size(), 3);
    QCOMPARE(tdr.columns.at(0).name, QStringLiteral("Phase"));
    QCOMPARE(tdr.columns.at(1).name, QString());
    QCOMPARE(tdr.rows.size(), 1);
    QCOMPARE(tdr.rows.first(),
             (QVariantList{GlobalConfiguration::instance()->phaseName(1), QStringLiteral("First"),
                           QStringLiteral("First < text & more")}));
    // Has to come before the XML source below uses the same folder. It shows that building into a
    // CSV source writes no picture.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());

    VrbDataSource vrb;
    QVERIFY(build(vrb, report));
    QCOMPARE(table(vrb, QStringLiteral("TdrDS")).rows.size(), 1);

    // The report keeps its plot and only the template changes, so the missing TDR table and header
    // come from the switch. The title of the index stays although its table is gone.
    QVERIFY(useTemplate(report, false));
    XmlDataSource off(dir.path());
    QVERIFY(build(off, report));
    QCOMPARE(off.parameters().keys(), QStringList{QStringLiteral("MeasurementIndexDSTitle")});
    QVERIFY(off.tables().isEmpty());
}

REPORT_TEST_MAIN(TestMeasurementGenerator)
#include "tst_measurementgenerator.moc"
