#pragma once

#include "core/baseloggerfilterengine.h"

#include <qxtbasicfileloggerengine.h>

// Writes the log file: one compact JSON object per line with the keys Date, Level, Messages and
// Time. Trace and Debug entries and Info entries meant for the operator ("[UI]") stay out.
class FileLoggerEngine : public QxtBasicFileLoggerEngine, public BaseLoggerFilterEngine
{
public:
    explicit FileLoggerEngine(const QString& fileName);
    ~FileLoggerEngine() override;

    void writeFormatted(QxtLogger::LogLevel level, const QVariantList& messages) override;

protected:
    void writeToFile(const QString& level, const QVariantList& messages) override;

private:
    // Local date and time of the current second, formatted once per second: converting to
    // local time consults the time-zone data on every call, which would dominate a busy log.
    QMutex stampMutex;
    qint64 stampSecond = -1;
    QByteArray stampDate;
    QByteArray stampTime;
};
