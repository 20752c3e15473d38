// The cable plan wrapper: the plan and its view model live in the GUI thread; a worker draws a
// cable into an image file through it.

#include "../core/coretestsupport.h"
#include "../ui/shell/shelltestsupport.h"

#include "cables/viewmodels/cabledetailviewmodel.h"
#include "plots/cableplanwidget.h"
#include "plots/phaseviewmodel.h"
#include "reports/cableplanwrapper.h"
#include "ui/cables/cableplan.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>

namespace {

// Runs one function on a thread of its own. The functions passed in capture the test's locals by
// reference, so results may be read only after isFinished() is true.
class Runner : public QThread
{
public:
    explicit Runner(std::function<void()> function)
        : m_function(std::move(function))
    {}

protected:
    // The thread ends when the function returns. No event loop is started here, so objects made
    // inside the function cannot count on queued events being delivered on this thread.
    void run() override { m_function(); }

private:
    std::function<void()> m_function;
};

// Counts the CablePlan widgets that exist at the moment, including hidden ones and children of
// other widgets. cleanup uses it to see that every wrapper has taken its plan along.
int plans()
{
    int count = 0;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (qobject_cast<CablePlan*>(widget))
            ++count;
    }
    return count;
}

// Share of pixels that are not white, sampled.
double inked(const QImage& image)
{
    int total = 0;
    int coloured = 0;
    // Every second pixel in both directions is read, a quarter of the picture: 870 x 200 gives 435
    // x 100 = 43500 samples. Any shade other than pure white counts, so smoothed edges do too.
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            ++total;
            if (image.pixelColor(x, y) != QColor(Qt::white))
                ++coloured;
        }
    }
    // A null image has no pixels, so it yields 0 here instead of a division by zero.
    return total ? double(coloured) / total : 0;
}

// Notes the plan widget's segment-label flag whenever the widget gains a child (a phase).
class LabelWatch : public QObject
{
public:
    explicit LabelWatch(CablePlanWidget* widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    // One entry for each added child, in order; it stays empty if the widget never gains one.
    QList<bool> labelsAtNewChild;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt delivers ChildAdded at once, while the child may still be under construction. The
        // handler therefore reads only the parent's flag and leaves the child alone.
        if (watched == m_widget && event->type() == QEvent::ChildAdded)
            labelsAtNewChild.append(m_widget->useSegmentDescriptionLabels());
        // The event is only observed; returning false lets the widget handle it as usual.
        return false;
    }

private:
    CablePlanWidget* m_widget;
};

} // namespace

// Two tests use the wrapper from a Runner thread and look at the picture files and at the plan
// behind them. The third works directly in the GUI thread to watch the order of steps inside
// setModel.
class TestCablePlanWrapper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void rendersAWhitePictureOfTheRequestedWidth();
    void setCableFromTheWorkerDrawsTheCable();
    void labelsAreOffBeforeTheModelIsAttached();
};

void TestCablePlanWrapper::initTestCase()
{
    CoreContext::registerMetaTypes();
}

void TestCablePlanWrapper::cleanup()
{
    // A wrapper may have ended on a worker while its plan belongs to the GUI thread, so the plan
    // can outlive it briefly. QTRY_COMPARE keeps processing events until the count reaches zero.
    QCoreApplication::sendPostedEvents();
    QTRY_COMPARE(plans(), 0);
}

void TestCablePlanWrapper::rendersAWhitePictureOfTheRequestedWidth()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("empty.png"));
    bool written = false;
    // Both flags start at the value that fails the test, so a call that was never reached cannot
    // pass.
    bool unwritable = true;
    Runner runner([&] {
        CablePlanWrapper wrapper;
        wrapper.setIsReverted(true);
        wrapper.setFontSize(9);
        written = wrapper.renderImage(file, 870, 100);
        // The folder "missing" is never created, so the file cannot be written and renderImage has
        // to report false.
        unwritable =
            wrapper.renderImage(dir.filePath(QStringLiteral("missing/plan.png")), 870, 100);
    });
    runner.start();
    // Waits with events running. A blocking wait would stop the GUI thread, where the plan lives,
    // while the worker is drawing through it.
    QTRY_VERIFY_WITH_TIMEOUT(runner.isFinished(), 30000);
    QVERIFY(written);
    QVERIFY(!unwritable);
    const QImage image(file);
    QCOMPARE(image.width(), 870);
    // The height follows from the width: 870 / 4.35 = 200. The 100 passed as last argument does
    // not appear as the height.
    QCOMPARE(image.height(), int(870 / 4.35));
    // On white: only the stations at the ends and the empty strip are drawn.
    QCOMPARE(image.pixelColor(435, 2), QColor(Qt::white));
    QCOMPARE(image.pixelColor(60, image.height() - 3), QColor(Qt::white));
    QVERIFY(inked(image) < 0.5);
}

void TestCablePlanWrapper::setCableFromTheWorkerDrawsTheCable()
{
    const ShellTest::RegisteredCable registered =
        ShellTest::registerCable(ShellTest::CableSpec{QStringLiteral("K-9"),
                                                      QStringLiteral("Harbour"),
                                                      QString(),
                                                      28284.27,
                                                      {500.0, 500.0, 500.0},
                                                      QStringLiteral("North"),
                                                      QStringLiteral("South")});
    Cable* cable = CoreContext::instance()->cableManager()->cable(registered.id);
    QVERIFY(cable);
    QTemporaryDir dir;
    const QString withCable = dir.filePath(QStringLiteral("cable.png"));
    const QString without = dir.filePath(QStringLiteral("none.png"));
    bool written = false;
    QList<QThread*> planThreads;
    int phases = -1;
    Runner runner([&] {
        {
            // The inner block destroys this wrapper before the second one is made, so the blank
            // picture comes from a plan that never had a cable.
            CablePlanWrapper empty;
            empty.renderImage(without, 870, 100);
        }
        CablePlanWrapper wrapper;
        wrapper.setCable(cable);
        written = wrapper.renderImage(withCable, 870, 100);
        // The plan is examined while the wrapper still exists; only plain results leave the
        // function.
        CablePlan* plan = wrapper.widget();
        planThreads.append(plan->thread());
        phases = plan->planWidget()->phases().size();
    });
    runner.start();
    QTRY_VERIFY_WITH_TIMEOUT(runner.isFinished(), 30000);
    QVERIFY(written);
    // Although the wrapper was made on the worker, its plan must belong to the application's
    // thread, as Qt requires of widgets.
    QCOMPARE(planThreads, QList<QThread*>{QCoreApplication::instance()->thread()});
    QCOMPARE(phases, 3);
    const QImage drawn(withCable);
    const QImage blank(without);
    QCOMPARE(drawn.size(), blank.size());
    // The cable must colour at least one more percent of the samples than the empty plan, about
    // 435 of 43500, so a stray pixel is not enough.
    QVERIFY2(inked(drawn) > inked(blank) + 0.01,
             qPrintable(QStringLiteral("%1 %2").arg(inked(drawn)).arg(inked(blank))));
}

void TestCablePlanWrapper::labelsAreOffBeforeTheModelIsAttached()
{
    const ShellTest::RegisteredCable registered = ShellTest::registerCable();
    Cable* cable = CoreContext::instance()->cableManager()->cable(registered.id);
    // Declared before the wrapper and so destroyed after it; the plan never outlives the model it
    // shows.
    CableDetailViewModel model;
    model.setCable(cable, false);
    CablePlanWrapper wrapper;
    CablePlan* plan = wrapper.widget();
    // Switched on beforehand, so that finding it off later proves setModel did it.
    plan->setUseSegmentDescriptionLabels(true);
    // Has to be installed before setModel, or the phases created there would go unnoticed.
    LabelWatch watch(plan->planWidget());
    wrapper.setModel(&model);
    // Every phase made while attaching the model was made with labels off.
    QVERIFY(!watch.labelsAtNewChild.isEmpty());
    QVERIFY(!watch.labelsAtNewChild.contains(true));
    QVERIFY(!plan->planWidget()->useSegmentDescriptionLabels());
    const QList<PlotComponents::PhaseViewModel*> phases = plan->planWidget()->phases();
    QCOMPARE(phases.size(), 1);
    // The flag must have reached the phases too, not only the widget that holds them.
    for (const PlotComponents::PhaseViewModel* phase : phases)
        QVERIFY(!phase->useSegmentLabels());
}

CORVANE_SHELL_TEST_MAIN(TestCablePlanWrapper, QStringList())
#include "tst_cableplanwrapper.moc"
