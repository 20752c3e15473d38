/*
 * Builds the texts that name channels, keys and phases.
 */
#include "data/jobs/jobtexts.h"

#include "core/globalconfiguration.h"
#include "data/data.h"

#include <QDebug>

namespace Jobs {

QString keyText(const ChannelKey& key)
{
    QString text;
    // The temporary QDebug ends with this statement and has then written everything into the
    // string, so the text is complete on return.
    QDebug(&text).nospace() << key;
    return text;
}

QString channelText(const QSharedPointer<Data>& data, const ChannelKey& key)
{
    const AbstractChannel* channel = data ? data->findChannel(key) : nullptr;
    if (!channel)
        return keyText(key);
    return channel->channelInfo().name +
           GlobalConfiguration::instance()->phaseName(channel->channelInfo().phaseId);
}

QString parameterPhaseText(int phaseId)
{
    return phaseId == -1 ? QString() : GlobalConfiguration::instance()->phaseName(phaseId);
}

} // namespace Jobs
