#pragma once

#include <QString>

// The fixed vocabulary of the first-generation PD device: every setting and reading of the
// device and every setting the plugin keeps for itself, ids 1000 to 1161 in registration order.
namespace CorvaneParameters {

enum class Kind
{
    // Names the entries after it; holds no value.
    Group,
    Visible,
    Hidden,
};

struct Row
{
    int id;
    Kind kind;
    // What parameterName appends to the bracketed id.
    const char* identifier;
    const char* displayName;
};

constexpr int RowCount = 162;
extern const Row rows[RowCount];

constexpr int GroupSemantic = 1000;
constexpr int NetworkAddressId = 1151;
constexpr int MeasurementStateId = 1013;
constexpr int LogFileId = 1160;

// Plugin-side values never travel to the device: 1100 to 1104 and 1151 to 1161.
constexpr bool isPluginSide(int id)
{
    return (id >= 1100 && id <= 1104) || (id >= 1151 && id <= 1161);
}

} // namespace CorvaneParameters

// "(1013)MeasurementState"; the bracketed id alone outside the table. Keeps no state, so any
// thread may call it.
QString parameterName(int parameterId);
