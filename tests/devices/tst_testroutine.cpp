/*
 * Checks how test routines are stored as JSON files, how bad content is refused on loading and on
 * saving, and how a routine yields its fingerprint and the steps for a mode. init() clears the
 * routine folder ahead of each test run, so a test can rely on finding only files it put there
 * itself. Routines come from threeSteps(), from single steps built in place or from fixture files,
 * and values() flattens their steps so that two routines can be compared in one line. Fixtures are
 * only read: a test that needs them in the routine folder copies them there first.
 */
#include "../core/coretestsupport.h"

#include "core/globalconfiguration.h"
#include "devices/idcounter.h"
#include "devices/testroutine.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

QString fixture(const QString& name)
{
    // The macro has to be a string literal, since the compiler joins it with the path that
    // follows.
    return QStringLiteral(CORVANE_TEST_SOURCE_DIR "/fixtures/testroutines/") + name;
}

// A step takes the voltage and then the counts for DAC, VLF and slope. The three count columns
// differ as a whole (5, 10, 50, then 10, 20, 60, then 4, 8, 30), which lets
// stepsForTypePicksTheModesColumn() tell them apart. Changing these numbers changes what that test
// expects.
TestRoutine threeSteps(const QString& name = QStringLiteral("Three"))
{
    return TestRoutine(name, {TestRoutineStep(0.5, 5, 10, 4), TestRoutineStep(1.0, 10, 20, 8),
                              TestRoutineStep(1.7, 50, 60, 30)});
}

// Appends four numbers per step in the order voltage, DAC, VLF, slope. threeSteps() gives twelve
// values that begin with 0.5, 5, 10, 4.
QVector<double> values(const TestRoutine& routine)
{
    QVector<double> result;
    for (const TestRoutineStep& step : routine.steps()) {
        for (int i = 0; i < 4; ++i)
            result.append(step.value(i).toDouble());
    }
    return result;
}

} // namespace

class TestTestRoutine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void savesIntoTheRoutineFolderAndLoadsBack();
    void failedWriteKeepsThePreviousFile();
    void refusesBrokenOrUnsafeFiles_data();
    void refusesBrokenOrUnsafeFiles();
    void stepWithoutDacLoadsWithZero();
    void saveRefusesUnsafeSteps();
    void fingerprintTellsEditsApart();
    void stepsForTypePicksTheModesColumn();
    void availableRoutinesListsValidFilesSorted();
    void idCounterStartsAtOne();
};

// Runs before each slot and before each data row. A folder that does not exist yet is no error. It
// deletes whatever routineDirectory() names, so that must be a folder made for the tests.
void TestTestRoutine::init()
{
    QDir(TestRoutine::routineDirectory()).removeRecursively();
}

void TestTestRoutine::savesIntoTheRoutineFolderAndLoadsBack()
{
    // The folder is absent at this point, so the save further down has to create it.
    QVERIFY(!TestRoutine::routineDirectory().exists());
    const TestRoutine routine = threeSteps();
    const TestRoutine sameName = threeSteps();
    // Two routines with equal name and steps still get different files, so one save cannot
    // overwrite the other. The file name therefore cannot be worked out from the content.
    QVERIFY(routine.fileName() != sameName.fileName());
    const QFileInfo file(routine.fileName());
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{32}\\.trt$"))
                .match(file.fileName())
                .hasMatch());
    QCOMPARE(QDir(file.absolutePath()), TestRoutine::routineDirectory());
    QCOMPARE(file.absoluteDir().dirName(), QStringLiteral("testroutine"));

    // A routine has its file name from the start, but the file comes only with save().
    QVERIFY(!routine.exists());
    QVERIFY(routine.save());
    QVERIFY(routine.exists());

    QFile written(routine.fileName());
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    QVERIFY(text.contains("\n    ")); // indented
    const QJsonDocument document = QJsonDocument::fromJson(text);
    QVERIFY(document.isArray());
    // The file holds an array, and the routine is its first object. A plain object at the top is
    // refused on loading, as the "top-level object" row shows.
    QCOMPARE(document.array().first().toObject().value(QStringLiteral("Name")).toString(),
             QStringLiteral("Three"));

    TestRoutine loaded;
    QVERIFY(loaded.load(routine.fileName()));
    QCOMPARE(loaded.name(), QStringLiteral("Three"));
    QCOMPARE(values(loaded), values(routine));
    QCOMPARE(loaded.fingerprint(), routine.fingerprint());

    // An empty path given on purpose is refused. It does not fall back to the routine's own file
    // as save() without an argument does.
    QVERIFY(!routine.save(QString()));
    QVERIFY(!loaded.load(QString()));

    // An export leaves the routine's own file name alone.
    QTemporaryDir elsewhere;
    // Neither "deep" nor "er" exists, so the export has to create both folders.
    const QString exported = elsewhere.path() + QStringLiteral("/deep/er/x.trt");
    QVERIFY(routine.save(exported));
    QVERIFY(QFile::exists(exported));
    QCOMPARE(QFileInfo(routine.fileName()).fileName(), file.fileName());

    // The copy carries the same file name as the original. Removing the file through the copy
    // therefore also makes exists() false for the original.
    TestRoutine removable = routine;
    QVERIFY(removable.remove());
    QVERIFY(!routine.exists());
}

void TestTestRoutine::failedWriteKeepsThePreviousFile()
{
    if (::geteuid() == 0)
        QSKIP("the superuser writes into read-only folders");
    TestRoutine routine = threeSteps();
    QVERIFY(routine.save());
    QFile original(routine.fileName());
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    // Closed here so that the later open reads the file from its start again.
    original.close();

    const QString folder = TestRoutine::routineDirectory().path();
    // Without write permission on the folder no file can be created or renamed in it, while the
    // existing file could still be opened and overwritten in place. A save that wrote straight
    // into the old file would succeed here and fail the test.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    routine.setName(QStringLiteral("Changed"));
    // The result is kept and checked only after the permissions are back. A failing QVERIFY leaves
    // the function at once, and init() could not clear a folder that is still read-only.
    const bool saved = routine.save();
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!saved);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), before);
}

void TestTestRoutine::refusesBrokenOrUnsafeFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("parse error") << fixture(QStringLiteral("parseerror.trt"));
    QTest::newRow("top-level object") << fixture(QStringLiteral("toplevelobject.trt"));
    QTest::newRow("missing name") << fixture(QStringLiteral("noname.trt"));
    QTest::newRow("negative count") << fixture(QStringLiteral("negativecount.trt"));
    QTest::newRow("voltage not finite") << fixture(QStringLiteral("hugevoltage.trt"));
    QTest::newRow("negative voltage") << fixture(QStringLiteral("negativevoltage.trt"));
    QTest::newRow("missing file") << fixture(QStringLiteral("absent.trt"));
}

// A failed load must leave the object as it was. Name, steps and file name are compared, so a load
// that fills the routine before it has checked the whole file would show up here.
void TestTestRoutine::refusesBrokenOrUnsafeFiles()
{
    QFETCH(QString, file);
    // The name differs from the default of threeSteps(), and further down only the steps are
    // compared with a fresh routine.
    TestRoutine routine = threeSteps(QStringLiteral("Kept"));
    const QString fileName = routine.fileName();
    QVERIFY(!routine.load(file));
    QCOMPARE(routine.name(), QStringLiteral("Kept"));
    QCOMPARE(values(routine), values(threeSteps()));
    QCOMPARE(routine.fileName(), fileName);
}

void TestTestRoutine::stepWithoutDacLoadsWithZero()
{
    TestRoutine routine;
    QVERIFY(routine.load(fixture(QStringLiteral("nodac.trt"))));
    QCOMPARE(routine.name(), QStringLiteral("No DAC"));
    // The file has one step. Its DAC count, the second value, is filled in as 0 while the other
    // three come from the file.
    QCOMPARE(values(routine), QVector<double>({1.2, 0.0, 7.0, 3.0}));
    // Loads into the same object again. The three new steps replace the old one, since appending
    // would give four.
    QVERIFY(routine.load(fixture(QStringLiteral("good.trt"))));
    QCOMPARE(routine.stepCount(), 3);
}

// Each routine has a single bad value: a negative voltage, a negative count or an infinite
// voltage. The check at the end shows that the refusal leaves no file behind.
void TestTestRoutine::saveRefusesUnsafeSteps()
{
    const TestRoutine negative(QStringLiteral("N"), {TestRoutineStep(-0.5, 1, 1, 1)});
    QVERIFY(!negative.save());
    const TestRoutine count(QStringLiteral("C"), {TestRoutineStep(1.0, 1, -2, 1)});
    QVERIFY(!count.save());
    const TestRoutine infinite(QStringLiteral("I"),
                               {TestRoutineStep(std::numeric_limits<double>::infinity(), 1, 1, 1)});
    QVERIFY(!infinite.save());
    QVERIFY(!negative.exists() && !count.exists() && !infinite.exists());
}

void TestTestRoutine::fingerprintTellsEditsApart()
{
    auto print = [](double voltage, int dac, int vlf, int slope) {
        return TestRoutine(QStringLiteral("R"), {TestRoutineStep(voltage, dac, vlf, slope)})
            .fingerprint();
    };
    QCOMPARE(print(1.5, 1, 2, 3).size(), 16);
    // The voltage enters with limited precision: 1.5000001 counts as 1.5, while 1.55 is a
    // different routine.
    QCOMPARE(print(1.5, 1, 2, 3), print(1.5000001, 1, 2, 3));
    QVERIFY(print(1.5, 1, 2, 3) != print(1.55, 1, 2, 3));
    // "1" "12" and "11" "2" run together alike.
    QVERIFY(print(1, 1, 12, 3) != print(1, 11, 2, 3));
    // The name is part of the fingerprint, so renaming changes it even when the steps stay the
    // same.
    TestRoutine renamed = threeSteps();
    const QByteArray before = renamed.fingerprint();
    renamed.setName(QStringLiteral("Other"));
    QVERIFY(renamed.fingerprint() != before);
}

// Modes 0 and 1 read the DAC counts, mode 2 the slope counts and mode 3 the VLF counts. Modes 5
// and 6 give no steps.
void TestTestRoutine::stepsForTypePicksTheModesColumn()
{
    const TestRoutine routine = threeSteps();
    auto counts = [&](int mode) {
        QList<int> result;
        for (const TestRoutine::Step& step : routine.stepsForType(mode))
            result.append(step.count);
        return result;
    };
    QCOMPARE(counts(0), QList<int>({5, 10, 50}));
    QCOMPARE(counts(1), QList<int>({5, 10, 50}));
    QCOMPARE(counts(2), QList<int>({4, 8, 30}));
    QCOMPARE(counts(3), QList<int>({10, 20, 60}));
    QVERIFY(counts(5).isEmpty());
    QVERIFY(counts(6).isEmpty());
    QCOMPARE(routine.stepsForType(0).last().voltage, 1.7);
    // A routine without a name gives no steps for a mode, although its steps are there.
    QVERIFY(TestRoutine(QString(), routine.steps()).stepsForType(0).isEmpty());
    // A step has the columns 0 to 3, and the first index past them gives an invalid variant.
    QVERIFY(!TestRoutineStep(1.0, 1, 1, 1).value(4).isValid());
}

void TestTestRoutine::availableRoutinesListsValidFilesSorted()
{
    QDir folder = TestRoutine::routineDirectory();
    // init() has removed the folder, and QFile::copy does not create it.
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    const QStringList copies{QStringLiteral("good.trt"), QStringLiteral("parseerror.trt"),
                             QStringLiteral("toplevelobject.trt"), QStringLiteral("nodac.trt")};
    // The names become upper case, so the listing has to accept ".TRT" as well.
    for (const QString& name : copies)
        QVERIFY(QFile::copy(fixture(name), folder.filePath(name.toUpper())));
    QFile::copy(fixture(QStringLiteral("good.trt")), folder.filePath(QStringLiteral("good.txt")));

    const QList<TestRoutine> routines = TestRoutine::availableRoutines();
    // Of the five copies the .txt file has the wrong ending and two others do not load, which
    // leaves two. They are sorted by file name: GOOD.TRT comes before NODAC.TRT, while sorting by
    // routine name would put "No DAC" first.
    QCOMPARE(routines.size(), 2);
    QCOMPARE(QFileInfo(routines.at(0).fileName()).fileName(), QStringLiteral("GOOD.TRT"));
    QCOMPARE(routines.at(0).name(), QStringLiteral("Withstand 3 steps"));
    QCOMPARE(routines.at(1).name(), QStringLiteral("No DAC"));
}

void TestTestRoutine::idCounterStartsAtOne()
{
    // A counter of its own, so the first value does not depend on numbers already drawn from the
    // shared instance.
    IdCounter counter;
    QCOMPARE(counter.next(), qint64(1));
    QCOMPARE(counter.next(), qint64(2));
    QCOMPARE(&IdCounter::instance(), &IdCounter::instance());
}

CORVANE_TEST_MAIN_WITH(QCoreApplication, TestTestRoutine)
#include "tst_testroutine.moc"
