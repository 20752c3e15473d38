/*
 * Converts a route between its three parts and one line of text. A text that does not match leaves
 * the members at their unset defaults, so isValid() tells whether parsing gave a usable route.
 */
#include "data/phaseroute.h"

#include "data/uuidtext.h"

#include <QRegularExpression>

namespace {

bool isSet(int index)
{
    return index != 1000 && index != -1;
}

} // namespace

PhaseRoute::PhaseRoute(int sourceIndex, const QUuid& targetDeviceUuid, int targetIndex)
    : m_sourceIndex(sourceIndex)
    , m_targetDeviceUuid(targetDeviceUuid)
    , m_targetIndex(targetIndex)
{}

PhaseRoute::PhaseRoute(const QString& text)
{
    // The pattern is not anchored, so a route inside a longer text matches too.
    static const QRegularExpression pattern(QStringLiteral("(\\d+):([^:]+):(\\d+)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return;
    bool ok = false;
    const int source = match.captured(1).toInt(&ok);
    // Digits beyond the int range fail toInt and leave the index unset.
    m_sourceIndex = ok ? source : -1;
    m_targetDeviceUuid = QUuid(match.captured(2));
    const int target = match.captured(3).toInt(&ok);
    m_targetIndex = ok ? target : -1;
}

bool PhaseRoute::isValid() const
{
    return isSet(m_sourceIndex) && isSet(m_targetIndex) && !m_targetDeviceUuid.isNull();
}

QString PhaseRoute::toString() const
{
    return QStringLiteral("%1:%2:%3")
        .arg(m_sourceIndex)
        .arg(uuidToText(m_targetDeviceUuid))
        .arg(m_targetIndex);
}
