// An oscillating-wave folder written like the tests' fixtures (a start mask with the cable's
// length and nominal voltage but no segment lines, a calibration and a measurement), imported
// through the program's wizard with the built plugin: the cable page shows the start mask's
// voltage, the stored cable has the start mask's length with a plan and the voltage's peak in
// volts, its task is listed under Measurement Tasks, also after the data are read again from the
// database, and the plugin answers every measurement once.

#include "exchangewizardfixture.h"
#include "ondixwriter.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "core/backgroundworker.h"
#include "devices/taskcontroller.h"
#include "ui/cables/cabledetailswidget.h"
#include "ui/exchange/dataimportconclusionpage.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/tableview.h"

#include <QTableWidget>
#include <QTextEdit>

#include <cmath>

using namespace ExchangeTest;

namespace {

constexpr int LoadMs = 60000;

bool nextTo(DataImportWizard& wizard, int page)
{
    return clickWhenEnabled(nextButton(wizard)) &&
           QTest::qWaitFor(
               [&wizard, page] {
                   return wizard.currentId() == page && !wizard.cablePage()->isFilling() &&
                          !wizard.taskPage()->isFilling();
               },
               20000);
}

QStringList conclusionLines(const DataImportWizard& wizard)
{
    return named<QTextEdit>(wizard.conclusionPage(), "conclusionText")
        ->toPlainText()
        .split(QLatin1Char('\n'));
}

// The rows of the cable's Measurement Tasks tab that show the task.
int listedRows(Cable* cable, const QUuid& taskId)
{
    CableDetailsWidget widget;
    CableDetailViewModel model;
    model.setCable(cable, false);
    widget.setViewModel(&model);
    widget.resize(1073, 578);
    widget.show();
    widget.switchToTaskTab();
    auto* table = widget.findChild<TableView*>(QStringLiteral("taskTableView"));
    if (!table)
        return -1;
    const auto rows = [table, &taskId] {
        int found = 0;
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            if (table->model()->index(row, 2).data(Qt::UserRole + 1).toUuid() == taskId)
                ++found;
        }
        return found;
    };
    // The table fills as the task list reports; a task that is not listed never shows.
    if (!QTest::qWaitFor([&rows] { return rows() > 0; }, 5000))
        return 0;
    return rows();
}

} // namespace

class TestOndixImportProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fixtureFolderGivesAWholeCableAndAListedTask();

private:
    QTemporaryDir m_dir;
};

void TestOndixImportProgram::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY2(!GuiTest::exchangePluginFile(QStringLiteral("ondiximporter")).isEmpty(),
             "the oscillating-wave plugin is not built");
    QVERIFY(m_dir.isValid());
    using namespace OndixTest;
    QJsonArray lines = startMaskLines();
    lines << "PlaceCity=Lindau"
          << "NominalVoltage=10"
          << "Inspector=Olga Field";
    const QJsonObject scenario{
        {"startMask", QJsonObject{{"lines", lines}}},
        {"calibrations",
         QJsonArray{QJsonObject{{"phase", "L1"},
                                {"number", "1000"},
                                {"header", QJsonArray{"Date: 05/03/2019", "Time: 10:20:30"}},
                                {"interval", "1e-9"},
                                {"body", binaryBody({1, 2, 3})}}}},
        {"measurements",
         QJsonArray{measurementWith("L1", "12kV5", "2019-05-13-10'22'33", crossingTable())}}};
    QString errors;
    QVERIFY2(writeScenario(scenario, m_dir.path(), &errors), qPrintable(errors));
    // The fixture's figures: 1000 m in one piece per phase of the three single-core cable, and
    // the peak in volts of 10 kV rms.
    const QJsonObject startMask = readExpected(m_dir.path()).value("startMask").toObject();
    QCOMPARE(startMask.value("cable").toObject().value("length").toInt(), 1000);
    QCOMPARE(startMask.value("cable").toObject().value("operationVoltage").toDouble(),
             14142.135623730952);
    QCOMPARE(startMask.value("segments").toObject().keys(), (QStringList{"0", "1", "2"}));
}

void TestOndixImportProgram::fixtureFolderGivesAWholeCableAndAListedTask()
{
    CableManager* cables = CoreContext::instance()->cableManager();
    TaskManager* tasks = CoreContext::instance()->taskManager();
    DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    QApplication::setActiveWindow(&wizard);
    QVERIFY(QTest::qWaitForWindowActive(&wizard));

    auto* table = named<QTableWidget>(wizard.configurationPage(), "formatTableWidget");
    int row = -1;
    for (int candidate = 0; candidate < table->rowCount(); ++candidate) {
        if (table->item(candidate, 0)->data(Qt::DisplayRole).toUuid() !=
            GlobalConfiguration::defaultExchangeFormatUuid())
            row = candidate;
    }
    QVERIFY(row >= 0);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(row, 2)).center());
    QWidget* panel = nullptr;
    QTRY_VERIFY((panel = wizard.configurationPage()->findChild<QWidget*>(
                     QStringLiteral("OndixConfigurationWidget"))) != nullptr);
    auto* folder = panel->findChild<LineEdit*>(QStringLiteral("lineEdit"));
    QVERIFY(folder);
    folder->setFocus();
    folder->selectAll();
    QTest::keyClicks(folder, OndixTest::testFolder(m_dir.path()));
    QTest::keyClick(folder, Qt::Key_Tab);
    QTRY_COMPARE(wizard.importer()->session()->sourceDirectory(),
                 QDir(OndixTest::testFolder(m_dir.path())).absolutePath());

    // Every answer of the plugin to a measurement request.
    QHash<int, int> answers;
    DataImportSession* session = wizard.importer()->session();
    connect(session, &DataImportSession::measurementDataRequestFinished, this,
            [&answers](int id, int) { ++answers[id]; });
    connect(session, &DataImportSession::measurementDataRequestFailed, this,
            [&answers](int id, int) { ++answers[id]; });

    QVERIFY(nextTo(wizard, DataImportWizard::CablePageId));
    const QList<CableInfoWidget*> cableItems = wizard.cablePage()->findChildren<CableInfoWidget*>();
    QCOMPARE(cableItems.size(), 1);
    QCOMPARE(named<LineEdit>(cableItems.first(), "cableNumberLineEdit")->text(),
             QStringLiteral("K1"));
    // The start mask's 10 kV as the operator reads them: U0 in kV rms.
    QCOMPARE(named<LineEdit>(cableItems.first(), "operationVoltageLineEdit")->text(),
             QStringLiteral("10.00"));
    QTRY_VERIFY(wizard.cablePage()->isComplete());
    QVERIFY(nextTo(wizard, DataImportWizard::TaskPageId));
    QTRY_VERIFY(wizard.taskPage()->isComplete());
    QCOMPARE(wizard.taskPage()->tasksToImport().size(), 1);
    QVERIFY(nextTo(wizard, DataImportWizard::ReportPageId));
    QVERIFY(nextTo(wizard, DataImportWizard::ConclusionPageId));
    QVERIFY2(QTest::qWaitFor(
                 [&wizard] {
                     return conclusionLines(wizard).last() == QStringLiteral("Import Finished!");
                 },
                 LoadMs),
             qPrintable(conclusionLines(wizard).join('|')));
    QVERIFY(clickWhenEnabled(wizard.button(QWizard::FinishButton), 20000));
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    QVERIFY(CoreContext::instance()->backgroundWorker()->waitForIdle(20000));

    // The calibration and the measurement, each answered once by the plugin.
    QCOMPARE(answers.size(), 2);
    for (auto it = answers.cbegin(); it != answers.cend(); ++it)
        QVERIFY2(
            it.value() == 1,
            qPrintable(
                QStringLiteral("measurement %1 answered %2 times").arg(it.key()).arg(it.value())));

    QCOMPARE(wizard.importedTaskIds().size(), 1);
    const QUuid taskId = *wizard.importedTaskIds().begin();
    Task* task = tasks->task(taskId);
    QVERIFY(task);
    const QUuid cableId = task->cableId();
    Cable* cable = cables->cable(cableId);
    QVERIFY(cable);
    QCOMPARE(cable->cableNumber(), QStringLiteral("K1"));
    QCOMPARE(cable->phaseLength(Cable::AllPhases), 1000.0);
    for (int phase = 0; phase < 3; ++phase)
        QCOMPARE(cable->phaseLength(phase), 1000.0);
    QVERIFY(!cable->allSegments().isEmpty());
    QVERIFY(qAbs(cable->operationVoltage() - 14142.135623730952) < 1e-6);
    QVERIFY(cable->isValid());
    QCOMPARE(listedRows(cable, taskId), 1);

    // Read again from the database, as a restart reads it.
    QVERIFY(CoreContext::instance()->reloadDb());
    cables->reload();
    tasks->reload();
    QVERIFY(CoreContext::instance()->backgroundWorker()->waitForIdle(20000));
    QTRY_VERIFY(tasks->task(taskId) != nullptr);
    cable = cables->cable(cableId);
    QVERIFY(cable);
    QCOMPARE(cable->phaseLength(Cable::AllPhases), 1000.0);
    QVERIFY(qAbs(cable->operationVoltage() - 14142.135623730952) < 1e-6);
    QCOMPARE(listedRows(cable, taskId), 1);
}

int main(int argc, char* argv[])
{
    // The cable screens hold a Quick view, which draws without a GPU in software.
    qputenv("QT_QUICK_BACKEND", "software");
    setUpProgramIdentity();
    GuiTest::Environment environment(argc, argv);
    QApplication app(environment.argc(), environment.argv());
    if (!environment.start({GuiTest::fakePluginFile(QStringLiteral("fakepd")),
                            GuiTest::fakePluginFile(QStringLiteral("fakehv"))},
                           {GuiTest::exchangePluginFile(QStringLiteral("keldataexchange")),
                            GuiTest::exchangePluginFile(QStringLiteral("ondiximporter"))}))
        return 1;
    int result = 0;
    {
        TestOndixImportProgram test;
        result = QTest::qExec(&test, argc, argv);
    }
    return environment.stop() ? result : 1;
}
#include "tst_ondiximportprogram.moc"
