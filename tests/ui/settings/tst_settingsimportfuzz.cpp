// Rating threshold and test routine files from outside, mutated with fixed seeds: truncations,
// byte flips, wrong types at every key, very long names and arrays, huge and non-finite numbers.
// Each file is either taken whole by the page's import or refused with a warning, within a bound
// of time, and a refused file changes nothing stored.

#include "guitestenvironment.h"
#include "settingstestsupport.h"
#include "uitestsupport.h"

#include "core/globalconfiguration.h"
#include "devices/testroutine.h"
#include "ui/settings/evaluationthresholdsettings.h"
#include "ui/settings/routinesettingswidget.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>

namespace {

// Far above what a file the page could read takes on a loaded machine.
constexpr qint64 BoundPerCaseMs = 5000;
// This counts the byte-level cases alone; the structural, number and size cases come on top. A
// fixed seed gives the same cases in the same order, so the index in a failure message leads back
// to the same file.
constexpr int MutationsPerSeed = 150;

GlobalConfiguration* configuration()
{
    return GlobalConfiguration::instance();
}

// Snapshot of the stored threshold lists, taken before an import and again after a refusal;
// comparing the two shows an added, removed or changed key alike.
QMap<QString, QVariant> storedLists()
{
    return configurationKeys(QStringLiteral("Evaluation/Classes/"));
}

// The routine folder's files with their contents' hashes.
QMap<QString, QByteArray> routineFolder()
{
    QMap<QString, QByteArray> files;
    const QDir folder = TestRoutine::routineDirectory();
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files)) {
        QFile file(entry.absoluteFilePath());
        // A file that cannot be opened is left out, so it would show in the comparison as if it
        // had gone.
        if (file.open(QIODevice::ReadOnly))
            files.insert(entry.fileName(),
                         QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1));
    }
    return files;
}

// Picks a replacement by kind, wrapping at 7. The result need not be wrong where it lands: 1 in
// place of a number is still a number, so some structural cases may rightly be taken by the
// import.
QJsonValue wrongValue(int kind)
{
    switch (kind % 7) {
    case 0:
        return QJsonValue(QJsonValue::Null);
    case 1:
        return true;
    case 2:
        return QStringLiteral("text");
    case 3:
        return 1;
    case 4:
        return QJsonArray{1, 2};
    case 5:
        return QJsonObject{{QStringLiteral("x"), 1}};
    default:
        // Undefined is the signal for replaced() to drop the key, which gives the cases with a
        // missing entry.
        return QJsonValue(QJsonValue::Undefined);
    }
}

// Replaces the value at one path of keys and indices (or removes it for Undefined).
QJsonValue replaced(const QJsonValue& value, const QList<QVariant>& path, int at,
                    const QJsonValue& with)
{
    // At the end of the path the replacement itself goes back up, and the callers put it into
    // copies of their containers. For the path 0, "agedValues", "lower" that rebuilds the pair,
    // then the element, then the array; the input stays as it was.
    if (at == path.size())
        return with;
    const QVariant step = path.at(at);
    if (step.userType() == QMetaType::QString) {
        QJsonObject object = value.toObject();
        const QJsonValue inner = replaced(object.value(step.toString()), path, at + 1, with);
        if (inner.isUndefined())
            object.remove(step.toString());
        else
            object.insert(step.toString(), inner);
        return object;
    }
    QJsonArray array = value.toArray();
    const int index = step.toInt();
    // An array keeps its length here: the element is exchanged in place, and an index past the end
    // leaves the array unchanged.
    if (index < array.size())
        array.replace(index, replaced(array.at(index), path, at + 1, with));
    return array;
}

// Every path to a value in the document.
void collectPaths(const QJsonValue& value, QList<QVariant> prefix, QList<QList<QVariant>>* paths)
{
    // A container is listed before its contents, so the first path is the empty one, for the
    // document itself. The prefix is passed by value and copied for each child, which keeps
    // siblings from adding to one another's path.
    paths->append(prefix);
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            QList<QVariant> next = prefix;
            next.append(it.key());
            collectPaths(it.value(), next, paths);
        }
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i) {
            QList<QVariant> next = prefix;
            next.append(i);
            collectPaths(array.at(i), next, paths);
        }
    }
}

// Mutations of a valid document: structural ones at every path, then seeded byte-level ones.
QList<QByteArray> mutations(const QJsonDocument& valid, quint32 seed,
                            const std::function<QJsonDocument(int)>& large)
{
    QList<QByteArray> files;
    const QByteArray text = valid.toJson();
    QList<QList<QVariant>> paths;
    collectPaths(valid.array(), {}, &paths);
    for (const QList<QVariant>& path : qAsConst(paths)) {
        // The empty path would swap out the document's own array instead of something inside it.
        if (path.isEmpty())
            continue;
        for (int kind = 0; kind < 7; ++kind)
            files.append(QJsonDocument(replaced(valid.array(), path, 0, wrongValue(kind)).toArray())
                             .toJson());
    }
    // Numbers JSON can spell but a double cannot hold, and spellings JSON does not have.
    for (const char* number : {"1e999", "-1e999", "1e-999", "NaN", "Infinity", "1e308"}) {
        // QByteArray::replace works in place, so each number starts from a fresh copy of the valid
        // text. The valid files must contain 1.5 for these cases to exist: in the routine file the
        // first step's voltage 1.5 becomes 1e999, for example.
        QByteArray changed = text;
        const int at = changed.indexOf("1.5");
        if (at >= 0)
            files.append(changed.replace(at, 3, number));
    }
    files.append(large(100000).toJson());
    // Without its quotation marks the small file has bare keys and is no longer JSON.
    files.append(large(1).toJson().replace("\"", ""));

    QRandomGenerator random(seed);
    for (int i = 0; i < MutationsPerSeed; ++i) {
        QByteArray changed = text;
        switch (random.bounded(3)) {
        case 0:
            // The new length is below the old one, so at least a byte goes, and it can be 0, an
            // empty file. A cut of one byte takes only the line feed that toJson() ends with and
            // leaves a valid document.
            changed.truncate(random.bounded(changed.size()));
            break;
        case 1:
            // Overwrites one to four bytes. A drawn byte can equal the one it replaces, so the
            // file may come out unchanged and then has to be taken.
            for (int flips = 1 + random.bounded(4); flips > 0; --flips)
                changed[random.bounded(changed.size())] = char(random.bounded(256));
            break;
        default:
            // Puts in a run of one to eight copies of a single JSON structure character. The
            // literal holds seven of them, so the index 0 to 6 stays clear of its closing zero.
            changed.insert(random.bounded(changed.size()),
                           QByteArray(1 + random.bounded(8), "[{\",:]}"[random.bounded(7)]));
            break;
        }
        files.append(changed);
    }
    return files;
}

// Outcome of one case. The harness adds its own lines to the page's warnings: a refusal that takes
// 6000 ms ends with two entries, and so fails the callers' check for exactly one.
struct Imported
{
    bool taken = false;
    // The page's warnings about the case.
    QStringList warnings;
};

// Writes the case as the file and imports it through the page, within the bound per case.
Imported importCase(const QString& path, const QByteArray& bytes, const QString& tag,
                    const std::function<bool(const QString&)>& import)
{
    Imported result;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        // Here taken stays false, but the text lacks the file's path, so the callers' check for
        // the path fails instead of counting this as a proper refusal.
        result.warnings << QStringLiteral("the case could not be written");
        return result;
    }
    // Closing flushes the bytes to disk before the page reads them. The watch and the clock start
    // afterwards, so writing a large case does not count towards the bound.
    file.close();
    LogWatch watch(tag);
    QElapsedTimer clock;
    clock.start();
    result.taken = import(path);
    if (clock.elapsed() > BoundPerCaseMs)
        result.warnings << QStringLiteral("took %1 ms").arg(clock.elapsed());
    result.warnings += watch.lines();
    return result;
}

// What a failing case said, for the failure message.
QString saidOf(int index, const QStringList& warnings)
{
    return QStringLiteral("case %1 said %2: %3")
        .arg(index)
        .arg(warnings.size())
        .arg(warnings.isEmpty() ? QStringLiteral("nothing") : warnings.join(QStringLiteral(" | ")));
}

// Adds one data row per seed. The column type has to be the quint32 that QFETCH asks for, and the
// row's name, such as "seed 11", allows that seed to be run alone.
void addSeeds(const QList<quint32>& seeds)
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : seeds)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

// Valid thresholds with the lower value below the upper one in both pairs. The aged lower value
// supplies the 1.5 that the number mutations look for.
QJsonDocument ratingFile(int elements)
{
    QJsonArray array;
    for (int i = 0; i < elements; ++i) {
        // A version 5 id is computed from its name, so index 0 has the same scope in every run.
        // Random ids would change the text under the mutations and a seed would no longer repeat
        // its cases.
        const QString scope = QUuid::createUuidV5(QUuid(), QString::number(i)).toString();
        array.append(QJsonObject{
            {QStringLiteral("scope"), scope},
            {QStringLiteral("agedValues"),
             QJsonObject{{QStringLiteral("lower"), 1.5e-9}, {QStringLiteral("upper"), 3e-9}}},
            {QStringLiteral("newValues"),
             QJsonObject{{QStringLiteral("lower"), 1e-9}, {QStringLiteral("upper"), 2e-9}}}});
    }
    return QJsonDocument(array);
}

// One routine with the given number of steps. Above ten steps the name grows as well: 100000 gives
// a name of 100000 characters, so a single case tries a long name and a long array together.
QJsonDocument routineFile(int steps)
{
    QJsonArray values;
    for (int i = 0; i < steps; ++i) {
        values.append(QJsonObject{{QStringLiteral("Voltage"), i == 0 ? 1.5 : 2.0},
                                  {QStringLiteral("DAC"), 5},
                                  {QStringLiteral("VLF"), 3},
                                  {QStringLiteral("SLOPE"), 2}});
    }
    const QString name = steps > 10 ? QString(steps, QLatin1Char('N')) : QStringLiteral("Fuzz");
    return QJsonDocument(QJsonArray{
        QJsonObject{{QStringLiteral("Name"), name}, {QStringLiteral("Values"), values}}});
}

} // namespace

// Both tests follow one pattern: build the mutations for the row's seed, import them one after
// another through a single page, and compare storage with a snapshot taken just before. What
// earlier cases stored stays there and is part of the next snapshot.
class TestSettingsImportFuzz : public QObject
{
    Q_OBJECT

private slots:
    void ratingThresholdFiles_data() { addSeeds({11u, 4242u}); }

    void ratingThresholdFiles()
    {
        QFETCH(quint32, seed);
        EvaluationThresholdSettings page;
        QTemporaryDir folder;
        const QList<QByteArray> files = mutations(ratingFile(3), seed, ratingFile);
        // Three elements with 8 paths each give 24 × 7 = 168 structural cases; 6 numbers, 2 sizes
        // and 150 seeded ones make 326. The seeded ones alone would not pass, so this notices
        // structural cases that went missing.
        QVERIFY(files.size() > 200);
        int taken = 0;
        for (int i = 0; i < files.size(); ++i) {
            const QString path = folder.filePath(QStringLiteral("case%1.rat").arg(i));
            // Something stored that an import would replace.
            configuration()->setEvaluationClasses(
                QUuid(QStringLiteral("{00000000-0000-0000-0000-00000000000a}")),
                {QPointF(0, 7e-9), QPointF(1, 8e-9)}, true);
            // Taken after the preset above, so that the preset itself does not count as a change
            // made by the import.
            const QMap<QString, QVariant> before = storedLists();
            const Imported result =
                importCase(path, files.at(i), QStringLiteral("[EvaluationThresholdSettings]:"),
                           [&page](const QString& file) { return page.importFile(file); });
            const bool imported = result.taken;
            const QStringList& warned = result.warnings;
            if (!imported) {
                QCOMPARE(storedLists(), before);
                QVERIFY2(warned.size() == 1 && warned.first().contains(path),
                         qPrintable(saidOf(i, warned)));
                continue;
            }
            ++taken;
            QVERIFY2(warned.isEmpty(), qPrintable(saidOf(i, warned)));
            // Taken whole: every element's lists as the file holds them (the last of a scope).
            QMap<QUuid, QJsonObject> elements;
            for (const QJsonValue& value : QJsonDocument::fromJson(files.at(i)).array())
                elements.insert(QUuid(value[QStringLiteral("scope")].toString()), value.toObject());
            // Bytes that Qt cannot parse give an empty array here. Without this check the loop
            // below would run zero times and a wrongly accepted file would pass.
            QVERIFY(!elements.isEmpty());
            for (auto it = elements.cbegin(); it != elements.cend(); ++it) {
                for (bool aged : {true, false}) {
                    const QJsonObject pair = it.value()[aged ? QStringLiteral("agedValues")
                                                             : QStringLiteral("newValues")]
                                                 .toObject();
                    const QList<QPointF> stored =
                        configuration()->evaluationClasses(it.key(), aged);
                    // A stored list is two points, the lower limit first and the upper second,
                    // with the value in y. QCOMPARE judges doubles relative to their size, so even
                    // values around 1e-9 are told apart.
                    QCOMPARE(stored.size(), 2);
                    QCOMPARE(stored.at(0).y(), pair[QStringLiteral("lower")].toDouble());
                    QCOMPARE(stored.at(1).y(), pair[QStringLiteral("upper")].toDouble());
                }
            }
        }
        // The valid shape survives some mutations (an extra key, a changed digit).
        QVERIFY(taken > 0);
        // Together with the check above this rules out a page that refuses everything and one that
        // accepts everything.
        QVERIFY(taken < files.size());
    }

    void testRoutineFiles_data() { addSeeds({7u, 90210u}); }

    void testRoutineFiles()
    {
        QFETCH(quint32, seed);
        // The folder is emptied before the page is built, so routines written for the previous
        // seed are not there to meet this row's names.
        QDir(TestRoutine::routineDirectory()).removeRecursively();
        QVERIFY(QDir().mkpath(TestRoutine::routineDirectory().absolutePath()));
        RoutineSettingsWidget page;
        QTemporaryDir folder;
        const QList<QByteArray> files = mutations(routineFile(3), seed, routineFile);
        // Each of the three steps has 5 paths, and the routine, its name and its value list add 3:
        // 18 × 7 = 126 structural cases, with 8 number and size cases and 150 seeded ones 284.
        QVERIFY(files.size() > 150);
        int taken = 0;
        for (int i = 0; i < files.size(); ++i) {
            const QString path = folder.filePath(QStringLiteral("case%1.trt").arg(i));
            const QMap<QString, QByteArray> before = routineFolder();
            const int listed = page.testRoutines().size();
            const Imported result =
                importCase(path, files.at(i), QStringLiteral("[RoutineSettingsWidget]:"),
                           [&page](const QString& file) { return page.importFile(file); });
            const bool imported = result.taken;
            const QStringList& warned = result.warnings;
            if (!imported) {
                QCOMPARE(routineFolder(), before);
                // A refused file must leave the page's list alone as well as the folder; a routine
                // that was listed but not written would show here.
                QCOMPARE(page.testRoutines().size(), listed);
                QVERIFY2(warned.size() == 1 && warned.first().contains(path),
                         qPrintable(saidOf(i, warned)));
                continue;
            }
            ++taken;
            QVERIFY2(warned.isEmpty(), qPrintable(saidOf(i, warned)));
            // A taken file adds one routine, at the end of the list, which is why the checks below
            // look at the last entry.
            QCOMPARE(page.testRoutines().size(), listed + 1);
            const TestRoutine& routine = page.testRoutines().last();
            QVERIFY(RoutineSettingsWidget::routineProblem(routine, true).isEmpty());
            // Written when its name was new, else listed only.
            const bool nameWasNew = std::none_of(
                page.testRoutines().cbegin(), page.testRoutines().cend() - 1,
                [&](const TestRoutine& other) { return other.name() == routine.name(); });
            // The search above stops before the last entry, as that is the new routine and would
            // match itself. A repeated name such as "Fuzz" lengthens the list but not the folder.
            QCOMPARE(routineFolder().size(), before.size() + (nameWasNew ? 1 : 0));
        }
        QVERIFY(taken > 0);
        QVERIFY(taken < files.size());
    }
};

CORVANE_GUI_TEST_MAIN(TestSettingsImportFuzz)

#include "tst_settingsimportfuzz.moc"
