// The header fields, markers and tokens of the oscillating-wave data files: companion paths
// (also for names holding pattern characters), binary markers and sample scaling, table lines in
// every number form, zero crossings, header dates and times (the one-digit day included),
// sample intervals that give no time base, and the name tokens.

#include "data/channelhelper.h"
#include "io/linereader.h"
#include "io/ondixio.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>

using namespace OndixImporter::Io;

// Checks the line reader and the header, table and file name parsers of the data files on values
// built in memory, so no file is opened. Qt Test runs the private slots as test functions; a slot
// ending in _data fills a table first, and the slot of the same name then runs once per row.
// QFETCH finds a column by its name and type, so both must agree with addColumn in the matching
// _data slot. The tests share no state: each builds its own buffer, reader and result variables.
class TestOndixIo : public QObject
{
    Q_OBJECT

private slots:
    void replaceSuffixKeepsTheName_data();
    void replaceSuffixKeepsTheName();
    void binaryMarkerAndScaling();
    void linesSplitAsATextStreamDoes_data();
    void linesSplitAsATextStreamDoes();
    void lineLongerThanTheBoundEndsTheReading_data();
    void lineLongerThanTheBoundEndsTheReading();
    void dataSectionNeedsALineAfterItsMarker_data();
    void dataSectionNeedsALineAfterItsMarker();
    void tableLineValues_data();
    void tableLineValues();
    void tableLineFindsWhatThePairPatternFinds();
    void zeroCrossing_data();
    void zeroCrossing();
    void headerTimesAndDates_data();
    void headerTimesAndDates();
    void sampleIntervalGivesARateOnlyWhenUsable_data();
    void sampleIntervalGivesARateOnlyWhenUsable();
    void frequencyAndCaptures();
    void nameTokens_data();
    void nameTokens();
};

// The rows fix where the suffix begins: at the first dot of the file name, not the last one and
// not a dot in a folder. So "x.a.loc" loses ".a.loc" and becomes "x.tan".
void TestOndixIo::replaceSuffixKeepsTheName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("result");
    QTest::newRow("measurement") << "D:/t/x_12kV5_L1.loc"
                                 << "tan"
                                 << "D:/t/x_12kV5_L1.tan";
    QTest::newRow("already the suffix") << "x.cal"
                                        << "cal"
                                        << "x.cal";
    QTest::newRow("complete suffix") << "x.a.loc"
                                     << "tan"
                                     << "x.tan";
    // Without a dot there is nothing to replace, and the suffix is appended as it is, with no dot
    // put in.
    QTest::newRow("no suffix") << "x"
                               << "tan"
                               << "xtan";
    QTest::newRow("dot in the folder") << "/d.e/x.loc"
                                       << "tan"
                                       << "/d.e/x.tan";
    // A suffix read as a pattern would match nothing here and leave the ".loc" path, so the
    // table loader would read the PD record.
    QTest::newRow("pattern characters") << "/t/L1_12kV5_2019-05-13-10'22'33.x+(y)*.loc"
                                        << "tan"
                                        << "/t/L1_12kV5_2019-05-13-10'22'33.tan";
    // The dot is kept and only the empty text after it is replaced, which is why this result has a
    // dot and the row without any dot has none.
    QTest::newRow("name ends with the dot") << "/t/x."
                                            << "tan"
                                            << "/t/x.tan";
}

void TestOndixIo::replaceSuffixKeepsTheName()
{
    QFETCH(QString, path);
    QFETCH(QString, suffix);
    QFETCH(QString, result);
    QCOMPARE(replaceSuffix(path, suffix), result);
}

void TestOndixIo::binaryMarkerAndScaling()
{
    // The result is the offset of the first byte after the marker's line end: 5 bytes of "head\n",
    // 7 of "BINARY:" and 1 line feed give 13. With "\r\n" in both places it is 6 + 7 + 2 = 15.
    QCOMPARE(binaryDataStart(QByteArray("head\nBINARY:\nxx")), 13);
    QCOMPARE(binaryDataStart(QByteArray("head\r\nBINARY:\r\nxx")), 15);
    // "\r\n" wins wherever it stands.
    QCOMPARE(binaryDataStart(QByteArray("BINARY:\n....BINARY:\r\nxx")), 21);
    // The same two markers in the other order: the first one now has the "\r\n", so the data start
    // at 7 + 2 = 9 and the later marker counts as data.
    QCOMPARE(binaryDataStart(QByteArray("BINARY:\r\n....BINARY:\nxx")), 9);
    // A marker without a line end gives the same -1 as no marker at all, so a caller cannot tell
    // the two apart.
    QCOMPARE(binaryDataStart(QByteArray("BINARY: no line end")), -1);
    QCOMPARE(binaryDataStart(QByteArray()), -1);

    const double lower = -120.5;
    const double upper = 80.25;
    // A sample byte divides the range into 256 steps, not 255: 0 is the lower limit, 128 the exact
    // middle, and 255 stays one step below the upper limit. For -100 to 100, sample 192 gives -100
    // + 200 * 192 / 256 = 50, then scaled by 1e-12.
    QCOMPARE(sampleToCharge(lower, upper, 0), float(lower * 1e-12));
    QCOMPARE(sampleToCharge(lower, upper, 128), float((lower + upper) / 2 * 1e-12));
    QCOMPARE(sampleToCharge(lower, upper, 255), float((upper - (upper - lower) / 256) * 1e-12));
    QCOMPARE(sampleToCharge(-100, 100, 192), float(50e-12));
}

void TestOndixIo::linesSplitAsATextStreamDoes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << QByteArray() << QStringList();
    // A line end closes a line and does not open another, so a single "\n" is one empty line, and
    // "a\r\nb\r\n" has two lines, not three.
    QTest::newRow("one line end") << QByteArray("\n") << QStringList{""};
    QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("no final line end") << QByteArray("a\nb") << QStringList{"a", "b"};
    QTest::newRow("lone cr stays") << QByteArray("a\rb\n") << QStringList{"a\rb"};
    QTest::newRow("empty lines") << QByteArray("\n\na\n") << QStringList{"", "", "a"};
    // With a bound above it, a line may span blocks.
    QTest::newRow("longer than a block")
        << QByteArray(300000, 'x') + "\nend" << QStringList{QString(300000, 'x'), "end"};
}

void TestOndixIo::linesSplitAsATextStreamDoes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // The bound must stay above the 300000 bytes of the longest row, or that row would end in an
    // error instead of showing a line put together from several blocks.
    LineReader reader(&buffer, 400000);
    QStringList read;
    QByteArray line;
    // atEnd() has to be exact here: true too early would lose lines from the comparison, true too
    // late would make the nextLine() check inside the loop fail.
    while (!reader.atEnd()) {
        QVERIFY(reader.nextLine(line));
        read << QString::fromLatin1(line);
    }
    // nextLine() returns false at the plain end of the data as well as on an error; hasError() is
    // what separates the two.
    QVERIFY(!reader.nextLine(line));
    QVERIFY(!reader.hasError());
    QCOMPARE(read, lines);
}

void TestOndixIo::lineLongerThanTheBoundEndsTheReading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Counts the lines handed out before the reading stopped. The next column holds the one-based
    // number of the line that stopped it, so a refused third line goes with two lines read.
    QTest::addColumn<int>("linesRead");
    // 0: every line is read.
    QTest::addColumn<int>("longLine");
    const int bound = LineReader::DefaultMaxLineLength;
    const QByteArray full(bound, 'x');
    // The bound applies to the text without its line end. A line of exactly that length passes
    // before "\n", before "\r\n", where the "\r" is already one byte beyond it, and at the end of
    // the data.
    QTest::newRow("a line of the bound") << full + "\nend\n" << 2 << 0;
    QTest::newRow("a line of the bound before crlf") << full + "\r\nend" << 2 << 0;
    QTest::newRow("last line of the bound") << "a\n" + full << 2 << 0;
    QTest::newRow("one byte more") << full + "x\nend\n" << 0 << 1;
    QTest::newRow("one byte more, last line") << "a\nb\n" + full + "x" << 2 << 3;
    // The third line is twice the bound. The "end" line after it is not delivered, because the
    // reader does not pick up again behind a line it refused.
    QTest::newRow("in the third line") << "a\nb\n" + full + full + "\nend\n" << 2 << 3;
    // A file without line ends, far beyond a block and the bound.
    QTest::newRow("no line end at all") << QByteArray(8 << 20, '\0') << 0 << 1;
}

void TestOndixIo::lineLongerThanTheBoundEndsTheReading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, linesRead);
    QFETCH(int, longLine);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    LineReader reader(&buffer);
    int read = 0;
    QByteArray line;
    // This loop ends in the same way for the end of the data and for a line that is too long, so
    // the checks after it must find out which one happened.
    while (reader.nextLine(line))
        ++read;
    QCOMPARE(read, linesRead);
    QCOMPARE(reader.hasError(), longLine > 0);
    QCOMPARE(reader.lineTooLong(), longLine > 0);
    // After a refused line the reader reports its end although bytes remain, and skipLine() fails
    // too. Loops that test atEnd() therefore stop instead of running on forever.
    QVERIFY(reader.atEnd());
    QVERIFY(!reader.skipLine());
    if (longLine == 0) {
        QVERIFY(reader.errorText("x.tan").isEmpty());
        return;
    }
    // The refused line is counted although it was not delivered: with "a" and "b" read, the line
    // number is 3, which is also the number the error text names.
    QCOMPARE(reader.lineNumber(), qint64(longLine));
    QCOMPARE(reader.errorText("/t/x.tan"),
             QStringLiteral("/t/x.tan: line %1 is longer than %2 bytes")
                 .arg(longLine)
                 .arg(LineReader::DefaultMaxLineLength));
    // The rest of the long line is not read: no more than a block and the line were taken.
    QVERIFY2(buffer.pos() <= 2 * 256 * 1024 + LineReader::DefaultMaxLineLength,
             qPrintable(QString::number(buffer.pos())));
}

void TestOndixIo::dataSectionNeedsALineAfterItsMarker_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A null string means that no section is found, while an empty one means that the section is
    // found but has no line in it. Writing QString() for "" in a row would turn its expectation
    // round.
    QTest::addColumn<QString>("firstDataLine");
    // The line after the marker line is skipped whatever it holds, so the data begin two lines
    // below the marker.
    QTest::newRow("voltage header") << QByteArray("h\nVoltage [kV]\nskip\n1 2\n") << "1 2";
    QTest::newRow("DATA-TOTAL") << QByteArray("DATA-TOTAL:\nskip\n3\n") << "3";
    QTest::newRow("ASCII") << QByteArray("x ASCII: y\nskip\n4") << "4";
    // The marker alone is not enough: with no line left to skip, the search reports that there is
    // no section.
    QTest::newRow("marker on the last line") << QByteArray("h\nDATA:\n") << QString();
    QTest::newRow("marker without line end") << QByteArray("h\nData:") << QString();
    QTest::newRow("no marker") << QByteArray("Date: 01/01/2020\n1\n") << QString();
    // The skipped line may be the last one: the section is found and holds nothing.
    QTest::newRow("only the skipped line") << QByteArray("DATA:\nskip") << "";
}

void TestOndixIo::dataSectionNeedsALineAfterItsMarker()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, firstDataLine);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    LineReader reader(&buffer);
    const bool found = seekDataSection(reader);
    QCOMPARE(found, !firstDataLine.isNull());
    // seekDataSection() leaves the reader on the first data line, so the same reader continues
    // from there. The row with an empty section has no line to fetch and is left out.
    if (found && !firstDataLine.isEmpty()) {
        QByteArray line;
        QVERIFY(reader.nextLine(line));
        QCOMPARE(QString::fromLatin1(line), firstDataLine);
    }
}

void TestOndixIo::tableLineValues_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("voltageRead");
    QTest::addColumn<float>("voltage");
    QTest::addColumn<bool>("chargeRead");
    QTest::addColumn<float>("charge");
    // The first column is scaled by 1000 and the second by 1e-12: 1.5 becomes 1500 and 20.0
    // becomes 2e-11.
    QTest::newRow("decimal points") << "1.5 20.0" << true << 1500.0f << true << 20.0f * 1e-12f;
    QTest::newRow("tab and signs") << "\t-0.25\t-3.5" << true << -250.0f << true << -3.5f * 1e-12f;
    // Integers and exponents are numbers as well: dropping such lines would shift every later
    // sample against the PD data.
    QTest::newRow("integers") << "15 20" << true << 15000.0f << true << 20.0f * 1e-12f;
    QTest::newRow("exponents") << "1.5e-1 2E+1" << true << 150.0f << true << 20.0f * 1e-12f;
    QTest::newRow("exponent on the charge")
        << "1.5 2.0e-3" << true << 1500.0f << true << 2.0e-3f * 1e-12f;
    QTest::newRow("point forms") << "5. .5" << true << 5000.0f << true << 0.5f * 1e-12f;
    QTest::newRow("more columns") << "1.0 2.0 3.0" << true << 1000.0f << true << 2.0f * 1e-12f;
    // The pair may start inside a word: the search passes the "x" and finds "1 2", so the voltage
    // is 1 * 1000. The rows with text between the numbers fail because only white space may
    // separate the two.
    QTest::newRow("later pair") << "x1 2" << true << 1000.0f << true << 2.0f * 1e-12f;
    QTest::newRow("text before") << "U=1.25 Q=4" << false << 0.0f << false << 0.0f;
    QTest::newRow("text between numbers") << "x 1.0 y 2.0" << false << 0.0f << false << 0.0f;
    QTest::newRow("one number") << "1.5" << false << 0.0f << false << 0.0f;
    QTest::newRow("no separator") << "1.52.0" << false << 0.0f << false << 0.0f;
    QTest::newRow("empty") << "" << false << 0.0f << false << 0.0f;
    // A pair whose voltage leaves the float range gives the charge but no voltage.
    QTest::newRow("beyond float") << "1e40 1.0" << false << 0.0f << true << 1.0f * 1e-12f;
}

void TestOndixIo::tableLineValues()
{
    QFETCH(QString, line);
    QFETCH(bool, voltageRead);
    QFETCH(float, voltage);
    QFETCH(bool, chargeRead);
    QFETCH(float, charge);
    const QByteArray bytes = line.toLatin1();
    float value = 0;
    QCOMPARE(readColumnValue(bytes.constData(), bytes.size(), value, ChannelSemantic::VoltageRaw),
             voltageRead);
    if (voltageRead)
        QCOMPARE(value, voltage);
    QCOMPARE(readColumnValue(bytes.constData(), bytes.size(), value, ChannelSemantic::ChargeRaw),
             chargeRead);
    if (chargeRead)
        QCOMPARE(value, charge);
    // A pair in the line does not help here: a semantic other than the voltage or the charge is
    // refused for every row.
    QVERIFY(!readColumnValue(bytes.constData(), bytes.size(), value, ChannelSemantic::PdRaw));
}

void TestOndixIo::tableLineFindsWhatThePairPatternFinds()
{
    // The reader scans each line once; the pattern it stands for serves as the reference on
    // lines made of number characters, blanks and letters.
    const QRegularExpression pair(
        QStringLiteral("([-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?)\\s+"
                       "([-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?)"));
    const QByteArray alphabet("0123456789..eE+-- \tx");
    // The fixed seed gives the same lines in every run, so a failure can be repeated.
    QRandomGenerator random(4242);
    int matched = 0;
    for (int i = 0; i < 40000; ++i) {
        // The length runs from 0 to 13, so empty lines and lines too short for a pair are drawn as
        // well.
        QByteArray line(int(random.bounded(14)), ' ');
        for (char& c : line)
            c = alphabet.at(int(random.bounded(alphabet.size())));
        const QRegularExpressionMatch match = pair.match(QString::fromLatin1(line));
        float voltage = 0;
        float charge = 0;
        const bool voltageRead =
            readColumnValue(line.constData(), line.size(), voltage, ChannelSemantic::VoltageRaw);
        const bool chargeRead =
            readColumnValue(line.constData(), line.size(), charge, ChannelSemantic::ChargeRaw);
        if (!match.hasMatch()) {
            QVERIFY2(!voltageRead && !chargeRead, line.constData());
            continue;
        }
        ++matched;
        bool ok = false;
        const float first = match.captured(1).toFloat(&ok);
        // The pattern can match a number that no float can hold, such as "1e99". toFloat() then
        // reports failure and the reader must do the same for that column, while the other column
        // is still judged on its own.
        QVERIFY2(voltageRead == ok, line.constData());
        // The comparison is exact, so the reader must convert to float first and scale in float as
        // done here; another order of rounding could differ in the last bit.
        if (ok)
            QVERIFY2(voltage == first * 1000, line.constData());
        const float second = match.captured(2).toFloat(&ok);
        QVERIFY2(chargeRead == ok, line.constData());
        if (ok)
            QVERIFY2(charge == second * 1e-12f, line.constData());
    }
    // Keeps the comparison meaningful: if a changed alphabet or length made matches rare, the loop
    // would pass while checking little more than refusals.
    QVERIFY(matched > 3000);

    // Long tokens: four million digits with and without a partner, a million exponents.
    QByteArray digits(4 << 20, '1');
    float value = 0;
    // A single number has no partner and gives no value. A search that began again at every digit
    // would need time growing with the square of the length, here 4194304 digits.
    QVERIFY(
        !readColumnValue(digits.constData(), digits.size(), value, ChannelSemantic::VoltageRaw));
    // The partner completes the pair, but the first number is far beyond float. The voltage is
    // still refused, and the charge is read as 2 * 1e-12.
    digits.append(" 2");
    QVERIFY(
        !readColumnValue(digits.constData(), digits.size(), value, ChannelSemantic::VoltageRaw));
    QVERIFY(readColumnValue(digits.constData(), digits.size(), value, ChannelSemantic::ChargeRaw));
    QCOMPARE(value, 2e-12f);
    // The text runs "1e11e11e1...", so a number that starts early is stopped by the next "e"
    // before it reaches the blank. The pair begins just before the end, with "11e1 2".
    QByteArray exponents = QByteArray("1e1").repeated(1 << 20) + " 2";
    QVERIFY(readColumnValue(exponents.constData(), exponents.size(), value,
                            ChannelSemantic::ChargeRaw));
    QCOMPARE(value, 2e-12f);
}

void TestOndixIo::zeroCrossing_data()
{
    QTest::addColumn<QVector<float>>("samples");
    QTest::addColumn<double>("index");
    // The place between two samples is interpolated linearly: from 0.5 at index 1 to -0.5 at index
    // 2 the zero lies halfway, at 1.5.
    QTest::newRow("falling") << QVector<float>{1, 0.5f, -0.5f} << 1.5;
    QTest::newRow("rising") << QVector<float>{-1, 1} << 0.5;
    QTest::newRow("at zero") << QVector<float>{0, -1} << 0.0;
    // Index 0 is also the answer when nothing crosses zero, so it cannot be told from a crossing
    // at the first sample.
    QTest::newRow("flat") << QVector<float>{0, 0, 0} << 0.0;
    QTest::newRow("one sample") << QVector<float>{1} << 0.0;
    QTest::newRow("no crossing") << QVector<float>{1, 2, 3} << 0.0;
}

void TestOndixIo::zeroCrossing()
{
    QFETCH(QVector<float>, samples);
    QFETCH(double, index);
    QCOMPARE(zeroCrossingIndex(samples), index);
    QCOMPARE(zeroCrossingTime(samples, 1000.0), index / 1000.0);
    // A rate of zero gives the time 0 instead of a division by zero.
    QCOMPARE(zeroCrossingTime(samples, 0.0), 0.0);
}

void TestOndixIo::headerTimesAndDates_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("timeRead");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<bool>("dateRead");
    QTest::addColumn<QDate>("date");
    // The last pair of two-digit groups is taken, so this line reads as hour 20 and minute 30.
    QTest::newRow("time, last pair")
        << "Time: 10:20:30" << true << QTime(20, 30) << false << QDate();
    QTest::newRow("time out of range") << "Time: 25:61" << false << QTime() << false << QDate();
    // The day comes before the month: 05/03 is the fifth of March. In the next row the two digits
    // next to the slash count, so "105" also gives day 5.
    QTest::newRow("numeric date") << "Date: 05/03/2019" << false << QTime() << true
                                  << QDate(2019, 3, 5);
    QTest::newRow("numeric, longer day")
        << "Date: 105/03/2019" << false << QTime() << true << QDate(2019, 3, 5);
    // The day stands alone; the first two-digit group would be "20" of the year.
    QTest::newRow("one-digit day")
        << "Date: 5 March 2019" << false << QTime() << true << QDate(2019, 3, 5);
    QTest::newRow("two-digit day")
        << "Date: 13 May 2019" << false << QTime() << true << QDate(2019, 5, 13);
    QTest::newRow("German month") << "Date: 1 März 2020" << false << QTime() << true
                                  << QDate(2020, 3, 1);
    QTest::newRow("French month") << "Date: 14 juillet 2021" << false << QTime() << true
                                  << QDate(2021, 7, 14);
    QTest::newRow("no month name") << "Date: 5 Foo 2019" << false << QTime() << false << QDate();
    QTest::newRow("day beyond the month")
        << "Date: 31 February 2019" << false << QTime() << false << QDate();
}

void TestOndixIo::headerTimesAndDates()
{
    QFETCH(QString, line);
    QFETCH(bool, timeRead);
    QFETCH(QTime, time);
    QFETCH(bool, dateRead);
    QFETCH(QDate, date);
    // Each line goes through both readers, so a date line must also yield no time and a time line
    // no date. The values are compared only after a successful read; the empty ones in the table
    // are fillers.
    QTime readTimeValue;
    QCOMPARE(readTime(line, readTimeValue), timeRead);
    if (timeRead)
        QCOMPARE(readTimeValue, time);
    QDate readDateValue;
    QCOMPARE(readDate(line, readDateValue), dateRead);
    if (dateRead)
        QCOMPARE(readDateValue, date);
}

void TestOndixIo::sampleIntervalGivesARateOnlyWhenUsable_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("read");
    QTest::addColumn<double>("rate");
    // The rate is the reciprocal of the interval: 1e-8 gives 1e8 and 2.5e-9 gives 4e8. Rows that
    // are refused expect -1.0, the value the test starts with.
    QTest::newRow("blank") << "Delta x: 1e-8" << true << 1e8;
    QTest::newRow("bar") << "Delta|x:0.0001 " << true << 1e4;
    QTest::newRow("hyphen") << "Delta-x: 2.5e-9" << true << 4e8;
    QTest::newRow("underscore") << "Delta_x: 0.5" << true << 2.0;
    QTest::newRow("zero") << "Delta x: 0" << false << -1.0;
    QTest::newRow("negative") << "Delta x: -1e-6" << false << -1.0;
    QTest::newRow("not a number") << "Delta x: fast" << false << -1.0;
    QTest::newRow("empty") << "Delta x:" << false << -1.0;
    QTest::newRow("not finite") << "Delta x: inf" << false << -1.0;
    // The interval itself is a positive double, but its reciprocal, about 1e320, exceeds the
    // largest double of about 1.8e308. Checking the interval alone would let an infinite rate
    // through.
    QTest::newRow("rate beyond doubles") << "Delta x: 1e-320" << false << -1.0;
    QTest::newRow("other separator") << "Delta+x: 1" << false << -1.0;
}

void TestOndixIo::sampleIntervalGivesARateOnlyWhenUsable()
{
    QFETCH(QString, line);
    QFETCH(bool, read);
    QFETCH(double, rate);
    double value = -1.0;
    QCOMPARE(readSampleRate(line, value), read);
    // A refused interval leaves the rate as it was.
    QCOMPARE(value, rate);
}

void TestOndixIo::frequencyAndCaptures()
{
    double hertz = 0;
    QVERIFY(readFrequency(" Hz= 50.5 ", hertz));
    QCOMPARE(hertz, 50.5);
    QVERIFY(!readFrequency("Hz=fifty", hertz));
    // Set anew because the refused "fifty" may have changed the value. Only a line without the
    // "Hz=" key is required to leave it alone.
    hertz = 7;
    QVERIFY(!readFrequency("Frequency 50", hertz));
    QCOMPARE(hertz, 7.0);

    const QRegularExpression owner(QStringLiteral("Owner=(.*)"));
    QString text = QStringLiteral("kept");
    // The last argument decides whether an empty capture counts. With false it is refused and the
    // old text stays; with true it succeeds and clears the text.
    QVERIFY(!captureText(owner, "Owner=", text, 1, false));
    QCOMPARE(text, QString("kept"));
    QVERIFY(captureText(owner, "Owner=", text, 1, true));
    QCOMPARE(text, QString());
    QVERIFY(captureText(owner, "Owner=\"Grid Co\"", text, 1, false));
    QCOMPARE(text, QString("Grid Co"));
    // Quotes are removed only as a pair around the text, so a single quote mark is kept as text.
    QVERIFY(captureText(owner, "Owner=\"", text, 1, false));
    QCOMPARE(text, QString("\""));

    const QRegularExpression length(QStringLiteral("CableLength=(.*)"));
    int number = 5;
    // Unlike a refused text, a number that cannot be read overwrites the old value with 0, so
    // callers must not count on a default set beforehand. captureDouble() does the same below.
    QVERIFY(!captureInt(length, "CableLength=long", number, 1));
    QCOMPARE(number, 0);
    QVERIFY(captureInt(length, "CableLength=1000", number, 1));
    QCOMPARE(number, 1000);
    // One more than the largest 32-bit int: it is refused, not wrapped to a negative length.
    QVERIFY(!captureInt(length, "CableLength=2147483648", number, 1));
    const QRegularExpression voltage(QStringLiteral("NominalVoltage=(.*)"));
    double kilovolts = 1;
    QVERIFY(captureDouble(voltage, "NominalVoltage= 10 ", kilovolts, 1));
    QCOMPARE(kilovolts, 10.0);
    QVERIFY(!captureDouble(voltage, "NominalVoltage=ten", kilovolts, 1));
    QCOMPARE(kilovolts, 0.0);
    QCOMPARE(unquote("\"\""), QString());
    QCOMPARE(unquote("\"a"), QString("\"a"));
}

void TestOndixIo::nameTokens_data()
{
    // Every token goes through both parsers, and -1 in a column means that this parser refuses it.
    // The parsers do not exclude each other: "2" is phase index 1 and also 2 kV.
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("phase");
    QTest::addColumn<double>("kilovolts");
    QTest::newRow("All") << "All" << 1000 << -1.0;
    // The number in the name counts from one and the index from zero, so L2 gives 1.
    QTest::newRow("L2") << "L2" << 1 << -1.0;
    QTest::newRow("bare digit") << "2" << 1 << 2.0;
    QTest::newRow("L alone") << "L" << -1 << -1.0;
    // Taking one from the lowest int to get the index would overflow, so this token has to be
    // refused before the subtraction.
    QTest::newRow("lowest int") << "L-2147483648" << -1 << -1.0;
    QTest::newRow("beyond int") << "L2147483648" << -1 << -1.0;
    // Zero is a valid voltage, which is why a refusal is -1 and not 0.
    QTest::newRow("0kV") << "0kV" << -1 << 0.0;
    // "kV" stands in the place of the decimal point: digits before it are the whole part, digits
    // after it the fraction. A missing whole part counts as 0, but with no digits on either side
    // the token is refused.
    QTest::newRow("kV5") << "kV5" << -1 << 0.5;
    QTest::newRow("12kV5") << "12kV5" << -1 << 12.5;
    QTest::newRow("kV") << "kV" << -1 << -1.0;
    QTest::newRow("abc") << "abc" << -1 << -1.0;
}

void TestOndixIo::nameTokens()
{
    QFETCH(QString, token);
    QFETCH(int, phase);
    QFETCH(double, kilovolts);
    QCOMPARE(phaseIndexFromToken(token), phase);
    QCOMPARE(testVoltageFromToken(token), kilovolts);
}

// This main creates a QCoreApplication, so the tests need no display, and nothing in them may use
// widgets.
QTEST_GUILESS_MAIN(TestOndixIo)
#include "tst_ondixio.moc"
