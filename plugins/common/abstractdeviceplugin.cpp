/*
 * Answers a plugin's descriptive queries from Qt class information, looked up by key in the
 * meta-object.
 */
#include "common/abstractdeviceplugin.h"

#include <QMetaClassInfo>

AbstractDevicePlugin::AbstractDevicePlugin(QObject* parent)
    : QObject(parent)
{}

QString AbstractDevicePlugin::name() const
{
    return classInfo("name");
}

QString AbstractDevicePlugin::description() const
{
    return classInfo("description");
}

QUuid AbstractDevicePlugin::uuid() const
{
    // A malformed text parses to the null uuid.
    return QUuid(classInfo("uuid"));
}

QString AbstractDevicePlugin::version() const
{
    return classInfo("version");
}

// The virtual metaObject() makes the search start at the concrete class and continue through its
// bases; a missing key gives a null string.
QString AbstractDevicePlugin::classInfo(const char* key) const
{
    const QMetaObject* meta = metaObject();
    const int index = meta->indexOfClassInfo(key);
    if (index < 0)
        return QString();
    return QString::fromUtf8(meta->classInfo(index).value());
}
