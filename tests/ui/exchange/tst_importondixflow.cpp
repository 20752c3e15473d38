// The import wizard end to end with the oscillating-wave plugin: a folder written by the
// independent fixture writer (a calibration, a measurement with its table and one whose table is
// missing) is chosen in the format's own panel, its cable and task are taken through the pages
// (the task's tester typed, as the source has none), the conclusion page reports the broken
// measurement and still lets the operator finish, and the stored task holds the samples that
// the writer says a correct reader yields. A Cancel while the data load leaves nothing behind, and
// the same folder imports again.

#include "../../plugins/dataExchange/ondiximporter/ondixwriter.h"
#include "exchangewizardfixture.h"
#include "logcapture.h"

#include "cables/cablemanager.h"
#include "core/backgroundworker.h"
#include "devices/measurement.h"
#include "devices/taskcontroller.h"
#include "ui/exchange/cableinfowidget.h"
#include "ui/exchange/dataimportcablepage.h"
#include "ui/exchange/dataimportconclusionpage.h"
#include "ui/exchange/dataimporttaskpage.h"
#include "ui/exchange/taskinfowidget.h"
#include "ui/kit/lineedit.h"

#include <QDirIterator>
#include <QLabel>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>

using namespace ExchangeTest;

namespace {

constexpr int FinishMs = 20000;
constexpr int LoadMs = 60000;

QStringList conclusionLines(const DataImportWizard& wizard)
{
    return named<QTextEdit>(wizard.conclusionPage(), "conclusionText")
        ->toPlainText()
        .split(QLatin1Char('\n'));
}

bool nextTo(DataImportWizard& wizard, int page)
{
    return clickWhenEnabled(nextButton(wizard)) &&
           QTest::qWaitFor(
               [&wizard, page] {
                   // The pages fill in slices: a loaded machine leaves some to the passes after
                   // the one that shows the page.
                   return wizard.currentId() == page && !wizard.cablePage()->isFilling() &&
                          !wizard.taskPage()->isFilling();
               },
               20000);
}

// Every folder below the path, relative to it, sorted.
QStringList foldersOf(const QString& path)
{
    QStringList folders;
    QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << QDir(path).relativeFilePath(it.next());
    folders.sort();
    return folders;
}

// Removes the imported task and its cable (with its stations, as the cable screens do), so that
// the next test finds the source's cable new again.
void removeImported(Task* task)
{
    const QUuid cableId = task->cableId();
    QVERIFY(CoreContext::instance()->taskManager()->removeTask(task->entityId()));
    QVERIFY(CoreContext::instance()->backgroundWorker()->waitForIdle(20000));
    QVERIFY(CoreContext::instance()->taskController()->removeCable(cableId));
    QVERIFY(!CoreContext::instance()->cableManager()->cable(cableId));
}

QByteArray bytesOf(const QVector<float>& samples)
{
    QByteArray bytes;
    for (float value : samples)
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    return bytes;
}

} // namespace

class TestImportOndixFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cancelWhileLoadingLeavesNothingBehind();
    void writerFolderIsImportedThroughTheWizard();
    void silentCalibrationStillEndsTheImport();

private:
    // Chooses the writer's folder in the format's panel, completes its cable and its task and
    // goes on to the report page.
    void walkToReportPage(DataImportWizard& wizard, const QString& source);

    QTemporaryDir m_dir;
    QJsonObject m_expected;
};

void TestImportOndixFlow::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY2(!GuiTest::exchangePluginFile(QStringLiteral("ondiximporter")).isEmpty(),
             "the oscillating-wave plugin is not built");
    QVERIFY(m_dir.isValid());
    using namespace OndixTest;
    const QJsonObject scenario{
        {"startMask", QJsonObject{{"lines", startMaskLines()}}},
        {"calibrations",
         QJsonArray{QJsonObject{{"phase", "L1"},
                                {"number", "1000"},
                                {"header", QJsonArray{"Date: 05/03/2019", "Time: 10:20:30"}},
                                {"interval", "1e-9"},
                                {"body", binaryBody({1, 2, 3})}}}},
        // The second measurement lacks its table: it cannot be loaded.
        {"measurements",
         QJsonArray{measurementWith("L1", "12kV5", "2019-05-13-10'22'33", crossingTable()),
                    measurementWith("L3", "12kV5", "2019-05-13-10'24'33", QJsonValue::Null)}}};
    QString errors;
    QVERIFY2(writeScenario(scenario, m_dir.path(), &errors), qPrintable(errors));
    m_expected = readExpected(m_dir.path());
    QCOMPARE(m_expected.value("measurements").toArray().size(), 3);
}

void TestImportOndixFlow::walkToReportPage(DataImportWizard& wizard, const QString& source)
{
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    QApplication::setActiveWindow(&wizard);
    QVERIFY(QTest::qWaitForWindowActive(&wizard));

    // The oscillating-wave format, chosen in the table; its panel takes a typed folder.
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
    QTest::keyClicks(folder, OndixTest::testFolder(source));
    // Leaving the field applies it (Return would also press the wizard's default button).
    QTest::keyClick(folder, Qt::Key_Tab);
    QTRY_VERIFY(!folder->hasFocus());
    QTRY_COMPARE(wizard.importer()->session()->sourceDirectory(),
                 QDir(OndixTest::testFolder(source)).absolutePath());
    QVERIFY(wizard.configurationPage()->isTaskImportChecked());
    QCOMPARE(wizard.currentId(), int(DataImportWizard::ConfigurationPageId));

    // 1: the cable of the start mask, new.
    QVERIFY2(
        nextTo(wizard, DataImportWizard::CablePageId),
        qPrintable(QStringLiteral("hint \"%1\" complete %2 active %3 source \"%4\"")
                       .arg(named<QLabel>(wizard.configurationPage(), "configHintLabel")->text())
                       .arg(wizard.configurationPage()->isComplete())
                       .arg(wizard.isActiveWindow())
                       .arg(wizard.importer()->session()
                                ? wizard.importer()->session()->sourceDirectory()
                                : QStringLiteral("no session"))));
    const QList<CableInfoWidget*> cableItems = wizard.cablePage()->findChildren<CableInfoWidget*>();
    QCOMPARE(cableItems.size(), 1);
    QCOMPARE(cableItems.first()->importMode(), CableInfoWidget::Imported);
    QCOMPARE(named<LineEdit>(cableItems.first(), "cableNumberLineEdit")->text(),
             QStringLiteral("K1"));

    // The start mask names no city and no voltage: the operator completes them.
    const QList<QPair<const char*, const char*>> fields{{"cityALineEdit", "Northtown"},
                                                        {"cityBLineEdit", "Southtown"},
                                                        {"operationVoltageLineEdit", "12"}};
    for (const auto& field : fields) {
        auto* edit = cableItems.first()->findChild<LineEdit*>(QString::fromLatin1(field.first));
        QVERIFY(edit);
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(field.second));
        QTest::keyClick(edit, Qt::Key_Tab);
    }
    QTRY_VERIFY(wizard.cablePage()->isComplete());

    // 2: its task, which has no tester yet.
    QVERIFY(nextTo(wizard, DataImportWizard::TaskPageId));
    const QList<TaskInfoWidget*> taskItems = wizard.taskPage()->findChildren<TaskInfoWidget*>();
    QVERIFY2(taskItems.size() == 1,
             qPrintable(QStringLiteral("staged %1 rejected %2 text \"%3\" tasks %4")
                            .arg(wizard.importer()->context()->importedTasks.size())
                            .arg(wizard.importer()->context()->taskRejected)
                            .arg(named<QLabel>(wizard.taskPage(), "noTaskText")->text())
                            .arg(wizard.importer()->context()->taskReader->takeTasks().size())));
    auto* tester = named<LineEdit>(taskItems.first(), "testerLineEdit");
    QVERIFY(tester->text().isEmpty());
    QVERIFY(!wizard.taskPage()->isComplete());
    tester->setFocus();
    QTest::keyClicks(tester, QStringLiteral("Olga Field"));
    QTRY_VERIFY(wizard.taskPage()->isComplete());
    QCOMPARE(wizard.taskPage()->tasksToImport().size(), 1);
    QVERIFY(nextTo(wizard, DataImportWizard::ReportPageId));
}

// Cancel while the measurements load: the wizard closes, the database and the data folder are as
// they were, and the same folder then imports to the end.
void TestImportOndixFlow::cancelWhileLoadingLeavesNothingBehind()
{
    CableManager* cables = CoreContext::instance()->cableManager();
    TaskManager* tasks = CoreContext::instance()->taskManager();
    const int cablesBefore = cables->cables().size();
    const int tasksBefore = tasks->tasks().size();
    const QStringList foldersBefore = foldersOf(dataPath());
    {
        DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
        walkToReportPage(wizard, m_dir.path());
        if (QTest::currentTestFailed())
            return;
        // Cancel is clicked as soon as the task's data start to load.
        QAbstractButton* cancel = wizard.button(QWizard::CancelButton);
        int clicks = 0;
        bool cancelEnabled = false;
        connect(wizard.importer(), &DataImporter::taskDataLoadingStarted, cancel, [&] {
            QTimer::singleShot(0, cancel, [&] {
                if (clicks++ > 0)
                    return;
                cancelEnabled = cancel->isEnabled();
                QTest::mouseClick(cancel, Qt::LeftButton);
            });
        });
        QVERIFY(clickWhenEnabled(nextButton(wizard)));
        QTRY_VERIFY_WITH_TIMEOUT(clicks > 0, LoadMs);
        QVERIFY(cancelEnabled);
        QTRY_VERIFY_WITH_TIMEOUT(!wizard.isVisible(), LoadMs);
        QCOMPARE(wizard.result(), int(QDialog::Rejected));
        QVERIFY(wizard.importedTaskIds().isEmpty());
    }
    QVERIFY(CoreContext::instance()->backgroundWorker()->waitForIdle(20000));
    QCOMPARE(cables->cables().size(), cablesBefore);
    QCOMPARE(tasks->tasks().size(), tasksBefore);
    QCOMPARE(foldersOf(dataPath()), foldersBefore);

    // The same folder again: its cable and task are offered as new and load to the end.
    DataImportWizard again(CoreContext::instance()->dataExchangeManager());
    walkToReportPage(again, m_dir.path());
    if (QTest::currentTestFailed())
        return;
    QVERIFY(nextTo(again, DataImportWizard::ConclusionPageId));
    QVERIFY(QTest::qWaitFor(
        [&again] { return conclusionLines(again).last() == QStringLiteral("Import Finished!"); },
        LoadMs));
    const QStringList lines = conclusionLines(again);
    QVERIFY2(lines.contains(QStringLiteral(" - 2 Measurements imported")) &&
                 lines.contains(QStringLiteral("1 Cable imported")),
             qPrintable(lines.join('|')));
    QVERIFY(clickWhenEnabled(again.button(QWizard::CancelButton)));
    QVERIFY(CoreContext::instance()->backgroundWorker()->waitForIdle(20000));
    QCOMPARE(cables->cables().size(), cablesBefore);
    QCOMPARE(tasks->tasks().size(), tasksBefore);
    QCOMPARE(foldersOf(dataPath()), foldersBefore);
}

void TestImportOndixFlow::writerFolderIsImportedThroughTheWizard()
{
    CableManager* cables = CoreContext::instance()->cableManager();
    const int cablesBefore = cables->cables().size();
    DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
    walkToReportPage(wizard, m_dir.path());
    if (QTest::currentTestFailed())
        return;
    QVERIFY(nextTo(wizard, DataImportWizard::ConclusionPageId));
    QVERIFY(QTest::qWaitFor(
        [&wizard] { return conclusionLines(wizard).last() == QStringLiteral("Import Finished!"); },
        LoadMs));
    const QStringList lines = conclusionLines(wizard);
    QVERIFY2(lines.contains(QStringLiteral(" - 1 Calibration measurement imported")),
             qPrintable(lines.join('|')));
    QVERIFY2(lines.count(QStringLiteral("Import of measurement failed.")) == 1,
             qPrintable(lines.join('|')));
    QVERIFY(lines.contains(QStringLiteral(" - 2 Measurements imported")));
    QVERIFY(lines.contains(QStringLiteral("1 Cable imported")));
    // The broken measurement never keeps the operator from finishing.
    QVERIFY(clickWhenEnabled(wizard.button(QWizard::FinishButton), FinishMs));
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    QVERIFY(CoreContext::instance()->backgroundWorker()->waitForIdle(20000));

    QCOMPARE(wizard.importedTaskIds().size(), 1);
    QCOMPARE(cables->cables().size(), cablesBefore + 1);
    Task* task = CoreContext::instance()->taskManager()->task(*wizard.importedTaskIds().begin());
    QVERIFY(task);
    QCOMPARE(task->tester(), QStringLiteral("Olga Field"));
    QVERIFY(cables->cable(task->cableId()));
    QCOMPARE(cables->cable(task->cableId())->cableNumber(), QStringLiteral("K1"));

    // Every channel the writer says a correct reader yields, among the stored ones.
    task->freeMeasurements();
    QSignalSpy loaded(task, &Task::finishedLoadingMeasurements);
    task->loadMeasurements();
    QVERIFY(task->isLoaded() || loaded.wait(20000));
    QStringList stored;
    for (Measurement* measurement : task->sortedMeasurementList()) {
        const GuiTest::StoredMeasurement back = GuiTest::readBack(task, measurement->path());
        for (const QVector<float>& samples : back.samples)
            stored << QString::fromLatin1(bytesOf(samples).toHex());
    }
    QStringList expected;
    for (const QJsonValue& entry : m_expected.value("measurements").toArray()) {
        const QJsonObject load = entry.toObject().value("load").toObject();
        if (!load.value("success").toBool())
            continue;
        for (const QJsonValue& channel : load.value("channels").toObject())
            expected << QString::fromLatin1(OndixTest::samplesOf(channel).toHex());
    }
    QCOMPARE(expected.size(), 4);
    for (const QString& samples : qAsConst(expected))
        QVERIFY2(stored.contains(samples), qPrintable(samples + " not in " + stored.join('|')));
    removeImported(task);
}

// A calibration without PD data: its PD-event view never reports. The importer's bound (shortened
// here) ends the calibration as failed, the log says so in its line, the import reaches its end
// and Finish stores the measurement that did load.
void TestImportOndixFlow::silentCalibrationStillEndsTheImport()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    using namespace OndixTest;
    // PD samples without a pulse: the calibration delivers data, and no PD event is found in it.
    QJsonArray flat;
    for (int i = 0; i < 64; ++i)
        flat.append(128);
    // Without a cable length the calibration has nothing to locate and gives no verdict of its
    // own, so only the bound can end it.
    QJsonArray maskLines;
    for (const QJsonValue& line : startMaskLines()) {
        if (!line.toString().startsWith(QLatin1String("CableLength=")))
            maskLines.append(line);
    }
    const QJsonObject scenario{
        {"startMask", QJsonObject{{"lines", maskLines}}},
        {"calibrations",
         QJsonArray{QJsonObject{{"phase", "L1"},
                                {"number", "1000"},
                                {"header", QJsonArray{"Date: 05/03/2019", "Time: 10:20:30"}},
                                {"interval", "1e-9"},
                                {"body", binaryBody(flat)}}}},
        {"measurements",
         QJsonArray{measurementWith("L1", "12kV5", "2019-05-13-10'22'33", crossingTable())}}};
    QString errors;
    QVERIFY2(writeScenario(scenario, dir.path(), &errors), qPrintable(errors));
    TaskManager* tasks = CoreContext::instance()->taskManager();
    const int tasksBefore = tasks->tasks().size();

    LogCapture log;
    DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
    wizard.importer()->taskStep().calibrationTimeoutMs = 500;
    walkToReportPage(wizard, dir.path());
    if (QTest::currentTestFailed())
        return;
    QVERIFY(nextTo(wizard, DataImportWizard::ConclusionPageId));
    QVERIFY2(QTest::qWaitFor(
                 [&wizard] {
                     return conclusionLines(wizard).last() == QStringLiteral("Import Finished!");
                 },
                 LoadMs),
             qPrintable(conclusionLines(wizard).join('|')));
    const QStringList lines = conclusionLines(wizard);
    QVERIFY2(lines.count(QStringLiteral("Import of calibration measurement failed.")) == 1 &&
                 !lines.contains(QStringLiteral("Import of measurement failed.")) &&
                 !lines.filter(QStringLiteral("Measurement imported")).isEmpty(),
             qPrintable(lines.join('|')));
    // Ended by the bound, not by an earlier verdict of its own.
    QVERIFY2(log.contains(QStringLiteral("Calibration not evaluated in time")),
             qPrintable(log.matching(QStringLiteral("alibration")).join('|')));
    QVERIFY(clickWhenEnabled(wizard.button(QWizard::FinishButton), FinishMs));
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    QVERIFY(CoreContext::instance()->backgroundWorker()->waitForIdle(20000));
    QCOMPARE(tasks->tasks().size(), tasksBefore + 1);
    QCOMPARE(wizard.importedTaskIds().size(), 1);
    Task* task = tasks->task(*wizard.importedTaskIds().begin());
    QVERIFY(task);
    task->freeMeasurements();
    QSignalSpy loaded(task, &Task::finishedLoadingMeasurements);
    task->loadMeasurements();
    QVERIFY(task->isLoaded() || loaded.wait(20000));
    // The measurement that loaded is stored with its samples.
    bool withSamples = false;
    for (Measurement* measurement : task->sortedMeasurementList()) {
        const GuiTest::StoredMeasurement back = GuiTest::readBack(task, measurement->path());
        for (const QVector<float>& samples : back.samples)
            withSamples = withSamples || !samples.isEmpty();
    }
    QVERIFY(withSamples);
    removeImported(task);
}

EXCHANGE_GUI_TEST_MAIN(TestImportOndixFlow)
#include "tst_importondixflow.moc"
