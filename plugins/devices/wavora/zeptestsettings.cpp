/*
 * Converts a test set-up to its fixed little payload and back; both directions must keep the same
 * field order and widths.
 */
#include "zeptestsettings.h"

#include "zepbytes.h"

QByteArray ZepTestSettings::toByteArray() const
{
    QByteArray out;
    out.reserve(size);
    ZepBytes::append<quint32>(out, voltage);
    ZepBytes::append<quint32>(out, frequency);
    ZepBytes::append<quint16>(out, third);
    ZepBytes::append<quint16>(out, modeCode);
    ZepBytes::append<quint8>(out, last);
    return out;
}

ZepTestSettings ZepTestSettings::fromByteArray(const QByteArray& bytes)
{
    ZepTestSettings settings;
    // The offsets add up the widths written by toByteArray: 4, 4, 2 and 2 bytes put the final one
    // at 12.
    settings.voltage = ZepBytes::read<quint32>(bytes, 0);
    settings.frequency = ZepBytes::read<quint32>(bytes, 4);
    settings.third = ZepBytes::read<quint16>(bytes, 8);
    settings.modeCode = ZepBytes::read<quint16>(bytes, 10);
    settings.last = ZepBytes::read<quint8>(bytes, 12);
    return settings;
}
