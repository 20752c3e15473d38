#pragma once

#include "reports/abstractreportdatasource.h"

// Serves the cable-database export, which reads the collected values and writes no file.
class VrbDataSource : public AbstractReportDataSource
{
public:
    explicit VrbDataSource(const QVariantMap& parameters = QVariantMap());

    bool write() override;
};
