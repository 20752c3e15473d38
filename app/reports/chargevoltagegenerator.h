#pragma once

#include "data/timespan.h"
#include "reports/abstractreportgenerator.h"

#include <QList>

class Measurement;

// The charge-voltage section: per row of the template's charge-voltage table and selected phase
// the Q(t)/U(t) picture of the stretch in which the test voltage stood at the row's level (a
// multiple of Uo) and the charge was highest, or of the newest stretch of the inception or
// extinction test for the PDIV and PDEV rows.
class ChargeVoltageGenerator : public AbstractReportGenerator
{
    Q_OBJECT
public:
    struct SearchResult
    {
        Measurement* measurement = nullptr;
        Timespan timespan;
    };

    explicit ChargeVoltageGenerator(QObject* parent = nullptr);

    // lower and upper are peak voltages in V; both -2 (PDIV) or both -3 (PDEV) search for the
    // latest stretch instead of a level.
    SearchResult findTimespan(const QList<Measurement*>& measurements, double lower, double upper,
                              int phase) const;

protected:
    bool write(AbstractReportDataSource& dataSource, Report& report) const override;
};
