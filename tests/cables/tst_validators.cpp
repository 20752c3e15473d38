// The cable, station and task validators, the field validator and the rating texts.

#include "cablemodelfixture.h"

#include "cables/cable.h"
#include "cables/cablevalidator.h"
#include "cables/ratingtext.h"
#include "cables/station.h"
#include "cables/stationvalidator.h"
#include "cables/taskvalidator.h"
#include "cables/validator.h"
#include "devices/task.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace CableModelFixture;

namespace {

// A cable that passes every rule: number, design code, Uo of 10 kV rms, one section.
Cable* validCable(const QString& number)
{
    // The cable stays registered after the test that made it, so its number can collide with those
    // of later cables. Tests that do not care about the number pass a fresh UUID for that reason.
    Cable* cable = registerCable("S100");
    cable->setCableNumber(number);
    cable->setCableType(3);
    cable->setLocation("Town");
    // The setter takes the peak value, while the rule judges Uo as rms: 10000 * sqrt(2) is about
    // 14142 V peak, that is 10000 V rms.
    cable->setOperationVoltage(10000.0 * std::sqrt(2.0));
    return cable;
}

// Returns the numbers of the failed rules, which are the keys of the messages. They are sorted so
// that a comparison does not depend on the order in which the container hands them out.
QList<int> rules(const AbstractValidator& validator)
{
    QList<int> result = validator.messages().keys();
    std::sort(result.begin(), result.end());
    return result;
}

// Restores the default locale when it goes.
struct LocaleGuard
{
    // Default construction copies the current default locale, so the guard must exist before
    // setDefault is called. The destructor also runs when a failed check returns early from the
    // test, so the next row starts with the old locale.
    QLocale saved;
    ~LocaleGuard() { QLocale::setDefault(saved); }
};

} // namespace

class TestValidators : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void cableRules_data();
    void cableRules();
    void cableNumberCollisions();
    void nonIntegerVoltageUnderEveryLocale_data();
    void nonIntegerVoltageUnderEveryLocale();
    // Both locale tests run over the same four rows.
    void creationTimeUnderEveryLocale_data() { nonIntegerVoltageUnderEveryLocale_data(); }
    void creationTimeUnderEveryLocale();
    void cableSignals();
    void withoutSubject();
    void stationRules();
    void taskRules();
    void taskValidityFollowsTask();
    void fieldValidator();
    void ratingTexts_data();
    void ratingTexts();

private:
    Catalogue m_catalogue;
};

void TestValidators::initTestCase()
{
    // When this fails, Qt Test runs none of the test functions, so they can rely on a started
    // catalogue.
    QVERIFY(m_catalogue.start());
}

void TestValidators::cableRules_data()
{
    QTest::addColumn<QString>("change");
    // Rule numbers as the rows show them: 0 voltage, 1 location, 2 length, 3 cable number, 4
    // design code, 5 segments. The list must match exactly, so an extra failure breaks a row too.
    QTest::addColumn<QList<int>>("failed");
    QTest::addColumn<bool>("valid");
    QTest::newRow("complete") << "" << QList<int>{} << true;
    // A missing location is accepted here because the cable has a number and a phase. The rows "no
    // segments" and "no number, no location" show the same gap reported as rule 1.
    QTest::newRow("no location, no length") << "bare" << QList<int>{} << true;
    QTest::newRow("no segments") << "no segments" << QList<int>{1, 2, 5} << false;
    QTest::newRow("design code 0") << "type 0" << QList<int>{4} << false;
    // Together with the row for 0 this brackets the accepted design codes; 1, 2 and 3 are used by
    // cables that pass rule 4.
    QTest::newRow("design code 4") << "type 4" << QList<int>{4} << false;
    QTest::newRow("Uo 0") << "uo 0" << QList<int>{0} << false;
    // A small voltage still counts as present; only the row with 0 fails rule 0.
    QTest::newRow("Uo 0.1 V rms") << "uo 0.1" << QList<int>{} << true;
    QTest::newRow("no number") << "no number" << QList<int>{3} << false;
    QTest::newRow("no number, no location")
        << "no number, no location" << QList<int>{1, 3} << false;
}

void TestValidators::cableRules()
{
    QFETCH(QString, change);
    QFETCH(QList<int>, failed);
    QFETCH(bool, valid);
    Cable* cable = validCable(QUuid::createUuid().toString());
    if (change == "bare") {
        cable->setLocation(QString());
        Db::CableEntity entity = cableRecord();
        addPhase(entity, 0, "J");
        // Replaces the cable from validCable by one built from a bare record, so number, type and
        // voltage have to be set again. What is not set here stays missing.
        cable = cableManager()->registerCable(entity);
        cable->setCableNumber(QUuid::createUuid().toString());
        cable->setCableType(1);
        cable->setOperationVoltage(230.0);
    } else if (change == "no segments") {
        Db::CableEntity entity = cableRecord();
        cable = cableManager()->registerCable(entity);
        cable->setCableNumber(QUuid::createUuid().toString());
        cable->setCableType(2);
        // 230 V peak is about 163 V rms, enough for rule 0, so this row fails only for what
        // follows from the absent segments.
        cable->setOperationVoltage(230.0);
    } else if (change.startsWith("type")) {
        // Skips the five characters of "type ", so "type 4" gives 4.
        cable->setCableType(change.mid(5).toInt());
    } else if (change == "uo 0") {
        cable->setOperationVoltage(0.0);
    } else if (change == "uo 0.1") {
        // About 0.141 V peak, which is the 0.1 V rms of the row.
        cable->setOperationVoltage(0.1 * std::sqrt(2.0));
    } else if (change.startsWith("no number")) {
        // Serves both rows that begin with "no number"; the ending decides whether the location
        // goes too.
        cable->setCableNumber(QString());
        if (change.endsWith("location"))
            cable->setLocation(QString());
    }
    CableValidator validator;
    validator.setCable(cable);
    // No call of validate() is needed first: setCable already judges the cable.
    QCOMPARE(rules(validator), failed);
    QCOMPARE(validator.isValid(), valid);
    // True for the "no segments" row alone, which therefore also fixes the wording of rules 1, 2
    // and 5.
    if (failed.contains(5)) {
        QCOMPARE(validator.messages().value(5), QStringLiteral("Cable must contain segments"));
        QCOMPARE(validator.messages().value(1), QStringLiteral("Cable location must be specified"));
        QCOMPARE(validator.messages().value(2),
                 QStringLiteral("Cable length must be greater than 0"));
    }
}

void TestValidators::cableNumberCollisions()
{
    // The two numbers differ only in case and still collide. The collision is reported under rule
    // 3 with the same text as a missing number.
    Cable* other = validCable("k1");
    Cable* cable = validCable("K1");
    CableValidator validator;
    validator.setCable(cable);
    QCOMPARE(rules(validator), QList<int>{3});
    QCOMPARE(validator.messages().value(3), QStringLiteral("Cable number must be specified"));

    // A cable never collides with itself.
    other->setCableNumber("K1-old");
    // Renaming the other cable is enough: the bound cable was not touched and validate() was not
    // called, yet the validator is valid again.
    QVERIFY(validator.isValid());
    QVERIFY(validator.messages().isEmpty());

    // A cable without record has no Uo.
    Cable bare(Db::CableEntity(nullptr), cableManager());
    CableValidator bareValidator;
    bareValidator.setCable(&bare);
    QVERIFY(bareValidator.messages().contains(0));
}

void TestValidators::nonIntegerVoltageUnderEveryLocale_data()
{
    // German and French write a decimal comma, C and US English a point, so a number turned into
    // text under one convention and read under another would show up here.
    QTest::addColumn<QString>("locale");
    QTest::newRow("C") << "C";
    QTest::newRow("en_US") << "en_US";
    QTest::newRow("de_DE") << "de_DE";
    QTest::newRow("fr_FR") << "fr_FR";
}

void TestValidators::nonIntegerVoltageUnderEveryLocale()
{
    QFETCH(QString, locale);
    LocaleGuard guard;
    QLocale::setDefault(QLocale(locale));
    // 10 kV peak is 7071.07 V rms.
    Cable* cable = validCable(QUuid::createUuid().toString());
    // The rms value has decimals, so it depends on the separator, unlike the round 10 kV that
    // validCable sets.
    cable->setOperationVoltage(10000.0);
    cable->setLocation(QString());
    CableValidator validator;
    validator.setCable(cable);
    QVERIFY2(!validator.messages().contains(0), qPrintable(validator.messages().value(0)));
    QVERIFY(validator.isValid());

    // What the field shows in this locale is accepted there.
    Validator field(&validator, 0);
    // Gives "6,4" under de_DE and "6.4" under C. The text is made and judged under the same
    // default locale.
    QString shown = QLocale().toString(6.4);
    int position = 0;
    QCOMPARE(field.validate(shown, position), QValidator::Acceptable);
    // Must be refused for its size, not its format, since it is written with the separator of the
    // same locale as the accepted text.
    QString tooSmall = QLocale().toString(0.05);
    QVERIFY(field.validate(tooSmall, position) != QValidator::Acceptable);
}

void TestValidators::creationTimeUnderEveryLocale()
{
    QFETCH(QString, locale);
    LocaleGuard guard;
    QLocale::setDefault(QLocale(locale));
    Task task(QStringLiteral("tasks/dated"), nullptr);
    // US English writes this time as 2:30:12 PM, and 5 March would still be a valid date with day
    // and month swapped, so the value tells the locale formats apart.
    task.setCreatedAt(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 12)));
    TaskValidator validator;
    validator.setTask(&task);
    validator.validate();
    // The task has neither cable nor tester, so only rule 2, the creation date, is looked at and
    // not the overall validity. On failure the date is printed as the locale writes it.
    QVERIFY2(!validator.messages().contains(2),
             qPrintable(QLocale().toString(task.createdAt(), QLocale::LongFormat)));
}

void TestValidators::cableSignals()
{
    Cable* cable = validCable(QUuid::createUuid().toString());
    cable->setCableType(0);
    cable->setOperationVoltage(0.0);
    CableValidator validator;
    // Attached before setCable, because binding the cable already announces the first result.
    QSignalSpy changed(&validator, &AbstractValidator::changed);
    validator.setCable(cable);
    // Two rules fail, but one judgement gives one signal, whose argument is the overall validity.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).toBool(), false);
    QCOMPARE(rules(validator), (QList<int>{0, 4}));

    // One blocking failure less, another still there: announced again as invalid.
    cable->setCableType(3);
    // The setter alone made the validator judge again. The signal follows a change in the set of
    // failures, even when the overall result stays false.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).toBool(), false);
    QCOMPARE(rules(validator), QList<int>{0});

    // The same failures again: nothing announced.
    cable->setComment("unchanged rules");
    QVERIFY(!validator.validate());
    QCOMPARE(changed.count(), 2);

    cable->setOperationVoltage(400.0);
    // 400 V peak is about 283 V rms, which removes the last failure, so the third signal carries
    // true.
    QCOMPARE(changed.count(), 3);
    QCOMPARE(changed.last().at(0).toBool(), true);

    // Unbound cables no longer drive it.
    validator.setCable(nullptr);
    // Read after unbinding, so a signal caused by the unbinding itself does not disturb the
    // comparison.
    const int count = changed.count();
    cable->setCableType(0);
    QCOMPARE(changed.count(), count);
}

void TestValidators::withoutSubject()
{
    CableValidator cables;
    // Cable and station validators count as valid while they have nothing to judge. The task
    // validator behaves the other way round, as taskValidityFollowsTask shows.
    QVERIFY(cables.isValid());
    StationValidator stations;
    QVERIFY(stations.isValid());

    // A destroyed cable leaves the validator without subject.
    auto* cable = validCable(QUuid::createUuid().toString());
    cable->setCableType(0);
    cables.setCable(cable);
    // Makes sure the cable was really judged invalid, so that the change to valid below can only
    // come from its destruction.
    QVERIFY(!cables.isValid());
    delete cable;
    QVERIFY(cables.isValid());
}

void TestValidators::stationRules()
{
    Station station(Db::StationEntity(QUuid::createUuid()), cableManager());
    StationValidator validator;
    QSignalSpy changed(&validator, &AbstractValidator::changed);
    validator.setStation(&station);
    // The name alone is advisory.
    QVERIFY(validator.isValid());
    // The validator was valid before the station was set and stays so, hence no announcement,
    // although the station has no name yet.
    QCOMPARE(changed.count(), 0);
    station.setName("North");
    QVERIFY(validator.isValid());

    int position = 0;
    QString text = QUuid::createUuid().toString();
    // Field 1 takes an id: any well-formed UUID will do, even one that belongs to no registered
    // station.
    QCOMPARE(validator.validateField(text, position, 1), QValidator::Acceptable);
    text = "not an id";
    QCOMPARE(validator.validateField(text, position, 1), QValidator::Invalid);
    text = QString();
    // The field is stricter than the station as a whole: an empty name is not acceptable here, yet
    // the unnamed station above was valid.
    QVERIFY(validator.validateField(text, position, 0) != QValidator::Acceptable);
    text = "x";
    // A field number without a rule is refused whatever the text.
    QCOMPARE(validator.validateField(text, position, 7), QValidator::Invalid);
}

void TestValidators::taskRules()
{
    Cable* cable = validCable(QUuid::createUuid().toString());
    Station* a = cableManager()->registerStation(Db::StationEntity(QUuid::createUuid()));
    Station* b = cableManager()->registerStation(Db::StationEntity(QUuid::createUuid()));
    cable->setStationA(a);
    cable->setStationB(b);
    // Registered like the other two but at neither end of the cable, so it fails because of its
    // place and not because it is unknown.
    Station* elsewhere = cableManager()->registerStation(Db::StationEntity(QUuid::createUuid()));

    Task task(QStringLiteral("tasks/validated"), nullptr);
    // The task holds only ids; the validator has to find the cable and its two stations through
    // them, which is why they were registered above.
    task.setCableId(cable->id());
    task.setTester("Tester");
    // Starts with the station at end B; end A is tried further down, so both ends are shown to be
    // accepted.
    task.setStationId(b->id());
    TaskValidator validator;
    validator.setTask(&task);
    QVERIFY2(validator.isValid(), qPrintable(QStringList(validator.messages().values()).join(';')));

    task.setStationId(elsewhere->id());
    QVERIFY(!validator.isValid());
    QCOMPARE(rules(validator), QList<int>{1});
    QCOMPARE(validator.messages().value(1), QStringLiteral("Station is not set"));
    task.setStationId(a->id());
    QVERIFY(validator.isValid());

    task.setTester(QString());
    task.setCreatedAt(QDateTime());
    // Rule 0 is the tester and rule 2 the creation date. Rule 1 stays satisfied because station A
    // is still set.
    QCOMPARE(rules(validator), (QList<int>{0, 2}));
    QCOMPARE(validator.messages().value(2), QStringLiteral("Creation date is not valid"));
    task.setTester("Tester");
    // Both failures are repaired, so what fails after the next change comes from the unknown
    // cable.
    task.setCreatedAt(QDateTime::currentDateTime());

    // A cable nobody registered: no station is right.
    task.setCableId(QUuid::createUuid());
    int position = 0;
    // The first two ids were right for the earlier cable and are refused now, as is the empty
    // text. Each input is a copy because validateField takes its text by non-const reference.
    for (QString input : {a->id().toString(), b->id().toString(), QString()})
        QCOMPARE(validator.validateField(input, position, 1), QValidator::Invalid);
    QVERIFY(!validator.isValid());
}

void TestValidators::taskValidityFollowsTask()
{
    TaskValidator validator;
    QVERIFY(!validator.isValid());
    // Invalid without any message: with no task there is no single rule to blame.
    QVERIFY(validator.messages().isEmpty());
    int position = 0;
    QString input = "Tester";
    // The same text would be a proper tester, but without a task it is refused.
    QCOMPARE(validator.validateField(input, position, 0), QValidator::Invalid);

    Cable* cable = validCable(QUuid::createUuid().toString());
    Station* a = cableManager()->registerStation(Db::StationEntity(QUuid::createUuid()));
    cable->setStationA(a);
    // Held by pointer so that the test can destroy the task while the validator lives on.
    auto task = std::make_unique<Task>(QStringLiteral("tasks/followed"), nullptr);
    task->setCableId(cable->id());
    task->setTester("Tester");
    task->setStationId(a->id());
    QSignalSpy changed(&validator, &AbstractValidator::changed);
    validator.setTask(task.get());
    // Going from "no task" to a valid task counts as a change and is announced once.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).toBool(), true);
    QVERIFY(validator.isValid());

    // Its task gone, the validator is no longer valid and says so.
    task.reset();
    // Destroying the task is enough to trigger the signal; nobody calls setTask or validate().
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).toBool(), false);
    QVERIFY(!validator.isValid());
}

void TestValidators::fieldValidator()
{
    // Created on the heap so that it can be deleted while the two field validators that refer to
    // it still exist.
    auto* judged = new CableValidator;
    Validator number(judged, 3);
    Validator unknown(judged, 9);
    int position = 0;
    QString input = QUuid::createUuid().toString();
    QCOMPARE(number.validate(input, position), QValidator::Acceptable);
    // Number 9 has no rule, so a text that passes as a cable number is refused here.
    QCOMPARE(unknown.validate(input, position), QValidator::Invalid);
    // Empty is never a number, whether or not another cable lacks one too.
    QString empty;
    QVERIFY(number.validate(empty, position) != QValidator::Acceptable);
    QString fixed = " K1 ";
    number.fixup(fixed);
    // fixup leaves the text alone: the surrounding blanks are neither trimmed nor replaced.
    QCOMPARE(fixed, QStringLiteral(" K1 "));
    delete judged;
    // The same text was acceptable before. With its judge gone, the field validator must notice
    // that and answer Invalid instead of using the deleted object.
    QCOMPARE(number.validate(input, position), QValidator::Invalid);
}

void TestValidators::ratingTexts_data()
{
    // Grades 1 to 4 have texts of their own. Values outside the scale, above as well as below,
    // fall back to the text of grade 0, as the rows for 7 and -1 show.
    QTest::addColumn<int>("grade");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "Not rated";
    QTest::newRow("1") << 1 << "Inconspicuous";
    QTest::newRow("2") << 2 << "Conspicuous";
    QTest::newRow("3") << 3 << "Needs repair";
    QTest::newRow("4") << 4 << "Defective";
    QTest::newRow("7") << 7 << "Not rated";
    QTest::newRow("-1") << -1 << "Not rated";
}

void TestValidators::ratingTexts()
{
    QFETCH(int, grade);
    QFETCH(QString, text);
    QCOMPARE(ratingText(grade), text);
}

QTEST_MAIN(TestValidators)
#include "tst_validators.moc"
