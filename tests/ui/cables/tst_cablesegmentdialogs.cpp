// The segment editor and the add, edit and insert dialogs, driven through their widgets: the
// saved list settings and default length, the unknown date, the shortening option, favourites,
// removing cable types, the phase and joint choices and what each dialog does to the cable.

#include "cablescreenfixture.h"

#include "cables/viewmodels/cabledetailviewmodel.h"
#include "db/segmentdescriptionentity.h"
#include "ui/cables/cablesegmentadddialog.h"
#include "ui/cables/cablesegmenteditdialog.h"
#include "ui/cables/cablesegmenteditorviewmodel.h"
#include "ui/cables/cablesegmenteditorwidget.h"
#include "ui/cables/cablesegmentinsertdialog.h"
#include "ui/cables/cablesegmentlistwidget.h"
#include "ui/kit/inputmessage.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QtTest>

using namespace CableScreens;

namespace {

// These tests build a small cable from short texts, wrap it in a detail view model and a segment
// list, and open an editor or dialog on it. They work the child widgets by object name and then
// compare the cable's segments, the stored settings or the recorded warnings with expected values.
// All of them share one process-wide configuration, one cable manager and one program database, so
// settings and favourites changed by one test stay visible to the next. The per-test setup resets
// the favourites filter and the default length and empties the log. Tests that change other
// settings put them back themselves.
GlobalConfiguration* configuration()
{
    return GlobalConfiguration::instance();
}

// Reads the default as a whole number, which is how it is compared throughout: a typed 40.6 is
// expected to come back as 41.
int savedLength()
{
    return configuration()->defaultsValue(QStringLiteral("lastSegmentLength")).toInt();
}

// Goes through the keyboard rather than setValue(), so each key passes the spin box's own input
// checks and change signals. Text the field refuses therefore shows up as it would for a user.
void typeLength(QWidget* parent, const QString& text)
{
    auto* spin = child<QDoubleSpinBox>(parent, "segmentLengthSpinBox");
    spin->setFocus();
    // The old text is selected and deleted first. Otherwise the typed digits would be added to the
    // default length already in the field, and the field would not pass through its empty state.
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_Delete);
    QTest::keyClicks(spin, text);
}

// Makes the row of the type current in the editor's table with a click on its description.
void chooseType(QWidget* parent, const SegmentDescription* type)
{
    // Works for the bare editor and for the dialogs alike, because the table is found by name
    // below whatever parent is given.
    auto* table = child<QTableView>(parent, "cableTypeView");
    QAbstractItemModel* model = table->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        // Column 4 carries the type's id under Qt::UserRole, so the match does not depend on sort
        // order or on two types sharing a description.
        if (model->index(row, 4).data(Qt::UserRole).toUuid() == type->id()) {
            const QRect cell = table->visualRect(model->index(row, 1));
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
            return;
        }
    }
    // Reached when the type is missing from the model, for example because the favourites filter
    // hides it. QFAIL returns from the function it stands in, which is why this helper has to
    // return void.
    QFAIL("type not listed");
}

// Gives the current model row of a type, or -1 when it is not listed. A row number is good only
// until the table is sorted or filtered again, so callers look it up just before use.
int rowOf(QTableView* table, const QUuid& id)
{
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        if (table->model()->index(row, 4).data(Qt::UserRole).toUuid() == id)
            return row;
    }
    return -1;
}

// Flattens one phase into numbers in cable order, with -1.0 standing for a joint. "X120 J P80"
// becomes {120, -1, 80}, so a single comparison checks the lengths, the order and the places of
// the joints.
QList<double> lengths(const Cable* cable, unsigned int phase)
{
    QList<double> result;
    for (const QUuid& id : cable->segmentsOfPhase(phase)) {
        const Segment* segment = cable->segment(id);
        result.append(segment->isJoint() ? -1.0 : segment->length());
    }
    return result;
}

// Holds the two objects a dialog takes by pointer. Declare it before the dialog, so that it is
// destroyed after it.
struct Screen
{
    explicit Screen(Cable* cable) { detail.setCable(cable, false); }
    // Declared before the list, so it is constructed first and destroyed last.
    CableDetailViewModel detail;
    CableSegmentListWidget list;
};

} // namespace

// Qt Test calls the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once for each row.
class TestCableSegmentDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void typedLengthBecomesDefault();
    void imperialLengthIsFeet();
    void editKeepsPositiveDefault_data();
    void editKeepsPositiveDefault();
    void emptyFavouritesSwitchFilterOff();
    void unknownDateShowsTodayGreyed();
    void shorteningText_data();
    void shorteningText();
    void starClickStoresFavourite();
    void sortOrderSurvivesReopening();
    void removingCableTypes();
    void defaultTypeNeverOfferedForDeletion();
    void addOnEmptySingleCore();
    void differentLastInsulationsDisableAllPhases();
    void zeroLengthKeepsAddDisabled();
    void badLengthIsRefusedWithItsMessage_data();
    void badLengthIsRefusedWithItsMessage();
    void addClosesWithoutKeepOpen();
    void editOnlySectionWithoutJoint();
    void editAllPhasesAtSameDistance();
    void editShortSection();
    void insertAtFirstSectionGoesBehind();
    void insertWithShortening_data();
    void insertWithShortening();

private:
    ViewModelFixture::ProgramDatabase m_database;
    // Set once in initTestCase() and emptied before each test, so warnings found in it belong to
    // the running test.
    RecordingEngine* m_log = nullptr;
};

void TestCableSegmentDialogs::initTestCase()
{
    // The database has to be running before the catalogue is used, since the catalogue's cable
    // types are expected to be stored records.
    QVERIFY(m_database.start());
    QVERIFY(catalogue().xlpeType && catalogue().pilcType);
    QVERIFY(catalogue().xlpeType->isStored());
    m_log = installRecordingEngine();
}

// Runs before each test and before each data row.
void TestCableSegmentDialogs::init()
{
    // With the filter left on, the table would list favourites only and chooseType() could miss
    // its type.
    configuration()->setValue(QStringLiteral("CableSegmentEditorWidget/favoriteFilter"), false);
    // Zero counts as "no default yet", which lets a test see whether an editor or dialog wrote a
    // length of its own.
    configuration()->setDefaultsValue(QStringLiteral("lastSegmentLength"), 0);
    m_log->clear();
}

void TestCableSegmentDialogs::typedLengthBecomesDefault()
{
    CableSegmentEditorWidget editor;
    typeLength(&editor, QStringLiteral("40.6"));
    // The default is kept as a whole number, so 40.6 is rounded to 41 and not cut to 40.
    QCOMPARE(savedLength(), 41);
    // A second editor gets nothing from the first one directly. It can show 41 only by reading the
    // saved default.
    CableSegmentEditorWidget next;
    QCOMPARE(child<QDoubleSpinBox>(&next, "segmentLengthSpinBox")->value(), 41.0);
}

void TestCableSegmentDialogs::imperialLengthIsFeet()
{
    // The unit system is switched before the editor is built, so the label and the conversion are
    // already imperial when it opens.
    configuration()->setUnitSystem(true);
    CableSegmentEditorWidget editor;
    CableSegmentEditorViewModel values;
    editor.setViewModel(&values);
    QCOMPARE(child<QLabel>(&editor, "lengthLabel")->text(), QStringLiteral("Length [ft]"));
    typeLength(&editor, QStringLiteral("100"));
    // The view model holds metres whatever the field shows: 100 ft times 0.3048 is 30.48 m. The
    // comparison allows a tiny difference for floating point.
    QVERIFY(std::abs(values.segmentLength() - 30.48) < 1e-6);
    // Kept as typed, in feet.
    QCOMPARE(savedLength(), 100);
    // The unit system is global, and the tests after this one count in metres.
    configuration()->setUnitSystem(false);
}

void TestCableSegmentDialogs::editKeepsPositiveDefault_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // Opening the edit dialog on an 80 m section must not replace a default of 25. With a default
    // of 0 there is nothing to keep, and the 80 is saved.
    QTest::newRow("positive default stays") << 25 << 25;
    QTest::newRow("zero becomes the length") << 0 << 80;
}

void TestCableSegmentDialogs::editKeepsPositiveDefault()
{
    QFETCH(int, before);
    QFETCH(int, after);
    FixtureCable made = makeCable(1, {QStringLiteral("X120 J P80")});
    // Set before the dialog is built, because merely opening it can already change the default.
    configuration()->setDefaultsValue(QStringLiteral("lastSegmentLength"), before);
    Screen screen(made.cable);
    // Index 2 is the P80 section, since the joint takes index 1. The field shows its 80 m in both
    // rows, whatever the default is.
    CableSegmentEditDialog dialog(made.cable->segment(made.phases[0].at(2)), &screen.detail,
                                  &screen.list);
    QCOMPARE(child<QDoubleSpinBox>(&dialog, "segmentLengthSpinBox")->value(), 80.0);
    QCOMPARE(savedLength(), after);
    // The title gives the distance at which the section starts, here 120 m, the length of the
    // section before it.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit cable section @120m"));
}

void TestCableSegmentDialogs::emptyFavouritesSwitchFilterOff()
{
    // With no favourite at all, a filter saved as "on" would leave the table empty. The editor is
    // expected to list all types instead and to save the filter as off.
    for (SegmentDescription* type : cableManager()->segmentDescriptions())
        type->setFavorite(false);
    configuration()->setValue(QStringLiteral("CableSegmentEditorWidget/favoriteFilter"), true);
    FixtureCable made = threePhaseCable();
    CableDetailViewModel detail;
    detail.setCable(made.cable, false);
    CableSegmentEditorWidget editor;
    editor.setCableDetailViewModel(&detail);
    auto* star = child<QPushButton>(&editor, "favoriteFilterPushButton");
    QVERIFY(!star->isChecked());
    QVERIFY(child<QTableView>(&editor, "cableTypeView")->model()->rowCount() > 0);
    // The setting was written as true a few lines above, so reading false shows that the editor
    // stored the change and did not just raise the button.
    QCOMPARE(configuration()->value(QStringLiteral("CableSegmentEditorWidget/favoriteFilter")),
             QVariant(false));
    // A click by the user still counts: the filter is saved as on even though no type is a
    // favourite.
    QTest::mouseClick(star, Qt::LeftButton);
    QCOMPARE(
        configuration()->value(QStringLiteral("CableSegmentEditorWidget/favoriteFilter")).toBool(),
        true);
}

void TestCableSegmentDialogs::unknownDateShowsTodayGreyed()
{
    // The null QDate gives the section no installation date, which the editor has to treat as
    // unknown.
    FixtureCable made = makeCable(1, {QStringLiteral("X100")}, QDate());
    CableDetailViewModel detail;
    detail.setCable(made.cable, false);
    CableSegmentEditorWidget editor;
    CableSegmentEditorViewModel values;
    editor.setCableDetailViewModel(&detail);
    editor.setViewModel(&values);
    auto* date = child<QDateEdit>(&editor, "installationDateEdit");
    QCOMPARE(date->date(), QDate::currentDate());
    QVERIFY(!date->isEnabled());
    QVERIFY(child<QCheckBox>(&editor, "dateUnkownButton")->isChecked());
    // The field shows today only as a placeholder. The view model keeps an invalid date, so an
    // unknown date is not turned into today's.
    QVERIFY(!values.installationDate().isValid());

    // The greyed date is drawn in another colour than the same date once it is known.
    editor.resize(900, 650);
    // Taken before the box is cleared. Both pictures show the same date at the same size, so a
    // difference between them comes from how the field is drawn.
    const QImage greyed = grabImage(date);
    // Clearing the box enables the field and makes the date it already shows the real value,
    // without the user typing it.
    QTest::keyClick(child<QCheckBox>(&editor, "dateUnkownButton"), Qt::Key_Space);
    QVERIFY(date->isEnabled());
    QCOMPARE(values.installationDate(), QDate::currentDate());
    const QImage known = grabImage(date);
    QVERIFY(!saveTestImage(greyed, QStringLiteral("date-greyed.png")).isEmpty());
    QCOMPARE(greyed.size(), known.size());
    QVERIFY(greyed != known);
}

void TestCableSegmentDialogs::shorteningText_data()
{
    QTest::addColumn<QString>("entered");
    QTest::addColumn<bool>("allPhases");
    QTest::addColumn<QString>("text");
    // The selected section is 120 m long, so 45 m leaves 120 - 45 = 75 m.
    QTest::newRow("45 m") << QStringLiteral("45") << false
                          << QStringLiteral("Shorten selected Segment from 120 m to 75 m");
    // Here 120 - 119.5 leaves only 0.5 m, and the text offers 1 m. insertWithShortening() checks
    // that the cable gets the same value.
    QTest::newRow("119.5 m") << QStringLiteral("119.5") << false
                             << QStringLiteral("Shorten selected Segment from 120 m to 1 m");
    // With all phases chosen the sections behind may differ in length, so the text names the
    // amount taken off and not a result.
    QTest::newRow("all phases") << QStringLiteral("45") << true
                                << QStringLiteral("Shorten all direct following Segment by 45 m");
}

void TestCableSegmentDialogs::shorteningText()
{
    QFETCH(QString, entered);
    QFETCH(bool, allPhases);
    QFETCH(QString, text);
    FixtureCable made = threePhaseCable();
    Screen screen(made.cable);
    CableSegmentInsertDialog dialog(made.cable->segment(made.phases[0].at(0)), &screen.detail,
                                    &screen.list);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Insert Cable Section @0m"));
    auto* option = child<QCheckBox>(&dialog, "reduceFollowingSegmentCheckBox");
    // The dialog is never shown in this test, so isVisible() would be false for every child.
    // isVisibleTo() asks whether the option would appear once the dialog does.
    QVERIFY(option->isVisibleTo(&dialog));
    if (allPhases)
        QTest::mouseClick(child<QRadioButton>(&dialog, "allPhasesRadioButton"), Qt::LeftButton);
    else
        QVERIFY(child<QRadioButton>(&dialog, "phaseL1RadioButton")->isChecked());
    // The dialog was opened on a section of L1, so another single phase cannot be picked. The
    // choice is between that phase and all of them.
    QVERIFY(!child<QRadioButton>(&dialog, "phaseL2RadioButton")->isEnabled());
    typeLength(&dialog, entered);
    QCOMPARE(option->text(), text);
}

void TestCableSegmentDialogs::starClickStoresFavourite()
{
    SegmentDescription* type = catalogue().pilcType;
    type->setFavorite(false);
    // Saving first makes the record say "no favourite". The flag found after reload() can then
    // only come from the click.
    QVERIFY(type->save());
    CableSegmentEditorWidget editor;
    editor.resize(1064, 706);
    auto* table = child<QTableView>(&editor, "cableTypeView");
    const int row = rowOf(table, type->id());
    QVERIFY(row >= 0);
    // Column 0 is the star cell.
    const QRect star = table->visualRect(table->model()->index(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, star.center());
    QVERIFY(type->isFavorite());
    // Stored at once: reading the record back keeps the flag.
    QVERIFY(type->reload());
    QVERIFY(type->isFavorite());
    // The row is looked up again by id, so the second click hits the right star even if the table
    // was reordered in between.
    QTest::mouseClick(
        table->viewport(), Qt::LeftButton, {},
        table->visualRect(table->model()->index(rowOf(table, type->id()), 0)).center());
    QVERIFY(!type->isFavorite());
}

void TestCableSegmentDialogs::sortOrderSurvivesReopening()
{
    {
        // The inner block destroys the first editor before the next one is built, so the sort
        // order has to travel through the saved settings.
        CableSegmentEditorWidget editor;
        editor.resize(1064, 706);
        QHeaderView* header = child<QTableView>(&editor, "cableTypeView")->horizontalHeader();
        // The x position is the middle of section 2. A click near a section's edge could be taken
        // as the start of a column resize.
        const int x = header->sectionViewportPosition(2) + header->sectionSize(2) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        QCOMPARE(header->sortIndicatorSection(), 2);
        // A second click on the same section keeps the column and reverses the order, which gives
        // descending.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    }
    CableSegmentEditorWidget reopened;
    QHeaderView* header = child<QTableView>(&reopened, "cableTypeView")->horizontalHeader();
    QCOMPARE(header->sortIndicatorSection(), 2);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // Puts the saved sort back to column 1, ascending (Qt::AscendingOrder is 0), so that the
    // following tests do not inherit this order.
    configuration()->setValue(QStringLiteral("CableSegmentEditorWidget/cableTypeSortColumn"), 1);
    configuration()->setValue(QStringLiteral("CableSegmentEditorWidget/cableTypeSortOrder"), 0);
}

// Tries the remove button in four situations. The question always comes first, and only after
// "Yes" is it checked whether the type is in use, so both refusals appear as warnings in the log
// and the type stays in the manager.
void TestCableSegmentDialogs::removingCableTypes()
{
    FixtureCable made = threePhaseCable();
    CableDetailViewModel detail;
    detail.setCable(made.cable, false);
    CableSegmentEditorWidget editor;
    editor.resize(1064, 706);
    editor.setCableDetailViewModel(&detail);

    // Used by the edited cable.
    chooseType(&editor, catalogue().pilcType);
    {
        // The answer is set up before the click, because the click opens a modal dialog and does
        // not return until that dialog is closed.
        ModalAnswer yes(QStringLiteral("Yes"));
        click(&editor, "removeCableTypeButton");
        QVERIFY(yes.answered());
        QCOMPARE(yes.dialogTitle(), QStringLiteral("Delete Cable Type?"));
    }
    QVERIFY(m_log->texts(QxtLogger::WarningLevel)
                .contains(QStringLiteral(
                    "[UI] Can't delete cable type because it is used in current cable.")));
    QVERIFY(cableManager()->segmentDescription(catalogue().pilcType->id()));

    // Used by another cable only: the manager refuses.
    SegmentDescription* other = storedCableType(QStringLiteral("Elsewhere"), catalogue().xlpe);
    // Builds a second cable as a plain record and registers it with the manager. The edited cable
    // does not contain the type, so the editor's first check passes and the refusal has to come
    // from the wider one.
    Db::CableEntity entity = CableModelFixture::cableRecord();
    Db::SegmentEntity& segment = entity.createSegment(0, QUuid::createUuid());
    segment.setLength(10.0);
    segment.setDetail(other->entity());
    QVERIFY(cableManager()->registerCable(entity));
    // Drops the warning of the first attempt, so the next check sees only what this attempt logs.
    m_log->clear();
    chooseType(&editor, other);
    {
        ModalAnswer yes(QStringLiteral("Yes"));
        click(&editor, "removeCableTypeButton");
        QVERIFY(yes.answered());
    }
    QVERIFY(m_log->texts(QxtLogger::WarningLevel)
                .contains(QStringLiteral("[UI] Can't delete cable type because it is used in at "
                                         "least one existing cable.")));
    QVERIFY(cableManager()->segmentDescription(other->id()));

    // "No" deletes nothing, even a type nobody uses.
    SegmentDescription* unused = storedCableType(QStringLiteral("Unused"), catalogue().xlpe);
    chooseType(&editor, unused);
    {
        ModalAnswer no(QStringLiteral("No"));
        click(&editor, "removeCableTypeButton");
        QVERIFY(no.answered());
    }
    QVERIFY(cableManager()->segmentDescription(unused->id()));
    {
        // The row is still current after "No", so the same type is asked about again without a new
        // chooseType().
        ModalAnswer yes(QStringLiteral("Yes"));
        click(&editor, "removeCableTypeButton");
        QVERIFY(yes.answered());
    }
    // Polls instead of checking once, which allows the removal to finish while events are being
    // processed.
    QTRY_VERIFY(!cableManager()->segmentDescription(unused->id()));
}

void TestCableSegmentDialogs::defaultTypeNeverOfferedForDeletion()
{
    // At start: the default type is the only favourite, so it is the row selected first.
    SegmentDescription* builtIn =
        cableManager()->segmentDescription(Db::SegmentDescriptionEntity::UnknownCablePieceId);
    QVERIFY(builtIn);
    // Leaves exactly one favourite. With the filter on, the table then has a single row, and the
    // first selection can fall on nothing else.
    for (SegmentDescription* type : cableManager()->segmentDescriptions())
        type->setFavorite(type == builtIn);
    configuration()->setValue(QStringLiteral("CableSegmentEditorWidget/favoriteFilter"), true);
    {
        CableSegmentEditorWidget favourites;
        auto* table = child<QTableView>(&favourites, "cableTypeView");
        QCOMPARE(table->model()->rowCount(), 1);
        QCOMPARE(table->currentIndex().row(), 0);
        // Nothing has been clicked yet, so the button must already be right for the row selected
        // during construction.
        QVERIFY(!child<QPushButton>(&favourites, "removeCableTypeButton")->isEnabled());
    }
    // The walk below needs the whole list, so the filter is switched off before the next editor is
    // built.
    configuration()->setValue(QStringLiteral("CableSegmentEditorWidget/favoriteFilter"), false);
    builtIn->setFavorite(false);

    CableSegmentEditorWidget editor;
    editor.resize(1064, 706);
    editor.show();
    // The arrow keys below act on the focused table, so the window is really shown first.
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto* table = child<QTableView>(&editor, "cableTypeView");
    auto* remove = child<QPushButton>(&editor, "removeCableTypeButton");
    // Asks the model for its own default flag, kept in column 2 under Qt::UserRole + 3, so the
    // expected button state does not rest on a fixed row number.
    const auto isDefaultRow = [table](int row) {
        return table->model()->index(row, 2).data(Qt::UserRole + 3).toBool();
    };
    const int defaultRow = rowOf(table, Db::SegmentDescriptionEntity::UnknownCablePieceId);
    QVERIFY(defaultRow >= 0);
    QVERIFY(table->currentIndex().isValid());
    QCOMPARE(remove->isEnabled(), !isDefaultRow(table->currentIndex().row()));

    // Walk the whole table with the arrow keys, down and up again.
    table->setFocus();
    bool metDefault = false;
    // With n rows, n steps down reach the last row from any start, and n steps up then pass every
    // row. Starting at row 2 of 5, the walk goes to 4, stays there, and comes back through 3, 2
    // and 1 to 0.
    for (int step = 0; step < 2 * table->model()->rowCount(); ++step) {
        const bool down = step < table->model()->rowCount();
        QTest::keyClick(table, down ? Qt::Key_Down : Qt::Key_Up);
        const int row = table->currentIndex().row();
        metDefault = metDefault || row == defaultRow;
        QCOMPARE(remove->isEnabled(), !isDefaultRow(row));
    }
    // Guards the loop itself: without meeting the default row, the comparisons above would never
    // have seen the button disabled.
    QVERIFY(metDefault);
}

void TestCableSegmentDialogs::addOnEmptySingleCore()
{
    FixtureCable made = makeCable(1, {});
    Screen screen(made.cable);
    CableSegmentAddDialog dialog(&screen.detail, &screen.list);
    // The dialog has to be shown, because the checks below use isVisible(), which is false for
    // children of a hidden window.
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Cable Section"));
    QVERIFY(!child<QWidget>(&dialog, "phaseSelectionFrame")->isVisible());
    // A single-core cable hides the phase choice and keeps "all phases" checked, yet only phase 0
    // receives a section.
    QVERIFY(child<QRadioButton>(&dialog, "allPhasesRadioButton")->isChecked());
    // There is no section to join to yet, so no joint is offered. The choice appears once the
    // first section has been added.
    QVERIFY(!child<QWidget>(&dialog, "jointSelectionWidget")->isVisible());
    chooseType(&dialog, catalogue().xlpeType);
    typeLength(&dialog, QStringLiteral("30"));
    QVERIFY(child<QCheckBox>(&dialog, "keepOpenCheckBox")->isChecked());
    click(&dialog, "addButton");
    QCOMPARE(lengths(made.cable, 0), QList<double>({30.0}));
    QVERIFY(!made.cable->hasSegments(1));
    QCOMPARE(made.cable->segment(made.cable->segmentsOfPhase(0).first())->segmentDescription(),
             catalogue().xlpeType);
    QVERIFY(dialog.isVisible());
    QVERIFY(child<QWidget>(&dialog, "jointSelectionWidget")->isVisible());
    // The dialog stayed open with its type and length, so a second click adds another 30 m, this
    // time with a joint in front: {30, -1, 30}.
    click(&dialog, "addButton");
    QCOMPARE(lengths(made.cable, 0), QList<double>({30.0, -1.0, 30.0}));
}

void TestCableSegmentDialogs::differentLastInsulationsDisableAllPhases()
{
    // The last sections are X, X and P. Only the end of each phase counts here, as a new section
    // is added there, and one choice of type and joint cannot suit both insulations.
    FixtureCable made = makeCable(
        2, {QStringLiteral("X100"), QStringLiteral("X100"), QStringLiteral("X50 J P100")});
    Screen screen(made.cable);
    CableSegmentAddDialog dialog(&screen.detail, &screen.list);
    QVERIFY(!child<QRadioButton>(&dialog, "allPhasesRadioButton")->isEnabled());
    // With "all phases" ruled out, the dialog falls back to L1 so that a valid choice is always
    // checked.
    QVERIFY(child<QRadioButton>(&dialog, "phaseL1RadioButton")->isChecked());
    QVERIFY(child<QWidget>(&dialog, "phaseSelectionFrame")->isVisibleTo(&dialog));

    FixtureCable same = threePhaseCable();
    Screen other(same.cable);
    CableSegmentAddDialog allowed(&other.detail, &other.list);
    QVERIFY(child<QRadioButton>(&allowed, "allPhasesRadioButton")->isEnabled());
    QVERIFY(child<QRadioButton>(&allowed, "allPhasesRadioButton")->isChecked());
}

void TestCableSegmentDialogs::zeroLengthKeepsAddDisabled()
{
    FixtureCable made = makeCable(1, {});
    Screen screen(made.cable);
    CableSegmentAddDialog dialog(&screen.detail, &screen.list);
    chooseType(&dialog, catalogue().xlpeType);
    typeLength(&dialog, QStringLiteral("0"));
    QVERIFY(!child<QPushButton>(&dialog, "addButton")->isEnabled());
    // The button must follow the field both ways, so a refused zero does not leave it disabled for
    // good.
    typeLength(&dialog, QStringLiteral("5"));
    QVERIFY(child<QPushButton>(&dialog, "addButton")->isEnabled());
}

void TestCableSegmentDialogs::badLengthIsRefusedWithItsMessage_data()
{
    QTest::addColumn<QString>("typed");
    // What the field holds afterwards: nothing of what it refused.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("addable");
    QTest::newRow("minus") << "-"
                           << "" << false;
    QTest::newRow("letters") << "abc"
                             << "" << false;
    QTest::newRow("nought") << "0"
                            << "0" << false;
    // The minus sign is refused on its own key press and the digits are then accepted, which
    // leaves "100", a valid length.
    QTest::newRow("negative number") << "-100"
                                     << "100" << true;
}

void TestCableSegmentDialogs::badLengthIsRefusedWithItsMessage()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, addable);
    FixtureCable made = makeCable(1, {});
    Screen screen(made.cable);
    CableSegmentAddDialog dialog(&screen.detail, &screen.list);
    chooseType(&dialog, catalogue().xlpeType);
    auto* spin = child<QDoubleSpinBox>(&dialog, "segmentLengthSpinBox");
    QStringList said;
    // Collects each message as it appears. After "-100" the field ends up valid, so the complaint
    // about the minus sign has to be caught on the way.
    connect(InputMessage::of(spin), &InputMessage::changed, this,
            [&said](const QString& message) { said << message; });
    const QList<double> before = lengths(made.cable, 0);

    typeLength(&dialog, typed);
    QCOMPARE(spin->text(), shown);
    QVERIFY2(said.contains(QStringLiteral("Must be a positive length")),
             qPrintable(said.join(QLatin1Char('|'))));
    auto* add = child<QPushButton>(&dialog, "addButton");
    QCOMPARE(add->isEnabled(), addable);
    if (!addable) {
        // Still said beside the field, and nothing is added.
        QCOMPARE(InputMessage::textOf(spin), QStringLiteral("Must be a positive length"));
        // A disabled button ignores the click, so the cable keeps its empty phase.
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(lengths(made.cable, 0), before);
    }
}

void TestCableSegmentDialogs::addClosesWithoutKeepOpen()
{
    FixtureCable made = threePhaseCable();
    Screen screen(made.cable);
    CableSegmentAddDialog dialog(&screen.detail, &screen.list);
    dialog.show();
    chooseType(&dialog, catalogue().pilcType);
    typeLength(&dialog, QStringLiteral("60"));
    // The box starts out checked, so one press of the space bar switches it off.
    QTest::keyClick(child<QCheckBox>(&dialog, "keepOpenCheckBox"), Qt::Key_Space);
    click(&dialog, "addButton");
    QVERIFY(!dialog.isVisible());
    // "All Phases": one joint and one section at the end of every phase.
    for (unsigned int phase = 0; phase < 3; ++phase) {
        const QList<double> shown = lengths(made.cable, phase);
        // Only the last two entries are compared, because the phases have different contents
        // before them. They must be the new joint and the 60 m section.
        QCOMPARE(shown.mid(shown.size() - 2), QList<double>({-1.0, 60.0}));
    }
}

void TestCableSegmentDialogs::editOnlySectionWithoutJoint()
{
    FixtureCable made = makeCable(1, {QStringLiteral("X100")});
    Screen screen(made.cable);
    // A first section has no joint in front of it, and a single-core cable has no phase to choose,
    // so both groups stay hidden.
    CableSegmentEditDialog dialog(made.cable->segment(made.phases[0].first()), &screen.detail,
                                  &screen.list);
    dialog.show();
    QVERIFY(!child<QWidget>(&dialog, "jointSelectionWidget")->isVisible());
    QVERIFY(!child<QWidget>(&dialog, "phaseSelectionFrame")->isVisible());
    typeLength(&dialog, QStringLiteral("110"));
    click(&dialog, "editButton");
    QVERIFY(!dialog.isVisible());
    QCOMPARE(lengths(made.cable, 0), QList<double>({110.0}));
}

// Editing for all phases changes the sections that start at the same distance as the selected one.
// The second section of L1 and L2 starts at 120 m, so both become 90 m of the new type.
void TestCableSegmentDialogs::editAllPhasesAtSameDistance()
{
    FixtureCable made = makeCable(
        2, {QStringLiteral("X120 J P80"), QStringLiteral("X120 J P80"), QStringLiteral("X100")});
    Screen screen(made.cable);
    CableSegmentEditDialog dialog(made.cable->segment(made.phases[1].at(2)), &screen.detail,
                                  &screen.list);
    dialog.show();
    QVERIFY(child<QRadioButton>(&dialog, "phaseL2RadioButton")->isChecked());
    // The section belongs to L2, so the only other choice is all phases.
    QVERIFY(!child<QRadioButton>(&dialog, "phaseL1RadioButton")->isEnabled());
    QTest::mouseClick(child<QRadioButton>(&dialog, "allPhasesRadioButton"), Qt::LeftButton);
    chooseType(&dialog, catalogue().xlpeType);
    typeLength(&dialog, QStringLiteral("90"));
    click(&dialog, "editButton");
    QCOMPARE(lengths(made.cable, 0), QList<double>({120.0, -1.0, 90.0}));
    QCOMPARE(lengths(made.cable, 1), QList<double>({120.0, -1.0, 90.0}));
    // The section is found under the id it had before, so an edit changes it in place and does not
    // replace it.
    QCOMPARE(made.cable->segment(made.phases[0].at(2))->segmentDescription(), catalogue().xlpeType);
    // Phase L3 ends before 120 m and is left as it was.
    QCOMPARE(lengths(made.cable, 2), QList<double>({100.0}));
}

void TestCableSegmentDialogs::editShortSection()
{
    // A section of half a metre between two joints can still be opened and lengthened. Only its
    // own entry changes, and both joints and neighbours stay.
    FixtureCable made = makeCable(1, {QStringLiteral("X100 J P0.5 J X50")});
    Screen screen(made.cable);
    CableSegmentEditDialog dialog(made.cable->segment(made.phases[0].at(2)), &screen.detail,
                                  &screen.list);
    typeLength(&dialog, QStringLiteral("3"));
    click(&dialog, "editButton");
    QCOMPARE(lengths(made.cable, 0), QList<double>({100.0, -1.0, 3.0, -1.0, 50.0}));
}

// At the first section the new one goes behind it, so the cable's start keeps its id. The option
// to shorten is left alone, so the phase grows from 140 m to 170 m.
void TestCableSegmentDialogs::insertAtFirstSectionGoesBehind()
{
    FixtureCable made = makeCable(1, {QStringLiteral("X100 J P40")});
    Screen screen(made.cable);
    CableSegmentInsertDialog dialog(made.cable->segment(made.phases[0].first()), &screen.detail,
                                    &screen.list);
    chooseType(&dialog, catalogue().pilcType);
    typeLength(&dialog, QStringLiteral("30"));
    click(&dialog, "insertButton");
    QCOMPARE(lengths(made.cable, 0), QList<double>({100.0, -1.0, 30.0, -1.0, 40.0}));
    QCOMPARE(made.cable->segmentsOfPhase(0).first(), made.phases[0].first());
}

void TestCableSegmentDialogs::insertWithShortening_data()
{
    QTest::addColumn<QString>("entered");
    QTest::addColumn<double>("inserted");
    QTest::addColumn<double>("left");
    // Of the 120 m section 75 m remain, and the phase keeps its 170 m: 50 + 45 + 75.
    QTest::newRow("45 m") << QStringLiteral("45") << 45.0 << 75.0;
    // The half metre left over becomes 1 m, so the phase grows slightly, from 170 m to 50 + 119.5
    // + 1 = 170.5 m.
    QTest::newRow("119.5 m") << QStringLiteral("119.5") << 119.5 << 1.0;
}

void TestCableSegmentDialogs::insertWithShortening()
{
    QFETCH(QString, entered);
    QFETCH(double, inserted);
    QFETCH(double, left);
    FixtureCable made = makeCable(1, {QStringLiteral("X50 J X120")});
    Screen screen(made.cable);
    // Opened on the second X section, unlike the test above. Here the new section goes in front of
    // the selected one, and the selected one is what gets shorter.
    CableSegmentInsertDialog dialog(made.cable->segment(made.phases[0].at(2)), &screen.detail,
                                    &screen.list);
    chooseType(&dialog, catalogue().pilcType);
    typeLength(&dialog, entered);
    QTest::keyClick(child<QCheckBox>(&dialog, "reduceFollowingSegmentCheckBox"), Qt::Key_Space);
    click(&dialog, "insertButton");
    QCOMPARE(lengths(made.cable, 0), QList<double>({50.0, -1.0, inserted, -1.0, left}));
    QCOMPARE(made.cable->phaseLength(0), 50.0 + inserted + left);
}

// The test class has Q_OBJECT and is defined in a .cpp file, so its moc output has to be included
// here, after the class.
CORVANE_CABLE_SCREEN_TEST_MAIN(TestCableSegmentDialogs)
#include "tst_cablesegmentdialogs.moc"
