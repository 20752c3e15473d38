/*
 * Turns an event's class and code into a display text. The constructor fills one lookup table from
 * two position-indexed lists, one for each event class, and text() afterwards only reads that
 * table. Translation happens while the lists are built, so the stored texts keep the language that
 * was active at construction; a later language change reaches them only through a new object.
 * Codes inside the lists that have no message of their own still hold a placeholder sentence.
 */
#include "eventstrings.h"

namespace {

// The class is the first half of each key and keeps equal codes apart: {17, 12} gives "The
// configured variant is unknown.", while {18, 12} gives "Connection requested by PC. Data:".
constexpr int ControllerClass = 17;
constexpr int PcClass = 18;

} // namespace

EventStrings::EventStrings(QObject* parent)
    : QObject(parent)
{
    // Texts for service staff stay as the controller's documentation writes them; those an
    // operator may see in a notification are translated.
    const QString never = QStringLiteral("You should never see this.");
    // The position in the list is the event code, so an entry inserted or removed in the middle
    // shifts the meaning of every later one. The placeholders hold the gaps open: codes 3 to 5
    // have none of their own, which puts "Internal service-only info, data:" at 6. Adjacent
    // literals without a comma between them form one entry, as in the coupling device text at 67.
    // With fewer than 70 entries the rest would be null strings, without a compile error.
    const QString controller[70] = {
        never,
        tr("Connection lost."),
        QStringLiteral("State request from slave ignored. Data:"),
        never,
        never,
        never,
        QStringLiteral("Internal service-only info, data:"),
        QStringLiteral("Internal info, data:"),
        QStringLiteral("Internal service-only warning, data:"),
        QStringLiteral("Internal warning, data:"),
        QStringLiteral("Internal error, data:"),
        tr("The software-configured variant does not match the setting of the switch."),
        tr("The configured variant is unknown."),
        tr("PC software version too old."),
        QStringLiteral("Ready for mode config. Data:"),
        never,
        QStringLiteral("Register address invalid. Data:"),
        QStringLiteral("Register write access on read only register. Data:"),
        QStringLiteral("EEPROM content has been completely sent."),
        never,
        QStringLiteral("Register adress invalid. Data:"),
        QStringLiteral("Safety circuit state update, data:"),
        tr("Timeout while waiting for green HV ON button to be pressed."),
        tr("Unexpected hv state from negative source."),
        tr("Unexpected hv state from positive source."),
        tr("Negative source fault."),
        tr("Positive source fault."),
        tr("Unexpected power up of negative source."),
        tr("Unexpected power up of positive source."),
        tr("Source not starting up or faulty."),
        tr("Source not switching off."),
        tr("Source does not enable high voltage."),
        tr("Source does not disable high voltage."),
        QStringLiteral("Charge progress data:"),
        QStringLiteral("Set voltage level reached."),
        tr("Breakdown detected."),
        QStringLiteral("Capacitance of cable detected. nF:"),
        tr("Capacitance of cable is too low."),
        tr("Capacitance of cable is too high."),
        tr("Capacitance of cable is too high."),
        tr("Cable cannot be charged."),
        QStringLiteral("Residual voltage detection error. Data:"),
        QStringLiteral("Residual voltage detection result:"),
        never,
        never,
        QStringLiteral("Update of control firmware detected. Data:"),
        tr("EEPROM content faulty. EEPROM has been re-initialized."),
        QStringLiteral("Startup of control firmware. Data:"),
        tr("Faulty analog supply voltage detected."),
        tr("Fault in SPI in/out mechanism detected."),
        tr("Overvoltage detected."),
        tr("Unexpected HV ON state."),
        tr("HV parameters not yet calibrated, using defaults."),
        tr("Device parameters not yet calibrated, using default."),
        QStringLiteral("No statistic data found."),
        QStringLiteral("No maximum voltage restriction setting found, using default."),
        QStringLiteral("Damped AC counter. Data:"),
        QStringLiteral("Too many log messages. Some were discarded."),
        QStringLiteral("Gas discharge event detected. Data:"),
        tr("Please perform a backup of the EEPROM contents."),
        QStringLiteral("Dummy LOG message."),
        QStringLiteral("Mismatch of IDs of watch request and alive answer, alive answer ignored."),
        tr("Error state requested by PC."),
        tr("Connection lost, control unit automatically performed a disconnect."),
        tr("Timeout while waiting for user interaction."),
        tr("Timeout while waiting for command to start damped AC."),
        QStringLiteral("Connected. Data including Neuron ID of chip:"),
        tr("Coupling device not connected. Please check all connections between the different "
           "parts of the Dampex."),
        tr("Breakdown detected."),
        tr("Voltage mismatch between source and load. Please check all HV connections."),
    };
    // The bound repeats the array size and must change with it: a smaller one leaves the last
    // codes out of the table, a larger one reads past the array.
    for (int code = 0; code < 70; ++code)
        m_events.insert({ControllerClass, code}, controller[code]);

    // Same scheme with its own numbering: codes 6 to 11 and 23 are gaps, so "Connection requested
    // by PC. Data:" lands on 12 and the last entry on 25.
    const QString pc[26] = {
        never,
        tr("Connection lost."),
        QStringLiteral("Internal warning service tool, data:"),
        QStringLiteral("Internal error service tool, data:"),
        QStringLiteral("Internal warning pd-software, data:"),
        QStringLiteral("Internal error pd-software, data:"),
        never,
        never,
        never,
        never,
        never,
        never,
        QStringLiteral("Connection requested by PC. Data:"),
        QStringLiteral("System config from PC:"),
        tr("Disconnected by user."),
        QStringLiteral("Mode config from PC:"),
        tr("HV OFF by software."),
        tr("Starting charge process."),
        tr("Starting DAC."),
        tr("Discharging and earthing measures have been acknowledged by user."),
        tr("Performing reset of the control unit."),
        QStringLiteral("Measurement started. Data:"),
        tr("Calibration data stored to EEPROM."),
        never,
        QStringLiteral("Loaddetection result via frequency of DAC process. Data:"),
        QStringLiteral("Dummy LOG message."),
    };
    // These go into the same table as the controller's texts; the different class number keeps
    // codes 0 to 25 from replacing those.
    for (int code = 0; code < 26; ++code)
        m_events.insert({PcClass, code}, pc[code]);
}

// A key outside both lists, such as {17, 70} or another class, yields an empty string. A gap
// inside a list does not: {17, 0} returns the placeholder, so testing for an empty result finds
// only unlisted keys. Texts that end in a colon come back as they stand, without any values added.
QString EventStrings::text(const Key& key) const
{
    return m_events.value(key);
}
