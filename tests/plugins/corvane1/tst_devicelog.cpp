/*
 * Follows the device log from the request to the file on disk. The handler is given a file name
 * and asks the peer with 0f04; the answer comes back in pieces that end with an empty one, and the
 * reader then has the file written and logs the byte count. The last test feeds the reader
 * directly, with no link, to reach a failing write.
 */
#include "../../core/coretestsupport.h"
#include "devicepeer.h"
#include "linkfixture.h"

#include "common/zep/logfilereader_v2.h"
#include "core/corecontext.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// The text for a file that cannot be opened keeps a missing file apart from an empty one, which
// the row without bytes expects.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Lowers the largest file this process may write, for one scope; a write beyond it fails with
// an error instead of ending the process.
class FileSizeLimit
{
public:
    // SIGXFSZ would end the process by default, so it is ignored before the limit drops. The soft
    // limit alone is lowered, because raising it again up to an unchanged hard limit needs no
    // privilege.
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // Undone in reverse: the old limit first, then the handler, so the default action cannot
        // meet the low limit.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace

class TestDeviceLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CoreContext::registerMetaTypes();
        m_log = installRecordingEngine();
    }
    void init() { m_log->clear(); }

    void requestOnlyWhileConnected();
    void piecesAreWrittenToTheNamedFile_data();
    void piecesAreWrittenToTheNamedFile();
    void folderInPlaceIsReported();
    void fileSizeLimitKeepsTheOldFile();

private:
    RecordingEngine* m_log = nullptr;
};

void TestDeviceLog::requestOnlyWhileConnected()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    Link link;
    link.runAndWait([h = link.handler] { h->onReadLogFile(QStringLiteral("early.log")); });
    // Prepared even so: a later answer would go to this file.
    QString prepared;
    // The name is filled in by reference and read on the next line, so this call has to wait for
    // the handler.
    link.runAndWait([&, h = link.handler] { prepared = h->logFileReader()->fileName(); });
    QCOMPARE(prepared, QStringLiteral("early.log"));

    QVERIFY(link.connectTo(peer));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("device.log"));
    link.run([h = link.handler, path] { h->onReadLogFile(path); });
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(path); }, 10000));
    // One frame in total: the request made before the connection was neither sent nor kept for
    // later.
    QCOMPARE(peer.frames().filter(QStringLiteral("0f04")), QStringList{"0f04"});
    QVERIFY(peer.refusals().isEmpty());
}

void TestDeviceLog::piecesAreWrittenToTheNamedFile_data()
{
    QTest::addColumn<QJsonArray>("pieces");
    QTest::addColumn<QByteArray>("content");
    // Pieces are hex text, here abc and def; the empty one closes the log, so alone it gives an
    // empty file.
    QTest::newRow("two pieces") << QJsonArray{"616263", "646566", ""} << QByteArray("abcdef");
    QTest::newRow("no bytes") << QJsonArray{""} << QByteArray();
}

void TestDeviceLog::piecesAreWrittenToTheNamedFile()
{
    QFETCH(QJsonArray, pieces);
    QFETCH(QByteArray, content);
    DevicePeer peer(QJsonObject{{"log_answers", QJsonArray{pieces}}});
    QVERIFY(peer.start());
    Link link;
    QVERIFY(link.connectTo(peer));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("device.log"));
    QVERIFY(writeFile(path, QByteArray("an older and longer log")));

    // The old file exists from the start, so the wait below is for the log line, with 6 bytes or
    // 0, instead of the file.
    link.run([h = link.handler, path] { h->onReadLogFile(path); });
    const QString line = QStringLiteral("[KEL.LFR]: read log byte count %1").arg(content.size());
    QVERIFY(
        QTest::qWaitFor([&] { return m_log->texts(QxtLogger::DebugLevel).contains(line); }, 10000));
    // Truncated and rewritten.
    QCOMPARE(contentOf(path), content);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"device.log"});
}

// A folder where the log should go: the reader reports it, and nothing of the folder changes.
void TestDeviceLog::folderInPlaceIsReported()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    Link link;
    QVERIFY(link.connectTo(peer));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("device.log"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("device.log")));
    // A file inside shows whether the folder was emptied or replaced.
    QVERIFY(writeFile(path + QStringLiteral("/kept.txt"), "kept"));

    link.run([h = link.handler, path] { h->onReadLogFile(path); });
    QVERIFY(QTest::qWaitFor(
        [&] { return !m_log->texts(QxtLogger::WarningLevel).filter("[KEL.LFR]:").isEmpty(); },
        10000));
    const QString warning = m_log->texts(QxtLogger::WarningLevel).filter("[KEL.LFR]:").first();
    QVERIFY2(warning.contains(path), qPrintable(warning));
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(contentOf(path + QStringLiteral("/kept.txt")), QByteArray("kept"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"device.log"});
}

// 64 KiB arrive before the limit is set; the closing empty packet is handled under a limit of 4096
// bytes, so storing the 65536 bytes must fail there. The old log has to survive whole, which rules
// out truncating it before the new one is complete, and no partial file may stay behind.
void TestDeviceLog::fileSizeLimitKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("device.log"));
    QVERIFY(writeFile(path, QByteArray("old log")));
    LogFileReader_v2 reader;
    reader.setFileName(path);
    reader.onZepPacket(0x0F04, 0, 0, QByteArray(64 * 1024, 'x'));
    {
        FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        reader.onZepPacket(0x0F04, 0, 0, QByteArray());
    }
    QCOMPARE(contentOf(path), QByteArray("old log"));
    const QStringList warnings = m_log->texts(QxtLogger::WarningLevel).filter("[KEL.LFR]:");
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.first().contains(path));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"device.log"});
}

QTEST_GUILESS_MAIN(TestDeviceLog)
#include "tst_devicelog.moc"
