#pragma once

#include "core/abstractmanager.h"

// Loads the data-exchange plugins.
class DataExchangeManager : public AbstractManager
{
    Q_OBJECT
public:
    explicit DataExchangeManager(QObject* parent = nullptr);

    bool initialize() override;
    void shutdown() override;
    void notificationAcknowledged(int token) override;
};
