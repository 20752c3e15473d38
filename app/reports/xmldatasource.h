#pragma once

#include "reports/abstractreportdatasource.h"

// Writes "NCReportData.xml", the data file the report engine reads beside the report layout.
class XmlDataSource : public AbstractReportDataSource
{
public:
    explicit XmlDataSource(const QString& outputFolder,
                           const QVariantMap& parameters = QVariantMap());

    bool write() override;
};
