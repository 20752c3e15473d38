// The cable editor driven through its fields and sidebar buttons on cables built through the
// cable manager: the type rules, Uo in kV rms against volts peak, a refused Apply, a save that
// fails in the database and a save that succeeds.

#include "guifixtures.h"
#include "guitestenvironment.h"
#include "sidedatabase.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/unitconverter.h"
#include "devices/taskcontroller.h"
#include "recordstore/databaseconfig.h"
#include "ui/cables/cableeditorwidget.h"
#include "ui/kit/basetabwidget.h"
#include "ui/kit/combobox.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QtTest>

namespace {

constexpr int TypeRole = Qt::UserRole + 1;

TaskController* controller()
{
    return CoreContext::instance()->taskController();
}

// Runs one statement on the program's database beside the program's own connection.
bool sql(const QString& statement)
{
    return runSideStatement(RecordStore::Database::DatabaseConfig::DefaultFolder(), statement);
}

template <typename T> T* child(QWidget& parent, const char* name)
{
    return parent.findChild<T*>(QString::fromLatin1(name));
}

// The editor as the main window opens it, with the sidebar areas it fills.
struct EditorHost
{
    QWidget sidebar;
    QVBoxLayout* top = new QVBoxLayout;
    QVBoxLayout* scroll = new QVBoxLayout;
    QVBoxLayout* bottom = new QVBoxLayout;
    QPointer<CableEditorWidget> editor;

    EditorHost(const QUuid& cableId, bool isNew)
    {
        auto* layout = new QVBoxLayout(&sidebar);
        layout->addLayout(top);
        layout->addLayout(scroll);
        layout->addLayout(bottom);
        editor = new CableEditorWidget(isNew, top, scroll, bottom);
        editor->setAttribute(Qt::WA_DeleteOnClose);
        editor->setCable(controller()->setCurrentCable(cableId));
        editor->resize(1100, 800);
        editor->show();
        sidebar.show();
    }
    ~EditorHost() { delete editor.data(); }

    PushButton* apply() const { return sidebar.findChild<PushButton*>("applyButton"); }
    PushButton* cancel() const { return sidebar.findChild<PushButton*>("cancelButton"); }
};

// Cable numbers are unique; every test cable gets its own.
GuiTest::CableSpec uniqueSpec()
{
    static int count = 0;
    GuiTest::CableSpec spec;
    spec.number = QStringLiteral("E-%1").arg(++count);
    return spec;
}

// A stored cable of three single cores, the common case of the editor.
Cable* typedCable(const GuiTest::CableSpec& spec = uniqueSpec())
{
    Cable* cable = GuiTest::buildCable(spec);
    if (cable)
        cable->setCableType(3);
    return cable;
}

int currentType(CableEditorWidget& editor)
{
    auto* box = child<ComboBox>(editor, "typeComboBox");
    return box->itemData(box->currentIndex(), TypeRole).toInt();
}

bool typeEnabled(CableEditorWidget& editor, int type)
{
    auto* box = child<ComboBox>(editor, "typeComboBox");
    auto* model = qobject_cast<QStandardItemModel*>(box->model());
    for (int row = 0; row < box->count(); ++row) {
        if (box->itemData(row, TypeRole).toInt() == type)
            return model ? model->item(row)->isEnabled() : true;
    }
    return false;
}

} // namespace

class TestCableEditorWidget : public QObject
{
    Q_OBJECT

private slots:
    void titleAndFields();
    void unknownTypeBlocksSectionsAndApply();
    void typeChoiceFollowsThePhasesWithSections_data();
    void typeChoiceFollowsThePhasesWithSections();
    void typedCableWithSectionsFixesTheType();
    void voltageIsShownInKiloVoltRms();
    void failedSaveKeepsTheEditorAndTheEdits();
    void cancelDropsTheEdits();
    void unknownDateIsStoredAsNull();
    void emptyCityOfStationATakesStationB();
    void hiddenImportanceIsKept();
    void germanVoltageIsAccepted();
};

void TestCableEditorWidget::titleAndFields()
{
    Cable* cable = typedCable();
    QVERIFY(cable);
    EditorHost host(cable->id(), false);
    QCOMPARE(host.editor->title(), QStringLiteral("Edit Cable"));
    QCOMPARE(child<LineEdit>(*host.editor, "cableNumberLineEdit")->text(), cable->cableNumber());
    QVERIFY(host.apply() && host.cancel());
    auto* tabs = child<BaseTabWidget>(*host.editor, "cableTabWidget");
    QCOMPARE(tabs->tabText(0), QStringLiteral("General"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Sections"));
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(host.apply()->isEnabled());
    controller()->cancelCurrentCable();
}

void TestCableEditorWidget::unknownTypeBlocksSectionsAndApply()
{
    Cable* cable = GuiTest::buildCable(uniqueSpec());
    QVERIFY(cable);
    cable->setCableType(0);
    EditorHost host(cable->id(), false);
    QCOMPARE(currentType(*host.editor), 0);
    auto* tabs = child<BaseTabWidget>(*host.editor, "cableTabWidget");
    QVERIFY(!tabs->isTabEnabled(1));
    QVERIFY(!host.apply()->isEnabled());

    // Forced anyway, it stops on the type box and keeps the editor.
    QSignalSpy closed(host.editor.data(), &BaseForm::closed);
    host.editor->onApply();
    QCOMPARE(host.editor->focusWidget()->objectName(), QStringLiteral("typeComboBox"));
    QVERIFY(host.editor);
    QCOMPARE(closed.count(), 0);

    // Choosing a type enables the sections and Apply.
    auto* box = child<ComboBox>(*host.editor, "typeComboBox");
    for (int row = 0; row < box->count(); ++row) {
        if (box->itemData(row, TypeRole).toInt() == 2)
            box->setCurrentIndex(row);
    }
    QCOMPARE(cable->cableType(), 2);
    QVERIFY(tabs->isTabEnabled(1));
    QTRY_VERIFY(host.apply()->isEnabled());
    controller()->cancelCurrentCable();
}

void TestCableEditorWidget::typeChoiceFollowsThePhasesWithSections_data()
{
    QTest::addColumn<QList<double>>("lengths");
    QTest::addColumn<bool>("single");
    QTest::addColumn<bool>("threeCore");
    QTest::addColumn<bool>("threeSingle");
    QTest::newRow("one phase") << QList<double>{250.0, 0.0, 0.0} << true << false << false;
    QTest::newRow("two phases") << QList<double>{250.0, 250.0, 0.0} << true << true << true;
    QTest::newRow("three phases") << QList<double>{250.0, 250.0, 250.0} << false << true << true;
}

void TestCableEditorWidget::typeChoiceFollowsThePhasesWithSections()
{
    QFETCH(QList<double>, lengths);
    GuiTest::CableSpec spec = uniqueSpec();
    spec.sectionLengths = lengths;
    Cable* cable = GuiTest::buildCable(spec);
    QVERIFY(cable);
    cable->setCableType(0);
    EditorHost host(cable->id(), false);
    QTEST(typeEnabled(*host.editor, 1), "single");
    QTEST(typeEnabled(*host.editor, 2), "threeCore");
    QTEST(typeEnabled(*host.editor, 3), "threeSingle");
    controller()->cancelCurrentCable();
}

void TestCableEditorWidget::typedCableWithSectionsFixesTheType()
{
    Cable* cable = typedCable();
    QVERIFY(cable);
    EditorHost host(cable->id(), false);
    auto* box = child<ComboBox>(*host.editor, "typeComboBox");
    auto* tabs = child<BaseTabWidget>(*host.editor, "cableTabWidget");
    QVERIFY(!box->isEnabled());
    QVERIFY(tabs->tabIcon(1).isNull());

    QVERIFY(cable->removeAllSegments());
    host.editor->onSegmentListChanged();
    QVERIFY(box->isEnabled());
    QVERIFY(!tabs->tabIcon(1).isNull());

    // Without sections Apply shows the sections page and stores nothing.
    QSignalSpy closed(host.editor.data(), &BaseForm::closed);
    host.editor->onApply();
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(closed.count(), 0);
    controller()->cancelCurrentCable();
}

void TestCableEditorWidget::voltageIsShownInKiloVoltRms()
{
    Cable* cable = typedCable();
    QVERIFY(cable);
    EditorHost host(cable->id(), false);
    QSignalSpy sent(host.editor.data(), &CableEditorWidget::operationVoltageChanged);
    auto* spin = child<DoubleSpinBox>(*host.editor, "operationVoltageSpinBox");
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("6.4"));
    QTest::keyClick(spin, Qt::Key_Return);
    QVERIFY(sent.count() >= 2);
    for (const QList<QVariant>& call : sent)
        QVERIFY(qAbs(call.at(0).toDouble() - 9050.97) < 0.01);
    QVERIFY(qAbs(cable->operationVoltage() - 9050.97) < 0.01);

    host.editor->onOperationVoltageChanged(UnitConverter::rmsToPeak(10.0) * 1000.0);
    QCOMPARE(spin->text(), QStringLiteral("10.0"));
    controller()->cancelCurrentCable();
}

void TestCableEditorWidget::failedSaveKeepsTheEditorAndTheEdits()
{
    Cable* cable = typedCable();
    QVERIFY(cable);
    const QUuid id = cable->id();
    EditorHost host(id, false);
    auto* number = child<LineEdit>(*host.editor, "cableNumberLineEdit");
    number->setFocus();
    number->selectAll();
    QTest::keyClicks(number, QStringLiteral("C-99"));
    QTest::keyClick(number, Qt::Key_Return);
    QCOMPARE(cable->cableNumber(), QStringLiteral("C-99"));

    QVERIFY(sql(QStringLiteral("CREATE TRIGGER broken_cable_update BEFORE UPDATE ON cables "
                               "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")));
    RecordingEngine* recorder = GuiTest::Environment::current()->recorder();
    recorder->clear();
    QSignalSpy closed(host.editor.data(), &BaseForm::closed);
    QTest::mouseClick(host.apply(), Qt::LeftButton);
    QVERIFY(host.editor);
    QVERIFY(host.editor->isVisible());
    QCOMPARE(closed.count(), 0);
    const QStringList warnings = GuiTest::operatorNotifications(recorder, QxtLogger::WarningLevel);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().startsWith(QStringLiteral("Could not save cable")),
             qPrintable(warnings.first()));
    // Nothing reloaded: the same object with the edit, still current.
    QCOMPARE(CoreContext::instance()->cableManager()->cable(id), cable);
    QCOMPARE(controller()->currentCable(), cable);
    QCOMPARE(number->text(), QStringLiteral("C-99"));

    // Apply again once the database takes it: stored, and the editor closes.
    QVERIFY(sql(QStringLiteral("DROP TRIGGER broken_cable_update")));
    QVERIFY(host.apply()->isEnabled());
    QTest::mouseClick(host.apply(), Qt::LeftButton);
    QTRY_COMPARE(closed.count(), 1);
    Cable* stored = CoreContext::instance()->cableManager()->cable(id);
    QVERIFY(stored);
    QCOMPARE(stored->cableNumber(), QStringLiteral("C-99"));
}

void TestCableEditorWidget::cancelDropsTheEdits()
{
    Cable* cable = typedCable();
    QVERIFY(cable);
    const QUuid id = cable->id();
    const QString before = cable->cableNumber();
    EditorHost host(id, false);
    auto* comment = child<LineEdit>(*host.editor, "commentLineEdit");
    comment->setFocus();
    QTest::keyClicks(comment, QStringLiteral("dropped"));
    QTest::keyClick(comment, Qt::Key_Return);
    QSignalSpy closed(host.editor.data(), &BaseForm::closed);
    QTest::mouseClick(host.cancel(), Qt::LeftButton);
    QTRY_COMPARE(closed.count(), 1);
    Cable* reloaded = CoreContext::instance()->cableManager()->cable(id);
    QVERIFY(reloaded);
    QVERIFY(!reloaded->comment().contains(QStringLiteral("dropped")));
    QCOMPARE(reloaded->cableNumber(), before);
}

void TestCableEditorWidget::unknownDateIsStoredAsNull()
{
    GuiTest::CableSpec spec = uniqueSpec();
    Cable* cable = typedCable(spec);
    QVERIFY(cable);
    cable->setInstallationDate(QDate(2011, 5, 17));
    QVERIFY(cable->save());
    const QUuid id = cable->id();
    EditorHost host(id, false);
    auto* unknown = child<QAbstractButton>(*host.editor, "dateUnknownBox");
    auto* date = child<QWidget>(*host.editor, "dateEdit");
    QVERIFY(!unknown->isChecked());
    QVERIFY(date->isEnabled());
    QTest::mouseClick(unknown, Qt::LeftButton);
    QVERIFY(unknown->isChecked());
    QVERIFY(!date->isEnabled());
    QSignalSpy closed(host.editor.data(), &BaseForm::closed);
    QTest::mouseClick(host.apply(), Qt::LeftButton);
    QTRY_COMPARE(closed.count(), 1);
    Cable* stored = CoreContext::instance()->cableManager()->cable(id);
    QVERIFY(stored);
    QVERIFY(stored->installationDate().isNull());
}

void TestCableEditorWidget::emptyCityOfStationATakesStationB()
{
    Cable* cable = typedCable();
    QVERIFY(cable);
    EditorHost host(cable->id(), false);
    auto* cityA = child<QWidget>(*host.editor, "stationAWidget")
                      ->findChild<LineEdit*>(QStringLiteral("cityLineEdit"));
    QVERIFY(cityA);
    cityA->setFocus();
    cityA->selectAll();
    QTest::keyClick(cityA, Qt::Key_Backspace);
    QTest::keyClick(cityA, Qt::Key_Return);
    QCOMPARE(cable->stationA()->city(), QString());
    auto* stationB = child<QWidget>(*host.editor, "stationBWidget");
    auto* city = stationB->findChild<LineEdit*>(QStringLiteral("cityLineEdit"));
    QVERIFY(city);
    city->setFocus();
    city->selectAll();
    QTest::keyClicks(city, QStringLiteral("X"));
    QTest::keyClick(city, Qt::Key_Return);
    QCOMPARE(cable->stationB()->city(), QStringLiteral("X"));
    QCOMPARE(cable->stationA()->city(), QStringLiteral("X"));
    auto* stationA = child<QWidget>(*host.editor, "stationAWidget");
    auto* sync = stationA->findChild<QAbstractButton*>(QStringLiteral("citySyncPushButton"));
    QVERIFY(sync);
    QVERIFY(!sync->isChecked());
    controller()->cancelCurrentCable();
}

void TestCableEditorWidget::hiddenImportanceIsKept()
{
    Cable* cable = typedCable();
    QVERIFY(cable);
    cable->setImportance(2);
    QVERIFY(cable->save());
    const QUuid id = cable->id();
    GlobalConfiguration::instance()->setEvaluationEnabled(false);
    {
        EditorHost host(id, false);
        QVERIFY(!child<QWidget>(*host.editor, "importanceComboBox")->isVisible());
        QVERIFY(!child<QWidget>(*host.editor, "importanceLabel")->isVisible());
        QSignalSpy closed(host.editor.data(), &BaseForm::closed);
        QTest::mouseClick(host.apply(), Qt::LeftButton);
        QTRY_COMPARE(closed.count(), 1);
    }
    GlobalConfiguration::instance()->setEvaluationEnabled(true);
    Cable* stored = CoreContext::instance()->cableManager()->cable(id);
    QVERIFY(stored);
    QCOMPARE(stored->importance(), 2);
}

void TestCableEditorWidget::germanVoltageIsAccepted()
{
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    Cable* cable = typedCable();
    QVERIFY(cable);
    {
        EditorHost host(cable->id(), false);
        auto* spin = child<DoubleSpinBox>(*host.editor, "operationVoltageSpinBox");
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, QStringLiteral("6,4"));
        QTest::keyClick(spin, Qt::Key_Return);
        QCOMPARE(spin->text(), QStringLiteral("6,4"));
        QVERIFY(spin->updateValidInput());
        QVERIFY(qAbs(cable->operationVoltage() - 9050.97) < 0.01);
        controller()->cancelCurrentCable();
    }
    QLocale::setDefault(before);
}

int main(int argc, char* argv[])
{
    // The cable plan draws with Qt Quick, which has no OpenGL here.
    qputenv("QT_QUICK_BACKEND", "software");
    setUpProgramIdentity();
    GuiTest::Environment environment(argc, argv);
    QApplication app(environment.argc(), environment.argv());
    if (!environment.start())
        return 1;
    int result = 0;
    {
        TestCableEditorWidget test;
        result = QTest::qExec(&test, argc, argv);
    }
    return environment.stop() ? result : 1;
}
#include "tst_cableeditorwidget.moc"
