// Damaged and hostile variants of a writer folder, each read through the fuzz helper as an
// import reads it (start mask, scan, every measurement's channels) under its limits: binary
// bodies cut at every header field, limits and header numbers at their extremes, random byte
// flips in every file, tables of garbage and of one very long line, start masks of random
// entries, and file names at the edge of each pattern. Every variant must be read to its end
// with no crash and no hang, a failed load must say why, and nothing in the folders or beside
// them may change.

#include "ondixtestsupport.h"
#include "ondixvariants.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace OndixTest;

namespace {

constexpr int BatchSize = 200;
constexpr int MillisecondsPerCase = 10000;

} // namespace

class TestOndixFuzz : public QObject
{
    Q_OBJECT

private slots:
    void damagedFoldersAreReadToTheirEnd();
};

void TestOndixFuzz::damagedFoldersAreReadToTheirEnd()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString baseOut = dir.filePath("base");
    QString errors;
    QVERIFY2(writeScenario(baseScenario(), baseOut, &errors), qPrintable(errors));
    const Folder base = readFolder(testFolder(baseOut));
    QCOMPARE(base.size(), 9);

    const QList<Folder> variants = Variants(base, 20240613).all();
    QStringList folders;
    for (int i = 0; i < variants.size(); ++i) {
        const QString path = dir.filePath(QStringLiteral("cases/case_%1").arg(i));
        QVERIFY(writeFolder(path, variants.at(i)));
        folders << path;
    }
    const QStringList before = snapshot(dir.path());

    // A sanitizer build of the helper can stand in for the plain one.
    const QString helper = qEnvironmentVariable(
        "ONDIX_FUZZ_HELPER", QStringLiteral(CORVANE_TEST_BINARY_DIR "/helper_ondixfuzz"));
    QVERIFY(QFile::exists(helper));
    int measurements = 0;
    int failed = 0;
    for (int from = 0; from < folders.size(); from += BatchSize) {
        const QStringList batch = folders.mid(from, BatchSize);
        QStringList results;
        QString failure;
        QVERIFY2(runHelperBatch(helper, {}, batch, batch.size() * MillisecondsPerCase + 30000,
                                results, failure),
                 qPrintable(failure));
        QCOMPARE(results.size(), batch.size());
        for (const QString& result : results) {
            const QStringList parts = result.split(' ');
            QCOMPARE(parts.size(), 5);
            measurements += parts.at(2).toInt();
            failed += parts.at(3).toInt();
            QVERIFY2(parts.at(4).toInt() == 0, qPrintable(batch.value(parts.at(1).toInt()) +
                                                          ": a load failed without saying why"));
        }
    }
    qInfo("%d damaged folders read, %d measurements loaded, %d of them failed", int(folders.size()),
          measurements, failed);
    QVERIFY(folders.size() > 3000);
    // Both outcomes occur, so the variants reach the loaders.
    QVERIFY(failed > 100);
    QVERIFY(measurements - failed > 1000);
    QCOMPARE(snapshot(dir.path()), before);
}

QTEST_GUILESS_MAIN(TestOndixFuzz)
#include "tst_ondixfuzz.moc"
