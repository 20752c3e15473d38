/*
 * Turns the codes, flag bytes and version numbers of the source's protocol into names, operator
 * texts, limits and decisions. The tables are indexed directly by the code, and lookups check the
 * bounds and fall back to a text that contains the number. Code names feed the toString functions,
 * while errorMessage and eventDetailMessage give the texts meant for the operator. voltageVariant
 * reduces the variant byte to a number from 0 to 5, which the range functions take and
 * operationModes consults. Nothing here keeps state, so the functions can be called in any order.
 */
#include "protocoldefinitions.h"

#include "ostranv.h"

#include <QStringList>

#include <array>
#include <iterator>

namespace {

// How an operator text is given to the reader: as it stands, or translated in the class's
// context with or without the code's name as disambiguation.
enum class Translate
{
    // Shown in the source language whatever translation is loaded, such as "Ok" or "---".
    Plain,
    // The code's name is part of the key under which the translation is found, so renaming a code
    // loses its translated text.
    WithName,
    // Used for texts that two codes share, such as "SF6 pressure too low" of ed_press and
    // ec_sln_press; one translation then serves both.
    WithoutComment,
};

// One row of a table whose index is the code: the name goes into traces, the text to the operator.
// The text is also the translation key, so new wording needs its translation renewed.
struct Coded
{
    const char* name;
    const char* text;
    Translate translate;
};

// The table's size is deduced from the array, so a longer table needs no change here. The test for
// negative values has to precede the cast to size_t. State 19, one past the end of stateNames,
// gives "st_unknown(19)".
template <size_t N> QString nameOf(const char* const (&names)[N], int value, const char* prefix)
{
    if (value >= 0 && size_t(value) < N)
        return QString::fromLatin1(names[value]);
    return QStringLiteral("%1unknown(%2)").arg(QLatin1String(prefix)).arg(value);
}

QString operatorText(const Coded& coded)
{
    // There is no default label, so a compiler that checks switches over enumerations can report a
    // new way of translating that is not handled.
    switch (coded.translate) {
    case Translate::Plain:
        return QString::fromLatin1(coded.text);
    case Translate::WithName:
        return QCoreApplication::translate("ProtocolDefinitions", coded.text, coded.name);
    case Translate::WithoutComment:
        break;
    }
    return QCoreApplication::translate("ProtocolDefinitions", coded.text);
}

// In this and the following name tables the position is the code: 14 is xr_poll and 15 xr_rstrt.
// An entry inserted in the middle would shift every later name; new codes belong at the end.
const char* const requestNames[] = {
    "xr_none", "xr_watch", "xr_wink",  "xr_test",  "xr_init",  "xr_prep", "xr_hvdis", "xr_hvoff",
    "xr_shot", "xr_dsequ", "xr_clear", "xr_retry", "xr_reset", "xr_quit", "xr_poll",  "xr_rstrt"};

// The high-voltage events lie together from xe_hv_inf, 12, to xe_hv_end, 20; the reply handling
// tests for them as a range.
const char* const eventNames[] = {
    "xe_none",   "xe_requ_on", "xe_requ_no", "xe_requ_ok", "xe_requ_ko", "xe_warng",
    "xe_error",  "xe_asyn_x",  "xe_ready",   "xe_card",    "xe_asyn_y",  "xe_asyn_z",
    "xe_hv_inf", "xe_hv_dis",  "xe_hv_out",  "xe_hv_on",   "xe_hv_act",  "xe_hv_stb",
    "xe_hv_rdy", "xe_hv_off",  "xe_hv_end",  "xe_state",   "xe_usmsg",   "xe_rtime"};

// By position 1 is the warning, 2 and 3 are the errors and 4 and 5 the fatal types, the same split
// as in isWarning, isError and isFatal.
const char* const errorTypeNames[] = {"et_none",    "et_warning", "et_n_async",
                                      "et_n_trans", "et_f_fatal", "et_f_state"};

// The table covers more modes than the program requests: deviceMode yields only md_none and the
// four from md_xvlf to md_xdmpp.
const char* const deviceModeNames[] = {"md_none",  "md_dcneg", "md_dcpos", "md_vlf", "md_no_1",
                                       "md_no_2",  "md_dmpn",  "md_dmpp",  "md_sfl", "md_xvlf",
                                       "md_xvlfd", "md_xdmpn", "md_xdmpp"};

// The states that the reply handling takes as high voltage are the run from st_prepare, 10, to
// st_charged, 14; st_turnoff follows directly.
const char* const stateNames[] = {
    "st_none",    "st_startup", "st_connect", "st_init",    "st_remove", "st_setpar", "st_insert",
    "st_notacc",  "st_extpar",  "st_store",   "st_prepare", "st_enable", "st_turnon", "st_active",
    "st_charged", "st_turnoff", "st_retry",   "st_close",   "st_restart"};

const char* const serviceNames[] = {"sv_none",       "sv_demo",       "sv_relax",
                                    "sv_long",       "sv_cal_dac_vo", "sv_cal_adc_vo",
                                    "sv_cal_dac_cu", "sv_cal_adc_cu"};

const char* const networkStateNames[] = {"ns_start_0", "ns_start_1", "ns_start_2",
                                         "ns_start_3", "ns_running", "ns_restart"};

// These names are not for traces alone: userMessageText returns them, and the reply handling puts
// them into its information messages.
const char* const userMessageNames[] = {
    "um_none",    "um_connect", "um_init",    "um_remove",  "um_setp_nv", "um_setpar",
    "um_setparc", "um_setparx", "um_set_mo",  "um_set_ra",  "um_set_ti",  "um_set_vo",
    "um_set_pu",  "um_set_nu",  "um_insert",  "um_isfoul",  "um_isinvd",  "um_isfull",
    "um_isflty",  "um_iskept",  "um_extpar",  "um_store",   "um_check",   "um_prepare",
    "um_enable",  "um_turnon",  "um_act_go",  "um_act_bk",  "um_dstdby",  "um_dchrge",
    "um_dready",  "um_dignit",  "um_dpause",  "um_dkeysh",  "um_turnoff", "um_retry",
    "um_close",   "um_restart", "um_print",   "um_s_more",  "um_s_pmism", "um_s_hvpar",
    "um_s_prot",  "um_s_list",  "um_s_lang",  "um_s_user",  "um_s_clock", "um_s_clset",
    "um_s_syinf", "um_s_liinf", "um_s_code",  "um_s_pass",  "um_s_setpw", "um_s_clear",
    "um_s_calvo", "um_s_calcu", "um_s_calib", "um_s_stats", "um_s_stclr", "um_s_serv",
    "um_s_conf",  "um_s_cset",  "um_s_nocfg", "um_s_noacc"};

// Details 0 to 18. A row may be added at the end without touching the lookups, which take the size
// from the array.
const Coded eventDetails[] = {
    {"ed_none", "Unknown message", Translate::Plain},
    {"ed_wait", "Checking...", Translate::Plain},
    {"ed_lock", "Disabled by Interlock Key", Translate::WithName},
    {"ed_emint", "Disabled by EMERGENCY OFF", Translate::WithName},
    {"ed_emext", "Disabled by ext. safety device", Translate::WithName},
    {"ed_door", "Door contact(s)", Translate::WithName},
    {"ed_coupl", "Modules not properly connected", Translate::WithName},
    {"ed_press", "SF6 pressure too low", Translate::WithoutComment},
    {"ed_humid", "Humidity sensor", Translate::WithName},
    {"ed_conn", "HV cable not properly connected", Translate::WithName},
    {"ed_ground", "Check the protective earth connection!", Translate::WithName},
    {"ed_shield", "Cable shield not properly connected", Translate::WithName},
    {"ed_drop", "Cable cannot be charged", Translate::WithName},
    {"ed_down", "Breakdown in cable", Translate::WithName},
    {"ed_over", "Test finished", Translate::WithName},
    {"ed_pdmc", "HV off by user", Translate::WithName},
    {"ed_error", "HV off by system", Translate::WithName},
    {"ed_okay", "Ok", Translate::Plain},
    {"ed_rhvoff", "Remote HV off by user", Translate::WithName},
};

// Error codes 0 to 77 with their operator texts; 78 has a name only.
const Coded errorCodes[] = {
    {"ec_none", "Unknown error", Translate::WithName},
    {"ec_maf_evbuf", "Event overflow", Translate::WithName},
    {"ec_maf_fails", "Slave not found", Translate::WithName},
    {"ec_maf_synch", "Slave not ready", Translate::WithName},
    {"ec_maf_slver", "Unknown slave", Translate::WithName},
    {"ec_maf_alive", "Communication between master and slave interrupted", Translate::WithName},
    {"ec_maf_pnode", "protocol node missing", Translate::WithName},
    {"ec_maf_confg", "Configuration changed. Restart necessary.", Translate::WithName},
    {"ec_slf_state", "State mismatch", Translate::WithoutComment},
    {"ec_slf_maver", "Unknown master", Translate::WithName},
    {"ec_slf_alive", "Slave timeout", Translate::WithName},
    {"ec_slf_lock", "Slave is locked", Translate::WithName},
    {"ec_slf_vok", "VOK malfunction", Translate::WithName},
    {"ec_slf_spi", "SPI data error", Translate::WithName},
    {"ec_slt_param", "Parameter error", Translate::WithoutComment},
    {"ec_slt_srcon", "Failure while turning on", Translate::WithName},
    {"ec_slt_disch", "SYSTEM NOT DISCHARGED!", Translate::WithName},
    {"ec_slt_isoff", "Failure while turning off", Translate::WithName},
    {"ec_sln_kon", "HV already enabled", Translate::WithName},
    {"ec_sln_jmp", "Jumper position on PCB changed", Translate::WithName},
    {"ec_sln_empty", "---", Translate::Plain},
    {"ec_sln_press", "SF6 pressure too low", Translate::WithoutComment},
    {"ec_sln_sgd", "EARTHING SWITCH OPEN", Translate::WithName},
    {"ec_sln_sld", "Circuit breaker closed (unpermitted)", Translate::WithName},
    {"ec_sln_sdd", "Discharge switch not open", Translate::WithName},
    {"ec_sln_xoff", "HV source on", Translate::WithName},
    {"ec_sln_xon", "Error in HV source(s)!", Translate::WithName},
    {"ec_sln_ocd", "Overcurrent", Translate::WithName},
    {"ec_sln_negok", "HV polarity +", Translate::WithName},
    {"ec_sln_posok", "HV polarity -", Translate::WithName},
    {"ec_sln_dld", "Residual voltage detected", Translate::WithName},
    {"ec_sln_ovd", "Overvoltage", Translate::WithName},
    {"ec_sln_ovf", "Measurement data overflow in OSTRA", Translate::WithName},
    {"ec_prn_crmvd", "System card removed", Translate::WithName},
    {"ec_prn_cfull", "System card is full", Translate::WithName},
    {"ec_prn_cform", "Bad system card format", Translate::WithName},
    {"ec_prn_crdwr",
     "The OSTRA 40/60 test system cannot log test data, because the "
     "SystemCard is missing or faulty.\r\nPlease insert a valid SystemCard or "
     "disable the logging function on the OSTRA 40/60.",
     Translate::WithName},
    {"ec_prn_prot", "Error while writing protocol", Translate::WithName},
    {"ec_maw_confg", "Configuration changed", Translate::WithName},
    {"ec_maw_fmemo", "Memory written", Translate::Plain},
    {"ec_maw_cardp", "Bad parameter(s) found on system card", Translate::WithName},
    {"ec_maw_setup", "Setup is faulty", Translate::WithName},
    {"ec_maw_passw", "Access denied", Translate::WithName},
    {"ec_maw_pwyes", "Access granted", Translate::WithName},
    {"ec_maw_pwold", "Not accepted", Translate::WithName},
    {"ec_slw_relax", "OSTRA is now in Relax-Mode", Translate::WithName},
    {"ec_slw_demon", "OSTRA is now in demo mode", Translate::WithName},
    {"ec_slw_calok", "Calibration values stored", Translate::WithName},
    {"ec_slw_calno", "Not calibrated", Translate::WithName},
    {"ec_prw_clear", "No data to be printed", Translate::WithName},
    {"ec_prw_print", "Printer error", Translate::WithName},
    {"ec_prw_noiic", "IIC-bus error", Translate::WithName},
    {"ec_prn_cpage", "Checksum error", Translate::WithName},
    {"ec_maw_cfgon", "System is unlocked", Translate::WithName},
    {"ec_maw_ccyes", "Entered configuration code accepted", Translate::WithName},
    {"ec_maw_pwnew", "Password stored", Translate::WithName},
    {"ec_prn_ccomp", "Incompatible system card", Translate::WithName},
    {"ec_slf_conf", "Illegal configuration", Translate::WithName},
    {"ec_slt_gnd", "SYSTEM NOT GROUNDED!", Translate::WithName},
    {"ec_man_calib", "Calibration in DC mode only", Translate::WithName},
    {"ec_slw_cntok", "Statistical data stored", Translate::WithName},
    {"ec_slw_cntko", "Maintenance required", Translate::WithName},
    {"ec_sln_ignit", "Ignition of thyristor switch failed!", Translate::WithName},
    {"ec_sln_dmpch", "Connected load too high!", Translate::WithName},
    {"ec_sln_dmpsh", "Timeout in DAC mode", Translate::WithName},
    {"ec_pdm_wink", "PDMC attached", Translate::Plain},
    {"ec_pdm_test", "PDMC connected", Translate::Plain},
    {"ec_pdm_conf", "Not configured", Translate::WithName},
    {"ec_pdm_vers", "Unknown version", Translate::WithName},
    {"ec_pdm_clash", "Task conflict", Translate::WithName},
    {"ec_pdm_local", "Not connected", Translate::WithName},
    {"ec_pdm_alive", "Watchdog failed", Translate::WithName},
    {"ec_pdm_scard", "System card inserted in OSTRA", Translate::WithName},
    {"ec_pdm_clear", "Message lapse", Translate::Plain},
    {"ec_pdm_state", "State mismatch", Translate::WithoutComment},
    {"ec_pdm_avail", "Unknown request", Translate::WithName},
    {"ec_pdm_param", "Parameter error", Translate::WithoutComment},
    {"ec_pdm_lost", "Connection lost", Translate::WithName},
};

// errorCodeText answers 78 with this name, whereas errorMessage finds no row for it and gives
// "Unknown error (78)".
const char* const errorCodeLastName = "ec_pdm_rlock";
constexpr int errorCodeCount = int(std::size(errorCodes)) + 1; // ec_pdm_rlock has no text
// Catches a row lost or doubled while editing, which would move all later codes; two swapped rows
// would still pass.
static_assert(std::size(errorCodes) == 78, "error codes 0 to 77 carry a text");

// Names of the bits 0 to 7 of a flag byte; an empty name is never printed.
using BitNames = std::array<const char*, 8>;

// Lists the names of the set bits from the lowest up, separated by commas. With the request flags,
// 0x21 has bits 0 and 5 set and gives "tst_ew, disp_m"; 0 gives an empty text. Set bits without a
// name are left out.
QString flagsText(unsigned value, const BitNames& low, const BitNames* high = nullptr)
{
    QStringList names;
    for (int bit = 0; bit < 8; ++bit)
        if ((value & (1u << bit)) && low[size_t(bit)][0])
            names << QString::fromLatin1(low[size_t(bit)]);
    // The second set of names covers bits 8 to 15: a polarity word of 0x4004 has bits 2 and 14 set
    // and gives "hvact_n, hvend_n".
    if (high)
        for (int bit = 0; bit < 8; ++bit)
            if ((value & (0x100u << bit)) && (*high)[size_t(bit)][0])
                names << QString::fromLatin1((*high)[size_t(bit)]);
    return names.join(QStringLiteral(", "));
}

const BitNames requestFlagNames{"tst_ew", "tst_en", "tst_ef", "tst_ed", "disp_p", "disp_m", "", ""};
// i_pdmc, bit 3, matters beyond the trace: without it operationModes offers nothing.
const BitNames optionFlagNames{"bd_det", "curr_m", "sh_flt", "i_pdmc",
                               "dmp_ac", "",       "print",  "pcard"};
// The four voltage names come first, in the order in which voltageVariant tests them. v_asym. is
// the flag that takes away the positive DAC modes.
const BitNames variantFlagNames{"v_28kv", "v_40kv", "v_60kv",  "v_80kv",
                                "",       "",       "v_asym.", "v_igns"};
const BitNames measurementFlagNames{"vpause", "vexset", "vconst", "vready",
                                    "tphase", "active", "append", "cyclic"};
// Low names belong to byte 14 of the measured values and high names to byte 15, in the order in
// which pflags() joins them. Every quantity has a negative bit followed by a positive one; the
// conversion to signed values looks at the negative bit alone.
const BitNames polarityLowNames{"cuact_n", "cuact_p", "hvact_n", "hvact_p",
                                "hvref_n", "hvref_p", "vlf_n",   "vlf_p"};
const BitNames polarityHighNames{"cumem_n", "cumem_p", "hvmem_n", "hvmem_p",
                                 "cuend_n", "cuend_p", "hvend_n", "hvend_p"};

QString items(const QStringList& list)
{
    return list.join(QStringLiteral(", "));
}

// Limits in volts and amperes: the first row allows 3 to 28 kV and up to 12 mA.
struct Variant
{
    double minVoltage;
    double maxVoltage;
    double maxCurrent;
};

// Variants 1 to 5; every one of them has the test-time range 00:01:00 to 01:30:00.
const Variant variants[] = {{3000, 28000, 0.012},
                            {3000, 40000, 0.007},
                            {3000, 60000, 0.005},
                            {5000, 80000, 0.0125},
                            {3000, 30000, 0.012}};

// Guards the access to variants[variant - 1]. Variant 0, the answer of voltageVariant for a source
// without a voltage bit, fails here too.
bool isVariant(int variant)
{
    return variant >= 1 && variant <= int(std::size(variants));
}

} // namespace

QString ProtocolDefinitions::requestText(int code)
{
    return nameOf(requestNames, code, "xr_");
}

QString ProtocolDefinitions::eventText(int code)
{
    return nameOf(eventNames, code, "xe_");
}

QString ProtocolDefinitions::errorCodeText(int code)
{
    // Code 78 is tested first because it lies one past the end of errorCodes; the second test
    // keeps the index within 0 to 77. Code 79 gives "ec_unknown(79)".
    if (code == errorCodeCount - 1)
        return QString::fromLatin1(errorCodeLastName);
    if (code >= 0 && code < errorCodeCount - 1)
        return QString::fromLatin1(errorCodes[code].name);
    return QStringLiteral("ec_unknown(%1)").arg(code);
}

QString ProtocolDefinitions::errorMessage(int code)
{
    // The bound is the table's own size and not errorCodeCount, which is one larger and would
    // allow a read past the end for code 78.
    if (code >= 0 && code < int(std::size(errorCodes)))
        return operatorText(errorCodes[code]);
    return tr("Unknown error (%1)").arg(code);
}

QString ProtocolDefinitions::eventDetailText(int detail)
{
    if (detail >= 0 && detail < int(std::size(eventDetails)))
        return QString::fromLatin1(eventDetails[detail].name);
    return QStringLiteral("ed_unknown(%1)").arg(detail);
}

QString ProtocolDefinitions::eventDetailMessage(int detail)
{
    // Same table as eventDetailText, but the text for the operator instead of the code's name;
    // detail 19 gives "Unknown condition (19)", itself open to translation.
    if (detail >= 0 && detail < int(std::size(eventDetails)))
        return operatorText(eventDetails[detail]);
    return tr("Unknown condition (%1)").arg(detail);
}

QString ProtocolDefinitions::stateText(int state)
{
    return nameOf(stateNames, state, "st_");
}

QString ProtocolDefinitions::userMessageText(int message)
{
    return nameOf(userMessageNames, message, "um_");
}

QString ProtocolDefinitions::requestFlagsText(quint8 xflags)
{
    return flagsText(xflags, requestFlagNames);
}

QString ProtocolDefinitions::optionFlagsText(quint8 sopt)
{
    return flagsText(sopt, optionFlagNames);
}

QString ProtocolDefinitions::variantText(quint8 svar)
{
    return flagsText(svar, variantFlagNames);
}

QString ProtocolDefinitions::measurementFlagsText(quint8 fflags)
{
    return flagsText(fflags, measurementFlagNames);
}

QString ProtocolDefinitions::polarityFlagsText(quint16 pflags)
{
    // The only flag text of two bytes, hence the second set of names.
    return flagsText(pflags, polarityLowNames, &polarityHighNames);
}

bool ProtocolDefinitions::isWarning(int errorType)
{
    return errorType == et_warning;
}

bool ProtocolDefinitions::isError(int errorType)
{
    // Both et_n types count alike. The three tests exclude each other, and an error type outside 1
    // to 5 satisfies none of them, so the reply handling treats it as no error.
    return errorType == et_n_async || errorType == et_n_trans;
}

bool ProtocolDefinitions::isFatal(int errorType)
{
    return errorType == et_f_fatal || errorType == et_f_state;
}

bool ProtocolDefinitions::hasTransaction(const NVD_VLF_TO_PDM& record)
{
    // Transaction number 0 stands for no transaction, so it is not usable as the number of a
    // request whose reply is to be recognised.
    return record.transaction() != 0;
}

QString ProtocolDefinitions::toString(const NVD_ALIVE_X& nv)
{
    // The node prints as 0 for a record built from count and version, because that constructor
    // leaves byte 1 alone.
    return QStringLiteral("NVD_ALIVE_X [%1]")
        .arg(items({QStringLiteral("count = %1").arg(nv.count()),
                    QStringLiteral("node = %1").arg(nv.node()),
                    QStringLiteral("vers = %1.%2").arg(nv.majorVersion()).arg(nv.minorVersion())}));
}

QString ProtocolDefinitions::toString(const NVD_MDATA& nv)
{
    // The numbers are raw, without unit or sign: hv_actval = 2000 means 20 kV, and whether it is
    // negative shows only in pflags as hvact_n.
    return QStringLiteral("NVD_MDATA [%1]")
        .arg(items({QStringLiteral("hv_refval = %1").arg(nv.hv_refval()),
                    QStringLiteral("hv_actval = %1").arg(nv.hv_actval()),
                    QStringLiteral("cu_actval = %1").arg(nv.cu_actval()),
                    QStringLiteral("hv_endval = %1").arg(nv.hv_endval()),
                    QStringLiteral("cu_endval = %1").arg(nv.cu_endval()),
                    QStringLiteral("hv_memval = %1").arg(nv.hv_memval()),
                    QStringLiteral("cu_memval = %1").arg(nv.cu_memval()),
                    QStringLiteral("pflags = [%1]").arg(polarityFlagsText(nv.pflags())),
                    QStringLiteral("fcount = %1").arg(nv.fcount()),
                    QStringLiteral("fflags = [%1]").arg(measurementFlagsText(nv.fflags()))}));
}

QString ProtocolDefinitions::toString(const NVD_PDM_TO_VLF& nv)
{
    // A prepare request with transaction 7 starts as "xr_prep(7) [xflags = [disp_m], mode = ...".
    // The field list is inserted last, so nothing in it can be taken for a placeholder of the
    // outer text.
    return QStringLiteral("%1(%2) [%3]")
        .arg(requestText(nv.xrnum()))
        .arg(nv.transaction())
        .arg(items({QStringLiteral("xflags = [%1]").arg(requestFlagsText(nv.xflags())),
                    QStringLiteral("mode = %1").arg(nameOf(deviceModeNames, nv.mode(), "md_")),
                    QStringLiteral("pvolt = %1kv").arg(nv.pvolt()),
                    QStringLiteral("ptime = %1min").arg(nv.ptime()),
                    QStringLiteral("dvolt = %1kv").arg(nv.dvolt()),
                    QStringLiteral("dsequ = %1").arg(nv.dsequ())}));
}

QString ProtocolDefinitions::toString(const NVD_SDATA& nv)
{
    // Raw units again: hv_setval = 2000 is 20 kV and cu_setval = 12000 is 12 mA.
    return QStringLiteral("NVD_SDATA [%1]")
        .arg(items({QStringLiteral("hv_setval = %1").arg(nv.hv_setval()),
                    QStringLiteral("cu_setval = %1").arg(nv.cu_setval())}));
}

QString ProtocolDefinitions::toString(const NVD_VLF_TO_PDM& nv)
{
    // The line opens with the event and not with the request, which follows as xrnum; the
    // transaction number in parentheses is what pairs it with the line of the request.
    return QStringLiteral("%1(%2) [%3]")
        .arg(eventText(nv.event()))
        .arg(nv.transaction())
        .arg(items({QStringLiteral("xrnum = %1").arg(requestText(nv.xrnum())),
                    QStringLiteral("etype = %1").arg(nameOf(errorTypeNames, nv.etype(), "et_")),
                    QStringLiteral("ecode = %1").arg(errorCodeText(nv.ecode())),
                    QStringLiteral("evdet = %1").arg(eventDetailText(nv.evdet())),
                    QStringLiteral("usmsg = %1").arg(userMessageText(nv.usmsg())),
                    QStringLiteral("state = %1").arg(stateText(nv.state())),
                    QStringLiteral("serv = %1").arg(nameOf(serviceNames, nv.serv(), "sv_")),
                    QStringLiteral("kvlim = %1kV").arg(nv.kvlim()),
                    QStringLiteral("rtime = %1s").arg(nv.rtime())}));
}

QString ProtocolDefinitions::toString(const NVD_WATCH& nv)
{
    // The version, sopt and svar printed here are the inputs of operationModes and voltageVariant,
    // so this line shows why a source gets its modes and limits.
    return QStringLiteral("NVD_WATCH [%1]")
        .arg(items({QStringLiteral("netst = %1").arg(nameOf(networkStateNames, nv.netst(), "ns_")),
                    QStringLiteral("count = %1").arg(nv.count()),
                    QStringLiteral("sopt = [%1]").arg(optionFlagsText(nv.sopt())),
                    QStringLiteral("vers = %1.%2").arg(nv.majorVersion()).arg(nv.minorVersion()),
                    QStringLiteral("lver = %1").arg(nv.lver()),
                    QStringLiteral("svar = [%1]").arg(variantText(nv.svar()))}));
}

// Gives the index, counted from 1, for the range functions. With v_28kv and v_40kv both set the
// answer is 1 or 5, never 2. The v_28kv bit means variant 5, with its 30 kV limit, only when the
// major version equals majorVersion3; any other major version gets variant 1.
int ProtocolDefinitions::voltageVariant(quint8 svar, int majorVersion)
{
    // The lowest voltage bit decides.
    if (svar & v_28kv)
        return majorVersion == majorVersion3 ? 5 : 1;
    if (svar & v_40kv)
        return 2;
    if (svar & v_60kv)
        return 3;
    if (svar & v_80kv)
        return 4;
    // No voltage bit is set: the range functions answer 0 with empty ranges.
    return 0;
}

QPair<double, double> ProtocolDefinitions::voltageRange(int variant)
{
    // An unknown variant gets the range 0 to 0, which admits no voltage above 0.
    if (!isVariant(variant))
        return {0.0, 0.0};
    const Variant& v = variants[variant - 1];
    return {v.minVoltage, v.maxVoltage};
}

QPair<double, double> ProtocolDefinitions::currentRange(int variant)
{
    if (!isVariant(variant))
        return {0.0, 0.0};
    // The lower limit is 0 for every variant; only the maximum comes from the table.
    return {0.0, variants[variant - 1].maxCurrent};
}

QPair<QTime, QTime> ProtocolDefinitions::timeRange(int variant)
{
    // The times are invalid rather than 00:00:00, so a caller can recognise an unknown variant
    // with isValid().
    if (!isVariant(variant))
        return {QTime(), QTime()};
    return {QTime(0, 1, 0), QTime(1, 30, 0)};
}

// Modes come in pairs, the plain one and its test form. A source with i_pdmc set gets at least the
// negative DAC pair; one of variant 5 with v_asym gets nothing more.
QList<OperationMode> ProtocolDefinitions::operationModes(quint8 sopt, quint8 svar, int majorVersion)
{
    QList<OperationMode> modes;
    if (!(sopt & i_pdmc))
        return modes;
    // Only variant 5 loses the cosine-rectangular pair. A source without a voltage bit has variant
    // 0 and keeps it, although its ranges are empty.
    if (voltageVariant(svar, majorVersion) != 5)
        modes << OperationModeCosRect << OperationModeCosRectTest;
    modes << OperationModeDacNeg << OperationModeDacNegTest;
    if (!(svar & v_asym))
        modes << OperationModeDacPos << OperationModeDacPosTest;
    return modes;
}

// The DAC modes share one device mode with their test forms, whereas the cosine-rectangular mode
// and its test form differ: md_xvlfd and md_xvlf. A mode not listed gives md_none, which
// packPrepare writes into the request without refusing it.
int ProtocolDefinitions::deviceMode(int operationMode)
{
    switch (operationMode) {
    case OperationModeDacPos:
    case OperationModeDacPosTest:
        return md_xdmpp;
    case OperationModeDacNeg:
    case OperationModeDacNegTest:
        return md_xdmpn;
    case OperationModeCosRect:
        return md_xvlfd;
    case OperationModeCosRectTest:
        return md_xvlf;
    default:
        return md_none;
    }
}

bool ProtocolDefinitions::supportsRestart(int major, int minor)
{
    // 2.46 and 3.0 qualify, 2.45 and 1.99 do not. This bound is separate from the table in
    // announcedVersion, which already supports 2.45.
    return major > 2 || (major == 2 && minor > 45);
}
