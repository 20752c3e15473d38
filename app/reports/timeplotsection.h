#pragma once

#include "data/timespan.h"

#include <QPointF>
#include <QString>
#include <QVector>

#include <functional>

class AbstractReportDataSource;
class Measurement;
class Report;

// What the voltage-withstand and leakage-current sections share: one picture and one table row
// per marked measurement and phase, with the test's mode, start and duration.
namespace TimePlotSection {

struct Section
{
    QString key;
    const char* tag = "";
    // The signature text of the section's write, for its debug message.
    const char* function = "";
    QString header;
    QString imagePattern;
    std::function<bool(const Measurement&)> isMarked;
    std::function<bool(Measurement&, int)> isPlottable;
    // Renders the picture of the phase into the file; span receives the shown time span.
    std::function<bool(const QString&, Measurement*, int, Timespan&)> render;
};

bool write(const Section& section, AbstractReportDataSource& dataSource, Report& report,
           bool templateSwitch);

// The points of the device channels of the semantic in the phase (x the time in seconds, y the
// sample), with span widened over their times.
QVector<QPointF> collectPoints(Measurement* measurement, int phase, int semantic, Timespan& span);

// The span covering both; a null span stands for a series without points and adds nothing.
Timespan shownSpan(const Timespan& first, const Timespan& second);

// The span's length rounded to whole minutes as hours and two-digit minutes, followed by the
// hour abbreviation; hours do not wrap at a day.
QString durationText(const Timespan& span);

} // namespace TimePlotSection
