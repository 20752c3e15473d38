#pragma once

#include <QMap>

// Requests that await their response: message id -> timer ticks left before the request times
// out. Ordered by id, so that time-outs are reported in ascending id order.
class TimeOutMap : public QMap<quint32, qint32>
{
public:
    using QMap<quint32, qint32>::QMap;
};
