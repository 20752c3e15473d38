#pragma once

#include "data/timespan.h"
#include "reports/abstractreportgenerator.h"

#include <QPointF>
#include <QVector>

class Measurement;

// The leakage-current section: mean current and mean voltage of the HV source over time of
// every phase of every measurement marked as a leakage-current test, one picture and row each.
class LeakCurrentGenerator : public AbstractReportGenerator
{
    Q_OBJECT
public:
    explicit LeakCurrentGenerator(QObject* parent = nullptr);

    // The samples of the device channels of the semantic in the phase; span is widened over
    // their times.
    QVector<QPointF> collectPoints(Measurement* measurement, int phase, int semantic,
                                   Timespan& span) const;

protected:
    bool write(AbstractReportDataSource& dataSource, Report& report) const override;
};
