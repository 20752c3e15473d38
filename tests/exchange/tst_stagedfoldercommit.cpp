// The commit of an import's staged measurement folders into a task folder: the staged entries
// replace the old ones ("Report.pdf" only when a new one is staged); a rename failing at any
// position leaves the task folder and its staging folder byte for byte as before; a rollback that
// fails itself keeps the backup and names it at critical level; a backup left by an interrupted
// commit, a refused path or unusable staging blocks the commit untouched.

#include "../core/coretestsupport.h"
#include "treehash.h"

#include "exchange/stagedfoldercommit.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString TaskPath = QStringLiteral("tasks/Task_A");

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A data folder with one task folder: two old measurement folders, an old report, a hidden file
// and a link among the old entries; staged in "temp" two new measurement folders and the second
// old one again (the first the source lacks), with a new report when asked.
struct TaskFolder
{
    QTemporaryDir data;

    explicit TaskFolder(bool stagedReport = true)
    {
        writeFile(path("M_old1/data.bin"), "old one");
        writeFile(path("M_old1/sub/deep.bin"), "old one deep");
        writeFile(path("M_old2/data.bin"), "old two");
        writeFile(path("Report.pdf"), "%PDF old");
        writeFile(path(".hidden"), "hidden old");
        QFile::link(QStringLiteral("M_old1"), path("link"));
        writeFile(path("temp/M_new1/data.bin"), "new one");
        writeFile(path("temp/M_new2/data.bin"), "new two");
        writeFile(path("temp/M_old2/data.bin"), "old two as the source has it");
        if (stagedReport)
            writeFile(path("temp/Report.pdf"), "%PDF new");
    }
    QString dataFolder() const { return data.path(); }
    QString folder() const { return data.filePath(TaskPath); }
    QString path(const QString& name) const { return folder() + QLatin1Char('/') + name; }
};

// Fails the n-th rename (counted from 1) and, from failRollbackFrom on, every later one.
class FailingOperations : public StagedFolderCommit::FileOperations
{
public:
    explicit FailingOperations(int failAt = 0, int failFrom = 0)
        : m_failAt(failAt)
        , m_failFrom(failFrom)
    {}
    bool rename(const QString& from, const QString& to) override
    {
        ++renames;
        if (renames == m_failAt || (m_failFrom > 0 && renames >= m_failFrom))
            return false;
        return FileOperations::rename(from, to);
    }
    bool removeFolder(const PathGuard::Verdict& folder) override
    {
        if (failRemoval)
            return false;
        return FileOperations::removeFolder(folder);
    }
    bool makeFolder(const PathGuard::Verdict& folder) override
    {
        if (failMake)
            return false;
        return FileOperations::makeFolder(folder);
    }
    int renames = 0;
    bool failRemoval = false;
    bool failMake = false;

private:
    int m_failAt;
    int m_failFrom;
};

bool logged(const RecordingEngine* log, QxtLogger::LogLevel level, const QString& part)
{
    for (const QString& line : log->texts(level)) {
        if (line.contains(part))
            return true;
    }
    return false;
}

using Result = StagedFolderCommit::Result;

} // namespace

Q_DECLARE_METATYPE(StagedFolderCommit::Result)

class TestStagedFolderCommit : public QObject
{
    Q_OBJECT

private slots:
    void stagedEntriesReplaceTheOldOnes_data();
    void stagedEntriesReplaceTheOldOnes();
    void aFailedRenameAtAnyPositionLeavesTheTreeAsBefore();
    void aFailedRollbackKeepsTheBackup();
    void blockedCommitsTouchNothing_data();
    void blockedCommitsTouchNothing();
    void leftoversAfterAFullMoveAreReported();
};

void TestStagedFolderCommit::stagedEntriesReplaceTheOldOnes_data()
{
    QTest::addColumn<bool>("stagedReport");
    QTest::addColumn<QByteArray>("report");
    QTest::newRow("a staged report replaces the old one") << true << QByteArray("%PDF new");
    QTest::newRow("without a staged report the old one stays") << false << QByteArray("%PDF old");
}

void TestStagedFolderCommit::stagedEntriesReplaceTheOldOnes()
{
    QFETCH(bool, stagedReport);
    QFETCH(QByteArray, report);
    TaskFolder task(stagedReport);
    const QStringList parentBefore = QDir(task.dataFolder()).entryList(QDir::AllEntries |
                                                                       QDir::NoDotAndDotDot);

    QCOMPARE(StagedFolderCommit::commit(task.dataFolder(), TaskPath), Result::Committed);

    QCOMPARE(readFile(task.path("Report.pdf")), report);
    QCOMPARE(readFile(task.path("M_new1/data.bin")), QByteArray("new one"));
    QCOMPARE(readFile(task.path("M_new2/data.bin")), QByteArray("new two"));
    QCOMPARE(readFile(task.path("M_old2/data.bin")), QByteArray("old two as the source has it"));
    // What the import does not bring again stays as it was: a local measurement the source
    // lacks is never dropped.
    QCOMPARE(readFile(task.path("M_old1/sub/deep.bin")), QByteArray("old one deep"));
    QCOMPARE(readFile(task.path(".hidden")), QByteArray("hidden old"));
    QVERIFY(QFileInfo(task.path("link")).isSymLink());
    QStringList names = QDir(task.folder()).entryList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    QCOMPARE(names,
             (QStringList{".hidden", "M_new1", "M_new2", "M_old1", "M_old2", "Report.pdf", "link"}));
    // The rest of the data folder is untouched.
    QCOMPARE(QDir(task.dataFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             parentBefore);
}

void TestStagedFolderCommit::aFailedRenameAtAnyPositionLeavesTheTreeAsBefore()
{
    // Two old entries to back up (the old report, since a new one is staged, and the measurement
    // folder staged again) and four staged ones: counted on a commit that succeeds.
    int total = 0;
    {
        TaskFolder task;
        FailingOperations counting;
        QCOMPARE(StagedFolderCommit::commit(task.dataFolder(), TaskPath, &counting),
                 Result::Committed);
        total = counting.renames;
    }
    QCOMPARE(total, 2 + 4);
    for (int n = 1; n <= total; ++n) {
        TaskFolder task;
        const QByteArray before = TreeHash::of(task.dataFolder());
        RecordingEngine* log = installRecordingEngine();
        FailingOperations failing(n);
        QVERIFY2(StagedFolderCommit::commit(task.dataFolder(), TaskPath, &failing) ==
                     Result::RolledBack,
                 qPrintable(QStringLiteral("rename %1").arg(n)));
        QVERIFY2(TreeHash::of(task.dataFolder()) == before,
                 qPrintable(QStringLiteral("tree changed after a failure at rename %1").arg(n)));
        QVERIFY(logged(log, QxtLogger::WarningLevel,
                       "[DataImporter]: Failed to move temporary measurement data to data "
                       "directory! Line: "));
    }
}

void TestStagedFolderCommit::aFailedRollbackKeepsTheBackup()
{
    TaskFolder task;
    const QStringList contents = TreeHash::fileContents(task.dataFolder());
    RecordingEngine* log = installRecordingEngine();
    // Renames 1-2 back up the old entries, 3 moves the first staged one in, 4 fails; the way back
    // (from 5 on) fails too.
    FailingOperations failing(4, 5);
    QCOMPARE(StagedFolderCommit::commit(task.dataFolder(), TaskPath, &failing),
             Result::BackupKept);
    const QString backup = task.path(".import-backup");
    QVERIFY(QFileInfo(backup).isDir());
    QCOMPARE(readFile(backup + "/M_old2/data.bin"), QByteArray("old two"));
    // Nothing is deleted: every file is still somewhere in the data folder, unchanged.
    QCOMPARE(TreeHash::fileContents(task.dataFolder()), contents);
    QVERIFY(logged(log, QxtLogger::CriticalLevel, backup));
}

void TestStagedFolderCommit::blockedCommitsTouchNothing_data()
{
    QTest::addColumn<QString>("taskPath");
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<Result>("result");
    QTest::addColumn<QString>("message");
    QTest::newRow("backup of an interrupted commit")
        << TaskPath << "backup" << Result::BackupLeftOver << ".import-backup";
    QTest::newRow("path with ..") << "tasks/../tasks/Task_A" << QString() << Result::Refused
                                  << "task folder refused";
    QTest::newRow("data folder itself") << "." << QString() << Result::Refused
                                        << "task folder refused";
    QTest::newRow("task folder is a link") << "tasks/Linked" << "link" << Result::Refused
                                           << "task folder refused";
    QTest::newRow("no staging folder") << TaskPath << "no temp" << Result::Refused
                                       << "Couldn't find measurement data to commit!";
    QTest::newRow("empty staging folder") << TaskPath << "empty temp" << Result::NothingStaged
                                          << "No measurement data to move into data dir!";
    QTest::newRow("staged entry named temp") << TaskPath << "temp in temp" << Result::Refused
                                             << "hold an entry named";
    QTest::newRow("backup cannot be made") << TaskPath << "no backup" << Result::Refused
                                           << "could not make the backup folder";
}

void TestStagedFolderCommit::blockedCommitsTouchNothing()
{
    QFETCH(QString, taskPath);
    QFETCH(QString, prepare);
    QFETCH(Result, result);
    QFETCH(QString, message);
    TaskFolder task;
    FailingOperations operations;
    if (prepare == "backup")
        QVERIFY(writeFile(task.path(".import-backup/M_old1/data.bin"), "from last time"));
    if (prepare == "link")
        QVERIFY(QFile::link(task.folder(), task.dataFolder() + "/tasks/Linked"));
    if (prepare == "no temp")
        QVERIFY(QDir(task.path("temp")).removeRecursively());
    if (prepare == "empty temp") {
        QVERIFY(QDir(task.path("temp")).removeRecursively());
        QVERIFY(QDir().mkpath(task.path("temp")));
    }
    if (prepare == "temp in temp")
        QVERIFY(writeFile(task.path("temp/temp/x.bin"), "x"));
    operations.failMake = prepare == "no backup";
    const QByteArray before = TreeHash::of(task.dataFolder());
    RecordingEngine* log = installRecordingEngine();
    QCOMPARE(StagedFolderCommit::commit(task.dataFolder(), taskPath, &operations), result);
    QCOMPARE(TreeHash::of(task.dataFolder()), before);
    QCOMPARE(operations.renames, 0);
    QVERIFY2(logged(log, QxtLogger::WarningLevel, message), qPrintable(message));
}

void TestStagedFolderCommit::leftoversAfterAFullMoveAreReported()
{
    TaskFolder task;
    FailingOperations operations;
    operations.failRemoval = true;
    RecordingEngine* log = installRecordingEngine();
    const Result result = StagedFolderCommit::commit(task.dataFolder(), TaskPath, &operations);
    QCOMPARE(result, Result::CommittedWithLeftovers);
    QVERIFY(StagedFolderCommit::succeeded(result));
    QCOMPARE(readFile(task.path("M_new1/data.bin")), QByteArray("new one"));
    QCOMPARE(readFile(task.path(".import-backup/M_old2/data.bin")), QByteArray("old two"));
    QVERIFY(logged(log, QxtLogger::WarningLevel, "Could not remove the backup"));
}

QTEST_GUILESS_MAIN(TestStagedFolderCommit)
#include "tst_stagedfoldercommit.moc"
