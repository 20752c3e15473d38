// What the reporting screen does with the operator's actions: selected mapping events drive the
// detail plots and the side bar's sensitivity filter values, TDR plots of events become report
// previews, a sensitivity level is saved, and Ctrl+Alt+S saves a picture of the mapping plot
// and the page. The task holds one measurement with located events and PD samples around them.

#include "guifixtures.h"
#include "guitestenvironment.h"
#include "logcapture.h"
#include "readonlyfolder.h"
#include "reportingmeasurements.h"
#include "reportingtestsupport.h"
#include "uitestsupport.h"
#include "workerjobs.h"

#include "cables/cablemanager.h"
#include "core/globalconfiguration.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/parameters/parametersemantic.h"
#include "db/databasemanager.h"
#include "db/overviewentities.h"
#include "db/overviewrepository.h"
#include "devices/measurement.h"
#include "devices/taskcontroller.h"
#include "plots/mappingevent.h"
#include "plots/mappingplotwidget.h"
#include "reports/report.h"
#include "reports/reportmanager.h"
#include "reports/reporttemplate.h"
#include "ui/kit/combobox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/toolbutton.h"
#include "ui/mainwindow.h"
#include "ui/measurement/sensitivitymodewidget.h"
#include "ui/plotscreens/mappingplot.h"
#include "ui/plotscreens/tdrplot.h"
#include "ui/reporting/reporting.h"
#include "ui/reporting/reportingpreviewitemwidget.h"
#include "ui/reporting/reportingprintwidget.h"
#include "ui/reporting/reportingselecteddatasidebar.h"
#include "ui/reporting/sensitivitylevelwidget.h"
#include "ui/reporting/templateeditor/templateeditordialog.h"
#include "ui/reporting/templateeditor/templateeditorwidget.h"
#include "viewmodels/channelplot.h"
#include "viewmodels/plots/mappingplotviewmodel.h"

#include <QApplication>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

namespace {

TaskController* controller()
{
    return CoreContext::instance()->taskController();
}

// The filter settings the measurement was checked with (a configured level and values the
// editors offer, apart from the defaults), as the side bar lists them.
const double CheckedLevel = double(5e-11f);
const QList<QPair<int, QVariant>> CheckedWith = {
    {37, CheckedLevel}, {50, false}, {51, true}, {38, true},  {39, 100e3}, {40, 900e3}, {41, false},
    {42, 100e3},        {43, 2e6},   {44, true}, {45, 100e3}, {46, 4.0},   {47, 5.0}};

// Pixels of the phase colours in the widget, as its curves draw them.
int phaseColoured(const QImage& picture, const QRect& area)
{
    int count = 0;
    for (int phase = 0; phase < 3; ++phase)
        count += countPixels(picture, area, GlobalConfiguration::instance()->phaseColor(phase), 40);
    return count;
}

int phaseColoured(QWidget* widget)
{
    const QImage picture = grabImage(widget);
    return phaseColoured(picture, picture.rect());
}

// The previews show their plot with its phase and position.
bool previewsComplete(QListWidget* list, int count)
{
    if (list->count() != count)
        return false;
    for (int row = 0; row < count; ++row) {
        auto* widget = qobject_cast<ReportingPreviewItemWidget*>(list->itemWidget(list->item(row)));
        if (!widget || widget->titleLabel()->text().isEmpty() ||
            !widget->extraLabel()->text().contains(QLatin1Char('m')) ||
            widget->imageLabel()->pixmap(Qt::ReturnByValue).isNull())
            return false;
    }
    return true;
}

// The side bar's filter editor holds the level the measurement was checked with.
bool showsCheckedLevel(Reporting* screen)
{
    const QList<QPair<int, QVariant>> values = screen->sidebar()->sensitivityFilterValues();
    return !values.isEmpty() && values.first().first == 37 &&
           values.first().second.toDouble() == CheckedLevel;
}

template <typename T> T* child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QLatin1String(name));
}

} // namespace

class TestReportingActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void selectionDrivesThePages();
    void oneEventLoadsItsMeasurement();
    void previewsFollowTheReport();
    void filterWithoutSensitivityChannel();
    void savingSensitivity();
    void saveSensitivityButton();
    void printThroughTheTemplateDialog();
    void csvPrintsToTheChosenFile();
    void addingWhileAPrintHoldsTheReport();
    void shareHandsTheReportOn();
    void screenshot();
    void screenshotThatCannotBeSaved();

private:
    Reporting* open();
    // The ids of the events of the curve measurement, strongest first.
    QList<int> curveEvents() const;
    void select(const QList<int>& ids);
    void pressScreenshotKeys();

    MainWindow* m_window = nullptr;
    QPointer<Reporting> m_screen;
    QPointer<Measurement> m_curves;
    QUuid m_cableId;
};

void TestReportingActions::initTestCase()
{
    qputenv("QT_QUICK_BACKEND", "software");
    GuiTest::CableSpec spec;
    spec.number = QStringLiteral("A-1");
    Cable* cable = GuiTest::buildCable(spec);
    QVERIFY(cable);
    m_cableId = cable->id();
    Task* task = GuiTest::buildTask({cable->id(), {}, true});
    QVERIFY(task);
    m_curves = ReportingMeasurements::addCurves(task);
    QVERIFY(m_curves);
    m_curves->applySensitivityFilterSettings(CheckedWith);
    QVERIFY(ReportFixture::waitForWorker());
    m_window = new MainWindow;
    m_window->resize(1280, 800);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestReportingActions::cleanupTestCase()
{
    delete m_window;
}

void TestReportingActions::cleanup()
{
    if (m_screen) {
        m_window->showMainForm();
        QTRY_VERIFY(!m_screen);
    }
}

Reporting* TestReportingActions::open()
{
    m_window->showReporting();
    m_screen = qobject_cast<Reporting*>(m_window->currentScreen());
    if (!m_screen)
        return nullptr;
    MappingPlot* plot = m_screen->mappingPlot();
    const int phase = ReportingMeasurements::CurvePhase;
    if (!QTest::qWaitFor(
            [&] { return plot->viewModel(phase) && plot->viewModel(phase)->events().size() == 4; },
            30000))
        return nullptr;
    return m_screen;
}

QList<int> TestReportingActions::curveEvents() const
{
    QList<MappingEvent*> events =
        m_screen->mappingPlot()->viewModel(ReportingMeasurements::CurvePhase)->events().toList();
    std::sort(events.begin(), events.end(), [](const MappingEvent* a, const MappingEvent* b) {
        return std::abs(a->charge()) > std::abs(b->charge());
    });
    QList<int> ids;
    for (const MappingEvent* event : events)
        ids << event->id();
    return ids;
}

void TestReportingActions::select(const QList<int>& ids)
{
    m_screen->mappingPlot()->plotWidget()->selectEvents(QSet<int>(ids.begin(), ids.end()));
}

void TestReportingActions::pressScreenshotKeys()
{
    // Ctrl+Alt+S (an offscreen window does not become active for its shortcuts).
    QVERIFY(m_screen->screenshotShortcut()->isEnabled());
    emit m_screen->screenshotShortcut()->activated();
}

void TestReportingActions::selectionDrivesThePages()
{
    Reporting* screen = open();
    QVERIFY(screen);
    const QList<int> ids = curveEvents();
    auto* add = child<PushButton>(screen->sidebar(), "addButton");
    QVERIFY(add);
    select(ids.mid(0, 2));
    QTRY_COMPARE(screen->currentPage(), int(Reporting::PrpdPage));
    QVERIFY(screen->toolButton(Reporting::PrpdPage)->isChecked());
    QVERIFY(!add->isEnabled());
    select({});
    QTRY_VERIFY(add->isEnabled());
}

void TestReportingActions::oneEventLoadsItsMeasurement()
{
    Reporting* screen = open();
    QVERIFY(screen);
    // The side bar starts from the configured defaults, another level than the check's.
    QVERIFY(!showsCheckedLevel(screen));
    QTest::mouseClick(screen->toolButton(Reporting::LocalisationPage), Qt::LeftButton);
    auto* tdr = child<TdrPlot>(screen, "tdrPlotWidget");
    QVERIFY(tdr);
    // Empty before; the event's curve (a thin line in its phase's colour) after.
    QCOMPARE(phaseColoured(tdr), 0);
    select({curveEvents().first()});
    QTRY_VERIFY_WITH_TIMEOUT(phaseColoured(tdr) >= 10, 30000);
    // The measurement's filter values reach the side bar's editor.
    QTRY_VERIFY_WITH_TIMEOUT(showsCheckedLevel(screen), 30000);
    QMap<int, QVariant> shown;
    for (const auto& pair : screen->sidebar()->sensitivityFilterValues())
        shown.insert(pair.first, pair.second);
    for (const auto& pair : CheckedWith) {
        // Reprocessing follows the lock, not the measurement.
        if (pair.first == 50)
            continue;
        QVERIFY2(shown.value(pair.first) == pair.second, qPrintable(QString::number(pair.first)));
    }
}

void TestReportingActions::previewsFollowTheReport()
{
    Reporting* screen = open();
    QVERIFY(screen);
    Report* report = controller()->currentReport();
    QVERIFY(report);
    for (ChannelPlot* plot : report->channelPlots(ChannelPlot::TdrPlot))
        report->removeChannelPlot(plot->entityId());
    QTest::mouseClick(screen->toolButton(Reporting::LocalisationPage), Qt::LeftButton);
    auto* list = child<QListWidget>(screen->sidebar(), "listWidget");
    auto* add = child<PushButton>(screen->sidebar(), "addButton");
    auto* remove = child<PushButton>(screen->sidebar(), "removeButton");
    QVERIFY(list && add && remove);
    QCOMPARE(list->count(), 0);
    const QList<int> ids = curveEvents();

    // Added twice, shown once.
    select({ids.at(0)});
    QTRY_COMPARE(screen->mappingPlot()->currentEvent().event->id(), ids.at(0));
    // The event's measurement loads in the background: a click before it is there adds
    // nothing and blocks nothing, and the operator's next click adds it.
    QTRY_VERIFY_WITH_TIMEOUT((QTest::mouseClick(add, Qt::LeftButton),
                              report->channelPlots(ChannelPlot::TdrPlot).size() == 1),
                             30000);
    QTest::mouseClick(add, Qt::LeftButton);
    QTRY_COMPARE(list->count(), 1);
    QCOMPARE(report->channelPlots(ChannelPlot::TdrPlot).size(), 1);
    select({ids.at(1)});
    QTRY_COMPARE(screen->mappingPlot()->currentEvent().event->id(), ids.at(1));
    QTest::mouseClick(add, Qt::LeftButton);
    QTRY_COMPARE(list->count(), 2);
    QCOMPARE(report->channelPlots(ChannelPlot::TdrPlot).size(), 2);

    // A click on the first preview, once both show their plot, selects its event again.
    QTRY_VERIFY_WITH_TIMEOUT(previewsComplete(list, 2), 30000);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    QTRY_COMPARE(screen->mappingPlot()->currentEvent().event->id(), ids.at(0));

    // A new report, made as the task controller makes one, takes the shown previews along.
    ReportManager* reports = CoreContext::instance()->reportManager();
    Report* renewed = reports->createReport(QUuid());
    QVERIFY(renewed);
    QVERIFY(renewed->addCable(
        CoreContext::instance()->cableManager()->cable(controller()->currentTask()->cableId())));
    QVERIFY(renewed->addTask(controller()->currentTask()));
    emit controller()->reportCreated(renewed->uuid());
    QTRY_COMPARE(renewed->channelPlots(ChannelPlot::TdrPlot).size(), 2);
    QTRY_COMPARE(list->count(), 2);

    // Removed, the events can be added again.
    QTRY_VERIFY_WITH_TIMEOUT(previewsComplete(list, 2), 30000);
    for (int left : {1, 0}) {
        list->setCurrentRow(0);
        QTest::mouseClick(remove, Qt::LeftButton);
        QTRY_COMPARE(list->count(), left);
        QCOMPARE(renewed->channelPlots(ChannelPlot::TdrPlot).size(), left);
    }
    select({ids.at(0)});
    QTRY_COMPARE(screen->mappingPlot()->currentEvent().event->id(), ids.at(0));
    QTest::mouseClick(add, Qt::LeftButton);
    QTRY_COMPARE(list->count(), 1);
    QCOMPARE(renewed->channelPlots(ChannelPlot::TdrPlot).size(), 1);
}

void TestReportingActions::filterWithoutSensitivityChannel()
{
    Reporting* screen = open();
    QVERIFY(screen);
    QTest::mouseClick(screen->toolButton(Reporting::LocalisationPage), Qt::LeftButton);
    select({curveEvents().first()});
    QTRY_VERIFY_WITH_TIMEOUT(showsCheckedLevel(screen), 30000);
    // The operator switches the first band pass off and filters.
    QList<QPair<int, QVariant>> values = screen->sidebar()->sensitivityFilterValues();
    for (auto& pair : values) {
        if (pair.first == 38)
            pair.second = false;
    }
    screen->sidebar()->setSensitivityFilterValues(values);
    LogCapture log;
    // The side bar's "Filter".
    emit screen->sidebar()->doFilter();
    QVERIFY(ReportFixture::waitForWorker());
    // The measurement's parameters are read where they live.
    QVariant bandPass;
    const QSharedPointer<Data> data = m_curves->data();
    QVERIFY(GuiTest::runOnWorker([&] {
        const QList<const Parameter*> found =
            qAsConst(*data).findParameters(3, ParameterSemanticBandPass0Enabled, -1);
        if (!found.isEmpty())
            bandPass = found.first()->value();
    }));
    QCOMPARE(bandPass, QVariant(false));
    QCOMPARE(log.count(QStringLiteral("[Reporting]:")), 1);
    QVERIFY(log.contains(m_curves->uuid().toString()));
    QVERIFY(!log.contains(QStringLiteral("Refresh")));
    m_curves->applySensitivityFilterSettings(CheckedWith);
}

void TestReportingActions::savingSensitivity()
{
    Reporting* screen = open();
    QVERIFY(screen);
    QTest::mouseClick(screen->toolButton(Reporting::LocalisationPage), Qt::LeftButton);
    select({curveEvents().first()});
    QTRY_VERIFY_WITH_TIMEOUT(showsCheckedLevel(screen), 30000);
    // The side bar's "Save Sensitivity" with the event still selected.
    auto saveLevel = [screen] { emit screen->sidebar()->saveSensitivity(); };
    const int phase = ReportingMeasurements::CurvePhase;
    QLineEdit* field = screen->sidebar()->levelWidget()->field(phase);
    QVERIFY(field);

    // With the report the level is saved in it.
    const QUuid reportId = controller()->currentReport()->uuid();
    saveLevel();
    QCOMPARE(field->text(), SensitivityLevelWidget::levelText(CheckedLevel));
    QVERIFY(field->text().contains(QStringLiteral("50")));
    QVERIFY(ReportFixture::waitForWorker());
    Db::IecEntityPtr entity =
        CoreContext::instance()->databaseManager()->overviewRepository()->iecEntity(reportId,
                                                                                    phase);
    QVERIFY(entity);
    QCOMPARE(entity->sensitivityLevel(), CheckedLevel);

    // Without a report only the side bar shows the level.
    field->clear();
    QVERIFY(CoreContext::instance()->reportManager()->removeReport(reportId));
    QVERIFY(!controller()->currentReport());
    saveLevel();
    QCOMPARE(field->text(), SensitivityLevelWidget::levelText(CheckedLevel));
    QVERIFY(!CoreContext::instance()->reportManager()->report(reportId));
}

void TestReportingActions::saveSensitivityButton()
{
    // A task whose measurement is a sensitivity check: its events show on the Sensitivity page,
    // where the side bar offers "Save Sensitivity".
    const QUuid firstTask = controller()->currentTaskUuid();
    Task* task = GuiTest::buildTask({m_cableId, {}, true});
    QVERIFY(task);
    const auto restore = qScopeGuard([this, firstTask] {
        cleanup();
        controller()->setCurrentMeasurementTask(firstTask);
    });
    QPointer<Measurement> check = ReportingMeasurements::addCurves(task, 60000, 10, 0x100);
    QVERIFY(check);
    check->applySensitivityFilterSettings(CheckedWith);
    // The task counts its sensitivity checks once it has analysed a saved one with raw PD data.
    ReportingMeasurements::Spec counted;
    counted.semantic = 10;
    counted.save = true;
    QVERIFY(ReportingMeasurements::add(task, counted));
    QTRY_VERIFY_WITH_TIMEOUT(task->measurementCount(10) > 0, 20000);
    QCOMPARE(controller()->currentTaskUuid(), task->entityId());

    m_window->showReporting();
    m_screen = qobject_cast<Reporting*>(m_window->currentScreen());
    QVERIFY(m_screen);
    Reporting* screen = m_screen;
    ToolButton* page = screen->toolButton(Reporting::SensitivityPage);
    QTRY_VERIFY(page->isVisible());
    QTest::mouseClick(page, Qt::LeftButton);
    QCOMPARE(screen->currentPage(), int(Reporting::SensitivityPage));
    QCOMPARE(screen->sidebar()->currentPage(), int(ReportingSelectedDataSidebar::PageSensitivity));
    MappingPlot* plot = screen->mappingPlot();
    const int phase = ReportingMeasurements::CurvePhase;
    QTRY_VERIFY_WITH_TIMEOUT(plot->viewModel(phase) && !plot->viewModel(phase)->events().isEmpty(),
                             30000);
    select({plot->viewModel(phase)->events().first()->id()});
    QTRY_VERIFY_WITH_TIMEOUT(showsCheckedLevel(screen), 30000);

    auto* save = child<PushButton>(screen->sidebar(), "saveSensitivityButton");
    QVERIFY(save && save->isVisible() && save->isEnabled());
    QCOMPARE(save->text(), QStringLiteral("Save Sensitivity"));
    QLineEdit* field = screen->sidebar()->levelWidget()->field(phase);
    QVERIFY(field && field->isVisible());
    field->clear();
    Report* report = controller()->currentReport();
    QVERIFY(report);
    QTest::mouseClick(save, Qt::LeftButton);
    // The level is shown with its unit and stored in the report's record of the phase.
    QCOMPARE(field->text(), SensitivityLevelWidget::levelText(CheckedLevel));
    QVERIFY(field->text().contains(QStringLiteral("50")));
    QVERIFY(field->text().contains(QStringLiteral("pC")));
    QVERIFY(ReportFixture::waitForWorker());
    Db::IecEntityPtr entity =
        CoreContext::instance()->databaseManager()->overviewRepository()->iecEntity(report->uuid(),
                                                                                    phase);
    QVERIFY(entity);
    QCOMPARE(entity->sensitivityLevel(), CheckedLevel);
}

void TestReportingActions::printThroughTheTemplateDialog()
{
    Reporting* screen = open();
    QVERIFY(screen);
    QSignalSpy printing(controller(), &TaskController::printingReportChanged);
    // Answers the template dialog with the named template and its print button, and notes the
    // title of a file dialog that follows (cancelled).
    QString fileDialogTitle;
    auto answer = [&](const QString& name) {
        auto* poll = new QTimer(screen);
        poll->setInterval(20);
        connect(poll, &QTimer::timeout, [&, name, poll] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<TemplateEditorDialog*>(modal)) {
                ComboBox* box = dialog->editor()->templatesComboBox();
                box->setCurrentIndex(box->findText(name));
                QTest::mouseClick(dialog->printButton(), Qt::LeftButton);
            } else if (auto* files = qobject_cast<FileDialog*>(modal)) {
                fileDialogTitle = files->windowTitle();
                files->reject();
                poll->stop();
            }
        });
        poll->start();
        return poll;
    };

    // CSV: the file is asked for; cancelled, nothing is printed. Printing waits for the worker
    // to finish what opening the screen started.
    QTRY_VERIFY_WITH_TIMEOUT(screen->printWidget()->printButton()->isEnabled(), 30000);
    QTimer* poll = answer(QStringLiteral("CSV Export"));
    QTest::mouseClick(screen->printWidget()->printButton(), Qt::LeftButton);
    poll->stop();
    QCOMPARE(fileDialogTitle, QStringLiteral("Export CSV"));
    QCOMPARE(printing.count(), 0);

    // PDF: printed into the report's own folder, no file asked for.
    fileDialogTitle.clear();
    ReportingTest::MessageBoxWatch boxes;
    QTRY_VERIFY_WITH_TIMEOUT(screen->printWidget()->printButton()->isEnabled(), 30000);
    poll = answer(QStringLiteral("Default Template"));
    QTest::mouseClick(screen->printWidget()->printButton(), Qt::LeftButton);
    poll->stop();
    QTRY_VERIFY_WITH_TIMEOUT(printing.count() > 0, 15000);
    QCOMPARE(printing.first().first().toBool(), true);
    QVERIFY(fileDialogTitle.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!controller()->isPrintingReport(), 120000);
}

void TestReportingActions::csvPrintsToTheChosenFile()
{
    Reporting* screen = open();
    QVERIFY(screen);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const auto seams = installSeams({folder.path()});
    // The CSV template, then a file of the operator's choosing.
    auto* poll = new QTimer(screen);
    poll->setInterval(20);
    connect(poll, &QTimer::timeout, [poll] {
        if (auto* dialog = qobject_cast<TemplateEditorDialog*>(QApplication::activeModalWidget())) {
            poll->stop();
            ComboBox* box = dialog->editor()->templatesComboBox();
            box->setCurrentIndex(box->findText(QStringLiteral("CSV Export")));
            QTest::mouseClick(dialog->printButton(), Qt::LeftButton);
        }
    });
    poll->start();
    ReportingTest::answerNextFileDialog(folder.path(), QStringLiteral("field.csv"));
    QTRY_VERIFY_WITH_TIMEOUT(screen->printWidget()->printButton()->isEnabled(), 30000);
    QTest::mouseClick(screen->printWidget()->printButton(), Qt::LeftButton);
    poll->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!controller()->isPrintingReport(), 120000);
    const QString target = folder.filePath(QStringLiteral("field.csv"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target).size() > 0, 30000);
    QFile written(target);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll().contains("A-1"));
}

void TestReportingActions::addingWhileAPrintHoldsTheReport()
{
    Reporting* screen = open();
    QVERIFY(screen);
    Report* report = controller()->currentReport();
    QVERIFY(report);
    QTest::mouseClick(screen->toolButton(Reporting::LocalisationPage), Qt::LeftButton);
    auto* list = child<QListWidget>(screen->sidebar(), "listWidget");
    auto* add = child<PushButton>(screen->sidebar(), "addButton");
    QVERIFY(list && add);
    // An event not in the report yet, whose measurement has loaded.
    const int event = curveEvents().last();
    select({event});
    auto* tdr = child<TdrPlot>(screen, "tdrPlotWidget");
    QTRY_VERIFY_WITH_TIMEOUT(phaseColoured(tdr) >= 10, 30000);
    QTRY_VERIFY(add->isEnabled());
    const int plots = report->channelPlots(ChannelPlot::TdrPlot).size();
    const int shown = list->count();
    {
        // The print waits behind the held worker and holds the report meanwhile.
        GuiTest::WorkerHold hold(60000);
        QVERIFY(hold.started());
        QScopedPointer<ReportTemplate> reportTemplate(ReportTemplate::createDefaultTemplate());
        controller()->printNewReport(reportTemplate.data());
        QVERIFY(CoreContext::instance()->reportManager()->isReportBusy(report->uuid()));
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(report->channelPlots(ChannelPlot::TdrPlot).size(), plots);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!controller()->isPrintingReport(), 120000);
    QVERIFY(ReportFixture::waitForWorker());
    QCOMPARE(report->channelPlots(ChannelPlot::TdrPlot).size(), plots);
    QCOMPARE(list->count(), shown);
    // The refused click blocked nothing: once the print is done the event is added.
    QTest::mouseClick(add, Qt::LeftButton);
    QTRY_COMPARE(report->channelPlots(ChannelPlot::TdrPlot).size(), plots + 1);
    QTRY_COMPARE(list->count(), shown + 1);
}

void TestReportingActions::shareHandsTheReportOn()
{
    Reporting* screen = open();
    QVERIFY(screen);
    QTRY_VERIFY_WITH_TIMEOUT(!controller()->isPrintingReport() &&
                                 CoreContext::instance()->reportManager()->isReportBusy(
                                     controller()->currentReport()->uuid()) == false,
                             30000);
    QSignalSpy sharing(controller(), &TaskController::sharingReportChanged);
    // The panel's share button (shown only where the cable-database program is installed).
    emit screen->printWidget()->shareClicked();
    QTRY_VERIFY_WITH_TIMEOUT(!sharing.isEmpty(), 15000);
    QCOMPARE(sharing.first().first().toBool(), true);
    // While the report is handed on, Exit waits.
    QVERIFY(!screen->exitButton()->isEnabled() || sharing.count() > 1);
    QTRY_VERIFY_WITH_TIMEOUT(sharing.count() >= 2, 60000);
    QCOMPARE(sharing.last().first().toBool(), false);
    QTRY_VERIFY(screen->exitButton()->isEnabled());
}

void TestReportingActions::screenshot()
{
    Reporting* screen = open();
    QVERIFY(screen);
    QTest::mouseClick(screen->toolButton(Reporting::LocalisationPage), Qt::LeftButton);
    select({curveEvents().first()});
    auto* tdr = child<TdrPlot>(screen, "tdrPlotWidget");
    QTRY_VERIFY_WITH_TIMEOUT(phaseColoured(tdr) >= 10, 30000);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const auto seams = installSeams({folder.path()});
    ReportingTest::answerNextFileDialog(folder.path(), QStringLiteral("stacked"));
    pressScreenshotKeys();
    const QString file = folder.filePath(QStringLiteral("stacked.png"));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(file), 15000);
    QImage picture(file);
    QVERIFY(!picture.isNull());
    QCOMPARE(QImageReader(file).format(), QByteArray("png"));
    const QSize plotSize = screen->mappingPlot()->plotWidget()->size();
    QWidget* page = child<QWidget>(screen, "detailsTabWidget");
    QVERIFY(page);
    // The mapping plot above, the TDR plot directly below it.
    QCOMPARE(picture.height(), plotSize.height() + tdr->height());
    QCOMPARE(picture.width(), std::max(plotSize.width(), tdr->width()));
    // The TDR plot's curves in the lower part, white where neither picture reaches.
    const QRect lower(0, plotSize.height(), picture.width(), picture.height() - plotSize.height());
    QVERIFY(phaseColoured(picture, lower) >= 10);
    QCOMPARE(QColor(picture.pixel(picture.width() - 1, 0)), QColor(Qt::white));
    QCOMPARE(GlobalConfiguration::instance()->pathsValue(QStringLiteral("ReportingImage")),
             QFileInfo(file).absolutePath());
}

void TestReportingActions::screenshotThatCannotBeSaved()
{
    Reporting* screen = open();
    QVERIFY(screen);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const auto seams = installSeams({base.path()});
    const QString stored = base.filePath(QStringLiteral("before"));
    GlobalConfiguration::instance()->setPathsValue(QStringLiteral("ReportingImage"), stored);
    const QString lockedPath = base.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(lockedPath));
    ReadOnlyFolder locked(lockedPath);
    QVERIFY(locked.ok());
    ReportingTest::MessageBoxWatch boxes;
    ReportingTest::answerNextFileDialog(lockedPath, QStringLiteral("picture.png"));
    pressScreenshotKeys();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 15000);
    QVERIFY(boxes.texts.first().contains(QStringLiteral("could not be saved")));
    QVERIFY(!QFileInfo::exists(QDir(lockedPath).filePath(QStringLiteral("picture.png"))));
    QCOMPARE(GlobalConfiguration::instance()->pathsValue(QStringLiteral("ReportingImage")), stored);
}

CORVANE_GUI_TEST_MAIN(TestReportingActions)
#include "tst_reportingactions.moc"
