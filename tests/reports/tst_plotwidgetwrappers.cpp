// The plot wrappers: whoever calls, every widget is made, filled, rendered and destroyed in the
// GUI thread; a caller on another thread waits for each call with a bound.

#include "../core/coretestsupport.h"
#include "../data/containertestsupport.h"

#include "core/backgroundworker.h"
#include "data/jobs/jobhandle.h"
#include "plots/axissettings.h"
#include "plots/leakcurrentplotwidget.h"
#include "plots/mappingplotwidget.h"
#include "plots/prpdplotwidget.h"
#include "plots/qwtplotex.h"
#include "plots/scopeplotwidget.h"
#include "plots/vwdplotwidget.h"
#include "reports/histogramplotwidgetwrapper.h"
#include "reports/mappingplotwidgetwrapper.h"
#include "reports/phaseplotwidgetwrappers.h"
#include "reports/plotdocumentdrawing.h"
#include "reports/plotwidgetpool.h"
#include "reports/scopeplotwidgetwrapper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <qwt_plot.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

namespace {

// The size reports draw their plots at, in millimetres.
const QSizeF PlotImageSizeMm(250, 125);

class Runner : public QThread
{
public:
    explicit Runner(std::function<void()> function)
        : m_function(std::move(function))
    {}

protected:
    void run() override { m_function(); }

private:
    std::function<void()> m_function;
};

// A scope wrapper that notes where and how often it makes widgets and renders.
class RecordingScopeWrapper : public ScopePlotWidgetWrapper
{
public:
    RecordingScopeWrapper()
    {
        connect(
            this, &AbstractPlotWidgetWrapper::renderDocumentDone, this,
            [this] { renderThreads.append(QThread::currentThread()); }, Qt::DirectConnection);
    }
    QList<QThread*> createThreads;
    QList<QThread*> renderThreads;

protected:
    AbstractPlotWidget* createWidget() override
    {
        createThreads.append(QThread::currentThread());
        return ScopePlotWidgetWrapper::createWidget();
    }
};

int plotWidgets()
{
    int count = 0;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (qobject_cast<AbstractPlotWidget*>(widget))
            ++count;
    }
    return count;
}

QVector<QPointF> ramp(int n)
{
    QVector<QPointF> points;
    for (int i = 0; i < n; ++i)
        points.append(QPointF(i, i % 7));
    return points;
}

// In a runner thread: waits for the test thread to move the shared step on, at most 30 s, so a
// test that failed half way never leaves the runner spinning.
bool waitForStep(const std::atomic<int>& step, int wanted)
{
    QElapsedTimer timer;
    timer.start();
    while (step != wanted) {
        if (timer.elapsed() > 30000)
            return false;
        QThread::msleep(1);
    }
    return true;
}

// Keeps the GUI thread busy, without processing events, for the given time.
void holdGuiThread(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QThread::msleep(5);
}

class RenderJob : public AbstractJob
{
public:
    explicit RenderJob(std::function<bool()> body)
        : m_body(std::move(body))
    {}
    bool execute() override { return m_body(); }

private:
    std::function<bool()> m_body;
};

// Two pictures of one kind that differ in every part a picture sets: axes, grid, legend, data
// and cursors (the second has none, and leaves the axes, grid and legend as a new widget has them).
// `used` receives the widget that drew it.
using PictureDrawer = std::function<QImage(int picture, QPointer<AbstractPlotWidget>* used)>;

// Free cursors for the wrapper's plot, made under an owner that lives in the GUI thread and goes
// with the wrapper, as the report generators make them.
void addCursors(AbstractPlotWidgetWrapper& wrapper, const QList<double>& positions)
{
    // The type the report generators give their free cursors.
    constexpr int FreeCursor = 3;
    auto* owner = new QObject();
    PlotCursorPairList pairs;
    int id = 9000;
    for (double position : positions) {
        ++id;
        pairs.append(qMakePair(new PlotCursor(id, position, QStringLiteral("#%1").arg(id), owner),
                               CursorType(FreeCursor)));
    }
    owner->moveToThread(QCoreApplication::instance()->thread());
    QObject::connect(&wrapper, &QObject::destroyed, owner, &QObject::deleteLater);
    wrapper.addCursor(pairs, true);
    wrapper.setCursorColor(9001, Qt::darkGreen);
    wrapper.setCursorLabelVisible(9001, true);
}

// How the drawers below draw their picture: through the wrapper, in its GUI-thread steps (as a
// print does); by the widget in one go, as the plot library's renderer draws it; or part by part,
// one part a GUI-thread step. The last two are set for one test and note their parts.
enum class Drawing
{
    Wrapper,
    AtOnce,
    PartByPart,
    // Part by part, the work a step leaves aside done on a thread of its own.
    WorkAside
};
Drawing g_drawing = Drawing::Wrapper;
QList<int> g_parts;
int g_workAside = 0;

QImage drawnPicture(AbstractPlotWidgetWrapper& wrapper, QPointer<AbstractPlotWidget>* used,
                    int resolution = 80)
{
    const QSizeF size(80, 40);
    const int Resolution = resolution;
    AbstractPlotWidget* widget = wrapper.widget();
    *used = widget;
    if (g_drawing == Drawing::Wrapper || !widget)
        return wrapper.renderDocumentImage(size, Resolution);
    QImage picture;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [widget, size, Resolution, &picture] {
            if (g_drawing == Drawing::AtOnce) {
                picture = widget->renderDocumentImage(size, Resolution);
                return;
            }
            widget->plot()->updateAxes();
            widget->plot()->updatePrefixes();
            PlotDocumentDrawing drawing(size, Resolution);
            drawing.layOut(widget->plot());
            int parts = 0;
            while (!drawing.isDrawn() && parts < 100) {
                drawing.drawSome(widget->plot(), 0);
                ++parts;
                if (g_drawing == Drawing::WorkAside && drawing.hasWorkAside()) {
                    Runner aside([&drawing] { drawing.doWorkAside(); });
                    aside.start();
                    aside.wait();
                    ++g_workAside;
                }
            }
            g_parts << parts;
            picture = drawing.picture();
        },
        Qt::BlockingQueuedConnection);
    return picture;
}

void setFirstPictureLook(AbstractPlotWidgetWrapper& wrapper)
{
    AxisSettings x = wrapper.axisSettings(QwtPlot::xBottom);
    x.setAutoScaling(false);
    x.setInterval(-20.0, 80.0, 0.0);
    x.setTitle(QStringLiteral("Length"));
    QFont font = x.font();
    font.setPointSize(14);
    x.setFont(font);
    wrapper.setAxisSettings(QwtPlot::xBottom, x);
    AxisSettings right = wrapper.axisSettings(QwtPlot::yRight);
    right.setVisible(true);
    right.setTitle(QStringLiteral("Right"));
    wrapper.setAxisSettings(QwtPlot::yRight, right);
    GridSettings grid = wrapper.gridSettings();
    grid.setVisible(!grid.isVisible());
    grid.setColor(Qt::red);
    wrapper.setGridSettings(grid);
    LegendSettings legend = wrapper.legendSettings();
    legend.setVisible(true);
    legend.setPosition(Qt::AlignLeft | Qt::AlignBottom);
    wrapper.setLegendSettings(legend);
    DataSettings data = wrapper.dataSettings();
    data.setAntialiased(true);
    wrapper.setDataSettings(data);
    addCursors(wrapper, {5.0, 25.0});
}

QImage drawScope(int picture, QPointer<AbstractPlotWidget>* used)
{
    ScopePlotWidgetWrapper wrapper;
    if (picture == 0) {
        setFirstPictureLook(wrapper);
        wrapper.addDataset(ramp(60), 1, Qt::blue, QStringLiteral("A"), true, CurveStyle(1),
                           QColor());
        wrapper.addDataset(ramp(30), 2, Qt::red, QStringLiteral("B"), false, CurveStyle(1),
                           QColor(Qt::yellow));
    } else {
        wrapper.addDataset(ramp(15), 3, Qt::black, QString(), true, CurveStyle(1), QColor());
    }
    return drawnPicture(wrapper, used);
}

QImage drawMapping(int picture, QPointer<AbstractPlotWidget>* used)
{
    MappingPlotWidgetWrapper wrapper;
    QVector<MappingEvent*> events;
    const int count = picture == 0 ? 40 : 12;
    for (int i = 0; i < count; ++i)
        events.append(new MappingEvent(i, (picture == 0 ? 2.0 : 7.0) * i, 1e-10 * (i % 9 + 1), true,
                                       0, 0, 0, 0, 0, 0));
    if (picture == 0) {
        setFirstPictureLook(wrapper);
        wrapper.setVisibleEventClasses(true, true, true, true, true);
        wrapper.addChannel(1, QStringLiteral("L1"), Qt::red, 0);
        wrapper.addChannel(2, QStringLiteral("L2"), Qt::blue, 1);
        wrapper.addEvent(1, events.mid(0, 20));
        wrapper.addEvent(2, events.mid(20));
    } else {
        wrapper.addChannel(3, QStringLiteral("L3"), Qt::darkYellow, 2);
        wrapper.addEvent(3, events);
    }
    qDeleteAll(events);
    return drawnPicture(wrapper, used);
}

QImage drawHistogram(int picture, QPointer<AbstractPlotWidget>* used)
{
    HistogramPlotWidgetWrapper wrapper;
    if (picture == 0) {
        setFirstPictureLook(wrapper);
        HistogramSettings histogram = wrapper.histogramSettings();
        histogram.setStacked(false);
        histogram.setLineWidth(3);
        wrapper.setHistogramSettings(histogram);
        wrapper.addChannel(1, QStringLiteral("L1"), Qt::red);
        wrapper.setChannelData(1, ramp(30));
        wrapper.addChannel(2, QStringLiteral("L2"), Qt::blue);
        wrapper.setChannelData(2, ramp(30));
    } else {
        wrapper.addChannel(3, QStringLiteral("L3"), Qt::darkGreen);
        wrapper.setChannelData(3, ramp(12));
    }
    return drawnPicture(wrapper, used);
}

QVector<QPointF> scaled(const QVector<QPointF>& points, double factor, double shift)
{
    QVector<QPointF> result;
    for (const QPointF& p : points)
        result.append(QPointF(p.x(), (p.y() + shift) * factor));
    return result;
}

QImage drawVwd(int picture, QPointer<AbstractPlotWidget>* used)
{
    const int count = picture == 0 ? 40 : 12;
    VwdPlotWidgetWrapper wrapper(picture == 0 ? 1 : 2, scaled(ramp(count), 1e-9, 1.0),
                                 scaled(ramp(count), 2000.0, 0.0));
    if (picture == 0)
        setFirstPictureLook(wrapper);
    return drawnPicture(wrapper, used);
}

QImage drawLeakage(int picture, QPointer<AbstractPlotWidget>* used)
{
    const int count = picture == 0 ? 40 : 12;
    // Negative values too, drawn by the curves of their own.
    LeakCurrentPlotWidgetWrapper wrapper(picture == 0 ? 0 : 2, scaled(ramp(count), 1e-6, -3.0),
                                         scaled(ramp(count), picture == 0 ? 3000.0 : 500.0, -2.0));
    if (picture == 0)
        setFirstPictureLook(wrapper);
    return drawnPicture(wrapper, used);
}

// Cells over the phase and a charge decade each; the first picture's counts raise the count bar's
// maximum (and so its labels and width), the second's stay below the maximum a new widget has.
QImage drawPrpd(int picture, QPointer<AbstractPlotWidget>* used)
{
    QVector<QVector3D> cells;
    const int largest = picture == 0 ? 4000 : 3;
    for (int i = 0; i < 24; ++i)
        cells.append(QVector3D(i * 15.0f, float(1e-12 * std::pow(10.0, i % 5)),
                               float(1 + (i * 37) % largest)));
    PrPdPlotWidgetWrapper wrapper(cells, picture == 0 ? 1 : 2);
    if (picture == 0)
        setFirstPictureLook(wrapper);
    return drawnPicture(wrapper, used);
}

// A mapping of `phases` phases of `events` events each, over a length of `spread` times the
// shown one (symbols beyond the edges are cut), antialiased as a report draws it; with `cursors`,
// labelled cursors lie over the events.
struct MappingScene
{
    int phases;
    int events;
    double spread;
    bool cursors;
};

QImage drawMappingScene(const MappingScene& scene)
{
    MappingPlotWidgetWrapper wrapper;
    wrapper.setVisibleEventClasses(true, true, true, true, true);
    AxisSettings x = wrapper.axisSettings(QwtPlot::xBottom);
    x.setAutoScaling(false);
    x.setInterval(0.0, 100.0, 0.0);
    wrapper.setAxisSettings(QwtPlot::xBottom, x);
    DataSettings data = wrapper.dataSettings();
    data.setAntialiased(true);
    wrapper.setDataSettings(data);
    if (scene.cursors)
        addCursors(wrapper, {20.0, 50.0, 80.0});
    const QColor colors[] = {Qt::red, Qt::darkGreen, Qt::blue};
    int id = 0;
    for (int phase = 0; phase < scene.phases; ++phase) {
        wrapper.addChannel(phase, QStringLiteral("L%1").arg(phase + 1), colors[phase % 3], phase);
        QVector<MappingEvent*> events;
        for (int i = 0; i < scene.events; ++i, ++id) {
            const double along = (double((id * 7919) % 1000) / 1000.0 - 0.5) * scene.spread;
            const int classes[] = {MappingEventClass::SystemHigh, MappingEventClass::SystemMedium,
                                   MappingEventClass::SystemLow | MappingEventClass::UserValid};
            events.append(new MappingEvent(id, 50.0 + along * 100.0, 1e-10 * (id % 13 + 1), true, 0,
                                           0, 0, classes[id % 3], 0, 0));
        }
        wrapper.addEvent(phase, events);
        qDeleteAll(events);
    }
    // At the widget's own resolution, as the program's pictures: the symbols are blitted.
    QPointer<AbstractPlotWidget> used;
    return drawnPicture(wrapper, &used, wrapper.widget()->logicalDpiX());
}

} // namespace

Q_DECLARE_METATYPE(PictureDrawer)
Q_DECLARE_METATYPE(MappingScene)

class TestPlotWidgetWrappers : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void workerCallsRunInTheGuiThread();
    void guiThreadCallsRunDirectly();
    void aBusyGuiThreadFailsTheWrapperAfterTheBound();
    void emptyFileNameFailsAtOnce();
    void destroyingAWrapperWithoutWidgetLeavesNone();
    void aRenderingJobEndsBeforeTheNextStarts();
    void settingsCopiesGoBackWithOneNotification();
    void equalMappingSettingsNotifyNothing();
    void mappingEventsAndHistogramValuesArrive();
    void constructorFilledWrappersFillInTheGuiThread();
    void emptyVectorsKeepTheStoredPoints();
    void scopeImages();
    void aPooledWidgetDrawsEachPictureAsANewOneDoes_data();
    void aPooledWidgetDrawsEachPictureAsANewOneDoes();
    void aPictureDrawnInStepsHoldsThePixelsOfOneDrawnAtOnce_data();
    void aPictureDrawnInStepsHoldsThePixelsOfOneDrawnAtOnce();
    void aWidgetMadeInStepsDrawsAsOneMadeAtOnce_data();
    void aWidgetMadeInStepsDrawsAsOneMadeAtOnce();
    void mappingSymbolsBlittedAsideHoldThePixelsOfOnePictureDrawnAtOnce_data();
    void mappingSymbolsBlittedAsideHoldThePixelsOfOnePictureDrawnAtOnce();
};

void TestPlotWidgetWrappers::cleanup()
{
    AbstractPlotWidgetWrapper::setGuiCallTimeoutForTests(0);
    QCoreApplication::sendPostedEvents();
    QTRY_COMPARE(plotWidgets(), 0);
}

void TestPlotWidgetWrappers::workerCallsRunInTheGuiThread()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("scope.png"));
    QList<QThread*> createThreads;
    QList<QThread*> renderThreads;
    bool rendered = false;
    QPointer<AbstractPlotWidget> widget;
    Runner runner([&] {
        RecordingScopeWrapper wrapper;
        wrapper.addDataset(ramp(100), 1, Qt::blue, QStringLiteral("A"), true, CurveStyle(1),
                           QColor());
        AxisSettings axis = wrapper.axisSettings(2);
        axis.setTitle(QStringLiteral("Time"));
        wrapper.setAxisSettings(2, axis);
        rendered = wrapper.renderDocument(file, PlotImageSizeMm, 100);
        widget = wrapper.widget();
        createThreads = wrapper.createThreads;
        renderThreads = wrapper.renderThreads;
    });
    runner.start();
    QTRY_VERIFY_WITH_TIMEOUT(runner.isFinished(), 30000);
    QThread* gui = QCoreApplication::instance()->thread();
    QCOMPARE(createThreads, QList<QThread*>{gui});
    QCOMPARE(renderThreads, QList<QThread*>{gui});
    QVERIFY(rendered);
    // REPORTS_KEEP=<folder> keeps the picture for looking.
    if (qEnvironmentVariableIsSet("REPORTS_KEEP"))
        QFile::copy(file, qEnvironmentVariable("REPORTS_KEEP") + QStringLiteral("/scope.png"));
    const QImage image(file);
    QVERIFY2(qAbs(image.width() - 984) <= 2 && qAbs(image.height() - 492) <= 2,
             qPrintable(QStringLiteral("%1x%2").arg(image.width()).arg(image.height())));
    // The widget went with its wrapper, deleted in the GUI thread.
    QTRY_VERIFY(widget.isNull());
}

void TestPlotWidgetWrappers::guiThreadCallsRunDirectly()
{
    QTemporaryDir dir;
    RecordingScopeWrapper wrapper;
    QSignalSpy done(&wrapper, &AbstractPlotWidgetWrapper::renderDocumentDone);
    wrapper.addDataset(ramp(10), 1, Qt::blue, QString(), true, CurveStyle(1), QColor());
    // Rendering creates nothing new and has finished when the call returns.
    QVERIFY(wrapper.renderDocument(dir.filePath(QStringLiteral("a.png")), QSizeF(50, 25), 50));
    QCOMPARE(done.count(), 1);
    QCOMPARE(wrapper.createThreads.size(), 1);
    QVERIFY(wrapper.widget()->isOffscreen());
    QVERIFY(!wrapper.widget()->isVisible());
}

void TestPlotWidgetWrappers::aBusyGuiThreadFailsTheWrapperAfterTheBound()
{
    AbstractPlotWidgetWrapper::setGuiCallTimeoutForTests(300);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("late.png"));
    std::atomic<bool> started{false};
    qint64 elapsed = -1;
    bool result = true;
    bool failed = false;
    LogCapture log;
    Runner runner([&] {
        ScopePlotWidgetWrapper wrapper;
        started = true;
        QElapsedTimer timer;
        timer.start();
        result = wrapper.renderDocument(file, QSizeF(50, 25), 50);
        elapsed = timer.elapsed();
        failed = wrapper.hasFailed();
    });
    runner.start();
    QElapsedTimer starting;
    starting.start();
    while (!started && starting.elapsed() < 30000)
        QThread::yieldCurrentThread();
    QVERIFY(started);
    holdGuiThread(1500);
    QVERIFY(runner.wait(10000));
    QVERIFY(!result);
    QVERIFY(failed);
    QVERIFY2(elapsed >= 280 && elapsed < 1400, qPrintable(QString::number(elapsed)));
    QVERIFY(log.contains(QStringLiteral("GUI thread did not answer within 300 ms")));
    // The calls given up now run and find their wrapper gone: no widget, no file.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(plotWidgets(), 0);
    QVERIFY(!QFile::exists(file));
}

void TestPlotWidgetWrappers::emptyFileNameFailsAtOnce()
{
    AbstractPlotWidgetWrapper::setGuiCallTimeoutForTests(3000);
    qint64 elapsed = -1;
    bool result = true;
    LogCapture log;
    Runner runner([&] {
        ScopePlotWidgetWrapper wrapper;
        QElapsedTimer timer;
        timer.start();
        result = wrapper.renderDocument(QString(), QSizeF(50, 25), 50);
        elapsed = timer.elapsed();
    });
    runner.start();
    // The GUI thread does not answer meanwhile: the call must not need it.
    QVERIFY(runner.wait(10000));
    QVERIFY(!result);
    QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
    QVERIFY(log.contains(QStringLiteral("Filename is empty!")));
}

void TestPlotWidgetWrappers::destroyingAWrapperWithoutWidgetLeavesNone()
{
    Runner runner([] {
        ScopePlotWidgetWrapper scope;
        MappingPlotWidgetWrapper mapping;
    });
    runner.start();
    QTRY_VERIFY(runner.isFinished());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(plotWidgets(), 0);
}

void TestPlotWidgetWrappers::aRenderingJobEndsBeforeTheNextStarts()
{
    QTemporaryDir dir;
    BackgroundWorker worker(0, false);
    worker.start();
    QList<QString> events;
    QMutex mutex;
    auto note = [&](const QString& event) {
        QMutexLocker lock(&mutex);
        events.append(event);
    };
    bool rendered = false;
    worker.addJob(AbstractJobSharedPtr(new RenderJob([&] {
        note(QStringLiteral("render start"));
        ScopePlotWidgetWrapper wrapper;
        wrapper.addDataset(ramp(1000), 1, Qt::red, QString(), true, CurveStyle(1), QColor());
        rendered =
            wrapper.renderDocument(dir.filePath(QStringLiteral("job.png")), QSizeF(80, 40), 80);
        note(QStringLiteral("render end"));
        return true;
    })));
    worker.addJob(AbstractJobSharedPtr(new RenderJob([&] {
        note(QStringLiteral("second"));
        return true;
    })));
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 3, 30000);
    QCOMPARE(events, (QList<QString>{QStringLiteral("render start"), QStringLiteral("render end"),
                                     QStringLiteral("second")}));
    QVERIFY(rendered);
    QVERIFY(worker.waitForIdle(10000));
    worker.stop();
}

void TestPlotWidgetWrappers::settingsCopiesGoBackWithOneNotification()
{
    AxisSettingsWrapper* axisWrapper = nullptr;
    QPointer<AbstractPlotWidget> widget;
    std::atomic<int> phase{0};
    QString title;
    Runner runner([&] {
        ScopePlotWidgetWrapper wrapper;
        widget = wrapper.widget();
        phase = 1;
        if (!waitForStep(phase, 2))
            return;
        AxisSettings axis = wrapper.axisSettings(0);
        axis.setTitle(QStringLiteral("Charge"));
        wrapper.setAxisSettings(0, axis);
        title = wrapper.axisSettings(0).title();
        phase = 3;
        waitForStep(phase, 4);
    });
    runner.start();
    // Whatever fails below, the runner is released and ended before it goes out of scope.
    const auto release = qScopeGuard([&] {
        phase = 4;
        runner.wait(35000);
    });
    QTRY_COMPARE(int(phase), 1);
    const QList<QWidget*> wrappers = widget->settingsWrappers();
    for (QWidget* candidate : wrappers) {
        auto* axis = qobject_cast<AxisSettingsWrapper*>(candidate);
        if (axis && !axisWrapper)
            axisWrapper = axis;
    }
    QVERIFY(axisWrapper);
    QSignalSpy changes(axisWrapper, SIGNAL(changed(int, AxisSettings::Changes)));
    phase = 2;
    QTRY_COMPARE(int(phase), 3);
    QCOMPARE(title, QStringLiteral("Charge"));
    QCOMPARE(widget->axisSettings(0).title(), QStringLiteral("Charge"));
    QCOMPARE(changes.count(), 1);
    phase = 4;
    QTRY_VERIFY(runner.isFinished());
}

void TestPlotWidgetWrappers::equalMappingSettingsNotifyNothing()
{
    MappingPlotWidgetWrapper wrapper;
    auto* widget = qobject_cast<MappingPlotWidget*>(wrapper.widget());
    QVERIFY(widget);
    MappingSettingsWrapper* settings = nullptr;
    const QList<QWidget*> wrappers = widget->settingsWrappers();
    for (QWidget* candidate : wrappers) {
        if (auto* found = qobject_cast<MappingSettingsWrapper*>(candidate))
            settings = found;
    }
    QVERIFY(settings);
    QSignalSpy changes(settings, SIGNAL(changed(MappingSettings::Changes)));
    wrapper.setMappingSettingsSlot(widget->mappingSettings());
    QCOMPARE(changes.count(), 0);
    MappingSettings bigger = wrapper.mappingSettings();
    bigger.setEventSize(bigger.eventSize() + 3);
    bigger.setEventBorderSize(bigger.eventBorderSize() + 1);
    wrapper.setMappingSettingsSlot(bigger);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.first().first().value<MappingSettings::Changes>(),
             MappingSettings::Changes(MappingSettings::EventSizeChange |
                                      MappingSettings::EventBorderSizeChange));
}

void TestPlotWidgetWrappers::mappingEventsAndHistogramValuesArrive()
{
    QTemporaryDir dir;
    bool mappingRendered = false;
    bool histogramRendered = false;
    Runner runner([&] {
        MappingPlotWidgetWrapper mapping;
        mapping.addChannel(1, QStringLiteral("L1"), Qt::red, 0);
        {
            // The caller's events are gone before the picture is drawn.
            QVector<MappingEvent*> events;
            for (int i = 0; i < 20; ++i)
                events.append(
                    new MappingEvent(i, 10.0 * i, 1e-10 * (i + 1), true, 0, 0, 0, 0, 0, 0));
            mapping.addEvent(1, events);
            qDeleteAll(events);
        }
        mapping.setVisibleEventClasses(true, true, true, true, true);
        mappingRendered =
            mapping.renderDocument(dir.filePath(QStringLiteral("map.png")), QSizeF(80, 40), 80);

        HistogramPlotWidgetWrapper histogram;
        histogram.addChannel(1, QStringLiteral("L1"), Qt::blue);
        histogram.setChannelData(1, ramp(30));
        histogramRendered =
            histogram.renderDocument(dir.filePath(QStringLiteral("hist.png")), QSizeF(80, 40), 80);
    });
    runner.start();
    QTRY_VERIFY_WITH_TIMEOUT(runner.isFinished(), 30000);
    QVERIFY(mappingRendered);
    QVERIFY(histogramRendered);
    // Something other than white is drawn in each.
    for (const char* name : {"map.png", "hist.png"}) {
        const QImage image(dir.filePath(QLatin1String(name)));
        QVERIFY(!image.isNull());
        int coloured = 0;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                const QColor c = image.pixelColor(x, y);
                if (c.saturation() > 100)
                    ++coloured;
            }
        }
        QVERIFY2(coloured > 0, name);
    }
}

void TestPlotWidgetWrappers::constructorFilledWrappersFillInTheGuiThread()
{
    QTemporaryDir dir;
    QList<QThread*> widgetThreads;
    QList<int> phases;
    QList<bool> rendered;
    Runner runner([&] {
        QVector<QVector3D> cells;
        for (int i = 0; i < 36; ++i)
            cells.append(QVector3D(10 * i, 1e-10 * i, i % 5 + 1));
        PrPdPlotWidgetWrapper prpd(cells, 2);
        VwdPlotWidgetWrapper vwd(2, ramp(50), ramp(50));
        LeakCurrentPlotWidgetWrapper leak(2, ramp(50), ramp(50));
        const QList<AbstractPlotWidgetWrapper*> wrappers{&prpd, &vwd, &leak};
        for (AbstractPlotWidgetWrapper* wrapper : wrappers) {
            widgetThreads.append(wrapper->widget()->thread());
            QVERIFY(wrapper->widget()->isOffscreen());
            rendered.append(wrapper->renderDocument(
                dir.filePath(QStringLiteral("%1.png").arg(rendered.size())), QSizeF(80, 40), 80));
        }
        phases.append(qobject_cast<PrPdPlotWidget*>(prpd.widget())->phase());
        phases.append(qobject_cast<VwdPlotWidget*>(vwd.widget())->phaseId());
        phases.append(qobject_cast<LeakCurrentPlotWidget*>(leak.widget())->phaseId());
    });
    runner.start();
    QTRY_VERIFY_WITH_TIMEOUT(runner.isFinished(), 30000);
    QThread* gui = QCoreApplication::instance()->thread();
    QCOMPARE(widgetThreads, (QList<QThread*>{gui, gui, gui}));
    QCOMPARE(phases, (QList<int>{2, 2, 2}));
    QCOMPARE(rendered, (QList<bool>{true, true, true}));
}

void TestPlotWidgetWrappers::emptyVectorsKeepTheStoredPoints()
{
    VwdPlotWidgetWrapper onlyCharge(1, ramp(3), {});
    auto* vwd = qobject_cast<VwdPlotWidget*>(onlyCharge.widget());
    QCOMPARE(vwd->dataCount(), 3);
    QVERIFY(!vwd->hasData());
    vwd->setVoltageData(ramp(5), 1);
    QVERIFY(vwd->hasData());
    QCOMPARE(vwd->dataCount(), 5);

    LeakCurrentPlotWidgetWrapper onlyVoltage(1, {}, ramp(4));
    auto* leak = qobject_cast<LeakCurrentPlotWidget*>(onlyVoltage.widget());
    QVERIFY(!leak->hasData());
    leak->setCurrentData(ramp(4), 1, true);
    QVERIFY(leak->hasData());
}

void TestPlotWidgetWrappers::scopeImages()
{
    QImage empty(1, 1, QImage::Format_ARGB32);
    QImage image;
    Runner runner([&] {
        ScopePlotWidgetWrapper wrapper;
        wrapper.addDataset(ramp(100), 1, Qt::blue, QString(), true, CurveStyle(1), QColor());
        empty = wrapper.renderImage(QSize(0, 0));
        image = wrapper.renderImage(QSize(800, 600));
    });
    runner.start();
    QTRY_VERIFY_WITH_TIMEOUT(runner.isFinished(), 30000);
    QVERIFY(empty.isNull());
    QCOMPARE(image.size(), QSize(800, 600));
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
    QCOMPARE(image.pixelColor(799, 599), QColor(Qt::white));
}

void TestPlotWidgetWrappers::aPooledWidgetDrawsEachPictureAsANewOneDoes_data()
{
    QTest::addColumn<PictureDrawer>("draw");
    // Whether the kind's widget goes back to its state when made, and so draws every picture.
    // A restore that missed the scales' layout of the picture before (their border distances,
    // an axis shown once) or the data's scale left behind fails the comparison below.
    QTest::addColumn<bool>("reused");
    QTest::newRow("scope") << PictureDrawer(drawScope) << true;
    QTest::newRow("mapping") << PictureDrawer(drawMapping) << true;
    QTest::newRow("histogram") << PictureDrawer(drawHistogram) << true;
    QTest::newRow("voltage withstand") << PictureDrawer(drawVwd) << true;
    QTest::newRow("leakage current") << PictureDrawer(drawLeakage) << true;
    QTest::newRow("phase-resolved pattern") << PictureDrawer(drawPrpd) << true;
}

// A print's widget of a kind draws picture after picture; none carries a setting, a curve, an
// event or a cursor of the picture before into the next.
void TestPlotWidgetWrappers::aPooledWidgetDrawsEachPictureAsANewOneDoes()
{
    QFETCH(PictureDrawer, draw);
    QFETCH(bool, reused);
    QList<QImage> fresh;
    QList<QImage> pooled;
    QList<QPointer<AbstractPlotWidget>> widgets;
    bool oneWidget = false;
    Runner runner([&] {
        QPointer<AbstractPlotWidget> used;
        fresh << draw(0, &used) << draw(1, &used);
        const PlotWidgetPool::Scope pool;
        for (int picture : {0, 1, 0, 1}) {
            pooled << draw(picture, &used);
            widgets << used;
        }
        // Still on the pool's shelf: the one widget drew all four (a widget not reused is gone).
        oneWidget = widgets.first() && std::all_of(widgets.cbegin(), widgets.cend(),
                                                   [&](const QPointer<AbstractPlotWidget>& w) {
                                                       return w == widgets.first();
                                                   });
    });
    runner.start();
    QTRY_VERIFY_WITH_TIMEOUT(runner.isFinished(), 30000);
    QCOMPARE(oneWidget, reused);
    QCOMPARE(pooled.size(), 4);
    QVERIFY(!fresh.at(0).isNull() && fresh.at(0) != fresh.at(1));
    for (int i = 0; i < pooled.size(); ++i)
        QVERIFY2(pooled.at(i) == fresh.at(i % 2), qPrintable(QString::number(i)));
    // The pool's widgets go in the GUI thread after the pool.
    for (const QPointer<AbstractPlotWidget>& widget : qAsConst(widgets))
        QTRY_VERIFY(widget.isNull());
}

void TestPlotWidgetWrappers::aPictureDrawnInStepsHoldsThePixelsOfOneDrawnAtOnce_data()
{
    QTest::addColumn<PictureDrawer>("draw");
    QTest::newRow("scope") << PictureDrawer(drawScope);
    QTest::newRow("mapping") << PictureDrawer(drawMapping);
    QTest::newRow("histogram") << PictureDrawer(drawHistogram);
    QTest::newRow("voltage withstand") << PictureDrawer(drawVwd);
    QTest::newRow("leakage current") << PictureDrawer(drawLeakage);
    QTest::newRow("phase-resolved pattern") << PictureDrawer(drawPrpd);
}

// A picture drawn in GUI-thread steps holds the pixels of the one the plot library's renderer
// draws in one go, however its parts (canvas, title, legend, scales) fall into steps: the
// wrapper's steps, and one part a step, where a part drawn under another painter state than the
// renderer gives it (its transform, what the part before left) would show. Each picture comes
// from a new widget: a widget's first picture may lay its scales out otherwise than later ones.
void TestPlotWidgetWrappers::aPictureDrawnInStepsHoldsThePixelsOfOneDrawnAtOnce()
{
    QFETCH(PictureDrawer, draw);
    const auto reset = qScopeGuard([] {
        g_drawing = Drawing::Wrapper;
        g_parts.clear();
    });
    QMap<Drawing, QList<QImage>> pictures;
    for (Drawing drawing : {Drawing::Wrapper, Drawing::AtOnce, Drawing::PartByPart}) {
        g_drawing = drawing;
        QList<QImage>& drawn = pictures[drawing];
        Runner runner([&] {
            QPointer<AbstractPlotWidget> used;
            drawn << draw(0, &used) << draw(1, &used);
        });
        runner.start();
        QTRY_VERIFY_WITH_TIMEOUT(runner.isFinished(), 30000);
        QCOMPARE(drawn.size(), 2);
    }
    const QList<QImage>& atOnce = pictures.value(Drawing::AtOnce);
    QVERIFY(!atOnce.at(0).isNull() && atOnce.at(0) != atOnce.at(1));
    for (int i = 0; i < 2; ++i) {
        const QImage& stepped = pictures.value(Drawing::Wrapper).at(i);
        QCOMPARE(stepped.format(), atOnce.at(i).format());
        QVERIFY2(stepped == atOnce.at(i), qPrintable(QString::number(i)));
        QVERIFY2(pictures.value(Drawing::PartByPart).at(i) == atOnce.at(i),
                 qPrintable(QString::number(i)));
    }
    // The canvas and a scale for each of the four axes at least, one step each.
    QCOMPARE(g_parts.size(), 2);
    QVERIFY2(*std::min_element(g_parts.cbegin(), g_parts.cend()) >= 5,
             qPrintable(QString::number(g_parts.first())));
}

void TestPlotWidgetWrappers::aWidgetMadeInStepsDrawsAsOneMadeAtOnce_data()
{
    aPictureDrawnInStepsHoldsThePixelsOfOneDrawnAtOnce_data();
}

// A wrapper on a worker makes its widget in two GUI-thread steps, with events delivered between
// them; one used on the GUI thread makes it in one. A set-up that went otherwise in two steps
// (a kind's axes or items set up twice, or after what the wrapper sets for pictures) shows in
// the pixels.
void TestPlotWidgetWrappers::aWidgetMadeInStepsDrawsAsOneMadeAtOnce()
{
    QFETCH(PictureDrawer, draw);
    QPointer<AbstractPlotWidget> used;
    const QList<QImage> atOnce{draw(0, &used), draw(1, &used)};
    QList<QImage> inSteps;
    Runner runner([&] {
        QPointer<AbstractPlotWidget> madeThere;
        inSteps << draw(0, &madeThere) << draw(1, &madeThere);
    });
    runner.start();
    QTRY_VERIFY_WITH_TIMEOUT(runner.isFinished(), 30000);
    QCOMPARE(inSteps.size(), 2);
    QVERIFY(!atOnce.at(0).isNull() && atOnce.at(0) != atOnce.at(1));
    for (int i = 0; i < 2; ++i)
        QVERIFY2(inSteps.at(i) == atOnce.at(i), qPrintable(QString::number(i)));
}

void TestPlotWidgetWrappers::mappingSymbolsBlittedAsideHoldThePixelsOfOnePictureDrawnAtOnce_data()
{
    QTest::addColumn<MappingScene>("scene");
    QTest::newRow("phases one after the other, under labelled cursors")
        << MappingScene{3, 300, 0.9, true};
    QTest::newRow("symbols cut by the canvas edges") << MappingScene{2, 200, 1.6, false};
    QTest::newRow("a crowd, most symbols under later ones") << MappingScene{3, 3000, 0.3, true};
    QTest::newRow("one phase alone") << MappingScene{1, 150, 1.0, false};
}

// A mapping's symbols are blitted off the GUI thread, on a copy of the canvas below them, and
// the copy put in place in the next step: the picture holds the pixels of the one the plot
// library's renderer draws in one go, with the cursors and their labels over the symbols and
// the symbols at the edges cut where they are, both through the wrapper (as a print draws) and
// with the blits made on a thread of their own between two GUI-thread steps.
void TestPlotWidgetWrappers::mappingSymbolsBlittedAsideHoldThePixelsOfOnePictureDrawnAtOnce()
{
    QFETCH(MappingScene, scene);
    const auto reset = qScopeGuard([] {
        g_drawing = Drawing::Wrapper;
        g_parts.clear();
        g_workAside = 0;
    });
    g_workAside = 0;
    QMap<Drawing, QImage> pictures;
    for (Drawing drawing : {Drawing::AtOnce, Drawing::Wrapper, Drawing::WorkAside}) {
        g_drawing = drawing;
        Runner runner([&] { pictures[drawing] = drawMappingScene(scene); });
        runner.start();
        QTRY_VERIFY_WITH_TIMEOUT(runner.isFinished(), 30000);
    }
    QCOMPARE(g_workAside, 1);
    const QImage& atOnce = pictures.value(Drawing::AtOnce);
    QVERIFY(!atOnce.isNull());
    QCOMPARE(pictures.value(Drawing::Wrapper).format(), atOnce.format());
    QVERIFY(pictures.value(Drawing::Wrapper) == atOnce);
    QVERIFY(pictures.value(Drawing::WorkAside) == atOnce);
}

CORVANE_TEST_MAIN_WITH(QApplication, TestPlotWidgetWrappers)
#include "tst_plotwidgetwrappers.moc"
