// Saved is saved, through the screens. A measurement on the PD device peer (two PD sites on a
// 1000 m cable, a 50 Hz test voltage) is recorded and saved on the measuring screen and printed
// on the reporting screen; the task is unloaded and loaded again in the same session, printed
// again, and exported with the export wizard; the program is quit. Started again on the same
// data folder, the task is loaded from the cable's Measurement Tasks and printed again. Started
// on a fresh data folder, the export is imported with the import wizard, loaded and printed.
// Every time the reporting screen shows the same mapping (each event at its position with its
// charge), PRPD pattern, frequency and IEC summary, the report's mapping page names the same PD
// sites, and every stored event has its test voltage.
//
// Each start of the program is a process of its own: run without arguments the test starts
// itself for "measure", "reload" and "import" in turn on one folder, and each later run
// compares what it is shown with what the first wrote down there.

#include "calibratorpeer.h"

#include "../../devices/fakeplugins/fakedevicecontrol.h"

#include "../exchange/exchangewizardfixture.h"
#include "guifixtures.h"
#include "guitestenvironment.h"
#include "programidentity.h"
#include "uitestsupport.h"
#include "workerjobs.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "cables/viewmodels/cablelistfilterviewmodel.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/pdeventchannel.h"
#include "data/data.h"
#include "data/parameters/parameterhelper.h"
#include "devices/devicemanager.h"
#include "devices/measurement.h"
#include "devices/measurementmanager.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "plots/mappingevent.h"
#include "ui/cables/cabledetailswidget.h"
#include "ui/cables/cablelistwidget.h"
#include "ui/kit/baseform.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/tableview.h"
#include "ui/kit/toolbutton.h"
#include "ui/mainwindow.h"
#include "ui/measurement/measuredvaluedisplay.h"
#include "ui/measurement/measurementcontrolwidget.h"
#include "ui/measurement/measuring.h"
#include "ui/plotscreens/mappingplot.h"
#include "ui/plotscreens/prpdplot.h"
#include "ui/plotscreens/prpdtabwidget.h"
#include "ui/reporting/iectablewidget.h"
#include "ui/reporting/reporting.h"
#include "ui/reporting/reportingprintwidget.h"
#include "ui/reporting/templateeditor/templateeditordialog.h"
#include "ui/reporting/templateeditor/templateeditorwidget.h"
#include "viewmodels/measuringviewmodel.h"
#include "viewmodels/plots/mappingplotviewmodel.h"
#include "viewmodels/plots/prpdplotviewmodel.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

const bool SoftwareQuick = qputenv("QT_QUICK_BACKEND", "software");

constexpr int Timeout = 60000;
constexpr double CableLength = 1000.0;
constexpr double Velocity = 1.6e8;
const QList<double> Sites{250.0, 600.0};
// The level the saved sensitivity check proved.
constexpr double CheckedLevel = 20e-12;
constexpr int MeasurementKind = 7;

// Where a run keeps its data and what the runs hand on to each other, below the shared folder.
QString runFolder(const QString& shared, const QString& run)
{
    return QDir(shared).filePath(run == QLatin1String("import") ? QStringLiteral("second")
                                                                : QStringLiteral("first"));
}

QString exportFolder(const QString& shared)
{
    return QDir(shared).filePath(QStringLiteral("export"));
}

QString shownFile(const QString& shared, const QString& run)
{
    return QDir(shared).filePath(QStringLiteral("shown-%1.json").arg(run));
}

QString sharedFolder;
QString currentRun;

TaskController* controller()
{
    return CoreContext::instance()->taskController();
}

// The peer as scripts/device-peer.py starts it for a newcomer, for a bounded time: two PD sites
// with their reflections from the far end on a 1000 m cable, a 50 Hz test voltage and a few
// discharges in each charge record.
QJsonObject twoSiteScenario()
{
    const QJsonObject pairs{{"length_m", CableLength},
                            {"velocity_m_s", Velocity},
                            {"sample_rate_hz", 1.25e8},
                            {"sites_m", QJsonArray{Sites.at(0), Sites.at(1)}},
                            {"amplitude", 12000},
                            {"reflection", 0.8},
                            {"width", 3.0},
                            {"noise", 40},
                            {"first_sample", CalibratorPeer::FirstPulse}};
    const QJsonObject pd{{"triggers", 1},
                         {"repeat", 2000},
                         {"packets", 5},
                         {"samples", 16000},
                         {"pulse_pairs", pairs}};
    const QJsonObject voltage{{"triggers", 1},
                              {"repeat", 2000},
                              {"packets", 3},
                              {"samples", 4096},
                              {"signal", dampedSineWords(50.0, 4096 * 3)}};
    QJsonArray charges;
    for (int i = 0; i < 4096; ++i)
        charges.append(i == 320    ? 3000 * 256
                       : i == 380  ? 12000 * 256
                       : i == 1900 ? 24000 * 256
                                   : 0);
    const QJsonObject charge{
        {"triggers", 1}, {"repeat", 2000}, {"packets", 3}, {"samples", 4096}, {"signal", charges}};
    return QJsonObject{
        {"identify", supportedIdentity()},
        {"blocks", QJsonObject{{"0f4a", "00000400"}}},
        {"measurement",
         QJsonObject{{"blocks", QJsonObject{{"0", pd}, {"1", voltage}, {"2", charge}}},
                     {"interval_ms", 100}}}};
}

// What the reporting screen and the report show of the task.
struct Shown
{
    // "phase position charge" of every mapped event, sorted.
    QStringList events;
    // "phase x y z" of every PRPD cell, sorted.
    QStringList prpd;
    // "row label: cell | cell | ..." of every IEC summary row.
    QStringList iec;
    // The PD sites the report's mapping page names ("#1 : 250m").
    QStringList reportSites;
    // "time test-voltage position" of every stored PD event of the measurement, sorted.
    QStringList storedEvents;
    // What kept the screen from showing it all; not written down.
    QStringList problems;

    QJsonObject toJson() const
    {
        return QJsonObject{{"events", QJsonArray::fromStringList(events)},
                           {"prpd", QJsonArray::fromStringList(prpd)},
                           {"iec", QJsonArray::fromStringList(iec)},
                           {"reportSites", QJsonArray::fromStringList(reportSites)},
                           {"storedEvents", QJsonArray::fromStringList(storedEvents)}};
    }
    static Shown fromJson(const QJsonObject& object)
    {
        auto texts = [&](const char* key) {
            QStringList list;
            for (const QJsonValue& value : object.value(QLatin1String(key)).toArray())
                list << value.toString();
            return list;
        };
        return Shown{texts("events"),      texts("prpd"),         texts("iec"),
                     texts("reportSites"), texts("storedEvents"), {}};
    }
};

QString iecRow(const Shown& shown, const QString& label)
{
    for (const QString& row : shown.iec) {
        if (row.startsWith(label))
            return row;
    }
    return QString();
}

// The positions of the mapped events, rounded to metres.
QList<int> positions(const Shown& shown)
{
    QList<int> result;
    for (const QString& event : shown.events)
        result << qRound(event.split(QLatin1Char(' ')).value(1).toDouble());
    return result;
}

class RoundTrip : public QObject
{
    Q_OBJECT

protected:
    MainWindow* m_window = nullptr;
    std::unique_ptr<LogWatch> m_threadWarnings;
    std::unique_ptr<LogWatch> m_noFrequency;

    void openWindow()
    {
        GlobalConfiguration::instance()->setShowTutorial(false);
        m_threadWarnings =
            std::make_unique<LogWatch>(QStringLiteral("Thread context must be the access thread!"));
        m_noFrequency =
            std::make_unique<LogWatch>(QStringLiteral("No frequency detected in measurement!"));
        m_window = new MainWindow;
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    // The program's end as the operator asks for it: the window's close button, and Yes to
    // each question on the way out.
    void quit()
    {
        QVERIFY(m_window);
        QStringList asked;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&asked] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
                if (button->isVisible() && button->text().remove(QLatin1Char('&')) == "Yes") {
                    asked << dialog->windowTitle();
                    button->click();
                    return;
                }
            }
        });
        answer.start(20);
        QMetaObject::invokeMethod(m_window, &QWidget::close, Qt::QueuedConnection);
        QTRY_VERIFY2_WITH_TIMEOUT(!m_window->isVisible(), qPrintable(asked.join(", ")), Timeout);
        answer.stop();
        delete m_window;
        m_window = nullptr;
    }

    // Leaves the current screen for the main form through its exit button, Yes to what it asks.
    void leaveScreen()
    {
        QPointer<BaseForm> screen = m_window->currentScreen();
        auto* exit = m_window->findChild<PushButton*>(QStringLiteral("exitButton"));
        if (!screen || !exit || !exit->isVisible())
            return;
        BoxAnswer yes(QStringLiteral("Yes"));
        QTest::mouseClick(exit, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!screen, Timeout);
    }

    Reporting* reportingScreen()
    {
        m_window->showReporting();
        return qobject_cast<Reporting*>(m_window->currentScreen());
    }

    // Waits until the screen shows the task's mapped events and its IEC summary, then reads
    // them, its PRPD pattern and what the report printed from the screen names.
    Shown readScreen(Reporting* screen)
    {
        Shown shown;
        MappingPlot* plot = screen->mappingPlot();
        const QList<int> phases = GlobalConfiguration::phaseList(false, false);
        auto mapped = [&] {
            int count = 0;
            for (int phase : phases)
                count += plot->viewModel(phase) ? plot->viewModel(phase)->events().size() : 0;
            return count;
        };
        // The events of a measurement arrive in steps; the last step leaves the count alone.
        int settled = -1;
        const bool settledDown = QTest::qWaitFor(
            [&] {
                const int now = mapped();
                const bool same = now > 0 && now == settled;
                settled = now;
                return same && !CoreContext::instance()->backgroundWorker()->hasQueuedJobs();
            },
            Timeout);
        if (!settledDown)
            shown.problems << QStringLiteral("the mapping never settled: %1 events").arg(mapped());
        for (int phase : phases) {
            if (!plot->viewModel(phase))
                continue;
            for (const MappingEvent* event : plot->viewModel(phase)->events())
                shown.events << QStringLiteral("%1 %2 %3")
                                    .arg(phase)
                                    .arg(event->position(), 0, 'f', 2)
                                    .arg(event->charge() * 1e12, 0, 'f', 2);
        }
        shown.events.sort();

        // The pattern as the PRPD page shows it.
        QTest::mouseClick(screen->toolButton(Reporting::PrpdPage), Qt::LeftButton);
        auto* prpd = screen->findChild<PrpdTabWidget*>();
        auto cells = [&] {
            int count = 0;
            for (int phase : phases) {
                PrpdFrameWidget* frame = prpd ? prpd->frame(phase) : nullptr;
                if (frame && frame->plot() && frame->plot()->viewModel())
                    count += frame->plot()->viewModel()->prPdData().size();
            }
            return count;
        };
        if (!QTest::qWaitFor([&] { return cells() > 0; }, Timeout))
            shown.problems << QStringLiteral("the PRPD page shows no pattern");
        if (prpd) {
            for (int phase : phases) {
                PrpdFrameWidget* frame = prpd->frame(phase);
                if (!frame || !frame->plot() || !frame->plot()->viewModel())
                    continue;
                for (const QVector3D& cell : frame->plot()->viewModel()->prPdData())
                    shown.prpd << QStringLiteral("%1 %2 %3 %4")
                                      .arg(phase)
                                      .arg(double(cell.x()), 0, 'f', 3)
                                      .arg(double(cell.y()) * 1e12, 0, 'f', 3)
                                      .arg(double(cell.z()), 0, 'f', 0);
            }
        }
        shown.prpd.sort();

        auto* iec = screen->findChild<IecTableWidget*>();
        if (iec) {
            QTableWidget* table = iec->table();
            // Filled once the calculation reported: the frequency row holds a number.
            const bool filled = QTest::qWaitFor(
                [&] {
                    for (int row = 0; row < table->rowCount(); ++row) {
                        auto* label = iec->findChild<Label*>(QStringLiteral("rowLabel%1").arg(row));
                        QTableWidgetItem* cell = table->item(row, 1);
                        if (label && label->text().startsWith(QStringLiteral("Frequency")) &&
                            cell && cell->text() != QStringLiteral("-") && !cell->text().isEmpty())
                            return true;
                    }
                    return false;
                },
                Timeout);
            if (!filled)
                shown.problems << QStringLiteral("the IEC summary shows no frequency");
            for (int row = 0; row < table->rowCount(); ++row) {
                auto* label = iec->findChild<Label*>(QStringLiteral("rowLabel%1").arg(row));
                QStringList cells;
                for (int column = 1; column < table->columnCount(); ++column)
                    cells << (table->item(row, column) ? table->item(row, column)->text()
                                                       : QString());
                shown.iec << (label ? label->text() : QString::number(row)) + QStringLiteral(": ") +
                                 cells.join(QStringLiteral(" | "));
            }
        } else {
            shown.problems << QStringLiteral("no IEC summary on the screen");
        }
        return shown;
    }

    // Prints with the default template through the print panel and reads the sites the stored
    // report's mapping page names.
    QStringList print(Reporting* screen, Task* task)
    {
        QSignalSpy printing(controller(), &TaskController::printingReportChanged);
        PushButton* button = screen->printWidget()->printButton();
        if (!QTest::qWaitFor([button] { return button->isEnabled(); }, Timeout))
            return {QStringLiteral("<print button never enabled>")};
        // The template dialog is answered with the default template; the report's viewer that
        // shows the printed report afterwards is closed again.
        bool viewed = false;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&viewed] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<TemplateEditorDialog*>(modal)) {
                ComboBox* box = dialog->editor()->templatesComboBox();
                box->setCurrentIndex(box->findText(QStringLiteral("Default Template")));
                QTest::mouseClick(dialog->printButton(), Qt::LeftButton);
            } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                if (!controller()->isPrintingReport()) {
                    viewed = true;
                    dialog->reject();
                }
            }
        });
        poll.start();
        QTest::mouseClick(button, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return printing.count() > 0; }, Timeout))
            return {QStringLiteral("<print never started>")};
        if (!QTest::qWaitFor([&] { return !controller()->isPrintingReport() && viewed; },
                             3 * Timeout))
            return {QStringLiteral("<print never ended with the report shown>")};
        poll.stop();
        const QString pdf = QDir(GlobalConfiguration::instance()->dataPath())
                                .filePath(task->taskPath() + QStringLiteral("/Report.pdf"));
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"),
                        {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        if (!pdftotext.waitForFinished(Timeout))
            return {QStringLiteral("<pdftotext did not end>")};
        const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
        const int mapping = text.indexOf(QStringLiteral("PD-Mapping"));
        if (mapping < 0)
            return {QStringLiteral("<no mapping page in ") + pdf + QStringLiteral(">")};
        QStringList sites;
        const QRegularExpression site(QStringLiteral("#\\d+\\s*:\\s*\\d+\\s*m"));
        QRegularExpressionMatchIterator it = site.globalMatch(text, mapping);
        while (it.hasNext())
            sites << it.next().captured(0).simplified();
        if (text.indexOf(QStringLiteral("Important Positions: None"), mapping) >= 0)
            sites << QStringLiteral("<Important Positions: None>");
        return sites;
    }

    static void writeShown(const QString& run, const Shown& shown)
    {
        QFile file(shownFile(sharedFolder, run));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(shown.toJson()).toJson());
    }

    static Shown readShown(const QString& run)
    {
        QFile file(shownFile(sharedFolder, run));
        if (!file.open(QIODevice::ReadOnly))
            return Shown();
        return Shown::fromJson(QJsonDocument::fromJson(file.readAll()).object());
    }

    // What the first run was shown, shown again.
    static void compareWithMeasured(const Shown& now)
    {
        const Shown before = readShown(QStringLiteral("measure"));
        QVERIFY2(!before.events.isEmpty(), "the measuring run wrote down no events");
        QCOMPARE(now.events.size(), before.events.size());
        QCOMPARE(now.events, before.events);
        QCOMPARE(now.prpd.size(), before.prpd.size());
        QCOMPARE(now.prpd, before.prpd);
        QCOMPARE(now.iec, before.iec);
        QCOMPARE(now.reportSites, before.reportSites);
        // Every event with its test voltage, not only those the mapping shows.
        QCOMPARE(now.storedEvents.size(), before.storedEvents.size());
        QCOMPARE(now.storedEvents, before.storedEvents);
    }

    // Every PD event of the task's saved measurements with its test voltage, read on the
    // worker, which owns them.
    static QStringList storedEventsOf(Task* task)
    {
        QStringList list;
        for (Measurement* measurement : task->measurementsOfSemantic(MeasurementKind)) {
            if (!measurement->isSaved())
                continue;
            const QSharedPointer<Data> data = measurement->data();
            const bool read = GuiTest::runOnWorker([&] {
                for (AbstractChannel* channel : data->findChannels(2, 10001, -1)) {
                    if (auto* events = dynamic_cast<PdEventChannel*>(channel)) {
                        for (const PdEventWithId& event : events->events())
                            list << QStringLiteral("%1 %2 %3")
                                        .arg(event.first->time(), 0, 'g', 15)
                                        .arg(event.first->testVoltage(), 0, 'f', 1)
                                        .arg(event.first->position(), 0, 'f', 2);
                    }
                }
            });
            if (!read)
                list << QStringLiteral("<the worker did not read the events>");
        }
        list.sort();
        return list;
    }

    // The task loaded as the operator loads one: the cable summary, the cable, its Measurement
    // Tasks, the task's row, Load, and Yes to the reporting screen.
    Task* loadFromTheCableSummary(const QUuid& cableId, QString* why)
    {
        m_window->showCableSummary();
        QWidget* summary = m_window->currentScreen();
        auto* list = summary ? summary->findChild<CableListWidget*>() : nullptr;
        auto* details = summary ? summary->findChild<CableDetailsWidget*>() : nullptr;
        if (!list || !details) {
            *why = QStringLiteral("no cable summary");
            return nullptr;
        }
        if (!QTest::qWaitFor([&] { return clickCable(list, cableId); }, Timeout)) {
            *why = QStringLiteral("the cable is not listed");
            return nullptr;
        }
        auto* tabs = details->findChild<QTabWidget*>();
        if (!tabs) {
            *why = QStringLiteral("no tabs");
            return nullptr;
        }
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == QStringLiteral("Measurement Tasks"))
                QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                                  tabs->tabBar()->tabRect(i).center());
        }
        auto* table = details->findChild<TableView*>(QStringLiteral("taskTableView"));
        if (!table ||
            !QTest::qWaitFor([table] { return table->model()->rowCount() == 1; }, Timeout)) {
            *why = QStringLiteral("%1 tasks listed").arg(table ? table->model()->rowCount() : -1);
            return nullptr;
        }
        const QModelIndex cell = table->model()->index(0, 2);
        table->scrollTo(cell);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
        auto* load = details->findChild<PushButton*>(QStringLiteral("loadTaskButton"));
        if (!load || !QTest::qWaitFor([load] { return load->isEnabled(); }, Timeout)) {
            *why = QStringLiteral("Load never enabled");
            return nullptr;
        }
        ModalAnswer toReport(QStringLiteral("Yes"), Timeout);
        QTest::mouseClick(load, Qt::LeftButton);
        if (!QTest::qWaitFor(
                [] {
                    return controller()->currentTask() && controller()->currentTask()->isLoaded();
                },
                Timeout)) {
            *why = QStringLiteral("the task never loaded");
            return nullptr;
        }
        return controller()->currentTask();
    }

    static bool clickCable(CableListWidget* list, const QUuid& cableId)
    {
        QSortFilterProxyModel* model = list->filterModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 1);
            if (index.data(Qt::UserRole).toUuid() != cableId)
                continue;
            TableView* view = list->cableView();
            view->scrollTo(index);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(index).center());
            return list->currentCableId() == cableId;
        }
        return false;
    }

    // Nothing of a channel or parameter was read on a thread that does not own it, and the
    // frequency of the measurement was found wherever it was asked for.
    void checkLog()
    {
        QVERIFY2(m_threadWarnings->count() == 0,
                 qPrintable(m_threadWarnings->lines().mid(0, 5).join(QLatin1Char('\n'))));
        QVERIFY2(m_noFrequency->count() == 0,
                 qPrintable(m_noFrequency->lines().mid(0, 5).join(QLatin1Char('\n'))));
    }
};

// The first start: measure, save, print, export, quit.
class MeasureRun : public RoundTrip
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!GuiTest::programPluginFile(QStringLiteral("corvane2")).isEmpty(),
                 "the corvane2 plugin is not built");
        m_peer = std::make_unique<DevicePeer>(twoSiteScenario(), 300);
        QVERIFY(m_peer->start());
        m_pd = CalibratorPeer::addDevice(m_peer->address(), QStringLiteral("PD"));
        QVERIFY(m_pd.managed);
        m_hv = GuiTest::addFakeDevice(QStringLiteral("fakehv"), QStringLiteral("HV One"),
                                      QStringLiteral("RT-HV-1"));
        QVERIFY(m_hv.managed);
        m_hv.control->setWidgetKinds({FakePlugins::controlPanelKind});
        m_hv.control->setReportsReady(true);
        GuiTest::CableSpec cableSpec;
        cableSpec.number = QStringLiteral("RT-1");
        cableSpec.sectionLengths = {CableLength, CableLength, CableLength};
        Cable* cable = GuiTest::buildCable(cableSpec);
        QVERIFY(cable);
        cable->setCableType(3);
        QVERIFY(cable->save());
        GuiTest::TaskSpec spec;
        spec.cableId = cable->id();
        spec.devices = {m_pd.uuid, m_hv.uuid};
        m_task = GuiTest::buildTask(spec);
        QVERIFY(m_task);
        m_task->setTester(QStringLiteral("Rita Field"));
        // Measured at station A, as the task screen has the operator say.
        QVERIFY(cable->stationA());
        m_task->setStationId(cable->stationA()->id());
        QVERIFY(m_task->save());
        QVERIFY(GuiTest::buildMeasurement(m_task, calibration()).saved);
        GuiTest::MeasurementSpec check;
        check.semantic = 10;
        check.operationMode = 10;
        check.device = m_pd.uuid;
        check.phase = 1000;
        check.cableLength = CableLength;
        check.velocity = Velocity;
        check.charge = {{0.0, {1e-12f, 2e-12f, 1e-12f}}};
        const GuiTest::BuiltMeasurement built = GuiTest::buildMeasurement(m_task, check);
        QVERIFY(built.saved);
        // The level as the sensitivity check screen stores it with its check.
        ParameterHelper::addSensitivityLevel(built.measurement, CheckedLevel);
        QSignalSpy checkSaved(built.measurement, &Measurement::saved);
        QVERIFY(built.measurement->save());
        QVERIFY(checkSaved.count() > 0 || checkSaved.wait(Timeout));
        openWindow();
    }

    void cleanupTestCase() { m_peer.reset(); }

    void aMeasurementIsRecordedAndSaved()
    {
        m_window->changeForm(4);
        QPointer<Measuring> screen = qobject_cast<Measuring*>(m_window->currentScreen());
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(screen->viewModel()->isStartable(), Timeout);
        auto button = [&](const char* name) {
            return screen->controlWidget()->findChild<QAbstractButton*>(QLatin1String(name));
        };
        QTest::mouseClick(button("measurementButton"), Qt::LeftButton);
        // A 50 Hz sine test: the PD device models the test voltage and finds its frequency.
        GuiTest::setHvOperationMode(m_hv, 6);
        MeasurementManager* manager = CoreContext::instance()->measurementManager();
        QTRY_COMPARE_WITH_TIMEOUT(manager->operationMode(), 6, Timeout);
        QAbstractButton* start = button("startButton");
        QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), Timeout);
        const int before = *m_pd.records;
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(manager->state().isRunning(), Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(*m_pd.records - before >= 60, Timeout);
        // The tile shows the test voltage's frequency while the run goes on.
        MeasuredValueDisplay* frequency = nullptr;
        for (MeasuredValueDisplay* display : m_window->findChildren<MeasuredValueDisplay*>()) {
            if (display->name() == QStringLiteral("Frequency") && display->isVisible())
                frequency = display;
        }
        QVERIFY(frequency);
        QTRY_VERIFY2_WITH_TIMEOUT(std::abs(frequency->valueText().toDouble() - 50.0) < 2.0,
                                  qPrintable(frequency->valueText()), Timeout);
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!manager->state().isRunning(), Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(screen->viewModel()->hasUnsavedMeasurement(), Timeout);
        QAbstractButton* save = button("saveMeasurementButton");
        QTRY_VERIFY_WITH_TIMEOUT(save->isVisible() && save->isEnabled(), Timeout);
        QSignalSpy saved(controller(), &TaskController::currentMeasurementSaved);
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(saved.count() > 0 || saved.wait(Timeout));
        QCOMPARE(saved.first().first().toInt(), MeasurementKind);
    }

    void theReportShowsTheSitesAndIsPrinted()
    {
        leaveScreen();
        Reporting* screen = reportingScreen();
        QVERIFY(screen);
        Shown shown = readScreen(screen);
        QVERIFY2(shown.problems.isEmpty(), qPrintable(shown.problems.join(QLatin1Char('\n'))));
        // What a user would see: events at both sites, a pattern, the test's frequency and the
        // level of the saved check.
        QVERIFY2(shown.events.size() >= 10, qPrintable(shown.events.join(QLatin1Char('\n'))));
        for (double site : Sites) {
            const QList<int> at = positions(shown);
            QVERIFY2(std::any_of(at.begin(), at.end(),
                                 [site](int position) { return std::abs(position - site) < 40; }),
                     qPrintable(QStringLiteral("no event near %1 m").arg(site)));
        }
        for (const QString& event : qAsConst(shown.events)) {
            const double picocoulombs = std::abs(event.split(QLatin1Char(' ')).value(2).toDouble());
            QVERIFY2(picocoulombs > 10.0 && picocoulombs < 10000.0, qPrintable(event));
        }
        QVERIFY(!shown.prpd.isEmpty());
        QVERIFY2(iecRow(shown, QStringLiteral("Frequency")).contains(QStringLiteral("50")),
                 qPrintable(shown.iec.join(QLatin1Char('\n'))));
        QVERIFY2(iecRow(shown, QStringLiteral("Sensitivity level")).contains(QStringLiteral("20")),
                 qPrintable(shown.iec.join(QLatin1Char('\n'))));
        shown.reportSites = print(screen, m_task);
        // The report names both sites where the screen maps them.
        for (double site : Sites) {
            const bool named = std::any_of(
                shown.reportSites.begin(), shown.reportSites.end(), [site](const QString& text) {
                    const QRegularExpressionMatch at =
                        QRegularExpression(QStringLiteral(": (\\d+)")).match(text);
                    return at.hasMatch() && std::abs(at.captured(1).toDouble() - site) < 40;
                });
            QVERIFY2(named, qPrintable(shown.reportSites.join(QLatin1Char('\n'))));
        }
        shown.storedEvents = storedEventsOf(m_task);
        QVERIFY(shown.storedEvents.size() >= shown.events.size());
        for (const QString& event : qAsConst(shown.storedEvents))
            QVERIFY2(event.split(QLatin1Char(' ')).value(1).toDouble() > 1000.0, qPrintable(event));
        writeShown(currentRun, shown);
    }

    // Unloaded and loaded again in the same session, the task shows the same.
    void aLoadInTheSameSessionShowsTheSame()
    {
        leaveScreen();
        const QUuid cableId = m_task->cableId();
        controller()->unloadTask();
        QTRY_VERIFY_WITH_TIMEOUT(!m_task->isLoaded(), Timeout);
        QString why;
        Task* task = loadFromTheCableSummary(cableId, &why);
        QVERIFY2(task, qPrintable(why));
        QCOMPARE(task, m_task);
        Reporting* screen = qobject_cast<Reporting*>(m_window->currentScreen());
        if (!screen)
            screen = reportingScreen();
        QVERIFY(screen);
        Shown shown = readScreen(screen);
        QVERIFY2(shown.problems.isEmpty(), qPrintable(shown.problems.join(QLatin1Char('\n'))));
        shown.reportSites = print(screen, task);
        shown.storedEvents = storedEventsOf(task);
        compareWithMeasured(shown);
    }

    // Exported in the session that measured it: each measurement once, and the task keeps
    // them.
    void theTaskIsExported()
    {
        QList<Measurement*> saved;
        for (Measurement* measurement : m_task->measurementList()) {
            if (measurement->isSaved())
                saved << measurement;
        }
        const int held = saved.size();
        QCOMPARE(held, 3);
        DataExportWizard wizard;
        wizard.selectCable(m_task->cableId());
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        auto* view = named<TableView>(wizard.configurationPage(), "taskSelectionView");
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->model()->rowCount() == 1, Timeout);
        const QModelIndex check = view->model()->index(0, 0);
        if (Qt::CheckState(check.data(Qt::CheckStateRole).toInt()) != Qt::Checked)
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(check).center());
        QTRY_COMPARE(Qt::CheckState(check.data(Qt::CheckStateRole).toInt()), Qt::Checked);
        const QString folder = exportFolder(sharedFolder);
        QVERIFY(QDir().mkpath(folder));
        {
            FileDialogAnswer answer(folder, QStringLiteral("x"), 20000);
            QTest::mouseClick(wizard.configurationPage()->findChild<PushButton*>(
                                  QStringLiteral("selectDataPathButton")),
                              Qt::LeftButton);
            QVERIFY(answer.answered());
        }
        QVERIFY(ExchangeTest::clickWhenEnabled(wizard.button(QWizard::NextButton)));
        auto* text = named<QPlainTextEdit>(wizard.conclusionPage(), "plainTextEdit");
        QTRY_VERIFY_WITH_TIMEOUT(text->toPlainText().endsWith(QStringLiteral("Finished")), Timeout);
        QVERIFY(ExchangeTest::clickWhenEnabled(wizard.button(QWizard::FinishButton)));

        QFile keld(folder + QStringLiteral("/data.keld"));
        QVERIFY(keld.open(QIODevice::ReadOnly));
        const QJsonArray tasks = QJsonDocument::fromJson(keld.readAll())
                                     .object()
                                     .value(QStringLiteral("tasks"))
                                     .toArray();
        QCOMPARE(tasks.size(), 1);
        QStringList exported;
        for (const QJsonValue& measurement :
             tasks.first().toObject().value(QStringLiteral("measurements")).toArray())
            exported << measurement.toObject().value(QStringLiteral("path")).toString();
        QStringList heldPaths;
        for (const Measurement* measurement : qAsConst(saved))
            heldPaths << QFileInfo(measurement->path()).fileName();
        exported.sort();
        heldPaths.sort();
        QCOMPARE(exported.size(), held);
        QCOMPARE(exported.size(), QSet<QString>(exported.begin(), exported.end()).size());
        for (const QString& path : exported)
            QVERIFY2(heldPaths.contains(QFileInfo(path).fileName()), qPrintable(path));
        for (Measurement* measurement : qAsConst(saved))
            QVERIFY(m_task->measurementList().contains(measurement));
    }

    void quitting()
    {
        checkLog();
        quit();
    }

private:
    GuiTest::MeasurementSpec calibration() const
    {
        GuiTest::MeasurementSpec spec;
        spec.semantic = 2;
        spec.device = m_pd.uuid;
        spec.phase = 1000;
        spec.cableLength = CableLength;
        spec.velocity = Velocity;
        spec.charge = {{0.0, {1e-12f, 2e-12f, 1e-12f}}};
        spec.chargeCalibrationFactor =
            CalibratorPeer::NominalCharge / CalibratorPeer::encodedCharge();
        // The peer's pulses, a fifth of the PD input's full scale, stand for 100 pC.
        spec.pdCalibrationFactor = 5e-10;
        return spec;
    }

    std::unique_ptr<DevicePeer> m_peer;
    CalibratorPeer::PeerDevice m_pd;
    GuiTest::FakeDevice m_hv;
    Task* m_task = nullptr;
};

// The second start, on the same data folder: load, compare, print again, compare.
class ReloadRun : public RoundTrip
{
    Q_OBJECT

private slots:
    void initTestCase() { openWindow(); }

    void theLoadedTaskShowsWhatWasMeasured()
    {
        const QList<Cable*> cables = CoreContext::instance()->cableManager()->cables();
        QCOMPARE(cables.size(), 1);
        QString why;
        Task* task = loadFromTheCableSummary(cables.first()->id(), &why);
        QVERIFY2(task, qPrintable(why));
        Reporting* screen = qobject_cast<Reporting*>(m_window->currentScreen());
        if (!screen)
            screen = reportingScreen();
        QVERIFY(screen);
        Shown shown = readScreen(screen);
        QVERIFY2(shown.problems.isEmpty(), qPrintable(shown.problems.join(QLatin1Char('\n'))));
        shown.reportSites = print(screen, task);
        shown.storedEvents = storedEventsOf(task);
        compareWithMeasured(shown);
        checkLog();
    }

    void quitting() { quit(); }
};

// A start on a fresh data folder: import the export, load, compare, print, compare.
class ImportRun : public RoundTrip
{
    Q_OBJECT

private slots:
    void initTestCase() { openWindow(); }

    void theImportedTaskShowsWhatWasMeasured()
    {
        {
            DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
            QVERIFY(ExchangeTest::openWithSource(wizard, exportFolder(sharedFolder), true));
            // Next through the pages, taking what they offer, until the wizard can finish.
            for (int step = 0; step < 10 && !wizardButton(&wizard, QWizard::FinishButton); ++step) {
                QAbstractButton* next = ExchangeTest::nextButton(wizard);
                QVERIFY(ExchangeTest::clickWhenEnabled(next, Timeout));
            }
            QAbstractButton* finish = ExchangeTest::wizardButton(&wizard, QWizard::FinishButton);
            QVERIFY(ExchangeTest::clickWhenEnabled(finish, 3 * Timeout));
        }
        const QList<Cable*> cables = CoreContext::instance()->cableManager()->cables();
        QCOMPARE(cables.size(), 1);
        QString why;
        Task* task = loadFromTheCableSummary(cables.first()->id(), &why);
        QVERIFY2(task, qPrintable(why));
        QCOMPARE(task->measurementList().size(), 3);
        Reporting* screen = qobject_cast<Reporting*>(m_window->currentScreen());
        if (!screen)
            screen = reportingScreen();
        QVERIFY(screen);
        Shown shown = readScreen(screen);
        QVERIFY2(shown.problems.isEmpty(), qPrintable(shown.problems.join(QLatin1Char('\n'))));
        shown.reportSites = print(screen, task);
        shown.storedEvents = storedEventsOf(task);
        compareWithMeasured(shown);
        checkLog();
    }

    void quitting() { quit(); }

private:
    static QAbstractButton* wizardButton(QWizard* wizard, QWizard::WizardButton which)
    {
        return ExchangeTest::wizardButton(wizard, which);
    }
};

// The run's own arguments out of the command line; the rest goes to the test library.
QStringList takeRunArguments(int& argc, char* argv[])
{
    QStringList taken;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if ((argument == "--run" || argument == "--folder") && i + 1 < argc) {
            taken << QString::fromLocal8Bit(argument) << QString::fromLocal8Bit(argv[i + 1]);
            ++i;
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return taken;
}

// Starts this program for each run in turn, as an operator starts the program again; the
// runs' output is this test's output.
int driveRuns(const char* program, int argc, char* argv[])
{
    QTemporaryDir shared;
    if (!shared.isValid())
        return 1;
    QStringList passOn;
    for (int i = 1; i < argc; ++i)
        passOn << QString::fromLocal8Bit(argv[i]);
    for (const QString& run :
         {QStringLiteral("measure"), QStringLiteral("reload"), QStringLiteral("import")}) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(
            QString::fromLocal8Bit(program),
            QStringList{QStringLiteral("--run"), run, QStringLiteral("--folder"), shared.path()} +
                passOn);
        if (!process.waitForStarted(30000))
            return 1;
        if (!process.waitForFinished(400000)) {
            process.kill();
            process.waitForFinished(10000);
            qWarning("the %s run did not end in time", qPrintable(run));
            return 1;
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            qWarning("the %s run failed", qPrintable(run));
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    setUpProgramIdentity();
    const QStringList arguments = takeRunArguments(argc, argv);
    if (arguments.isEmpty())
        return driveRuns(argv[0], argc, argv);
    currentRun = arguments.value(arguments.indexOf(QStringLiteral("--run")) + 1);
    sharedFolder = arguments.value(arguments.indexOf(QStringLiteral("--folder")) + 1);
    GuiTest::Environment environment(argc, argv, {}, runFolder(sharedFolder, currentRun));
    QApplication app(environment.argc(), environment.argv());
    if (!environment.start({GuiTest::programPluginFile(QStringLiteral("corvane2")),
                            GuiTest::fakePluginFile(QStringLiteral("fakehv"))},
                           {GuiTest::exchangePluginFile(QStringLiteral("keldataexchange"))}))
        return 1;
    // The report engine program of the build.
    GlobalConfiguration::instance()->setNcReportPath(QStringLiteral(CORVANE_BUILD_DIR));
    int result = 0;
    {
        std::unique_ptr<QObject> test;
        if (currentRun == QLatin1String("measure"))
            test = std::make_unique<MeasureRun>();
        else if (currentRun == QLatin1String("reload"))
            test = std::make_unique<ReloadRun>();
        else
            test = std::make_unique<ImportRun>();
        result = QTest::qExec(test.get(), argc, argv);
    }
    return environment.stop() ? result : 1;
}

#include "tst_savedmeasurementroundtrip.moc"
