// The one guard of folder writes and deletions below the data folder, and the deletion job that
// relies on it: stored and listed paths, links that point out, measurement folders.

#include "data/jobs/directorydelete.h"
#include "data/pathguard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// Opening for writing creates a missing file and empties an existing one. It returns false when
// the parent folder is not there, so callers check the result.
bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

// QtTest calls init() before each test function and before each row of a data-driven one, so a
// test may delete or add folders without the next one seeing it.
class TestPathGuard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void storedPaths_data();
    void storedPaths();
    void linkIsJudgedWhereItLies();
    void manyStoredPathsGetTheVerdictsOfOneByOne();
    void readPaths_data();
    void readPaths();
    void listedPathsAreRelativeToTheDataFolder();
    void measurementMustLieInItsTask();
    void aTaskFolderRemovedMeanwhileCountsAsNotMadeYet();
    void removeFolderNeverFollowsLinks();
    void directoryDeleteSkipsRefusedFolders();

private:
    std::unique_ptr<QTemporaryDir> m_root;
    // Kept as the temporary folder spells it, not resolved. Tests that compare it with a verdict's
    // path call canonicalFilePath() first, since the temporary folder may itself be reached
    // through a link.
    QString m_data;
    QString m_outside;
};

void TestPathGuard::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QDir root(m_root->path());
    QVERIFY(root.mkpath(QStringLiteral("data/Task_a/M_1")));
    QVERIFY(root.mkpath(QStringLiteral("outside/keep")));
    m_data = root.filePath(QStringLiteral("data"));
    m_outside = root.filePath(QStringLiteral("outside"));
    QVERIFY(touch(m_outside + QStringLiteral("/keep/file.dat")));
    // A link inside the data folder that points out of it.
    QVERIFY(QFile::link(m_outside, m_data + QStringLiteral("/Task_link")));
}

void TestPathGuard::storedPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("task folder") << "Task_a" << true;
    QTest::newRow("not yet made") << "Task_new" << true;
    QTest::newRow("nested") << "Task_a/M_1" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << "  " << false;
    QTest::newRow("absolute") << "/tmp" << false;
    QTest::newRow("drive letter") << "C:/data/Task_a" << false;
    QTest::newRow("backslash root") << "\\\\server\\share" << false;
    QTest::newRow("dot dot") << "../outside" << false;
    // Would end at Task_a, inside the data folder, and is refused all the same: a ".." part is
    // enough, wherever the path would lead.
    QTest::newRow("dot dot inside") << "Task_a/../Task_a" << false;
    // Backslashes have to count as separators here, although on Linux they are ordinary characters
    // and the whole text would be one odd file name.
    QTest::newRow("backslash dot dot") << "Task_a\\..\\..\\outside" << false;
    QTest::newRow("data folder itself") << "." << false;
    // outside/keep exists and the text itself holds nothing suspicious, so the refusal has to come
    // from following Task_link.
    QTest::newRow("through a link out") << "Task_link/keep" << false;
}

void TestPathGuard::storedPaths()
{
    QFETCH(QString, path);
    QFETCH(bool, allowed);
    const PathGuard::Verdict verdict = PathGuard::checkStored(m_data, path);
    QCOMPARE(verdict.allowed, allowed);
    if (allowed) {
        const QString data = QFileInfo(m_data).canonicalFilePath();
        // The slash at the end keeps a sibling such as "data2" from passing as a path below
        // "data".
        QVERIFY(verdict.absolutePath.startsWith(data + QLatin1Char('/')));
    } else {
        QVERIFY(!verdict.reason.isEmpty());
        QVERIFY(!PathGuard::removeFolder(verdict));
        QVERIFY(!PathGuard::makeFolder(verdict));
    }
}

void TestPathGuard::linkIsJudgedWhereItLies()
{
    // As the last part of a path the link is an entry of the data folder and may be named;
    // storedPaths() refuses it as a part on the way. Making a folder there fails even though the
    // verdict is allowed.
    const PathGuard::Verdict verdict = PathGuard::checkStored(m_data, QStringLiteral("Task_link"));
    QVERIFY(verdict.allowed);
    QVERIFY(verdict.isLink);
    QVERIFY(!PathGuard::makeFolder(verdict));
}

// The rows of a load are judged in one call; every verdict is the one a single check gives, also
// when the data folder is named through a link and for a folder that is itself a link.
void TestPathGuard::manyStoredPathsGetTheVerdictsOfOneByOne()
{
    const QString linkedData = m_root->path() + QStringLiteral("/linked-data");
    QVERIFY(QFile::link(m_data, linkedData));
    QVERIFY(QDir(m_data).mkpath(QStringLiteral("Task_b")));
    QVERIFY(QFile::link(m_outside, m_data + QStringLiteral("/Task_a/M_link")));
    const QStringList paths{QStringLiteral("Task_a"),
                            QStringLiteral("Task_link"),
                            QStringLiteral("Task_new"),
                            QStringLiteral("Task_a/M_1"),
                            QStringLiteral("Task_a/M_link"),
                            QStringLiteral("Task_link/keep"),
                            QStringLiteral("Task_b/new/M_2"),
                            QStringLiteral("../outside"),
                            QStringLiteral("/tmp"),
                            QStringLiteral("."),
                            QString(),
                            QStringLiteral("Task_a")};
    for (const QString& data : {m_data, linkedData, m_root->path() + QStringLiteral("/none")}) {
        const QVector<PathGuard::Verdict> verdicts = PathGuard::checkStoredEach(data, paths);
        QCOMPARE(verdicts.size(), paths.size());
        // Seven of the twelve paths pass: Task_a twice, Task_link, Task_new, Task_a/M_1,
        // Task_a/M_link and Task_b/new/M_2. The count catches both functions being wrong in the
        // same way, which comparing them would not show.
        int allowed = 0;
        for (int i = 0; i < paths.size(); ++i) {
            const PathGuard::Verdict single = PathGuard::checkStored(data, paths.at(i));
            const PathGuard::Verdict& many = verdicts.at(i);
            const QByteArray row = (data + QStringLiteral(": ") + paths.at(i)).toUtf8();
            QVERIFY2(many.allowed == single.allowed, row.constData());
            QVERIFY2(many.absolutePath == single.absolutePath, row.constData());
            QVERIFY2(many.isLink == single.isLink, row.constData());
            QVERIFY2(many.reason == single.reason, row.constData());
            allowed += many.allowed ? 1 : 0;
        }
        // Both spellings of the data folder resolve to it; a folder that is missing allows none.
        QCOMPARE(allowed, data.endsWith(QStringLiteral("/none")) ? 0 : 7);
        if (allowed > 0) {
            // For linked-data too the path is spelled with the real data folder, not through the
            // link. Positions 1 and 4 are Task_link and Task_a/M_link.
            QCOMPARE(verdicts.at(0).absolutePath,
                     QFileInfo(m_data).canonicalFilePath() + QStringLiteral("/Task_a"));
            QVERIFY(verdicts.at(1).isLink && !verdicts.at(0).isLink && verdicts.at(4).isLink);
        }
    }
}

void TestPathGuard::readPaths_data()
{
    // Links made in the data folder for these cases: one to a folder inside, one dangling.
    QTest::addColumn<QString>("path");
    // Expected target relative to the resolved data folder; an empty text means that the path is
    // refused.
    QTest::addColumn<QString>("resolvesTo");
    QTest::newRow("plain") << "Task_a"
                           << "Task_a";
    QTest::newRow("nested") << "Task_a/M_1"
                            << "Task_a/M_1";
    QTest::newRow("not there yet") << "Task_a/M_2/data.dat"
                                   << "Task_a/M_2/data.dat";
    QTest::newRow("link inside") << "Task_alias/M_1"
                                 << "Task_a/M_1";
    QTest::newRow("link itself inside") << "Task_alias"
                                        << "Task_a";
    // Unlike checkStored(), which allows Task_link as an entry of the data folder, checkRead()
    // follows the last part as well and refuses what ends outside.
    QTest::newRow("link out") << "Task_link"
                              << "";
    QTest::newRow("through a link out") << "Task_link/keep/file.dat"
                                        << "";
    // The link's target does not exist, so this case must be told apart from a folder that is
    // merely not made yet, such as Task_a/M_2.
    QTest::newRow("dangling link") << "Task_dangling/new"
                                   << "";
    QTest::newRow("dot dot") << "Task_a/../Task_a"
                             << "";
    QTest::newRow("absolute") << "/tmp"
                              << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("dot") << "."
                         << "";
    QTest::newRow("base itself") << "Task_a/.."
                                 << "";
}

void TestPathGuard::readPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, resolvesTo);
    // The links are made here and not in the data function because init() builds a new tree for
    // each row.
    QVERIFY(
        QFile::link(m_data + QStringLiteral("/Task_a"), m_data + QStringLiteral("/Task_alias")));
    QVERIFY(QFile::link(m_root->path() + QStringLiteral("/nowhere"),
                        m_data + QStringLiteral("/Task_dangling")));
    const PathGuard::Verdict verdict = PathGuard::checkRead(m_data, path);
    QCOMPARE(verdict.allowed, !resolvesTo.isEmpty());
    if (verdict.allowed) {
        const QString data = QFileInfo(m_data).canonicalFilePath();
        QCOMPARE(verdict.absolutePath, data + QLatin1Char('/') + resolvesTo);
    } else {
        QVERIFY(!verdict.reason.isEmpty());
        QVERIFY(verdict.absolutePath.isEmpty());
    }
}

void TestPathGuard::listedPathsAreRelativeToTheDataFolder()
{
    QVERIFY(PathGuard::checkListed(m_data, m_data + QStringLiteral("/Task_a")).allowed);
    QVERIFY(!PathGuard::checkListed(m_data, m_outside).allowed);
    QVERIFY(!PathGuard::checkListed(m_data, m_data).allowed);
    QVERIFY(!PathGuard::checkListed(m_data, QString()).allowed);
}

void TestPathGuard::measurementMustLieInItsTask()
{
    QVERIFY(
        PathGuard::checkMeasurement(m_data, QStringLiteral("Task_a"), QStringLiteral("Task_a/M_1"))
            .allowed);
    // Refused because it lies under another task. That Task_b does not exist here is no ground by
    // itself, as the row "not yet made" of storedPaths_data() shows.
    QVERIFY(
        !PathGuard::checkMeasurement(m_data, QStringLiteral("Task_a"), QStringLiteral("Task_b/M_1"))
             .allowed);
    QVERIFY(!PathGuard::checkMeasurement(m_data, QStringLiteral("Task_a"), QStringLiteral("Task_a"))
                 .allowed);
    QVERIFY(!PathGuard::checkMeasurement(m_data, QStringLiteral("Task_link"),
                                         QStringLiteral("Task_link/keep"))
                 .allowed);
}

void TestPathGuard::aTaskFolderRemovedMeanwhileCountsAsNotMadeYet()
{
    // The deletion of a task's last measurement removes the task folder on the worker while the
    // next measurement of that task is judged: a folder that goes between the look and its
    // resolution must not read as a path that leaves the data folder. Each round the folder
    // goes once, at a varying moment of the judgement, as it does in the program.
    const QString task = m_data + QStringLiteral("/Task_c");
    const QString canonicalTask = QFileInfo(m_data).canonicalFilePath() + QStringLiteral("/Task_c");
    constexpr int rounds = 1500;
    // `started` and `removed` hold the last round begun and finished. The main thread makes the
    // folder, then raises `started`; the remover deletes it, then raises `removed`, and the main
    // thread waits for that. A deletion therefore cannot hit the folder of a later round.
    std::atomic<int> started{0};
    std::atomic<int> removed{0};
    std::thread remover([&] {
        // The delay varies with the round: 7919 % 6000 = 1919 steps in round 1, then 3838, 5757
        // and 1676. The counter is volatile so that the empty loop is not optimised away.
        for (int round = 1; round <= rounds; ++round) {
            while (started.load() < round)
                std::this_thread::yield();
            // 0 to about 30 microseconds into the judgement.
            for (volatile int spin = (round * 7919) % 6000; spin > 0; spin = spin - 1) {
            }
            QDir().rmdir(task);
            removed.store(round);
        }
    });
    // Refusals are collected instead of checked in the loop: a failing QVERIFY returns from the
    // function, and destroying a std::thread that is still joinable ends the program.
    QStringList refusals;
    for (int round = 1; round <= rounds; ++round) {
        QDir().mkdir(task);
        started.store(round);
        const PathGuard::Verdict verdict = PathGuard::checkMeasurement(
            m_data, QStringLiteral("Task_c"), QStringLiteral("Task_c/M_1"));
        // The verdict must be the same whether the folder was still there, already gone or went in
        // between.
        if (!verdict.allowed || verdict.absolutePath != canonicalTask + QStringLiteral("/M_1"))
            refusals << verdict.reason + QLatin1Char(' ') + verdict.absolutePath;
        while (removed.load() < round)
            std::this_thread::yield();
    }
    remover.join();
    QVERIFY2(refusals.isEmpty(), qPrintable(QStringLiteral("%1 of %2 rounds refused, first: %3")
                                                .arg(refusals.size())
                                                .arg(rounds)
                                                .arg(refusals.value(0))));
}

void TestPathGuard::removeFolderNeverFollowsLinks()
{
    // A link inside a task folder to a folder outside: the link goes, the target stays.
    QVERIFY(QFile::link(m_outside, m_data + QStringLiteral("/Task_a/M_1/escape")));
    // A removal that lists entries without the hidden ones would leave this file behind and then
    // fail on a folder that is not empty.
    QVERIFY(touch(m_data + QStringLiteral("/Task_a/M_1/.hidden.dat")));
    QVERIFY(PathGuard::removeFolder(PathGuard::checkStored(m_data, QStringLiteral("Task_a"))));
    QVERIFY(!QFileInfo::exists(m_data + QStringLiteral("/Task_a")));

    QVERIFY(PathGuard::removeFolder(PathGuard::checkStored(m_data, QStringLiteral("Task_link"))));
    // isSymLink() looks at the link itself; exists() follows it and would tell about the target
    // instead.
    QVERIFY(!QFileInfo(m_data + QStringLiteral("/Task_link")).isSymLink());
    QVERIFY(QFileInfo::exists(m_outside + QStringLiteral("/keep/file.dat")));

    // Nothing there counts as removed.
    QVERIFY(PathGuard::removeFolder(PathGuard::checkStored(m_data, QStringLiteral("Task_gone"))));
}

void TestPathGuard::directoryDeleteSkipsRefusedFolders()
{
    QVERIFY(QDir(m_data).mkpath(QStringLiteral("Task_b")));
    // Stored and absolute paths are mixed: Task_b and the full path of Task_a go; the outside
    // folder, spelled two ways, and the data folder itself are skipped without making the job
    // fail.
    Jobs::DirectoryDelete job({QStringLiteral("Task_b"), m_outside, QStringLiteral("../outside"),
                               m_data + QStringLiteral("/Task_a"), m_data},
                              m_data);
    QVERIFY(job.execute());
    QVERIFY(!QFileInfo::exists(m_data + QStringLiteral("/Task_b")));
    QVERIFY(!QFileInfo::exists(m_data + QStringLiteral("/Task_a")));
    QVERIFY(QFileInfo::exists(m_outside + QStringLiteral("/keep/file.dat")));
    QVERIFY(QFileInfo::exists(m_data));
    // The text repeats the paths as given, refused ones included. One arg() call with both values
    // replaces the markers in a single pass, so a "%2" inside a path stays as it is.
    QCOMPARE(job.description(), QStringLiteral("Deleting directories: Task_b, %1, ../outside, "
                                               "%2/Task_a, %2")
                                    .arg(m_outside, m_data));
}

QTEST_GUILESS_MAIN(TestPathGuard)
#include "tst_pathguard.moc"
