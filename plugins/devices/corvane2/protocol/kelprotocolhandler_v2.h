#pragma once

#include "protocol/kelabstractprotocolhandler_v2.h"

#include <QHash>

class AbstractJobHandler_v2;
class KelFileTransfer_v2;
class KelMeasurementHandler_v2;
class KelParameterHandler_v2;
class KelUpdateFirmware_v2;
class LogFileReader_v2;
class ZepConverter_v2;

// The protocol handler of the second-generation PD device: it owns the frame converter and the
// job handlers, routes every response to the job that serves its command number and sends the
// command frames the jobs produce.
class KelProtocolHandler_v2 : public KelAbstractProtocolHandler_v2
{
    Q_OBJECT
public:
    KelProtocolHandler_v2(QSharedPointer<ParameterHandler> dataStore,
                          QSharedPointer<ParameterHandler> deviceStore, QObject* parent = nullptr);

    // Call once, after the handler has been moved to its thread and before that thread starts.
    void initHandlers() override;
    void initCommandHandler(AbstractJobHandler_v2* handler);

    KelMeasurementHandler_v2* measurementHandler() const { return m_measurementHandler; }
    KelFileTransfer_v2* fileTransfer() const { return m_fileTransfer; }
    LogFileReader_v2* logFileReader() const { return m_logFileReader; }
    KelUpdateFirmware_v2* firmwareUpdate() const { return m_firmwareUpdate; }
    KelParameterHandler_v2* parameterJob() const { return m_parameterJob; }
    AbstractJobHandler_v2* commandHandler(quint16 command) const
    {
        return m_dispatch.value(command);
    }

public slots:
    void onRequestParameter(int parameterId) override;
    void onRequestParameter(const QList<int>& parameterIds) override;
    void onReceivedResponse(quint16 cmdGroup, quint16 command, quint16 stateCode, quint16 ackCode,
                            const QByteArray& cmdData);
    void onFirmwareUpdateState(int state, double progress, const QString& description);
    void onSendZepCommand(quint16 command, const QByteArray& cmdData);
    void onFrameToSend(const QByteArray& frame);

protected:
    void processMeasurementCommandIntern(MeasurementCommands command, int data) override;
    void readLogFileIntern(const QString& filename) override;
    void validChannelsIntern(const QList<int>& channels) override;
    bool processReceivedData(const QByteArray& bytes) override;
    int sendCommandIntern(quint16 command, const QByteArray& payload) override;
    void setGainCompensationIntern(bool enabled) override;

private:
    ZepConverter_v2* m_converter;
    KelMeasurementHandler_v2* m_measurementHandler;
    KelFileTransfer_v2* m_fileTransfer;
    LogFileReader_v2* m_logFileReader;
    KelUpdateFirmware_v2* m_firmwareUpdate;
    KelParameterHandler_v2* m_parameterJob = nullptr;
    QSharedPointer<ParameterHandler> m_deviceStore;
    QHash<quint16, AbstractJobHandler_v2*> m_dispatch;
};
