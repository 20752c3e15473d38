#pragma once

#include "pages/corvanebasewidget_v2.h"

#include <QList>
#include <QPair>
#include <QSharedPointer>

class ParameterHandler;

// The expert screen: the device parameters set by hand.
class CorvaneExpertWidget_v2 : public CorvaneBaseWidget_v2
{
    Q_OBJECT
public:
    CorvaneExpertWidget_v2(QSharedPointer<ParameterHandler> dataStore,
                           QSharedPointer<ParameterHandler> deviceStore, QWidget* parent = nullptr);

signals:
    void resetToDefault();

public slots:
    void onSetTriggerSources(const QList<QPair<int, QString>>& triggerSources);

private:
    QSharedPointer<ParameterHandler> m_dataStore;
    QSharedPointer<ParameterHandler> m_deviceStore;
    QList<QPair<int, QString>> m_triggerSources;
};
