#pragma once

#include "pages/corvanebasewidget_v2.h"

#include <QList>
#include <QPair>
#include <QSharedPointer>

// The expert screen: the device parameters set by hand.
class CorvaneExpertWidget_v2 : public CorvaneBaseWidget_v2
{
    Q_OBJECT
public:
    CorvaneExpertWidget_v2(QSharedPointer<ParameterHandler> userParameters,
                           QSharedPointer<ParameterHandler> deviceParameters,
                           QWidget* parent = nullptr);

signals:
    void resetToDefault();

public slots:
    void onDeviceConnected() override;
    void onDeviceDisconnected(int status) override;
    void onSetTriggerSources(const QList<QPair<int, QString>>& triggerSources);
    void onUserParameterStatusChanged(int parameterId, int status) override;
    void onDeviceParameterStatusChanged(int parameterId, int status) override;

private:
    QList<QPair<int, QString>> m_triggerSources;
};
