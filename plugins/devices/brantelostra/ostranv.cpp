/*
 * Converts between the raw fields of the network variables and the program's volts, amperes and
 * times. Reading scales an unsigned magnitude and takes its sign from a flag bit; packing checks
 * and scales all inputs into local integers first and writes the request or setpoint only when all
 * of them fit, so a refused input leaves the caller's object as it was. The version to announce
 * comes from a small ordered table.
 */
#include "ostranv.h"

#include "protocoldefinitions.h"

#include <cmath>

namespace {

double signedValue(double magnitude, bool negative)
{
    return negative ? -magnitude : magnitude;
}

// An end value is never reported as exactly 0.
double endValue(double magnitude, bool negative)
{
    // The sign is applied after the replacement, so a raw 0 with its negative bit set reads as
    // -1e-9.
    return signedValue(magnitude == 0.0 ? 1e-9 : magnitude, negative);
}

// Returns false so that a caller can return it directly; why may be null. The callers pass the
// input before scaling.
bool refuse(QString* why, const QString& field, double value)
{
    if (why)
        *why = QStringLiteral("%1 %2 does not fit its field").arg(field).arg(value);
    return false;
}

// The input scaled and truncated toward zero, when the input is finite and not negative and
// the result at most limit.
bool fieldValue(double input, double scale, double limit, const QString& field, int& result,
                QString* why)
{
    // The finite test is needed besides the comparisons: NaN would pass both range checks and
    // reach the conversion to int.
    if (!std::isfinite(input) || input < 0.0)
        return refuse(why, field, input);
    // The limit applies after truncation: 255999 V scaled by 0.001 becomes 255 and still fits,
    // 256000 V is refused.
    const double truncated = std::trunc(input * scale);
    if (truncated > limit)
        return refuse(why, field, input);
    result = int(truncated);
    return true;
}

// The same, rounded to the nearest integer with halves up.
bool roundedValue(double input, double scale, double limit, const QString& field, int& result,
                  QString* why)
{
    if (!std::isfinite(input) || input < 0.0)
        return refuse(why, field, input);
    // 12345 V scaled by 0.1 is 1234.5 and becomes 1235.
    const double rounded = std::floor(input * scale + 0.5);
    if (rounded > limit)
        return refuse(why, field, input);
    result = int(rounded);
    return true;
}

} // namespace

double NVD_MDATA::actualVoltage() const
{
    return signedValue(hv_actval() * 10.0, byte(14) & ProtocolDefinitions::hvact_n);
}

double NVD_MDATA::actualCurrent() const
{
    return signedValue(cu_actval() * 1e-6, byte(14) & ProtocolDefinitions::cuact_n);
}

double NVD_MDATA::endVoltage() const
{
    // The mask is applied to byte 15 itself, not to the 16-bit word that pflags() puts together.
    return endValue(hv_endval() * 10.0, byte(15) & ProtocolDefinitions::hvend_n);
}

double NVD_MDATA::endCurrent() const
{
    return endValue(cu_endval() * 1e-6, byte(15) & ProtocolDefinitions::cuend_n);
}

bool NVD_MDATA::isCyclic() const
{
    return fflags() & ProtocolDefinitions::cyclic;
}

namespace OstraNv {

AnnouncedVersion announcedVersion(int sourceMajor, int sourceMinor)
{
    struct Row
    {
        bool (*matches)(int major, int minor);
        bool supported;
        quint8 major;
        quint8 minor;
    };
    // Row order matters: 2.44 stops at the first row, 2.46 announces 1.0, and 2.50 matches the
    // second and third rows and announces 1.2. A version that no row matches, such as 1.50, stays
    // unsupported.
    static const Row rows[] = {
        {[](int major, int minor) { return major <= 2 && minor <= 44; }, false, 0, 0},
        {[](int major, int minor) { return major == 2 && minor >= 45; }, true, 1, 0},
        {[](int major, int minor) { return major == 2 && minor >= 47; }, true, 1, 2},
        {[](int major, int minor) { return major >= 3 && minor >= 0; }, true, 1, 2},
    };
    // A matching unsupported row ends the search; the last matching supported row announces.
    AnnouncedVersion announced;
    for (const Row& row : rows) {
        if (!row.matches(sourceMajor, sourceMinor))
            continue;
        if (!row.supported)
            return AnnouncedVersion();
        announced = {true, row.major, row.minor};
    }
    return announced;
}

bool packPrepare(int operationMode, double voltage, const QTime& time, double dischargeVoltage,
                 double dischargeSequence, NVD_PDM_TO_VLF& request, QString* why)
{
    int kilovolts = 0;
    int minutes = 0;
    int dischargeKilovolts = 0;
    int sequence = 0;
    const double seconds = time.isValid() ? QTime(0, 0).secsTo(time) : 0.0;
    // The checks stop at the first refusal, so why names one field only. A time of 90 s gives 1
    // minute.
    if (!fieldValue(voltage, 0.001, 255, QStringLiteral("test voltage (V)"), kilovolts, why) ||
        !fieldValue(seconds, 1.0 / 60.0, 255, QStringLiteral("test time (s)"), minutes, why) ||
        !fieldValue(dischargeVoltage, 0.001, 255, QStringLiteral("discharge voltage (V)"),
                    dischargeKilovolts, why) ||
        !fieldValue(dischargeSequence, 1.0, 255, QStringLiteral("discharge sequence"), sequence,
                    why))
        return false;
    request = NVD_PDM_TO_VLF(ProtocolDefinitions::xr_prep, ProtocolDefinitions::disp_m);
    request.setByte(3, quint8(ProtocolDefinitions::deviceMode(operationMode)));
    request.setByte(4, quint8(kilovolts));
    request.setByte(5, quint8(minutes));
    request.setByte(6, quint8(dischargeKilovolts));
    request.setByte(7, quint8(sequence));
    return true;
}

bool packSetpoint(double voltage, double current, NVD_SDATA& setpoint, QString* why)
{
    int hv = 0;
    int cu = 0;
    // 20000 V becomes 2000 and 0.012 A becomes 12000.
    if (!roundedValue(voltage, 0.1, 65535, QStringLiteral("voltage setpoint (V)"), hv, why) ||
        !roundedValue(current, 1000000.0, 65535, QStringLiteral("current setpoint (A)"), cu, why))
        return false;
    setpoint = NVD_SDATA(quint16(hv), quint16(cu));
    return true;
}

} // namespace OstraNv
