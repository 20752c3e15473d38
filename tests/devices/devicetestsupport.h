#pragma once

// Shared by the device tests: a plugin folder of the test's own holding copies of the fake
// plugins, and ways to reach the fake devices that the program made from them.

#include "../core/coretestsupport.h"
#include "fakeplugins/fakedevicecontrol.h"

#include "devices/interface/abstractdevice.h"
#include "devices/interface/deviceplugininterface.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QPluginLoader>
#include <QTemporaryDir>

// File name of a built fake plugin, e.g. "libfakepd.so".
inline QString fakePluginFileName(const QString& name)
{
    const QDir built(QStringLiteral(CORVANE_FAKE_PLUGIN_DIR));
    const QStringList candidates =
        built.entryList({QStringLiteral("*") + name + QStringLiteral(".*")}, QDir::Files);
    for (const QString& candidate : candidates) {
        if (QLibrary::isLibrary(candidate))
            return candidate;
    }
    return QString();
}

// A temporary plugin folder; each test gets its own, so tests never share loaded plugin files.
class FakePluginFolder
{
public:
    explicit FakePluginFolder(const QStringList& plugins = {QStringLiteral("fakepd"),
                                                            QStringLiteral("fakehv")})
    {
        for (const QString& plugin : plugins)
            add(plugin);
    }

    bool isValid() const { return m_dir.isValid() && m_complete; }
    QString path() const { return m_dir.path() + QStringLiteral("/plugins"); }
    QString pluginFile(const QString& name) const
    {
        return path() + QLatin1Char('/') + fakePluginFileName(name);
    }
    // The path of a devices.cfg beside the plugin folder, copied from a fixture when one is given.
    QString settingsFile(const QString& fixture = QString()) const
    {
        const QString target = m_dir.path() + QStringLiteral("/devices.cfg");
        if (!fixture.isEmpty()) {
            QFile::remove(target);
            QFile::copy(QStringLiteral(CORVANE_TEST_SOURCE_DIR "/fixtures/") + fixture, target);
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        return target;
    }
    void add(const QString& name)
    {
        QDir().mkpath(path());
        const QString fileName = fakePluginFileName(name);
        m_complete = m_complete && !fileName.isEmpty() &&
                     QFile::copy(QStringLiteral(CORVANE_FAKE_PLUGIN_DIR "/") + fileName,
                                 path() + QLatin1Char('/') + fileName);
    }

private:
    QTemporaryDir m_dir;
    bool m_complete = true;
};

// A new device object from a plugin file, owned by the caller.
inline AbstractDevice* createFakeDevice(const QString& pluginFile)
{
    QPluginLoader loader(pluginFile);
    auto* plugin = qobject_cast<DevicePluginInterface*>(loader.instance());
    return plugin ? plugin->createDevice(nullptr) : nullptr;
}

inline FakeDeviceControl* fakeControl(QObject* device)
{
    return qobject_cast<FakeDeviceControl*>(device);
}

// The live fake device made from the plugin file whose settings carry the serial number.
inline AbstractDevice* liveFakeDevice(const QString& pluginFile, const QString& serial)
{
    QPluginLoader loader(pluginFile);
    auto* plugin = qobject_cast<FakePluginControl*>(loader.instance());
    if (!plugin)
        return nullptr;
    const QList<QObject*> devices = plugin->liveDevices();
    for (QObject* object : devices) {
        auto* device = qobject_cast<AbstractDevice*>(object);
        if (device && device->serialNumber() == serial)
            return device;
    }
    return nullptr;
}

// Every entry of that level whose joined text contains the fragment.
inline QStringList logTexts(const RecordingEngine* recorder, QxtLogger::LogLevel level,
                            const QString& fragment)
{
    return recorder->texts(level).filter(fragment);
}
