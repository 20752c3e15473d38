#pragma once

#include <QRegularExpression>
#include <QString>

// The configured locale becomes part of translation file names; only a plain locale name may,
// so that a setting like "../x" can never point the lookup at another folder.
inline bool isPlainLocaleName(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return plain.match(text).hasMatch();
}
