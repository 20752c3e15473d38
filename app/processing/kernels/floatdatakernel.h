#pragma once

#include "data/channels/typedchannel.h"
#include "processing/kernels/abstractkernel.h"

#include <QPointF>
#include <QVector>

// Turns the float samples of a span into points (time in seconds, value) for plots, reports and
// exports.
class FloatDataKernel : public AbstractKernel
{
public:
    FloatDataKernel() = default;

    // One point per cached sample in the span; chunks that are not cached give nothing.
    QVector<QPointF> extract(const FloatChannel& channel, const Timespan& span) const;
};
