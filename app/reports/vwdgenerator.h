#pragma once

#include "data/timespan.h"
#include "reports/abstractreportgenerator.h"

#include <QPointF>
#include <QVector>

class Measurement;

// The voltage-withstand section: charge and test voltage over time of every phase of every
// measurement marked as a voltage-withstand test, one picture and row each.
class VwdGenerator : public AbstractReportGenerator
{
    Q_OBJECT
public:
    explicit VwdGenerator(QObject* parent = nullptr);

    // The samples of the device channels of the semantic in the phase; span is widened over
    // their times.
    QVector<QPointF> collectPoints(Measurement* measurement, int phase, int semantic,
                                   Timespan& span) const;
    // span receives the shown time span; true when the picture file was written.
    bool renderVwdImage(const QString& filePath, Measurement* measurement, int phase,
                        Timespan& span) const;

protected:
    bool write(AbstractReportDataSource& dataSource, Report& report) const override;
};
