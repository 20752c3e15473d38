/*
 * Reads and writes single parameters by their address. Typed readers go through read, which looks
 * the parameter up and converts its value; writers for jobs go through write, which changes the
 * parameter in Data and returns its key as a change set. Writers for screens go through
 * setParameterValue, which collects the matches of one container and asks the container to set
 * each. The named functions mostly just fix semantic and address, so a channel parameter uses the
 * key with phase -1, a device parameter uses channel -1, and a container parameter a null device
 * with both -1.
 */
#include "data/parameters/parameterhelper.h"

#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/parameters/parametersemantic.h"
#include "data/parameters/pdlocatorparams.h"
#include "devices/operationmode.h"
#include "reports/reporttemplate.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// Gives a pointer into data, or null. It stays owned by the data and must not outlive it.
const Parameter* find(const Data& data, int semantic, const QUuid& device, int channelId,
                      int phaseId)
{
    // A typed null says that no list of matches is wanted and that const parameters are; a bare
    // nullptr would not tell which list type is meant.
    QList<const Parameter*>* noList = nullptr;
    return data.findParameterBySemantic(device, semantic, channelId, phaseId, noList);
}

// The stored value converted to T; the type's default when it does not convert, the caller's
// result only when the parameter is missing.
template <typename T>
T read(const Data& data, int semantic, const QUuid& device, int channelId, int phaseId, bool* ok,
       const T& missing)
{
    // Set before the lookup so that the early return for a missing parameter already reports
    // false.
    if (ok)
        *ok = false;
    const Parameter* parameter = find(data, semantic, device, channelId, phaseId);
    if (!parameter)
        return missing;
    const QVariant value = parameter->value();
    // Tells whether a value is there, not whether it converts: the text abc read as double gives
    // 0.0 with ok true. An empty stored value gives T() with ok false, and not the caller's
    // fallback.
    if (ok)
        *ok = value.isValid();
    // The exact type is taken as it is, so types without any conversion, such as PdLocatorParams,
    // need no convert step.
    if (value.userType() == qMetaTypeId<T>())
        return value.value<T>();
    // convert changes the variant it is called on, so it works on a copy. A stored text 12.5 read
    // as double becomes 12.5 here.
    QVariant converted = value;
    if (converted.convert(qMetaTypeId<T>()))
        return converted.value<T>();
    return T();
}

// The fallback for a missing number is fixed at 0.0, the same as the result for one that does not
// convert, so no caller can tell these two by the value alone.
double readDouble(const Data& data, int semantic, const QUuid& device, int channelId, int phaseId,
                  bool* ok)
{
    return read<double>(data, semantic, device, channelId, phaseId, ok, 0.0);
}

// Flags exist only for the container as a whole, so the address is fixed to a null device without
// channel and phase.
bool readBool(const Data& data, int semantic, bool* ok)
{
    return read<bool>(data, semantic, QUuid(), -1, -1, ok, false);
}

// The counterpart of readBool for numbers of the whole container.
double readContainerDouble(const Data& data, int semantic, bool* ok)
{
    return readDouble(data, semantic, QUuid(), -1, -1, ok);
}

// Changes an existing parameter and never creates one. The caller learns of a missing one from ok
// and from the empty change set.
ChannelChangeSet write(const Data& data, int semantic, const QUuid& device, int channelId,
                       int phaseId, const QVariant& value, bool* ok)
{
    if (ok)
        *ok = false;
    // The non-const list type selects the lookup that gives a parameter that can be changed,
    // although data itself is const here.
    QList<Parameter*>* noList = nullptr;
    Parameter* parameter =
        data.findParameterBySemantic(device, semantic, channelId, phaseId, noList);
    // Absence is an ordinary case, since not every measurement has every parameter, so it is only
    // logged for debugging.
    if (!parameter) {
        qDebug() << "Device" << device << "Semantic" << semantic << "Phase" << phaseId;
        return ChannelChangeSet();
    }
    parameter->setValue(value);
    if (ok)
        *ok = true;
    ChannelChangeSet changes;
    // The set carries the key and not the value; whoever handles it reads the new value from the
    // data.
    changes.addParameter(parameter->key());
    return changes;
}

// The test voltage of one phase from the first device parameter of semantic 5.
bool phaseTestVoltage(const Data& data, int phase, double* result)
{
    // Asks across devices, because the caller knows only the phase. With several devices on a
    // phase the first entry of the list counts.
    const QList<const Parameter*> parameters =
        data.findParameters(Parameter::DeviceScope, ParameterSemanticTestVoltageSet, phase);
    // Leaves result untouched, so callers initialise it themselves. A stored value that is no
    // number still counts as found and gives 0.0.
    if (parameters.isEmpty())
        return false;
    *result = parameters.first()->value().toDouble();
    return true;
}

} // namespace

// The public overloads differ by the type of their default and pass it on as the result for a
// missing parameter.
QString ParameterHelper::value(const Data& data, int semantic, const ManagedDeviceUuid& device,
                               int channelId, int phaseId, bool* ok, QString defaultValue)
{
    return read<QString>(data, semantic, device, channelId, phaseId, ok, defaultValue);
}

QVector<double> ParameterHelper::value(const Data& data, int semantic,
                                       const ManagedDeviceUuid& device, int channelId, int phaseId,
                                       bool* ok, QVector<double> defaultValue)
{
    return read<QVector<double>>(data, semantic, device, channelId, phaseId, ok, defaultValue);
}

// Relies on PdLocatorParams being known to the meta-type system, as does the setValue overload
// that stores it.
PdLocatorParams ParameterHelper::value(const Data& data, int semantic,
                                       const ManagedDeviceUuid& device, int channelId, int phaseId,
                                       bool* ok, const PdLocatorParams& defaultValue)
{
    return read<PdLocatorParams>(data, semantic, device, channelId, phaseId, ok, defaultValue);
}

// Device and phase form the address and the channel stays -1; setActualCharge uses the same
// address, so both reach the same parameter.
double ParameterHelper::actualCharge(const Data& data, const ManagedDeviceUuid& device, int phaseId,
                                     bool* ok)
{
    return readDouble(data, ParameterSemanticActualCharge, device, -1, phaseId, ok);
}

// The key supplies device and channel, and the phase is -1 even when the channel belongs to one.
// setAmplitude mirrors this address.
double ParameterHelper::amplitude(const Data& data, const ChannelKey& key, bool* ok)
{
    return readDouble(data, ParameterSemanticAmplitude, key.deviceUuid, key.id, -1, ok);
}

double ParameterHelper::channelQuantity23(const Data& data, const ChannelKey& key, bool* ok)
{
    return readDouble(data, ParameterSemanticChannelQuantity23, key.deviceUuid, key.id, -1, ok);
}

// A null device marks the parameter as not belonging to any instrument, while the phase still
// separates the cores of a cable.
double ParameterHelper::additionalLength(const Data& data, int phaseId, bool* ok)
{
    return readDouble(data, ParameterSemanticAdditionalLength, QUuid(), -1, phaseId, ok);
}

double ParameterHelper::cableLength(const Data& data, int phaseId, bool* ok)
{
    return readDouble(data, ParameterSemanticCableLength, QUuid(), -1, phaseId, ok);
}

double ParameterHelper::cableVelocity(const Data& data, int phaseId, bool* ok)
{
    return readDouble(data, ParameterSemanticCableVelocity, QUuid(), -1, phaseId, ok);
}

double ParameterHelper::calibrationFactor(const Data& data, const ChannelKey& key, bool* ok)
{
    return readDouble(data, ParameterSemanticCalibrationFactor, key.deviceUuid, key.id, -1, ok);
}

// Container text: the empty QString both selects the text overload and serves as the fallback.
QString ParameterHelper::channelPlotAdditionalTitle(const Data& data, bool* ok)
{
    return value(data, ParameterSemanticChannelPlotAdditionalTitle, ManagedDeviceUuid(), -1, -1, ok,
                 QString());
}

QString ParameterHelper::channelPlotDescription(const Data& data, bool* ok)
{
    return value(data, ParameterSemanticChannelPlotDescription, ManagedDeviceUuid(), -1, -1, ok,
                 QString());
}

double ParameterHelper::detectLevel(const Data& data, bool* ok)
{
    return readContainerDouble(data, ParameterSemanticDetectLevel, ok);
}

QString ParameterHelper::deviceName(const Data& data, const ManagedDeviceUuid& device, bool* ok)
{
    return value(data, ParameterSemanticDeviceName, device, -1, -1, ok, QString());
}

// Calls read directly, since the public value overloads cover only text, number lists and locator
// settings.
DevicePluginUuid ParameterHelper::devicePluginUuid(const Data& data,
                                                   const ManagedDeviceUuid& device, bool* ok)
{
    return read<DevicePluginUuid>(data, ParameterSemanticDevicePluginUuid, device, -1, -1, ok,
                                  DevicePluginUuid());
}

QString ParameterHelper::serialNumber(const Data& data, const ManagedDeviceUuid& device, bool* ok)
{
    return value(data, ParameterSemanticSerialNumber, device, -1, -1, ok, QString());
}

double ParameterHelper::pdFilterHighFrequency(const Data& data, bool* ok)
{
    return readContainerDouble(data, ParameterSemanticPdFilterHighFrequency, ok);
}

double ParameterHelper::pdFilterLowFrequency(const Data& data, bool* ok)
{
    return readContainerDouble(data, ParameterSemanticPdFilterLowFrequency, ok);
}

double ParameterHelper::frequency(const Data& data, const ChannelKey& key, bool* ok)
{
    return readDouble(data, ParameterSemanticFrequency, key.deviceUuid, key.id, -1, ok);
}

QVector<double> ParameterHelper::iecFactorList(const Data& data, bool* ok)
{
    // These factors apply only when the parameter is missing. One that is present with an empty or
    // unusable value gives an empty vector instead.
    return value(data, ParameterSemanticIecFactorList, ManagedDeviceUuid(), -1, -1, ok,
                 QVector<double>{1.0, 1.7, 2.0});
}

bool ParameterHelper::leakCurrentFlag(const Data& data, bool* ok)
{
    return readBool(data, ParameterSemanticLeakCurrentFlag, ok);
}

double ParameterHelper::nominalCharge(const Data& data, const ManagedDeviceUuid& device,
                                      int phaseId, bool* ok)
{
    return readDouble(data, ParameterSemanticNominalCharge, device, -1, phaseId, ok);
}

// Does by hand what read does, because the value can be stored in two forms and the fallback
// differs from the default of the type.
int ParameterHelper::operationMode(const Data& data, bool* ok)
{
    if (ok)
        *ok = false;
    const Parameter* parameter = find(data, ParameterSemanticOperatingMode, QUuid(), -1, -1);
    // -1 lets the caller tell a missing mode from mode 0 even without passing ok.
    if (!parameter)
        return -1;
    const QVariant value = parameter->value();
    if (ok)
        *ok = value.isValid();
    // setOperationMode stores the enumeration itself, which is unpacked here; any other stored
    // form goes through toInt below, which gives 0 when it cannot convert.
    if (value.userType() == qMetaTypeId<OperationMode>())
        return int(value.value<OperationMode>());
    return value.toInt();
}

double ParameterHelper::pdExtinctionVoltageTime(const Data& data, const ManagedDeviceUuid& device,
                                                int phaseId, bool* ok)
{
    return readDouble(data, ParameterSemanticPdExtinctionVoltageTime, device, -1, phaseId, ok);
}

PdLocatorParams ParameterHelper::pdLocatorParams(const Data& data, const ChannelKey& key, bool* ok)
{
    // Settings are stored per channel, so two channels of one device can hold different ones.
    return value(data, ParameterSemanticPdLocatorParams, key.deviceUuid, key.id, -1, ok,
                 PdLocatorParams());
}

QString ParameterHelper::reportText(const Data& data, bool* ok)
{
    return value(data, ParameterSemanticReportText, ManagedDeviceUuid(), -1, -1, ok, QString());
}

// The filter and transform settings from here on are container parameters: one set applies to all
// devices and channels of the container.
bool ParameterHelper::bandPass0Enabled(const Data& data, bool* ok)
{
    return readBool(data, ParameterSemanticBandPass0Enabled, ok);
}

double ParameterHelper::bandPass0LowFrequency(const Data& data, bool* ok)
{
    return readContainerDouble(data, ParameterSemanticBandPass0LowFrequency, ok);
}

double ParameterHelper::bandPass0HighFrequency(const Data& data, bool* ok)
{
    return readContainerDouble(data, ParameterSemanticBandPass0HighFrequency, ok);
}

bool ParameterHelper::bandPass1Enabled(const Data& data, bool* ok)
{
    return readBool(data, ParameterSemanticBandPass1Enabled, ok);
}

double ParameterHelper::bandPass1LowFrequency(const Data& data, bool* ok)
{
    return readContainerDouble(data, ParameterSemanticBandPass1LowFrequency, ok);
}

double ParameterHelper::bandPass1HighFrequency(const Data& data, bool* ok)
{
    return readContainerDouble(data, ParameterSemanticBandPass1HighFrequency, ok);
}

bool ParameterHelper::fftEnabled(const Data& data, bool* ok)
{
    return readBool(data, ParameterSemanticFftEnabled, ok);
}

// Returns the bare number with no range check, so an unset parameter arrives as 0.0 and has to be
// caught through ok before it is used, for instance as a divisor.
double ParameterHelper::fftParameterA(const Data& data, bool* ok)
{
    return readContainerDouble(data, ParameterSemanticFftParameterA, ok);
}

double ParameterHelper::fftParameterB(const Data& data, bool* ok)
{
    return readContainerDouble(data, ParameterSemanticFftParameterB, ok);
}

double ParameterHelper::fftParameterC(const Data& data, bool* ok)
{
    return readContainerDouble(data, ParameterSemanticFftParameterC, ok);
}

bool ParameterHelper::reprocessPdEvents(const Data& data, bool* ok)
{
    return readBool(data, ParameterSemanticReprocessPdEvents, ok);
}

bool ParameterHelper::sensitivityCheckLocation(const Data& data, bool* ok)
{
    return readBool(data, ParameterSemanticSensitivityCheckLocation, ok);
}

// The three device quantities share the address of the charges and differ only in the semantic.
double ParameterHelper::deviceQuantity20(const Data& data, const ManagedDeviceUuid& device,
                                         int phaseId, bool* ok)
{
    return readDouble(data, ParameterSemanticDeviceQuantity20, device, -1, phaseId, ok);
}

double ParameterHelper::deviceQuantity21(const Data& data, const ManagedDeviceUuid& device,
                                         int phaseId, bool* ok)
{
    return readDouble(data, ParameterSemanticDeviceQuantity21, device, -1, phaseId, ok);
}

double ParameterHelper::deviceQuantity22(const Data& data, const ManagedDeviceUuid& device,
                                         int phaseId, bool* ok)
{
    return readDouble(data, ParameterSemanticDeviceQuantity22, device, -1, phaseId, ok);
}

bool ParameterHelper::vwdFlag(const Data& data, bool* ok)
{
    return readBool(data, ParameterSemanticVwdFlag, ok);
}

// Hands out the parameter itself instead of its value, so the caller can also reach its key and
// descriptor. It stays owned by the data; do not delete it or keep it beyond the data's lifetime.
Parameter* ParameterHelper::cableOperatingVoltageParameter(const Data& data, bool* found)
{
    QList<Parameter*>* noList = nullptr;
    Parameter* parameter = data.findParameterBySemantic(
        QUuid(), ParameterSemanticCableOperatingVoltage, -1, -1, noList);
    if (found)
        *found = parameter != nullptr;
    return parameter;
}

ReportTemplate* ParameterHelper::reportTemplate(const Data& data, bool* ok)
{
    // ok is settled here and tells only whether a text is stored, not whether it parses.
    const QString text =
        value(data, ParameterSemanticReportTemplate, ManagedDeviceUuid(), -1, -1, ok, QString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Empty text is not valid JSON, so a missing parameter logs this warning as well. The function
    // goes on in either case.
    if (error.error != QJsonParseError::NoError)
        qWarning() << "[ParameterHelper]:" << error.errorString() << 1524;
    // After a parse error document.object() is an empty object, so the caller still receives a
    // template and has to delete it.
    return new ReportTemplate(document.object());
}

double ParameterHelper::testVoltage(const Data& data, int phase, bool* ok)
{
    if (ok)
        *ok = false;
    // A marker in place of a phase number, compared here and never passed on to the lookup.
    constexpr int AllPhases = 1000;
    if (phase != AllPhases) {
        double result = 0.0;
        if (!phaseTestVoltage(data, phase, &result))
            return 0.0;
        // A single phase counts as found even at 0 V.
        if (ok)
            *ok = true;
        return result;
    }
    double best = 0.0;
    const QSet<int> phases = data.phaseIds();
    for (const int id : phases) {
        double result = 0.0;
        // The marker can itself be among the stored phase ids and is no phase to compare; phases
        // without a test voltage are passed over too.
        if (id == AllPhases || !phaseTestVoltage(data, id, &result))
            continue;
        // Compares magnitudes but keeps the sign: from 10000 and -12000 the result is -12000. With
        // equal magnitudes the first one met wins, and the order of a QSet is not defined, so the
        // sign is then open.
        if (std::fabs(result) > std::fabs(best)) {
            best = result;
            if (ok)
                *ok = true;
        }
    }
    return best;
}

// The number turns into a QVariant on the way into write, so the parameter holds a double
// afterwards, whatever type it held before.
ChannelChangeSet ParameterHelper::setValue(const Data& data, int semantic,
                                           const ManagedDeviceUuid& device, int channelId,
                                           int phaseId, double value, bool* ok)
{
    return write(data, semantic, device, channelId, phaseId, value, ok);
}

ChannelChangeSet ParameterHelper::setValue(const Data& data, int semantic,
                                           const ManagedDeviceUuid& device, int channelId,
                                           int phaseId, bool value, bool* ok)
{
    return write(data, semantic, device, channelId, phaseId, value, ok);
}

ChannelChangeSet ParameterHelper::setValue(const Data& data, int semantic,
                                           const ManagedDeviceUuid& device, int channelId,
                                           int phaseId, const PdLocatorParams& value, bool* ok)
{
    // QVariant has no constructor for own types, so the settings need fromValue, while double and
    // bool convert by themselves.
    return write(data, semantic, device, channelId, phaseId, QVariant::fromValue(value), ok);
}

// Together with the writers down to setZeroCrossingTime this uses the same semantic and address as
// its reader, where one exists. Change an address in both places, or values are written where
// nobody reads them.
ChannelChangeSet ParameterHelper::setActualCharge(const Data& data, const ManagedDeviceUuid& device,
                                                  int phaseId, double value, bool* ok)
{
    return setValue(data, ParameterSemanticActualCharge, device, -1, phaseId, value, ok);
}

ChannelChangeSet ParameterHelper::setAmplitude(const Data& data, const ChannelKey& key,
                                               double value, bool* ok)
{
    return setValue(data, ParameterSemanticAmplitude, key.deviceUuid, key.id, -1, value, ok);
}

ChannelChangeSet ParameterHelper::setCapacitance(const Data& data, const ChannelKey& key,
                                                 double value, bool* ok)
{
    return setValue(data, ParameterSemanticCapacitance, key.deviceUuid, key.id, -1, value, ok);
}

// Writes one phase only; a cable with three phases of equal length takes three calls, and their
// change sets have to be merged by the caller.
ChannelChangeSet ParameterHelper::setCableLength(const Data& data, int phaseId, double value,
                                                 bool* ok)
{
    return setValue(data, ParameterSemanticCableLength, ManagedDeviceUuid(), -1, phaseId, value,
                    ok);
}

ChannelChangeSet ParameterHelper::setCableVelocity(const Data& data, int phaseId, double value,
                                                   bool* ok)
{
    return setValue(data, ParameterSemanticCableVelocity, ManagedDeviceUuid(), -1, phaseId, value,
                    ok);
}

ChannelChangeSet ParameterHelper::setCalibrationFactor(const Data& data, const ChannelKey& key,
                                                       double value, bool* ok)
{
    return setValue(data, ParameterSemanticCalibrationFactor, key.deviceUuid, key.id, -1, value,
                    ok);
}

ChannelChangeSet ParameterHelper::setDielectricLoss(const Data& data, const ChannelKey& key,
                                                    double value, bool* ok)
{
    return setValue(data, ParameterSemanticDielectricLoss, key.deviceUuid, key.id, -1, value, ok);
}

// The bool argument leads to the bool overload, so the flag is stored as a bool.
ChannelChangeSet ParameterHelper::setOverflow(const Data& data, const ChannelKey& key, bool value,
                                              bool* ok)
{
    return setValue(data, ParameterSemanticOverflow, key.deviceUuid, key.id, -1, value, ok);
}

ChannelChangeSet ParameterHelper::setPdExtinctionVoltage(const Data& data,
                                                         const ManagedDeviceUuid& device,
                                                         int phaseId, double value, bool* ok)
{
    return setValue(data, ParameterSemanticPdExtinctionVoltage, device, -1, phaseId, value, ok);
}

ChannelChangeSet ParameterHelper::setPdExtinctionVoltageTime(const Data& data,
                                                             const ManagedDeviceUuid& device,
                                                             int phaseId, double value, bool* ok)
{
    return setValue(data, ParameterSemanticPdExtinctionVoltageTime, device, -1, phaseId, value, ok);
}

ChannelChangeSet ParameterHelper::setPdLocatorParams(const Data& data, const ChannelKey& key,
                                                     const PdLocatorParams& value, bool* ok)
{
    return setValue(data, ParameterSemanticPdLocatorParams, key.deviceUuid, key.id, -1, value, ok);
}

ChannelChangeSet ParameterHelper::setZeroCrossingTime(const Data& data,
                                                      const ManagedDeviceUuid& device, int phaseId,
                                                      double value, bool* ok)
{
    return setValue(data, ParameterSemanticZeroCrossingTime, device, -1, phaseId, value, ok);
}

void ParameterHelper::setParameterValue(DataContainer* container, int semantic,
                                        const ManagedDeviceUuid& device, int channelId, int phaseId,
                                        const QVariant& value)
{
    // A screen without an open container may call this freely; the value is then dropped without a
    // message.
    if (!container)
        return;
    // The shared pointer keeps the data alive until the loop is done, since the matches collected
    // below point into it.
    const QSharedPointer<Data> data = container->data();
    if (!data)
        return;
    const DataContainerUuid uuid = container->dataContainerUuid();
    QList<const Parameter*> matches;
    // The cast asks for the const lookup, which fits the list of const parameters. The uuid
    // restricts the matches to this container, and the return value is not needed because the list
    // receives them.
    static_cast<const Data&>(*data).findParameterBySemantic(device, semantic, channelId, phaseId,
                                                            &matches, &uuid);
    // qAsConst keeps the loop from detaching the shared list. With no match the loop does not run
    // and nothing is queued.
    for (const Parameter* parameter : qAsConst(matches))
        container->setParameterValue(parameter->key(), value);
}

// The explicit QVariant hands the text on as a string, so a text of digits stays text.
void ParameterHelper::setStringParameterValue(DataContainer* container, int semantic,
                                              const ManagedDeviceUuid& device, int channelId,
                                              int phaseId, const QString& value)
{
    setParameterValue(container, semantic, device, channelId, phaseId, QVariant(value));
}

// Plot parameters belong to the whole container, so no device, channel or phase is given here or
// in the two setters below.
void ParameterHelper::setChannelPlotTitle(DataContainer* container, const QString& value)
{
    setParameterValue(container, ParameterSemanticChannelPlotTitle, ManagedDeviceUuid(), -1, -1,
                      value);
}

void ParameterHelper::setChannelPlotAdditionalTitle(DataContainer* container, const QString& value)
{
    setParameterValue(container, ParameterSemanticChannelPlotAdditionalTitle, ManagedDeviceUuid(),
                      -1, -1, value);
}

void ParameterHelper::setChannelPlotUserData(DataContainer* container, const QVariant& value)
{
    setParameterValue(container, ParameterSemanticChannelPlotUserData, ManagedDeviceUuid(), -1, -1,
                      value);
}

void ParameterHelper::setDetectLevel(DataContainer* container, double value)
{
    setParameterValue(container, ParameterSemanticDetectLevel, ManagedDeviceUuid(), -1, -1, value);
}

void ParameterHelper::setHvSourceType(DataContainer* container, int value)
{
    setParameterValue(container, ParameterSemanticHvSourceType, ManagedDeviceUuid(), -1, -1, value);
}

void ParameterHelper::setOperationMode(DataContainer* container, int value)
{
    // Stored as OperationMode and not as int, which is the form operationMode checks for first.
    // The number is cast without a range check.
    setParameterValue(container, ParameterSemanticOperatingMode, ManagedDeviceUuid(), -1, -1,
                      QVariant::fromValue(OperationMode(value)));
}

void ParameterHelper::setDeviceName(DataContainer* container, const ManagedDeviceUuid& device,
                                    const QString& value)
{
    // Takes the add path because a device can turn up before its name was registered, and
    // setParameterValue would then find no match and do nothing.
    addDeviceName(container, device, value);
}

void ParameterHelper::setDevicePluginUuid(DataContainer* container,
                                          const ManagedDeviceUuid& device,
                                          const DevicePluginUuid& value)
{
    addDevicePluginUuid(container, device, value);
}

void ParameterHelper::setSerialNumber(DataContainer* container, const ManagedDeviceUuid& device,
                                      const QString& value)
{
    addSerialNumber(container, device, value);
}

void ParameterHelper::setReportText(DataContainer* container, const QString& value)
{
    // Takes the set path, so a container without a report text parameter stays without one.
    setParameterValue(container, ParameterSemanticReportText, ManagedDeviceUuid(), -1, -1, value);
}
