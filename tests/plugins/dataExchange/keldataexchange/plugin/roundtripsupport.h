#pragma once

// Shared by the two steps of the round trip through the program's own exchange format: the
// folder they share, and the form in which both write the records they compare.

#include "datafolder.h"
#include "keldtesthelpers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace RoundTrip {

// The export folder, the expected records and where the export step's data folder is, below one
// folder both steps know. Each step has a data folder of its own.
inline QString folder()
{
    return QStringLiteral(KELD_ROUNDTRIP_DIR);
}
inline QString stick()
{
    return folder() + QStringLiteral("/stick");
}
inline QString expectedFile()
{
    return folder() + QStringLiteral("/expected.txt");
}
inline QString exportDataFile()
{
    return folder() + QStringLiteral("/exporting-data-folder.txt");
}

// Starts from an empty data folder: the program then makes a fresh database in it.
inline bool emptyFolder(const QString& path)
{
    return DataFolder::empty(path);
}

// The cables and tasks of a tree in uuid order, so that two trees of the same records print
// alike whatever order they were built in.
inline QStringList summaryOf(const QList<QSharedPointer<CableNode>>& cables,
                             const QList<QSharedPointer<TaskNode>>& tasks)
{
    QList<QSharedPointer<CableNode>> sortedCables = cables;
    std::sort(sortedCables.begin(), sortedCables.end(),
              [](const auto& a, const auto& b) { return a->uuid() < b->uuid(); });
    QList<QSharedPointer<TaskNode>> sortedTasks = tasks;
    std::sort(sortedTasks.begin(), sortedTasks.end(),
              [](const auto& a, const auto& b) { return a->uuid() < b->uuid(); });
    DataExchangeNode root;
    root.setState(DataExchangeNode::Read);
    for (const auto& cable : qAsConst(sortedCables))
        root.appendCable(cable);
    for (const auto& task : qAsConst(sortedTasks))
        root.appendTask(task);
    return KeldTest::summaryOf(root, QString(), {});
}

// What the format and its reader change of the program's records, applied to the program's side:
// the reader gives every cable the document's version, fills a station's empty description with
// its location, names a segment by its description's identity, and the document carries neither
// a station's switchgear and termination nor a task's measurement paths.
inline QString asRead(QString line)
{
    static const QRegularExpression version(QStringLiteral("^(cable \\S+) version=0 "));
    static const QRegularExpression emptyDescription(
        QStringLiteral("(location=(\"(?:[^\"\\\\]|\\\\.)*\") city=\"(?:[^\"\\\\]|\\\\.)*\" "
                       "description=)\"\""));
    static const QRegularExpression paths(QStringLiteral(" paths=\"(?:[^\"\\\\]|\\\\.)*\" "));
    // A station is written without its end's switchgear and termination (the cable has them).
    static const QRegularExpression ends(
        QStringLiteral("(switchgear=\"\")/\\{[^}]+\\}( termination=\"\")/\\{[^}]+\\}$"));
    line.replace(version, QStringLiteral("\\1 version=4 "));
    const QRegularExpressionMatch station = emptyDescription.match(line);
    if (station.hasMatch())
        line.replace(station.capturedStart(), station.capturedLength(),
                     station.captured(1) + station.captured(2));
    line.replace(paths, QStringLiteral(" paths=\"\" "));
    line.replace(ends, QStringLiteral("\\1/{00000000-0000-0000-0000-000000000000}"
                                      "\\2/{00000000-0000-0000-0000-000000000000}"));
    return line;
}

// A segment line names its description's identity in its text; the line after it is the
// description.
inline QStringList withDescriptionTexts(const QStringList& lines)
{
    static const QRegularExpression segmentText(QStringLiteral("^(  segment .* text=)\"\""));
    static const QRegularExpression description(QStringLiteral("^   description (\\{[^}]+\\})"));
    QStringList result = lines;
    for (int i = 0; i + 1 < result.size(); ++i) {
        const QRegularExpressionMatch own = description.match(result.at(i + 1));
        if (own.hasMatch())
            result[i].replace(segmentText, QStringLiteral("\\1\"") + own.captured(1) + "\"");
    }
    return result;
}

inline bool writeLines(const QString& path, const QStringList& lines)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) > 0;
}

inline QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace RoundTrip
