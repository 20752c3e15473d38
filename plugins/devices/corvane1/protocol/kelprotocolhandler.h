#pragma once

#include "protocol/kelabstractprotocolhandler.h"

#include <QHash>

#include <memory>

class AbstractJobHandler_v2;
class KelFileTransfer_v2;
class KelMeasurementHandler;
class KelParameterHandler;
class KelUpdateFirmware;
class LogFileReader_v2;
class ZepConverter_v2;

// The protocol handler of the first-generation PD device: it owns the frame converter and five
// job handlers, routes every response to the job that serves its command id and writes the
// command frames the jobs produce. Everything below it runs in "KelProtocolHandlerThread".
class KelProtocolHandler : public KelAbstractProtocolHandler
{
    Q_OBJECT
public:
    explicit KelProtocolHandler(AbstractParameterContainer* parameters, QObject* parent = nullptr);
    ~KelProtocolHandler() override;

    // Refuses, with an error line, a null handler and one that serves no command; an id served
    // already goes to the handler registered later.
    void initCommandHandler(AbstractJobHandler_v2* handler);

    AbstractJobHandler_v2* commandHandler(quint16 command) const
    {
        return m_handlers.value(command);
    }
    ZepConverter_v2* converter() const { return m_converter.get(); }
    KelMeasurementHandler* measurementHandler() const { return m_measurementHandler; }
    KelFileTransfer_v2* fileTransfer() const { return m_fileTransfer; }
    LogFileReader_v2* logFileReader() const { return m_logFileReader; }
    KelParameterHandler* parameterHandler() const { return m_parameterHandler; }
    KelUpdateFirmware* firmwareUpdate() const { return m_firmwareUpdate; }

public slots:
    void onRequestParameter(int parameterId) override;
    void onRequestParameter(const QList<int>& parameterIds) override;
    void onReceivedResponse(quint16 cmdGroup, quint16 command, quint16 stateCode, quint16 ackCode,
                            const QByteArray& cmdData);
    void onFirmwareUpdateState(int state, double progress, const QString& description);
    void onSendZepCommand(quint16 command, const QByteArray& cmdData);
    void onFrameToSend(const QByteArray& frame);

protected:
    void processMeasurementCommandIntern(MeasurementCommands command) override;
    void readLogFileIntern(const QString& fileName) override;
    void validChannelsIntern(const QList<int>& channels) override;
    void changeParametersIntern(const QList<int>& parameterIds) override;
    bool processReceivedData(const QByteArray& data) override;
    int sendCommand(quint16 command, const QByteArray& payload) override;

private:
    QHash<quint16, AbstractJobHandler_v2*> m_handlers;
    // Not a child: it stays out of the move to the protocol thread, where alone it is called.
    std::unique_ptr<ZepConverter_v2> m_converter;
    KelMeasurementHandler* m_measurementHandler;
    KelFileTransfer_v2* m_fileTransfer;
    LogFileReader_v2* m_logFileReader;
    KelParameterHandler* m_parameterHandler;
    KelUpdateFirmware* m_firmwareUpdate;
};
