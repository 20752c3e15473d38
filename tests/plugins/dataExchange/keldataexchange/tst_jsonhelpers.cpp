// The text forms of the exchange document: reading the file, dates, date-times, UUIDs and
// arrays, and the document's version.

#include "fileversion.h"
#include "jsonhelpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Gives the single-member objects that the data rows use; a plain QJsonObject stands for the
// missing member.
QJsonObject objectWith(const QString& key, const QJsonValue& value)
{
    QJsonObject object;
    object.insert(key, value);
    return object;
}

} // namespace

// The helpers treat a missing member in different ways, and the tests pin this down: a date or
// date-time that is missing counts as success and leaves the caller's value alone, a missing UUID
// counts as failure and clears it, and a missing array is just empty. Most tests are table-driven,
// each _data slot supplying the rows that the slot of the same name fetches.
class TestJsonHelpers : public QObject
{
    Q_OBJECT

private slots:
    void readingFiles_data();
    void readingFiles();
    void unreadableFileIsNamed();
    void dates_data();
    void dates();
    void dateTimes_data();
    void dateTimes();
    void textForms();
    void uuids_data();
    void uuids();
    void arrays();
    void versions();
};

void TestJsonHelpers::readingFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("isObject");
    QTest::newRow("object") << QByteArray("{\"version\": 4}") << true << true;
    // Reading succeeds for any well-formed document, whatever its root. The caller has to check
    // for an object itself.
    QTest::newRow("empty array") << QByteArray("[]") << true << false;
    QTest::newRow("not json") << QByteArray("{\"version\": ") << false << false;
    QTest::newRow("empty file") << QByteArray() << false << false;
    // The length is given explicitly because the first byte is zero and would otherwise end the
    // text at once.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe", 3) << false << false;
}

void TestJsonHelpers::readingFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, read);
    QFETCH(bool, isObject);
    QTemporaryDir dir;
    const QString path = dir.filePath("data.keld");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing flushes the buffered bytes, so the reader opens the complete file by its path.
    file.close();
    // A document left from an earlier read is emptied by a failed one.
    QJsonDocument document(QJsonObject{{"old", 1}});
    // The expected message must be announced before the call. It also makes the test stricter,
    // since an announced message that never comes fails the test.
    if (!read)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^\\[JsonHelpers\\]:  .+"));
    QCOMPARE(JsonHelpers::readJsonFile(path, document), read);
    QCOMPARE(document.isObject(), isObject);
    if (!read)
        QVERIFY(document.isEmpty());
}

void TestJsonHelpers::unreadableFileIsNamed()
{
    QTemporaryDir dir;
    QJsonDocument document;
    // The pattern asks for the system's reason in the message, so that a missing file can be told
    // from one with bad content.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^\\[JsonHelpers\\]:  .*No such file"));
    QVERIFY(!JsonHelpers::readJsonFile(dir.filePath("missing.keld"), document));
}

void TestJsonHelpers::dates_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QDate>("date");
    // Absence is not an error: the result is true although no date was read. The three rows with a
    // wrong value return false and end with an invalid date.
    QTest::newRow("missing keeps the value") << QJsonObject() << true << QDate();
    QTest::newRow("valid") << objectWith("d", "2019-02-28") << true << QDate(2019, 2, 28);
    // The text has the right form but February 2019 has 28 days, so the form alone is not enough.
    QTest::newRow("no such day") << objectWith("d", "2019-02-30") << false << QDate();
    QTest::newRow("number") << objectWith("d", 20190228) << false << QDate();
    QTest::newRow("other order") << objectWith("d", "28.02.2019") << false << QDate();
}

void TestJsonHelpers::dates()
{
    QFETCH(QJsonObject, object);
    QFETCH(bool, result);
    QFETCH(QDate, date);
    QDate read;
    QCOMPARE(JsonHelpers::readDate(object, "d", read), result);
    QCOMPARE(read, date);
    // A missing member leaves a value that was there.
    QDate kept(2001, 1, 1);
    if (object.isEmpty()) {
        QVERIFY(JsonHelpers::readDate(object, "d", kept));
        QCOMPARE(kept, QDate(2001, 1, 1));
    }
}

// The accepted form ends at the minutes. Seconds, an empty text and a value that is not text are
// all refused with an invalid result, while a missing member is again accepted.
void TestJsonHelpers::dateTimes_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QDateTime>("dateTime");
    QTest::newRow("missing") << QJsonObject() << true << QDateTime();
    QTest::newRow("valid") << objectWith("t", "2020-05-04 07:30") << true
                           << QDateTime(QDate(2020, 5, 4), QTime(7, 30), Qt::LocalTime);
    QTest::newRow("with seconds") << objectWith("t", "2020-05-04 07:30:15") << false << QDateTime();
    QTest::newRow("empty text") << objectWith("t", "") << false << QDateTime();
    QTest::newRow("array") << objectWith("t", QJsonArray{1}) << false << QDateTime();
}

void TestJsonHelpers::dateTimes()
{
    QFETCH(QJsonObject, object);
    QFETCH(bool, result);
    QFETCH(QDateTime, dateTime);
    QDateTime read;
    QCOMPARE(JsonHelpers::readDateTime(object, "t", read), result);
    QCOMPARE(read, dateTime);
    // QDateTime compares moments in time, so a UTC value for the same moment would pass the
    // comparison above. The time specification is therefore checked by itself.
    if (read.isValid())
        QCOMPARE(read.timeSpec(), Qt::LocalTime);
}

void TestJsonHelpers::textForms()
{
    const QDateTime noon(QDate(2026, 12, 18), QTime(12, 5, 59));
    // The seconds are cut off, not rounded: 12:05:59 gives 12:05 and not 12:06.
    QCOMPARE(JsonHelpers::dateTimeToString(noon), QString("2026-12-18 12:05"));
    QCOMPARE(JsonHelpers::dateTimeToString(QDateTime()), QString());
    // The year is padded to four digits, so 987 becomes 0987. Invalid dates and date-times turn
    // into an empty text.
    QCOMPARE(JsonHelpers::dateToString(QDate(987, 3, 4)), QString("0987-03-04"));
    QCOMPARE(JsonHelpers::dateToString(QDate()), QString());
    // What is written reads back, apart from the seconds the form has no room for.
    QDateTime back;
    QVERIFY(
        JsonHelpers::readDateTime(objectWith("t", JsonHelpers::dateTimeToString(noon)), "t", back));
    // The 59 lost seconds are the whole difference, so the value read back is 12:05:00.
    QCOMPARE(back, noon.addSecs(-59));
}

// Braces and letter case do not matter when reading. Whatever is not a UUID gives the null one,
// and so does the text of the null UUID itself.
void TestJsonHelpers::uuids_data()
{
    const QUuid id("{6b0e9a52-51f4-4c59-9d1e-0c1a2b3c4d01}");
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<QUuid>("expected");
    QTest::newRow("braced") << objectWith("u", id.toString()) << id;
    QTest::newRow("upper case") << objectWith("u", id.toString().toUpper()) << id;
    QTest::newRow("no braces") << objectWith("u", id.toString(QUuid::WithoutBraces)) << id;
    QTest::newRow("missing") << QJsonObject() << QUuid();
    QTest::newRow("not a uuid") << objectWith("u", "station 7") << QUuid();
    QTest::newRow("number") << objectWith("u", 7) << QUuid();
    QTest::newRow("null text") << objectWith("u", QUuid().toString()) << QUuid();
}

void TestJsonHelpers::uuids()
{
    QFETCH(QJsonObject, object);
    QFETCH(QUuid, expected);
    // Starting from a random identity shows that a failed read clears the variable; a null start
    // value would hide an untouched one.
    QUuid read = QUuid::createUuid();
    // The result is true only for a non-null UUID, so the "null text" row counts as a failure even
    // though its text is well formed.
    QCOMPARE(JsonHelpers::readUuid(object, "u", read), !expected.isNull());
    QCOMPARE(read, expected);
    QUuid plain = QUuid::createUuid();
    // The second helper stores the same value but is used without a result, for members whose
    // absence the caller does not need to notice.
    JsonHelpers::uuid(object, "u", plain);
    QCOMPARE(plain, expected);
}

void TestJsonHelpers::arrays()
{
    QJsonObject object;
    object.insert("list", QJsonArray{1, 2});
    object.insert("text", "not a list");
    QCOMPARE(JsonHelpers::array(object, "list").size(), 2);
    // A member of another type and a missing one both give an empty array, so callers can loop
    // without checking first.
    QVERIFY(JsonHelpers::array(object, "text").isEmpty());
    QVERIFY(JsonHelpers::array(object, "missing").isEmpty());
}

void TestJsonHelpers::versions()
{
    const FileVersion written =
        FileVersion::fromRoot(QJsonObject{{"version", 4}, {"versionMinor", 2}});
    QCOMPARE(written.version, 4);
    QCOMPARE(written.versionMinor, 2);
    // The major number decides first: 4.2 is at least 3.9 although 2 is less than 9. Only with
    // equal major numbers do the minor ones count, so 4.2 reaches 4.1 but not 4.3.
    QVERIFY(written.isAtLeast(4, 1) && written.isAtLeast(3, 9) && !written.isAtLeast(4, 3));
    // A version given as text is not converted. It reads as 0, the same as a missing one.
    const FileVersion missing = FileVersion::fromRoot(QJsonObject{{"version", "4"}});
    QCOMPARE(missing.version, 0);
    QCOMPARE(missing.versionMinor, 0);
}

// The tests need no window system, so the main function creates only a core application.
QTEST_GUILESS_MAIN(TestJsonHelpers)
#include "tst_jsonhelpers.moc"
