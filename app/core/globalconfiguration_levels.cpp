// Built-in level tables of the configuration and the settings that override them: sensitivity
// levels, nominal charges, sensitivity-check defaults, report levels, evaluation classes and the
// default test routine. Charges are in coulomb and, as the devices use them, single precision.

#include "core/globalconfiguration.h"

#include <QDebug>

#include <cmath>

namespace {

const QString tag = QStringLiteral("[GlobalConfiguration]:");
const QString keyInitialNominalCharge = QStringLiteral("Defaults/InitalNominalCharge");
const QString keyEvaluationSteps = QStringLiteral("Evaluation/Steps");

// The factory thresholds are counts of nanocoulombs times the single-precision nanocoulomb, the
// figures that rating files made elsewhere hold; a threshold typed as a single-precision literal
// differs from them in the eighth digit.
constexpr double NanoCoulomb = double(1e-9f);

// One row per model id. The four figures are the y values of two points, the first at x 0 and the
// second at x 1, as defaultClasses() builds them.
struct ClassDefaults
{
    // Braces and letter case count in the comparison; an id that matches no row gets the fallback
    // pair of defaultClasses().
    const char* model;
    // In nanocoulombs.
    double aged0;
    double aged1;
    double new0;
    double new1;
};

// Model ids are compared as exact texts, as the catalogue stores them.
constexpr ClassDefaults classDefaults[] = {
    {"{9667eccf-2f38-40e0-9b2c-543781b6c11b}", 5.0, 10.0, 5.0, 10.0},
    {"{a9bd4245-22bb-44c9-b655-d6a1741aaf24}", 0.5, 1.0, 0.05, 0.1},
    {"{54032e86-40b9-4df4-a24d-4775cb0c0eb2}", 0.5, 1.0, 0.05, 0.1},
    {"{3cd6d253-a34b-49d3-8c8f-c8ba6910048a}", 3.75, 7.5, 3.7, 7.5},
    {"{942dbd66-0d02-4b22-bf32-c60eeaf942d5}", 3.75, 7.5, 3.7, 7.5},
    {"{59b7ca2c-0db1-4dcc-a9a1-98c6c12c0c38}", 0.5, 1.0, 0.05, 0.1},
    {"{45c6c0b5-f2d4-338e-d0db-4737fb6cc0a7}", 0.5, 1.0, 0.05, 0.1},
    {"{43186217-0E5C-47C8-B00A-C4B186CA2CDA}", 0.05, 0.1, 0.05, 0.1},
    {"{9e942235-9d3b-4baa-8e84-bab5d8311e59}", 0.05, 0.1, 0.05, 0.1},
    {"{74922196-D604-4B23-9ABE-35244B4F2E4A}", 0.05, 0.1, 0.05, 0.1},
    {"{cf88ec6a-643a-429f-ab7a-376df6eb1ad8}", 0.2, 0.5, 0.2, 0.5},
    {"{2d75a45d-9222-4748-a875-d3627eaa81ea}", 0.05, 0.1, 0.05, 0.1},
    {"{5bd7187b-a313-44df-a2de-e7003fe33e7d}", 2.5, 5.0, 1.0, 2.5},
    {"{8b49cf33-5a01-4996-ae0c-61565844d1af}", 0.05, 0.1, 0.05, 0.1},
    {"{f7e9e4d2-76dd-4fc1-b6d3-2371d451fbeb}", 0.5, 1.0, 0.05, 0.1},
    {"{5c1e2bd5-da3c-4005-8f1b-a4f9acf57de7}", 0.5, 1.0, 0.05, 0.1},
    {"{d6f928c7-f1a7-4d06-84b3-817c0a720dff}", 0.5, 1.0, 0.05, 0.1},
    {"{e7058423-bda0-4432-8a1b-0fcfc3f3368d}", 5.0, 10.0, 5.0, 10.0},
    {"{a982e1dd-5c42-47c7-86fe-eff3ee00fd44}", 0.5, 1.0, 0.05, 0.1},
};

// Scans the table for the model and turns the matching pair into two points in coulomb. With aged
// false, the row holding 2.5, 5.0, 1.0, 2.5 gives 1.0 nC at x 0 and 2.5 nC at x 1; with aged true
// it gives 2.5 nC and 5.0 nC.
QList<QPointF> defaultClasses(const QString& model, bool aged)
{
    // A model without a row keeps these two figures, whether aged or new.
    double first = 0.05;
    double second = 0.1;
    for (const ClassDefaults& entry : classDefaults) {
        if (model == QLatin1String(entry.model)) {
            first = aged ? entry.aged0 : entry.new0;
            second = aged ? entry.aged1 : entry.new1;
            break;
        }
    }
    return {QPointF(0.0, first * NanoCoulomb), QPointF(1.0, second * NanoCoulomb)};
}

// Aged and new classes of a model lie under separate keys, so storing one leaves the other alone.
// Both texts go into a single arg() call, which fills the placeholders in one pass, so a percent
// sign inside the model text is not taken for a placeholder.
QString classesKey(const QString& model, bool aged)
{
    return QStringLiteral("Evaluation/Classes/%1/%2")
        .arg(model, aged ? QStringLiteral("aged") : QStringLiteral("new"));
}

// Steps count from 0: step 0 with the name Voltage gives TestRoutines/Step0/Voltage. testRoutine()
// and setTestRoutine() both build their keys here, which keeps reading and writing in line.
QString stepKey(int step, const char* name)
{
    return QStringLiteral("TestRoutines/Step%1/%2").arg(step).arg(QLatin1String(name));
}

} // namespace

void GlobalConfiguration::removeGroup(const QString& group)
{
    // QSettings removes a key together with every key below it.
    removeKey(group);
}

// The table is built on the first call and lives until the program ends, so callers may hold on to
// the reference. The charges are widened from single precision: a plain double literal such as
// 1e-12 does not compare equal to the entry for 1 pC.
const GlobalConfiguration::SensitivityLevels& GlobalConfiguration::sensitivityLevels()
{
    static const SensitivityLevels table = [] {
        SensitivityLevels levels;
        levels.levels = {
            {double(1e-12f), QStringLiteral("1 pC")},   {double(2e-12f), QStringLiteral("2 pC")},
            {double(5e-12f), QStringLiteral("5 pC")},   {double(1e-11f), QStringLiteral("10 pC")},
            {double(2e-11f), QStringLiteral("20 pC")},  {double(5e-11f), QStringLiteral("50 pC")},
            {double(1e-10f), QStringLiteral("100 pC")}, {double(2e-10f), QStringLiteral("200 pC")},
            {double(5e-10f), QStringLiteral("500 pC")}, {double(1e-9f), QStringLiteral("1000 pC")},
        };
        // Must be written with the same single-precision literal as the 20 pC entry, so that an
        // exact comparison finds the default among the levels.
        levels.defaultLevel = double(2e-11f);
        return levels;
    }();
    return table;
}

// Also the list of charges that setInitialNominalCharge() accepts: an entry added here becomes
// storable, and one taken out is refused from then on.
QList<QPair<QString, double>> GlobalConfiguration::nominalChargeTexts()
{
    return {
        {QStringLiteral("100 pC"), double(1e-10f)}, {QStringLiteral("200 pC"), double(2e-10f)},
        {QStringLiteral("500 pC"), double(5e-10f)}, {QStringLiteral("1 nC"), double(1e-9f)},
        {QStringLiteral("2 nC"), double(2e-9f)},    {QStringLiteral("5 nC"), double(5e-9f)},
        {QStringLiteral("10 nC"), double(1e-8f)},   {QStringLiteral("20 nC"), double(2e-8f)},
        {QStringLiteral("50 nC"), double(5e-8f)},   {QStringLiteral("100 nC"), double(1e-7f)},
    };
}

// Without a stored value the result is 100 pC. A stored value is returned without being compared
// with nominalChargeTexts().
double GlobalConfiguration::initialNominalCharge() const
{
    return readValue(keyInitialNominalCharge, double(1e-10f)).toDouble();
}

// Stores only a charge out of nominalChargeTexts(). Any other charge is logged and the stored one
// is removed, so the setting goes back to its default of 100 pC and does not keep the former
// choice.
void GlobalConfiguration::setInitialNominalCharge(double charge)
{
    const QList<QPair<QString, double>> charges = nominalChargeTexts();
    for (const auto& entry : charges) {
        // The comparison is exact, so the charge has to come from the list or from a widened
        // single-precision literal: double(1e-10f) is accepted, the double 1e-10 is not.
        if (entry.second == charge) {
            setValue(keyInitialNominalCharge, charge);
            return;
        }
    }
    qWarning() << tag << "unsupported nominalCharge" << charge;
    removeKey(keyInitialNominalCharge);
}

// Only the value for 37 can be overridden by a setting; the others are fixed. The variants carry
// different types, bool for 51 and double for 39 for example, so a changed entry should keep its
// type. The list is not sorted by number.
QList<QPair<int, QVariant>> GlobalConfiguration::defaultSensitivityCheckParameters() const
{
    const double level =
        readValue(QStringLiteral("Defaults/SensitivityCheck/DefaultSensitivityLevel"),
                  sensitivityLevels().defaultLevel)
            .toDouble();
    return {
        {37, level}, {51, false},      {38, false},      {39, 100000.0}, {40, 25000000.0},
        {41, false}, {42, 10000000.0}, {43, 25000000.0}, {44, true},     {45, 5000000.0},
        {46, 1.0},   {47, 1.0},        {50, false},
    };
}

// Each factor falls back to its own default. With only Report/PdLevel/2 stored as 1.5, the result
// is 1.0, 1.5, 2.0.
QList<double> GlobalConfiguration::reportPdLevel() const
{
    static const QList<double> defaults{1.0, 1.7, 2.0};
    QList<double> levels;
    // The keys count from 1 and the list from 0, hence i + 1.
    for (int i = 0; i < defaults.size(); ++i)
        levels
            << readValue(QStringLiteral("Report/PdLevel/%1").arg(i + 1), defaults.at(i)).toDouble();
    return levels;
}

// The factor written here comes back as the first element of reportPdLevel(), at index 0.
void GlobalConfiguration::setReportPdLevel1(double factor)
{
    setValue(QStringLiteral("Report/PdLevel/1"), factor);
}

void GlobalConfiguration::setReportPdLevel2(double factor)
{
    setValue(QStringLiteral("Report/PdLevel/2"), factor);
}

void GlobalConfiguration::setReportPdLevel3(double factor)
{
    setValue(QStringLiteral("Report/PdLevel/3"), factor);
}

// Reading can write: when no usable list is stored, the defaults are returned and saved as well,
// which is why the method is not const. Storing an empty list therefore brings the defaults back
// at the next read.
QList<QPointF> GlobalConfiguration::evaluationClasses(const QString& model, bool aged)
{
    const QVariant stored = readValue(classesKey(model, aged));
    QList<QPointF> points;
    // A stored value of another type is treated as if nothing were stored.
    if (stored.userType() == QMetaType::QVariantList) {
        const QVariantList elements = stored.toList();
        for (const QVariant& element : elements) {
            // An element that cannot become a point is kept as (0, 0) and not skipped, so it still
            // counts when the list is tested for being empty.
            const QPointF point = element.canConvert<QPointF>() ? element.toPointF() : QPointF();
            // Ascending x; among equal x the later element comes first.
            auto position = points.begin();
            // The strict comparison stops before the first point with an equal x. Stored x values
            // 1, 0, 1 give 0, 1, 1, where the last stored element stands in the middle.
            while (position != points.end() && position->x() < point.x())
                ++position;
            points.insert(position, point);
        }
    }
    if (points.isEmpty()) {
        points = defaultClasses(model, aged);
        setEvaluationClasses(model, points, aged);
    }
    return points;
}

// The group is the path in front of the key, without a closing slash. An empty key gives an
// invalid variant without a lookup.
QVariant GlobalConfiguration::evaluationClassValue(const QString& group, const QString& key) const
{
    if (key.isEmpty())
        return QVariant();
    return readValue(group + QLatin1Char('/') + key);
}

void GlobalConfiguration::setEvaluationClassValue(const QString& group, const QString& key,
                                                  const QVariant& value)
{
    setValue(group + QLatin1Char('/') + key, value);
}

// QUuid::toString() writes braces and lower-case digits, and this text becomes part of the
// settings key.
QList<QPointF> GlobalConfiguration::evaluationClasses(const QUuid& model, bool aged)
{
    return evaluationClasses(model.toString(), aged);
}

// Points whose x is not below the current number of steps are dropped without notice: with 3
// steps, x values 0, 1 and 2 are stored and 3 is not. The order is kept as given, since
// evaluationClasses() sorts when it reads.
void GlobalConfiguration::setEvaluationClasses(const QString& model, const QList<QPointF>& points,
                                               bool aged)
{
    const int steps = evaluationSteps();
    QVariantList stored;
    for (const QPointF& point : points) {
        if (point.x() < steps)
            stored << point;
    }
    setValue(classesKey(model, aged), stored);
}

void GlobalConfiguration::setEvaluationClasses(const QUuid& model, const QList<QPointF>& points,
                                               bool aged)
{
    setEvaluationClasses(model.toString(), points, aged);
}

// Gives the built-in points without reading or writing any setting, unlike evaluationClasses().
QList<QPointF> GlobalConfiguration::defaultEvaluationClasses(const QString& model, bool aged)
{
    return defaultClasses(model, aged);
}

// Drops the stored classes of all models, aged and new; evaluationClasses() saves the defaults
// again when a model is next read. The step count is fetched before the removal and written
// afterwards, so the count in force outlasts the reset.
void GlobalConfiguration::resetEvaluationClasses()
{
    const int steps = evaluationSteps();
    removeGroup(QStringLiteral("Evaluation/Classes"));
    setValue(keyEvaluationSteps, steps);
}

// No step count is stored: reading starts at step 0 and ends at the first voltage that is missing
// or 0. With voltages 1000, 0 and 2000 the routine has one step.
TestRoutine GlobalConfiguration::testRoutine() const
{
    TestRoutine routine;
    routine.setName(readValue(QStringLiteral("TestRoutines/Name"), QString()).toString());
    QVector<TestRoutineStep> steps;
    for (int step = 0;; ++step) {
        const double voltage = readValue(stepKey(step, "Voltage"), 0.0).toDouble();
        if (voltage == 0.0)
            break;
        steps.append(TestRoutineStep(voltage, readValue(stepKey(step, "DAC"), 0).toInt(),
                                     readValue(stepKey(step, "VLF"), 0).toInt(),
                                     readValue(stepKey(step, "SLOPE"), 0).toInt()));
    }
    routine.setSteps(steps);
    return routine;
}

// Clears the whole group first, because steps left from a longer routine would be read by
// testRoutine() as a continuation of a shorter one.
void GlobalConfiguration::setTestRoutine(const TestRoutine& routine)
{
    // Has to be read before the group is removed, since the Enabled key lies inside that group.
    const bool enabled = isTestRoutinesEnabled();
    const WriteBatch batch(this);
    removeGroup(QStringLiteral("TestRoutines"));
    setValue(QStringLiteral("TestRoutines/Enabled"), enabled);
    setValue(QStringLiteral("TestRoutines/Name"), routine.name());
    const QVector<TestRoutineStep> steps = routine.steps();
    for (int step = 0; step < steps.size(); ++step) {
        const TestRoutineStep& values = steps.at(step);
        // The indexes 0 to 3 follow the argument order in which testRoutine() constructs a step:
        // voltage, DAC, VLF, SLOPE.
        setValue(stepKey(step, "Voltage"), values.value(0));
        setValue(stepKey(step, "DAC"), values.value(1));
        setValue(stepKey(step, "VLF"), values.value(2));
        setValue(stepKey(step, "SLOPE"), values.value(3));
    }
}

float GlobalConfiguration::minimumChargeLevel()
{
    return 1e-12f;
}

float GlobalConfiguration::maximumChargeLevel()
{
    // The single-precision number just below 1e-7f, so a charge of exactly 1e-7f already lies
    // above the maximum.
    return 9.9999994e-8f;
}

// Repeats the literal of minimumChargeLevel(), whereas the maximum is taken from
// maximumChargeLevel(); a new minimum must be entered in both places to keep them equal.
double GlobalConfiguration::prpdChargeMinimum()
{
    return double(1e-12f);
}

// The PRPD histogram and the plot's charge axis end at the same charge.
double GlobalConfiguration::prpdChargeMaximum()
{
    return double(maximumChargeLevel());
}

// 100 bins per decade; a count that single precision puts just below a whole number is cut, not
// rounded up.
int GlobalConfiguration::prpdChargeBinCount()
{
    // The casts to float select the single-precision logarithm. The exponents are about -7 and
    // -12, five decades apart, so the product is 500 or a value right next to it.
    const float bins =
        100.0f * (std::log10(float(prpdChargeMaximum())) - std::log10(float(prpdChargeMinimum())));
    return int(bins);
}

double GlobalConfiguration::deviationRangeLimit()
{
    return 5.0;
}

double GlobalConfiguration::voltageFilterTolerance()
{
    return 0.05;
}

double GlobalConfiguration::iecLevelTolerance()
{
    return 0.1;
}

QUuid GlobalConfiguration::defaultExchangeFormatUuid()
{
    // QUuid accepts the text without braces; a malformed text would give a null id and no error.
    return QUuid(QStringLiteral("84628b58-794d-4499-b459-2175acdb274c"));
}

// Both texts go through tr(), so they depend on the translation installed at the time of the call
// and are not fit for comparing. The remaining fields keep what HvSourceInfo starts with.
HvSourceInfo GlobalConfiguration::unknownHvSourceInfo()
{
    HvSourceInfo info;
    info.softwareVersion = tr("<v4.3");
    info.name = tr("Unknown HV source");
    return info;
}
