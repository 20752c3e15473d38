#pragma once

#include "core/abstractmanager.h"

#include <QSet>
#include <QUuid>

// Loads the data-exchange plugins.
class DataExchangeManager : public AbstractManager
{
    Q_OBJECT
public:
    explicit DataExchangeManager(QObject* parent = nullptr);

    bool initialize() override;
    void shutdown() override;
    void notificationAcknowledged(int token) override;

    // Whether a loaded data-exchange plugin offers that direction; false without plugins.
    bool hasImportFormats() const { return !m_importPluginIds.isEmpty(); }
    bool hasExportFormats() const { return !m_exportPluginIds.isEmpty(); }

private:
    // Filled by the plugin loading: the plugins that answered the import or export probe.
    QSet<QUuid> m_importPluginIds;
    QSet<QUuid> m_exportPluginIds;
};
