/*
 * Turns one good folder into a long list of broken ones and runs a helper program over them. A
 * folder is held in memory as a map from file name to content: readFolder fills it, Variants
 * derives cases that differ from it in one file's content or name, and writeFolder puts a case on
 * disk. runHelperBatch then starts the helper on several such folders and works out from its
 * output which one stopped it. The random cases come from one seeded generator, so the same base
 * and seed give the same list, and an index is enough to find a case again.
 */
#pragma once

// Damaged and hostile variants of one writer folder, shared by the fuzz runs: binary bodies cut
// at every header field, limits and header numbers at their extremes, random byte flips in every
// file, tables of garbage and of one very long line, start masks of random entries, and file
// names at the edge of each pattern. Also the folder snapshots that show nothing changed.

#include "ondixwriter.h"

#include <QDateTime>
#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtEndian>

#include <cmath>
#include <limits>

namespace OndixTest {

using Folder = QMap<QString, QByteArray>;

// Lists everything below the folder as path, size and modification time, so two snapshots can be
// compared as plain lists. Contents are not read: a rewrite that keeps both size and time would
// not show. The entry of the folder itself is not in the list.
inline QStringList snapshot(const QString& folder)
{
    QStringList entries;
    // Hidden and system entries are included so that a stray temporary or lock file shows up too.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Directories get -1 because their reported size depends on the file system.
        entries << QStringLiteral("%1 %2 %3")
                       .arg(info.filePath())
                       .arg(info.isDir() ? -1 : info.size())
                       .arg(info.lastModified().toMSecsSinceEpoch());
    }
    // QDirIterator promises no order, so unsorted lists of the same folder could differ.
    entries.sort();
    return entries;
}

// Takes the files directly in the folder under their bare names, as writeFolder expects them.
// Subfolders are not entered, and a file that does not open is left out without a sign, so a
// caller that depends on one has to check for it.
inline Folder readFolder(const QString& path)
{
    Folder files;
    for (const QFileInfo& info : QDir(path).entryInfoList(QDir::Files)) {
        QFile file(info.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly))
            files.insert(info.fileName(), file.readAll());
    }
    return files;
}

// The eight bytes of the double, highest first: 1.0 becomes 3F F0 followed by six zero bytes.
inline QByteArray bigEndian(double value)
{
    QByteArray bytes(8, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The files whose name ends so.
inline QStringList named(const Folder& base, const QString& suffix)
{
    // The map iterates in key order, so the names come sorted and the cases built from them keep
    // their order from run to run.
    QStringList names;
    for (auto it = base.constBegin(); it != base.constEnd(); ++it) {
        if (it.key().endsWith(suffix))
            names << it.key();
    }
    return names;
}

// Holds its cases as whole folders. The contents are implicitly shared, so an untouched file costs
// no copy, but a changed one is held in full: the long-line tables alone take about 16 MiB for
// each .tan file.
class Variants
{
public:
    Variants(const Folder& base, quint32 seed)
        : m_base(base)
        , m_random(seed)
    {}

    // The order of the steps is part of the result: flipBytes, garbageTables and randomStartMasks
    // draw from the same generator, so moving one changes the others' cases for a given seed.
    // Meant to be called once per object, since the list is not cleared and a second call would
    // append to it.
    QList<Folder> all()
    {
        cutBinaryBodies();
        extremeHeaders();
        flipBytes();
        garbageTables();
        intervals();
        randomStartMasks();
        edgeNames();
        return m_cases;
    }

private:
    Folder changed(const QString& name, const QByteArray& content) const
    {
        Folder folder = m_base;
        folder.insert(name, content);
        return folder;
    }

    // Makes 32 cases for each file with a binary body, keeping from 0 to 31 bytes after the
    // marker. That covers the 22 bytes that extremeHeaders overwrites and some beyond them. Where
    // fewer bytes follow the marker, left() returns the whole file and the last cases equal the
    // base.
    void cutBinaryBodies()
    {
        for (const QString& name : named(m_base, ".loc") + named(m_base, ".cal")) {
            const QByteArray file = m_base.value(name);
            const int marker = file.indexOf("BINARY:\r\n");
            // Files with a text body have no such marker and are passed over.
            if (marker < 0)
                continue;
            for (int cut = 0; cut <= 31; ++cut)
                m_cases << changed(name, file.left(marker + 9 + cut));
        }
    }

    // For each .loc file with a binary body, 9 by 9 pairs of limits and 3 fill patterns, 84 cases
    // in all. The length of the file stays the same, so a reader meets a complete header with
    // impossible numbers, not a short one.
    void extremeHeaders()
    {
        const QList<double> limits{0.0,
                                   -0.0,
                                   1.0,
                                   std::numeric_limits<double>::max(),
                                   -std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::denorm_min()};
        for (const QString& name : named(m_base, ".loc")) {
            QByteArray file = m_base.value(name);
            const int marker = file.indexOf("BINARY:\r\n");
            if (marker < 0)
                continue;
            // The marker is 9 bytes with its line end, so this is the first header byte. The code
            // below treats offsets 5 to 12 and 13 to 20 as two big-endian doubles.
            const int start = marker + 9;
            for (double lower : limits) {
                for (double upper : limits) {
                    // A fresh copy for each pair, so that one case's values do not carry over into
                    // the next.
                    QByteArray variant = file;
                    variant.replace(start + 5, 8, bigEndian(lower));
                    variant.replace(start + 13, 8, bigEndian(upper));
                    m_cases << changed(name, variant);
                }
            }
            // Taken as a signed 32-bit number, the four equal bytes at offsets 1 to 4 give
            // -2139062144, 2139062143 and -1, whichever byte order is used.
            for (char byte : {char(0x80), char(0x7f), char(0xff)}) {
                QByteArray variant = file;
                variant[start] = byte;
                for (int i = 1; i <= 4; ++i)
                    variant[start + i] = byte;
                variant[start + 21] = byte;
                m_cases << changed(name, variant);
            }
        }
    }

    void flipBytes()
    {
        for (auto it = m_base.constBegin(); it != m_base.constEnd(); ++it) {
            // An empty file has no byte to change, and bounded() needs an upper bound above zero.
            if (it.value().isEmpty())
                continue;
            for (int i = 0; i < 220; ++i) {
                QByteArray variant = it.value();
                // One to eight writes at random positions. A position can come up twice and a new
                // byte can equal the old one, so a case may differ in fewer places than this
                // number.
                const int flips = 1 + int(m_random.bounded(8));
                for (int f = 0; f < flips; ++f)
                    variant[int(m_random.bounded(variant.size()))] = char(m_random.bounded(256));
                m_cases << changed(it.key(), variant);
            }
        }
    }

    void garbageTables()
    {
        const QStringList tables = named(m_base, ".tan");
        for (const QString& name : tables) {
            for (int i = 0; i < 40; ++i) {
                // From 0 to 19999 bytes, so an empty table can occur as well.
                QByteArray garbage(int(m_random.bounded(20000)), '\0');
                for (char& byte : garbage)
                    byte = char(m_random.bounded(256));
                m_cases << changed(name, garbage);
            }
            // Everything before the first "Voltage", so that the long cases below still begin with
            // the base table's own header lines and differ from it in the rows.
            const QByteArray header =
                m_base.value(name).left(m_base.value(name).indexOf("Voltage"));
            // 4194304 bytes. The next cases use it for one unbroken number, for 1048576 short
            // numbers on a single line, for an endless "Hz=" value and for a line of dashes
            // without any header.
            const int longLine = 4 << 20;
            m_cases << changed(name, header + "Voltage\r\nskip\r\n" + QByteArray(longLine, '1'));
            m_cases << changed(name, header + "Voltage\r\nskip\r\n" +
                                         QByteArray("1.5 ").repeated(longLine / 4));
            m_cases << changed(name, "Delta x: 1e-4\r\nHz=" + QByteArray(longLine, '5'));
            m_cases << changed(name, QByteArray(longLine, '-') + "\n1 2\n");
            // The opposite of a long line: 200000 empty ones where the rows should be.
            m_cases << changed(name,
                               header + "Voltage\r\nskip\r\n" + QByteArray("\n").repeated(200000));
        }
    }

    void intervals()
    {
        // Zero in both signs, a subnormal (1e-320), a value that underflows to zero (1e-400), one
        // beyond the range of a double (1e99999), one close to its top (1e308), a negative one,
        // and texts that are empty or no number.
        const QList<QByteArray> values{"0", "-0", "1e-320", "1e308", "nan",    "inf",
                                       "",  "x",  "1e-400", "-1",    "1e99999"};
        for (const QString& name :
             named(m_base, ".tan") + named(m_base, ".loc") + named(m_base, ".cal")) {
            QByteArray file = m_base.value(name);
            const int at = file.indexOf("Delta x:");
            if (at < 0)
                continue;
            const int end = file.indexOf('\n', at);
            for (const QByteArray& value : values) {
                QByteArray variant = file;
                // Replaces the line up to its line feed, which stays, and supplies the carriage
                // return itself: "Delta x: 1e-8" becomes "Delta x: nan" with the same line end.
                variant.replace(at, end - at, "Delta x: " + value + "\r");
                m_cases << changed(name, variant);
            }
        }
    }

    // One draw in three picks a special value. The rest are 0 to 11 characters from space to tilde
    // (32 to 126), which can include quotes, commas and equals signs but no line break, so a value
    // stays on its own line.
    QByteArray randomValue()
    {
        // Mainly the 32-bit integer limits and their neighbours just outside, also as the middle
        // field of a comma list such as "J,400,B", plus unbalanced quotes and two bytes that are
        // not valid UTF-8.
        static const QList<QByteArray> specials{"",
                                                "\"",
                                                "\"\"",
                                                "2147483648",
                                                "-2147483649",
                                                "2147483647",
                                                "-2147483648",
                                                "1e308",
                                                "nan",
                                                "-1",
                                                "0",
                                                "x,y,z",
                                                "1,2147483647,x",
                                                ",,",
                                                "a,-2147483648,b",
                                                "\xff\xfe",
                                                "99999999999999999999",
                                                "1.5",
                                                " 12 "};
        if (m_random.bounded(3) == 0)
            return specials.at(int(m_random.bounded(specials.size())));
        QByteArray value(int(m_random.bounded(12)), 'a');
        for (char& c : value)
            c = char(32 + m_random.bounded(95));
        return value;
    }

    void randomStartMasks()
    {
        // Some keys carry numbers the base scenario does not use, such as L0, L9 and L399, to
        // reach the handling of an index outside the expected range.
        static const QList<QByteArray> keys{"CableTypeInL1=",
                                            "CableTypeInL2=",
                                            "CableTypeInL0=",
                                            "JointLocationL101=",
                                            "JointLocationL399=",
                                            "Owner=",
                                            "CableConstruction=",
                                            "PlaceCity=",
                                            "FromStation=",
                                            "ToStation=",
                                            "TypeofSwitchgearFrom=",
                                            "TypeofSwitchgearTo=",
                                            "NearTerminationTypeL1=",
                                            "RemoteTerminationType=",
                                            "CableNumber=",
                                            "CableLength=",
                                            "NominalVoltage=",
                                            "YearofInstallation=",
                                            "Inspector=",
                                            "Comment01=",
                                            "MeasurementDirectory=",
                                            "InceptionVoltagePeakL1=",
                                            "ExtinctionVoltagePeakL3=",
                                            "InceptionVoltagePeakL9="};
        // A well-formed directory entry. About half of the random masks end with it, so both masks
        // with a usable time and masks without one occur.
        const QByteArray time = "MeasurementDirectory=C:\\x\\2019-05-13-10'22'33\r\n";
        for (int i = 0; i < 500; ++i) {
            QByteArray mask;
            // 1 to 40 lines with keys drawn independently, so the same key often appears several
            // times with different values.
            const int lines = 1 + int(m_random.bounded(40));
            for (int l = 0; l < lines; ++l)
                mask += keys.at(int(m_random.bounded(keys.size()))) + randomValue() + "\r\n";
            if (m_random.bounded(2) == 0)
                mask += time;
            m_cases << changed("StartMask.dat", mask);
        }
        // The joint lies at the opposite end of the integer range from the cable length:
        // 2147483647 - (-2147483648) is 4294967295, which does not fit 32 bits. The next case
        // swaps the signs.
        m_cases << changed("StartMask.dat", "CableLength=2147483647\r\nCableTypeInL1=A\r\n"
                                            "JointLocationL101=J,-2147483648,B\r\n" +
                                                time);
        m_cases << changed("StartMask.dat", "CableLength=-2147483648\r\nCableTypeInL1=A\r\n"
                                            "JointLocationL101=J,2147483647,B\r\n" +
                                                time);
        m_cases << changed("StartMask.dat",
                           QByteArray("Comment01=") + QByteArray(4 << 20, 'c') + "\r\n" + time);
        // 1048576 commas, which split into 1048577 empty fields. This mask has no directory entry.
        m_cases << changed("StartMask.dat",
                           QByteArray("JointLocationL101=") + QByteArray(1 << 20, ',') + "\r\n");
        m_cases << changed("StartMask.dat", QByteArray(2 << 20, '\n') + time);
    }

    // Gives each .loc file 16 other names and each .cal file 8, one at a time. The content is
    // unchanged and the .tan files keep their names, so what differs is how the file name is read.
    void edgeNames()
    {
        const QStringList locNames = named(m_base, ".loc");
        const QStringList calNames = named(m_base, ".cal");
        // Missing phases and digits, numbers past 32 and 64 bits, both suffixes at once, a
        // thirteenth month, extra dots, and a name that is nothing but the extension, which makes
        // it a hidden file on Unix.
        const QStringList measurementNames{"L1_kV_2019-05-13-10'22'33.loc",
                                           "_kV_.loc",
                                           "__kV__.loc",
                                           "L-2147483648_12kV5_2019-05-13-10'22'33.loc",
                                           "L2147483648_1kV0_2019-05-13-10'22'33.loc",
                                           "L1_99999999999999999999kV9_2019-05-13-10'22'33.loc",
                                           "L1_12kV5_2019-05-13-10'22'33PDIVPDEV.loc",
                                           "L1_12kV5_PDIV.loc",
                                           "L1_12kV5_2019-13-45-99'99'99.loc",
                                           "L1_12kV5_x.loc",
                                           "All_0kV0_2019-05-13-10'22'33PDEV.loc",
                                           "L1_12kV5_2019-05-13-10'22'33.a.b.c.loc",
                                           "L1_12kV5_2019-05-13-10'22'33.tan.loc",
                                           ".loc",
                                           "L1_1kV1_2019-05-13-10'22'33|.loc",
                                           "L1_12kV5_ 2019-05-13-10'22'33.loc"};
        const QStringList calibrationNames{"All_.cal",
                                           "L1_99999999999.cal",
                                           "L-2147483648_1.cal",
                                           "_1000.cal",
                                           "L1_1000.tan.cal",
                                           "All_All.cal",
                                           ".cal",
                                           "L1__.cal"};
        for (const QString& from : locNames) {
            for (const QString& to : measurementNames) {
                Folder folder = m_base;
                // take() removes the old entry while returning its content, so the file is moved
                // and not duplicated.
                folder.insert(to, folder.take(from));
                m_cases << folder;
            }
        }
        for (const QString& from : calNames) {
            for (const QString& to : calibrationNames) {
                Folder folder = m_base;
                folder.insert(to, folder.take(from));
                m_cases << folder;
            }
        }
    }

    const Folder m_base;
    QRandomGenerator m_random;
    QList<Folder> m_cases;
};

// Overwrites files of the same name but removes nothing, so each case needs a folder of its own or
// leftovers of an earlier one would mix in. On failure the files already written stay.
inline bool writeFolder(const QString& path, const Folder& files)
{
    if (!QDir().mkpath(path))
        return false;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        QFile file(QDir(path).filePath(it.key()));
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            return false;
    }
    return true;
}

// A small folder with some of each form the variants work on: binary and text bodies in both
// calibrations and measurements, a table for each measurement, and a start mask with a joint. The
// text bodies are passed over by cutBinaryBodies and extremeHeaders.
inline QJsonObject baseScenario()
{
    // The rows mix signs, integers, decimals and both spellings of the exponent, so that damaged
    // copies start from varied number formats.
    const QJsonObject tan = table({"1.5 20.0", "-0.5 -1.0", "2 3", "1e-1 4E+0"});
    return QJsonObject{
        {"startMask",
         QJsonObject{
             {"lines", QJsonArray{"CableNumber=K1", "CableLength=1000", "CableConstruction=2",
                                  "CableTypeInL1=A", "JointLocationL101=J,400,B",
                                  "FromStation=North", "InceptionVoltagePeakL3=12.5",
                                  "MeasurementDirectory=C:\\t\\2019-05-13-10'22'33"}}}},
        {"calibrations",
         QJsonArray{QJsonObject{{"phase", "L1"},
                                {"number", "1000"},
                                {"header", QJsonArray{"Date: 5 March 2019", "Time: 10:20:30"}},
                                {"interval", "1e-9"},
                                {"body", binaryBody({0, 1, 128, 255, 7, 9})}},
                    QJsonObject{{"phase", "L2"},
                                {"number", "500"},
                                {"interval", "1e-9"},
                                {"body", QJsonObject{{"type", "text"},
                                                     {"marker", "DATA:"},
                                                     {"samples", QJsonArray{"1.5", "2"}}}}}}},
        {"measurements",
         QJsonArray{QJsonObject{{"phase", "L1"},
                                {"voltage", "12kV5"},
                                {"interval", "1e-8"},
                                {"body", binaryBody({1, 2, 3, 200, 100, 50, 25, 0})},
                                {"tan", tan}},
                    QJsonObject{{"phase", "L2"},
                                {"voltage", "0kV0"},
                                {"time", "2019-05-13-10'22'34"},
                                {"interval", "1e-8"},
                                {"body", QJsonObject{{"type", "text"},
                                                     {"marker", "ASCII:"},
                                                     {"samples", QJsonArray{"1", "-2.5e-3"}}}},
                                {"tan", tan}},
                    QJsonObject{{"phase", "L3"},
                                {"voltage", "20kV0"},
                                {"time", "2019-05-13-10'22'35"},
                                {"suffix", "PDIV"},
                                {"interval", "1e-8"},
                                {"body", binaryBody({9, 8, 7})},
                                {"tan", tan}}}}};
}

// Runs a fuzz helper on a batch of folders (after the arguments before them). True when it ended
// by itself with 0; results then holds its "read N ..." lines. Otherwise failure names how it
// ended and the folder it was reading ("start N" is its last line).
inline bool runHelperBatch(const QString& helper, const QStringList& arguments,
                           const QStringList& batch, int timeoutMs, QStringList& results,
                           QString& failure)
{
    QProcess process;
    process.start(helper, arguments + batch);
    // On this path results is left as the caller passed it.
    if (!process.waitForStarted(30000)) {
        failure = process.errorString();
        return false;
    }
    const bool ended = process.waitForFinished(timeoutMs);
    if (!ended)
        process.kill();
    // After kill() this waits for the process to be gone, so that its exit status and remaining
    // output can be read. After a normal end it has nothing to wait for.
    process.waitForFinished(5000);
    const QStringList lines =
        QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Filled on failure too, with the folders that were completed before the helper ended.
    results = lines.filter(QRegularExpression(QStringLiteral("^read ")));
    if (ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    // The helper flushes "start N" before it touches the folder, so the line survives a crash. If
    // the last line is a "read" line instead, no folder was being read and the failure names none.
    const QString last = lines.isEmpty() ? QString() : lines.last();
    // For "start 7" section() gives "7" and the case is batch.value(7). N therefore has to count
    // from the first folder, not from the arguments before it. An index outside the batch gives an
    // empty name.
    const QString failedCase = last.startsWith(QLatin1String("start "))
                                   ? batch.value(last.section(' ', 1).toInt())
                                   : QString();
    // The last three texts go through one arg() call, so a percent sign in a path or in the
    // helper's error output is not taken for a place marker. After a crash the exit code has no
    // meaning, which is why the kind of ending stands beside it.
    failure = QStringLiteral("helper ended with %1 (%2) at %3: %4")
                  .arg(process.exitCode())
                  .arg(ended && process.exitStatus() == QProcess::NormalExit ? "exit"
                                                                             : "crash or time-out",
                       failedCase, QString::fromUtf8(process.readAllStandardError()));
    return false;
}

} // namespace OndixTest
