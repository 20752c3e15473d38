// The view models of one cable and of its end stations: values without and with a cable, the
// binding order of their signals, edits, validity, removal and the database reload.

#include "viewmodelfixture.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "cables/switchgear.h"
#include "cables/terminator.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "cables/viewmodels/cableviewmodel.h"
#include "cables/viewmodels/segmentlistviewmodel.h"
#include "cables/viewmodels/stationviewmodel.h"
#include "cables/viewmodels/switchgearviewmodel.h"
#include "cables/viewmodels/terminatorlistviewmodel.h"
#include "db/switchgearentity.h"
#include "db/terminationentity.h"

#include "cables/entities/switchgear.h"

#include <QSignalSpy>
#include <QtTest>

using namespace ViewModelFixture;

// Appends the signal's name to the list each time it is emitted.
#define RECORD(object, Class, signal, list)                                                        \
    QObject::connect(object, &Class::signal, object, [&list] { list << QStringLiteral(#signal); })

namespace {

// Connects every recorder with the model as context, so in one thread each slot runs directly and
// the list keeps the emission order. The lambdas hold the list by reference: it must still exist
// whenever the model emits. The returned value is a copy made at connect time, so later signals
// show up only in the caller's own list.
QStringList recordCableViewModel(CableViewModel* model, QStringList& names)
{
    RECORD(model, CableViewModel, cableChanged, names);
    RECORD(model, CableViewModel, cableIdChanged, names);
    RECORD(model, CableViewModel, cableNumberChanged, names);
    RECORD(model, CableViewModel, cableTypeIdChanged, names);
    RECORD(model, CableViewModel, commentChanged, names);
    RECORD(model, CableViewModel, installationDateChanged, names);
    RECORD(model, CableViewModel, lastModifiedChanged, names);
    RECORD(model, CableViewModel, lengthChanged, names);
    RECORD(model, CableViewModel, locationChanged, names);
    RECORD(model, CableViewModel, operationVoltageChanged, names);
    RECORD(model, CableViewModel, switchgearAChanged, names);
    RECORD(model, CableViewModel, switchgearBChanged, names);
    RECORD(model, CableViewModel, terminationAChanged, names);
    RECORD(model, CableViewModel, terminationBChanged, names);
    RECORD(model, CableViewModel, isValidChanged, names);
    // Recorded as well, so that an exact comparison of the whole list also shows when this signal
    // stays out.
    RECORD(model, CableViewModel, segmentListChanged, names);
    return names;
}

// Works like the cable recorder, with the list held by reference, but returns nothing, so the
// caller reads its own variable.
void recordStationViewModel(StationViewModel* model, QStringList& names)
{
    RECORD(model, StationViewModel, stationChanged, names);
    RECORD(model, StationViewModel, stationIdChanged, names);
    RECORD(model, StationViewModel, nameChanged, names);
    RECORD(model, StationViewModel, cityChanged, names);
    RECORD(model, StationViewModel, descriptionChanged, names);
    RECORD(model, StationViewModel, imageChanged, names);
}

// Gives the cable what a valid cable needs: both stations, a design and a voltage.
bool makeValid(Cable* cable)
{
    cable->setStationA(addStation(QStringLiteral("North"), QStringLiteral("Aton")));
    cable->setStationB(addStation(QStringLiteral("South"), QStringLiteral("Bton")));
    cable->setCableType(3);
    cable->setOperationVoltage(20000.0);
    // Hands the result back so that the caller can check it: these four values have to be enough
    // together with what the cable already carries, such as its number.
    return cable->isValid();
}

} // namespace

// The slots share one started database, and none of them resets it in between. Cable numbers
// therefore differ from test to test ("B-1", "E-1", "V-1"): a number that another cable already
// uses makes a cable invalid, which would disturb tests that look at validity.
class TestCableViewModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void freshCableViewModel();
    void bindingOrderAndRebinding();
    void editsEmitTheirSignals();
    void validity();
    void removingTheCableFallsBack();
    void emptyStationFormBecomesStationA();
    void reloadKeepsFollowingTheCable();

    void freshStationViewModel();
    void stationBinding();
    void setCityCreatesAStation();
    void removingTheStationFallsBack();

    void switchgearRows();
    void terminatorOrder();

private:
    ProgramDatabase m_database;
};

void TestCableViewModels::initTestCase()
{
    // When a check fails in initTestCase, Qt Test skips the test slots, so none of them runs
    // against a database that did not start.
    QVERIFY(m_database.start());
}

// The fallback values differ by kind: number, location and length text read "N/A", comment and
// design text are empty, numbers are zero, and dates and ids are invalid or null. Views may rely
// on these, so changing one changes what an empty form shows.
void TestCableViewModels::freshCableViewModel()
{
    CableViewModel model;
    QCOMPARE(model.cableNumber(), QStringLiteral("N/A"));
    QCOMPARE(model.location(), QStringLiteral("N/A"));
    QCOMPARE(model.lengthText(), QStringLiteral("N/A"));
    // The numeric length stays zero while its text reads "N/A", so only the text tells a missing
    // cable from one of no length.
    QCOMPARE(model.length(), 0.0);
    QCOMPARE(model.operationVoltage(), 0.0);
    QCOMPARE(model.cableType(), 0);
    QVERIFY(model.comment().isEmpty());
    QVERIFY(model.cableTypeText().isEmpty());
    QVERIFY(!model.installationDate().isValid());
    QVERIFY(!model.lastModified().isValid());
    QVERIFY(model.cableId().isNull());
    QVERIFY(model.switchgearA().isNull() && model.switchgearB().isNull());
    QVERIFY(model.terminationA().isNull() && model.terminationB().isNull());
    QVERIFY(!model.isValid());
    QVERIFY(!model.cable());
    // Setters without a cable do nothing.
    model.setCableNumber(QStringLiteral("X"));
    // Still the fallback: "X" was not kept as a value of the view model itself.
    QCOMPARE(model.cableNumber(), QStringLiteral("N/A"));
}

// Compares the full sequence and not just the set of names, so a signal moved, added or dropped
// while binding fails here.
void TestCableViewModels::bindingOrderAndRebinding()
{
    Cable* cable = addCable(QStringLiteral("B-1"));
    QVERIFY(cable);
    CableViewModel model;
    QStringList names;
    // Connected before setCable, otherwise the signals sent while binding would be missed.
    recordCableViewModel(&model, names);
    QSignalSpy ids(&model, &CableViewModel::cableIdChanged);
    model.setCable(cable, false);
    // Sixteen entries but fifteen different names: isValidChanged comes twice, once after the id
    // and once after the number. cableChanged leads, so a listener to any later signal has already
    // been told of the new cable. segmentListChanged is recorded but does not belong to binding.
    const QStringList expected{
        QStringLiteral("cableChanged"),        QStringLiteral("cableIdChanged"),
        QStringLiteral("isValidChanged"),      QStringLiteral("cableNumberChanged"),
        QStringLiteral("isValidChanged"),      QStringLiteral("cableTypeIdChanged"),
        QStringLiteral("commentChanged"),      QStringLiteral("installationDateChanged"),
        QStringLiteral("lastModifiedChanged"), QStringLiteral("lengthChanged"),
        QStringLiteral("locationChanged"),     QStringLiteral("operationVoltageChanged"),
        QStringLiteral("switchgearAChanged"),  QStringLiteral("switchgearBChanged"),
        QStringLiteral("terminationAChanged"), QStringLiteral("terminationBChanged")};
    QCOMPARE(names, expected);
    // The signal carries the new id as its argument, so a listener need not ask the view model for
    // it.
    QCOMPARE(ids.first().at(0).toUuid(), cable->id());
    QCOMPARE(model.cableNumber(), QStringLiteral("B-1"));
    QCOMPARE(model.terminationA(), cable->terminationA()->id());

    names.clear();
    // Binding the cable that is already bound must be silent, whichever value the second argument
    // has. Without this, setting the same cable again would refresh everything that listens.
    model.setCable(cable, false);
    model.setCable(cable, true);
    QVERIFY(names.isEmpty());
}

void TestCableViewModels::editsEmitTheirSignals()
{
    Cable* cable = addCable(QStringLiteral("E-1"));
    QVERIFY(cable);
    CableViewModel model;
    // Bound before the recorders are connected, so the list holds signals of the edits alone.
    model.setCable(cable, false);
    QStringList names;
    recordCableViewModel(&model, names);

    model.setCableNumber(QStringLiteral("E-2"));
    QCOMPARE(cable->cableNumber(), QStringLiteral("E-2"));
    // Only membership is checked for the number: these three signals must appear, in any order,
    // and others may come with them.
    QVERIFY(names.contains(QStringLiteral("cableNumberChanged")));
    QVERIFY(names.contains(QStringLiteral("isValidChanged")));
    QVERIFY(names.contains(QStringLiteral("cableChanged")));

    names.clear();
    model.setCableType(2);
    // As a set, order and repeats do not count, but any further signal fails. A change from one
    // design to another therefore must not emit isValidChanged, unlike a change of the number.
    QCOMPARE(QSet<QString>(names.begin(), names.end()),
             (QSet<QString>{QStringLiteral("cableTypeIdChanged"), QStringLiteral("cableChanged")}));
    QCOMPARE(model.cableTypeText(), QStringLiteral("Three-core"));

    // Every setter reaches the cable and ends in cableChanged.
    const QUuid terminator = cableManager()->terminators().last()->id();
    // The lambdas capture by reference and run within this function, while the model and the
    // terminator id still exist.
    const QList<std::function<void()>> edits{
        [&] { model.setComment(QStringLiteral("note")); },
        [&] { model.setInstallationDate(QDate(2001, 2, 3)); },
        [&] { model.setLocation(QStringLiteral("Here")); },
        [&] { model.setOperationVoltage(12000.0); },
        [&] { model.setTerminationB(terminator); },
    };
    for (const auto& edit : edits) {
        // A new spy for each edit, so that the signal of an earlier edit cannot stand in for a
        // missing one.
        QSignalSpy changed(&model, &CableViewModel::cableChanged);
        edit();
        // At least one, not exactly one: an edit may announce the cable more than once.
        QVERIFY(changed.count() >= 1);
    }
    // Read back through the view model after all edits have run, which also shows that no later
    // edit overwrote an earlier value.
    QCOMPARE(model.comment(), QStringLiteral("note"));
    QCOMPARE(model.installationDate(), QDate(2001, 2, 3));
    QCOMPARE(model.operationVoltage(), 12000.0);
    QCOMPARE(model.terminationB(), terminator);
}

// Starts from a valid cable and breaks one condition at a time, so each invalid result has a
// single cause.
void TestCableViewModels::validity()
{
    Cable* cable = addCable(QStringLiteral("V-1"));
    Cable* other = addCable(QStringLiteral("v-other"));
    QVERIFY(cable && other);
    // Done before binding, so the view model has to work out validity from a finished cable and
    // not from a series of edits.
    QVERIFY(makeValid(cable));
    CableViewModel model;
    model.setCable(cable, false);
    QVERIFY(model.isValid());
    QCOMPARE(model.lengthText(), QStringLiteral("100"));

    // Another cable's number in other letter case.
    model.setCableNumber(QStringLiteral("V-OTHER"));
    // "V-OTHER" and "v-other" count as the same number, because the comparison ignores letter
    // case.
    QVERIFY(!model.isValid());
    model.setCableNumber(QStringLiteral("V-1"));
    // Going back to the cable's own number makes it valid again: a cable is not a duplicate of
    // itself.
    QVERIFY(model.isValid());

    // Design 0: no design text and invalid.
    model.setCableType(0);
    QVERIFY(model.cableTypeText().isEmpty());
    // The number is unique again at this point and stations and voltage are untouched, so design 0
    // alone makes the cable invalid.
    QVERIFY(!model.isValid());
}

// Removes the cable through the manager, not through the view models, so both have to notice the
// removal themselves and let go of their pointer.
void TestCableViewModels::removingTheCableFallsBack()
{
    Cable* cable = addCable(QStringLiteral("R-1"));
    QVERIFY(cable);
    // Copied first, so that nothing has to be read through the cable pointer once the cable is
    // removed.
    const QUuid id = cable->id();
    CableDetailViewModel detail;
    detail.setCable(cable, false);
    CableViewModel* model = detail.cableViewModel();
    // The spies start after binding and so see only what the removal causes.
    QSignalSpy numbers(model, &CableViewModel::cableNumberChanged);
    QSignalSpy ids(model, &CableViewModel::cableIdChanged);
    QSignalSpy source(&detail, &CableDetailViewModel::dataSourceChanged);
    QVERIFY(cableManager()->removeCable(id));
    QVERIFY(!detail.cable());
    QVERIFY(!model->cable());
    // The last emission counts, since listeners end up with that value. It must carry the fallback
    // text and not the old number "R-1".
    QCOMPARE(numbers.last().at(0).toString(), QStringLiteral("N/A"));
    QVERIFY(ids.last().at(0).toUuid().isNull());
    // Exactly one: the detail view model announces the lost cable a single time, however many
    // values fall back.
    QCOMPARE(source.count(), 1);
    QCOMPARE(model->lengthText(), QStringLiteral("N/A"));
}

// A cable without stations still offers a form for each end. Typing into the form of end A creates
// a station, and this must end up as station A of the cable, without any explicit call to
// setStationA.
void TestCableViewModels::emptyStationFormBecomesStationA()
{
    Cable* cable = addCable(QStringLiteral("S-1"));
    QVERIFY(cable);
    // Precondition of the test: with a station already set, setCity would edit that one and
    // nothing would be created.
    QVERIFY(!cable->stationA());
    CableDetailViewModel detail;
    detail.setCable(cable, false);
    QVERIFY(!detail.stationAViewModel()->station());
    detail.stationAViewModel()->setCity(QStringLiteral("Cton"));
    Station* created = detail.stationAViewModel()->station();
    QVERIFY(created);
    // The same object, not an equal one, so later edits in the form reach the station the cable
    // uses.
    QCOMPARE(cable->stationA(), created);
    QCOMPARE(created->city(), QStringLiteral("Cton"));
    // The other end must stay empty: the new station belongs only to the side whose form was
    // edited.
    QVERIFY(!cable->stationB());
}

// A reload replaces the cable and station objects, so pointers from before it must not be used
// afterwards; the id is what finds the cable again. The detail view model and a plain one are both
// bound beforehand and have to move to the new objects by themselves.
void TestCableViewModels::reloadKeepsFollowingTheCable()
{
    QList<QUuid> segments;
    Cable* cable = addCable(QStringLiteral("L-1"), QStringLiteral("S50 J S60"), true, &segments);
    QVERIFY(cable);
    const QUuid id = cable->id();
    Station* station = addStation(QStringLiteral("Kept"), QStringLiteral("Kton"));
    // Station and cable are both saved, because the reload has to bring them back from the
    // database, including the link between them.
    QVERIFY(station && cableManager()->saveStation(station));
    cable->setStationA(station);
    QVERIFY(cableManager()->saveCable(cable));
    CableDetailViewModel detail;
    detail.setCable(cable, false);
    CableViewModel plain;
    plain.setCable(cable, false);
    // Section, joint and section give three rows; the same number is expected again after the
    // reload.
    QCOMPARE(detail.segmentListViewModel()->rowCount(), 3);

    QVERIFY(CoreContext::instance()->reloadDb());
    Cable* reloaded = cableManager()->cable(id);
    QVERIFY(reloaded);
    // Checked before any edit, so the switch to the new object is part of the reload itself.
    QCOMPARE(detail.cable(), reloaded);

    // Created after the reload, so only the edit below is counted. A view model still connected to
    // the old object would give zero here, one connected twice would give two.
    QSignalSpy detailNumbers(detail.cableViewModel(), &CableViewModel::cableNumberChanged);
    QSignalSpy plainNumbers(&plain, &CableViewModel::cableNumberChanged);
    QSignalSpy plainChanged(&plain, &CableViewModel::cableChanged);
    reloaded->setCableNumber(QStringLiteral("L-2"));
    QCOMPARE(detailNumbers.count(), 1);
    QCOMPARE(detailNumbers.first().at(0).toString(), QStringLiteral("L-2"));
    QCOMPARE(plainNumbers.count(), 1);
    QVERIFY(plainChanged.count() >= 1);
    // The segment list follows the new object as well.
    QCOMPARE(detail.segmentListViewModel()->rowCount(), 3);
    // So do the station view models.
    Station* reloadedStation = reloaded->stationA();
    QVERIFY(reloadedStation);
    QCOMPARE(detail.stationAViewModel()->station(), reloadedStation);
    QSignalSpy cities(detail.stationAViewModel(), &StationViewModel::cityChanged);
    reloadedStation->setCity(QStringLiteral("Kton-2"));
    QCOMPARE(cities.count(), 1);
    QCOMPARE(cities.first().at(0).toString(), QStringLiteral("Kton-2"));
    // Emitting the change on the new cable must rebuild the list. That the count is again three
    // afterwards shows that rows are replaced and not appended.
    QSignalSpy rows(detail.segmentListViewModel(), &AbstractListViewModel::rowCountChanged);
    reloaded->emitSegmentListChanged();
    QVERIFY(rows.count() >= 1);
    QCOMPARE(detail.segmentListViewModel()->rowCount(), 3);
}

// Unlike the cable view model, which shows "N/A", a station view model without a station gives
// empty texts, as a form to be filled in needs them.
void TestCableViewModels::freshStationViewModel()
{
    StationViewModel model;
    QVERIFY(model.name().isEmpty());
    QVERIFY(model.city().isEmpty());
    QVERIFY(model.description().isEmpty());
    QVERIFY(model.image().isNull());
    QVERIFY(!model.station());
}

void TestCableViewModels::stationBinding()
{
    Station* station = addStation(QStringLiteral("East"), QStringLiteral("Eton"));
    QVERIFY(station);
    StationViewModel model;
    QStringList names;
    recordStationViewModel(&model, names);
    model.setStation(station);
    // The id comes before stationChanged here, while the cable view model announces the object
    // first. The single values follow, with the city last.
    const QStringList expected{
        QStringLiteral("stationIdChanged"),   QStringLiteral("stationChanged"),
        QStringLiteral("descriptionChanged"), QStringLiteral("imageChanged"),
        QStringLiteral("nameChanged"),        QStringLiteral("cityChanged")};
    QCOMPARE(names, expected);
    QCOMPARE(model.name(), QStringLiteral("East"));
    names.clear();
    // As with cables, binding the same station again emits nothing.
    model.setStation(station);
    QVERIFY(names.isEmpty());

    // A station edit reaches the view model through the station's own signal.
    QSignalSpy cities(&model, &StationViewModel::cityChanged);
    station->setCity(QStringLiteral("Eton-2"));
    // Exactly one emission: setting the same station twice must not have connected its signals
    // twice.
    QCOMPARE(cities.count(), 1);
    QCOMPARE(cities.first().at(0).toString(), QStringLiteral("Eton-2"));
}

// Without a station the city setter does not stay idle as the cable setters do: it creates a
// station, registers it with the manager and binds it to the view model.
void TestCableViewModels::setCityCreatesAStation()
{
    StationViewModel model;
    QSignalSpy ids(&model, &StationViewModel::stationIdChanged);
    QSignalSpy added(cableManager(), &CableManager::stationAdded);
    model.setCity(QStringLiteral("Nton"));
    // One signal only, and its argument is the way to the new station: the id is looked up in the
    // manager below, which proves that the station is registered there and not just held by the
    // view model.
    QCOMPARE(ids.count(), 1);
    const QUuid id = ids.first().at(0).toUuid();
    QVERIFY(!id.isNull());
    QCOMPARE(added.count(), 1);
    Station* station = cableManager()->station(id);
    QVERIFY(station);
    QCOMPARE(station->city(), QStringLiteral("Nton"));
    QCOMPARE(model.station(), station);
}

// The manager removes the station, and the view model returns to its empty state: name empty, id
// null, no station.
void TestCableViewModels::removingTheStationFallsBack()
{
    Station* station = addStation(QStringLiteral("West"), QStringLiteral("Wton"));
    QVERIFY(station);
    StationViewModel model;
    model.setStation(station);
    QSignalSpy names(&model, &StationViewModel::nameChanged);
    QSignalSpy ids(&model, &StationViewModel::stationIdChanged);
    QVERIFY(cableManager()->removeStation(station->id()));
    QVERIFY(!model.station());
    // The name falls back in one step; a second emission would mean a needless refresh.
    QCOMPARE(names.count(), 1);
    QVERIFY(names.first().at(0).toString().isEmpty());
    QVERIFY(ids.last().at(0).toUuid().isNull());
}

// Rows stand for names, not for single switchgears: entries that share a name share a row, and the
// row keeps the ids of all of them.
void TestCableViewModels::switchgearRows()
{
    const QList<SwitchGear*> catalogue = cableManager()->switchGears();
    QVERIFY(catalogue.size() >= 2);
    SwitchGearViewModel model;
    // One row for each entry, so the names in the catalogue are distinct before the twin is added
    // below.
    QCOMPARE(model.rowCount(), catalogue.size());
    // The fallback first, whatever its name; the others by name.
    QCOMPARE(model.item(0)->data(Qt::UserRole + 1).toUuid(), Db::SwitchGearEntity::UnknownId);
    // Starts at 2 because row 0, the fallback, is exempt from the order; the first pair compared
    // is rows 1 and 2.
    for (int row = 2; row < model.rowCount(); ++row)
        QVERIFY(model.item(row - 1)->text() <= model.item(row)->text());

    // The same switchgear again: one row and a warning.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                             "^\\[SwitchGearViewModel\\]: Switchgear .* already added!$")));
    // The expected warning has to be announced before this call, and Qt Test fails the test if it
    // never arrives.
    model.addSwitchGear(catalogue.at(1));
    QCOMPARE(model.rowCount(), catalogue.size());

    // Another switchgear with a shown name joins that row.
    auto record = std::make_shared<Cables::Entities::Switchgear>();
    // A new id with an existing name makes this a different switchgear, so it must not be treated
    // as the repeated one above.
    record->SetId(QUuid::createUuid());
    Db::SwitchGearEntity entity(record);
    entity.setName(catalogue.at(1)->entity().name());
    SwitchGear* twin = cableManager()->registerSwitchGear(entity);
    QVERIFY(twin);
    QCOMPARE(twin->name(), catalogue.at(1)->name());
    model.addSwitchGear(twin);
    QCOMPARE(model.rowCount(), catalogue.size());
    const QList<QStandardItem*> rows = model.findItems(twin->name());
    QCOMPARE(rows.size(), 1);
    // The row goes on answering with the id of the switchgear that came first; the twin appears
    // only in the id list, after it.
    QCOMPARE(rows.first()->data(Qt::UserRole + 1).toUuid(), catalogue.at(1)->id());
    const QVariantList ids = rows.first()->data(SwitchGearViewModel::IdListRole).toList();
    QCOMPARE(ids, (QVariantList{QVariant::fromValue(catalogue.at(1)->id()),
                                QVariant::fromValue(twin->id())}));
}

// Terminators keep the order in which the manager returns them, with no sorting by name and no
// fallback moved to the top. Comparing row by row catches both a changed order and a mismatch of
// id and name.
void TestCableViewModels::terminatorOrder()
{
    const QList<Terminator*> catalogue = cableManager()->terminators();
    QVERIFY(catalogue.size() >= 2);
    TerminatorListViewModel model;
    QCOMPARE(model.rowCount(), catalogue.size());
    for (int row = 0; row < catalogue.size(); ++row) {
        QCOMPARE(model.item(row)->data(Qt::UserRole + 1).toUuid(), catalogue.at(row)->id());
        QCOMPARE(model.item(row)->text(), catalogue.at(row)->name());
    }
}

QTEST_MAIN(TestCableViewModels)
#include "tst_cableviewmodels.moc"
