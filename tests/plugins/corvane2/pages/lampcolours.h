#pragma once

// The colours of a strip of state lamps as painted, read from a grab of the strip.

#include "uitestsupport.h"

#include "pages/stateled_v2.h"

#include <QString>

// Lamp 0 first: 'g' green, 'r' red, '?' anything else (or a lamp with no area).
inline QString shownLampColours(StateLedWidget_v2& strip)
{
    const QImage picture = grabImage(&strip);
    const qreal scale = picture.width() / qreal(strip.width());
    QString colours;
    for (StateLed_v2* lamp : strip.lamps()) {
        const QRect area(lamp->mapTo(&strip, QPoint()) * scale, lamp->size() * scale);
        const int pixels = area.width() * area.height();
        if (pixels > 0 && countPixels(picture, area, Qt::green) == pixels)
            colours += QLatin1Char('g');
        else if (pixels > 0 && countPixels(picture, area, Qt::red) == pixels)
            colours += QLatin1Char('r');
        else
            colours += QLatin1Char('?');
    }
    return colours;
}
