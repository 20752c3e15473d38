// The IEC summary page: filled from the calculation on the background worker, its U0 factors
// stepped in the table or typed into its dialog, stored as settings and in the task.

#include "fixtures/iecfixture.h"
#include "guitestenvironment.h"
#include "uitestsupport.h"

#include "core/backgroundworker.h"
#include "data/displaytexts.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/reporting/iectablewidget.h"

#include <QDialog>
#include <QTableWidget>

#include <atomic>
#include <memory>

namespace {

// In milliseconds: the longest that waitFilled() keeps polling before it gives up and returns
// false.
constexpr int CalculationTimeout = 20000;

// Counts the worker's jobs whose name contains ReportCalculateIEC and that were created at or
// after start. Tests take start right before the action they watch, so calculations of earlier
// tests, should the worker still list them, are left out.
int calculationsSince(const QDateTime& start)
{
    int count = 0;
    // Each match adds 1 and each other job adds 0, because the condition is a bool added to an
    // int.
    for (const BackgroundWorker::JobInfo& job :
         CoreContext::instance()->backgroundWorker()->jobStates())
        count += job.name.contains(QStringLiteral("ReportCalculateIEC")) && job.created >= start;
    return count;
}

// Columns 1 to 3 hold the phases L1 to L3. The item must exist, since the pointer is used
// unchecked. Row titles are not read here but through rowTitle().
QString cell(const IecTableWidget& widget, int row, int column)
{
    return widget.table()->item(row, column)->text();
}

// Titles are Label children found by object name, so row 7 is read from "rowLabel7". A row without
// such a label would dereference a null pointer.
QString rowTitle(const IecTableWidget& widget, int row)
{
    return widget.findChild<Label*>(QStringLiteral("rowLabel%1").arg(row))->text();
}

// Writes the three U0 factors into the one configuration that all tests share. Each factor belongs
// to a pair of table rows: k1 to rows 5 and 6, k2 to rows 7 and 8, k3 to rows 9 and 10.
void setLevels(double k1, double k2, double k3)
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    configuration->setReportPdLevel1(k1);
    configuration->setReportPdLevel2(k2);
    configuration->setReportPdLevel3(k3);
}

// The task's list once the worker has taken every change.
QVector<double> taskFactors(Task* task)
{
    // A worker that does not finish in time gives an empty list, which cannot equal the three
    // factors the tests expect.
    if (!ReportFixture::waitForWorker())
        return {};
    return ParameterHelper::iecFactorList(*task->data());
}

// A job that only notes that it ran: the worker is free again.
class MarkerJob : public AbstractJob
{
public:
    // The job shares ownership of the flag with the test, so it can still run and write after a
    // test that timed out has returned.
    explicit MarkerJob(std::shared_ptr<std::atomic<bool>> ran)
        : m_ran(std::move(ran))
    {}
    bool execute() override
    {
        // The test polls this flag while the worker may be setting it, which is why it is atomic.
        m_ran->store(true);
        return true;
    }

private:
    std::shared_ptr<std::atomic<bool>> m_ran;
};

// Waits until the table is filled by a calculation.
bool waitFilled(const IecTableWidget& widget)
{
    // An enabled table is the sign of finished results: setTask() with a new task and a step both
    // disable it at once. Waiting directly after them therefore cannot succeed on the old
    // contents. The wait runs the event loop, which the results need to arrive.
    return QTest::qWaitFor([&] { return widget.table()->isEnabled(); }, CalculationTimeout);
}

// Sets the next dialog's factor and answers it.
void answerFactorDialog(double value, bool accept)
{
    // Has to be called before the click that opens the dialog, because that click returns only
    // after the dialog is answered. The timer then fires inside the dialog's own event loop. Timer
    // and clock live on the heap since this function has long returned by then, and both ways out
    // of the lambda release them.
    auto* poll = new QTimer;
    poll->setInterval(20);
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        // Null while no modal widget is open, and the cast also gives null for a modal widget that
        // is not a dialog. Either way the poll simply tries again 20 ms later.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* spinBox =
            dialog ? dialog->findChild<DoubleSpinBox*>(QStringLiteral("factorSpinBox")) : nullptr;
        if (!spinBox) {
            // After ten seconds without a dialog the poll removes itself, so it cannot answer a
            // dialog that a later test opens.
            if (clock->elapsed() > 10000) {
                poll->stop();
                poll->deleteLater();
                delete clock;
            }
            return;
        }
        // Stopped before anything is typed, so that no further timeout can enter this lambda and
        // use the deleted clock. The timer is released with deleteLater() because its own signal
        // is still being delivered.
        poll->stop();
        poll->deleteLater();
        delete clock;
        // With the old text selected the typed one replaces it instead of being inserted. A value
        // of 10 is typed as "10.0".
        spinBox->selectAll();
        QTest::keyClicks(spinBox, QString::number(value, 'f', 1));
        for (auto* button : dialog->findChildren<PushButton*>()) {
            if (button->text() == (accept ? QStringLiteral("Ok") : QStringLiteral("Cancel"))) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
    });
    poll->start();
}

} // namespace

// Each test builds its own widget on the one task that initTestCase() prepares. The configuration,
// the task's factor list and the worker's queue outlive a test, so init() restores the factors and
// lets the queue run empty first. The tests then follow one pattern: set the task, wait until the
// table is filled, act, and compare titles, settings, the task's list and the number of
// calculations.
class TestIecTableWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void fillsFromTheCalculation();
    void stepsAtTheLimitsChangeNothing_data();
    void stepsAtTheLimitsChangeNothing();
    void stepStoresWritesAndRecalculates();
    void dialogSetsTheFactor_data();
    void dialogSetsTheFactor();
    void shortStoredFactorList();
    void withoutTaskTheValuesGo();
    void tableClosedDuringTheCalculation();

private:
    // Built once and kept for all tests. Its measurement stays the same, while the tests do change
    // the task's factor list.
    ReportFixture::Scene m_scene;
};

void TestIecTableWidget::initTestCase()
{
    // Qt Quick reads this variable when it sets up its rendering, so it must be in place before
    // the first window is made.
    qputenv("QT_QUICK_BACKEND", "software");
    m_scene = ReportFixture::makeScene();
    QVERIFY(m_scene.task);
    // Phase L1: a CR inception test with a PDIV of 12350 V at 50 Hz and 40 pC at PDIV.
    IecFixture::MeasurementSpec spec;
    spec.semantic = 4;
    // The same mode number that fillsFromTheCalculation() passes to operationModeText() for its
    // expected text.
    spec.operationMode = 5;
    IecFixture::PhaseSpec phase;
    phase.phase = 0;
    phase.largestAmplitude = 12000.0;
    phase.frequency = 50.0;
    phase.voltageAmplitude = 12350.0;
    phase.chargeAmplitude = 40e-12;
    // Only phase 0 gets data, so the L1 column shows values while L2 shows dashes.
    spec.phases = {phase};
    QVERIFY(IecFixture::addMeasurement(m_scene.task, spec));
}

void TestIecTableWidget::init()
{
    // Qt Test runs this before each test function and each data row, which undoes the levels that
    // a step, a dialog or setLevels() left behind.
    setLevels(1.0, 1.7, 2.0);
    QVERIFY(ReportFixture::waitForWorker());
}

void TestIecTableWidget::fillsFromTheCalculation()
{
    IecTableWidget widget;
    widget.resize(1100, 600);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCOMPARE(widget.table()->horizontalHeaderItem(1)->text(), QStringLiteral("L1"));
    QCOMPARE(widget.table()->horizontalHeaderItem(3)->text(), QStringLiteral("L3"));
    QCOMPARE(rowTitle(widget, 0), QStringLiteral("Disturbance level [pC]"));
    QCOMPARE(rowTitle(widget, 2), QStringLiteral("PDIV [kV rms]"));
    QCOMPARE(rowTitle(widget, 11), QStringLiteral("Frequency [Hz]"));
    QCOMPARE(rowTitle(widget, 12), QStringLiteral("Operating Mode"));
    // No factor is known before the first calculation.
    QCOMPARE(rowTitle(widget, 7), QStringLiteral("PD max [pC] (0.0 Uo)"));
    QCOMPARE(rowTitle(widget, 8), QStringLiteral("PD Level [pC] (0.0 Uo)"));

    // The task's own list gives way to the configured factors.
    ParameterHelper::addIecFactorList(m_scene.task, {3.0, 4.0, 5.0});
    QVERIFY(ReportFixture::waitForWorker());
    const QDateTime start = QDateTime::currentDateTime();
    widget.setTask(m_scene.task);
    // The table is disabled within setTask() itself, before any event is handled.
    QVERIFY(!widget.table()->isEnabled());
    // Setting the same task again while its calculation is pending must not queue another one; the
    // count of 1 below checks this.
    widget.setTask(m_scene.task);
    QVERIFY(waitFilled(widget));
    QCOMPARE(taskFactors(m_scene.task), (QVector<double>{1.0, 1.7, 2.0}));
    QCOMPARE(calculationsSince(start), 1);

    QCOMPARE(rowTitle(widget, 5), QStringLiteral("PD max [pC] (1.0 Uo)"));
    QCOMPARE(rowTitle(widget, 6), QStringLiteral("PD Level [pC] (1.0 Uo)"));
    QCOMPARE(rowTitle(widget, 7), QStringLiteral("PD max [pC] (1.7 Uo)"));
    QCOMPARE(rowTitle(widget, 10), QStringLiteral("PD Level [pC] (2.0 Uo)"));
    // The measurement's 12350 V appear in kilovolts with one decimal, and the 40e-12 C of the next
    // check as 40 pC.
    QCOMPARE(cell(widget, 2, 1), QStringLiteral("12.4"));
    QCOMPARE(cell(widget, 4, 1), QStringLiteral("40"));
    QCOMPARE(cell(widget, 11, 1), QStringLiteral("50"));
    QCOMPARE(cell(widget, 12, 1), operationModeText(5, true));
    // Phases without a measurement.
    for (int row : {2, 4, 11, 12})
        QCOMPARE(cell(widget, row, 2), QStringLiteral("-"));
    QCOMPARE(widget.table()->item(2, 1)->textAlignment(), int(Qt::AlignCenter));

    // The job was freed: a job queued now runs long before the job's own limit.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    CoreContext::instance()->addJob(new MarkerJob(ran));
    QTRY_VERIFY_WITH_TIMEOUT(ran->load(), 10000);
}

void TestIecTableWidget::stepsAtTheLimitsChangeNothing_data()
{
    QTest::addColumn<QString>("arrow");
    QTest::addColumn<int>("row");
    // Row 5 belongs to the first factor, set to 10.0 by the test, and row 9 to the third, set to
    // 0.0. Each arrow points beyond the end its factor already stands at.
    QTest::newRow("up at 10.0") << QStringLiteral("upArrow5") << 5;
    QTest::newRow("down at 0.0") << QStringLiteral("downArrow9") << 9;
}

void TestIecTableWidget::stepsAtTheLimitsChangeNothing()
{
    QFETCH(QString, arrow);
    QFETCH(int, row);
    // The levels must be set before the widget gets its task, because the fill copies the
    // configured factors into the task.
    setLevels(10.0, 1.7, 0.0);
    IecTableWidget widget;
    widget.show();
    widget.setTask(m_scene.task);
    QVERIFY(waitFilled(widget));
    const QString title = rowTitle(widget, row);
    // taskFactors() also waits for the worker, so what the fill wrote to the task is finished
    // before the spy starts counting changes.
    const QVector<double> factors = taskFactors(m_scene.task);
    QSignalSpy saved(m_scene.task, &DataContainer::changed);
    const QDateTime start = QDateTime::currentDateTime();

    QTest::mouseClick(widget.findChild<Label*>(arrow), Qt::LeftButton);
    QCOMPARE(rowTitle(widget, row), title);
    // Still enabled right after the click, so no calculation was started.
    QVERIFY(widget.table()->isEnabled());
    QCOMPARE(GlobalConfiguration::instance()->reportPdLevel(), (QList<double>{10.0, 1.7, 0.0}));
    QCOMPARE(taskFactors(m_scene.task), factors);
    QCOMPARE(saved.count(), 0);
    QCOMPARE(calculationsSince(start), 0);
}

void TestIecTableWidget::stepStoresWritesAndRecalculates()
{
    IecTableWidget widget;
    widget.show();
    widget.setTask(m_scene.task);
    QVERIFY(waitFilled(widget));
    QSignalSpy saved(m_scene.task, &DataContainer::changed);
    const QDateTime start = QDateTime::currentDateTime();

    // The arrow of row 7 moves the second factor, so the titles of rows 7 and 8 change together
    // and row 5 keeps its own.
    QTest::mouseClick(widget.findChild<Label*>(QStringLiteral("upArrow7")), Qt::LeftButton);
    QCOMPARE(rowTitle(widget, 7), QStringLiteral("PD max [pC] (1.8 Uo)"));
    QCOMPARE(rowTitle(widget, 8), QStringLiteral("PD Level [pC] (1.8 Uo)"));
    QCOMPARE(rowTitle(widget, 5), QStringLiteral("PD max [pC] (1.0 Uo)"));
    // Plain additions: the stored value is 1.7 + 0.1, not rounded.
    const double stepped = 1.7 + 0.1;
    QCOMPARE(GlobalConfiguration::instance()->reportPdLevel(), (QList<double>{1.0, stepped, 2.0}));
    // Titles and settings already carry the new factor while the values still wait for the
    // calculation.
    QVERIFY(!widget.table()->isEnabled());
    QVERIFY(waitFilled(widget));
    QCOMPARE(taskFactors(m_scene.task), (QVector<double>{1.0, stepped, 2.0}));
    QVERIFY(saved.count() > 0);
    QCOMPARE(calculationsSince(start), 1);
    QCOMPARE(rowTitle(widget, 7), QStringLiteral("PD max [pC] (1.8 Uo)"));

    QTest::mouseClick(widget.findChild<Label*>(QStringLiteral("downArrow5")), Qt::LeftButton);
    QCOMPARE(rowTitle(widget, 6), QStringLiteral("PD Level [pC] (0.9 Uo)"));
    QCOMPARE(GlobalConfiguration::instance()->reportPdLevel().first(), 1.0 - 0.1);
    // Lets the second calculation finish before the widget goes out of scope.
    QVERIFY(waitFilled(widget));
}

void TestIecTableWidget::dialogSetsTheFactor_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<double>("typed");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<double>("expected");
    QTest::addColumn<int>("calculations");
    QTest::newRow("accepted") << QStringLiteral("rowLabel9") << 2.5 << true << 2.5 << 1;
    QTest::newRow("cancelled") << QStringLiteral("rowLabel9") << 2.5 << false << 2.0 << 0;
    // Accepting the value that is already set, 2.0 from init(), counts as no change and starts no
    // calculation.
    QTest::newRow("unchanged") << QStringLiteral("rowLabel9") << 2.0 << true << 2.0 << 0;
    QTest::newRow("the largest") << QStringLiteral("rowLabel5") << 10.0 << true << 10.0 << 1;
}

void TestIecTableWidget::dialogSetsTheFactor()
{
    QFETCH(QString, clicked);
    QFETCH(double, typed);
    QFETCH(bool, accept);
    QFETCH(double, expected);
    QFETCH(int, calculations);
    IecTableWidget widget;
    widget.show();
    widget.setTask(m_scene.task);
    QVERIFY(waitFilled(widget));
    const QDateTime start = QDateTime::currentDateTime();
    const int row = clicked == QLatin1String("rowLabel9") ? 9 : 5;
    // Armed before the click, which does not return until the dialog has closed.
    answerFactorDialog(typed, accept);
    QTest::mouseClick(widget.findChild<Label*>(clicked), Qt::LeftButton);
    QCOMPARE(widget.rows().at(row).factor, expected);
    QCOMPARE(widget.rows().at(row + 1).factor, expected);
    // Turns the upper row of a pair into the factor's index: row 9 gives (9 - 5) / 2 = 2 and row 5
    // gives 0.
    QCOMPARE(GlobalConfiguration::instance()->reportPdLevel().at((row - 5) / 2), expected);
    QCOMPARE(taskFactors(m_scene.task).at((row - 5) / 2), expected);
    QVERIFY(waitFilled(widget));
    QCOMPARE(calculationsSince(start), calculations);
}

void TestIecTableWidget::shortStoredFactorList()
{
    IecTableWidget widget;
    widget.show();
    widget.setTask(m_scene.task);
    QVERIFY(waitFilled(widget));
    // A title that is not a factor opens nothing.
    QTest::mouseClick(widget.findChild<Label*>(QStringLiteral("rowLabel2")), Qt::LeftButton);
    QVERIFY(!QApplication::activeModalWidget());

    // A list with one entry covers only the first factor; the titles of rows 7 and 9 then fall
    // back to the configured 1.7 and 2.0.
    ParameterHelper::addIecFactorList(m_scene.task, {1.2});
    QVERIFY(ReportFixture::waitForWorker());
    // Refreshes without setting the task anew, since that would replace the short list by the
    // configured factors.
    widget.startRefreshData();
    QVERIFY(waitFilled(widget));
    QCOMPARE(rowTitle(widget, 5), QStringLiteral("PD max [pC] (1.2 Uo)"));
    QCOMPARE(rowTitle(widget, 7), QStringLiteral("PD max [pC] (1.7 Uo)"));
    QCOMPARE(rowTitle(widget, 9), QStringLiteral("PD max [pC] (2.0 Uo)"));
    QCOMPARE(cell(widget, 2, 1), QStringLiteral("12.4"));
}

void TestIecTableWidget::withoutTaskTheValuesGo()
{
    IecTableWidget widget;
    widget.setTask(m_scene.task);
    QVERIFY(waitFilled(widget));
    QCOMPARE(cell(widget, 2, 1), QStringLiteral("12.4"));
    // The cells are emptied within this call, and to empty text, not to the dash of a phase
    // without a measurement.
    widget.setTask(nullptr);
    for (int row = 0; row < 13; ++row)
        for (int column = 1; column < 4; ++column)
            QVERIFY(cell(widget, row, column).isEmpty());
    widget.setTask(m_scene.task);
    QVERIFY(waitFilled(widget));
    QCOMPARE(cell(widget, 2, 1), QStringLiteral("12.4"));
}

void TestIecTableWidget::tableClosedDuringTheCalculation()
{
    auto widget = std::make_unique<IecTableWidget>();
    widget->setTask(m_scene.task);
    // No event is handled between setTask() and this line, so the widget is gone before it can
    // receive any result.
    widget.reset();
    // Nobody reads the results: the worker is free again long before the job's own limit.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    CoreContext::instance()->addJob(new MarkerJob(ran));
    QTRY_VERIFY_WITH_TIMEOUT(ran->load(), 20000);
}

CORVANE_GUI_TEST_MAIN(TestIecTableWidget)
#include "tst_iectablewidget.moc"
