#pragma once

#include "plots/legendsettings.h"

// Places the legend as the legend setting's code says: 1 top left, 2 top right, 3 bottom right,
// 4 bottom left. Returns whether the code asks for a legend at all; any other code keeps the
// legend's position.
inline bool placeLegend(LegendSettings& legend, uint code)
{
    switch (code) {
    case 1:
        legend.setPosition(Qt::AlignLeft | Qt::AlignTop);
        return true;
    case 2:
        legend.setPosition(Qt::AlignRight | Qt::AlignTop);
        return true;
    case 3:
        legend.setPosition(Qt::AlignRight | Qt::AlignBottom);
        return true;
    case 4:
        legend.setPosition(Qt::AlignLeft | Qt::AlignBottom);
        return true;
    default:
        return false;
    }
}
