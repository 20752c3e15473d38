/*
 * Declares one static, stateless interface to parameters, addressed by semantic, device, channel
 * and phase, where a null device and -1 stand for a part that does not apply. A parameter has to
 * be registered by an add function before most writers have an effect; readers work without it and
 * return a fallback. Writers on Data act at once and return the changed key, while writers on
 * DataContainer queue jobs, so a read straight after them can still give the old value. The
 * formatting functions are independent of both and need only a value and its descriptor.
 */
#pragma once

#include "data/channelkey.h"
#include "data/jobs/channelchangeset.h"
#include "data/parameterinfo.h"
#include "devices/devicepluginuuid.h"
#include "devices/devicesemantic.h"
#include "devices/manageddeviceuuid.h"

#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

// Forward declarations are enough for the signatures, even where PdLocatorParams is returned by
// value; a caller of those functions must include the full type itself.
class Data;
class DataContainer;
class Parameter;
class PdLocatorParams;
class ReportTemplate;

// The program's parameter toolbox: registration of every parameter the program defines (add, or
// set when it is there), typed readers with fixed results for missing parameters, writers on a
// store (inside jobs, reporting a change set) and on a container (queueing jobs), and the
// formatting of values for display.
class ParameterHelper
{
    // The translation context is the bare class name, separate from that of the class of the same
    // name in Common::Base::Model.
    Q_DECLARE_TR_FUNCTIONS(ParameterHelper)

public:
    // Registration. Adds the parameter, or queues a change of its value when the container
    // already has one for the device, semantic, channel and phase; the descriptor stored first
    // stays.
    static void addOrSetParameter(DataContainer* container, const ParameterInfo& info,
                                  const ManagedDeviceUuid& device, const QVariant& value);
    // Devices deliver semantics 5 and 29 with more decimals than a reading has.
    static void adjustDeviceParameterInfo(ParameterInfo& info);

    // Parameters of one channel. The readers and writers look for them under the key's device and
    // id with phase -1.
    static void addCalibrationFactor(DataContainer* container, const ChannelKey& key, double value);
    static void addOverflow(DataContainer* container, const ChannelKey& key, bool value);
    static void addFrequency(DataContainer* container, const ChannelKey& key);
    // Name and decimals come from the caller, since they differ from channel to channel.
    static void addAmplitude(DataContainer* container, const ChannelKey& key, const QString& name,
                             int decimals);
    static void addCapacitance(DataContainer* container, const ChannelKey& key);
    static void addDielectricLoss(DataContainer* container, const ChannelKey& key);
    static void addPdLocatorParams(DataContainer* container, const ChannelKey& key,
                                   const PdLocatorParams& value);

    // Parameters of a device and phase, without a channel; the matching readers search with
    // channel -1 and the same phase, so a value added for phase 1 is not what a read for phase 2
    // asks for.
    static void addNominalCharge(DataContainer* container, const ManagedDeviceUuid& device,
                                 int phaseId, double value);
    static void addActualCharge(DataContainer* container, const ManagedDeviceUuid& device,
                                int phaseId, double value);
    static void addPdExtinctionVoltage(DataContainer* container, const ManagedDeviceUuid& device,
                                       int phaseId, double value);
    static void addPdExtinctionVoltageTime(DataContainer* container,
                                           const ManagedDeviceUuid& device, int phaseId,
                                           double value);
    static void addZeroCrossingTime(DataContainer* container, const ManagedDeviceUuid& device,
                                    int phaseId, double value);

    // Cable properties belong to a phase but to no device; they are read back with a null device
    // and channel -1.
    static void addAdditionalLength(DataContainer* container, int phaseId, double value);
    static void addCableLength(DataContainer* container, int phaseId, double value);
    static void addCableVelocity(DataContainer* container, int phaseId, double value);
    // Unlike the length and velocity above, this takes no phase: cableOperatingVoltageParameter
    // looks it up with -1 for channel and phase.
    static void addCableOperatingVoltage(DataContainer* container, double value);
    static void addPdFilterLowFrequency(DataContainer* container, double value);
    static void addPdFilterHighFrequency(DataContainer* container, double value);

    // Identity of a device, with neither channel nor phase. setDeviceName, setDevicePluginUuid and
    // setSerialNumber forward to the add functions of this group.
    static void addDevicePluginName(DataContainer* container, const ManagedDeviceUuid& device,
                                    const QString& value);
    static void addDevicePluginUuid(DataContainer* container, const ManagedDeviceUuid& device,
                                    const DevicePluginUuid& value);
    static void addPluginVersion(DataContainer* container, const ManagedDeviceUuid& device,
                                 const QString& value);
    static void addSerialNumber(DataContainer* container, const ManagedDeviceUuid& device,
                                const QString& value);
    static void addDeviceName(DataContainer* container, const ManagedDeviceUuid& device,
                              const QString& value);
    static void addDeviceSemantic(DataContainer* container, const ManagedDeviceUuid& device,
                                  DeviceSemantic value);

    // Settings of the container as a whole. Where a reader exists, it searches with a null device
    // and -1 for channel and phase.
    static void addSensitivityLevel(DataContainer* container, double value);
    static void addBandPass0Enabled(DataContainer* container, bool value);
    static void addBandPass0LowFrequency(DataContainer* container, double value);
    static void addBandPass0HighFrequency(DataContainer* container, double value);
    static void addBandPass1Enabled(DataContainer* container, bool value);
    static void addBandPass1LowFrequency(DataContainer* container, double value);
    static void addBandPass1HighFrequency(DataContainer* container, double value);
    static void addFftEnabled(DataContainer* container, bool value);
    static void addFftParameterA(DataContainer* container, double value);
    static void addFftParameterB(DataContainer* container, double value);
    static void addFftParameterC(DataContainer* container, double value);
    static void addReprocessPdEvents(DataContainer* container, bool value);
    static void addSensitivityCheckLocation(DataContainer* container, bool value);

    // The mode travels as a plain int here; operationMode reads a stored int as well as a stored
    // OperationMode.
    static void addOperationMode(DataContainer* container, int value);
    static void addHvSourceType(DataContainer* container, int value);
    static void addDetectLevel(DataContainer* container, double value);
    // When this was never called, iecFactorList answers with 1.0, 1.7 and 2.0.
    static void addIecFactorList(DataContainer* container, const QVector<double>& value);
    static void addVwdFlag(DataContainer* container, bool value);
    // Each step (count, voltage) becomes one point (x = count, y = voltage).
    static void addTestRoutineStepList(DataContainer* container,
                                       const QList<QPair<int, double>>& steps);
    static void addRoutineState(DataContainer* container, int value);
    static void addLeakCurrentFlag(DataContainer* container, bool value);
    static void addReportText(DataContainer* container, const QString& value);
    // The template is stored as a parameter that reportTemplate later reads as JSON text and turns
    // into a new object.
    static void addReportTemplate(DataContainer* container, const ReportTemplate& value);
    static void addChannelPlotTitle(DataContainer* container, const QString& value);
    static void addChannelPlotAdditionalTitle(DataContainer* container, const QString& value);
    static void addChannelPlotDescription(DataContainer* container, const QString& value);
    // The only plot parameter here that takes a QVariant instead of a text.
    static void addChannelPlotUserData(DataContainer* container, const QVariant& value);

    // Readers. ok (may be null) is true when the parameter exists and holds a valid value; a
    // missing parameter gives the documented result, an unconvertible one the type's default.
    static QString value(const Data& data, int semantic, const ManagedDeviceUuid& device,
                         int channelId, int phaseId, bool* ok, QString defaultValue);
    // The type of the default argument selects the overload, so pass a QVector<double> even when
    // it is empty.
    static QVector<double> value(const Data& data, int semantic, const ManagedDeviceUuid& device,
                                 int channelId, int phaseId, bool* ok,
                                 QVector<double> defaultValue);
    // Fails over to defaultValue only for a missing parameter; a stored value of another type that
    // does not convert gives a default-constructed PdLocatorParams.
    static PdLocatorParams value(const Data& data, int semantic, const ManagedDeviceUuid& device,
                                 int channelId, int phaseId, bool* ok,
                                 const PdLocatorParams& defaultValue);

    // This and the other readers that return double give 0.0 for a missing parameter. A measured
    // 0.0 looks the same, so pass ok where the difference matters.
    static double actualCharge(const Data& data, const ManagedDeviceUuid& device, int phaseId,
                               bool* ok = nullptr);
    static double amplitude(const Data& data, const ChannelKey& key, bool* ok = nullptr);
    static double channelQuantity23(const Data& data, const ChannelKey& key, bool* ok = nullptr);
    // Lengths and velocity are returned as stored; the conversion to the configured length unit
    // takes place only in formatNumber.
    static double additionalLength(const Data& data, int phaseId, bool* ok = nullptr);
    static double cableLength(const Data& data, int phaseId, bool* ok = nullptr);
    static double cableVelocity(const Data& data, int phaseId, bool* ok = nullptr);
    // Missing gives 0.0 and not 1.0, so a caller that multiplies by the factor has to look at ok
    // first or the product becomes zero.
    static double calibrationFactor(const Data& data, const ChannelKey& key, bool* ok = nullptr);
    // The text readers give an empty string for a missing parameter, which only ok tells apart
    // from a text that was set to empty.
    static QString channelPlotAdditionalTitle(const Data& data, bool* ok = nullptr);
    static QString channelPlotDescription(const Data& data, bool* ok = nullptr);
    static double detectLevel(const Data& data, bool* ok = nullptr);
    static QString deviceName(const Data& data, const ManagedDeviceUuid& device,
                              bool* ok = nullptr);
    // A missing parameter gives a default-constructed identifier.
    static DevicePluginUuid devicePluginUuid(const Data& data, const ManagedDeviceUuid& device,
                                             bool* ok = nullptr);
    static QString serialNumber(const Data& data, const ManagedDeviceUuid& device,
                                bool* ok = nullptr);
    static double pdFilterHighFrequency(const Data& data, bool* ok = nullptr);
    static double pdFilterLowFrequency(const Data& data, bool* ok = nullptr);
    static double frequency(const Data& data, const ChannelKey& key, bool* ok = nullptr);
    // Missing gives the three factors 1.0, 1.7 and 2.0; a stored value that is no list of numbers
    // gives an empty vector, so check the size before indexing.
    static QVector<double> iecFactorList(const Data& data, bool* ok = nullptr);
    // False stands both for a cleared flag and for a missing one; ok separates the two.
    static bool leakCurrentFlag(const Data& data, bool* ok = nullptr);
    static double nominalCharge(const Data& data, const ManagedDeviceUuid& device, int phaseId,
                                bool* ok = nullptr);
    // Returns -1 for a missing mode, but 0 for a stored value that cannot be read as a number.
    static int operationMode(const Data& data, bool* ok = nullptr);
    static double pdExtinctionVoltageTime(const Data& data, const ManagedDeviceUuid& device,
                                          int phaseId, bool* ok = nullptr);
    // Gives default-constructed settings when the channel has none.
    static PdLocatorParams pdLocatorParams(const Data& data, const ChannelKey& key,
                                           bool* ok = nullptr);
    static QString reportText(const Data& data, bool* ok = nullptr);
    // The switch and its two frequencies are separate parameters. Reading a frequency does not
    // look at the switch, so the caller combines them.
    static bool bandPass0Enabled(const Data& data, bool* ok = nullptr);
    static double bandPass0LowFrequency(const Data& data, bool* ok = nullptr);
    static double bandPass0HighFrequency(const Data& data, bool* ok = nullptr);
    static bool bandPass1Enabled(const Data& data, bool* ok = nullptr);
    static double bandPass1LowFrequency(const Data& data, bool* ok = nullptr);
    static double bandPass1HighFrequency(const Data& data, bool* ok = nullptr);
    // The parameters A, B and C are likewise read without regard to this switch.
    static bool fftEnabled(const Data& data, bool* ok = nullptr);
    static double fftParameterA(const Data& data, bool* ok = nullptr);
    static double fftParameterB(const Data& data, bool* ok = nullptr);
    static double fftParameterC(const Data& data, bool* ok = nullptr);
    static bool reprocessPdEvents(const Data& data, bool* ok = nullptr);
    static bool sensitivityCheckLocation(const Data& data, bool* ok = nullptr);
    // Read per device and phase with channel -1, like the charges above, and 0.0 when missing.
    static double deviceQuantity20(const Data& data, const ManagedDeviceUuid& device, int phaseId,
                                   bool* ok = nullptr);
    static double deviceQuantity21(const Data& data, const ManagedDeviceUuid& device, int phaseId,
                                   bool* ok = nullptr);
    static double deviceQuantity22(const Data& data, const ManagedDeviceUuid& device, int phaseId,
                                   bool* ok = nullptr);
    static bool vwdFlag(const Data& data, bool* ok = nullptr);

    // The parameter itself; null when missing.
    static Parameter* cableOperatingVoltageParameter(const Data& data, bool* found = nullptr);
    // A new template the caller owns; never null.
    static ReportTemplate* reportTemplate(const Data& data, bool* ok = nullptr);
    // The test voltage of a phase; phase 1000 gives the largest in magnitude over all phases.
    static double testVoltage(const Data& data, int phase, bool* ok = nullptr);

    // Writers on a store, for jobs and processors on the worker: change the parameter at once
    // and report its key, even when the value stayed the same.
    static ChannelChangeSet setValue(const Data& data, int semantic,
                                     const ManagedDeviceUuid& device, int channelId, int phaseId,
                                     double value, bool* ok = nullptr);
    // An int argument fits double and bool equally well and does not compile; convert it to the
    // intended type. A pointer would silently select this overload.
    static ChannelChangeSet setValue(const Data& data, int semantic,
                                     const ManagedDeviceUuid& device, int channelId, int phaseId,
                                     bool value, bool* ok = nullptr);
    // The settings are wrapped whole in a QVariant, so one call replaces all of them; to change
    // one field, read them first, change the copy and write it back.
    static ChannelChangeSet setValue(const Data& data, int semantic,
                                     const ManagedDeviceUuid& device, int channelId, int phaseId,
                                     const PdLocatorParams& value, bool* ok = nullptr);

    // The named writers fix the semantic and the address and call setValue. When the parameter is
    // missing, they create nothing, set ok to false and return an empty change set. The returned
    // set is the only report of the change, so a job has to pass it on or merge it into its own.
    static ChannelChangeSet setActualCharge(const Data& data, const ManagedDeviceUuid& device,
                                            int phaseId, double value, bool* ok = nullptr);
    static ChannelChangeSet setAmplitude(const Data& data, const ChannelKey& key, double value,
                                         bool* ok = nullptr);
    static ChannelChangeSet setCapacitance(const Data& data, const ChannelKey& key, double value,
                                           bool* ok = nullptr);
    // Addressed by phase with a null device, exactly as cableLength reads it.
    static ChannelChangeSet setCableLength(const Data& data, int phaseId, double value,
                                           bool* ok = nullptr);
    static ChannelChangeSet setCableVelocity(const Data& data, int phaseId, double value,
                                             bool* ok = nullptr);
    static ChannelChangeSet setCalibrationFactor(const Data& data, const ChannelKey& key,
                                                 double value, bool* ok = nullptr);
    static ChannelChangeSet setDielectricLoss(const Data& data, const ChannelKey& key, double value,
                                              bool* ok = nullptr);
    // Takes a bool and therefore goes through the bool overload of setValue, so the parameter
    // keeps a bool and not a number.
    static ChannelChangeSet setOverflow(const Data& data, const ChannelKey& key, bool value,
                                        bool* ok = nullptr);
    // The voltage and its time below are two parameters. Writing one leaves the other alone, so a
    // new result takes both calls and both change sets.
    static ChannelChangeSet setPdExtinctionVoltage(const Data& data,
                                                   const ManagedDeviceUuid& device, int phaseId,
                                                   double value, bool* ok = nullptr);
    static ChannelChangeSet setPdExtinctionVoltageTime(const Data& data,
                                                       const ManagedDeviceUuid& device, int phaseId,
                                                       double value, bool* ok = nullptr);
    static ChannelChangeSet setPdLocatorParams(const Data& data, const ChannelKey& key,
                                               const PdLocatorParams& value, bool* ok = nullptr);
    static ChannelChangeSet setZeroCrossingTime(const Data& data, const ManagedDeviceUuid& device,
                                                int phaseId, double value, bool* ok = nullptr);

    // Writers on a container, for screens: queue one parameter-set job per matching parameter of
    // the container; nothing when none matches.
    static void setParameterValue(DataContainer* container, int semantic,
                                  const ManagedDeviceUuid& device, int channelId, int phaseId,
                                  const QVariant& value);
    // Saves the caller from building the QVariant; otherwise the same as setParameterValue.
    static void setStringParameterValue(DataContainer* container, int semantic,
                                        const ManagedDeviceUuid& device, int channelId, int phaseId,
                                        const QString& value);
    // Has no effect until addChannelPlotTitle has registered the parameter in this container, and
    // the same holds for the setters down to setOperationMode with their own add functions.
    static void setChannelPlotTitle(DataContainer* container, const QString& value);
    static void setChannelPlotAdditionalTitle(DataContainer* container, const QString& value);
    static void setChannelPlotUserData(DataContainer* container, const QVariant& value);
    static void setDetectLevel(DataContainer* container, double value);
    // Stores a plain int, whereas setOperationMode converts its int to OperationMode before
    // storing.
    static void setHvSourceType(DataContainer* container, int value);
    static void setOperationMode(DataContainer* container, int value);
    // Add the device's parameter, or set it when the container has it for that device.
    static void setDeviceName(DataContainer* container, const ManagedDeviceUuid& device,
                              const QString& value);
    // Goes through addDevicePluginUuid, so no earlier registration is needed.
    static void setDevicePluginUuid(DataContainer* container, const ManagedDeviceUuid& device,
                                    const DevicePluginUuid& value);
    // Goes through addSerialNumber in the same way.
    static void setSerialNumber(DataContainer* container, const ManagedDeviceUuid& device,
                                const QString& value);
    // Does not add: it changes the report text only where addReportText has already registered
    // one.
    static void setReportText(DataContainer* container, const QString& value);

    // Formatting.
    // The core: prefix is null or points to a forced SI prefix index (6 lets the policy decide).
    static QString formatValue(const QVariant& value, const ParameterInfo& info, QString& unit,
                               double scale, const int* prefix);
    // Rounds the value to a multiple of step (when step is not 0) before formatting.
    static QString formatValueWithUnit(const QVariant& value, const ParameterInfo& info,
                                       QString& unit, int prefix);
    // Without prefix and unit text, for a caller that shows the unit elsewhere.
    static QString formatValueScaled(const QVariant& value, const ParameterInfo& info,
                                     double scale);
    // The value times the scale with the given number of decimals instead of the description's.
    static QString formatValueScaledWithDecimals(const QVariant& value, const ParameterInfo& info,
                                                 double scale, int decimals);
    // The scale comes first and the prefix is applied to the product: 2 with scale 1000 and a
    // forced kilo prefix reads 2 again. The unit text is dropped, so the caller has to know which
    // prefix it asked for.
    static QString formatValueScaledWithPrefix(const QVariant& value, const ParameterInfo& info,
                                               double scale, int prefix);
    // The same with scale 1; a prefix of 6 leaves the choice to the descriptor's policy, and then
    // the caller cannot tell which prefix was taken.
    static QString formatValueWithPrefix(const QVariant& value, const ParameterInfo& info,
                                         int prefix);
    // The step counts in stored units, before scale and prefix: 13 with step 5 and scale 2 becomes
    // 15 and is shown as 30. A step of 0 turns the rounding off.
    static QString formatValueRounded(const QVariant& value, const ParameterInfo& info,
                                      QString& unit, double scale, double step);
    // Returns the number after unit conversion and prefix, but before the rounding that text
    // shows. Expects a finite x with the scale already applied; formatValue filters out the
    // others.
    static double formatNumber(double x, const ParameterInfo& info, const int* prefix,
                               QString& text, QString& unit);
    // Text in the default locale with at most the given decimals; trailing zeros are dropped.
    static QString formatDecimal(double x, int decimals);
};
