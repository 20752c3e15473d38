#pragma once

#include "reports/abstractreportgenerator.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QUuid>
#include <QVector>

class Measurement;

namespace Db {
class IecEntity;
}

// Column ids of the IEC summary; also the keys of a phase's values.
namespace IecColumn {
enum Id
{
    DisturbanceLevel = 0,
    SensitivityLevel = 1,
    Pdiv = 2,
    Pdev = 3,
    PdMaxAtPdiv = 4,
    PdMaxFactor1 = 8,
    PdLevelFactor1 = 10,
    PdMaxFactor2 = 12,
    PdLevelFactor2 = 14,
    PdMaxFactor3 = 16,
    PdLevelFactor3 = 18,
    Frequency = 20,
    Capacity = 21,
    OperatingMode = 22
};
}

using IecValueSet = QHash<int, ParameterValue>;

// The IEC summary section: one row per phase of the tested cable with the quantities derived
// from the task's voltage-test, disturbance and sensitivity measurements, stored as well as the
// report's IEC overview records. The calculation operations keep no state, so the IEC
// calculation job uses them too; all of them run on the background worker.
class IecTableGenerator : public AbstractReportGenerator
{
    Q_OBJECT
public:
    explicit IecTableGenerator(QObject* parent = nullptr);

    static IecValueSet operatingModeValue(const QList<Measurement*>& measurements, int phase);
    static IecValueSet frequencyValue(const QList<Measurement*>& measurements, int phase);
    static IecValueSet capacityValue(const QList<Measurement*>& measurements, int phase);
    static IecValueSet disturbanceLevelValue(const QList<Measurement*>& measurements, int phase);
    static IecValueSet sensitivityLevelValue(const QList<Measurement*>& measurements,
                                             const QUuid& reportId, int phase);
    static IecValueSet extinctionVoltageValue(const QList<Measurement*>& measurements, int phase,
                                              int operationMode);
    static IecValueSet inceptionVoltageValues(const QList<Measurement*>& measurements, int phase,
                                              int operationMode);
    // The largest window maximum and the median of the window maxima of the calibrated charge
    // while the test voltage stays within k × Uo ± the tolerance.
    static IecValueSet voltageFactorValues(const QList<Measurement*>& measurements, int phase,
                                           double factor, double uo, int maxKey, int levelKey,
                                           const QSet<int>& excludedModes);
    static QSharedPointer<Db::IecEntity> createIecEntity(int phase, const QUuid& reportId,
                                                         const IecValueSet& values,
                                                         const QVector<double>& factors);
    static QString fillIecEntity(const QSharedPointer<Db::IecEntity>& entity,
                                 const IecValueSet& values, const QVector<double>& factors);

    static QString columnTitle(int column, const QHash<int, int>& prefixes, double factor);
    static QString formatCell(const IecValueSet& values, int column,
                              const QHash<int, int>& prefixes, double scale);

    // An operation mode value read as a number; 0 when it does not convert.
    static int modeOf(const QVariant& value);

    // The median by selection: the middle element for an odd count, the mean of the two middle
    // ones for an even count; 0 for none.
    static double median(QVector<double> values);

protected:
    bool write(AbstractReportDataSource& dataSource, Report& report) const override;
};
