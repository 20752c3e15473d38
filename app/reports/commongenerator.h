#pragma once

#include "reports/abstractreportgenerator.h"

// What every page and the title block share: logo, address, tester, dates, version and the
// template's free text blocks.
class CommonGenerator : public AbstractReportGenerator
{
    Q_OBJECT
public:
    explicit CommonGenerator(QObject* parent = nullptr);

protected:
    bool write(AbstractReportDataSource& dataSource, Report& report) const override;
};
