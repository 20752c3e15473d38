// Hostile export folders imported up to staging through the import fuzz helper: the reference
// script's documents and an export made by the plugin's own exporter, with damaged documents,
// named pipes, links leading out, ten thousand small files, a deep folder chain, and measurement
// folders, reports and tasks whose files and folders trade places. No case may crash or hang,
// and nothing may be created, changed or removed outside its data folder: the export folders
// themselves are only read.

#include "keldtesthelpers.h"

#include "helpers.h"
#include "kelexporter.h"
#include "kelexportsession.h"

#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace KeldTest;

namespace {

// Bounds how many cases share one helper process; the last batch takes what is left, so 208 cases
// would run as 60, 60, 60 and 28.
constexpr int BatchSize = 60;
constexpr int MillisecondsPerCase = 30000;

// Every entry below the folder with its size and time, leaving out the cases' data folders and
// the damaged documents the test writes; folders by their path alone.
QStringList snapshot(const QString& root)
{
    QStringList entries;
    // Hidden brings in dot files such as ".tmp", and System brings in named pipes, which would
    // otherwise be missing from the list. Without FollowSymlinks the walk lists a link but does
    // not descend into it.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = QDir(root).relativeFilePath(info.filePath());
        // The first test is on the path relative to the root, the second on the bare file name, so
        // a "variant_" file is left out in whichever folder it lies.
        if (relative.startsWith(QLatin1String("datas/case_")) ||
            info.fileName().startsWith(QLatin1String("variant_")))
            continue;
        // A folder's modification time changes when an entry is made in it, as happens to "datas"
        // while the cases run, so times are kept for files and links only.
        if (info.isDir() && !info.isSymLink()) {
            entries << relative;
            continue;
        }
        // The file "outside/M_x/secret.dat" gives "sources/outside/M_x/secret.dat 7 " and its time
        // in milliseconds. A link gets -1, because size() would report the size of what it points
        // to.
        entries << QStringLiteral("%1 %2 %3")
                       .arg(relative)
                       .arg(info.isSymLink() ? -1 : info.size())
                       .arg(info.lastModified().toMSecsSinceEpoch());
    }
    // The iterator promises no order, and two snapshots are compared as lists.
    entries.sort();
    return entries;
}

// A copy of an export folder, links and special files left out as copies do.
bool copyExport(const QString& from, const QString& parent, const QString& name)
{
    // The copy arrives under the source's own name inside a staging folder: for "pipes", "copy of
    // pipes/base" is renamed to "pipes". The closing rmdir succeeds only on an empty folder, so
    // something left behind makes the copy fail.
    const QString staging = parent + "/copy of " + name;
    bool ok = true;
    Helpers::copyFolder(from, staging, &ok);
    return ok && QDir().rename(staging + "/" + QFileInfo(from).fileName(), parent + "/" + name) &&
           QDir().rmdir(staging);
}

} // namespace

// One slot runs the whole test: it builds the export folders, writes damaged variants of their
// documents, takes a snapshot, hands the cases in batches to the helper process, and compares the
// snapshot again. The order matters, because whatever is written into the sources after the first
// snapshot would count as a change made by the import.
class TestKeldImportFuzz : public QObject
{
    Q_OBJECT

private slots:
    void hostileExportFoldersStageNothingOutside();

private:
    bool makeOwnExport(const QString& programFolder, const QString& target);
};

// Fills the folders of a RichTree with files, exports that tree with a real KelExporter and waits
// for the end. Returns false when a file cannot be written, the export fails or it takes longer
// than a minute.
bool TestKeldImportFuzz::makeOwnExport(const QString& programFolder, const QString& target)
{
    RichTree tree;
    const QString data = programFolder + "/data";
    if (!tree.makeFolders(data) || !QDir().mkpath(target))
        return false;
    for (const auto& task : tree.root.collectChildren<TaskNode>(false)) {
        for (const auto& measurement : task->collectChildren<MeasurementNode>(false)) {
            if (!KeldTest::writeFile(data + "/" + measurement->path() + "/channel.dat",
                                     QByteArray(4096, 'c')) ||
                !KeldTest::writeFile(data + "/" + measurement->path() + "/.tmp", "hidden"))
                return false;
        }
        if (!KeldTest::writeFile(data + "/" + task->record().path + "/Report.pdf", "%PDF"))
            return false;
    }
    KelExportSession session;
    session.setDataPath(data);
    session.setTargetPath(target);
    auto* exporter = new KelExporter(&session);
    exporter->setSyncProgram(QStringLiteral(CORVANE_TEST_SOURCE_DIR "/fakesync/sync-ok"));
    // The spy has to be connected before start(), or an early end would go unseen.
    QSignalSpy finished(&session, &DataExportSession::exportFinished);
    // The tree lives on the stack, so the shared pointer gets a deleter that does nothing. Being
    // declared before the session, the tree is also destroyed after it.
    exporter->start(QSharedPointer<DataExchangeNode>(&tree.root, [](DataExchangeNode*) {}));
    // qWaitFor keeps the event loop running while the export works. The && keeps first() from
    // being called on an empty spy after a timeout.
    return QTest::qWaitFor([&] { return !finished.isEmpty(); }, 60000) &&
           finished.first().first().toBool();
}

void TestKeldImportFuzz::hostileExportFoldersStageNothingOutside()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString sources = root.filePath("sources");
    const QString outside = sources + "/outside";
    // Bait for the links below: this folder lies beside the export folders and belongs to none of
    // them.
    QVERIFY(KeldTest::writeFile(outside + "/M_x/secret.dat", "outside"));
    QVERIFY(KeldTest::writeFile(outside + "/report.pdf", "outside report"));
    const ScriptRun run = runScript({"write", sources + "/ref"});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.errors));
    // Each output line is cut after its first space and the rest taken as the path, so a path that
    // itself holds spaces stays whole.
    QStringList documents;
    for (const QString& line : run.output.split('\n', Qt::SkipEmptyParts))
        documents << line.section(' ', 1);

    // The plugin's own export, and copies of it made hostile.
    const QString own = sources + "/own";
    QVERIFY(makeOwnExport(root.filePath("program"), own + "/base"));
    documents << own + "/base/data.keld";
    const QStringList kinds{"pipes",           "links",        "many",    "deep",
                            "measurementfile", "reportfolder", "taskfile"};
    // Every kind starts from a fresh copy of "base", so the damages do not add up. The copied
    // "data.keld" keeps naming the old layout; only the folders beside it change.
    for (const QString& kind : kinds) {
        QVERIFY(copyExport(own + "/base", own, kind));
        const QString folder = own + "/" + kind;
        // Opening a named pipe for reading normally blocks until a writer comes, and none does
        // here, so an import that opened one would hang. The report has to go first because mkfifo
        // fails on an existing name.
        if (kind == "pipes") {
            QCOMPARE(
                mkfifo(QFile::encodeName(folder + "/Task_1/Measurement_2/pipe").constData(), 0600),
                0);
            QVERIFY(QFile::remove(folder + "/Task_1/Report.pdf"));
            QCOMPARE(mkfifo(QFile::encodeName(folder + "/Task_1/Report.pdf").constData(), 0600), 0);
        } else if (kind == "links") {
            // Three places for a link: instead of a measurement folder, inside one, and instead of
            // a report. The originals are removed first because QFile::link does not replace an
            // existing entry.
            QVERIFY(QDir(folder + "/Task_1/Measurement_2").removeRecursively());
            QVERIFY(QFile::link(outside + "/M_x", folder + "/Task_1/Measurement_2"));
            QVERIFY(QFile::link(outside + "/M_x/secret.dat",
                                folder + "/Task_2/Measurement_7/linked.dat"));
            QVERIFY(QFile::remove(folder + "/Task_2/Report.pdf"));
            QVERIFY(QFile::link(outside + "/report.pdf", folder + "/Task_2/Report.pdf"));
        } else if (kind == "many") {
            for (int i = 0; i < 10000; ++i)
                QVERIFY(KeldTest::writeFile(
                    folder + QString("/Task_1/Measurement_3/small_%1").arg(i), "s"));
        } else if (kind == "deep") {
            // The 300 levels of "/d" add 600 characters to the path.
            QString chain = folder + "/Task_1/Measurement_7";
            for (int depth = 0; depth < 300; ++depth)
                chain += "/d";
            QVERIFY(KeldTest::writeFile(chain + "/bottom.dat", "deep"));
        } else if (kind == "measurementfile") {
            QVERIFY(QDir(folder + "/Task_2/Measurement_2").removeRecursively());
            QVERIFY(KeldTest::writeFile(folder + "/Task_2/Measurement_2", "a file in its place"));
        } else if (kind == "reportfolder") {
            // writeFile makes the missing parent folders, so writing "inside.pdf" turns
            // "Report.pdf" into a folder.
            QVERIFY(QFile::remove(folder + "/Task_1/Report.pdf"));
            QVERIFY(KeldTest::writeFile(folder + "/Task_1/Report.pdf/inside.pdf", "%PDF"));
        } else if (kind == "taskfile") {
            QVERIFY(QDir(folder + "/Task_2").removeRecursively());
            QVERIFY(KeldTest::writeFile(folder + "/Task_2", "a file in its place"));
        }
        documents << folder + "/data.keld";
    }

    // Damaged documents beside each of them, so that their paths lead where the document's do.
    QRandomGenerator random(20240612);
    // The variants go into a second list, so the loop runs over the undamaged documents only. The
    // generator's seed is fixed: the same documents in the same order get the same damage on each
    // run.
    QStringList cases = documents;
    for (const QString& document : qAsConst(documents)) {
        QFile file(document);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        const QString folder = QFileInfo(document).absolutePath();
        // Each document that is not empty gives 25 variants, the first 10 cut short and the other
        // 15 with changed bytes. With the document itself that makes 26 cases, so 208 for the
        // eight own exports.
        for (int i = 0; i < 25 && content.size() > 0; ++i) {
            QByteArray damaged = content;
            if (i < 10) {
                // bounded() leaves out its upper limit, so at least the last byte is lost and the
                // variant may even be empty.
                damaged.truncate(random.bounded(content.size()));
            } else {
                // Makes one to six changes; two may hit the same byte, and a byte may get its old
                // value back.
                for (int f = 1 + random.bounded(6); f > 0; --f)
                    damaged[random.bounded(damaged.size())] = char(random.bounded(256));
            }
            const QString variant = folder + QString("/variant_%1.keld").arg(i);
            QVERIFY(KeldTest::writeFile(variant, damaged));
            cases << variant;
        }
    }

    // "datas" has to exist before the snapshot, or it would show up as a new entry afterwards.
    QVERIFY(QDir().mkpath(root.filePath("datas")));
    const QStringList before = snapshot(root.path());
    // The import runs in a process of its own, so a crash or a hang ends the helper and the test
    // can still name the case.
    const QString helper = QStringLiteral(CORVANE_TEST_BINARY_DIR "/helper_keldimportfuzz");
    QVERIFY(QFile::exists(helper));
    int staged = 0;
    for (int from = 0; from < cases.size(); from += BatchSize) {
        QStringList arguments;
        const QStringList batch = cases.mid(from, BatchSize);
        for (int i = 0; i < batch.size(); ++i) {
            // The number counts over all batches, so the second batch begins at "case_60" and no
            // two cases share a data folder. The helper takes its arguments in pairs, document
            // first and data folder second.
            const QString data = root.filePath(QString("datas/case_%1/data").arg(from + i));
            QVERIFY(QDir().mkpath(data));
            arguments << batch.at(i) << data;
        }
        QProcess process;
        process.start(helper, arguments);
        QVERIFY(process.waitForStarted(30000));
        // The limit covers the batch, not the single case: 60 cases get 60 * 30000 + 30000 ms,
        // about half an hour.
        const bool ended = process.waitForFinished(batch.size() * MillisecondsPerCase + 30000);
        if (!ended)
            process.kill();
        // Waits for a killed helper to be gone before its output and exit state are read; "ended"
        // keeps the earlier answer.
        process.waitForFinished(5000);
        const QStringList lines =
            QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // value() gives an empty string when the helper printed nothing, where last() would not be
        // allowed.
        const QString last = lines.value(lines.size() - 1);
        // The helper's "start" line carries an index within the batch: if "start 7" came last, the
        // message names the eighth document of this batch.
        QVERIFY2(ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                 qPrintable(QString("helper ended with %1 at %2")
                                .arg(process.exitCode())
                                .arg(last.startsWith("start ")
                                         ? batch.value(last.section(' ', 1).toInt())
                                         : last)));
        // Each case has to report one "staged" line, damaged documents included. The third word is
        // the count, so a line "staged 3 6" adds 6.
        const QStringList results = lines.filter(QRegularExpression("^staged "));
        QCOMPARE(results.size(), batch.size());
        for (const QString& result : results)
            staged += result.section(' ', 2, 2).toInt();
    }
    qInfo("%d export folders imported, %d measurements staged", int(cases.size()), staged);
    // The undamaged own export stages all six measurements at least.
    QVERIFY(staged >= 6);
    // Only the cases' data folders took anything; the export folders and everything else are
    // as they were.
    QCOMPARE(snapshot(root.path()), before);
    // Nothing staged is a link or leads out of its data folder.
    QDirIterator it(root.filePath("datas"),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        QVERIFY2(!it.fileInfo().isSymLink(), qPrintable(it.filePath()));
        // A folder link leads to "secret.dat", so this name below a data folder would show that
        // the import copied through the link.
        QVERIFY(!it.fileInfo().fileName().contains("secret"));
    }
}

QTEST_GUILESS_MAIN(TestKeldImportFuzz)
#include "tst_keldimportfuzz.moc"
