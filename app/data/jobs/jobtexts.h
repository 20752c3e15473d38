#pragma once

#include "data/channelkey.h"

#include <QSharedPointer>
#include <QString>

class Data;

namespace Jobs {

// The channel's name followed directly by the text of its phase; the key's debug form when the
// channel is not in the store.
QString channelText(const QSharedPointer<Data>& data, const ChannelKey& key);
// Empty for phase -1, else the phase's display text.
QString parameterPhaseText(int phaseId);
// The key's debug form, as the log shows it.
QString keyText(const ChannelKey& key);

} // namespace Jobs
