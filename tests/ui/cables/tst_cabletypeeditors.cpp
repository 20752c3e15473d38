// The cable-type and joint-type editors and the joint type list, driven through their widgets:
// the half velocity in both unit systems and under a German locale, new types, the default
// joint type and the refusal to remove a joint type that the edited cable uses.

#include "cablescreenfixture.h"

#include "cables/cablebuilder.h"
#include "db/segmentdescriptionentity.h"
#include "ui/cables/cabletypeeditordialog.h"
#include "ui/cables/jointtypeeditordialog.h"
#include "ui/cables/jointtypelistwidget.h"
#include "ui/kit/inputmessage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace CableScreens;

namespace {

// The fixed id of the joint type that is there without being created by a test. The tests find it
// by this id and expect it as the fallback default.
const QUuid BuiltInJoint(QStringLiteral("{45c6c0b5-f2d4-338e-d0db-4737fb6cc0a7}"));

// Runs the modal dialog, lets the action happen inside its event loop and closes it when the
// action did not.
void runDialog(QDialog& dialog, const std::function<void()>& action)
{
    // The zero timer fires once exec() runs its event loop. With the dialog as context, the call
    // is dropped if the dialog is destroyed first. The action may capture the caller's locals by
    // reference, since exec() returns only after the dialog is closed.
    QTimer::singleShot(0, &dialog, [&dialog, action] {
        action();
        // A refused input leaves the dialog open, and exec() would then not return. Anything a
        // test wants to know about the open dialog must therefore be read inside the action.
        if (dialog.isVisible())
            dialog.close();
    });
    dialog.exec();
}

} // namespace

// The tests share one database, and the types they register or create are not removed again. New
// types are therefore found through the manager's signal and not by counting or by position.
class TestCableTypeEditors : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void velocityShownAndStored_data();
    void velocityShownAndStored();
    void germanLocaleReadsDecimalComma();
    void newTypeTakesInsulationVelocity();
    void badTypeInputIsRefused_data();
    void badTypeInputIsRefused();
    void uncheckingDefaultJointFallsBackToBuiltIn();
    void typeFilterOtherThanJointsShowsNothing();
    void usedJointTypeIsKept();

private:
    ViewModelFixture::ProgramDatabase m_database;
    RecordingEngine* m_log = nullptr;
};

// The database comes first, because the catalogue's types are looked up in the program that runs
// on it.
void TestCableTypeEditors::initTestCase()
{
    QVERIFY(m_database.start());
    QVERIFY(catalogue().xlpeType);
    m_log = installRecordingEngine();
}

// Runs after each test, also after a failed one, so imperial units or the German locale cannot
// leak into the next test.
void TestCableTypeEditors::cleanup()
{
    GlobalConfiguration::instance()->setUnitSystem(false);
    QLocale::setDefault(QLocale::c());
}

void TestCableTypeEditors::velocityShownAndStored_data()
{
    QTest::addColumn<bool>("imperial");
    QTest::addColumn<QString>("unitLabel");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<double>("stored");
    // The field holds half the velocity in metres per microsecond: 1.56e8 m/s is shown as 78, and
    // an entry of 76 is stored as 76 * 2 * 1e6 = 1.52e8.
    QTest::newRow("metric") << false << QStringLiteral("v/2 [m/µs]") << QStringLiteral("78")
                            << QStringLiteral("76") << 1.52e8;
    // The same type in feet: 78 / 0.3048 = 255.906. An entry of 250 ft/µs is 76.2 m/µs and is
    // stored as 1.524e8 m/s.
    QTest::newRow("imperial") << true << QStringLiteral("v/2 [ft/µs]") << QStringLiteral("255.906")
                              << QStringLiteral("250") << 1.524e8;
    // An existing type keeps its 1.56e8 and the dialog still closes. For a new type the same
    // letters are refused, see badTypeInputIsRefused().
    QTest::newRow("not a number keeps the velocity")
        << false << QStringLiteral("v/2 [m/µs]") << QStringLiteral("78") << QStringLiteral("fast")
        << 1.56e8;
}

void TestCableTypeEditors::velocityShownAndStored()
{
    QFETCH(bool, imperial);
    QFETCH(QString, unitLabel);
    QFETCH(QString, placeholder);
    QFETCH(QString, entry);
    QFETCH(double, stored);
    // Set before the dialog is made, so that label and placeholder are built in the unit system
    // under test; cleanup() sets it back.
    GlobalConfiguration::instance()->setUnitSystem(imperial);
    SegmentDescription* type =
        CableModelFixture::registerCableType(1.56e8, catalogue().xlpe->id(), QStringLiteral("V"));
    QVERIFY(type);

    CableTypeEditorDialog dialog;
    dialog.setSegmentDescription(type);
    QCOMPARE(child<QLabel>(&dialog, "velocityLabel")->text(), unitLabel);
    auto* velocity = child<QLineEdit>(&dialog, "velocityLineEdit");
    QCOMPARE(velocity->placeholderText(), placeholder);
    // The present velocity appears as the placeholder alone. The field starts empty, so the keys
    // typed below are the whole entry.
    QVERIFY(velocity->text().isEmpty());
    QCOMPARE(child<QLineEdit>(&dialog, "descriptionLineEdit")->text(), QStringLiteral("V"));

    runDialog(dialog, [&] {
        QTest::keyClicks(velocity, entry);
        click(&dialog, "addButton");
    });
    QVERIFY(!dialog.isVisible());
    // Compared with a tolerance of 1 m/s, because halving and converting feet leaves rounding
    // errors in the floating-point value.
    QVERIFY2(std::abs(type->velocity() - stored) < 1.0,
             qPrintable(QString::number(type->velocity())));
}

void TestCableTypeEditors::germanLocaleReadsDecimalComma()
{
    // Changes the default for the whole process, so it is set before the editor is made and put
    // back by cleanup().
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    SegmentDescription* type =
        CableModelFixture::registerCableType(1.6e8, catalogue().pilc->id(), QStringLiteral("DE"));
    CableTypeEditorDialog dialog;
    dialog.setSegmentDescription(type);
    auto* velocity = child<QLineEdit>(&dialog, "velocityLineEdit");
    QCOMPARE(velocity->placeholderText(), QStringLiteral("80"));
    runDialog(dialog, [&] {
        // With the decimal comma this reads as 76.5, stored as 76.5 * 2e6 = 1.53e8 m/s.
        QTest::keyClicks(velocity, QStringLiteral("76,5"));
        click(&dialog, "addButton");
    });
    QVERIFY(std::abs(type->velocity() - 1.53e8) < 1.0);

    // The placeholder is written the same way in every locale.
    CableTypeEditorDialog again;
    again.setSegmentDescription(type);
    QCOMPARE(child<QLineEdit>(&again, "velocityLineEdit")->placeholderText(),
             QStringLiteral("76.5"));
}

void TestCableTypeEditors::newTypeTakesInsulationVelocity()
{
    CableTypeEditorDialog dialog;
    auto* insulation = child<QComboBox>(&dialog, "isolationComboBox");
    QCOMPARE(insulation->currentIndex(), 0);
    // The insulation's id is kept in the item's user role; it leads from the preselected first
    // entry to the object whose velocity is expected.
    const QUuid firstId = insulation->model()->index(0, 0).data(Qt::UserRole).toUuid();
    const SegmentIsolation* first = cableManager()->segmentIsolation(firstId);
    QVERIFY(first);
    // Dividing by 2e6 halves the velocity and turns m/s into m/µs in one step. Six significant
    // digits are the same precision as in 255.906 above.
    QCOMPARE(child<QLineEdit>(&dialog, "velocityLineEdit")->placeholderText(),
             QString::number(first->velocity() / 2e6, 'g', 6));

    // The first argument of the signal is the new type's id, which is how the test gets at the
    // object after the dialog has closed.
    QSignalSpy added(cableManager(), &CableManager::segmentDescriptionAdded);
    runDialog(dialog, [&] {
        QTest::keyClicks(child<QLineEdit>(&dialog, "descriptionLineEdit"),
                         QStringLiteral("Fresh type"));
        QTest::mouseClick(child<QPushButton>(&dialog, "favoriteButton"), Qt::LeftButton);
        click(&dialog, "addButton");
    });
    QCOMPARE(added.count(), 1);
    SegmentDescription* created = cableManager()->segmentDescription(added.first().at(0).toUuid());
    QVERIFY(created);
    QCOMPARE(created->name(), QStringLiteral("Fresh type"));
    // No velocity was typed, yet the type has one of its own: the value offered from the
    // insulation was stored with it.
    QVERIFY(created->hasOwnVelocity());
    // Compares pointers, so the type must refer to the very insulation object the manager returned
    // before.
    QCOMPARE(created->segmentIsolation(), first);
    QVERIFY(created->isFavorite());
    QVERIFY(created->segmentType() && created->segmentType()->isCable());
}

void TestCableTypeEditors::badTypeInputIsRefused_data()
{
    QTest::addColumn<bool>("joint");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("velocity");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    // Spaces alone do not count as a name. An empty velocity column means that nothing is typed
    // into that field.
    QTest::newRow("cable type without a name") << false << "   "
                                               << ""
                                               << "descriptionLineEdit"
                                               << "Must be filled in";
    QTest::newRow("letters as velocity") << false << "Fresh"
                                         << "fast"
                                         << "velocityLineEdit"
                                         << "Must be a positive velocity";
    // This text is a valid number, so the row covers the check of the sign, apart from the check
    // that the text can be read at all.
    QTest::newRow("negative velocity") << false << "Fresh"
                                       << "-80"
                                       << "velocityLineEdit"
                                       << "Must be a positive velocity";
    QTest::newRow("joint type without a name") << true << " "
                                               << ""
                                               << "descriptionLineEdit"
                                               << "Must be filled in";
}

// A refused input keeps the editor open, says why beside the field and stores nothing.
void TestCableTypeEditors::badTypeInputIsRefused()
{
    QFETCH(bool, joint);
    QFETCH(QString, name);
    QFETCH(QString, velocity);
    QFETCH(QString, field);
    QFETCH(QString, message);
    // Both editors name their description field and add button alike, so one run of steps serves
    // either of them through the base class.
    std::unique_ptr<QDialog> dialog;
    if (joint)
        dialog = std::make_unique<JointTypeEditorDialog>();
    else
        dialog = std::make_unique<CableTypeEditorDialog>();
    QSignalSpy added(cableManager(), &CableManager::segmentDescriptionAdded);
    bool stillOpen = false;
    QString said;
    runDialog(*dialog, [&] {
        QTest::keyClicks(child<QLineEdit>(dialog.get(), "descriptionLineEdit"), name);
        // The row for the joint editor has no velocity, so the velocity field is not looked up
        // there.
        if (!velocity.isEmpty())
            QTest::keyClicks(child<QLineEdit>(dialog.get(), "velocityLineEdit"), velocity);
        click(dialog.get(), "addButton");
        // Read inside the action, because runDialog() closes a dialog that is still open as soon
        // as the action returns.
        stillOpen = dialog->isVisible();
        said = InputMessage::textOf(child<QLineEdit>(dialog.get(), field.toLatin1().constData()));
    });
    QVERIFY(stillOpen);
    QCOMPARE(said, message);
    QCOMPARE(added.count(), 0);
}

void TestCableTypeEditors::uncheckingDefaultJointFallsBackToBuiltIn()
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    SegmentDescription* builtIn = cableManager()->segmentDescription(BuiltInJoint);
    QVERIFY(builtIn);
    // Set explicitly, so the check box starts out checked whatever default was stored before.
    configuration->setDefaultsValue(QStringLiteral("DefaultJoint"), BuiltInJoint);

    JointTypeEditorDialog dialog;
    dialog.setSegmentDescription(builtIn);
    auto* isDefault = child<QCheckBox>(&dialog, "defaultCheckBox");
    QVERIFY(isDefault->isChecked());
    QCOMPARE(child<QPushButton>(&dialog, "addButton")->text(), QStringLiteral("Save"));
    runDialog(dialog, [&] {
        QTest::keyClick(isDefault, Qt::Key_Space);
        // A failed check here leaves only the lambda; runDialog() then closes the dialog and the
        // test function goes on to its next check.
        QVERIFY(!isDefault->isChecked());
        click(&dialog, "addButton");
    });
    // Unchecking stores a null id and does not choose another joint type. The fallback comes
    // later, when a list is made.
    QVERIFY(configuration->defaultsValue(QStringLiteral("DefaultJoint")).toUuid().isNull());

    JointTypeListWidget list;
    // Making the list is enough to turn the null id back into the built-in joint; no filter or
    // cable has been set yet.
    QCOMPARE(configuration->defaultsValue(QStringLiteral("DefaultJoint")).toUuid(), BuiltInJoint);
    QSignalSpy selected(&list, &JointTypeListWidget::selectedDescriptionIdChanged);
    // The filter value 4 fills the list with joint types. The spy is attached before it, so the
    // selection made while filling is recorded.
    list.setTypeFilter(4);
    QCOMPARE(list.currentJointTypeId(), BuiltInJoint);
    QVERIFY(!selected.isEmpty());
    QCOMPARE(selected.last().at(0).toUuid(), BuiltInJoint);
    QVERIFY(
        child<QComboBox>(&list, "jointTypeComboBox")->currentText().startsWith(builtIn->name()));
}

void TestCableTypeEditors::typeFilterOtherThanJointsShowsNothing()
{
    JointTypeListWidget list;
    list.setTypeFilter(4);
    // Filled first, so that the count of 0 below shows that the new filter emptied the box and not
    // that it had been empty from the start.
    QVERIFY(child<QComboBox>(&list, "jointTypeComboBox")->count() > 0);
    list.setTypeFilter(2);
    QCOMPARE(child<QComboBox>(&list, "jointTypeComboBox")->count(), 0);
    QVERIFY(list.currentJointTypeId().isNull());
    // The list is never shown, so isVisible() would be false in any case. isVisibleTo() tells
    // whether the frame would show together with the list.
    QVERIFY(!child<QWidget>(&list, "editFrame")->isVisibleTo(&list));
}

void TestCableTypeEditors::usedJointTypeIsKept()
{
    // A joint type of its own, taken into use after the list looked at the cable.
    JointTypeEditorDialog creator;
    QSignalSpy added(cableManager(), &CableManager::segmentDescriptionAdded);
    runDialog(creator, [&] {
        QTest::keyClicks(child<QLineEdit>(&creator, "descriptionLineEdit"),
                         QStringLiteral("Shrink joint"));
        click(&creator, "addButton");
    });
    QCOMPARE(added.count(), 1);
    SegmentDescription* joint = cableManager()->segmentDescription(added.first().at(0).toUuid());
    QVERIFY(joint);
    QCOMPARE(joint->name(), QStringLiteral("Shrink joint"));
    // Naming the new type leaves the names of the others as they were.
    QCOMPARE(cableManager()->segmentDescription(BuiltInJoint)->name(), QStringLiteral("Joint"));
    QVERIFY(joint->segmentType() && joint->segmentType()->isJoint());

    FixtureCable made = makeCable(1, {QStringLiteral("X100")});
    JointTypeListWidget list;
    list.setEditable(true);
    list.setTypeFilter(4);
    // Given to the list before the cable uses the joint, so the remove button is still enabled for
    // it.
    list.setCable(made.cable);
    list.selectJointType(joint->id());
    QCOMPARE(list.currentJointTypeId(), joint->id());
    auto* remove = child<QPushButton>(&list, "removeJointTypeButton");
    QVERIFY(remove->isEnabled());

    CableBuilder::SegmentData data;
    data.phase = 0;
    data.cableDescriptionId = catalogue().xlpeType->id();
    data.jointDescriptionId = joint->id();
    data.length = 50.0;
    // Adds a segment with the joint directly through the builder. The list is not told, so its
    // button still shows the earlier state and can be clicked.
    QVERIFY(CableBuilder::addSegment(made.cable, data));
    QVERIFY(made.cable->usesSegmentDescription(joint->id()));

    m_log->clear();
    // Made before the click, as the confirmation box blocks it. Even after Yes the removal has to
    // look at the cable again, notice the use and keep the joint type.
    ModalAnswer yes(QStringLiteral("Yes"));
    QTest::mouseClick(remove, Qt::LeftButton);
    QVERIFY(yes.answered());
    QCOMPARE(yes.dialogTitle(), QStringLiteral("Delete Joint Type?"));
    QVERIFY(m_log->texts(QxtLogger::WarningLevel)
                .contains(QStringLiteral(
                    "[UI] Can't delete joint type because it is used in current cable.")));
    QVERIFY(cableManager()->segmentDescription(joint->id()));

    // Once the list looks again, the button is no longer offered.
    list.setCable(made.cable);
    QVERIFY(!remove->isEnabled());
    // Nor for the built-in joint type.
    list.selectJointType(BuiltInJoint);
    QVERIFY(!remove->isEnabled());
}

CORVANE_CABLE_SCREEN_TEST_MAIN(TestCableTypeEditors)
#include "tst_cabletypeeditors.moc"
