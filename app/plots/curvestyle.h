#pragma once

#include <QMetaType>

// The program's curve style numbers of scope datasets; numbers outside the list draw dots.
enum CurveStyle : int
{
    NoCurveStyle = 0,
    LinesStyle = 1,
    SticksStyle = 2,
    StepsStyle = 3,
    DotsStyle = 4
};

Q_DECLARE_METATYPE(CurveStyle)
