#pragma once

#include <QMetaType>
#include <QSharedPointer>
#include <QVector>

// The samples of one hardware channel from one data packet, in time order: analogue samples as
// floats (type 0), flags as one signed char 0 or 1 per sample (type 1). A consumer may move the
// vector out and leave an empty one behind; the shared pointer keeps the samples alive until the
// last receiver of a queued signal has let go of them.
struct TypeListWrapper
{
    enum Type
    {
        Float = 0,
        SignedChar = 1,
    };

    int type = Float;
    QVector<float> floats;
    QVector<signed char> chars;
};

using TypeListWrapperPtr = QSharedPointer<TypeListWrapper>;

Q_DECLARE_METATYPE(TypeListWrapperPtr)
