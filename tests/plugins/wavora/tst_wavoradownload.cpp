// The source's stored files: the entry layout, day and file listings and the chunked download
// into the adapter's private folder, against the source peer.
#include "wavorapeerfixture.h"

#include "zepfileentry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtEndian>

using namespace WavoraTest;

namespace {

// Writes the number lowest byte first whatever the host's own order, so 5 becomes 05 00 00 00.
QByteArray u32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(value, bytes.data());
    return bytes;
}

// An entry as the protocol lays it out: name, folder, time stamp, chunk index, day flag, data.
QByteArray entryBytes(const QByteArray& name, const QByteArray& folder, quint32 time,
                      quint32 chunk = 0, bool day = false, const QByteArray& data = {})
{
    // The lengths count bytes, not characters. The fixed fields take 4 + 4 + 4 + 4 + 1 + 4 = 21
    // bytes, and name, folder and data add their own sizes.
    return u32(quint32(name.size())) + name + u32(quint32(folder.size())) + folder + u32(time) +
           u32(chunk) + QByteArray(1, day ? '\x01' : '\0') + u32(quint32(data.size())) + data;
}

// Describes one stored file for the source peer. Names and content travel as hex because the tests
// use bytes, such as NUL, that plain JSON text would not carry unchanged.
QJsonObject file(const QByteArray& folder, const QByteArray& name, int time,
                 const QByteArray& content)
{
    return QJsonObject{{QStringLiteral("folder_hex"), QString::fromLatin1(folder.toHex())},
                       {QStringLiteral("name_hex"), QString::fromLatin1(name.toHex())},
                       {QStringLiteral("time"), time},
                       {QStringLiteral("hex"), QString::fromLatin1(content.toHex())}};
}

// Makes content in which a lost, repeated or swapped chunk shows up. i * 13 alone repeats every
// 256 bytes; adding i >> 8 shifts each block of 256 against the one before, and the seed tells
// files apart.
QByteArray content(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + seed * 7 + (i >> 8)) & 0xFF);
    return bytes;
}

// Every file below the folder, as paths relative to it.
QStringList filesBelow(const QString& folder)
{
    // Hidden and system files are listed too, so a file written under an odd name cannot go
    // unnoticed. Sorting makes the result comparable.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// A file that cannot be opened reads as empty, which lets the retrying checks go on until the file
// is there.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Seconds in a day, used to move the time stamps by whole days from Day1.
constexpr int Day = 86400;
constexpr int Day1 = 1709510400; // 2024-03-04 00:00 UTC

} // namespace

// Apart from the first two tests, which handle entry bytes directly, each test starts its own Link
// with a scenario for the source peer and then looks at the signals, the recorded commands or the
// files.
class TestWavoraDownload : public QObject
{
    Q_OBJECT

private slots:
    void entryLayout();
    void truncatedEntryCoversItsAnnouncedLength();
    void historyDates();
    void listingAsksForEachFileThenContinues();
    void filesArriveWholeInThePrivateFolder();
    void namesFromTheSource_data();
    void namesFromTheSource();
    void truncatedAnswersEndTheLoops();
    void privateFolderGoesWithTheAdapter();
};

void TestWavoraDownload::entryLayout()
{
    ZepFileEntry entry;
    entry.setName(QStringLiteral("a.txt"));
    entry.setFolder(QStringLiteral("d1"));
    // This is 0x11223344, chosen so that the byte order is visible: it must appear as 44 33 22 11
    // in the expected bytes.
    entry.timestamp = 287454020;
    entry.chunkIndex = 2;
    entry.dayFlag = true;
    entry.data = QByteArray::fromHex("ABCD");
    const QByteArray expected =
        QByteArray::fromHex("05000000612E74787402000000643144332211020000000102000000ABCD");
    // 21 bytes of fixed fields, 5 for the name, 2 for the folder and 2 of data make 30.
    QCOMPARE(entry.write().size(), 30);
    QCOMPARE(entry.write(), expected);

    // Two foreign bytes stand in front and reading starts at offset 2. The covered length counts
    // from that offset, so it is 30 and not 32.
    const ZepFileEntry::ReadResult read = ZepFileEntry::read(QByteArray("xy") + expected, 2);
    QVERIFY(read.complete);
    QCOMPARE(read.covered, qint64(30));
    QCOMPARE(read.entry.name(), QStringLiteral("a.txt"));
    QCOMPARE(read.entry.folder(), QStringLiteral("d1"));
    QCOMPARE(read.entry.timestamp, 287454020u);
    QCOMPARE(read.entry.chunkIndex, 2u);
    QVERIFY(read.entry.dayFlag);
    QCOMPARE(read.entry.data, QByteArray::fromHex("ABCD"));

    // Non-ASCII bytes go back exactly as they came.
    const QByteArray utf8Name = QStringLiteral("Prüfung.csv").toUtf8();
    // The name has 11 characters but 12 bytes, since the ü takes two in UTF-8; a length counted in
    // characters would cut it short.
    const QByteArray received = entryBytes(utf8Name, "d", 5);
    const ZepFileEntry::ReadResult again = ZepFileEntry::read(received, 0);
    QCOMPARE(again.entry.name(), QStringLiteral("Prüfung.csv"));
    QCOMPARE(again.entry.write(), received);
}

void TestWavoraDownload::truncatedEntryCoversItsAnnouncedLength()
{
    // Lengths near the top of the range never wrap to a small covered length.
    const QByteArray huge = u32(0xFFFFFFF0u) + QByteArray("ab");
    const ZepFileEntry::ReadResult read = ZepFileEntry::read(huge, 0);
    QVERIFY(!read.complete);
    // In 32 bits, 0xFFFFFFF0 plus the 21 fixed bytes would wrap to 5, less than the 6 bytes given,
    // and the entry would look as if it fitted.
    QVERIFY(read.covered > huge.size());

    // The entry has 27 bytes and is cut at every length from 0 to 26, so the cut falls once inside
    // or before each field.
    const QByteArray whole = entryBytes("n", "f", 1, 0, false, "data");
    for (int cut = 0; cut < whole.size(); ++cut) {
        const ZepFileEntry::ReadResult part = ZepFileEntry::read(whole.left(cut), 0);
        QVERIFY2(!part.complete, qPrintable(QString::number(cut)));
        // Even empty input covers at least the fixed fields, so a loop that moves on by the
        // covered length cannot stand still.
        QVERIFY(part.covered >= ZepFileEntry::fixedSize);
    }
}

void TestWavoraDownload::historyDates()
{
    // The first two times lie 100 and 5 seconds into their day, and the third day after Day1
    // follows a day without files.
    const QJsonArray files{file("a", "1", Day1 + 100, "x"), file("b", "2", Day1 + Day + 5, "y"),
                           file("c", "3", Day1 + 3 * Day, "z")};
    Link link(QJsonObject{{QStringLiteral("files"), files}});
    QSignalSpy dates(link.adapter.get(), &WavoraAdapter::receivedDate);
    QVERIFY(link.start());
    QVERIFY(link.connectAndIdentify());
    link.adapter->requestDatesOfHistory();
    QTRY_COMPARE_WITH_TIMEOUT(dates.size(), 3, Timeout);
    // Dates arrive as the start of the day: Day1 + 100 is reported as Day1. The empty day between
    // the second and third file is not reported.
    QCOMPARE(dates.at(0).at(0).toUInt(), uint(Day1));
    QCOMPARE(dates.at(1).at(0).toUInt(), uint(Day1 + Day));
    QCOMPARE(dates.at(2).at(0).toUInt(), uint(Day1 + 3 * Day));
}

void TestWavoraDownload::listingAsksForEachFileThenContinues()
{
    const QJsonArray files{file("d", "one", Day1, content(10, 1)),
                           file("d", "two", Day1 + 60, content(10, 2))};
    Link link(QJsonObject{{QStringLiteral("files"), files}});
    QVERIFY(link.start());
    QVERIFY(link.connectAndIdentify());
    // Connecting sends commands of its own, so their number is kept and that many are skipped in
    // the records below.
    const int before = receivedCommands(link.peer).size();
    link.adapter->requestAllFiles();
    // The second listing request comes after the requests for the listed files, so waiting for it
    // means all four expected commands are recorded.
    QVERIFY(link.waitForCommand(0x031A, 2));

    QList<QByteArray> requests;
    const QList<QJsonObject> records = link.peer.records();
    int seen = 0;
    for (const QJsonObject& line : records) {
        // Records without a command are passed over before seen is raised, so the count matches
        // the one taken in before.
        if (!line.contains(QStringLiteral("cmd")) || seen++ < before)
            continue;
        const int command = line.value(QStringLiteral("cmd")).toInt();
        if (command == 0x031A || command == 0x031B)
            requests.append(QByteArray::number(command, 16) + ':' +
                            QByteArray::fromHex(line.value(QStringLiteral("data"))
                                                    .toString()
                                                    .toLatin1()));
    }
    // The listing starts from an empty entry. Each listed file is then asked for with chunk 0, and
    // the next listing request names the last file received, so the source continues after it.
    const QList<QByteArray> expected{
        "31a:" + entryBytes("", "", 0), "31b:" + entryBytes("one", "d", Day1),
        "31b:" + entryBytes("two", "d", Day1 + 60), "31a:" + entryBytes("two", "d", Day1 + 60)};
    // Requests for later chunks may follow; only the first four have the order checked here.
    QCOMPARE(requests.mid(0, 4), expected);
}

void TestWavoraDownload::filesArriveWholeInThePrivateFolder()
{
    // At 1024 bytes per chunk this takes five, the last with 904 bytes.
    const QByteArray big = content(5000, 3);
    // Exactly two full chunks: no short chunk marks the end, so the adapter has to find it by
    // asking for one more.
    const QByteArray exact = content(2048, 4);
    const QJsonArray files{file("2024-03-04", "big.csv", Day1, big),
                           file("2024-03-04/sub", "exact.bin", Day1 + 1, exact),
                           file("", "top.txt", Day1 + 2, "t")};
    Link link(QJsonObject{{QStringLiteral("files"), files}, {QStringLiteral("chunk"), 1024}});
    QSignalSpy received(link.adapter.get(), &WavoraAdapter::receivedFile);
    // Taken before anything is downloaded, for the comparison at the end.
    const QStringList workingBefore = QDir::current().entryList(QDir::AllEntries);
    QVERIFY(link.start());
    QVERIFY(link.connectAndIdentify());
    link.adapter->requestAllFiles();
    // The end of each file is the request for the chunk after its last.
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The file has one byte and so only chunk 0; the request for chunk 1 shows that it is
            // finished.
            return receivedPayloads(link.peer, 0x031B)
                .contains(entryBytes("top.txt", "", Day1 + 2, 1));
        },
        Timeout));
    // The last request can be recorded before the files are all on disk, so this check and the
    // ones on the contents are retried.
    QTRY_VERIFY_WITH_TIMEOUT(filesBelow(link.adapter->downloadFolder()).size() == 3, Timeout);
    const QString folder = link.adapter->downloadFolder();
    QVERIFY(!folder.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(readAll(folder + QStringLiteral("/2024-03-04/big.csv")), big,
                              Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(readAll(folder + QStringLiteral("/2024-03-04/sub/exact.bin")),
                              exact, Timeout);
    QCOMPARE(readAll(folder + QStringLiteral("/top.txt")), QByteArray("t"));
    // One signal per written chunk: 5 + 2 + 1.
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 8, Timeout);
    for (const QList<QVariant>& args : received) {
        const QString path = args.at(0).value<QFileInfo>().canonicalFilePath();
        // The separator is part of the prefix, so a sibling folder whose name merely starts the
        // same does not pass. A missing file has an empty canonical path and fails as well.
        QVERIFY2(path.startsWith(QFileInfo(folder).canonicalFilePath() + QLatin1Char('/')),
                 qPrintable(path));
    }
    // Nothing lands in the working directory.
    QCOMPARE(QDir::current().entryList(QDir::AllEntries), workingBefore);
}

// Each row is a folder and name that must be refused: ways out of the private folder, absolute
// paths, backslashes as separators, and names that are empty or no proper file name.
void TestWavoraDownload::namesFromTheSource_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("parent name") << QByteArray() << QByteArray("../x");
    QTest::newRow("parent folder") << QByteArray("..") << QByteArray("x");
    QTest::newRow("absolute folder") << QByteArray("/tmp") << QByteArray("x");
    QTest::newRow("backslash parent") << QByteArray("a\\..\\..") << QByteArray("x");
    QTest::newRow("backslash in name") << QByteArray("a") << QByteArray("..\\x");
    QTest::newRow("drive") << QByteArray("C:\\temp") << QByteArray("x");
    // The length is given because the NUL would otherwise end the name after the x.
    QTest::newRow("NUL in name") << QByteArray("a") << QByteArray("x\0.csv", 6);
    QTest::newRow("empty name") << QByteArray("a") << QByteArray();
    QTest::newRow("dot name") << QByteArray("a") << QByteArray(".");
    QTest::newRow("empty folder part") << QByteArray("a//b") << QByteArray("x");
}

// Refused entries write nothing, anywhere; a UTF-8 name after them downloads completely.
void TestWavoraDownload::namesFromTheSource()
{
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, name);

    const QByteArray utf8 = QStringLiteral("Prüfung €.csv").toUtf8();
    // 1500 bytes at 1000 per chunk are two chunks, so the request for chunk 2 marks the end of
    // this file.
    const QByteArray good = content(1500, 9);
    // The refused file is listed first, so the good one arrives only if the refusal does not stop
    // the download.
    const QJsonArray files{file(folder, name, Day1, "evil"), file("ok", utf8, Day1 + 10, good)};
    Link link(QJsonObject{{QStringLiteral("files"), files}, {QStringLiteral("chunk"), 1000}});
    QVERIFY(link.start());
    QVERIFY(link.connectAndIdentify());
    const QStringList outsideBefore = QDir::current().entryList(QDir::AllEntries);
    link.adapter->requestAllFiles();
    QVERIFY(QTest::qWaitFor(
        [&] {
            return receivedPayloads(link.peer, 0x031B).contains(entryBytes(utf8, "ok", Day1 + 10, 2));
        },
        Timeout));
    const QString root = link.adapter->downloadFolder();
    QTRY_COMPARE_WITH_TIMEOUT(readAll(root + QStringLiteral("/ok/Prüfung €.csv")), good, Timeout);
    QCOMPARE(filesBelow(root), QStringList{QStringLiteral("ok/Prüfung €.csv")});
    QCOMPARE(QDir::current().entryList(QDir::AllEntries), outsideBefore);
    // The rows with a parent step in name or folder would put x right beside the private folder.
    QVERIFY(!QFile::exists(QFileInfo(root).dir().filePath(QStringLiteral("x"))));
    // Another program may own a /tmp/x, so its presence alone is no failure; only the content sent
    // here is.
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/x")) ||
            readAll(QStringLiteral("/tmp/x")) != QByteArray("evil"));
}

void TestWavoraDownload::truncatedAnswersEndTheLoops()
{
    const QJsonArray files{file("a", "1", Day1, "x"), file("b", "2", Day1 + Day, "y"),
                           file("c", "3", Day1 + 2 * Day, "z")};
    // Both the answers to the date request and those to the file listing are cut short by the
    // peer.
    QJsonObject scenario{{QStringLiteral("files"), files},
                         {QStringLiteral("truncate"),
                          QJsonObject{{QStringLiteral("0x031C"), 3},
                                      {QStringLiteral("0x031A"), 3}}}};
    Link link(scenario);
    QSignalSpy dates(link.adapter.get(), &WavoraAdapter::receivedDate);
    QVERIFY(link.start());
    QVERIFY(link.connectAndIdentify());
    link.adapter->requestDatesOfHistory();
    link.adapter->requestAllFiles();
    // The adapter goes on answering after both.
    link.adapter->requestTestResult();
    // This command was requested last, so once it reaches the source the adapter has got past both
    // cut-off answers.
    QVERIFY(link.waitForCommand(0x0302));
    // Three files lie on three days; the two whole entries are reported and the cut-off one is
    // dropped.
    QCOMPARE(dates.size(), 2);
    // The listing with a cut-off last entry asks for none of its files and does not go on.
    QCOMPARE(receivedCommands(link.peer).count(0x031A), 1);
    QCOMPARE(receivedCommands(link.peer).count(0x031B), 0);
    QVERIFY(link.adapter->isConnected());
}

void TestWavoraDownload::privateFolderGoesWithTheAdapter()
{
    // A folder with almost the same name as the private one is set up in the working directory. It
    // must survive the cleaning up.
    QDir().mkpath(QStringLiteral("WavoraFiles"));
    QFile keep(QStringLiteral("WavoraFiles/keep.txt"));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.write("operator's file");
    keep.close();

    Link link(QJsonObject{{QStringLiteral("files"), QJsonArray{file("d", "f", Day1, "abc")}}});
    QVERIFY(link.start());
    QVERIFY(link.connectAndIdentify());
    link.adapter->requestAllFiles();
    // The folder name is empty until the adapter has made its folder, so the test waits before
    // copying the path.
    QTRY_VERIFY_WITH_TIMEOUT(!link.adapter->downloadFolder().isEmpty(), Timeout);
    const QString folder = link.adapter->downloadFolder();
    QVERIFY(QFileInfo(folder).fileName().startsWith(QStringLiteral("WavoraFiles-")));
    QTRY_COMPARE_WITH_TIMEOUT(readAll(folder + QStringLiteral("/d/f")), QByteArray("abc"),
                              Timeout);
    // Destroying the adapter removes its folder. The path was copied above because the adapter can
    // no longer be asked for it.
    link.adapter.reset();
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(readAll(QStringLiteral("WavoraFiles/keep.txt")), QByteArray("operator's file"));
    QDir(QStringLiteral("WavoraFiles")).removeRecursively();
}

// No widget is needed here, but an event loop is, for the signals and the waiting; the main
// without a GUI gives just that.
QTEST_GUILESS_MAIN(TestWavoraDownload)
#include "tst_wavoradownload.moc"
