/*
 * Caps a voltage at the smallest limit that devices other than HV sources have entered, reading
 * the application property anew on each call.
 */
#include "common/hvsource/maxvoltages.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <algorithm>

double otherDevicesVoltageLimit(double maximum)
{
    double limit = maximum;
    // Without an application object there is no property to read, so the maximum comes back
    // unchanged.
    if (!QCoreApplication::instance())
        return limit;
    const QVariantMap voltages = QCoreApplication::instance()->property("MaxVoltages").toMap();
    const QString hvSourceSuffix = QStringLiteral("-%1").arg(0);
    for (auto it = voltages.constBegin(); it != voltages.constEnd(); ++it) {
        if (!it.key().endsWith(hvSourceSuffix, Qt::CaseSensitive))
            limit = std::min(limit, it.value().toDouble());
    }
    return limit;
}
