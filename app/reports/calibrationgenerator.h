#pragma once

#include "data/timespan.h"
#include "reports/abstractreportgenerator.h"

#include <QList>

class PdEventData;

// The phase calibration section: per selected phase the TDR picture of the calibration pulses
// and the cable length, v/2 and nominal charge the calibration established.
class CalibrationGenerator : public AbstractReportGenerator
{
    Q_OBJECT
public:
    explicit CalibrationGenerator(QObject* parent = nullptr);

    // The span a picture shows: the stretch between the pulses of the events, widened by a
    // quarter of its length on each side. Without events there are no pulses to frame and the
    // PD curve's own span is framed instead: the whole time axis would widen into an infinite
    // span.
    static Timespan displayTimespan(const QList<PdEventData>& events, const Timespan& pdTimespan);

protected:
    bool write(AbstractReportDataSource& dataSource, Report& report) const override;
};
