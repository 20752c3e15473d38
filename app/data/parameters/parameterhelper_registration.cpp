/*
 * Registers measurement, device, filter and report parameters in a DataContainer. An add method
 * builds a ParameterInfo, either inline or through ModelHelper, and hands it with its value to
 * addOrSetParameter, mostly by way of a local helper that fixes the scope: channel, device and
 * phase, phase alone, or whole container. addOrSetParameter then searches by device, semantic,
 * channel and phase and either updates the parameter it finds or creates a new one. Calling the
 * same add method again therefore changes the value and leaves the rest of the registered
 * description as it was.
 */
#include "data/parameters/parameterhelper.h"

#include "core/globalconfiguration.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/parameters/model/parameterhelper.h"
#include "data/parameters/parameterdescriptor.h"
#include "data/parameters/parametersemantic.h"
#include "data/parameters/pdlocatorparams.h"
#include "devices/operationmode.h"
#include "reports/reporttemplate.h"

#include <QPointF>

using ModelHelper = Common::Base::Model::ParameterHelper;

namespace {

// Splits the channel key in two: the id goes into the info, the device uuid travels as a separate
// argument. The info is taken by value, so stamping the id does not touch the caller's copy. Both
// halves are part of the search in addOrSetParameter, so the same semantic can exist once per
// channel.
void addChannelParameter(DataContainer* container, ParameterInfo info, const ChannelKey& key,
                         const QVariant& value)
{
    info.channelId = key.id;
    ParameterHelper::addOrSetParameter(container, info, key.deviceUuid, value);
}

// Stamps the phase on a private copy of the info and leaves the channel id as the builder set it.
// Device and phase together separate the entries, so one device can hold a value for phase 1 and
// another for phase 2 under the same semantic.
void addDevicePhaseParameter(DataContainer* container, ParameterInfo info,
                             const ManagedDeviceUuid& device, int phaseId, double value)
{
    info.phaseId = phaseId;
    ParameterHelper::addOrSetParameter(container, info, device, value);
}

// For values that belong to a phase but to no device. The default-constructed uuid is used for
// both the search and the creation, so a later call with the same phase finds the earlier entry;
// passing a real device uuid in one of the calls would create a second one.
void addPhaseParameter(DataContainer* container, ParameterInfo info, int phaseId, double value)
{
    info.phaseId = phaseId;
    ParameterHelper::addOrSetParameter(container, info, ManagedDeviceUuid(), value);
}

// Sets neither channel, phase nor device, which leaves the semantic as the only thing that tells
// such parameters apart within a container. Nothing has to be stamped, so the info can stay a
// const reference.
void addContainerParameter(DataContainer* container, const ParameterInfo& info,
                           const QVariant& value)
{
    ParameterHelper::addOrSetParameter(container, info, ManagedDeviceUuid(), value);
}

// What the analysis measures starts without a value: a 0 there would read as measured (a test
// voltage of 0 V in a mode that has no test-voltage model). Readers take the empty value as "not
// measured": the helpers' ok flag is false, displays show the no-value text, reports skip it.
QVariant notMeasured()
{
    return QVariant();
}

// Stands in the unit position for flags and plain numbers that have no physical unit. The tr call
// is qualified with ParameterHelper because a free function has no translation context of its own.
QString hyphen()
{
    return ParameterHelper::tr("-");
}

// The second tr argument is the disambiguation for translators and part of the lookup key. Editing
// that text, even its spelling, detaches existing translations of "C" until the translation files
// are updated.
QString coulomb()
{
    return ParameterHelper::tr("C", "Unit for charge (Coloumb)");
}

QString second()
{
    return ParameterHelper::tr("s", "second");
}

} // namespace

// The single point through which the add methods here write. On a match the value alone is passed
// on, and the name, unit, decimals and flags in the info are ignored. Example: a second
// addAmplitude for the same channel with a different name keeps the first name, but does write the
// empty value again.
void ParameterHelper::addOrSetParameter(DataContainer* container, const ParameterInfo& info,
                                        const ManagedDeviceUuid& device, const QVariant& value)
{
    // A null container, or one without data, ends the call silently. Callers get no result, so
    // they cannot tell that nothing was registered.
    if (!container)
        return;
    // Holding the shared pointer in a local keeps the Data object alive during the search and the
    // write that follows.
    const QSharedPointer<Data> data = container->data();
    if (!data)
        return;
    // The search runs on the Data object rather than on the container, so this uuid ties it to the
    // given container. It is passed by address and therefore needs a named variable.
    const DataContainerUuid uuid = container->dataContainerUuid();
    QList<const Parameter*>* noList = nullptr;
    // The cast makes the search go through the const interface of Data. The parameter found is
    // read-only here, and a change has to be made through the container by its key.
    const Parameter* existing = static_cast<const Data&>(*data).findParameterBySemantic(
        device, info.semantic, info.channelId, info.phaseId, noList, &uuid);
    if (existing) {
        // Values change only on the worker, which owns the parameters.
        container->setParameterValue(existing->key(), value);
        return;
    }
    // The channel and phase ids must already be in the info at this point, because the next call
    // with the same scope searches by them.
    container->addParameter(info, device, nullptr, value);
}

// Edits the caller's info in place, and leaves it alone for semantics other than these two. Apply
// it before registering: addOrSetParameter does not carry a changed decimalPlaces over to a
// parameter that already exists.
void ParameterHelper::adjustDeviceParameterInfo(ParameterInfo& info)
{
    if (info.semantic == ParameterSemanticTestVoltageSet ||
        info.semantic == ParameterSemanticDeviceQuantity29)
        info.decimalPlaces = 1;
}

// One factor per channel, registered without a unit or a description.
void ParameterHelper::addCalibrationFactor(DataContainer* container, const ChannelKey& key,
                                           double value)
{
    addChannelParameter(
        container, makeParameterInfo(ParameterSemanticCalibrationFactor, tr("Calibration factor")),
        key, value);
}

// The long text is the translator's hint for the word "Overflow", not a description of the
// parameter; none is passed. The flag is stored per channel as a bool.
void ParameterHelper::addOverflow(DataContainer* container, const ChannelKey& key, bool value)
{
    addChannelParameter(
        container,
        makeParameterInfo(
            ParameterSemanticOverflow,
            tr("Overflow", "Warning message: measured charge exceeds the selected q range")),
        key, value);
}

// Takes no value because the analysis supplies it later. Calling this again for a channel that
// already has a frequency sets it back to empty, so a measured result would be lost.
void ParameterHelper::addFrequency(DataContainer* container, const ChannelKey& key)
{
    addChannelParameter(container, ModelHelper::frequencyInfo(), key, notMeasured());
}

// The caller chooses the name, which lets the same semantic appear as a voltage amplitude on one
// channel and as something else on another. Since the channel is part of the search, a channel
// holds one amplitude.
void ParameterHelper::addAmplitude(DataContainer* container, const ChannelKey& key,
                                   const QString& name, int decimals)
{
    // Starts from the shared amplitude info and then replaces its name and description; the other
    // fields stay as ModelHelper set them for the given decimals.
    ParameterInfo info = ModelHelper::amplitudeInfo(decimals);
    info.name = name;
    // The name is inserted as it is, so it should arrive already translated. "Voltage amplitude"
    // gives "Voltage amplitude of a channel".
    info.description = tr("%1 of a channel", "%1 can be e.g. Voltage amplitude").arg(name);
    addChannelParameter(container, info, key, notMeasured());
}

// Registers the channel's capacitance empty, in farads, for the analysis to fill.
void ParameterHelper::addCapacitance(DataContainer* container, const ChannelKey& key)
{
    ParameterInfo info = makeParameterInfo(ParameterSemanticCapacitance, tr("Capacitance"),
                                           tr("Capacitance of the Cable"),
                                           tr("F", "phy. unit of capacitance"), 1, 0);
    // Must be set before registration, since flags in the info have no effect on a parameter that
    // already exists.
    info.isReadOnly = true;
    addChannelParameter(container, info, key, notMeasured());
}

void ParameterHelper::addDielectricLoss(DataContainer* container, const ChannelKey& key)
{
    ParameterInfo info =
        makeParameterInfo(ParameterSemanticDielectricLoss, tr("Dielectric Loss"),
                          tr("Dielectric Loss of the Cable"), tr("%", "percentage"), 2, 5);
    info.isReadOnly = true;
    addChannelParameter(container, info, key, notMeasured());
}

// Wraps the whole parameter struct in one variant, so a later call replaces all of its fields
// together. Name and description are plain literals and stay untranslated.
void ParameterHelper::addPdLocatorParams(DataContainer* container, const ChannelKey& key,
                                         const PdLocatorParams& value)
{
    ParameterInfo info =
        makeParameterInfo(ParameterSemanticPdLocatorParams, QStringLiteral("PD-Locator params"),
                          QStringLiteral("Parameters of PD-Locator Kernel"));
    // Like the read-only flag above, this counts at creation and not on a later update of the
    // value.
    info.isTransient = true;
    addChannelParameter(container, info, key, QVariant::fromValue(value));
}

// The registered unit is C, so a calibration charge of 100 pC corresponds to the value 1e-10.
void ParameterHelper::addNominalCharge(DataContainer* container, const ManagedDeviceUuid& device,
                                       int phaseId, double value)
{
    addDevicePhaseParameter(container,
                            makeParameterInfo(ParameterSemanticNominalCharge, tr("Nominal Charge"),
                                              tr("Nominal charge for calibration"), coulomb()),
                            device, phaseId, value);
}

// Uses its own semantic, so the actual charge sits beside the nominal one for the same device and
// phase instead of overwriting it.
void ParameterHelper::addActualCharge(DataContainer* container, const ManagedDeviceUuid& device,
                                      int phaseId, double value)
{
    addDevicePhaseParameter(container,
                            makeParameterInfo(ParameterSemanticActualCharge, tr("Actual Charge"),
                                              tr("Actual charge for calibration"), coulomb()),
                            device, phaseId, value);
}

void ParameterHelper::addPdExtinctionVoltage(DataContainer* container,
                                             const ManagedDeviceUuid& device, int phaseId,
                                             double value)
{
    addDevicePhaseParameter(container, ModelHelper::pdExtinctionVoltageInfo(), device, phaseId,
                            value);
}

// The time is a parameter of its own. Nothing but device and phase relates it to the value from
// addPdExtinctionVoltage, so both calls need the same pair, and updating one leaves the other
// unchanged.
void ParameterHelper::addPdExtinctionVoltageTime(DataContainer* container,
                                                 const ManagedDeviceUuid& device, int phaseId,
                                                 double value)
{
    addDevicePhaseParameter(container,
                            makeParameterInfo(ParameterSemanticPdExtinctionVoltageTime,
                                              tr("PD Extiction Voltage Time"),
                                              tr("Time of PD Extinction Voltage"), second()),
                            device, phaseId, value);
}

// The empty QString holds the description's place so that "s" lands in the unit position. The
// texts are literals and are not translated.
void ParameterHelper::addZeroCrossingTime(DataContainer* container, const ManagedDeviceUuid& device,
                                          int phaseId, double value)
{
    addDevicePhaseParameter(container,
                            makeParameterInfo(ParameterSemanticZeroCrossingTime,
                                              QStringLiteral("Zero crossing time"), QString(),
                                              QStringLiteral("s")),
                            device, phaseId, value);
}

// The unit text is read at the time of the call and, as part of the info, has no effect once the
// parameter exists. With a text in feet, a 10 m connection cable is still passed as 10, not as
// 32.8.
void ParameterHelper::addAdditionalLength(DataContainer* container, int phaseId, double value)
{
    // The unit text follows the unit system; the value stays in metres.
    addPhaseParameter(container,
                      makeParameterInfo(ParameterSemanticAdditionalLength, tr("Additional Length"),
                                        tr("Length of the connection cable"),
                                        GlobalConfiguration::instance()->lengthUnitText(), 1, 3),
                      phaseId, value);
}

// Stored per phase and without a device, so the phases of one container can have different cable
// lengths.
void ParameterHelper::addCableLength(DataContainer* container, int phaseId, double value)
{
    addPhaseParameter(container, ModelHelper::cableLengthInfo(), phaseId, value);
}

void ParameterHelper::addCableVelocity(DataContainer* container, int phaseId, double value)
{
    addPhaseParameter(container, ModelHelper::cableVelocityInfo(), phaseId, value);
}

// Unlike length and velocity, the operating voltage carries no phase: one value holds for the
// whole container.
void ParameterHelper::addCableOperatingVoltage(DataContainer* container, double value)
{
    addContainerParameter(container, ModelHelper::cableOperatingVoltageInfo(), value);
}

// The lower and upper limits are separate parameters and are not compared here. A caller that
// changes both has to make two calls and keep the lower one below the upper one itself.
void ParameterHelper::addPdFilterLowFrequency(DataContainer* container, double value)
{
    addContainerParameter(container,
                          makeParameterInfo(ParameterSemanticPdFilterLowFrequency,
                                            tr("Low Frequency"),
                                            tr("Low frequency of PD channel filter"), tr("Hz")),
                          value);
}

void ParameterHelper::addPdFilterHighFrequency(DataContainer* container, double value)
{
    addContainerParameter(container,
                          makeParameterInfo(ParameterSemanticPdFilterHighFrequency,
                                            tr("High Frequency"),
                                            tr("High frequency of PD channel filter"), tr("Hz")),
                          value);
}

// The device properties from here to addDeviceSemantic call addOrSetParameter directly, since a
// device uuid is their whole scope and there is no channel or phase to stamp.
void ParameterHelper::addDevicePluginName(DataContainer* container, const ManagedDeviceUuid& device,
                                          const QString& value)
{
    addOrSetParameter(container,
                      makeParameterInfo(ParameterSemanticDevicePluginName, tr("DevicePluginName"),
                                        tr("Name of the device plugin")),
                      device, value);
}

// A custom type does not convert to QVariant implicitly, hence fromValue. Readers have to ask the
// variant for a DevicePluginUuid.
void ParameterHelper::addDevicePluginUuid(DataContainer* container, const ManagedDeviceUuid& device,
                                          const DevicePluginUuid& value)
{
    addOrSetParameter(container,
                      makeParameterInfo(ParameterSemanticDevicePluginUuid, tr("DevicePluginUuid"),
                                        tr("The Uuid of the device plugin")),
                      device, QVariant::fromValue(value));
}

void ParameterHelper::addPluginVersion(DataContainer* container, const ManagedDeviceUuid& device,
                                       const QString& value)
{
    addOrSetParameter(container,
                      makeParameterInfo(ParameterSemanticPluginVersion, tr("PluginVersion"),
                                        tr("Version of device plugin")),
                      device, value);
}

void ParameterHelper::addSerialNumber(DataContainer* container, const ManagedDeviceUuid& device,
                                      const QString& value)
{
    addOrSetParameter(container,
                      makeParameterInfo(ParameterSemanticSerialNumber, tr("SerialNumber"),
                                        tr("Serial number of device")),
                      device, value);
}

void ParameterHelper::addDeviceName(DataContainer* container, const ManagedDeviceUuid& device,
                                    const QString& value)
{
    addOrSetParameter(container,
                      makeParameterInfo(ParameterSemanticDeviceName, tr("DeviceName"),
                                        tr("Name of the managed device instance")),
                      device, value);
}

// fromValue keeps DeviceSemantic as the type inside the variant, so it can be read back as that
// type instead of as a bare number.
void ParameterHelper::addDeviceSemantic(DataContainer* container, const ManagedDeviceUuid& device,
                                        DeviceSemantic value)
{
    addOrSetParameter(container,
                      makeParameterInfo(ParameterSemanticDeviceSemantic, tr("DeviceSemantic"),
                                        tr("Semantic of the managed device instance")),
                      device, QVariant::fromValue(value));
}

// Registered in pC, whereas the calibration charges and the detect level use C. A level of 5 pC is
// 5 in this unit and 5e-12 in theirs, so values must be converted before they are compared.
void ParameterHelper::addSensitivityLevel(DataContainer* container, double value)
{
    addContainerParameter(container,
                          makeParameterInfo(ParameterSemanticSensitivityLevel,
                                            tr("Sensitivity level"), tr("Sensitivity level"),
                                            tr("pC", "phys. unit pico Coulomb")),
                          value);
}

// The flag is independent of the two band limits: switching the filter off here leaves the stored
// frequencies in place, and setting a frequency does not switch it on.
void ParameterHelper::addBandPass0Enabled(DataContainer* container, bool value)
{
    addContainerParameter(container,
                          makeParameterInfo(ParameterSemanticBandPass0Enabled,
                                            tr("Band pass 0 enabled"),
                                            tr("Sensitivity band pass 0 filter enabled"), hyphen()),
                          value);
}

void ParameterHelper::addBandPass0LowFrequency(DataContainer* container, double value)
{
    addContainerParameter(container,
                          makeParameterInfo(ParameterSemanticBandPass0LowFrequency,
                                            tr("Low frequency"),
                                            tr("Sensitivity band pass 0 low frequency"), tr("Hz")),
                          value);
}

void ParameterHelper::addBandPass0HighFrequency(DataContainer* container, double value)
{
    addContainerParameter(container,
                          makeParameterInfo(ParameterSemanticBandPass0HighFrequency,
                                            tr("High frequency"),
                                            tr("Sensitivity band pass 0 high frequency"), tr("Hz")),
                          value);
}

void ParameterHelper::addBandPass1Enabled(DataContainer* container, bool value)
{
    addContainerParameter(container,
                          makeParameterInfo(ParameterSemanticBandPass1Enabled,
                                            tr("Band pass 1 enabled"),
                                            tr("Sensitivity band pass 1 filter enabled"), hyphen()),
                          value);
}

// Shares the display name "Low frequency" with band pass 0. The two do not collide, because the
// search goes by semantic and not by name; code that looks for parameters by their text could not
// tell them apart.
void ParameterHelper::addBandPass1LowFrequency(DataContainer* container, double value)
{
    addContainerParameter(container,
                          makeParameterInfo(ParameterSemanticBandPass1LowFrequency,
                                            tr("Low frequency"),
                                            tr("Sensitivity band pass 1 low frequency"), tr("Hz")),
                          value);
}

void ParameterHelper::addBandPass1HighFrequency(DataContainer* container, double value)
{
    addContainerParameter(container,
                          makeParameterInfo(ParameterSemanticBandPass1HighFrequency,
                                            tr("High frequency"),
                                            tr("Sensitivity band pass 1 high frequency"), tr("Hz")),
                          value);
}

// Stored apart from parameters A, B and C, so toggling the filter does not reset them.
void ParameterHelper::addFftEnabled(DataContainer* container, bool value)
{
    addContainerParameter(container,
                          makeParameterInfo(ParameterSemanticFftEnabled, tr("FFT enabled"),
                                            tr("Sensitivity FFT filter enabled"), hyphen()),
                          value);
}

// A, B and C are three separate unitless parameters. Changing the set takes three calls, and
// between them a reader can see new and old values mixed.
void ParameterHelper::addFftParameterA(DataContainer* container, double value)
{
    addContainerParameter(container,
                          makeParameterInfo(ParameterSemanticFftParameterA, tr("Parameter A"),
                                            tr("Sensitivity FFT filter parameter A"), hyphen()),
                          value);
}

void ParameterHelper::addFftParameterB(DataContainer* container, double value)
{
    addContainerParameter(container,
                          makeParameterInfo(ParameterSemanticFftParameterB, tr("Parameter B"),
                                            tr("Sensitivity FFT filter parameter B"), hyphen()),
                          value);
}

void ParameterHelper::addFftParameterC(DataContainer* container, double value)
{
    addContainerParameter(container,
                          makeParameterInfo(ParameterSemanticFftParameterC, tr("Parameter C"),
                                            tr("Sensitivity FFT filter parameter C"), hyphen()),
                          value);
}

void ParameterHelper::addReprocessPdEvents(DataContainer* container, bool value)
{
    addContainerParameter(container,
                          makeParameterInfo(ParameterSemanticReprocessPdEvents,
                                            tr("Reprocess Pd events"),
                                            tr("Reprocessing of Pd events"), hyphen()),
                          value);
}

// The location is held as a bool, so it can distinguish two places and no more.
void ParameterHelper::addSensitivityCheckLocation(DataContainer* container, bool value)
{
    addContainerParameter(container,
                          makeParameterInfo(ParameterSemanticSensitivityCheckLocation,
                                            tr("SC measurement location"),
                                            tr("Sensitivity check measurement location"), hyphen()),
                          value);
}

// The int is turned into an OperationMode first, so the variant carries that type. Readers must
// extract it as such, in contrast to addHvSourceType and addRoutineState, which store the plain
// int.
void ParameterHelper::addOperationMode(DataContainer* container, int value)
{
    addContainerParameter(container, ModelHelper::operationModeInfo(),
                          QVariant::fromValue(OperationMode(value)));
}

void ParameterHelper::addHvSourceType(DataContainer* container, int value)
{
    addContainerParameter(container, ModelHelper::hvSourceTypeInfo(), value);
}

// The unit is the literal "C" rather than the translated coulomb() text, and the description is
// left empty.
void ParameterHelper::addDetectLevel(DataContainer* container, double value)
{
    addContainerParameter(container,
                          makeParameterInfo(ParameterSemanticDetectLevel, tr("Detect Level"),
                                            QString(), QStringLiteral("C")),
                          value);
}

// The whole vector is stored as one value, and a later call replaces it completely. An empty
// vector still makes a valid variant, which is different from the empty variant of notMeasured().
void ParameterHelper::addIecFactorList(DataContainer* container, const QVector<double>& value)
{
    addContainerParameter(container, ModelHelper::iecFactorListInfo(), QVariant::fromValue(value));
}

void ParameterHelper::addVwdFlag(DataContainer* container, bool value)
{
    addContainerParameter(container, ModelHelper::vwdFlagInfo(), value);
}

// Stores the steps as a list of points, in the order given: the int of a pair becomes x and the
// double becomes y. The pair (2, 12.5) turns into QPointF(2.0, 12.5). Readers have to convert x
// back to an int.
void ParameterHelper::addTestRoutineStepList(DataContainer* container,
                                             const QList<QPair<int, double>>& steps)
{
    // With no steps this stays an empty list, which is still a valid value, so the call clears a
    // routine stored earlier.
    QVariantList points;
    for (const auto& step : steps)
        points.append(QPointF(double(step.first), step.second));
    addContainerParameter(container, ModelHelper::testRoutineStepListInfo(), points);
}

void ParameterHelper::addRoutineState(DataContainer* container, int value)
{
    addContainerParameter(container, ModelHelper::routineStateInfo(), value);
}

void ParameterHelper::addLeakCurrentFlag(DataContainer* container, bool value)
{
    addContainerParameter(container, ModelHelper::leakCurrentFlagInfo(), value);
}

void ParameterHelper::addReportText(DataContainer* container, const QString& value)
{
    addContainerParameter(container,
                          makeParameterInfo(ParameterSemanticReportText, tr("Report Text"),
                                            tr("Text part of a report")),
                          value);
}

// Stores the template as JSON text, not as an object, so readers have to parse the string. The
// text is a snapshot: later changes to the template reach the container only through another call.
void ParameterHelper::addReportTemplate(DataContainer* container, const ReportTemplate& value)
{
    addContainerParameter(container,
                          makeParameterInfo(ParameterSemanticReportTemplate, tr("Report Template"),
                                            tr("Template for the report")),
                          value.toJsonString());
}

// The plot parameters have no channel in their scope, so a container holds one title, and a second
// call replaces it.
void ParameterHelper::addChannelPlotTitle(DataContainer* container, const QString& value)
{
    addContainerParameter(container,
                          makeParameterInfo(ParameterSemanticChannelPlotTitle,
                                            tr("Channel Plot Title"),
                                            tr("Title of a Channel Plot")),
                          value);
}

void ParameterHelper::addChannelPlotAdditionalTitle(DataContainer* container, const QString& value)
{
    addContainerParameter(container,
                          makeParameterInfo(ParameterSemanticChannelPlotAdditionalTitle,
                                            tr("Channel Plot Additional Title"),
                                            tr("Additional title of a ChannelPlot")),
                          value);
}

void ParameterHelper::addChannelPlotDescription(DataContainer* container, const QString& value)
{
    addContainerParameter(container,
                          makeParameterInfo(ParameterSemanticChannelPlotDescription,
                                            tr("ChannelPlotDescription"),
                                            tr("Description of a ChannelPlot")),
                          value);
}

// Passes the caller's variant on without checking its type, so writer and reader must agree on the
// content. An empty variant is stored as well and then looks the same as a value that was not
// measured.
void ParameterHelper::addChannelPlotUserData(DataContainer* container, const QVariant& value)
{
    addContainerParameter(container,
                          makeParameterInfo(ParameterSemanticChannelPlotUserData,
                                            tr("ChannelPlotUserData"),
                                            tr("UserData of a ChannelPlot")),
                          value);
}
