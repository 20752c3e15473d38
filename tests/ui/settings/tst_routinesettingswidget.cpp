// The test routine page driven through its widgets: the state rules of its buttons, unique
// names, the step table, the default routine kept in step, routine files imported and exported
// through the file dialog, bad imports refused, and saving and deleting in a folder that refuses
// both.

#include "filedialoganswer.h"
#include "guitestenvironment.h"
#include "readonlyfolder.h"
#include "settingstestsupport.h"
#include "uitestsupport.h"

#include "core/globalconfiguration.h"
#include "devices/testroutine.h"
#include "ui/kit/baseform.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/combobox.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/pushbutton.h"
#include "ui/settings/routinesettingseditwidget.h"
#include "ui/settings/routinesettingssequencewidget.h"
#include "ui/settings/routinesettingswidget.h"
#include "ui/settings/testroutineplot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <qwt_plot_barchart.h>

#include <memory>

namespace {

GlobalConfiguration* configuration()
{
    return GlobalConfiguration::instance();
}

QString fixture(const QString& name)
{
    return settingsFixture(name);
}

// Asks TestRoutine for the folder instead of spelling out a path, so the tests clear and inspect
// the same place that saved routines go to.
QDir routineFolder()
{
    return TestRoutine::routineDirectory();
}

// Lists plain files sorted by name, so two snapshots compare equal whatever order the file system
// reports. It shows files that appear or vanish, not changed contents; tests that care about
// contents load the routine again.
QStringList routineFiles()
{
    return routineFolder().entryList(QDir::Files, QDir::Name);
}

// The default routine lives in the configuration as a copy of its own, apart from the routine
// files. Hence a test of saving or deleting has to look at both these keys and routineFiles().
QMap<QString, QVariant> routineKeys()
{
    return configurationKeys(QStringLiteral("TestRoutines/"));
}

// The page's warnings since the test function began.
LogWatch* watch = nullptr;

QStringList warnings()
{
    return watch ? watch->lines() : QStringList();
}

// Puts a routine into the folder without using the page. Tests call it before they construct a
// Page, so the routine is there when the page fills its list.
void saveRoutine(const QString& name, const TestRoutineSteps& steps = {})
{
    QVERIFY(TestRoutine(name, steps).save());
}

// Two steps, each a voltage in multiples of Uo followed by three counts; value(0) of a step is the
// voltage and value(1) to value(3) are the counts. Several tests rely on there being two: one
// added step must give three, and a failed save must leave two.
TestRoutineSteps someSteps()
{
    return {TestRoutineStep(1.0, 5, 3, 2), TestRoutineStep(2.0, 4, 2, 1)};
}

// Shows the page and offers short ways to its widgets. The widgets are looked up by object name on
// each call, so no pointer is kept over a rebuild of the table, and renaming a widget in the page
// breaks the lookup here.
struct Page
{
    Page()
    {
        page.resize(1260, 760);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
    }
    template <typename T> T* widget(const char* name) const { return named<T>(&page, name); }
    ComboBox* combo() const { return widget<ComboBox>("comboBoxTestRoutineEdit"); }
    PushButton* button(const char* name) const { return widget<PushButton>(name); }
    QStringList comboTexts() const
    {
        QStringList texts;
        for (int i = 0; i < combo()->count(); ++i)
            texts << combo()->itemText(i);
        return texts;
    }
    QLineEdit* name() const { return widget<QLineEdit>("name"); }
    RoutineSettingsSequenceWidget* table() const
    {
        return widget<RoutineSettingsSequenceWidget>("sequence");
    }
    void press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Picks the routine in the combo box as the operator would.
    void select(const QString& name)
    {
        // The search is for the exact text and returns the first match, so with two entries of one
        // name the later one cannot be picked this way. An unknown name gives -1 and fails here,
        // as setting that index would clear the selection instead.
        const int index = combo()->findText(name);
        QVERIFY2(index >= 0, qPrintable(name));
        combo()->setCurrentIndex(index);
    }
    RoutineSettingsWidget page;
};

// The enabled state of Add, Remove, Save, Copy, Import and Export, as letters: upper case when
// enabled.
QString buttons(const Page& host)
{
    // The order here fixes the order of the letters. "ArscIe" means that only Add and Import can
    // be used; "ARsCIE" means that all but Save can. Comparing one string checks all six buttons
    // at once and prints the full state when it differs.
    const QList<QPair<QChar, QPushButton*>> all{
        {'a', host.button("pushButtonAdd")},    {'r', host.button("pushButtonRemove")},
        {'s', host.button("pushButtonSave")},   {'c', host.button("pushButtonCopy")},
        {'i', host.button("pushButtonImport")}, {'e', host.button("pushButtonExport")}};
    QString state;
    for (const auto& entry : all)
        state += entry.second->isEnabled() ? entry.first.toUpper() : entry.first;
    return state;
}

} // namespace

// The tests share two things that outlive a page: the routine folder on disk and the default
// routine with its on/off switch in the configuration. init() puts both back before every test and
// data row, so no test depends on what ran earlier.
class TestRoutineSettingsWidget : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QDir folder = routineFolder();
        folder.removeRecursively();
        // The folder itself was removed with its files, so it is created again; the tests copy
        // fixtures straight into it, and QFile::copy() does not create a missing folder.
        QVERIFY(QDir().mkpath(folder.absolutePath()));
        // With an unnamed default no routine is picked when a page opens. Tests that need one open
        // from the start set the default themselves.
        configuration()->setTestRoutine(TestRoutine());
        // The test with the page switched off leaves this at false, and the editing widgets would
        // be hidden and disabled for the tests after it.
        configuration()->setTestRoutinesEnabled(true);
        m_watch.reset();
        m_watch.reset(new LogWatch(QStringLiteral("[RoutineSettingsWidget]:")));
        watch = m_watch.get();
        m_files.reset(new QTemporaryDir);
    }

    void emptyFolderAndAdd()
    {
        Page host;
        QCOMPARE(host.combo()->count(), 0);
        QVERIFY(!host.page.editForm()->isVisible());
        // With an empty folder there is nothing to remove, save, copy or export, so only the two
        // ways of getting a routine are open.
        QCOMPARE(buttons(host), QStringLiteral("ArscIe"));

        host.press(host.button("pushButtonAdd"));
        QCOMPARE(host.comboTexts(), QStringList{QStringLiteral("Testroutine-1")});
        QCOMPARE(host.name()->text(), QStringLiteral("Testroutine-1"));
        QVERIFY(host.page.editForm()->isVisible());
        QCOMPARE(host.page.editForm()->title(), QStringLiteral("Edit test routine"));
        // Added, not written: saving is possible, copying and exporting are not yet.
        QCOMPARE(buttons(host), QStringLiteral("ARScIe"));
        // Add changes only the list and the editor. The folder stays empty until Save, which then
        // swaps the states: Save goes off, Copy and Export come on.
        QVERIFY(routineFiles().isEmpty());
        host.press(host.button("pushButtonSave"));
        QCOMPARE(routineFiles().size(), 1);
        QCOMPARE(buttons(host), QStringLiteral("ARsCIE"));
    }

    void uniqueNames_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("unique");
        QTest::newRow("free") << QStringList{} << "Testroutine-1"
                              << "Testroutine-1";
        QTest::newRow("next") << QStringList{"Testroutine-1", "Testroutine-2"} << "Testroutine-1"
                              << "Testroutine-3";
        // Counting goes on from the number asked for and stops at the first free one: from 1 that
        // is 2, although 5 exists. Taking the highest number plus one would give 6.
        QTest::newRow("gap") << QStringList{"Testroutine-1", "Testroutine-5"} << "Testroutine-1"
                             << "Testroutine-2";
        // The counter is read as a number, so "07" is 7 and the next name gets a plain 8; leading
        // zeros are not carried over.
        QTest::newRow("zero-padded") << QStringList{"Abc-07"} << "Abc-07"
                                     << "Abc-8";
        // A name without a counter gets "-1" when it is taken. If that name exists as well,
        // counting continues, as the next row shows with "Abc-2".
        QTest::newRow("no counter") << QStringList{"Abc"} << "Abc"
                                    << "Abc-1";
        QTest::newRow("counter taken") << QStringList{"Abc", "Abc-1"} << "Abc"
                                       << "Abc-2";
    }

    void uniqueNames()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, asked);
        QFETCH(QString, unique);
        // The names have to exist as files before the page opens, since uniqueness is judged
        // against the routines the page has listed.
        for (const QString& name : existing)
            saveRoutine(name);
        Page host;
        QCOMPARE(host.page.uniqueTestRoutineName(asked), unique);
        // "Testroutine-1" is the name Add starts from, so for these rows the button must arrive at
        // the same result as the direct call. The "Abc" names cannot be reached through Add.
        if (asked == QLatin1String("Testroutine-1")) {
            host.press(host.button("pushButtonAdd"));
            QCOMPARE(host.combo()->currentText(), unique);
            QCOMPARE(host.name()->text(), unique);
        }
    }

    void stepTableAndPlot()
    {
        Page host;
        host.press(host.button("pushButtonAdd"));
        RoutineSettingsSequenceWidget* table = host.table();
        // The add button sits inside the table and is there only while another step fits:
        // addButton() returns nullptr once there are ten steps. That makes it both the way to add
        // a step and the sign that the limit is reached.
        PushButton* add = table->addButton();
        QVERIFY(add);
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(table->steps().size(), 1);
        const TestRoutineStep step = table->steps().first();
        // A new step starts at 0.05 Uo with each of its three counts at 1. Later checks use the
        // 0.05 to tell an untouched new step from an edited one.
        QCOMPARE(step.value(0).toDouble(), 0.05);
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(step.value(i).toInt(), 1);
        // The table is shifted by one against the step: column 1 shows value(0), the voltage, and
        // column 2 shows value(1). Column 5 holds the button that removes the row, used further
        // down.
        QCOMPARE(table->table()->horizontalHeaderItem(1)->text(), QStringLiteral("Voltage\n[Uo]"));
        QCOMPARE(table->table()->horizontalHeaderItem(2)->text(),
                 QStringLiteral("DAC +/-\n[shots]"));

        // Typed values reach the editor's routine and the plot, one bar per step.
        auto* voltage = qobject_cast<DoubleSpinBox*>(table->cellWidget(0, 1));
        voltage->selectAll();
        QTest::keyClicks(voltage, QStringLiteral("1.5"));
        // The button is asked for again in every pass instead of being kept, because adding a step
        // changes the table around it. The loop ends by itself when the tenth step takes the place
        // of the add row, which is why rowCount() is 10 and not 11.
        while (table->addButton())
            QTest::mouseClick(table->addButton(), Qt::LeftButton);
        QCOMPARE(table->steps().size(), 10);
        QCOMPARE(table->table()->rowCount(), 10);
        // Checks the typed voltage at its second stop: the editor's routine must hold 1.5, and so
        // must the first bar of the plot below.
        const TestRoutine edited = host.page.editWidget()->testRoutine();
        QCOMPARE(edited.steps().first().value(0).toDouble(), 1.5);
        QwtPlotBarChart* bars = host.widget<TestRoutinePlot>("plot")->barChart();
        QCOMPARE(bars->dataSize(), size_t(10));
        QCOMPARE(bars->sample(0).y(), 1.5);

        // Removing a step brings the add row back.
        QTest::mouseClick(qobject_cast<QPushButton*>(table->cellWidget(0, 5)), Qt::LeftButton);
        QCOMPARE(table->steps().size(), 9);
        QVERIFY(table->addButton());
        // The removed step was the one edited to 1.5, so the first step now reads 0.05. This shows
        // that row 0 was taken out and the others moved up, where the count alone would also fit
        // the loss of the last row.
        QCOMPARE(table->steps().first().value(0).toDouble(), 0.05);
        QCOMPARE(bars->dataSize(), size_t(9));
    }

    void moreThanTenStepsShowAndSaveTheFirstTen()
    {
        // The file is named twelve.trt while the combo box shows "Twelve steps": the listed name
        // comes from the file's contents and not from its file name.
        QVERIFY(QFile::copy(fixture(QStringLiteral("twelve-steps.trt")),
                            routineFolder().filePath(QStringLiteral("twelve.trt"))));
        Page host;
        QCOMPARE(host.comboTexts(), QStringList{QStringLiteral("Twelve steps")});
        host.combo()->setCurrentIndex(0);
        QCOMPARE(host.table()->steps().size(), 10);
        QVERIFY(!host.table()->addButton());
        // The edit differs from the file by its last two steps: Save keeps the ten shown.
        QVERIFY(host.button("pushButtonSave")->isEnabled());
        host.press(host.button("pushButtonSave"));
        TestRoutine saved;
        // Loaded again from the same path, which shows that Save wrote over the existing file
        // instead of starting a new one under the routine's name. The steps beyond the tenth are
        // gone from disk after this.
        QVERIFY(saved.load(routineFolder().filePath(QStringLiteral("twelve.trt"))));
        QCOMPARE(saved.stepCount(), 10);
    }

    void duplicateNamesBlockSave()
    {
        saveRoutine(QStringLiteral("Alpha"), someSteps());
        saveRoutine(QStringLiteral("Beta"), someSteps());
        Page host;
        host.select(QStringLiteral("Beta"));
        QCOMPARE(host.name()->text(), QStringLiteral("Beta"));
        host.name()->selectAll();
        QTest::keyClicks(host.name(), QStringLiteral("Alpha"));
        // Taken names are marked in the field through a property as well as by the disabled
        // button. Once Backspace turns the text into "Alph", the name is free and differs from the
        // saved "Beta", so Save comes back.
        QCOMPARE(host.name()->property("validInput").toBool(), false);
        QVERIFY(!host.button("pushButtonSave")->isEnabled());
        QTest::keyClick(host.name(), Qt::Key_Backspace);
        QCOMPARE(host.name()->property("validInput").toBool(), true);
        QVERIFY(host.button("pushButtonSave")->isEnabled());

        // Two copies share one name: the first is selected, neither can be saved.
        host.select(QStringLiteral("Alpha"));
        host.press(host.button("pushButtonCopy"));
        host.select(QStringLiteral("Alpha"));
        host.press(host.button("pushButtonCopy"));
        // Copy appends "(copy)" without searching for a free name, so the second copy repeats the
        // first. Entries 0 and 1 are the two saved routines and mid(2) leaves just the copies, at
        // 2 and 3.
        QCOMPARE(host.comboTexts().mid(2), (QStringList{"Alpha (copy)", "Alpha (copy)"}));
        QCOMPARE(host.combo()->currentIndex(), 2);
        QVERIFY(!host.button("pushButtonSave")->isEnabled());
    }

    void switchedOffHidesTheEditing()
    {
        saveRoutine(QStringLiteral("Alpha"), someSteps());
        configuration()->setTestRoutinesEnabled(false);
        Page host;
        QVERIFY(!host.widget<CheckBox>("checkBoxEnable")->isChecked());
        QVERIFY(!host.widget<QWidget>("testRoutineEditWidget")->isVisible());
        QVERIFY(!host.combo()->isEnabled());
        // While the page is switched off even Add and Import are disabled, which are open in every
        // other state this file checks.
        QCOMPARE(buttons(host), QStringLiteral("arscie"));
        CheckBox* enable = host.widget<CheckBox>("checkBoxEnable");
        QTest::mouseClick(enable, Qt::LeftButton, {}, enable->indicatorRect().center());
        QVERIFY(configuration()->isTestRoutinesEnabled());
        QVERIFY(host.widget<QWidget>("testRoutineEditWidget")->isVisible());
        QVERIFY(host.combo()->isEnabled());
        // Alpha is in the list, but with no default set none is picked, so Remove, Copy and Export
        // stay off after switching on. Only Add and Import return.
        QCOMPARE(buttons(host), QStringLiteral("ArscIe"));
    }

    void deletingTheDefaultPassesItOn()
    {
        saveRoutine(QStringLiteral("Alpha"), someSteps());
        // Beta has one step where Alpha has two, so the step count further down proves that the
        // default took over Beta's contents and not just its name.
        saveRoutine(QStringLiteral("Beta"), {TestRoutineStep(1.2, 1, 1, 1)});
        configuration()->setTestRoutine(TestRoutine(QStringLiteral("Alpha"), someSteps()));
        Page host;
        QCOMPARE(host.combo()->currentText(), QStringLiteral("Alpha"));
        {
            // The answer must exist before the button is pressed, as the press does not return
            // until the question is closed. The braces end its life before the next question,
            // which needs a different answer.
            ModalAnswer no(QStringLiteral("No"));
            host.press(host.button("pushButtonRemove"));
            QVERIFY(no.answered());
            QCOMPARE(no.dialogTitle(), QStringLiteral("Delete"));
            QCOMPARE(no.dialogText(), QStringLiteral("Do you want to delete this test routine?"));
        }
        QCOMPARE(routineFiles().size(), 2);
        {
            ModalAnswer yes(QStringLiteral("Yes"));
            host.press(host.button("pushButtonRemove"));
            QVERIFY(yes.answered());
        }
        QCOMPARE(host.comboTexts(), QStringList{QStringLiteral("Beta")});
        QCOMPARE(routineFiles().size(), 1);
        // Removing the default must not leave the configuration with a routine that is no longer
        // listed. The remaining one takes over; when that is removed as well, the default goes
        // back to an unnamed routine and the editor closes.
        QCOMPARE(configuration()->testRoutine().name(), QStringLiteral("Beta"));
        QCOMPARE(configuration()->testRoutine().stepCount(), 1);
        QCOMPARE(host.name()->text(), QStringLiteral("Beta"));
        {
            ModalAnswer yes(QStringLiteral("Yes"));
            host.press(host.button("pushButtonRemove"));
        }
        QVERIFY(host.comboTexts().isEmpty());
        QCOMPARE(configuration()->testRoutine().name(), QString());
        QCOMPARE(configuration()->value(QStringLiteral("TestRoutines/Name")).toString(), QString());
        QVERIFY(!host.page.editForm()->isVisible());
    }

    void importAndExportThroughTheDialog()
    {
        saveRoutine(QStringLiteral("Alpha"), someSteps());
        Page host;
        // The fixture is copied first so that the dialog can pick it in the temporary folder,
        // which the export below uses as well.
        QVERIFY(QFile::copy(fixture(QStringLiteral("valid.trt")),
                            m_files->filePath(QStringLiteral("valid.trt"))));
        {
            FileDialogAnswer answer(m_files->path(), QStringLiteral("valid.trt"));
            host.press(host.button("pushButtonImport"));
            QVERIFY(answer.answered());
            QCOMPARE(answer.title(), QStringLiteral("Import test routine"));
            QCOMPARE(answer.filter(), QStringLiteral("Test routine (*.trt)"));
        }
        QCOMPARE(host.comboTexts(), (QStringList{"Alpha", "Imported 1-2 Uo"}));
        QCOMPARE(host.combo()->currentIndex(), 1);
        QCOMPARE(host.table()->steps().size(), 3);
        // An import whose name is free is written to the routine folder at once, without Save:
        // Alpha and the imported routine make two files.
        QCOMPARE(routineFiles().size(), 2);

        // A second import of the same name is listed unwritten until renamed.
        {
            FileDialogAnswer answer(m_files->path(), QStringLiteral("valid.trt"));
            host.press(host.button("pushButtonImport"));
            QVERIFY(answer.answered());
        }
        QCOMPARE(host.comboTexts(), (QStringList{"Alpha", "Imported 1-2 Uo", "Imported 1-2 Uo"}));
        QCOMPARE(host.combo()->currentIndex(), 2);
        // The repeated name is the difference from the first import: the list grows to three, but
        // the folder stays at two files. Save is blocked by the same rule that applies to names
        // typed twice.
        QCOMPARE(routineFiles().size(), 2);
        QVERIFY(!host.button("pushButtonSave")->isEnabled());

        host.select(QStringLiteral("Alpha"));
        {
            FileDialogAnswer answer(m_files->path(), QStringLiteral("alpha-out"));
            host.press(host.button("pushButtonExport"));
            QVERIFY(answer.answered());
            QCOMPARE(answer.title(), QStringLiteral("Export test routine"));
            QCOMPARE(answer.proposedName(), QStringLiteral("Testroutine"));
        }
        TestRoutine exported;
        // The dialog was given "alpha-out" and the file is found as alpha-out.trt, so the export
        // adds the suffix. Loading it through TestRoutine shows that the file is complete enough
        // to be used as a routine again.
        QVERIFY(exported.load(m_files->filePath(QStringLiteral("alpha-out.trt"))));
        QCOMPARE(exported.name(), QStringLiteral("Alpha"));
        QCOMPARE(exported.stepCount(), 2);
        QVERIFY(warnings().isEmpty());
    }

    // The reasons fall into two groups. Files that do not yield a routine give only "cannot be
    // read"; files that do but exceed a limit get a message with the value, such as 3.5 above the
    // 3 Uo allowed or 100 above the 99 allowed.
    void badImportsAreRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("voltage not finite") << "voltage-infinite.trt"
                                            << "cannot be read";
        QTest::newRow("voltage negative") << "voltage-negative.trt"
                                          << "cannot be read";
        QTest::newRow("voltage above 3 Uo") << "voltage-high.trt"
                                            << "step 2 has the voltage 3.5";
        QTest::newRow("count negative") << "count-negative.trt"
                                        << "cannot be read";
        QTest::newRow("count above 99") << "count-high.trt"
                                        << "step 1 has the count 100";
        // Import is stricter here than the folder. A file with eleven steps is refused, while a
        // file with twelve that already lies in the folder is listed and cut to its first ten.
        QTest::newRow("more than 10 steps") << "eleven-steps.trt"
                                            << "it has 11 steps";
        QTest::newRow("empty name") << "name-empty.trt"
                                    << "cannot be read";
        QTest::newRow("name too long") << "name-long.trt"
                                       << "longer than 70 characters";
    }

    void badImportsAreRefused()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        // With one routine already present the test can tell a refused import from one that
        // emptied the list: both the combo box and the folder must still hold exactly Alpha.
        saveRoutine(QStringLiteral("Alpha"), someSteps());
        Page host;
        QVERIFY(QFile::copy(fixture(file), m_files->filePath(file)));
        FileDialogAnswer answer(m_files->path(), file);
        host.press(host.button("pushButtonImport"));
        QVERIFY(answer.answered());
        QCOMPARE(host.comboTexts(), QStringList{QStringLiteral("Alpha")});
        QCOMPARE(routineFiles().size(), 1);
        const QStringList logged = warnings();
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().contains(QStringLiteral("[RoutineSettingsWidget]:")) &&
                     logged.first().contains(m_files->filePath(file)) &&
                     logged.first().contains(reason),
                 qPrintable(logged.first()));
    }

    void folderFilesOutsideTheLimitsAreLeftOut()
    {
        saveRoutine(QStringLiteral("Alpha"), someSteps());
        // The same fixture that the import refuses for its voltage of 3.5 Uo, this time placed
        // where the page reads its routines. It must be skipped with one warning that names the
        // file, and Alpha beside it must still be listed.
        QVERIFY(QFile::copy(fixture(QStringLiteral("voltage-high.trt")),
                            routineFolder().filePath(QStringLiteral("high.trt"))));
        Page host;
        QCOMPARE(host.comboTexts(), QStringList{QStringLiteral("Alpha")});
        const QStringList logged = warnings();
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().contains(routineFolder().filePath(QStringLiteral("high.trt"))),
                 qPrintable(logged.first()));
    }

    void saveAndDeleteInAFolderThatRefusesThem()
    {
        saveRoutine(QStringLiteral("Alpha"), someSteps());
        saveRoutine(QStringLiteral("Beta"), someSteps());
        configuration()->setTestRoutine(TestRoutine(QStringLiteral("Alpha"), someSteps()));
        Page host;
        // Both snapshots and all preparing writes come before the folder is made read-only; from
        // then on nothing can be saved there. The page is open by then too, so only its saving and
        // deleting meet the refusal.
        const QMap<QString, QVariant> keys = routineKeys();
        const QStringList files = routineFiles();
        ReadOnlyFolder readOnly(routineFolder().absolutePath());
        QVERIFY(readOnly.ok());

        // The default routine edited and saved: the file stays, and so do list and default.
        QCOMPARE(host.combo()->currentText(), QStringLiteral("Alpha"));
        QTest::mouseClick(host.table()->addButton(), Qt::LeftButton);
        host.press(host.button("pushButtonSave"));
        QCOMPARE(routineKeys(), keys);
        QCOMPARE(routineFiles(), files);
        // The editor holds three steps after the click on the add button, but the page's list must
        // keep the two that are on disk. Save stays enabled because the edit is still pending and
        // can be tried again.
        QCOMPARE(host.page.testRoutines().at(0).stepCount(), 2);
        QVERIFY(host.button("pushButtonSave")->isEnabled());

        {
            ModalAnswer yes(QStringLiteral("Yes"));
            // The question is answered with Yes, so the deletion is really attempted; the routine
            // has to stay in the list and remain the default because its file could not be
            // removed.
            host.press(host.button("pushButtonRemove"));
            QVERIFY(yes.answered());
        }
        QCOMPARE(host.comboTexts().size(), 2);
        QCOMPARE(routineKeys(), keys);
        QCOMPARE(routineFiles(), files);
        const QStringList logged = warnings();
        // One warning for each refused action, in the order they were tried: first the save, then
        // the deletion.
        QCOMPARE(logged.size(), 2);
        QVERIFY2(logged.at(0).contains(QStringLiteral("could not be saved")),
                 qPrintable(logged.at(0)));
        QVERIFY2(logged.at(1).contains(QStringLiteral("could not be deleted")),
                 qPrintable(logged.at(1)));
    }

    void savingTheDefaultUpdatesIt()
    {
        saveRoutine(QStringLiteral("Alpha"), someSteps());
        // The default is matched to the listed routine by its name, Alpha, so saving that routine
        // must carry the edit over into the configuration's own copy as well.
        configuration()->setTestRoutine(TestRoutine(QStringLiteral("Alpha"), someSteps()));
        Page host;
        QTest::mouseClick(host.table()->addButton(), Qt::LeftButton);
        host.press(host.button("pushButtonSave"));
        QCOMPARE(configuration()->testRoutine().stepCount(), 3);
        // Steps are numbered from 0 in the configuration, so the third step, just added with its
        // starting voltage of 0.05, is found under Step2.
        QCOMPARE(configuration()->value(QStringLiteral("TestRoutines/Step2/Voltage")).toDouble(),
                 0.05);
        QVERIFY(configuration()->isTestRoutinesEnabled());
    }

    void retranslatesOnLanguageChange()
    {
        Page host;
        // The page and its step table translate under separate contexts, so both are named. A
        // table that was not told of the language change would keep its old header while the
        // page's title changed.
        MarkingTranslator marking({QStringLiteral("RoutineSettingsWidget"),
                                   QStringLiteral("RoutineSettingsSequenceWidget")});
        switchLanguage(&marking, true);
        QCOMPARE(host.page.editForm()->title(),
                 MarkingTranslator::marked(QStringLiteral("RoutineSettingsWidget"),
                                           QStringLiteral("Edit test routine")));
        QVERIFY(host.widget<QLabel>("label")->text().contains(
            QStringLiteral("[RoutineSettingsWidget]")));
        QVERIFY(host.table()->table()->horizontalHeaderItem(0)->text().contains(
            QStringLiteral("[RoutineSettingsSequenceWidget]")));
        switchLanguage(&marking, false);
        // The plain title must come back as well, which shows that the text is set anew at each
        // change of language.
        QCOMPARE(host.page.editForm()->title(), QStringLiteral("Edit test routine"));
    }

    void cleanup()
    {
        // The plain pointer is dropped before the watch it refers to is destroyed; a call to
        // warnings() between two tests then gives an empty list.
        watch = nullptr;
        m_watch.reset();
    }

private:
    std::unique_ptr<LogWatch> m_watch;
    std::unique_ptr<QTemporaryDir> m_files;
};

CORVANE_GUI_TEST_MAIN(TestRoutineSettingsWidget)

#include "tst_routinesettingswidget.moc"
