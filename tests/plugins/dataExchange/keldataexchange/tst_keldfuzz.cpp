// Damaged and hostile variants of the reference fixtures, read through the fuzz helper: cut at
// every tenth byte, random bytes changed, every member given values of the wrong type, deep
// nesting, long texts and versions around the supported ones. Every variant must end in a read
// state of the reader's table, within its time and memory, and nothing beside the documents'
// folders may change.

#include "keldtesthelpers.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace KeldTest;

namespace {

// The number of variants passed to one run of the helper, each as one argument on its command
// line.
constexpr int BatchSize = 250;
// The time is granted to a batch as a whole: a full one gets 250 * 10000 + 30000 = 2530000 ms.
constexpr int MillisecondsPerCase = 10000;

// Every entry below the folder with its size and time, except the variants the test writes.
QStringList snapshot(const QString& folder)
{
    QStringList entries;
    // Hidden and system entries are included so that a hidden temporary file or a broken link also
    // shows up as a change.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.fileName().startsWith(QLatin1String("variant_")))
            continue;
        // A folder's own time changes with the variants written into it; what it holds is listed.
        if (info.isDir() && !info.isSymLink()) {
            entries << info.filePath();
            continue;
        }
        // A link is entered with -1, since size() would give the size of the file it points to.
        entries << QStringLiteral("%1 %2 %3")
                       .arg(info.filePath())
                       .arg(info.isSymLink() ? -1 : info.size())
                       .arg(info.lastModified().toMSecsSinceEpoch());
    }
    // The iterator promises no order, so the lists are sorted to make two snapshots comparable.
    entries.sort();
    return entries;
}

// A member is named by the keys and indexes that lead to it from the root.
using Path = QList<QVariant>;

// Lists a member before the members inside it. Array elements are passed through but not listed
// themselves: {"tasks": [{"uuid": "x"}]} gives the paths "tasks" and "tasks", 0, "uuid".
void collectMembers(const QJsonValue& value, const Path& path, QList<Path>& out)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const Path member = path + Path{it.key()};
            out << member;
            collectMembers(it.value(), member, out);
        }
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i)
            collectMembers(array.at(i), path + Path{i}, out);
    }
}

// Returns a copy of the value with the member at the path exchanged. Qt's JSON containers are
// values, so each level is changed in a copy and put back into its parent. For "tasks", 0, "uuid"
// the calls go through object, array and object, and at 3 the replacement is returned. The path
// must come from the same document.
QJsonValue replaced(const QJsonValue& value, const Path& path, int at, const QJsonValue& with)
{
    if (at == path.size())
        return with;
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        const QString key = path.at(at).toString();
        object.insert(key, replaced(object.value(key), path, at + 1, with));
        return object;
    }
    QJsonArray array = value.toArray();
    const int index = path.at(at).toInt();
    array.replace(index, replaced(array.at(index), path, at + 1, with));
    return array;
}

// Every member of every object given each value of a wrong type in turn.
QList<QByteArray> wrongTypes(const QByteArray& document)
{
    const QJsonValue root = QJsonDocument::fromJson(document).object();
    // Besides the array, the object and the text there are two numbers beyond a 32-bit integer:
    // 1e308, and -2147483649, which is one below the smallest.
    const QList<QJsonValue> replacements{QJsonArray{1, "x"}, QJsonObject{{"a", 1}},
                                         QStringLiteral("NaN"), 1e308, -2147483649.0};
    QList<Path> members;
    collectMembers(root, Path(), members);
    QList<QByteArray> result;
    for (const Path& member : qAsConst(members)) {
        for (const QJsonValue& replacement : replacements) {
            // Each variant starts from the untouched root, so it differs from the document in one
            // member only. A document with 40 members gives 40 * 5 = 200 variants.
            const QJsonObject changed = replaced(root, member, 0, replacement).toObject();
            result << QJsonDocument(changed).toJson(QJsonDocument::Compact);
        }
    }
    return result;
}

// The brackets are balanced, so the text is well-formed JSON at any depth. Depth 3 gives "tasks":
// [[[]]].
QByteArray nested(int depth)
{
    return QByteArray("{\"version\": 4, \"versionMinor\": 2, \"tasks\": ") +
           QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
}

QList<QByteArray> variantsOf(const QString& name, const QByteArray& document, quint32 seed)
{
    QList<QByteArray> variants;
    const bool large = name == "v2" || name == "v4.2" || name == "unsafe";
    if (large || document.size() < 100) {
        // The first cut is at 0, so an empty file is among the variants. A document of 95 bytes is
        // cut at 0, 10 and so on up to 90, which gives ten.
        for (int cut = 0; cut < document.size(); cut += 10)
            variants << document.left(cut);
    }
    // A fixed seed gives the same damage in every run, so a failing variant can be made again.
    QRandomGenerator random(seed);
    if (document.size() > 100) {
        for (int i = 0; i < 150; ++i) {
            QByteArray changed = document;
            // bounded(8) gives 0 to 7, hence one to eight changes. The same position may be drawn
            // twice.
            const int flips = 1 + random.bounded(8);
            for (int f = 0; f < flips; ++f)
                changed[random.bounded(changed.size())] = char(random.bounded(256));
            variants << changed;
        }
    }
    if (name == "v2" || name == "v4.2") {
        variants << wrongTypes(document);
        QJsonObject root = QJsonDocument::fromJson(document).object();
        // The 14 versions and 6 minor versions give 84 variants. The smallest integer is written
        // as a subtraction because the literal 2147483648 does not fit an int and would give the
        // expression a wider type.
        const QList<QJsonValue> versions{
            -1,  0,    1,           2, 3, 4, 5, 6, 2147483647, -2147483647 - 1, QStringLiteral("4"),
            4.5, true, QJsonValue()};
        const QList<QJsonValue> minors{-1, 0, 1, 2, 3, QStringLiteral("2")};
        for (const QJsonValue& version : versions) {
            for (const QJsonValue& minor : minors) {
                root.insert("version", version);
                root.insert("versionMinor", minor);
                variants << QJsonDocument(root).toJson(QJsonDocument::Compact);
            }
        }
        // Long texts where the reader keeps or compares them.
        root = QJsonDocument::fromJson(document).object();
        // The document needs at least one station and one task, as element 0 of both arrays is
        // assigned below. toArray() and toObject() return copies, so each changed part is put back
        // into its parent.
        QJsonArray stations = root.value("stations").toArray();
        QJsonObject first = stations.first().toObject();
        first.insert("location", QString(8 << 20, QLatin1Char('L')));
        first.insert("imagepath", QString(1 << 20, QLatin1Char('/')));
        stations[0] = first;
        root.insert("stations", stations);
        QJsonArray tasks = root.value("tasks").toArray();
        QJsonObject task = tasks.first().toObject();
        task.insert("path", QString(1 << 20, QLatin1Char('a')) + "/..");
        task.insert("uuid", QString(1 << 20, QLatin1Char('{')));
        tasks[0] = task;
        root.insert("tasks", tasks);
        variants << QJsonDocument(root).toJson(QJsonDocument::Compact);
    }
    if (name == "v4.2") {
        for (int depth : {64, 1000, 1025, 100000})
            variants << nested(depth);
    }
    return variants;
}

} // namespace

class TestKeldFuzz : public QObject
{
    Q_OBJECT

private slots:
    void damagedDocumentsEndInAReadState();
};

// The script writes the documents and prints a name and path for each. Every document is turned
// into variants, which the helper reads in batches while its output is checked. The folder is
// recorded before the first variant is written and compared after the last batch.
void TestKeldFuzz::damagedDocumentsEndInAReadState()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ScriptRun run = runScript({"write", dir.path()});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.errors));
    const QStringList before = snapshot(dir.path());

    // A sanitizer build of the helper can stand in for the plain one.
    const QString helper = qEnvironmentVariable(
        "KELD_FUZZ_HELPER", QStringLiteral(CORVANE_TEST_BINARY_DIR "/helper_keldfuzz"));
    QVERIFY(QFile::exists(helper));
    // The seed goes up by one per document, so the damage done to a document depends on its place
    // in the script's output.
    quint32 seed = 20240611;
    int cases = 0;
    for (const QString& line : run.output.split('\n', Qt::SkipEmptyParts)) {
        const QString name = line.section(' ', 0, 0);
        // Takes everything after the first space, so a path containing spaces stays whole.
        const QString path = line.section(' ', 1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> variants = variantsOf(name, file.readAll(), seed++);
        // The variants lie beside the document, so that its paths lead where the document's do.
        QStringList files;
        for (int i = 0; i < variants.size(); ++i) {
            // The numbers start at 0 for each document, so documents in the same folder overwrite
            // each other's variants. The batches of one document must therefore finish before the
            // next one is written.
            const QString variant =
                QFileInfo(path).absolutePath() + QStringLiteral("/variant_%1.keld").arg(i);
            QFile out(variant);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(variants.at(i)), qint64(variants.at(i).size()));
            out.close();
            files << variant;
        }
        for (int from = 0; from < files.size(); from += BatchSize) {
            const QStringList batch = files.mid(from, BatchSize);
            QProcess process;
            process.start(helper, batch);
            QVERIFY(process.waitForStarted(30000));
            const bool ended = process.waitForFinished(batch.size() * MillisecondsPerCase + 30000);
            if (!ended)
                process.kill();
            // After a kill this waits for the process to be gone, so that its exit status and
            // remaining output can be read.
            process.waitForFinished(5000);
            const QStringList lines =
                QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
            const QString last = lines.isEmpty() ? QString() : lines.last();
            // A last line beginning with "start" means that the helper ended while busy with that
            // case. "start 17" names the file at position 17 of the batch, counted from 0.
            const QString failed =
                last.startsWith("start ") ? batch.value(last.section(' ', 1).toInt()) : QString();
            QVERIFY2(ended && process.exitStatus() == QProcess::NormalExit &&
                         process.exitCode() == 0,
                     qPrintable(QStringLiteral("%1: helper ended with %2 (%3) at %4")
                                    .arg(name)
                                    .arg(process.exitCode())
                                    .arg(process.exitStatus() == QProcess::NormalExit
                                             ? "exit"
                                             : "crash or time-out",
                                         failed)));
            // One "read" line per file is required, so a helper that skips files fails even if it
            // exits with 0.
            QCOMPARE(lines.filter(QRegularExpression("^read ")).size(), batch.size());
            for (const QString& result : lines.filter(QRegularExpression("^read "))) {
                const QStringList parts = result.split(' ');
                QCOMPARE(parts.size(), 4);
                // The third and fourth parts are both read states, and each must lie in the range
                // 0 to 4. The second part is the position in the batch, used to name the file.
                for (int state : {parts.at(2).toInt(), parts.at(3).toInt()})
                    QVERIFY2(state >= 0 && state <= 4,
                             qPrintable(batch.value(parts.at(1).toInt()) + ": state " +
                                        QString::number(state)));
            }
            cases += batch.size();
        }
    }
    qInfo("%d damaged documents read", cases);
    // Without a minimum the test would also pass if the script had listed no documents and the
    // loops had never run.
    QVERIFY(cases > 3000);
    // Nothing outside the variants changed: no file beside a document was made, changed or
    // removed.
    QCOMPARE(snapshot(dir.path()), before);
}

QTEST_GUILESS_MAIN(TestKeldFuzz)
#include "tst_keldfuzz.moc"
