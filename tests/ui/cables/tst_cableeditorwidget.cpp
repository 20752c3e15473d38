// The cable editor driven through its fields and sidebar buttons on cables built through the
// cable manager: the type rules, Uo in kV rms against volts peak, a refused Apply that names the
// rule, a save that fails in the database, a save that succeeds and a section edited on the way.

#include "guifixtures.h"
#include "guitestenvironment.h"
#include "sidedatabase.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/segment.h"
#include "cables/segmentdescription.h"
#include "cables/station.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/unitconverter.h"
#include "devices/taskcontroller.h"
#include "recordstore/databaseconfig.h"
#include "ui/cables/cableeditorwidget.h"
#include "ui/cables/cablesegmenteditdialog.h"
#include "ui/cables/cablesegmentlistwidget.h"
#include "ui/kit/basetabwidget.h"
#include "ui/kit/combobox.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/inputmessage.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The role under which each row of the type box carries its cable type as a number. The tests look
// rows up by this number, so they do not depend on the order or wording of the rows.
constexpr int TypeRole = Qt::UserRole + 1;

// The editor works on the controller's current cable. A slot that does not close its editor
// through Apply or Cancel therefore ends with cancelCurrentCable(), so that no cable stays current
// for the next slot.
TaskController* controller()
{
    return CoreContext::instance()->taskController();
}

// Runs one statement on the program's database beside the program's own connection.
bool sql(const QString& statement)
{
    return runSideStatement(RecordStore::Database::DatabaseConfig::DefaultFolder(), statement);
}

// Null when no descendant has both this name and this type. Asking for a base class such as
// QWidget is enough where only visibility or the enabled state matters.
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
    // Becomes null by itself once the editor is deleted, which WA_DeleteOnClose does after a
    // successful Apply or a Cancel. Tests can thus ask whether the editor still exists.
    QPointer<CableEditorWidget> editor;

    EditorHost(const QUuid& cableId, bool isNew)
    {
        // Once the three layouts belong to the sidebar, the buttons the editor puts into them
        // become children of the sidebar. That is why apply() and cancel() search there and not in
        // the editor.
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
    // Runs before the members are destroyed, so the editor goes while the sidebar it filled still
    // exists. After a close the pointer is null and the delete does nothing.
    ~EditorHost() { delete editor.data(); }

    PushButton* apply() const { return sidebar.findChild<PushButton*>("applyButton"); }
    PushButton* cancel() const { return sidebar.findChild<PushButton*>("cancelButton"); }
};

// Cable numbers are unique; every test cable gets its own.
GuiTest::CableSpec uniqueSpec()
{
    // Counts over the whole run and not per slot, as stored cables outlive the slot that made
    // them: the first call gives "E-1", the next "E-2".
    static int count = 0;
    GuiTest::CableSpec spec;
    spec.number = QStringLiteral("E-%1").arg(++count);
    return spec;
}

// A stored cable of three single cores, the common case of the editor.
Cable* typedCable(const GuiTest::CableSpec& spec = uniqueSpec())
{
    // The default argument is evaluated anew on each call, so two plain calls give two different
    // numbers. A null cable is passed on for the caller to check.
    Cable* cable = GuiTest::buildCable(spec);
    if (cable)
        cable->setCableType(3);
    return cable;
}

// The result is 0 for a cable without a type, but also when no row is current, since missing item
// data converts to 0.
int currentType(CableEditorWidget& editor)
{
    auto* box = child<ComboBox>(editor, "typeComboBox");
    return box->itemData(box->currentIndex(), TypeRole).toInt();
}

// False also when no row carries the type. A model that is not a QStandardItemModel cannot tell
// about single rows, so there a row that exists counts as enabled.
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

// The editor and its sidebar in one window, as in the main window: the sidebar's shortcuts
// reach Apply while a field of the editor keeps the focus.
struct EditorWindow
{
    // Owns everything below it: the editor is created as its child, and the sidebar becomes one
    // when it is added to the row layout. No destructor is needed, and unlike in EditorHost the
    // editor is not set to delete itself on closing.
    QWidget window;
    QWidget* sidebar = new QWidget;
    QPointer<CableEditorWidget> editor;

    explicit EditorWindow(const QUuid& cableId)
    {
        auto* row = new QHBoxLayout(&window);
        auto* top = new QVBoxLayout;
        auto* scroll = new QVBoxLayout;
        auto* bottom = new QVBoxLayout;
        auto* column = new QVBoxLayout(sidebar);
        column->addLayout(top);
        column->addLayout(scroll);
        column->addLayout(bottom);
        editor = new CableEditorWidget(false, top, scroll, bottom, &window);
        editor->setCable(controller()->setCurrentCable(cableId));
        row->addWidget(editor);
        row->addWidget(sidebar);
        window.resize(1280, 800);
        window.show();
        // Keyboard focus and shortcuts need an active window. The request may take effect later,
        // so a test that types waits for the activation first.
        QApplication::setActiveWindow(&window);
    }

    PushButton* apply() const { return sidebar->findChild<PushButton*>("applyButton"); }
    PushButton* cancel() const { return sidebar->findChild<PushButton*>("cancelButton"); }
};

// Changes the length of the section through the edit dialog that a double click on its row of
// the segment list opens. False when the row, the dialog or its Edit button was not there.
bool editSectionLength(CableEditorWidget& editor, Cable* cable, const QUuid& segmentId,
                       const QString& length)
{
    // The name of the section's cable type is read before the dialog opens and is used there to
    // find the listed entry. It stays empty for a section without a description.
    const Segment* section = cable->segment(segmentId);
    const QString typeName = section && section->segmentDescription()
                                 ? section->segmentDescription()->name()
                                 : QString();
    auto* list = child<CableSegmentListWidget>(editor, "segmentList");
    auto* table = list ? child<QTableView>(*list, "segmentTableView") : nullptr;
    if (!table)
        return false;
    // The section's id may sit in any column under Qt::UserRole, so a whole row is searched. The
    // cell used for the mouse is then the one in column 2 of that row, and a valid cell ends the
    // outer loop.
    QModelIndex cell;
    for (int row = 0; row < table->model()->rowCount() && !cell.isValid(); ++row) {
        for (int column = 0; column < table->model()->columnCount(); ++column) {
            if (table->model()->index(row, column).data(Qt::UserRole).toUuid() == segmentId)
                cell = table->model()->index(row, 2);
        }
    }
    if (!cell.isValid())
        return false;
    // Scrolled into view first, as a mouse event needs a point inside the visible part.
    // visualRect() is in viewport coordinates, hence the events go to the viewport and not to the
    // table.
    table->scrollTo(cell);
    const QPoint at = table->visualRect(cell).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    // Shared with the poll, which may outlive a call whose dialog never came.
    auto edited = std::make_shared<bool>(false);
    auto done = std::make_shared<bool>(false);
    // Allocated on its own and not bound to this call: the timer deletes itself in its last tick
    // and takes the clock with it.
    auto* poll = new QTimer;
    poll->setInterval(20);
    auto* clock = new QElapsedTimer;
    clock->start();
    // Looks for the dialog every 20 ms. Everything is captured by copy, so a tick that comes after
    // this function has returned still finds valid data.
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        auto* dialog = qobject_cast<CableSegmentEditDialog*>(QApplication::activeModalWidget());
        // Keeps looking for up to 10 seconds. That is less than the 15 seconds waited below, so a
        // dialog that never opens is normally reported by the poll itself, with "edited" still
        // false.
        if (!dialog && clock->elapsed() < 10000)
            return;
        // Stopped before the dialog is touched, as the clicks and keys below may process events
        // and would otherwise let another tick in. The timer is deleted later because this code
        // runs inside its own signal.
        poll->stop();
        poll->deleteLater();
        delete clock;
        *done = true;
        if (!dialog)
            return;
        // Every fixture cable has a cable type of its own under one name, and the list shows
        // one entry per name: when the section's own entry is not the one listed, the operator
        // picks the listed one of that name.
        auto* types = dialog->findChild<QTableView*>(QStringLiteral("cableTypeView"));
        if (types && !types->currentIndex().isValid()) {
            for (int row = 0; row < types->model()->rowCount(); ++row) {
                const QModelIndex name = types->model()->index(row, 1);
                if (name.data().toString() == typeName) {
                    QTest::mouseClick(types->viewport(), Qt::LeftButton, {},
                                      types->visualRect(name).center());
                    break;
                }
            }
        }
        // The base classes are enough here, as only the value, the enabled state and the click are
        // needed. If either widget is missing, the dialog is just dismissed and the result stays
        // false.
        auto* spin = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("segmentLengthSpinBox"));
        auto* apply = dialog->findChild<QAbstractButton*>(QStringLiteral("editButton"));
        if (spin && apply) {
            spin->setFocus();
            // The old value is selected and removed first. Otherwise typing "275" would add digits
            // to the length already shown.
            spin->selectAll();
            QTest::keyClick(spin, Qt::Key_Delete);
            QTest::keyClicks(spin, length);
            *edited = apply->isEnabled();
            // The enabled state was noted before this click, since a disabled button ignores
            // click() and an enabled one may close the dialog at once.
            apply->click();
        }
        // A dialog that is still open would keep blocking the editor's window, so it is dismissed
        // whether or not the edit was taken.
        if (dialog->isVisible())
            dialog->reject();
    });
    // Started before the double click: if the dialog runs its own event loop, the call below does
    // not return until the dialog is closed, and only the running timer can operate it.
    poll->start();
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    // The dialog may open after the double click has returned.
    if (!QTest::qWaitFor([&] { return *done; }, 15000))
        return false;
    return *edited;
}

} // namespace

// The slots share one program context, its database and its current cable. They stay independent
// because each takes cables with fresh numbers, gives up or stores its current cable, and puts
// back the global settings it changes.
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
    void newCableStartsAsThreeSingleCore();
    void invalidFieldIsRefusedWithItsRule_data();
    void invalidFieldIsRefusedWithItsRule();
    void refusedTypeAndMissingSectionsAreNamed();
    void editedSectionLengthIsStored();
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
    // The other slots rely on these positions: tab 1 is the sections page.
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
    // Type 0 stands for a cable whose type has not been chosen. The fixture's sections stay, so
    // the missing type is the only thing in the way of Apply.
    cable->setCableType(0);
    EditorHost host(cable->id(), false);
    QCOMPARE(currentType(*host.editor), 0);
    auto* tabs = child<BaseTabWidget>(*host.editor, "cableTabWidget");
    QVERIFY(!tabs->isTabEnabled(1));
    QVERIFY(!host.apply()->isEnabled());

    // Forced anyway, it stops on the type box and keeps the editor.
    QSignalSpy closed(host.editor.data(), &BaseForm::closed);
    // Called directly because the button is disabled and would ignore a click.
    host.editor->onApply();
    QCOMPARE(host.editor->focusWidget()->objectName(), QStringLiteral("typeComboBox"));
    QVERIFY(host.editor);
    QCOMPARE(closed.count(), 0);

    // Choosing a type enables the sections and Apply.
    auto* box = child<ComboBox>(*host.editor, "typeComboBox");
    // The row is found by its type number, and setting it current acts like a choice by the
    // operator.
    for (int row = 0; row < box->count(); ++row) {
        if (box->itemData(row, TypeRole).toInt() == 2)
            box->setCurrentIndex(row);
    }
    // The choice reaches the cable object at once, before any Apply.
    QCOMPARE(cable->cableType(), 2);
    QVERIFY(tabs->isTabEnabled(1));
    // Retried for a while, as the button may follow the choice only after pending events have run.
    QTRY_VERIFY(host.apply()->isEnabled());
    controller()->cancelCurrentCable();
}

void TestCableEditorWidget::typeChoiceFollowsThePhasesWithSections_data()
{
    // One length for each of the three phases; 0.0 leaves that phase without a section. A single
    // phase permits only type 1, three phases rule type 1 out, and two phases leave all three
    // types open.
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
    // The type is cleared so that the rows reflect the sections alone. A cable that already has a
    // type and sections gets a locked box instead, as the next slot shows.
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
    // Changing the type under existing sections is not possible: the box is locked as long as
    // there are any. The sections tab carries an icon only while sections are missing.
    QVERIFY(!box->isEnabled());
    QVERIFY(tabs->tabIcon(1).isNull());

    // The sections are removed on the cable itself, behind the editor's back, so the editor has to
    // be told by hand through onSegmentListChanged().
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
    // Records the values the editor sends on, which are volts peak although the field shows
    // kilovolts rms.
    QSignalSpy sent(host.editor.data(), &CableEditorWidget::operationVoltageChanged);
    auto* spin = child<DoubleSpinBox>(*host.editor, "operationVoltageSpinBox");
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("6.4"));
    QTest::keyClick(spin, Qt::Key_Return);
    // 6.4 kV rms times the square root of 2 is 9.05097 kV peak, or 9050.97 V. Each signal must
    // carry this final value: a half-typed "6" would have sent about 8485.28 V and failed the
    // loop.
    QVERIFY(sent.count() >= 2);
    for (const QList<QVariant>& call : sent)
        QVERIFY(qAbs(call.at(0).toDouble() - 9050.97) < 0.01);
    QVERIFY(qAbs(cable->operationVoltage() - 9050.97) < 0.01);

    // The way back: 10 kV rms is about 14142.1 V peak, and the field must show it as "10.0" again.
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
    // Return writes the edit into the cable object; the database still has the old number.
    QCOMPARE(cable->cableNumber(), QStringLiteral("C-99"));

    // While this trigger exists, SQLite aborts each UPDATE that touches a row of the cables table.
    // The save thus fails in the database itself and not in a check of the editor.
    QVERIFY(sql(QStringLiteral("CREATE TRIGGER broken_cable_update BEFORE UPDATE ON cables "
                               "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")));
    RecordingEngine* recorder = GuiTest::Environment::current()->recorder();
    // Cleared right before Apply, so that the one warning expected below can only come from the
    // failed save.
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
    // The failure must not leave the button disabled, or the operator could not try again.
    QVERIFY(host.apply()->isEnabled());
    QTest::mouseClick(host.apply(), Qt::LeftButton);
    QTRY_COMPARE(closed.count(), 1);
    // Looked up by id and not through the old pointer, as the cable may have been loaded anew when
    // the editor closed.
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
    // Nothing is selected first, so the text is typed into whatever comment is there. The check at
    // the end therefore asks for the added word and not for the whole comment.
    comment->setFocus();
    QTest::keyClicks(comment, QStringLiteral("dropped"));
    // With Return the cable object already has the new comment. Cancel has to bring back the
    // stored state and not merely close the form.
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
    // A real date is stored first. The null found at the end can then only come from the box, and
    // not from a cable that never had a date.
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
    // Ticking the box locks the date field, so a date can no longer be entered beside "unknown".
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
    // Empties station A's city first, as the test is about an empty one being filled in.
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
    // The city typed for station B was copied to the empty station A as well.
    QCOMPARE(cable->stationA()->city(), QStringLiteral("X"));
    auto* stationA = child<QWidget>(*host.editor, "stationAWidget");
    auto* sync = stationA->findChild<QAbstractButton*>(QStringLiteral("citySyncPushButton"));
    QVERIFY(sync);
    // The synchronisation is off, so the copied city does not come from that button.
    QVERIFY(!sync->isChecked());
    controller()->cancelCurrentCable();
}

void TestCableEditorWidget::hiddenImportanceIsKept()
{
    Cable* cable = typedCable();
    QVERIFY(cable);
    // The importance is stored as 2 up front, so a save that took its value from the hidden field
    // could show up as a different number.
    cable->setImportance(2);
    QVERIFY(cable->save());
    const QUuid id = cable->id();
    // Switched off before the editor is built, so the importance field and its label are hidden
    // from the start.
    GlobalConfiguration::instance()->setEvaluationEnabled(false);
    {
        EditorHost host(id, false);
        QVERIFY(!child<QWidget>(*host.editor, "importanceComboBox")->isVisible());
        QVERIFY(!child<QWidget>(*host.editor, "importanceLabel")->isVisible());
        QSignalSpy closed(host.editor.data(), &BaseForm::closed);
        QTest::mouseClick(host.apply(), Qt::LeftButton);
        QTRY_COMPARE(closed.count(), 1);
    }
    // Set back only after the block has destroyed the editor, so the later slots find the
    // evaluation enabled again.
    GlobalConfiguration::instance()->setEvaluationEnabled(true);
    Cable* stored = CoreContext::instance()->cableManager()->cable(id);
    QVERIFY(stored);
    QCOMPARE(stored->importance(), 2);
}

void TestCableEditorWidget::germanVoltageIsAccepted()
{
    // A default-constructed QLocale is a copy of the current default, kept here to be restored at
    // the end. The German one is set before the editor is built, as widgets take their locale when
    // they are created.
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    Cable* cable = typedCable();
    QVERIFY(cable);
    {
        EditorHost host(cable->id(), false);
        auto* spin = child<DoubleSpinBox>(*host.editor, "operationVoltageSpinBox");
        spin->setFocus();
        spin->selectAll();
        // The comma is the decimal separator here. The field must read 6.4 and reach the same
        // 9050.97 V as in the test with the point, while its text keeps the comma.
        QTest::keyClicks(spin, QStringLiteral("6,4"));
        QTest::keyClick(spin, Qt::Key_Return);
        QCOMPARE(spin->text(), QStringLiteral("6,4"));
        QVERIFY(spin->updateValidInput());
        QVERIFY(qAbs(cable->operationVoltage() - 9050.97) < 0.01);
        controller()->cancelCurrentCable();
    }
    QLocale::setDefault(before);
}

void TestCableEditorWidget::newCableStartsAsThreeSingleCore()
{
    Cable* created = controller()->createNewCable();
    QVERIFY(created);
    // True marks the cable as new, which gives the other title. The cable comes from the
    // controller and not from the fixtures, so the type seen below is the program's own default.
    EditorHost host(created->id(), true);
    QCOMPARE(host.editor->title(), QStringLiteral("New Cable"));
    auto* box = child<ComboBox>(*host.editor, "typeComboBox");
    QCOMPARE(box->currentText(), QStringLiteral("Three single-core"));
    QCOMPARE(currentType(*host.editor), 3);
    QTest::mouseClick(host.cancel(), Qt::LeftButton);
    // Retried because a widget with WA_DeleteOnClose is deleted only when events are processed
    // again. The pointer then turns null by itself.
    QTRY_VERIFY(!host.editor);
}

void TestCableEditorWidget::invalidFieldIsRefusedWithItsRule_data()
{
    // Each row names the input by its object name, the keys typed into it after it was emptied,
    // and the rule expected in the field, its tooltip and the warning.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // "*" stands for the number of another stored cable.
    QTest::newRow("empty number") << "cableNumberLineEdit"
                                  << ""
                                  << "Cable number must be specified";
    QTest::newRow("number of blanks") << "cableNumberLineEdit"
                                      << "   "
                                      << "Cable number must be specified";
    QTest::newRow("number of another cable") << "cableNumberLineEdit"
                                             << "*"
                                             << "A cable with this number exists";
    QTest::newRow("Uo of 0") << "operationVoltageSpinBox"
                             << "0"
                             << "Uo must be greater than 0";
    // Refused as typed: the field keeps nothing of it.
    QTest::newRow("negative Uo") << "operationVoltageSpinBox"
                                 << "-"
                                 << "Uo must be greater than 0";
    QTest::newRow("letters as Uo") << "operationVoltageSpinBox"
                                   << "kV"
                                   << "Uo must be greater than 0";
}

void TestCableEditorWidget::invalidFieldIsRefusedWithItsRule()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    // Two cables are needed: the number of the first is what the "*" row types into the second,
    // which makes a duplicate.
    Cable* other = typedCable();
    Cable* cable = typedCable();
    QVERIFY(other && cable);
    // Remembered before anything is typed, to compare with the stored cable after Cancel.
    const QString number = cable->cableNumber();
    const double voltage = cable->operationVoltage();
    EditorWindow host(cable->id());
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    QVERIFY(host.apply()->isEnabled());

    // Typed and not yet left: Apply comes by its shortcut while the field keeps the focus.
    auto* input = child<QWidget>(*host.editor, field.toLatin1().constData());
    QVERIFY(input);
    input->setFocus();
    QTRY_VERIFY(input->hasFocus());
    // Emptied by keys, as an operator would do it. For the row with nothing to type this alone is
    // the invalid input.
    QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(input, Qt::Key_Delete);
    QTest::keyClicks(input, typed == QLatin1String("*") ? other->cableNumber() : typed);
    // The field says why at once, before any Apply.
    QCOMPARE(InputMessage::textOf(input), message);
    QCOMPARE(input->toolTip(), message);
    // Only the Uo rows get here. The minus sign and the letters must never enter the field, so it
    // stays empty and the rule about 0 applies.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(input))
        QVERIFY2(!spin->text().contains(QLatin1Char('-')) &&
                     !spin->text().contains(QLatin1Char('k')),
                 qPrintable(spin->text()));
    RecordingEngine* recorder = GuiTest::Environment::current()->recorder();
    // The message in the field came before this point. What is recorded from here on belongs to
    // Apply alone.
    recorder->clear();
    QSignalSpy closed(host.editor.data(), &BaseForm::closed);
    QVERIFY(!host.apply()->shortcut().isEmpty());
    QSignalSpy clicked(host.apply(), &QAbstractButton::clicked);
    // Sent to the window and not to the button, so the field keeps the focus and its text is not
    // committed by leaving it.
    QTest::keySequence(&host.window, host.apply()->shortcut());
    // A shortcut clicks a moment later, as the button shows itself pressed first.
    QTRY_COMPARE(clicked.count(), 1);

    QCOMPARE(closed.count(), 0);
    QVERIFY(host.editor && host.editor->isVisible());
    // The refusal puts the operator back into the field at fault, with the editor still open.
    QTRY_VERIFY(input->hasFocus());
    QCOMPARE(GuiTest::operatorNotifications(recorder, QxtLogger::WarningLevel),
             QStringList{message});
    // Nothing was stored.
    QTest::mouseClick(host.cancel(), Qt::LeftButton);
    QTRY_COMPARE(closed.count(), 1);
    Cable* stored = CoreContext::instance()->cableManager()->cable(cable->id());
    QVERIFY(stored);
    QCOMPARE(stored->cableNumber(), number);
    QCOMPARE(stored->operationVoltage(), voltage);
}

void TestCableEditorWidget::refusedTypeAndMissingSectionsAreNamed()
{
    RecordingEngine* recorder = GuiTest::Environment::current()->recorder();
    Cable* untyped = GuiTest::buildCable(uniqueSpec());
    QVERIFY(untyped);
    untyped->setCableType(0);
    {
        EditorHost host(untyped->id(), false);
        // Opening the editor may log messages of its own; the check counts only those of
        // onApply().
        recorder->clear();
        host.editor->onApply();
        QCOMPARE(GuiTest::operatorNotifications(recorder, QxtLogger::WarningLevel),
                 QStringList{QStringLiteral("Cable type must be specified")});
        // This cable is given up and its editor destroyed with the block before the next one
        // becomes current.
        controller()->cancelCurrentCable();
    }
    Cable* cable = typedCable();
    QVERIFY(cable);
    EditorHost host(cable->id(), false);
    // This cable has a type, so the missing sections are the one rule left to break, and exactly
    // one message must name it.
    QVERIFY(cable->removeAllSegments());
    host.editor->onSegmentListChanged();
    recorder->clear();
    host.editor->onApply();
    QCOMPARE(GuiTest::operatorNotifications(recorder, QxtLogger::WarningLevel),
             QStringList{QStringLiteral("Cable must contain segments")});
    controller()->cancelCurrentCable();
}

void TestCableEditorWidget::editedSectionLengthIsStored()
{
    Cable* cable = typedCable();
    QVERIFY(cable);
    const QUuid id = cable->id();
    // The fixture gives phase 0 one section. Its id is kept, as it identifies the row in the list
    // and the section on the cable.
    const QList<QUuid> firstPhase = cable->segmentsOfPhase(0);
    QCOMPARE(firstPhase.size(), 1);
    EditorHost host(id, false);
    auto* tabs = child<BaseTabWidget>(*host.editor, "cableTabWidget");
    // The sections page is opened by a real click, because the list must be visible before its
    // rows can be clicked.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    QCOMPARE(tabs->currentIndex(), 1);
    QVERIFY(editSectionLength(*host.editor, cable, firstPhase.first(), QStringLiteral("275")));
    // The dialog changes the cable object only; storing it is left to Apply.
    QCOMPARE(cable->segment(firstPhase.first())->length(), 275.0);

    QSignalSpy closed(host.editor.data(), &BaseForm::closed);
    QTest::mouseClick(host.apply(), Qt::LeftButton);
    QTRY_COMPARE(closed.count(), 1);
    // The database was read anew: what the summary shows now is what was stored.
    Cable* stored = CoreContext::instance()->cableManager()->cable(id);
    QVERIFY(stored);
    for (unsigned int phase = 0; phase < 3; ++phase) {
        const QList<QUuid> sections = stored->segmentsOfPhase(phase);
        QCOMPARE(sections.size(), 1);
        // Just the edited section has the new length. The other two phases keep the fixture's 250,
        // so the edit did not spread to them.
        QCOMPARE(stored->segment(sections.first())->length(), phase == 0 ? 275.0 : 250.0);
    }
}

int main(int argc, char* argv[])
{
    // The cable plan draws with Qt Quick, which has no OpenGL here.
    qputenv("QT_QUICK_BACKEND", "software");
    // The environment comes before the application, which keeps a reference to its argc and is
    // therefore destroyed first. It is started only when the application exists, and the run ends
    // with code 1 if that fails.
    setUpProgramIdentity();
    GuiTest::Environment environment(argc, argv);
    QApplication app(environment.argc(), environment.argv());
    if (!environment.start())
        return 1;
    int result = 0;
    {
        // The test object is gone before the environment stops. The result of the tests counts
        // only if that stop succeeds as well.
        TestCableEditorWidget test;
        result = QTest::qExec(&test, argc, argv);
    }
    return environment.stop() ? result : 1;
}
#include "tst_cableeditorwidget.moc"
