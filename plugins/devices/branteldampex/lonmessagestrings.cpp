/*
 * Turns the numbers in the controller's messages into names, operator texts and notification
 * levels. Static tables list event and state names in the order of their codes; the constructor
 * numbers them into hashes, and the lookups afterwards just read those hashes. Controller and PC
 * events share one hash, kept apart by the first member of the key, 17 or 18. The text lookups
 * fall back to a phrase holding the unknown number, so a code without an entry can still be told
 * from others.
 */
#include "lonmessagestrings.h"

#include "eventstrings.h"

#include "core/statustype.h"

#include <QCoreApplication>

namespace {

// One table row. The event code is not stored in it: it is the row's position in its array.
struct NamedClass
{
    const char* name;
    // The class that statusTypeOf switches on; rows with 0 or 1 reach its default branch and give
    // -1.
    int eventClass;
};

// The row order carries the codes, counted from 0: EVCTRL_CONNECTIONLOST becomes {17, 1} and
// EVCTRL_INTERR {17, 10}. A row inserted or removed in the middle renumbers every row after it.
const NamedClass controllerEvents[] = {
    {"EVCTRL_NOEVENT", 0},
    {"EVCTRL_CONNECTIONLOST", 6},
    {"EVCTRL_STATEREQUESTIGNORED", 2},
    {"EVCTRL_STATEREQUESTACCEPTED", 1},
    {"EVCTRL_STATEREQUESTEXECUTED", 1},
    {"EVCTRL_RDY", 0},
    {"EVCTRL_INTSVCINFO", 2},
    {"EVCTRL_INTINFO", 3},
    {"EVCTRL_INTSVCWRN", 4},
    {"EVCTRL_INTWRN", 5},
    {"EVCTRL_INTERR", 6},
    {"EVCTRL_VARIANT_MISMATCH", 5},
    {"EVCTRL_VARIANT_UNKNOWN", 6},
    {"EVCTRL_VERSION_MISMATCH", 6},
    {"EVCTRL_ENTERMODECONF", 2},
    {"EVCTRL_REGCONTENT", 1},
    {"EVCTRL_REGERR_ADDRINVALID", 6},
    {"EVCTRL_REGERR_READONLY", 6},
    {"EVCTRL_REGRDALL_RDY", 2},
    {"EVCTRL_CALIBCONTENT", 1},
    {"EVCTRL_CALIBERR_ADDRINVALID", 6},
    {"EVCTRL_SAFETY_STATE_UPDATE", 3},
    {"EVCTRL_HV_READY_TIMEOUT", 3},
    {"EVCTRL_SRCNEGUNEXPECTEDHVST", 6},
    {"EVCTRL_SRCPOSUNEXPECTEDHVST", 6},
    {"EVCTRL_SRCNEGFAULT", 6},
    {"EVCTRL_SRCPOSFAULT", 6},
    {"EVCTRL_SRCNEGUNEXPECTEDPWRUP", 6},
    {"EVCTRL_SRCPOSUNEXPECTEDPWRUP", 6},
    {"EVCTRL_SRCPWRUPTIMEOUT", 6},
    {"EVCTRL_SRCPWRDOWNTIMEOUT", 6},
    {"EVCTRL_SRCHVENATIMEOUT", 6},
    {"EVCTRL_SRCHVDISTIMEOUT", 6},
    {"EVCTRL_CHARGE_PROGRESS", 1},
    {"EVCTRL_CHARGED", 2},
    {"EVCTRL_BREAKDOWN", 5},
    {"EVCTRL_LOADDET_RESULT", 2},
    {"EVCTRL_LOAD_C_TOO_LOW", 5},
    {"EVCTRL_LOAD_C_TOO_HIGH", 5},
    {"EVCTRL_LOAD_C_UNDEFINED_HIGH", 5},
    {"EVCTRL_NOCHARGING", 5},
    {"EVCTRL_RES_VDET_ERROR", 6},
    {"EVCTRL_RES_VDET_INFO", 2},
    {"EVCTRL_RES_VDET_CONTINUOUS", 1},
    {"EVCTRL_RESERVED", 1},
    {"EVCTRL_UPDATEDETECTED", 2},
    {"EVCTRL_EEPROMINIT", 6},
    {"EVCTRL_STARTUP", 2},
    {"EVCTRL_ANALOG_VOLTAGE_ERR", 6},
    {"EVCTRL_SPI_FB_ERR", 6},
    {"EVCTRL_OVERVOLTAGE", 6},
    {"EVCTRL_UNEXPECTED_HVON", 6},
    {"EVCTRL_NO_CALIB_HVPARAM", 5},
    {"EVCTRL_NO_CALIB_DEVPARAM", 5},
    {"EVCTRL_NO_STATISTIC_DATA", 4},
    {"EVCTRL_NO_SWRESTR_MAXVOLT", 4},
    {"EVCTRL_DAC_COUNTER", 2},
    {"EVCTRL_LOGGING_FIFO_FULL", 2},
    {"EVCTRL_GASDISCHARGECOUNT", 4},
    {"EVCTRL_LOGGING_BACKUP_NEEDED", 5},
    {"EVCTRL_LOGGING_DUMMYMESSAGE", 2},
    {"EVCTRL_MISMATCH_ALIVEWATCHID", 2},
    {"EVCTRL_FATALERR_VIA_SLAVE", 6},
    {"EVCTRL_HARD_DISCONNECT", 5},
    {"EVCTRL_TIMEOUT_HVCONFIG", 3},
    {"EVCTRL_TIMEOUT_CHARGED", 3},
    {"EVCTRL_CONNECTED", 2},
    {"EVCTRL_COUPLING_DEVICE_NOT_CONNECTED", 5},
    {"EVCTRL_BREAKDOWN_CURRPULSE", 5},
    {"EVCTRL_VDIV_VMON_MISMATCH", 5},
};

// Counted from 0 like the table above, but under 18: EVPC_REGWR, the eighth row, becomes {18, 7}.
const NamedClass pcEvents[] = {
    {"EVPC_NOEVENT", 0},
    {"EVPC_CONNECTIONLOST", 6},
    {"EVPC_INTWRN_SVCTOOL", 5},
    {"EVPC_INTERR_SVCTOOL", 6},
    {"EVPC_INTWRN_PDSOFTWARE", 5},
    {"EVPC_INTERR_PDSOFTWARE", 6},
    {"EVPC_MASTERCONSOLE_MISO", 1},
    {"EVPC_REGWR", 1},
    {"EVPC_REGRD", 1},
    {"EVPC_REGRDALL", 1},
    {"EVPC_CALIBRD", 1},
    {"EVPC_CALIBWR", 1},
    {"EVPC_CONNECT", 2},
    {"EVPC_SYSCONFRDY", 2},
    {"EVPC_DISCONNECT", 3},
    {"EVPC_MODECONFRDY", 2},
    {"EVPC_SWHVOFF", 3},
    {"EVPC_HVCONFRDY", 3},
    {"EVPC_DAC", 3},
    {"EVPC_DISCHARGED", 2},
    {"EVPC_RESET", 3},
    {"EVPC_MEASUREMENT_STARTED", 3},
    {"EVPC_CALIBSTORE", 2},
    {"EVPC_REGACC_ABORT", 1},
    {"EVPC_LOADDET_C_FROM_DAC", 2},
    {"EVPC_LOGGING_DUMMYMESSAGE", 2},
};

// The index is the state number: SYSST_SYSCONFIG is 4 and the last name, SYSST_DISCHARGE, is 17.
// stateName(18) therefore gives "Unknown state 18".
const char* const stateNames[] = {
    "SYSST_NONE",           "SYSST_FATALERR",   "SYSST_STARTUP",    "SYSST_UNCONNECTED",
    "SYSST_SYSCONFIG",      "SYSST_DISCHARGED", "SYSST_MODECONFIG", "SYSST_REGACC",
    "SYSST_MODECONFIG_DAC", "SYSST_PREPARE",    "SYSST_HV_READY",   "SYSST_HV_PREPARE",
    "SYSST_HV_CONFIG",      "SYSST_HV_CHARGE",  "SYSST_HV_CHARGED", "SYSST_HV_CALIB",
    "SYSST_HV_DAC",         "SYSST_DISCHARGE",
};

} // namespace

// Texts are translated here once and stored, so the translator has to be installed before this
// object is built; a later change of language does not reach them.
LonMessageStrings::LonMessageStrings(QObject* parent)
    : QObject(parent)
    , m_eventStrings(new EventStrings)
{
    // Code 0 has an entry with an empty text, so safetyText returns an empty string for it and not
    // the "unknown" phrase.
    m_safetyTexts = {
        {0, QString()},
        {1, tr("Safety circuit interrupted via additional saftey circuit element.")},
        {2, tr("Safety circuit interrupted via cable sheath connection fault.")},
        {3, tr("Safety circuit interrupted via external emergency device.")},
        {4, tr("Safety circuit interrupted via interlock.")},
        {5, tr("Safety circuit interrupted via emergency button or HV off button.")},
        {6, tr("Source relaxation in progress.")},
        {7, tr("Ready for switching HV On.")},
        {8, tr("HV On. Be aware that HV generation can start.")},
    };
    int code = 0;
    // The table name is itself the source text of the translation; without a translation eventName
    // returns that name unchanged.
    for (const NamedClass& entry : controllerEvents)
        m_events.insert({17, code++},
                        new EventEntry{QCoreApplication::translate("LonMessageStrings", entry.name),
                                       entry.eventClass});
    // The count has to start again, or the first PC event would continue the controller's
    // numbering.
    code = 0;
    for (const NamedClass& entry : pcEvents)
        m_events.insert({18, code++},
                        new EventEntry{QCoreApplication::translate("LonMessageStrings", entry.name),
                                       entry.eventClass});
    int state = 0;
    for (const char* name : stateNames)
        m_stateNames.insert(state++, QString::fromLatin1(name));
}

LonMessageStrings::~LonMessageStrings()
{
    // The hash holds bare pointers and frees nothing itself, and m_eventStrings was created
    // without a parent, so both are released here.
    qDeleteAll(m_events);
    delete m_eventStrings;
}

QString LonMessageStrings::safetyText(int code) const
{
    const auto found = m_safetyTexts.constFind(code);
    // Compared with the end and not tested for an empty string, because an empty text is a valid
    // entry.
    if (found != m_safetyTexts.constEnd())
        return *found;
    return tr("Unknown safety message ") + QString::number(code);
}

QString LonMessageStrings::stateName(int state) const
{
    const auto found = m_stateNames.constFind(state);
    if (found != m_stateNames.constEnd())
        return *found;
    return QStringLiteral("Unknown state %1").arg(state);
}

QString LonMessageStrings::eventName(const Key& key) const
{
    // value() returns a null pointer for a missing key and does not insert one.
    if (const EventEntry* entry = m_events.value(key))
        return entry->name;
    return QStringLiteral("Unknown event %1:%2").arg(key.first).arg(key.second);
}

QString LonMessageStrings::eventText(const Key& key) const
{
    const QString text = m_eventStrings->text(key);
    if (!text.isEmpty())
        return text;
    // Just the code is shown, not the 17 or 18: {17, 200} gives "Unknown error 200".
    return tr("Unknown error") + QLatin1Char(' ') + QString::number(key.second);
}

int LonMessageStrings::statusTypeOf(const Key& key) const
{
    // For example, {17, 9} is EVCTRL_INTWRN of class 5 and gives StatusWarning, while {17, 3} has
    // class 1 and gives -1, the same as an unknown key.
    const EventEntry* entry = m_events.value(key);
    if (!entry)
        return -1;
    // Classes 2 and 4 are logged but never shown; 5 are warnings, 6 errors.
    switch (entry->eventClass) {
    case 2:
    case 4:
        return 4;
    case 3:
        return StatusInformation;
    case 5:
        return StatusWarning;
    case 6:
        return StatusError;
    default:
        return -1;
    }
}
