#pragma once

#include <QPluginLoader>

// Loads a plugin and, with it, the plugin's own translation file for the configured locale.
class PluginLoader : public QPluginLoader
{
    Q_OBJECT
public:
    PluginLoader(const QString& fileName, QObject* parent = nullptr);

    QObject* instanceWithTranslation();

    static bool loadTranslation(const QString& pluginFilePath);
};
