#pragma once

#include <QByteArray>
#include <QtGlobal>

// The payload of a test set-up: what the source is to apply, 13 bytes on the wire.
struct ZepTestSettings
{
    static constexpr int size = 13;

    // Mode codes of the set-up.
    enum ModeCode : quint16
    {
        ModeVlfSine = 0,
        ModeVlfCosRect = 7,
        ModeDacPositive = 10,
        ModeDacNegative = 12,
    };

    quint32 voltage = 0; // mV
    quint32 frequency = 0; // mHz
    quint16 third = 0;
    quint16 modeCode = 0;
    quint8 last = 0;

    QByteArray toByteArray() const;
    // The fields from the 13 bytes of a set-up; missing bytes read as zero.
    static ZepTestSettings fromByteArray(const QByteArray& bytes);
};
