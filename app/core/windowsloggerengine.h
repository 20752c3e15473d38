#pragma once

#include "core/baseloggerfilterengine.h"

#include <qxtloggerengine.h>

// The debugger-output engine: one readable line per entry, written straight to standard error.
// It never goes through the toolkit's message functions, whose handler feeds the logger and
// would bring the line back here.
class WindowsLoggerEngine : public QxtLoggerEngine, public BaseLoggerFilterEngine
{
public:
    WindowsLoggerEngine();
    ~WindowsLoggerEngine() override;

    void initLoggerEngine() override;
    void killLoggerEngine() override;
    bool isInitialized() const override;
    void writeFormatted(QxtLogger::LogLevel level, const QVariantList& messages) override;

    // "Trace", "Debug", "Info", "Warning", "Error", "Critical", "!!FATAL!!", else "Unknown".
    static QString levelName(QxtLogger::LogLevel level);
    // The line for parts that already passed the filter, ended by a line feed; empty when no
    // part is left.
    static QString formatLine(QxtLogger::LogLevel level, const QVariantList& parts);
};
