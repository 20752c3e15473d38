#include "processing/vwd/vwdintervalfilterlogger.h"

VwdIntervalFilterLogger* VwdIntervalFilterLogger::instance()
{
    // Created on first use and kept for the life of the process.
    static VwdIntervalFilterLogger* logger = new VwdIntervalFilterLogger();
    return logger;
}

void VwdIntervalFilterLogger::log(double currentTime, const QString& text)
{
    Q_UNUSED(currentTime)
    Q_UNUSED(text)
}

void VwdIntervalFilterLogger::log(const VwdDataPoint& point)
{
    Q_UNUSED(point)
}

void VwdIntervalFilterLogger::log(const TestVoltageChunk& chunk)
{
    Q_UNUSED(chunk)
}

void VwdIntervalFilterLogger::log(const VwdDataIntervalFilter* filter)
{
    Q_UNUSED(filter)
}
