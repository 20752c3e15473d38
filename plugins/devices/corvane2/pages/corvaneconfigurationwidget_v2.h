#pragma once

#include "core/statustype.h"
#include "pages/corvanebasewidget_v2.h"

#include <QSharedPointer>

class ParameterHandler;

// The configuration screen: connection, service functions and firmware update.
class CorvaneConfigurationWidget_v2 : public CorvaneBaseWidget_v2
{
    Q_OBJECT
public:
    CorvaneConfigurationWidget_v2(bool serviceFlag, bool productionFlag,
                                  QSharedPointer<ParameterHandler> dataStore,
                                  QSharedPointer<ParameterHandler> deviceStore,
                                  QWidget* parent = nullptr);

signals:
    void firmwareUpdate(const QByteArray& bitstream, quint8 mode);
    void notification(StatusType statusCode, const QString& text, int token);

public slots:
    void firmwareUpdateStatus(qint32 state, double progress, const QString& description);

private:
    const bool m_serviceFlag;
    const bool m_productionFlag;
    QSharedPointer<ParameterHandler> m_dataStore;
    QSharedPointer<ParameterHandler> m_deviceStore;
};
