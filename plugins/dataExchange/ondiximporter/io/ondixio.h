#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTime>
#include <QVector>

class QFile;
class QRegularExpression;

namespace OndixImporter {
namespace Io {

class LineReader;

// The header fields, markers and text tokens of an oscillating-wave test folder's data files.
// Patterns are shared by every thread and used only through const matches.

// Opens a file of the test folder for reading. The file lies in the folder that the scan
// listed: a link out of that folder and anything that is not a regular file (a pipe would
// block, a device never end) are refused like a file that does not open, with the reason as
// the error string.
bool openDataFile(QFile& file, QString& errorString);

// The path with everything after the first dot of its file name replaced by the suffix; a name
// without a dot gets the suffix appended as it is. A path that already ends with the suffix
// stays. Plain text handling: names may hold any character.
QString replaceSuffix(const QString& path, const QString& suffix);

// Where the binary body of a PD record starts, -1 without a binary marker. "BINARY:\r\n"
// anywhere in the bytes wins over "BINARY:\n".
qint64 binaryDataStart(const char* bytes, qint64 size);
int binaryDataStart(const QByteArray& bytes);

// One PD sample byte in coulomb, from the limits of its range in pC.
float sampleToCharge(double lower, double upper, quint8 sample);

// A line that opens a text data section ("Voltage", "Data:", "DATA-TOTAL:", "ASCII:",
// "DATA:").
bool isSectionMarker(const char* line, int length);
// Moves the reader past the section marker and the line after it; false when no marker is
// followed by more text (a marker on the last line does not count).
bool seekDataSection(LineReader& reader);

// One value of a voltage and charge table line: raw charge (semantic 2) from the second number
// in coulomb, raw voltage (semantic 3) from the first in volt. The two numbers are decimal
// numbers with optional sign, point and exponent, separated by white space.
bool readColumnValue(const char* line, int length, float& value, int semantic);
bool readColumnValue(const QString& line, float& value, int semantic);
// Both values of a table line at once, as readColumnValue gives them one by one: the flags of
// the values that read (VoltageRead, ChargeRead) and PairFound when the line holds a pair of
// numbers at all; with a pair the outputs are written, also for a value that did not read.
enum ColumnRead
{
    VoltageRead = 1,
    ChargeRead = 2,
    PairFound = 4
};
int readColumnValues(const char* line, int length, float& voltage, float& charge);

// The interpolated index of the first zero crossing of the samples (falling when the first
// sample is not negative, rising otherwise); 0 without one.
double zeroCrossingIndex(const float* samples, int count);
double zeroCrossingIndex(const QVector<float>& samples);
// In seconds from the first sample; 0 for a rate of 0.
double zeroCrossingTime(const QVector<float>& samples, double sampleRate);

// Header field readers: each answers whether the line yields a value; a line that does not
// leaves the output as it is.
bool readTime(const QString& line, QTime& time);
bool readNumericDate(const QString& line, QDate& date);
bool readMonthNameDate(const QString& line, QDate& date);
bool readDate(const QString& line, QDate& date);
bool readFrequency(const QString& line, double& value);
// Only a finite interval above 0 gives a rate (1 / interval, finite as well).
bool readSampleRate(const QString& line, double& rate);

// The line that ends the text header of a PD record with a binary body: what follows are sample
// bytes, not lines.
bool isBinaryMarkerLine(const char* line, int length);

// Whether a raw line can hold a sample interval or a frequency at all; lets a reader skip the
// decoding of lines that are neither.
bool mayHoldSampleInterval(const char* line, int length);
bool mayHoldFrequency(const char* line, int length);

// The languages whose month names a month-name date may use, in the order they are tried.
const QList<QLocale::Language>& monthNameLanguages();

// Text helpers of the start-mask reader and the folder scanner.
bool captureDouble(const QRegularExpression& pattern, const QString& text, double& value,
                   int group);
bool captureInt(const QRegularExpression& pattern, const QString& text, int& value, int group);
bool captureText(const QRegularExpression& pattern, const QString& text, QString& value, int group,
                 bool allowEmpty);
QString unquote(const QString& text);
// "12kV5" gives 12.5 (kV); -1.0 when the token is no number.
double testVoltageFromToken(const QString& token);
// "All" gives 1000, "L2" and "2" give 1; -1 when the token is no number.
int phaseIndexFromToken(const QString& token);

} // namespace Io
} // namespace OndixImporter
