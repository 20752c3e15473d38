// What the Ostra handler does with an accepted reply or event record of the source (error
// types, replies to requests, events and changes of the source's state) and with every record of
// measured values.

#include "abstractprotocolhandler.h"

#include "protocoldefinitions.h"

#include <QDebug>
#include <QTimer>

#include <cmath>

namespace {

using PD = ProtocolDefinitions;

const char* const tag = "[AbstractProtocolHandler]:";

// Codes that produce no message.
const QSet<int> silentErrorCodes{PD::ec_pdm_clear};
// This set has a second use: safetyCircuitReport takes these details as a closed circuit, so a
// detail added here also stops failing a test.
const QSet<int> silentEventDetails{PD::ed_none, PD::ed_wait, PD::ed_okay};
const QSet<int> silentUserMessages{PD::um_setp_nv, PD::um_enable, PD::um_turnon, PD::um_act_go,
                                   PD::um_dstdby,  PD::um_dchrge, PD::um_dready, PD::um_dignit,
                                   PD::um_dpause,  PD::um_turnoff};

// The tolerance is relative, one part in 1e12. When one side is 0 the right side is 0 too, so only
// another 0 counts as equal.
bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

} // namespace

// Works in a fixed order: the error type, the reply to a request, the event, and last the change
// of state. A fatal error returns before the last three, so the stored source state then stays as
// it was.
void AbstractProtocolHandler::processRecord(const NVD_VLF_TO_PDM& record, bool acknowledged)
{
    const int errorType = record.etype();
    // A poll's reply reports its error only while the source is closing, never a lost link.
    const bool quiet = record.xrnum() == PD::xr_poll &&
                       (record.state() != PD::st_close || record.ecode() == PD::ec_pdm_lost);
    const bool classified =
        PD::isWarning(errorType) || PD::isError(errorType) || PD::isFatal(errorType);
    if (classified && !quiet) {
        errorReport(errorType, record.ecode());
        qDebug().noquote() << tag << PD::toString(record);
    }
    if (PD::isWarning(errorType) && record.xrnum() != PD::xr_test) {
        qDebug().noquote() << tag
                           << "ProtocolDefinitions::isWarning(errorType) && (xr_test != "
                              "vlfToPdmNv.xrnum)";
        xrClear();
    }
    // Being quiet holds back the message and the failing of the test, but not this flag, nor the
    // xrClear() above or the closing on a fatal error below.
    if (PD::isError(errorType))
        m_connection.errorFlag = true;
    // An error or a failure of the source ends a running test; the discharge is allowed also
    // while the source reports its error.
    const bool failed = (PD::isError(errorType) || PD::isFatal(errorType)) && !quiet &&
                        failTest(UnplannedStopCause::SourceError, PD::errorMessage(record.ecode()),
                                 SwitchOff::Queued);
    // A test that was just failed still needs its discharge, so the closing waits for it; with no
    // test failed here the socket closes at once.
    if (PD::isFatal(errorType)) {
        if (failed)
            closeAfterDischarge();
        else
            closeSocket();
        return;
    }

    switch (record.xrnum()) {
    case PD::xr_init:
        onInitReply(acknowledged, record);
        break;
    case PD::xr_shot:
        onXrShotReply(acknowledged);
        break;
    // The error flag falls only with an acknowledged clear, not with the next record that is free
    // of errors.
    case PD::xr_clear:
        if (acknowledged)
            m_connection.errorFlag = false;
        break;
    // Until this acknowledgement the wish for a discharge stays set, and onStateChanged calls
    // resendWantedDischarge at every change of state.
    case PD::xr_hvdis:
        if (acknowledged)
            m_dischargeWanted = false;
        break;
    // A closing source that knows the restart request is asked to restart: 2.46 is, 2.45 is not.
    case PD::xr_poll:
        if (acknowledged && record.state() == PD::st_close &&
            PD::supportsRestart(m_deviceVersion.first, m_deviceVersion.second))
            queueRequest(PriorityRestart, PD::xr_rstrt);
        break;
    default:
        break;
    }

    // The range test relies on the xe_hv codes being consecutive, 12 to 20 in the name table.
    // Events are handled while sourceState still holds the state before this record.
    const int event = record.event();
    if (event == PD::xe_error)
        safetyCircuitReport(record.evdet());
    else if (event >= PD::xe_hv_inf && event <= PD::xe_hv_end)
        onXeHv(event, record);
    else if (event == PD::xe_usmsg)
        userMessageReport(record.usmsg());
    else if (event == PD::xe_rtime)
        onRemainingTime(QTime(0, 0).addSecs(record.rtime()));

    const int state = record.state();
    if (state == m_connection.sourceState)
        return;
    const int previous = m_connection.sourceState;
    // Stored before the signal and onStateChanged, so that whatever they call already sees the new
    // state; the old one is passed along to judge the transition.
    m_connection.sourceState = state;
    emit inspectEvent(InspectEventOstraState, {{QStringLiteral("text"), PD::stateText(state)}});
    onStateChanged(state, previous);
}

void AbstractProtocolHandler::errorReport(int errorType, int errorCode)
{
    if (silentErrorCodes.contains(errorCode))
        return;
    // Whatever is neither warning nor error is reported as fatal, so the caller has to sort out
    // unclassified types first.
    const int kind = PD::isWarning(errorType) ? MessageWarning
                     : PD::isError(errorType) ? MessageError
                                              : MessageFatal;
    sendMessage(kind, PD::errorMessage(errorCode));
}

void AbstractProtocolHandler::safetyCircuitReport(int detail)
{
    if (!silentEventDetails.contains(detail))
        sendMessage(MessageWarning, PD::eventDetailMessage(detail));
    // Circuit 1 stands for every open detail without a number of its own, unknown ones included; 0
    // means closed.
    int circuit = 1;
    if (detail == PD::ed_lock)
        circuit = 4;
    else if (detail == PD::ed_emint)
        circuit = 2;
    else if (silentEventDetails.contains(detail))
        circuit = 0;
    // Sent for a closed circuit too, and before the test is failed.
    emit safetyCircuitEvent(SafetyCircuitEventData(circuit));
    if (circuit != 0)
        failTest(UnplannedStopCause::SafetyCircuitOpen, PD::eventDetailMessage(detail),
                 SwitchOff::Queued);
}

void AbstractProtocolHandler::userMessageReport(int userMessage)
{
    if (userMessage == PD::um_none || silentUserMessages.contains(userMessage))
        return;
    sendMessage(MessageInformation, PD::userMessageText(userMessage));
}

void AbstractProtocolHandler::onXeHv(int event, const NVD_VLF_TO_PDM& record)
{
    // For the other high-voltage events the detail is not looked at. The circuit is judged first,
    // so a test is failed with the open circuit as its cause before onXeHvIntern gets the event.
    if (event == PD::xe_hv_inf || event == PD::xe_hv_dis || event == PD::xe_hv_off)
        safetyCircuitReport(record.evdet());
    userMessageReport(record.usmsg());
    onXeHvIntern(event, record);
}

void AbstractProtocolHandler::onStateChanged(int state, int previousState)
{
    resendWantedDischarge(state);
    // st_turnoff is left out because it is the way out of high voltage, which the test for leftHv
    // below depends on.
    static const QSet<int> hvStates{PD::st_prepare, PD::st_enable, PD::st_turnon, PD::st_active,
                                    PD::st_charged};
    // A source at high voltage when the connection opens holds a test the program lost (with
    // an earlier link): it is switched off before anything else.
    if (m_state == Opening && hvStates.contains(state) && !m_foundHvSwitchedOff) {
        // Set first, so that a further high-voltage state during the same opening, say st_enable
        // after st_prepare, brings no second warning and switch-off.
        m_foundHvSwitchedOff = true;
        qWarning().noquote() << tag << "Source found in" << PD::stateText(state)
                             << "- switching it off";
        sendMessage(MessageWarning, tr("The HV source was still active when the connection was "
                                       "made; it is being switched off."));
        xrHvdis();
    }
    // Out of its high voltage without the program asking, unless the source ran the test's own
    // time out.
    const bool leftHv =
        (state == PD::st_turnoff && hvStates.contains(previousState)) ||
        ((state == PD::st_setpar || state == PD::st_close || state == PD::st_restart) &&
         (hvStates.contains(previousState) || previousState == PD::st_turnoff));
    // Both steps of one shutdown qualify, st_active to st_turnoff and st_turnoff to st_setpar, as
    // does a direct step from st_active to st_setpar. This stands before the switch because
    // st_close and st_restart may close the socket there.
    if (leftHv && !sourceEndsTestItself())
        failTest(UnplannedStopCause::HvDroppedBySource, QString(), SwitchOff::Queued);
    switch (state) {
    case PD::st_remove:
    case PD::st_insert:
    case PD::st_notacc:
    case PD::st_extpar:
    case PD::st_store:
        sendMessage(MessageInformation, PD::userMessageText(PD::um_remove));
        break;
    case PD::st_setpar:
        // Takes back the false sent on entering st_turnoff; reaching st_setpar from another state
        // sends nothing.
        if (previousState == PD::st_turnoff)
            emit startableChanged(true);
        onEnterSetpar(previousState);
        break;
    case PD::st_enable:
        onEnterEnable(previousState);
        break;
    case PD::st_active:
        onEnterActive(previousState);
        break;
    case PD::st_turnoff:
        emit startableChanged(false);
        onEnterTurnoff(previousState);
        break;
    case PD::st_close:
        // While opening, a closing source keeps its connection, since processRecord may have
        // queued a restart for it.
        if (m_state != Opening) {
            m_closeTimer->stop();
            closeSocket();
        }
        break;
    case PD::st_restart:
        if (m_state == Opening) {
            // The refresh stays stopped while the source restarts. With the handler as context
            // object, the delayed call is dropped if the handler is destroyed first.
            m_refreshTimer->stop();
            QTimer::singleShot(restartDelayMs, this, &AbstractProtocolHandler::onSocketConnected);
        } else {
            // Outside the opening the tick would stay stopped with HV possibly on: the
            // connection ends as on st_close.
            m_closeTimer->stop();
            closeSocket();
        }
        break;
    default:
        break;
    }
}

void AbstractProtocolHandler::onMeasuredData(const QByteArray& data)
{
    const NVD_MDATA values(data);
    const bool cyclic = values.isCyclic();
    // Only the change from not cyclic to cyclic counts, so onCyclicStarted runs once per cyclic
    // phase and not with every record.
    const bool cyclicStarted = cyclic && !m_connection.cyclic;
    m_connection.cyclic = cyclic;
    if (cyclicStarted)
        onCyclicStarted();
    trace(PD::toString(values));
    const double voltage = values.actualVoltage();
    const double current = values.actualCurrent();
    const double endVoltage = values.endVoltage();
    const double endCurrent = values.endCurrent();
    // Current comes before voltage here; both are doubles, so the compiler would not notice a
    // swap.
    onActualValues(current, voltage);
    emit inspectEvent(InspectEventOstraVoltage, {{QStringLiteral("voltage"), voltage}});
    emit inspectEvent(InspectEventOstraCurrent, {{QStringLiteral("current"), current}});
    emit inspectEvent(InspectEventOstraVoltageMean, {{QStringLiteral("voltageMean"), endVoltage}});
    emit inspectEvent(InspectEventOstraCurrentMean, {{QStringLiteral("currentMean"), endCurrent}});

    // Compared with the previous measurement, only changed values are set, and a record that
    // changes nothing calls no setter.
    MeasurementEventData& last = m_lastMeasurement;
    last.clearValueFlags();
    if (!fuzzyEqual(voltage, last.voltage()))
        last.setVoltage(voltage);
    if (!fuzzyEqual(current, last.current()))
        last.setCurrent(current);
    // A new end voltage takes the end current along even if that is unchanged, so the pair stays
    // together. End values are never 0, which keeps the relative comparison usable: two raw zeros
    // both read as 1e-9 and compare equal.
    if (!fuzzyEqual(endVoltage, last.voltageMean())) {
        last.setVoltageMean(endVoltage);
        last.setCurrentMean(endCurrent);
    } else if (!fuzzyEqual(endCurrent, last.currentMean())) {
        // A change of the end current alone is a measurement too.
        last.setCurrentMean(endCurrent);
    }
    if (last.hasValues())
        emit measurement(last);
}
