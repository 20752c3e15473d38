#pragma once

#include "reports/abstractreportgenerator.h"

class Cable;

// The cable route: the joint plan, a table of terminations, sections and joints per phase or
// group of equally built phases from the measuring end on, and the cable plan picture.
class CableSegmentsGenerator : public AbstractReportGenerator
{
    Q_OBJECT
public:
    explicit CableSegmentsGenerator(QObject* parent = nullptr);

protected:
    bool write(AbstractReportDataSource& dataSource, Report& report) const override;

private:
    void writeJointPlan(AbstractReportDataSource& dataSource, const Cable& cable, bool fromB) const;
    bool writeCablePlan(AbstractReportDataSource& dataSource, Cable* cable, bool fromB,
                        bool cablePlan) const;
};
