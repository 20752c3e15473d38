#pragma once

#include "pages/corvanebasewidget_v2.h"

#include <QHash>
#include <QSharedPointer>

class ParameterHandler;

// The control screen: measurement state and the controls of a running measurement.
class CorvaneControlWidget_v2 : public CorvaneBaseWidget_v2
{
    Q_OBJECT
public:
    CorvaneControlWidget_v2(QSharedPointer<ParameterHandler> dataStore,
                            QSharedPointer<ParameterHandler> deviceStore,
                            QWidget* parent = nullptr);

public slots:
    void onReady(bool ready);
    void onStarted();
    void onStopped(int status);
    // Measurement state number -> display name.
    void onSetMeasurementStates(const QHash<int, QString>& states);

private:
    QSharedPointer<ParameterHandler> m_dataStore;
    QSharedPointer<ParameterHandler> m_deviceStore;
    QHash<int, QString> m_measurementStates;
};
