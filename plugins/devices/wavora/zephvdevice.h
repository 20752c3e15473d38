#pragma once

#include "zeppacket.h"
#include "zeptestsettings.h"

#include "common/hvsource/abstracthvdeviceadapter.h"

#include <QHash>
#include <QObject>
#include <QString>

// What the plugin knows of the VLF source as a device of the frame protocol: its command
// vocabulary and state word, and the last accepted answer of each command, from which it
// derives the framework's records (device parameters, measured values, device state, safety
// circuit).
class ZepHvDevice : public QObject
{
    Q_OBJECT
public:
    enum Command : quint16
    {
        ZEP_CMD_IDENTIFY = 0x0100,
        ZEP_CMD_PARAMS = 0x0101,
        ZEP_CMD_RESET = 0x0102,
        ZEP_CMD_SAFETYCIRCUIT_STATE = 0x0103,
        ZEP_CMD_START_TEST = 0x0104,
        ZEP_CMD_STOP_TEST = 0x0105,
        ZEP_CMD_STATE = 0x0106,
        ZEP_CMD_REQUEST_CONTROL = 0x0107,
        ZEP_CMD_RELEASE_CONTROL = 0x0108,
        ZEP_WAVORA_TEST_SETUP = 0x0300,
        ZEP_WAVORA_GET_STATE = 0x0301,
        ZEP_WAVORA_TEST_RESULT = 0x0302,
        ZEP_WAVORA_GET_MEASUREMENT = 0x0303,
        ZEP_WAVORA_GET_LOG = 0x0304,
        ZEP_WAVORA_GET_CALIBRATION = 0x0305,
        ZEP_WAVORA_SET_CALIBRATION = 0x0306,
        ZEP_WAVORA_GET_UPDATESTATE = 0x0307,
        ZEP_WAVORA_INIT_UPDATE = 0x0308,
        ZEP_WAVORA_SEND_UPDATE = 0x0309,
        ZEP_WAVORA_MODIFY_VOLTAGE = 0x030A,
        ZEP_WAVORA_SET_COMTIMEOUT = 0x030B,
        ZEP_WAVORA_GET_TESTSETTINGS = 0x030C,
        ZEP_WAVORA_SET_TESTSETTINGS = 0x030D,
        ZEP_WAVORA_GET_CALIBRATIONVALUES = 0x030E,
        ZEP_WAVORA_SET_CALIBRATIONVALUES = 0x030F,
        ZEP_WAVORA_GET_MEASUREMENTVALUES = 0x0310,
        ZEP_WAVORA_GET_TESTRESULTINFO = 0x0311,
        ZEP_WAVORA_GET_DEVSETTINGS = 0x0312,
        ZEP_WAVORA_SET_DEVSETTINGS = 0x0313,
        ZEP_WAVORA_GET_TESTBOOSTSTATE = 0x0314,
        ZEP_WAVORA_DAC_SHOT = 0x0315,
        ZEP_WAVORA_GET_FILES = 0x031A,
        ZEP_WAVORA_GET_FILE = 0x031B,
        ZEP_WAVORA_GET_HISTORY_DATES = 0x031C,
    };

    // Bits 0-13 of the state word.
    enum StateNumber
    {
        ZEP_STATE_STARTING = 0,
        ZEP_STATE_IDLE = 1,
        ZEP_STATE_MALFUNCTION = 2,
        ZEP_STATE_UPDATING = 3,
        ZEP_STATE_TESTSETUP = 4,
        ZEP_STATE_WAIT_FOR_CLEARANCE = 5,
        ZEP_STATE_LOAD_DETECTION = 6,
        ZEP_STATE_WAIT_FOR_CONFIRMATION = 7,
        ZEP_STATE_TEST_RUNNING = 8,
        ZEP_STATE_TEST_FINISHED = 9,
        ZEP_STATE_BACKFEED_DETECTED = 10,
        ZEP_STATE_DEVICE_BUSY = 11,
        ZEP_STATE_DAC_READY_FOR_SHOT = 12,
        ZEP_STATE_DAC_SHOT_PAUSE = 13,
    };

    static constexpr quint16 remoteBit = 0x8000;
    static constexpr quint16 boosterBit = 0x4000;

    // Mode flags of the parameters answer.
    enum ModeFlag : quint16
    {
        ModeFlagVlfSine = 0x0001,
        ModeFlagVlfCosRect = 0x0080,
        ModeFlagDacPositive = 0x0400,
        ModeFlagDacNegative = 0x1000,
    };

    // The interpreted bytes of the identification answer.
    struct Identification
    {
        QString deviceName;
        quint8 subtype = 0;
        quint8 softwareMajor = 0;
        quint8 softwareMinor = 0;
        quint8 hardwareVersion = 0;
        quint8 protocolVersion = 0;
    };

    // The parameters answer after its first byte (the device type).
    struct Limits
    {
        qint64 maximalCurrent = 0; // nA
        qint32 minimalVoltage = 0; // mV
        qint32 maximalVoltage = 0; // mV
        quint16 minimalFrequency = 0; // mHz
        quint16 maximalFrequency = 0; // mHz
        quint16 modeFlags = 0;
    };

    static constexpr int stateRecordSize = 33;
    static constexpr int measurementRecordSize = 32;
    static constexpr quint8 requiredDeviceType = 3;

    explicit ZepHvDevice(QObject* parent = nullptr);

    void setPacket(quint16 command, const ZepPacket& packet);
    // The stored answer of the command; an empty packet when there is none.
    ZepPacket answer(quint16 command) const { return m_answers.value(command); }
    quint16 stateCode() const { return m_stateCode; }
    void setStateCode(quint16 word);
    // Forgets every answer and the state word: what a connection learns is not carried into
    // the next, which may lead to another unit.
    void clear();

    static int stateNumber(quint16 word) { return word & 0x3FFF; }
    static QString stateText(quint16 word);
    static QString commandName(quint16 command);

    // Missing bytes of a short answer read as zero; the name ends at its first NUL byte or at
    // offset 48.
    static Identification readIdentification(const QByteArray& payload);
    static Limits readLimits(const QByteArray& bytes);
    static QString testSettingsText(const QByteArray& limitBytes);

    bool deviceParameters(AbstractHvDeviceAdapter::DeviceParameters& out) const;
    AbstractHvDeviceAdapter::HvDeviceStates hvDeviceState(bool& ok) const;
    QByteArray stateRecord(bool& ok) const;
    ZepTestSettings testSettings(bool& ok) const;
    AbstractHvDeviceAdapter::MeasurementData measurementData(bool& ok) const;

    AbstractHvDeviceAdapter::SafetyCircuit safetyCircuit(const QByteArray& payload,
                                                         quint16 stateWord, bool& ok) const;
    AbstractHvDeviceAdapter::SafetyCircuit safetyCircuit(bool& ok) const;
    QString safetyElementUserText(const QByteArray& payload, bool& ok) const;
    QString safetyCircuitText(bool& ok) const;
    static QString safetyElementsText(const QByteArray& payload);
    static AbstractHvDeviceAdapter::SafetyCircuit classifySafetyElement(quint8 element,
                                                                        quint16 stateWord,
                                                                        bool& ignored);
    static QString safetyElementName(int number);
    static QString safetyStateText(quint8 element);

signals:
    void testBoostChanged(bool available);

private:
    QString safetyElementUserTextOf(int number) const;

    quint16 m_stateCode = 0;
    QHash<quint16, ZepPacket> m_answers;
};
