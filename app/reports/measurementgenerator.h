#pragma once

#include "reports/abstractreportgenerator.h"

// The measurement section: its heading, the marker table that opens it in the layout and the
// TDR plots the operator picked, each with its phase, texts and, for the report engine, picture.
class MeasurementGenerator : public AbstractReportGenerator
{
    Q_OBJECT
public:
    explicit MeasurementGenerator(QObject* parent = nullptr);

protected:
    bool write(AbstractReportDataSource& dataSource, Report& report) const override;

private:
    int writeTdrPlots(AbstractReportDataSource& dataSource, Report& report) const;
};
