// The scope plot wrapper: its widget lives in the GUI thread whoever calls, a call from another
// thread waits for the GUI thread, and that wait has a bound.

#include "../core/coretestsupport.h"
#include "../data/containertestsupport.h"

#include "plots/scopeplotwidget.h"
#include "reports/scopeplotwidgetwrapper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QtTest>
#include <qwt_plot_curve.h>

#include <functional>

namespace {

// Runs the function on a thread of its own.
class Runner : public QThread
{
public:
    explicit Runner(std::function<void()> function)
        : m_function(std::move(function))
    {}

protected:
    // No event loop is started here, so the thread finishes as soon as the function returns.
    void run() override { m_function(); }

private:
    // Held by value, but the lambdas passed in capture the test's locals by reference, so a test
    // must see the thread finished before those locals go out of scope.
    std::function<void()> m_function;
};

QVector<QPointF> line()
{
    return {QPointF(0, 0), QPointF(1, 1), QPointF(2, 0)};
}

} // namespace

class TestScopePlotWidgetWrapper : public QObject
{
    Q_OBJECT

private slots:
    void callsFromTheGuiThreadRunAtOnce();
    void callsFromAnotherThreadRunInTheGuiThread();
    void emptySizeGivesANullImage();
    void aGuiThreadThatDoesNotAnswerIsWaitedForTenSecondsAtMost();
};

void TestScopePlotWidgetWrapper::callsFromTheGuiThreadRunAtOnce()
{
    ScopePlotWidgetWrapper wrapper;
    // Reading the settings first and writing them back changes the title alone.
    AxisSettings settings = wrapper.axisSettings(0);
    settings.setTitle(QStringLiteral("Level"));
    wrapper.setAxisSettings(0, settings);
    AbstractPlotWidget* widget = wrapper.widget();
    QVERIFY(widget);
    // Read straight from the widget with no event processing in between, so a call that was merely
    // queued would fail here.
    QCOMPARE(widget->axisSettings(0).title(), QStringLiteral("Level"));
    wrapper.addDataset(line(), 3, Qt::red, QStringLiteral("A"), true, CurveStyle(1), QColor());
    // Adding a dataset must not replace the widget, or the axis title set above would be lost.
    QCOMPARE(wrapper.widget(), widget);
    auto* scope = qobject_cast<ScopePlotWidget*>(widget);
    QVERIFY(scope && scope->dataset(3));
    QCOMPARE(int(scope->dataset(3)->dataSize()), 3);
    QVERIFY(widget->isOffscreen());
    QVERIFY(!widget->isVisible());
    QVERIFY(!widget->parent());
}

void TestScopePlotWidgetWrapper::callsFromAnotherThreadRunInTheGuiThread()
{
    // Becomes null by itself when the widget is destroyed, which the last check relies on.
    QPointer<AbstractPlotWidget> widget;
    QThread* widgetThread = nullptr;
    QImage image;
    QString title;
    Runner runner([&] {
        // Lives on the runner's stack, so its destructor also runs in that thread, before the
        // runner counts as finished.
        ScopePlotWidgetWrapper wrapper;
        AxisSettings settings = wrapper.axisSettings(2);
        settings.setTitle(QStringLiteral("Time"));
        wrapper.setAxisSettings(2, settings);
        wrapper.addDataset(line(), 0, Qt::red, QString(), true, CurveStyle(1), QColor());
        title = wrapper.axisSettings(2).title();
        widget = wrapper.widget();
        widgetThread = widget ? widget->thread() : nullptr;
        image = wrapper.renderImage(QSize(120, 80));
    });
    runner.start();
    // This wait keeps processing events, which the runner's calls need to get their answer. A
    // plain runner.wait() would block the GUI thread.
    QTRY_VERIFY_WITH_TIMEOUT(runner.isFinished(), 20000);
    QCOMPARE(title, QStringLiteral("Time"));
    QCOMPARE(widgetThread, QCoreApplication::instance()->thread());
    QCOMPARE(image.size(), QSize(120, 80));
    QCOMPARE(image.pixelColor(0, 0).alpha(), 255);
    // The wrapper is gone: its widget is deleted in the GUI thread.
    QTRY_VERIFY(widget.isNull());
}

void TestScopePlotWidgetWrapper::emptySizeGivesANullImage()
{
    ScopePlotWidgetWrapper wrapper;
    QVERIFY(wrapper.renderImage(QSize(100, 50)).isNull()); // no widget yet
    // Creates the widget, so the null image that follows comes from the empty size alone.
    wrapper.createDestroy(false);
    QVERIFY(wrapper.renderImage(QSize(0, 0)).isNull());
    QCOMPARE(wrapper.renderImage(QSize(10, 5)).size(), QSize(10, 5));
}

void TestScopePlotWidgetWrapper::aGuiThreadThatDoesNotAnswerIsWaitedForTenSecondsAtMost()
{
    // On the heap so that the runner can delete it while the GUI thread is still blocked.
    ScopePlotWidgetWrapper* wrapper = new ScopePlotWidgetWrapper();
    // Done while the GUI thread still answers: without a widget renderImage would give a null
    // image anyway.
    wrapper->createDestroy(false);
    QImage image(1, 1, QImage::Format_ARGB32);
    qint64 elapsed = 0;
    // Stays -1 if the runner never gets to the second measurement.
    qint64 again = -1;
    LogCapture log;
    Runner runner([&] {
        QElapsedTimer timer;
        timer.start();
        image = wrapper->renderImage(QSize(100, 50));
        elapsed = timer.elapsed();
        // Later calls of the same wrapper do not wait again.
        timer.restart();
        // The second measurement covers this call and the next render together; both must fit into
        // 1000 ms.
        wrapper->setCursorColor(1, Qt::red);
        image = wrapper->renderImage(QSize(100, 50));
        again = timer.elapsed();
        delete wrapper;
    });
    runner.start();
    // The GUI thread is busy and processes no events meanwhile.
    QVERIFY(runner.wait(30000));
    QVERIFY(image.isNull());
    // With a limit of 10000 ms, 9900 ms up to just under 15000 ms is accepted: the lower bound
    // shows the call really waited, the upper one leaves room for a slow machine.
    QVERIFY2(elapsed >= AbstractPlotWidgetWrapper::GuiCallTimeoutMs - 100 &&
                 elapsed < AbstractPlotWidgetWrapper::GuiCallTimeoutMs + 5000,
             qPrintable(QString::number(elapsed)));
    QVERIFY(log.contains(QStringLiteral(
        "[AbstractPlotWidgetWrapper]: renderImage GUI thread did not answer within 10000 ms")));
    QVERIFY2(again >= 0 && again < 1000, qPrintable(QString::number(again)));
    QVERIFY(log.contains(QStringLiteral("[AbstractPlotWidgetWrapper]: setCursorColor skipped")));
    // The call that was given up finds its wrapper gone and does nothing.
    QCoreApplication::processEvents();
    // processEvents() leaves deferred deletions pending when no event loop is running, so they are
    // delivered explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Widgets need a QApplication; a QCoreApplication is not enough.
CORVANE_TEST_MAIN_WITH(QApplication, TestScopePlotWidgetWrapper)
#include "tst_scopeplotwidgetwrapper.moc"
