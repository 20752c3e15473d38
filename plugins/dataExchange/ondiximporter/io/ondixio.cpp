#include "io/ondixio.h"

#include "data/channelhelper.h"
#include "data/pathguard.h"
#include "io/linereader.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringView>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace OndixImporter {
namespace Io {

namespace {

const char BinaryMarkerCrLf[] = "BINARY:\r\n";
const char BinaryMarkerLf[] = "BINARY:\n";

bool contains(const char* line, int length, const char* part)
{
    const size_t partLength = std::strlen(part);
    return length >= int(partLength) && memmem(line, size_t(length), part, partLength) != nullptr;
}

// White space as a regular expression's \s sees it without Unicode properties.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The longest number at from: optional sign, digits with an optional point and more digits or
// a point and digits, an optional exponent. Returns its end, or from when none starts there.
int scanNumber(const char* text, int length, int from)
{
    int at = from;
    if (at < length && (text[at] == '+' || text[at] == '-'))
        ++at;
    const int mantissa = at;
    while (at < length && isDigit(text[at]))
        ++at;
    if (at > mantissa) {
        if (at < length && text[at] == '.') {
            ++at;
            while (at < length && isDigit(text[at]))
                ++at;
        }
    } else {
        if (at + 1 >= length || text[at] != '.' || !isDigit(text[at + 1]))
            return from;
        at += 2;
        while (at < length && isDigit(text[at]))
            ++at;
    }
    if (at < length && (text[at] == 'e' || text[at] == 'E')) {
        int exponent = at + 1;
        if (exponent < length && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        if (exponent < length && isDigit(text[exponent])) {
            while (exponent < length && isDigit(text[exponent]))
                ++exponent;
            at = exponent;
        }
    }
    return at;
}

// The leftmost start of a number that ends exactly at end, the token's text before it being
// [from, end); end when none does. The number's grammar is read backwards (exponent digits,
// sign and 'e', then the mantissa, then its sign) with every reading of the digits followed at
// once, so that a token of any length costs one pass.
int leftmostNumberEndingAt(const char* text, int from, int end)
{
    enum State : unsigned
    {
        ExponentDigits = 1u << 0,
        ExponentSign = 1u << 1,
        Exponent = 1u << 2,
        // Digits that end a mantissa: fraction digits, integer digits or both.
        TrailingDigits = 1u << 3,
        // The point after the trailing digits: ".5" is complete, "1.5" needs more.
        Point = 1u << 4,
        // The point with nothing after it, as in "1.".
        BarePoint = 1u << 5,
        IntegerDigits = 1u << 6,
        Sign = 1u << 7,
    };
    constexpr unsigned Complete = TrailingDigits | Point | IntegerDigits | Sign;
    unsigned states = 0;
    int leftmost = end;
    for (int at = end - 1; at >= from; --at) {
        const char c = text[at];
        unsigned next = 0;
        const bool first = at == end - 1;
        // Where a mantissa may end: at the token's end, or right before an exponent.
        const bool mantissaEnds = first || (states & Exponent);
        if (isDigit(c)) {
            if (first)
                next |= ExponentDigits;
            if (states & ExponentDigits)
                next |= ExponentDigits;
            if (mantissaEnds || (states & TrailingDigits))
                next |= TrailingDigits;
            if (states & (Point | BarePoint | IntegerDigits))
                next |= IntegerDigits;
        } else if (c == '.') {
            if (states & TrailingDigits)
                next |= Point;
            if (mantissaEnds)
                next |= BarePoint;
        } else if (c == 'e' || c == 'E') {
            if (states & (ExponentDigits | ExponentSign))
                next |= Exponent;
        } else if (c == '+' || c == '-') {
            if (states & ExponentDigits)
                next |= ExponentSign;
            if (states & Complete & ~Sign)
                next |= Sign;
        }
        states = next;
        if (!states)
            break;
        if (states & Complete)
            leftmost = at;
    }
    return leftmost;
}

// The first pair of numbers of a line that white space separates, as the leftmost match of
// "<number>\s+<number>" finds it: the first number ends where the white space begins, the
// second starts where it ends. False when the line holds no such pair.
bool findNumberPair(const char* line, int length, int& firstBegin, int& firstEnd, int& secondBegin,
                    int& secondEnd)
{
    int tokenBegin = 0;
    while (tokenBegin < length) {
        while (tokenBegin < length && isBlank(line[tokenBegin]))
            ++tokenBegin;
        int tokenEnd = tokenBegin;
        while (tokenEnd < length && !isBlank(line[tokenEnd]))
            ++tokenEnd;
        int next = tokenEnd;
        while (next < length && isBlank(line[next]))
            ++next;
        if (tokenEnd > tokenBegin && next > tokenEnd && next < length) {
            const int end = scanNumber(line, length, next);
            if (end > next) {
                const int begin = leftmostNumberEndingAt(line, tokenBegin, tokenEnd);
                if (begin < tokenEnd) {
                    firstBegin = begin;
                    firstEnd = tokenEnd;
                    secondBegin = next;
                    secondEnd = end;
                    return true;
                }
            }
        }
        tokenBegin = next;
    }
    return false;
}

// A number as the float conversion of Qt strings reads it (C locale: a point, an optional sign
// and exponent), without making a locale or a string for every value: the text goes through the
// double conversion, and a value beyond the range of floats, or one that vanishes below it, does
// not read.
bool tokenToFloat(const char* token, int length, float& value)
{
    const char* begin = token;
    const char* end = token + length;
    // The conversion takes a minus sign only.
    if (begin < end && *begin == '+')
        ++begin;
    double number = 0;
    const std::from_chars_result read = std::from_chars(begin, end, number);
    if (read.ec != std::errc() || read.ptr != end || begin == end || *begin == '+' ||
        !std::isfinite(number)) {
        value = 0;
        return false;
    }
    if (std::fabs(number) > double(std::numeric_limits<float>::max())) {
        value = number < 0 ? -std::numeric_limits<float>::infinity()
                           : std::numeric_limits<float>::infinity();
        return false;
    }
    value = float(number);
    if (number != 0 && value == 0)
        return false;
    return true;
}

// A plain decimal number (optional sign, digits with an optional point and digits, or a point and
// digits) of at most 19 digits at from; its end, or -1 when none is there or it is longer.
struct PlainNumber
{
    quint64 mantissa = 0;
    int fractionDigits = 0;
    bool negative = false;
};

int scanPlainNumber(const char* text, int length, int from, PlainNumber& number)
{
    constexpr int MostDigits = 19;
    number = PlainNumber();
    int at = from;
    if (at < length && (text[at] == '+' || text[at] == '-')) {
        number.negative = text[at] == '-';
        ++at;
    }
    int digits = 0;
    int integerDigits = 0;
    for (; at < length && isDigit(text[at]); ++at, ++integerDigits) {
        if (++digits > MostDigits)
            return -1;
        number.mantissa = number.mantissa * 10 + quint64(text[at] - '0');
    }
    if (at < length && text[at] == '.') {
        ++at;
        for (; at < length && isDigit(text[at]); ++at, ++number.fractionDigits) {
            if (++digits > MostDigits)
                return -1;
            number.mantissa = number.mantissa * 10 + quint64(text[at] - '0');
        }
    }
    return integerDigits + number.fractionDigits > 0 ? at : -1;
}

// The value of a plain number when the division of two exact doubles gives it correctly
// rounded (the mantissa and the power of ten both exact), as the full conversion would.
bool plainValue(const PlainNumber& number, float& value)
{
    static constexpr double PowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (number.mantissa > (quint64(1) << 53) || number.fractionDigits > 22)
        return false;
    const double magnitude = double(number.mantissa) / PowersOfTen[number.fractionDigits];
    value = float(number.negative ? -magnitude : magnitude);
    return true;
}

// The common table line, two plain numbers apart, read without the general scan: a first token
// that is a whole plain number up to white space, then a second plain number that no exponent
// follows. Then the general scan would find the same two numbers. False when the line is of
// another form.
bool readPlainPair(const char* line, int length, float& first, float& second)
{
    int at = 0;
    while (at < length && isBlank(line[at]))
        ++at;
    PlainNumber number;
    const int firstEnd = scanPlainNumber(line, length, at, number);
    if (firstEnd < 0 || firstEnd >= length || !isBlank(line[firstEnd]) ||
        !plainValue(number, first))
        return false;
    at = firstEnd;
    while (at < length && isBlank(line[at]))
        ++at;
    const int secondEnd = scanPlainNumber(line, length, at, number);
    if (secondEnd < 0 || (secondEnd < length && (line[secondEnd] == 'e' || line[secondEnd] == 'E')))
        return false;
    return plainValue(number, second);
}

void scaled(float value, int semantic, float& out)
{
    if (semantic == ChannelSemantic::ChargeRaw)
        out = value * 1e-12f;
    else
        out = value * 1000;
}

} // namespace

bool openDataFile(QFile& file, QString& errorString)
{
    const QFileInfo info(file.fileName());
    const PathGuard::Verdict verdict = PathGuard::checkRead(info.absolutePath(), info.fileName());
    if (!verdict.allowed) {
        errorString = verdict.reason;
        return false;
    }
    if (info.exists() && !info.isFile()) {
        errorString = QStringLiteral("Not a regular file");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        errorString = file.errorString();
        return false;
    }
    return true;
}

QString replaceSuffix(const QString& path, const QString& suffix)
{
    if (path.endsWith(suffix))
        return path;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.indexOf(QLatin1Char('.'), slash + 1);
    if (dot < 0)
        return path + suffix;
    return path.left(dot + 1) + suffix;
}

qint64 binaryDataStart(const char* bytes, qint64 size)
{
    if (!bytes || size <= 0)
        return -1;
    const void* found = memmem(bytes, size_t(size), BinaryMarkerCrLf, sizeof(BinaryMarkerCrLf) - 1);
    if (found)
        return static_cast<const char*>(found) - bytes + qint64(sizeof(BinaryMarkerCrLf) - 1);
    found = memmem(bytes, size_t(size), BinaryMarkerLf, sizeof(BinaryMarkerLf) - 1);
    if (found)
        return static_cast<const char*>(found) - bytes + qint64(sizeof(BinaryMarkerLf) - 1);
    return -1;
}

int binaryDataStart(const QByteArray& bytes)
{
    return int(binaryDataStart(bytes.constData(), bytes.size()));
}

float sampleToCharge(double lower, double upper, quint8 sample)
{
    const double half = (upper - lower) * 0.5;
    return float(((int(sample) - 128) * 0.0078125 * half + (upper - half)) * 1e-12);
}

bool isSectionMarker(const char* line, int length)
{
    return contains(line, length, "Voltage") || contains(line, length, "Data:") ||
           contains(line, length, "DATA-TOTAL:") || contains(line, length, "ASCII:") ||
           contains(line, length, "DATA:");
}

bool seekDataSection(LineReader& reader)
{
    const char* line = nullptr;
    int length = 0;
    while (reader.nextLine(line, length)) {
        if (!isSectionMarker(line, length))
            continue;
        if (reader.atEnd())
            return false;
        reader.skipLine();
        return true;
    }
    return false;
}

bool readColumnValue(const char* line, int length, float& value, int semantic)
{
    if (semantic != ChannelSemantic::ChargeRaw && semantic != ChannelSemantic::VoltageRaw)
        return false;
    float voltage = 0;
    float charge = 0;
    const int read = readColumnValues(line, length, voltage, charge);
    // A line without a pair of numbers leaves the output alone.
    if (!(read & PairFound))
        return false;
    if (semantic == ChannelSemantic::ChargeRaw) {
        value = charge;
        return read & ChargeRead;
    }
    value = voltage;
    return read & VoltageRead;
}

int readColumnValues(const char* line, int length, float& voltage, float& charge)
{
    float first = 0;
    float second = 0;
    if (readPlainPair(line, length, first, second)) {
        scaled(first, ChannelSemantic::VoltageRaw, voltage);
        scaled(second, ChannelSemantic::ChargeRaw, charge);
        return PairFound | VoltageRead | ChargeRead;
    }
    int firstBegin = 0;
    int firstEnd = 0;
    int secondBegin = 0;
    int secondEnd = 0;
    if (!findNumberPair(line, length, firstBegin, firstEnd, secondBegin, secondEnd))
        return 0;
    int read = PairFound;
    float number = 0;
    if (tokenToFloat(line + firstBegin, firstEnd - firstBegin, number))
        read |= VoltageRead;
    scaled(number, ChannelSemantic::VoltageRaw, voltage);
    number = 0;
    if (tokenToFloat(line + secondBegin, secondEnd - secondBegin, number))
        read |= ChargeRead;
    scaled(number, ChannelSemantic::ChargeRaw, charge);
    return read;
}

bool readColumnValue(const QString& line, float& value, int semantic)
{
    const QByteArray bytes = line.toLatin1();
    return readColumnValue(bytes.constData(), bytes.size(), value, semantic);
}

double zeroCrossingIndex(const float* samples, int count)
{
    if (count < 2)
        return 0.0;
    const bool falling = !(samples[0] < 0);
    for (int i = 1; i < count; ++i) {
        const double previous = samples[i - 1];
        const double current = samples[i];
        const bool crossing =
            falling ? (previous >= 0 && current < 0) : (previous <= 0 && current > 0);
        if (!crossing)
            continue;
        const double x = i - current / (current - previous);
        return x < 0 ? 0.0 : x;
    }
    return 0.0;
}

double zeroCrossingIndex(const QVector<float>& samples)
{
    return zeroCrossingIndex(samples.constData(), samples.size());
}

double zeroCrossingTime(const QVector<float>& samples, double sampleRate)
{
    if (sampleRate == 0)
        return 0.0;
    return zeroCrossingIndex(samples) / sampleRate;
}

bool readTime(const QString& line, QTime& time)
{
    static const QRegularExpression pattern(QStringLiteral("Time:.*(\\d{2}):(\\d{2})"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return false;
    bool hourOk = false;
    bool minuteOk = false;
    const int hour = match.capturedRef(1).toInt(&hourOk);
    const int minute = match.capturedRef(2).toInt(&minuteOk);
    if (!hourOk || !minuteOk)
        return false;
    time = QTime(hour, minute, 0, 0);
    return time.isValid();
}

bool readNumericDate(const QString& line, QDate& date)
{
    static const QRegularExpression pattern(QStringLiteral("Date:.*(\\d{2})/(\\d{2})/(\\d{4})"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return false;
    bool dayOk = false;
    bool monthOk = false;
    bool yearOk = false;
    const int day = match.capturedRef(1).toInt(&dayOk);
    const int month = match.capturedRef(2).toInt(&monthOk);
    const int year = match.capturedRef(3).toInt(&yearOk);
    date = QDate(year, month, day);
    return dayOk && monthOk && yearOk;
}

bool readMonthNameDate(const QString& line, QDate& date)
{
    // A day of one digit stands alone as well: the first two-digit group of "5 March 2019"
    // would be taken from the year.
    static const QRegularExpression dayPattern(QStringLiteral("\\b(\\d{1,2})\\b"));
    static const QRegularExpression yearPattern(QStringLiteral("(\\d{4})"));
    // Month by month, each in every language in turn.
    static const QVector<QStringList> monthNames = [] {
        QVector<QStringList> names;
        for (int month = 1; month <= 12; ++month) {
            QStringList inLanguages;
            for (QLocale::Language language : monthNameLanguages())
                inLanguages << QLocale(language).monthName(month, QLocale::LongFormat);
            names << inLanguages;
        }
        return names;
    }();

    const QRegularExpressionMatch dayMatch = dayPattern.match(line);
    const QRegularExpressionMatch yearMatch = yearPattern.match(line);
    if (!dayMatch.hasMatch() || !yearMatch.hasMatch())
        return false;
    bool dayOk = false;
    bool yearOk = false;
    const int day = dayMatch.capturedRef(1).toInt(&dayOk);
    const int year = yearMatch.capturedRef(1).toInt(&yearOk);
    if (!dayOk || !yearOk)
        return false;
    for (int month = 1; month <= 12; ++month) {
        for (const QString& name : monthNames.at(month - 1)) {
            if (!name.isEmpty() && line.contains(name)) {
                date = QDate(year, month, day);
                return date.isValid();
            }
        }
    }
    return false;
}

bool readDate(const QString& line, QDate& date)
{
    return readNumericDate(line, date) || readMonthNameDate(line, date);
}

bool readFrequency(const QString& line, double& value)
{
    static const QRegularExpression pattern(QStringLiteral("Hz=(.*)"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return false;
    bool ok = false;
    value = match.capturedRef(1).trimmed().toDouble(&ok);
    return ok;
}

bool readSampleRate(const QString& line, double& rate)
{
    static const QRegularExpression pattern(QStringLiteral("Delta[ |\\-|_]x:(.*)"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return false;
    bool ok = false;
    const double interval = match.capturedRef(1).trimmed().toDouble(&ok);
    // An interval of 0, below 0 or not finite would give no usable time base: such a header
    // counts as missing.
    if (!ok || !std::isfinite(interval) || interval <= 0)
        return false;
    const double candidate = 1.0 / interval;
    if (!std::isfinite(candidate))
        return false;
    rate = candidate;
    return true;
}

bool isBinaryMarkerLine(const char* line, int length)
{
    static const int markerLength = int(sizeof(BinaryMarkerLf) - 2);
    return length >= markerLength &&
           std::memcmp(line + length - markerLength, BinaryMarkerLf, size_t(markerLength)) == 0;
}

bool mayHoldSampleInterval(const char* line, int length)
{
    return contains(line, length, "Delta");
}

bool mayHoldFrequency(const char* line, int length)
{
    return contains(line, length, "Hz=");
}

const QList<QLocale::Language>& monthNameLanguages()
{
    static const QList<QLocale::Language> languages{
        QLocale::English, QLocale::German,     QLocale::Chinese, QLocale::Spanish,
        QLocale::French,  QLocale::Portuguese, QLocale::Russian};
    return languages;
}

bool captureDouble(const QRegularExpression& pattern, const QString& text, double& value, int group)
{
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    bool ok = false;
    value = match.capturedRef(group).trimmed().toDouble(&ok);
    return ok;
}

bool captureInt(const QRegularExpression& pattern, const QString& text, int& value, int group)
{
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    bool ok = false;
    value = match.capturedRef(group).toInt(&ok, 10);
    return ok;
}

bool captureText(const QRegularExpression& pattern, const QString& text, QString& value, int group,
                 bool allowEmpty)
{
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    const QString captured = unquote(match.captured(group));
    if (captured.isEmpty() && !allowEmpty)
        return false;
    value = captured;
    return true;
}

QString unquote(const QString& text)
{
    if (text.size() > 1 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

double testVoltageFromToken(const QString& token)
{
    bool ok = false;
    const double value =
        QString(token).replace(QLatin1String("kV"), QLatin1String(".")).toDouble(&ok);
    return ok ? value : -1.0;
}

int phaseIndexFromToken(const QString& token)
{
    if (token == QLatin1String("All"))
        return 1000;
    bool ok = false;
    const int number = QString(token).remove(QLatin1Char('L')).toInt(&ok, 10);
    // The lowest number has no index below it.
    if (!ok || number == std::numeric_limits<int>::min())
        return -1;
    return number - 1;
}

} // namespace Io
} // namespace OndixImporter
