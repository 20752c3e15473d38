#pragma once

#include "core/abstractmanager.h"

// Starts, stops and feeds the measurement of the current task.
class MeasurementManager : public AbstractManager
{
    Q_OBJECT
public:
    explicit MeasurementManager(QObject* parent = nullptr);

    bool initialize() override;
    void shutdown() override;
    void notificationAcknowledged(int token) override;
};
