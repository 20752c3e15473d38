#include "storagetesthelpers.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Damaged copies of every reference fixture, read by every reader in a separate process under
// an address-space limit and a time bound.
class TestChannelFileFuzz : public QObject
{
    Q_OBJECT

private slots:
    void damagedFilesEndCleanly();
};

void TestChannelFileFuzz::damagedFilesEndCleanly()
{
    QTemporaryDir dir;
    const QString fixtures = dir.path() + "/fixtures";
    QVERIFY2(!StorageTest::writeFixtures(fixtures).isEmpty(), "the reference script failed");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(CORVANE_TEST_BINARY_DIR "/helper_channelfilefuzz"),
                  {fixtures, dir.path() + "/work"});
    // A hang on a damaged length shows as a run past this bound.
    const bool finished = process.waitForFinished(240000);
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    const QString output = QString::fromLocal8Bit(process.readAll());
    QVERIFY2(finished, "the readers did not finish in time");
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             qPrintable(output));
    QVERIFY2(output.contains("cases read"), qPrintable(output));
}

QTEST_GUILESS_MAIN(TestChannelFileFuzz)
#include "tst_channelfilefuzz.moc"
