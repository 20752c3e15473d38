// Helpers::copyFolder: a folder tree copied without overwriting anything, hidden files in and
// hidden folders out, links and special files never followed, a target that turned up meanwhile
// judged by its content, and a flag that only ever turns false.

#include "helpers.h"
#include "keldtesthelpers.h"

#include "logcapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Runs Helpers::copyFolder() and Helpers::placeFile() on real folders that init() builds anew for
// each test. copyFolder() recreates the source under the target by its last name, here M_1, and
// returns the target paths of the files it copied. Errors come back through an optional bool that
// the caller must set to true beforehand, since success leaves it untouched. Log messages tell
// apart the cases that the list and the flag do not.
class TestCopyFolder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void copiesTheTreeOnceAndNeverOverwrites();
    void linksAndSpecialFilesAreSkipped();
    void missingSourceAndUncreatableTarget();
    void targetThatTurnedUpIsJudgedByItsContent_data();
    void targetThatTurnedUpIsJudgedByItsContent();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_source;
    QString m_outside;
};

// Qt Test calls this before every test function and every data row, so a test may add to the
// source or change it freely.
void TestCopyFolder::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_source = m_dir->filePath("data/Task_1/M_1");
    m_outside = m_dir->filePath("outside");
    // Three files are to arrive: channel.dat, .hidden and sub/deeper/file.bin. The file in
    // .hiddenfolder must stay behind, while the empty folder must be created.
    QVERIFY(KeldTest::writeFile(m_source + "/channel.dat", QByteArray(100000, 'c')));
    QVERIFY(KeldTest::writeFile(m_source + "/.hidden", "h"));
    QVERIFY(KeldTest::writeFile(m_source + "/sub/deeper/file.bin", "d"));
    QVERIFY(KeldTest::writeFile(m_source + "/.hiddenfolder/secret", "s"));
    QVERIFY(QDir().mkpath(m_source + "/empty"));
    // Lies outside the source and can be reached from it only through the links that
    // linksAndSpecialFilesAreSkipped() adds.
    QVERIFY(KeldTest::writeFile(m_outside + "/stolen.txt", "outside"));
}

void TestCopyFolder::copiesTheTreeOnceAndNeverOverwrites()
{
    const QString target = m_dir->filePath("staging");
    bool ok = true;
    QStringList copied = Helpers::copyFolder(m_source, target, &ok);
    QVERIFY(ok);
    // Sorted because the order in which the folders are walked is not part of what is checked.
    copied.sort();
    QCOMPARE(copied, (QStringList{target + "/M_1/.hidden", target + "/M_1/channel.dat",
                                  target + "/M_1/sub/deeper/file.bin"}));
    // Four folders and three files: unlike the returned list, the tree also shows the folders,
    // among them the empty one.
    QCOMPARE(KeldTest::fileTree(target, true),
             (QStringList{"M_1", "M_1/.hidden", "M_1/channel.dat", "M_1/empty", "M_1/sub",
                          "M_1/sub/deeper", "M_1/sub/deeper/file.bin"}));
    QCOMPARE(KeldTest::readFile(target + "/M_1/channel.dat"), QByteArray(100000, 'c'));

    // A second run copies nothing and changes nothing, also where a file differs now.
    QVERIFY(KeldTest::writeFile(target + "/M_1/channel.dat", "changed meanwhile"));
    // A file already at the target is passed over without counting as a failure, even though its
    // content differs: the list is empty and the flag stays true.
    QVERIFY(Helpers::copyFolder(m_source, target, &ok).isEmpty());
    QVERIFY(ok);
    QCOMPARE(KeldTest::readFile(target + "/M_1/channel.dat"), QByteArray("changed meanwhile"));
    // Without a flag it works the same and touches none.
    QVERIFY(Helpers::copyFolder(m_source, target, nullptr).isEmpty());
    QCOMPARE(Helpers::copyFolder(m_source, m_dir->filePath("again"), nullptr).size(), 3);
}

void TestCopyFolder::linksAndSpecialFilesAreSkipped()
{
    // One link to a file, one to a folder and one to nothing. Following the second would bring
    // stolen.txt into the copy.
    QVERIFY(QFile::link(m_outside + "/stolen.txt", m_source + "/linked.txt"));
    QVERIFY(QFile::link(m_outside, m_source + "/linkedfolder"));
    QVERIFY(QFile::link(m_dir->filePath("nowhere"), m_source + "/dangling"));
    // Opening a pipe for reading blocks until a writer appears, so a copy that did not skip it
    // would hang.
    QCOMPARE(mkfifo(QFile::encodeName(m_source + "/pipe").constData(), 0600), 0);
    const QString target = m_dir->filePath("staging");
    LogCapture log;
    bool ok = true;
    const QStringList copied = Helpers::copyFolder(m_source, target, &ok);
    QCOMPARE(copied.size(), 3);
    QVERIFY(ok);
    // The word "linked" covers both linked.txt and linkedfolder.
    QVERIFY(!KeldTest::fileTree(target, true).join(' ').contains("linked"));
    QVERIFY(!QFileInfo::exists(target + "/M_1/pipe"));
    QVERIFY(!QFileInfo::exists(target + "/M_1/dangling"));
    // The three links are linked.txt, linkedfolder and dangling; the one special file is the pipe.
    QCOMPARE(log.count("Skipped symbolic link"), 3);
    QCOMPARE(log.count("Skipped special file"), 1);
    QVERIFY(log.contains(m_source + "/pipe"));
}

void TestCopyFolder::missingSourceAndUncreatableTarget()
{
    LogCapture log;
    bool ok = true;
    QVERIFY(
        Helpers::copyFolder(m_dir->filePath("none"), m_dir->filePath("staging"), &ok).isEmpty());
    QVERIFY(!ok);
    QVERIFY(log.contains("Could not find source folder"));
    // The source is checked before anything is created, so a missing one leaves no empty target
    // behind.
    QVERIFY(!QFileInfo::exists(m_dir->filePath("staging")));

    // The target folder's place is taken by a file.
    QVERIFY(KeldTest::writeFile(m_dir->filePath("blocked/M_1"), "a file"));
    // Set back to true, because the first call turned it false and a later call would not raise it
    // again.
    ok = true;
    QVERIFY(Helpers::copyFolder(m_source, m_dir->filePath("blocked"), &ok).isEmpty());
    QVERIFY(!ok);
    QVERIFY(log.contains("Could not create target folder"));
}

void TestCopyFolder::targetThatTurnedUpIsJudgedByItsContent_data()
{
    // The columns are the content already at the target, whether a flag is passed, the flag's
    // expected value afterwards and the expected log text. An empty text means that the log is not
    // checked.
    QTest::addColumn<QByteArray>("present");
    QTest::addColumn<bool>("withFlag");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    // The same 100000 bytes that init() writes to channel.dat, so the flag stays true although
    // nothing is copied.
    QTest::newRow("same content") << QByteArray(100000, 'c') << true << true
                                  << "No need to copy file";
    QTest::newRow("other content") << QByteArray("other") << true << false << "Could not copy file";
    // The content differs as in the row above, but no flag is passed, so the local one keeps its
    // initial true.
    QTest::newRow("no flag to tell") << QByteArray("other") << false << true << "";
}

void TestCopyFolder::targetThatTurnedUpIsJudgedByItsContent()
{
    QFETCH(QByteArray, present);
    QFETCH(bool, withFlag);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    const QString target = m_dir->filePath("staging/channel.dat");
    QVERIFY(KeldTest::writeFile(target, present));
    LogCapture log;
    bool flag = true;
    // Called directly, because copyFolder() passes over files that already exist and would not get
    // this far. The result is false in every row, including the one with equal content, since no
    // file was placed.
    QVERIFY(!Helpers::placeFile(m_source + "/channel.dat", target, withFlag ? &flag : nullptr));
    QCOMPARE(flag, ok);
    if (!message.isEmpty())
        QVERIFY2(log.contains(message), qPrintable(log.messages().join('\n')));
    QCOMPARE(KeldTest::readFile(target), present);
}

QTEST_GUILESS_MAIN(TestCopyFolder)
#include "tst_copyfolder.moc"
