#pragma once

#include "reports/abstractreportdatasource.h"

// Writes "output.csv": fixed head lines about the cable, then every table that has rows.
class CsvDataSource : public AbstractReportDataSource
{
public:
    explicit CsvDataSource(const QString& outputFolder,
                           const QVariantMap& parameters = QVariantMap());

    bool write() override;
};
