#pragma once

// The vocabulary of the network-variable protocol between the program and the controller of the
// Ostra or Mivex source: the codes carried in the network variables, the names of the flag
// bits, the operator texts of error codes and event details, the classes of error types, a
// one-line text of each network variable, and the source's capabilities (variants with their
// ranges, the modes a source offers, the device mode of an operation mode, the firmware that
// takes the restart request). Everything is a pure function and may be called from any thread.

#include "devices/operationmode.h"

#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QString>
#include <QTime>

class NVD_ALIVE_X;
class NVD_MDATA;
class NVD_PDM_TO_VLF;
class NVD_SDATA;
class NVD_VLF_TO_PDM;
class NVD_WATCH;

class ProtocolDefinitions
{
    Q_DECLARE_TR_FUNCTIONS(ProtocolDefinitions)

public:
    // Request codes (xrnum).
    enum RequestCode : quint8
    {
        xr_none = 0,
        xr_watch = 1,
        xr_wink = 2,
        xr_test = 3,
        xr_init = 4,
        xr_prep = 5,
        xr_hvdis = 6,
        xr_hvoff = 7,
        xr_shot = 8,
        xr_dsequ = 9,
        xr_clear = 10,
        xr_retry = 11,
        xr_reset = 12,
        xr_quit = 13,
        xr_poll = 14,
        xr_rstrt = 15,
    };

    // Event codes (NVE_EVNUM_X).
    enum EventCode : quint8
    {
        xe_none = 0,
        xe_requ_on = 1,
        xe_requ_no = 2,
        xe_requ_ok = 3,
        xe_requ_ko = 4,
        xe_warng = 5,
        xe_error = 6,
        xe_asyn_x = 7,
        xe_ready = 8,
        xe_card = 9,
        xe_asyn_y = 10,
        xe_asyn_z = 11,
        xe_hv_inf = 12,
        xe_hv_dis = 13,
        xe_hv_out = 14,
        xe_hv_on = 15,
        xe_hv_act = 16,
        xe_hv_stb = 17,
        xe_hv_rdy = 18,
        xe_hv_off = 19,
        xe_hv_end = 20,
        xe_state = 21,
        xe_usmsg = 22,
        xe_rtime = 23,
    };

    enum ErrorType : quint8
    {
        et_none = 0,
        et_warning = 1,
        et_n_async = 2,
        et_n_trans = 3,
        et_f_fatal = 4,
        et_f_state = 5,
    };

    enum DeviceMode : quint8
    {
        md_none = 0,
        md_dcneg = 1,
        md_dcpos = 2,
        md_vlf = 3,
        md_no_1 = 4,
        md_no_2 = 5,
        md_dmpn = 6,
        md_dmpp = 7,
        md_sfl = 8,
        md_xvlf = 9,
        md_xvlfd = 10,
        md_xdmpn = 11,
        md_xdmpp = 12,
    };

    enum DeviceState : quint8
    {
        st_none = 0,
        st_startup = 1,
        st_connect = 2,
        st_init = 3,
        st_remove = 4,
        st_setpar = 5,
        st_insert = 6,
        st_notacc = 7,
        st_extpar = 8,
        st_store = 9,
        st_prepare = 10,
        st_enable = 11,
        st_turnon = 12,
        st_active = 13,
        st_charged = 14,
        st_turnoff = 15,
        st_retry = 16,
        st_close = 17,
        st_restart = 18,
    };

    // Event details of the safety circuit (evdet).
    enum EventDetail : quint8
    {
        ed_none = 0,
        ed_wait = 1,
        ed_lock = 2,
        ed_emint = 3,
        ed_emext = 4,
        ed_door = 5,
        ed_coupl = 6,
        ed_press = 7,
        ed_humid = 8,
        ed_conn = 9,
        ed_ground = 10,
        ed_shield = 11,
        ed_drop = 12,
        ed_down = 13,
        ed_over = 14,
        ed_pdmc = 15,
        ed_error = 16,
        ed_okay = 17,
        ed_rhvoff = 18,
    };

    // The error and user-message codes the program acts on by value.
    enum : quint8
    {
        ec_pdm_clear = 73,
        ec_pdm_lost = 77,
        ec_pdm_rlock = 78,
    };
    enum UserMessage : quint8
    {
        um_none = 0,
        um_remove = 3,
        um_setp_nv = 4,
        um_isfull = 17,
        um_enable = 24,
        um_turnon = 25,
        um_act_go = 26,
        um_dstdby = 28,
        um_dchrge = 29,
        um_dready = 30,
        um_dignit = 31,
        um_dpause = 32,
        um_turnoff = 34,
    };

    // Bits of the flag bytes.
    enum : quint8
    {
        tst_en = 0x02,  // xflags
        disp_m = 0x20,  // xflags
        i_pdmc = 0x08,  // sopt
        v_28kv = 0x01,  // svar
        v_40kv = 0x02,  // svar
        v_60kv = 0x04,  // svar
        v_80kv = 0x08,  // svar
        v_asym = 0x40,  // svar
        cyclic = 0x80,  // fflags
        cuact_n = 0x01, // pflags, first byte
        hvact_n = 0x04, // pflags, first byte
        cuend_n = 0x10, // pflags, second byte
        hvend_n = 0x40, // pflags, second byte
    };

    // The firmware major version whose 28 kV variant is a 30 kV source.
    static constexpr int majorVersion3 = 3;

    static QString requestText(int code);
    static QString eventText(int code);
    static QString errorCodeText(int code);
    static QString errorMessage(int code);
    static QString eventDetailText(int detail);
    static QString eventDetailMessage(int detail);
    static QString stateText(int state);
    static QString userMessageText(int message);
    static QString requestFlagsText(quint8 xflags);
    static QString optionFlagsText(quint8 sopt);
    static QString variantText(quint8 svar);
    static QString measurementFlagsText(quint8 fflags);
    // The two pflags bytes, the first in the low byte.
    static QString polarityFlagsText(quint16 pflags);

    static bool isWarning(int errorType);
    static bool isError(int errorType);
    static bool isFatal(int errorType);
    static bool hasTransaction(const NVD_VLF_TO_PDM& record);

    static QString toString(const NVD_ALIVE_X& nv);
    static QString toString(const NVD_MDATA& nv);
    static QString toString(const NVD_PDM_TO_VLF& nv);
    static QString toString(const NVD_SDATA& nv);
    static QString toString(const NVD_VLF_TO_PDM& nv);
    static QString toString(const NVD_WATCH& nv);

    // Capabilities of a source.
    static int voltageVariant(quint8 svar, int majorVersion);
    static QPair<double, double> voltageRange(int variant);
    static QPair<double, double> currentRange(int variant);
    static QPair<QTime, QTime> timeRange(int variant);
    static QList<OperationMode> operationModes(quint8 sopt, quint8 svar, int majorVersion);
    static int deviceMode(int operationMode);
    static bool supportsRestart(int major, int minor);
};
