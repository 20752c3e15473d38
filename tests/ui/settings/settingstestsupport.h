#pragma once

// Helpers shared by the settings pages' tests.

#include "core/globalconfiguration.h"

#include <QMap>
#include <QString>
#include <QVariant>

// Every stored configuration key that begins with the prefix, with its value.
inline QMap<QString, QVariant> configurationKeys(const QString& prefix)
{
    QMap<QString, QVariant> keys;
    const QMap<QString, QVariant> all = GlobalConfiguration::instance()->allValues();
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        if (it.key().startsWith(prefix))
            keys.insert(it.key(), it.value());
    }
    return keys;
}

// The fixture file of the settings tests.
inline QString settingsFixture(const QString& name)
{
    return QStringLiteral(CORVANE_TEST_SOURCE_DIR "/fixtures/") + name;
}
