// The measuring screen of the main window against the PD device peer, with the fake HV source of
// the fixtures beside it: leaving the screen or the program while a measurement runs.

#include "calibratorpeer.h"

#include "../../devices/fakeplugins/fakedevicecontrol.h"
#include "guifixtures.h"
#include "guitestenvironment.h"
#include "programidentity.h"
#include "uitestsupport.h"

#include "cables/cable.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/measurementmanager.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "plots/qwtplotex.h"
#include "ui/cables/cableplan.h"
#include "ui/kit/basesidebarwidget.h"
#include "ui/kit/notificationcontainer.h"
#include "ui/kit/notificationwidget.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/toolbutton.h"
#include "ui/mainwindow.h"
#include "ui/measurement/measuredvaluedisplay.h"
#include "ui/measurement/measurementcontrolwidget.h"
#include "ui/measurement/measuring.h"
#include "ui/plotscreens/chargevoltageplot.h"
#include "ui/plotscreens/developerplot.h"
#include "ui/plotscreens/leakcurrentplot.h"
#include "ui/plotscreens/mappingplot.h"
#include "ui/plotscreens/prpdplot.h"
#include "ui/plotscreens/tdrplot.h"
#include "ui/plotscreens/vwdplot.h"
#include "viewmodels/measuringviewmodel.h"
#include "viewmodels/plots/prpdplotviewmodel.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {
// Names the watched widgets (and their children) that are painted while it lives.
struct PaintLog : QObject
{
    QStringList painted;
    void watch(QWidget* widget)
    {
        widget->installEventFilter(this);
        for (QWidget* child : widget->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted << QLatin1String(watched->metaObject()->className());
        return false;
    }
};

// The main window holds Qt Quick parts; offscreen they need the software renderer.
const bool SoftwareQuick = qputenv("QT_QUICK_BACKEND", "software");

constexpr int Timeout = 30000;
constexpr double CableLength = 250.0;
constexpr double Velocity = 1.6e8;
const QString StopCommand = QStringLiteral("0f01");

TaskController* controller()
{
    return CoreContext::instance()->taskController();
}

MeasurementManager* manager()
{
    return CoreContext::instance()->measurementManager();
}

// Every modal dialog that shows while the object lives and that the answers name by its title:
// when it showed (ms after the object was made), its title and, for a message box, its text, and
// what the probe read then. It answers each with the button of the answer's text.
class BoxLog : public QObject
{
public:
    struct Box
    {
        qint64 shownAfterMs = 0;
        QString title;
        QString text;
        // Read by the probe when the box showed.
        QVariant seen;
    };

    explicit BoxLog(const QHash<QString, QString>& answers, std::function<QVariant()> probe = {})
        : m_answers(answers)
        , m_probe(std::move(probe))
    {
        m_clock.start();
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box || box == m_last)
                return;
            const QString answer = m_answers.value(box->windowTitle());
            if (answer.isEmpty())
                return;
            m_last = box;
            auto* message = qobject_cast<QMessageBox*>(box);
            m_boxes.append({m_clock.elapsed(), box->windowTitle(),
                            message ? message->text() : QString(),
                            m_probe ? m_probe() : QVariant()});
            for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
                if (button->text().remove(QLatin1Char('&')) == answer) {
                    button->click();
                    return;
                }
            }
        });
        m_timer.start(10);
    }

    QList<Box> boxes() const { return m_boxes; }
    QStringList titles() const
    {
        QStringList result;
        for (const Box& box : m_boxes)
            result << box.title;
        return result;
    }

private:
    QHash<QString, QString> m_answers;
    std::function<QVariant()> m_probe;
    QElapsedTimer m_clock;
    QTimer m_timer;
    QPointer<QDialog> m_last;
    QList<Box> m_boxes;
};

// Every notification the main window pops up while the object lives, as "title|text", in the
// order they showed; read as often as the event loop comes by, since they fade out again.
class NotificationLog : public QObject
{
public:
    explicit NotificationLog(MainWindow* window)
    {
        connect(&m_timer, &QTimer::timeout, this, [this, window] {
            for (NotificationWidget* widget : window->notificationContainer()->notifications()) {
                auto* title = widget->findChild<QLabel*>(QStringLiteral("titleLabel"));
                auto* text = widget->findChild<QLabel*>(QStringLiteral("textLabel"));
                if (!title || !text || m_seen.contains(widget))
                    continue;
                m_seen.append(widget);
                m_shown << title->text() + QLatin1Char('|') + text->text();
            }
        });
        m_timer.start(5);
    }

    QStringList shown() const { return m_shown; }

private:
    QTimer m_timer;
    QList<QPointer<NotificationWidget>> m_seen;
    QStringList m_shown;
};

} // namespace

class TestMeasuringLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!GuiTest::programPluginFile(QStringLiteral("corvane2")).isEmpty(),
                 "the corvane2 plugin is not built");
        GlobalConfiguration::instance()->setShowTutorial(false);
        m_peer = std::make_unique<DevicePeer>(
            CalibratorPeer::scenario(CableLength, Velocity, 20000), 300);
        QVERIFY(m_peer->start());
        m_pd = CalibratorPeer::addDevice(m_peer->address(), QStringLiteral("PD"));
        QVERIFY(m_pd.managed);
        m_hv = GuiTest::addFakeDevice(QStringLiteral("fakehv"), QStringLiteral("HV One"),
                                      QStringLiteral("LIVE-HV-1"));
        QVERIFY(m_hv.managed);
        m_hv.control->setWidgetKinds({FakePlugins::controlPanelKind});
        m_hv.control->setReportsReady(true);
        Cable* cable = GuiTest::buildCable();
        QVERIFY(cable);
        GuiTest::TaskSpec spec;
        spec.cableId = cable->id();
        spec.devices = {m_pd.uuid, m_hv.uuid};
        m_task = GuiTest::buildTask(spec);
        QVERIFY(m_task);
        QVERIFY(GuiTest::buildMeasurement(m_task, calibration()).saved);

        m_window = new MainWindow;
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanupTestCase()
    {
        delete m_window;
        m_peer.reset();
    }

    // The PD device's expert page is built when the crown first opens it, not with the screen;
    // then it shows the connected device. The HV source's comes with its panel as before.
    void theExpertPageOfThePdDeviceIsBuiltByTheCrown()
    {
        m_hv.control->setWidgetKinds({FakePlugins::controlPanelKind, FakePlugins::expertPanelKind});
        const int plansBefore = m_window->findChildren<CablePlan*>().size();
        openScreen();
        QCOMPARE(m_window->findChildren<CablePlan*>().size(), plansBefore + 1);
        BaseSidebarWidget* pd = sidebarPanel(QStringLiteral("PD"));
        BaseSidebarWidget* hv = sidebarPanel(QStringLiteral("HV One"));
        QVERIFY(pd && hv);
        QVERIFY(hv->expertDialog() &&
                hv->expertDialog()->findChild<QWidget*>(QStringLiteral("fakePanel8")));
        QVERIFY(pd->expertDialog());
        const QString pageName = QStringLiteral("CorvaneExpertWidget_v2");
        QVERIFY(!m_window->findChild<QWidget*>(pageName));

        auto* crown = pd->findChild<QAbstractButton*>(QStringLiteral("expertModeButton"));
        QVERIFY(crown && crown->isVisible());
        QTest::mouseClick(crown, Qt::LeftButton);
        QDialog* dialog = pd->expertDialog();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), Timeout);
        QPointer<QWidget> page = dialog->findChild<QWidget*>(pageName);
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->isVisible(), Timeout);
        // Built before the dialog showed: it opened at the size its controls ask for.
        QVERIFY2(dialog->width() >= page->minimumSizeHint().width() &&
                     dialog->height() >= page->minimumSizeHint().height(),
                 qPrintable(QStringLiteral("%1x%2").arg(dialog->width()).arg(dialog->height())));
        // The device is connected: the page is usable and lists the firmware's trigger sources.
        auto* base = page->findChild<QWidget*>(QStringLiteral("baseWidget"));
        QVERIFY(base && base->isEnabled());
        auto* trigger = page->findChild<QComboBox*>(QStringLiteral("comboTrigger0Source"));
        QVERIFY(trigger);
        QVERIFY2(trigger->findText(QStringLiteral("PD raw")) >= 0,
                 qPrintable(QString::number(trigger->count())));

        // Closed and opened again, the crown shows the same page.
        QTest::mouseClick(crown, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), Timeout);
        QTest::mouseClick(crown, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), Timeout);
        QCOMPARE(dialog->findChildren<QWidget*>(pageName), QList<QWidget*>{page.data()});
        QTest::mouseClick(crown, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), Timeout);

        m_window->showMainForm();
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen, Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(page.isNull(), Timeout);
        // The screen's cable plan follows it, in a pass of its own.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->findChildren<CablePlan*>().size(), plansBefore,
                                  Timeout);
        m_hv.control->setWidgetKinds({FakePlugins::controlPanelKind});
    }

    void leavingDuringARunAsksAtOnceAndStayKeepsItRunning()
    {
        openScreen();
        // The panel's measurement page: what is recorded is a measurement.
        QTest::mouseClick(panelButton("measurementButton"), Qt::LeftButton);
        startRun();
        BoxLog boxes({{QStringLiteral("Measurement running"), QStringLiteral("Stay")}});
        QTest::mouseClick(exitButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, Timeout);
        const BoxLog::Box asked = boxes.boxes().first();
        QVERIFY2(asked.shownAfterMs < 1000, qPrintable(QString::number(asked.shownAfterMs)));
        QCOMPARE(
            asked.text,
            QStringLiteral("The recording \"Measurement\" is still running. Stop it to leave?"));
        // Stay: the run goes on, the screen is usable and waits for nothing.
        QVERIFY(m_screen);
        QVERIFY(manager()->state().isRunning());
        QVERIFY(m_screen->isEnabled());
        QVERIFY(!m_screen->isClosePending());
        QCOMPARE(m_screen->closeProgressText(), QString());
        const int records = *m_pd.records;
        QTRY_VERIFY_WITH_TIMEOUT(*m_pd.records > records + 3, Timeout);
        QVERIFY(!m_peer->commands().contains(StopCommand));
    }

    void stopEndsTheRunBeforeTheUnsavedQuestion()
    {
        QVERIFY(m_screen);
        QVERIFY(manager()->state().isRunning());
        // What the screen shows while it waits, as often as the event loop comes by.
        QStringList shown;
        // While the screen waits, its plots are greyed; a turn of the waiting indicator above
        // them repaints the indicator alone, not the plots beneath.
        QStringList turnRepainted;
        bool turned = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            const QString text = m_screen ? m_screen->closeProgressText() : QString();
            if (text.isEmpty() || shown.contains(text))
                return;
            // Kept for a look.
            if (shown.isEmpty()) {
                saveTestImage(grabImage(m_window), QStringLiteral("closing.png"));
                auto* indicator =
                    m_window->findChild<QWidget*>(QStringLiteral("closeProgressIndicator"));
                const QRect turn =
                    indicator ? QRect(indicator->mapTo(m_window, QPoint()), indicator->size())
                              : QRect();
                // A repaint brings every area already due onto the screen with it: a plot that
                // took data just before is painted first, so the turn meets nothing due.
                QCoreApplication::sendPostedEvents(m_window->window(), QEvent::UpdateRequest);
                PaintLog paints;
                for (QwtPlotEx* plot : m_screen->findChildren<QwtPlotEx*>()) {
                    const QRect area(plot->mapTo(m_window, QPoint()), plot->size());
                    if (plot->isVisible() && area.intersects(turn)) {
                        paints.watch(plot);
                        turned = true;
                    }
                }
                if (indicator)
                    indicator->repaint();
                turnRepainted = paints.painted;
            }
            shown << text;
        });
        watch.start(5);
        const int stopsBefore = m_peer->commands().count(StopCommand);
        BoxLog boxes({{QStringLiteral("Measurement running"), QStringLiteral("Stop")},
                      {QStringLiteral("Exit Measurement Mode?"), QStringLiteral("No")}},
                     [this] {
                         return QVariantList{manager()->state().isStopped(),
                                             m_pd.managed->testState(ManagedDevice::Measuring),
                                             m_peer->commands().count(StopCommand)};
                     });
        QTest::mouseClick(exitButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 2, Timeout);
        QCOMPARE(boxes.titles(), (QStringList{QStringLiteral("Measurement running"),
                                              QStringLiteral("Exit Measurement Mode?")}));
        QCOMPARE(boxes.boxes().last().text,
                 QStringLiteral("Measurement not saved! Do you really want to exit?"));
        // By the unsaved question the run had ended and the device had been told to stop.
        const QVariantList then = boxes.boxes().last().seen.toList();
        QCOMPARE(then.value(0).toBool(), true);
        QCOMPARE(then.value(1).toBool(), false);
        QVERIFY(then.value(2).toInt() > stopsBefore);
        QVERIFY2(shown.contains(QStringLiteral("Stopping the measurement...")),
                 qPrintable(shown.join(QLatin1Char('|'))));
        QVERIFY2(turned, "the waiting indicator stands above no plot");
        QVERIFY2(turnRepainted.isEmpty(), qPrintable(turnRepainted.join(QLatin1Char(','))));

        // No: the screen stays with the recording to save.
        QVERIFY(m_screen);
        QTRY_VERIFY(m_screen->isEnabled());
        QVERIFY(!m_screen->isClosePending());
        QCOMPARE(m_screen->closeProgressText(), QString());
        QVERIFY(m_screen->viewModel()->hasUnsavedMeasurement());
        QVERIFY(controller()->currentMeasurement());
    }

    // The HV source never reports ready: the PD device discards every block. The screen says
    // whom it waits for, and the saved recording says that it holds nothing.
    void aSourceNeverReadyIsNamedAndTheEmptySaveSaysSo()
    {
        if (!m_screen)
            openScreen();
        GlobalConfiguration::instance()->setMessageBoxValue(
            QStringLiteral("StartNextMeasurementWithoutAsking"), true);
        m_hv.control->setReportsReady(false);
        QTest::mouseClick(panelButton("noiseButton"), Qt::LeftButton);
        const int savedBefore = m_task->measurementList({6}).size();
        NotificationLog notes(m_window);
        const int records = *m_pd.records;
        QAbstractButton* start = panelButton("startButton");
        QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), Timeout);
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(manager()->state().isRunning(), Timeout);
        const QString waiting = QStringLiteral(
            "Info|Waiting for HV One to be ready. The measured data is discarded until then.");
        QTRY_VERIFY_WITH_TIMEOUT(notes.shown().contains(waiting), Timeout);
        saveTestImage(grabImage(m_window), QStringLiteral("waiting-for-source.png"));
        if (!m_window->notificationContainer()->notifications().isEmpty())
            saveTestImage(grabImage(m_window->notificationContainer()->notifications().last()),
                          QStringLiteral("waiting-for-source-notice.png"));
        QCOMPARE(notes.shown().count(waiting), 1);
        // Nothing of the peer's blocks reached the program meanwhile.
        QCOMPARE(*m_pd.records, records);

        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(manager()->state().isStopped(), Timeout);
        PushButton* save =
            m_screen->controlWidget()->findChild<PushButton*>(QStringLiteral("saveNoiseButton"));
        QVERIFY(save);
        QTRY_VERIFY_WITH_TIMEOUT(save->isEnabled(), Timeout);
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            notes.shown().contains(QStringLiteral(
                "Warning|Disturbance level saved, but it holds no data. None arrived from PD.")),
            Timeout);
        // Saved all the same.
        QTRY_COMPARE_WITH_TIMEOUT(m_task->measurementList({6}).size(), savedBefore + 1, Timeout);
        for (const QString& note : notes.shown())
            QVERIFY2(!note.endsWith(QLatin1String("|Disturbance level saved")), qPrintable(note));
        m_hv.control->setReportsReady(true);
    }

    // The HV source ends the run by a fault: the operator reads the source's cause once and the
    // screen's word that the measurement ended by a fault and what was recorded is kept; the
    // recording waits to be saved, and Save stores it with the PD device's data.
    void aFaultEndIsToldAndTheRecordingKept()
    {
        if (!m_screen)
            openScreen();
        GlobalConfiguration::instance()->setMessageBoxValue(
            QStringLiteral("StartNextMeasurementWithoutAsking"), true);
        QTest::mouseClick(panelButton("measurementButton"), Qt::LeftButton);
        startRun();
        NotificationLog notes(m_window);
        const QString cause = QStringLiteral(
            "Test stopped, safety circuit open: Door open. High voltage switched off.");
        m_hv.control->sendNotification(StatusError, cause, -1);
        m_hv.control->reportStopped(-1);
        QTRY_VERIFY_WITH_TIMEOUT(manager()->state().isStopped(), Timeout);
        const QString fault = QStringLiteral(
            "Warning|The measurement ended by a fault. What was recorded up to then is kept.");
        QTRY_VERIFY_WITH_TIMEOUT(notes.shown().contains(fault), Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(notes.shown().contains("HV One|" + cause), Timeout);
        saveTestImage(grabImage(m_window), QStringLiteral("fault-end.png"));
        QCOMPARE(notes.shown().count("HV One|" + cause), 1);
        QCOMPARE(notes.shown().count(fault), 1);
        QVERIFY(m_screen->viewModel()->hasUnsavedMeasurement());

        const int savedBefore = m_task->measurementList({7}).size();
        PushButton* save = m_screen->controlWidget()->findChild<PushButton*>(
            QStringLiteral("saveMeasurementButton"));
        QVERIFY(save);
        QTRY_VERIFY_WITH_TIMEOUT(save->isEnabled(), Timeout);
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(notes.shown().contains(QStringLiteral("Info|Measurement saved")),
                                 Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_task->measurementList({7}).size(), savedBefore + 1, Timeout);
    }

    // Left with Exit, the screen is deleted in parts, each in a pass of the event loop of its
    // own (a few milliseconds each, where the whole screen took more than a frame): the mapping
    // plot and the plot pages, then the screen. Meanwhile nothing outside reaches it, and a
    // search of the window finds the screen opened next.
    void anExitedScreenGoesInPartsAndHearsNothingMeanwhile()
    {
        if (!m_screen)
            openScreen();
        QPointer<Measuring> old = m_screen.data();
        const Measuring::Ui& ui = old->ui();
        const QHash<QString, QPointer<QWidget>> parts{
            {QStringLiteral("mapping"), ui.mappingPlot},
            {QStringLiteral("charge-voltage"), ui.chargeVoltagePlot},
            {QStringLiteral("localisation"), ui.localisationPlot},
            {QStringLiteral("prpd"), ui.prPdPlot},
            {QStringLiteral("vwd"), ui.vwdPlot},
            {QStringLiteral("leakage"), ui.leakCurrentPlot},
            {QStringLiteral("developer"), ui.developerPlot}};
        for (auto it = parts.cbegin(); it != parts.cend(); ++it)
            QVERIFY2(it.value(), qPrintable(it.key()));

        bool released = false;
        const QMetaObject::Connection left =
            connect(m_window, &MainWindow::modeChanged, this, [&] { released = true; });
        // One pass of the event loop per call (it wakes at least this often).
        QTimer heartbeat;
        heartbeat.start(20);
        QElapsedTimer clock;
        clock.start();
        ModalAnswer drop(QStringLiteral("Yes"), Timeout);
        QTest::mouseClick(exitButton(), Qt::LeftButton);
        while (!released && clock.elapsed() < Timeout)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        disconnect(left);
        QVERIFY(released);
        QVERIFY(old);
        QVERIFY(!old->isVisible());
        QVERIFY(m_window->currentScreen() != old);

        // The passes, as each call sees them: which parts went in which.
        QStringList passes;
        QPointer<Measuring> next;
        int lastPartPass = -1;
        int screenPass = -1;
        for (int pass = 0; old && pass < 200 && clock.elapsed() < Timeout; ++pass) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QStringList gone;
            for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
                if (!it.value() && !passes.contains(it.key()))
                    gone << it.key();
            }
            if (!gone.isEmpty()) {
                QVERIFY2(gone.size() == 1, qPrintable(gone.join(QLatin1Char('+'))));
                passes << gone.first();
                lastPartPass = pass;
            }
            if (!old) {
                screenPass = pass;
                break;
            }
            if (passes.size() == 1) {
                // A measurement's end that the controller reports now reaches nothing: the
                // screen would mark it unsaved (and save it with auto save, on the plots
                // already gone).
                emit controller()->currentMeasurementFinished(true);
                QVERIFY(!old->viewModel()->hasUnsavedMeasurement());
                // The screen opened meanwhile is the one a search of the window finds.
                m_window->changeForm(4);
                next = qobject_cast<Measuring*>(m_window->currentScreen());
                QVERIFY(next && next != old);
                QCOMPARE(m_window->findChild<Measuring*>(), next.data());
            }
        }
        QVERIFY2(screenPass >= 0, qPrintable(passes.join(QLatin1Char(' '))));
        QCOMPARE(passes.size(), parts.size());
        QVERIFY2(screenPass > lastPartPass, qPrintable(QString::number(screenPass)));
        QVERIFY(next);
        QCOMPARE(m_window->findChildren<Measuring*>(), QList<Measuring*>{next.data()});
        m_screen = next;
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->viewModel()->isStartable(), Timeout);
    }

    // A task of the PD device alone: nobody reports the kind of test voltage, which the PD
    // device measures itself.
    void aPdOnlyTaskShowsThePatternAndTheTestVoltage()
    {
        {
            ModalAnswer drop(QStringLiteral("Yes"), Timeout);
            m_window->showMainForm();
            QTRY_VERIFY_WITH_TIMEOUT(!m_screen, Timeout);
        }
        GuiTest::TaskSpec spec;
        spec.cableId = m_task->cableId();
        spec.devices = {m_pd.uuid};
        Task* pdOnly = GuiTest::buildTask(spec);
        QVERIFY(pdOnly);
        QVERIFY(GuiTest::buildMeasurement(pdOnly, calibration()).saved);
        openScreen();
        QTest::mouseClick(panelButton("measurementButton"), Qt::LeftButton);
        QTest::mouseClick(m_screen->ui().prPdToolButton, Qt::LeftButton);
        QTRY_COMPARE(m_screen->currentPage(), int(Measuring::PrPdPage));
        startRun();

        // The peer's test voltage: a 200 Hz sine of 10 kV peak (the device's divider of 20 kV
        // full scale), shown as its r.m.s. value.
        MeasuredValueDisplay* voltage = tile(QStringLiteral("Test Voltage"));
        MeasuredValueDisplay* frequency = tile(QStringLiteral("Frequency"));
        QVERIFY(voltage && frequency);
        QTRY_COMPARE_WITH_TIMEOUT(voltage->unit(), QStringLiteral("kV"), Timeout);
        bool ok = false;
        const double kilovolts = voltage->valueText().toDouble(&ok);
        QVERIFY2(ok && kilovolts > 6.5 && kilovolts < 10.5, qPrintable(voltage->valueText()));
        QTRY_COMPARE_WITH_TIMEOUT(frequency->unit(), QStringLiteral("Hz"), Timeout);
        QTRY_VERIFY2_WITH_TIMEOUT(std::abs(frequency->valueText().toDouble() - 200.0) < 5.0,
                                  qPrintable(frequency->valueText()), Timeout);

        // The peer's calibrator injects one pulse of 100 pC at the same place of every record,
        // so of the same phase: one column of the pattern at that charge.
        const QVector<QVector3D>* points = &m_screen->ui().prPdPlot->viewModel()->prPdData();
        QTRY_VERIFY_WITH_TIMEOUT(!points->isEmpty(), Timeout);
        float lowest = 360.0f;
        float highest = 0.0f;
        for (const QVector3D& point : *points) {
            QVERIFY2(point.x() >= 0.0f && point.x() <= 360.0f,
                     qPrintable(QString::number(point.x())));
            QVERIFY2(std::abs(point.y()) > 0.5 * CalibratorPeer::NominalCharge &&
                         std::abs(point.y()) < 2.0 * CalibratorPeer::NominalCharge,
                     qPrintable(QString::number(point.y())));
            QVERIFY(point.z() >= 1.0f);
            lowest = std::min(lowest, point.x());
            highest = std::max(highest, point.x());
        }
        // Without the test voltage's phase every pulse lands at 0°.
        const QString column = QStringLiteral("%1..%2°").arg(lowest).arg(highest);
        QVERIFY2(highest - lowest < 20.0f, qPrintable(column));
        QVERIFY2(lowest > 5.0f && highest < 355.0f, qPrintable(column));
        saveTestImage(grabImage(m_window), QStringLiteral("pd-only-prpd.png"));
        QTest::mouseClick(panelButton("startButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(manager()->state().isStopped(), Timeout);
    }

    // Last: the program ends.
    void closingTheProgramDuringARunStopsItAndEnds()
    {
        QVERIFY(m_screen);
        GlobalConfiguration::instance()->setMessageBoxValue(
            QStringLiteral("StartNextMeasurementWithoutAsking"), true);
        startRun();
        const int stopsBefore = m_peer->commands().count(StopCommand);
        // The program asks its own exit question last, as on any close with the task open.
        BoxLog boxes({{QStringLiteral("Measurement running"), QStringLiteral("Stop")},
                      {QStringLiteral("Exit Measurement Mode?"), QStringLiteral("Yes")},
                      {QStringLiteral("Corvane"), QStringLiteral("Yes")}},
                     [this] {
                         return QVariantList{manager()->state().isStopped(),
                                             m_pd.managed &&
                                                 m_pd.managed->testState(ManagedDevice::Measuring)};
                     });
        // The window's close button.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!m_window->close());
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.boxes().isEmpty(), Timeout);
        QVERIFY2(boxes.boxes().first().shownAfterMs < 1000,
                 qPrintable(QString::number(boxes.boxes().first().shownAfterMs)));
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), Timeout);
        qInfo("Close to closed: %lld ms", static_cast<long long>(clock.elapsed()));
        QCOMPARE(boxes.titles(), (QStringList{QStringLiteral("Measurement running"),
                                              QStringLiteral("Exit Measurement Mode?"),
                                              QStringLiteral("Corvane")}));
        // By the unsaved question the run had ended and the device had stopped.
        const QVariantList then = boxes.boxes().at(1).seen.toList();
        QCOMPARE(then.value(0).toBool(), true);
        QCOMPARE(then.value(1).toBool(), false);
        QVERIFY(!m_screen);
        QVERIFY(m_peer->commands().count(StopCommand) > stopsBefore);
        // The core has shut down and let the device go.
        QVERIFY(!m_pd.managed);
    }

private:
    // A calibration of every phase opens a task for measuring.
    GuiTest::MeasurementSpec calibration() const
    {
        GuiTest::MeasurementSpec spec;
        spec.semantic = 2;
        spec.device = m_pd.uuid;
        spec.phase = 1000;
        spec.cableLength = CableLength;
        spec.velocity = Velocity;
        spec.charge = {{0.0, {1e-12f, 2e-12f, 1e-12f}}};
        // The calibrator's charge words stand for its nominal charge.
        spec.chargeCalibrationFactor =
            CalibratorPeer::NominalCharge / CalibratorPeer::encodedCharge();
        return spec;
    }

    MeasuredValueDisplay* tile(const QString& name) const
    {
        for (MeasuredValueDisplay* display : m_window->findChildren<MeasuredValueDisplay*>()) {
            if (display->name() == name && display->isVisible())
                return display;
        }
        return nullptr;
    }

    BaseSidebarWidget* sidebarPanel(const QString& title) const
    {
        for (BaseSidebarWidget* panel : m_window->findChildren<BaseSidebarWidget*>()) {
            if (panel->title() == title)
                return panel;
        }
        return nullptr;
    }

    void openScreen()
    {
        m_window->changeForm(4);
        m_screen = qobject_cast<Measuring*>(m_window->currentScreen());
        QVERIFY(m_screen);
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->viewModel()->isStartable(), Timeout);
    }

    QAbstractButton* panelButton(const char* name) const
    {
        return m_screen->controlWidget()->findChild<QAbstractButton*>(QLatin1String(name));
    }

    PushButton* exitButton() const
    {
        return m_window->findChild<PushButton*>(QStringLiteral("exitButton"));
    }

    // Starts a recording with the panel's start button and waits for records of the peer.
    void startRun()
    {
        QAbstractButton* start = panelButton("startButton");
        QVERIFY(start);
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->viewModel()->isStartable() && start->isEnabled(),
                                 Timeout);
        const int before = *m_pd.records;
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(manager()->state().isRunning(), Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(*m_pd.records - before >= 5, Timeout);
    }

    std::unique_ptr<DevicePeer> m_peer;
    CalibratorPeer::PeerDevice m_pd;
    GuiTest::FakeDevice m_hv;
    Task* m_task = nullptr;
    MainWindow* m_window = nullptr;
    QPointer<Measuring> m_screen;
};

int main(int argc, char* argv[])
{
    setUpProgramIdentity();
    GuiTest::Environment environment(argc, argv);
    QApplication app(environment.argc(), environment.argv());
    if (!environment.start({GuiTest::programPluginFile(QStringLiteral("corvane2")),
                            GuiTest::fakePluginFile(QStringLiteral("fakehv"))}))
        return 1;
    int result = 0;
    {
        TestMeasuringLive test;
        result = QTest::qExec(&test, argc, argv);
    }
    return environment.stop() ? result : 1;
}

#include "tst_measuringlive.moc"
