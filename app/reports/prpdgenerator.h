#pragma once

#include "reports/abstractreportgenerator.h"

#include <QVector3D>
#include <QVector>

class Task;

// The PRPD section: per selected conductor phase one picture of the phase-resolved PD pattern
// of the whole task, merged over its voltage tests.
class PrPdGenerator : public AbstractReportGenerator
{
    Q_OBJECT
public:
    explicit PrPdGenerator(QObject* parent = nullptr);

    // The merged pattern of the phase: one point per non-empty cell (phase in degrees, charge in
    // C, count).
    QVector<QVector3D> getPrPdData(Task* task, int phase) const;
    // True when the picture file was written.
    bool renderPrPdImage(const QString& filePath, int phase, Task* task) const;

protected:
    bool write(AbstractReportDataSource& dataSource, Report& report) const override;
};
