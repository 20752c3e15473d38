/*
 * Prints a channel description as one bracketed, comma-separated text for log messages such as the
 * missing-rate warning of AbstractChannel.
 */
#include "data/channelinfo.h"

#include <QDebug>
#include <QStringList>

QDebug operator<<(QDebug debug, const ChannelInfo& info)
{
    const QStringList items{
        QStringLiteral("id = %1").arg(info.id),
        QStringLiteral("semantic = %1").arg(info.semantic),
        QStringLiteral("type = %1").arg(info.type),
        QStringLiteral("phaseId = %1").arg(info.phaseId),
        QStringLiteral("sampleRate = ") + QString::number(info.sampleRate, 'g', 6) +
            QStringLiteral("Hz"),
        QStringLiteral("name = ") + info.name,
        QStringLiteral("unit = ") + info.unit,
        QStringLiteral("desc = ") + info.desc,
        QStringLiteral("isTransient = %1").arg(int(info.isTransient)),
    };
    // Restores the caller's stream settings on return; otherwise nospace() would also act on
    // whatever is streamed after the description.
    QDebugStateSaver saver(debug);
    debug.nospace() << "ChannelInfo [" << items.join(QStringLiteral(", ")) << "]";
    return debug;
}
