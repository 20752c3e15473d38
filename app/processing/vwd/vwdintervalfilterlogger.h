#pragma once

#include "processing/vwd/vwddatapoint.h"

#include <QObject>
#include <QString>

class VwdDataIntervalFilter;

// Trace sink for the withstand filter's decisions. It records nothing in this build; the calls
// stay at the places where a trace is worth having.
class VwdIntervalFilterLogger : public QObject
{
    Q_OBJECT
public:
    static VwdIntervalFilterLogger* instance();

    void log(double currentTime, const QString& text);
    void log(const VwdDataPoint& point);
    void log(const TestVoltageChunk& chunk);
    void log(const VwdDataIntervalFilter* filter);

private:
    VwdIntervalFilterLogger() = default;
};
