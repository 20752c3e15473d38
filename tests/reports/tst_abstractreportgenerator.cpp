// The generator base: its entry checks, the picture names and sizes, the parameter look-ups and
// the two scope-style pictures, run on the program's background worker as a print runs them.

#include "fixtures/reportfixture.h"

#include "data/channelinfo.h"
#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "db/reportentity.h"
#include "devices/interface/channeldata.h"
#include "reports/abstractreportgenerator.h"
#include "reports/reporttemplate.h"
#include "reports/xmldatasource.h"

#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cmath>
#include <memory>

using ReportFixture::LogCapture;
using ReportFixture::runOnWorker;
using ReportFixture::waitForWorker;

namespace {

// Created once per run and used as the default owner of every channel, so that channel and
// parameter keys agree on the device.
const ManagedDeviceUuid Device(QUuid::createUuid());

// Counts its writes and can draw the two plots of the base.
class ProbeGenerator : public AbstractReportGenerator
{
public:
    // The name becomes the tag of the base class's log lines, which the tests look for as
    // "[Probe]:".
    ProbeGenerator()
        : AbstractReportGenerator(QStringLiteral("Probe"))
    {}
    // Mutable because write is const, and atomic because write runs on the worker while the test
    // thread reads the count.
    mutable std::atomic<int> writes{0};

    bool scope(const QString& path, DataContainer* container, const ChannelKey& pd,
               const ChannelKey& events, const Timespan& span) const
    {
        return renderScopePlot(path, container, pd, events, span, true);
    }
    bool chargeVoltage(const QString& path, DataContainer* container, const ChannelKey& voltage,
                       const ChannelKey& charge, const Timespan& span) const
    {
        return renderChargeVoltagePlot(path, container, voltage, charge, span);
    }

protected:
    // Succeeds without touching the source or the report, so the result of build depends on the
    // checks made before it.
    bool write(AbstractReportDataSource&, Report&) const override
    {
        ++writes;
        return true;
    }
};

struct Container
{
    // Built without the objects a real container would get, so the tests supply all channels,
    // parameters and samples themselves.
    std::unique_ptr<DataContainer> container{new DataContainer(nullptr, nullptr)};
    // Channels and parameters draw from the same counter, so no id is used twice within one
    // container.
    int nextId = 1;

    // Returns the key under which the container knows the channel, or an empty key if the channel
    // was not added.
    ChannelKey addChannel(int type, int semantic, double rate, int phase,
                          const ManagedDeviceUuid& device = Device)
    {
        ChannelInfo info;
        info.id = nextId++;
        info.name = QStringLiteral("Channel %1").arg(info.id);
        info.type = type;
        info.semantic = semantic;
        info.phaseId = phase;
        info.sampleRate = rate;
        AbstractChannel* channel = container->addChannel(info, device);
        return channel ? channel->key() : ChannelKey();
    }
    // The channel id ties the parameter to its channel, and the device comes from the same key. An
    // invalid QVariant as value stands for a parameter that was set up but never measured.
    void addChannelParameter(const ChannelKey& key, int semantic, const QVariant& value)
    {
        ParameterInfo info;
        info.id = nextId++;
        info.name = QStringLiteral("Parameter %1").arg(info.id);
        info.semantic = semantic;
        info.channelId = key.id;
        bool already = false;
        container->addParameter(info, key.deviceUuid, &already, value);
    }
    // Time is given only for the first sample; the others follow from the channel's rate. The
    // tests call waitForWorker after appending and before they read.
    void append(const ChannelKey& key, double begin, const QVector<float>& samples)
    {
        ChannelData data;
        data.time = begin;
        // QByteArray copies the floats, so the caller's vector may go away while the chunk is
        // still queued.
        data.data =
            makeSharedByteArray(QByteArray(reinterpret_cast<const char*>(samples.constData()),
                                           samples.size() * int(sizeof(float))));
        container->appendChannelData(key, data);
    }
};

// Starts at zero and grows by one step per sample: ramp(500, 100) runs from 0 to 49900.
QVector<float> ramp(int count, float step)
{
    QVector<float> samples(count);
    for (int i = 0; i < count; ++i)
        samples[i] = step * float(i);
    return samples;
}

// Pixels that are neither white nor black nor grey: drawn curve colour.
int colouredPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Grey has three equal components, so the distance between any two tells colour from
            // grey. A margin of 40 ignores slight tints at smoothed edges, while 200, 200, 150
            // counts because green and blue differ by 50.
            if (qAbs(c.red() - c.green()) > 40 || qAbs(c.green() - c.blue()) > 40 ||
                qAbs(c.red() - c.blue()) > 40)
                ++count;
        }
    return count;
}

} // namespace

class TestAbstractReportGenerator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void imageFilePathNamesPicturesBesideTheDataFile_data();
    void imageFilePathNamesPicturesBesideTheDataFile();
    void plotImageSizeFollowsTheSetting_data();
    void plotImageSizeFollowsTheSetting();
    void buildChecksReportAndOutputFolder();
    void buildTakesTheTemplateResolution();
    void channelParameterLookUp();
    void containerParameterLookUp();
    void plotsWithoutSamplesWriteNothing();
    void chargeVoltagePlotIsDrawnInTheGuiThread();
    void scopePlotShowsItsPdCurve();

private:
    // Made once and shared by the tests. One that changes the report has to put it back, or use a
    // report of its own.
    ReportFixture::Scene m_scene;
};

void TestAbstractReportGenerator::initTestCase()
{
    // The core must run before the scene is made and before any test uses the worker or the
    // configuration.
    QVERIFY(ReportFixture::startCore());
    m_scene = ReportFixture::makeScene();
    QVERIFY(m_scene.report);
}

void TestAbstractReportGenerator::imageFilePathNamesPicturesBesideTheDataFile_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("expected");
    const QString f = QDir::current().absoluteFilePath(QStringLiteral("F"));
    // For a file, the extension is cut off and the picture name is joined to the rest without a
    // separator. The case of the given extension is kept, as PNG shows.
    QTest::newRow("data file") << f + QStringLiteral("/NCReportData.xml")
                               << QStringLiteral("ReportLogo") << QStringLiteral("PNG")
                               << f + QStringLiteral("/NCReportDataReportLogo.PNG");
    QTest::newRow("csv file") << f + QStringLiteral("/output.csv") << QStringLiteral("StationA")
                              << QStringLiteral("jpg") << f + QStringLiteral("/outputStationA.jpg");
    // For a folder, the picture goes inside it under its plain name.
    QTest::newRow("folder") << f << QStringLiteral("CablePlanImage") << QStringLiteral("png")
                            << f + QStringLiteral("/CablePlanImage.png");
    // A relative base is resolved against the current directory, so it gives the same result as
    // the absolute row above.
    QTest::newRow("relative folder")
        << QStringLiteral("F") << QStringLiteral("CablePlanImage") << QStringLiteral("png")
        << f + QStringLiteral("/CablePlanImage.png");
}

void TestAbstractReportGenerator::imageFilePathNamesPicturesBesideTheDataFile()
{
    QFETCH(QString, base);
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, expected);
    QCOMPARE(AbstractReportGenerator::imageFilePath(base, name, extension), expected);
}

void TestAbstractReportGenerator::plotImageSizeFollowsTheSetting_data()
{
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<QSize>("expected");
    // An invalid QVariant makes the test store 250. The height is half the width in whole
    // millimetres, so 301 gives 150, and a negative width gives an empty size.
    QTest::newRow("default") << QVariant() << QSize(250, 125);
    QTest::newRow("odd") << QVariant(301) << QSize(301, 150);
    QTest::newRow("negative") << QVariant(-5) << QSize(0, 0);
}

void TestAbstractReportGenerator::plotImageSizeFollowsTheSetting()
{
    QFETCH(QVariant, setting);
    QFETCH(QSize, expected);
    GlobalConfiguration* config = GlobalConfiguration::instance();
    config->setValue(QStringLiteral("Print/PlotWidth"), setting.isValid() ? setting : 250);
    QCOMPARE(AbstractReportGenerator::plotImageSize(), expected);
    // The configuration is shared by the whole program, and the plot tests further down expect
    // pictures 250 mm wide.
    config->setValue(QStringLiteral("Print/PlotWidth"), 250);
}

void TestAbstractReportGenerator::buildChecksReportAndOutputFolder()
{
    Report* report = m_scene.report;
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    ProbeGenerator probe;
    // Each result starts as the opposite of what is expected, so a build that never ran cannot
    // pass the checks.
    bool withoutReport = true;
    bool missingFolder = true;
    bool emptyPath = false;
    LogCapture log;
    // Kept so that the scene's report can be restored after it has been pointed at a folder that
    // does not exist.
    const Db::ReportEntity original = report->reportEntity();
    Db::ReportEntity missing = original;
    missing.setPath(dir.filePath(QStringLiteral("gone")));
    // The lambda writes to locals by reference and the checks read them right afterwards, so
    // runOnWorker must not return before the lambda is done.
    QVERIFY(runOnWorker([&] {
        withoutReport = probe.build(source, nullptr);
        report->setEntity(missing);
        missingFolder = probe.build(source, report);
        // Restored before the third build, which therefore runs with the stored entity and has to
        // succeed.
        report->setEntity(original);
        emptyPath = probe.build(source, report);
    }));
    QVERIFY(!withoutReport);
    // Exactly one log line must contain all the fragments, so a message given twice would fail as
    // well.
    QVERIFY(log.count({QStringLiteral("[Probe]:"), QStringLiteral("Report is 0!")}) == 1);
    QVERIFY(!missingFolder);
    QCOMPARE(log.count({QStringLiteral("[Probe]:"), QStringLiteral("Output path"),
                        dir.filePath(QStringLiteral("gone")),
                        QStringLiteral("for report data does not exist!")}),
             1);
    QVERIFY(emptyPath);
    // Three builds but one write: the two refused ones stop before they reach the generator's own
    // part.
    QCOMPARE(probe.writes.load(), 1);
}

void TestAbstractReportGenerator::buildTakesTheTemplateResolution()
{
    // A separate report, so the template stored below does not reach the scene that the other
    // tests share.
    Report* report = ReportFixture::storeReport(m_scene.task, m_scene.cable);
    QVERIFY(report);
    QTemporaryDir dir;
    XmlDataSource source(dir.path());
    ProbeGenerator probe;
    QCOMPARE(probe.imageDpi(), 100);

    // No template stored yet: the resolution stays.
    QVERIFY(runOnWorker([&] { probe.build(source, report); }));
    QCOMPARE(probe.imageDpi(), 100);

    QScopedPointer<ReportTemplate> fine(ReportTemplate::createDefaultTemplate());
    QVERIFY(fine->setImageDpi(300));
    QVERIFY(report->setTemplate(*fine));
    // Lets the work queued by setTemplate finish, so that the next build finds the stored
    // template.
    QVERIFY(waitForWorker());
    // The return value is left aside here; what counts is that build takes over the template's
    // resolution as a side effect.
    QVERIFY(runOnWorker([&] { probe.build(source, report); }));
    QCOMPARE(probe.imageDpi(), 300);
}

void TestAbstractReportGenerator::channelParameterLookUp()
{
    Container c;
    // Two channels share semantic and phase, which makes the look-up for phase 1 ambiguous. The
    // third differs only by its phase.
    const ChannelKey first = c.addChannel(2, 10002, 1e6, 1);
    const ChannelKey second = c.addChannel(2, 10002, 1e6, 1);
    const ChannelKey otherPhase = c.addChannel(2, 10002, 1e6, 2);
    c.addChannelParameter(first, 42, 1.5);
    c.addChannelParameter(second, 42, 2.5);
    c.addChannelParameter(otherPhase, 42, 3.5);
    // Added by the set-up, never measured.
    c.addChannelParameter(otherPhase, 44, QVariant());
    QVERIFY(waitForWorker());

    // Opened after the set-up, so it records the look-ups and what follows them.
    LogCapture log;
    bool found = false;
    ParameterValue value;
    ParameterValue phaseTwo;
    ParameterValue missing;
    // Starts as true to show that a failed look-up clears the flag and does not merely leave it
    // alone.
    bool missingFound = true;
    ParameterValue noChannel;
    bool notMeasuredFound = true;
    QVERIFY(runOnWorker([&] {
        AbstractReportGenerator::findChannelParameter(c.container.get(), 10002, 2, 44,
                                                      &notMeasuredFound);
        value =
            AbstractReportGenerator::findChannelParameter(c.container.get(), 10002, 1, 42, &found);
        phaseTwo = AbstractReportGenerator::findChannelParameter(c.container.get(), 10002, 2, 42);
        // The channel exists but has no parameter with semantic 43, whereas the next look-up
        // already fails to find a channel. Both give an invalid value.
        missing = AbstractReportGenerator::findChannelParameter(c.container.get(), 10002, 2, 43,
                                                                &missingFound);
        noChannel = AbstractReportGenerator::findChannelParameter(c.container.get(), 10001, -1, 42);
    }));
    QVERIFY(found);
    QCOMPARE(value.value.toDouble(), 1.5);
    QCOMPARE(value.info.semantic, 42);
    QCOMPARE(phaseTwo.value.toDouble(), 3.5);
    // Only the look-up for phase 1 meets two channels. Those for phase 2 match one and stay quiet,
    // so the message appears once.
    QCOMPARE(log.count({QStringLiteral("[AbstractReportGenerator]:"),
                        QStringLiteral("Found more than one Channel in DataContainer"),
                        QStringLiteral("- taking first.")}),
             1);
    QVERIFY(!missingFound);
    QVERIFY(!missing.value.isValid());
    // A failed look-up returns a blank parameter description, recognisable by the semantic -1.
    QCOMPARE(missing.info.semantic, -1);
    QVERIFY(!noChannel.value.isValid());
    // The parameter with semantic 44 is there, but without a value it is reported as not found, so
    // callers need not tell the two cases apart.
    QVERIFY(!notMeasuredFound);
}

void TestAbstractReportGenerator::containerParameterLookUp()
{
    Container c;
    ParameterInfo info;
    info.id = 7;
    info.name = QStringLiteral("Length");
    info.semantic = 77;
    bool already = false;
    // The empty device id makes this a parameter of the container itself and not of a device.
    c.container->addParameter(info, ManagedDeviceUuid(), &already, 12.0);
    info.id = 8;
    info.name = QStringLiteral("Frequency");
    info.semantic = 78;
    c.container->addParameter(info, ManagedDeviceUuid(), &already, QVariant());
    QVERIFY(waitForWorker());
    bool own = false;
    bool device = true;
    bool notMeasured = true;
    ParameterValue ownValue;
    QVERIFY(runOnWorker([&] {
        // Present in the container but without a value, so it must be reported as not found, as
        // with channel parameters.
        AbstractReportGenerator::findParameter(1, c.container.get(), 78, -1, &notMeasured);
        ownValue = AbstractReportGenerator::findParameter(1, c.container.get(), 77, -1, &own);
        // The same semantic under a different first argument: what the look-up with 1 finds must
        // not turn up with 2.
        AbstractReportGenerator::findParameter(2, c.container.get(), 77, -1, &device);
    }));
    QVERIFY(own);
    QCOMPARE(ownValue.value.toDouble(), 12.0);
    QCOMPARE(ownValue.info.name, QStringLiteral("Length"));
    QVERIFY(!device);
    QVERIFY(!notMeasured);
}

void TestAbstractReportGenerator::plotsWithoutSamplesWriteNothing()
{
    Container c;
    const ChannelKey pd = c.addChannel(2, 10002, 1e6, 0);
    const ChannelKey events = c.addChannel(3, 10001, 1.0, 0);
    const ChannelKey charge = c.addChannel(2, 10000, 1000.0, 0);
    const ChannelKey voltage = c.addChannel(2, 10004, 1000.0, 0);
    // A hundred samples at 1 MHz cover 0.1 ms, and the ramps at 1 kHz below cover 0.1 s. The
    // requested span from 50 to 60 s therefore holds none, although the channels are not empty.
    c.append(pd, 0.0, ramp(100, 1e-12f));
    c.append(charge, 0.0, ramp(100, 1e-12f));
    c.append(voltage, 0.0, ramp(100, 100.f));
    QVERIFY(waitForWorker());
    QTemporaryDir dir;
    const QString scopeFile = dir.filePath(QStringLiteral("scope.png"));
    const QString chargeFile = dir.filePath(QStringLiteral("charge.png"));
    ProbeGenerator probe;
    bool scope = true;
    bool chargeVoltage = true;
    QVERIFY(runOnWorker([&] {
        scope = probe.scope(scopeFile, c.container.get(), pd, events, Timespan(50.0, 60.0));
        chargeVoltage =
            probe.chargeVoltage(chargeFile, c.container.get(), voltage, charge, Timespan(50, 60));
    }));
    QVERIFY(!scope);
    QVERIFY(!chargeVoltage);
    // Besides returning false, a plot without samples must leave no blank picture behind for a
    // report to pick up.
    QVERIFY(!QFile::exists(scopeFile));
    QVERIFY(!QFile::exists(chargeFile));
}

void TestAbstractReportGenerator::chargeVoltagePlotIsDrawnInTheGuiThread()
{
    Container c;
    const ChannelKey charge = c.addChannel(2, 10000, 1000.0, 0);
    const ChannelKey voltage = c.addChannel(2, 10004, 1000.0, 0);
    // 500 samples at 1 kHz last 0.5 s and so fill the whole span that is drawn.
    c.append(charge, 0.0, ramp(500, 1e-12f));
    c.append(voltage, 0.0, ramp(500, 100.f));
    QVERIFY(waitForWorker());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("charge.png"));
    ProbeGenerator probe;
    bool drawn = false;
    QThread* workerThread = nullptr;
    QVERIFY(runOnWorker([&] {
        workerThread = QThread::currentThread();
        drawn = probe.chargeVoltage(file, c.container.get(), voltage, charge, Timespan(0, 0.5));
    }));
    // Makes sure the plot was requested from a thread other than the one running the test, as
    // happens in a print.
    QVERIFY(workerThread != QThread::currentThread());
    QVERIFY(drawn);
    const QImage image(file);
    QVERIFY(!image.isNull());
    // 250 x 125 mm at 100 dpi.
    QVERIFY(qAbs(image.width() - 984) <= 1);
    // 125 mm / 25.4 * 100 is 492.1 pixels, and 250 mm gives 984.3. One pixel of slack allows for
    // either way of rounding.
    QVERIFY(qAbs(image.height() - 492) <= 1);
    // A picture with only axes, text and background would hold hardly any coloured pixels, so this
    // shows that a curve was drawn.
    QVERIFY(colouredPixels(image) > 200);
}

void TestAbstractReportGenerator::scopePlotShowsItsPdCurve()
{
    Container c;
    const ChannelKey pd = c.addChannel(2, 10002, 1e6, 1);
    // This channel gets no samples. A scope plot must still be drawn when only the PD channel has
    // data in the span.
    const ChannelKey events = c.addChannel(3, 10001, 1.0, 1);
    QVector<float> samples(1000);
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = float(1e-9 * std::sin(i * 0.05));
    c.append(pd, 0.0, samples);
    QVERIFY(waitForWorker());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("scope.png"));
    ProbeGenerator probe;
    bool drawn = false;
    QVERIFY(runOnWorker(
        [&] { drawn = probe.scope(file, c.container.get(), pd, events, Timespan(0, 0.001)); }));
    QVERIFY(drawn);
    const QImage image(file);
    QVERIFY(qAbs(image.width() - 984) <= 1);
    // The curve is expected in the configured colour of phase 1, the phase both channels were
    // added with.
    const QColor phase =
        GlobalConfiguration::instance()->phaseColor(1, GlobalConfiguration::DefaultStyle);
    int curve = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // The comparison yields 0 or 1, so the sum counts matching pixels. A tolerance of 30
            // per component also accepts pixels slightly blended at the edge of the line.
            curve += qAbs(p.red() - phase.red()) < 30 && qAbs(p.green() - phase.green()) < 30 &&
                     qAbs(p.blue() - phase.blue()) < 30;
        }
    QVERIFY2(curve > 200, qPrintable(QString::number(curve)));
}

REPORT_TEST_MAIN(TestAbstractReportGenerator)
#include "tst_abstractreportgenerator.moc"
