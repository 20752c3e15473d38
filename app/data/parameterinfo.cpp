/*
 * Writes a parameter description to the debug stream as one bracketed list of "name = value"
 * items, with flags shown as 0 or 1.
 */
#include "data/parameterinfo.h"

#include <QDebug>
#include <QStringList>

QDebug operator<<(QDebug debug, const ParameterInfo& info)
{
    const QStringList items{
        QStringLiteral("id = %1").arg(info.id),
        QStringLiteral("name = ") + info.name,
        QStringLiteral("description = ") + info.description,
        QStringLiteral("baseunit = ") + info.baseunit,
        QStringLiteral("semantic = %1").arg(info.semantic),
        QStringLiteral("isReadOnly = %1").arg(int(info.isReadOnly)),
        QStringLiteral("isTransient = %1").arg(int(info.isTransient)),
        QStringLiteral("isHidden = %1").arg(int(info.isHidden)),
        QStringLiteral("channelId = %1").arg(info.channelId),
        QStringLiteral("unitSemantic = %1").arg(info.unitSemantic),
        QStringLiteral("decimalPlaces = %1").arg(info.decimalPlaces),
        QStringLiteral("phaseId = %1").arg(info.phaseId),
    };
    // nospace() changes the stream the caller goes on using; the saver restores its settings when
    // the function ends.
    QDebugStateSaver saver(debug);
    debug.nospace() << "ParameterInfo [" << items.join(QStringLiteral(", ")) << "]";
    return debug;
}
