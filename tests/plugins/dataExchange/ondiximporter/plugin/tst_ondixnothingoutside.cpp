// The built module on the damaged folders of the fuzz run and on hostile ones (a measurement
// folder entry with "..", absolute paths, names with "..", data files and the start mask linked
// out of the folder), each imported through the harness in a helper under its limits: no crash,
// no hang, every request answered once, and nothing created or changed beside the folders but
// the configuration file the helper was given.

#include "ondixharness.h"
#include "ondixvariants.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace OndixTest;

namespace {

constexpr int BatchSize = 150;
constexpr int MillisecondsPerBatch = 60000;

QByteArray withDirectory(const QByteArray& startMask, const QByteArray& directory)
{
    QByteArray changed = startMask;
    const int at = changed.indexOf("MeasurementDirectory=");
    if (at < 0)
        return changed + "MeasurementDirectory=" + directory + "\r\n";
    const int end = changed.indexOf('\r', at);
    return changed.replace(at, end - at, "MeasurementDirectory=" + directory);
}

} // namespace

class TestOndixNothingOutside : public QObject
{
    Q_OBJECT

private slots:
    void hostileFoldersChangeNothingOutside();
};

void TestOndixNothingOutside::hostileFoldersChangeNothingOutside()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Kept for a look at a failing case.
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("ONDIX_KEEP_CASES"));
    const QString module = OndixHarness::installModule(dir.filePath("program"));
    QVERIFY(!module.isEmpty());
    QString errors;
    const QString baseOut = dir.filePath("base");
    QVERIFY2(writeScenario(baseScenario(), baseOut, &errors), qPrintable(errors));
    const Folder base = readFolder(testFolder(baseOut));
    QCOMPARE(base.size(), 9);

    QList<Folder> variants = Variants(base, 20240613).all();
    for (const QByteArray& directory :
         {QByteArray("..\\..\\..\\x"), QByteArray("../../../tmp"), QByteArray("/etc"),
          QByteArray("C:\\..\\..\\Windows"), QByteArray(".."), QByteArray("")}) {
        Folder folder = base;
        folder.insert("StartMask.dat", withDirectory(base.value("StartMask.dat"), directory));
        variants << folder;
    }
    for (const QString& name : named(base, ".loc") + named(base, ".cal")) {
        Folder folder = base;
        folder.insert(QStringLiteral("..") + name, base.value(name));
        folder.insert(name.left(name.size() - 4) + QStringLiteral("..") + name.right(3),
                      base.value(name));
        variants << folder;
    }
    QStringList folders;
    for (int i = 0; i < variants.size(); ++i) {
        const QString path = dir.filePath(QStringLiteral("cases/case_%1").arg(i));
        QVERIFY(writeFolder(path, variants.at(i)));
        folders << path;
    }
    // Every file of the folder in turn, and the folder's start mask, linked to a copy outside.
    const QString outside = dir.filePath("outside");
    QVERIFY(writeFolder(outside, base));
    for (const QString& name : base.keys()) {
        const QString path = dir.filePath(QStringLiteral("cases/link_%1").arg(folders.size()));
        Folder linked = base;
        linked.remove(name);
        QVERIFY(writeFolder(path, linked));
        QVERIFY(QFile::link(QDir(outside).filePath(name), QDir(path).filePath(name)));
        folders << path;
    }
    const QString configuration = dir.filePath("corvane.conf");
    const QStringList before = snapshot(dir.path());

    const QString helper = QStringLiteral(CORVANE_TEST_BINARY_DIR "/helper_ondixoutside");
    QVERIFY(QFile::exists(helper));
    int requests = 0;
    for (int from = 0; from < folders.size(); from += BatchSize) {
        const QStringList batch = folders.mid(from, BatchSize);
        QStringList results;
        QString failure;
        QVERIFY2(runHelperBatch(helper, {module, configuration}, batch, MillisecondsPerBatch,
                                results, failure),
                 qPrintable(failure));
        QCOMPARE(results.size(), batch.size());
        for (const QString& result : results) {
            const QStringList parts = result.split(' ');
            QCOMPARE(parts.size(), 5);
            requests += parts.at(2).toInt();
            QVERIFY2(parts.at(4).toInt() == 0,
                     qPrintable(batch.value(parts.at(1).toInt()) + ": " + result));
        }
    }
    qInfo("%d folders imported, %d measurement requests answered once each", int(folders.size()),
          requests);
    QVERIFY(folders.size() > 3000);
    QVERIFY(requests > 10000);
    QStringList after = snapshot(dir.path());
    after.erase(
        std::remove_if(after.begin(), after.end(),
                       [&](const QString& entry) { return entry.startsWith(configuration); }),
        after.end());
    QCOMPARE(after, before);
    QVERIFY(QFile::exists(configuration));
}

QTEST_GUILESS_MAIN(TestOndixNothingOutside)
#include "tst_ondixnothingoutside.moc"
