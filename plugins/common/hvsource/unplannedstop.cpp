/*
 * Turns the cause and detail of an unplanned stop into the operator's text and passes it on. The
 * texts are nested: the cause goes into the reason, and the reason into the full sentence with
 * what is known of the high voltage. reportUnplannedStop() writes that sentence to the log and
 * emits it through the device's signals.
 */
#include "common/hvsource/unplannedstop.h"

#include "devices/interface/abstractdevice.h"
#include "qxtlogger.h"

#include <QCoreApplication>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("UnplannedStop", text);
}

// A source's text often ends its sentence itself; the operator's text ends it once.
QString detailOf(const UnplannedStop& stop)
{
    QString detail = stop.detail.trimmed();
    while (detail.endsWith(QLatin1Char('.')))
        detail.chop(1);
    // Trimmed again because a blank may have stood before the dot: "Door open ." loses the dot and
    // then the blank.
    return detail.trimmed();
}

} // namespace

QString unplannedStopCauseText(UnplannedStopCause cause)
{
    // There is no default, so a compiler can warn when a new cause is left out; UnknownEnd leaves
    // the switch for the text below.
    switch (cause) {
    case UnplannedStopCause::SafetyCircuitOpen:
        return tr("safety circuit open");
    case UnplannedStopCause::SourceError:
        return tr("error of the source");
    case UnplannedStopCause::NoAnswer:
        return tr("no answer from the source");
    case UnplannedStopCause::LinkLost:
        return tr("connection lost");
    case UnplannedStopCause::HvDroppedBySource:
        return tr("the source switched the high voltage off by itself");
    case UnplannedStopCause::UnknownEnd:
        break;
    }
    return tr("cause unknown");
}

QString unplannedStopReason(const UnplannedStop& stop)
{
    const QString detail = detailOf(stop);
    if (detail.isEmpty())
        return unplannedStopCauseText(stop.cause);
    switch (stop.cause) {
    case UnplannedStopCause::NoAnswer:
        return tr("no answer for %1").arg(detail);
    case UnplannedStopCause::LinkLost:
        return tr("connection lost (%1)").arg(detail);
    default:
        break;
    }
    // Both values go in through one arg() call, so a "%1" or "%2" inside the source's own text is
    // not taken for a placeholder.
    return QStringLiteral("%1: %2").arg(unplannedStopCauseText(stop.cause), detail);
}

QString unplannedStopText(const QString& sourceName, const UnplannedStop& stop)
{
    const QString hv = stop.switchedOff
                           ? tr("High voltage switched off.")
                           : tr("The high voltage state is unknown: check the source. It is "
                                "switched off as soon as the connection is back.");
    if (sourceName.trimmed().isEmpty())
        return tr("Test stopped, %1. %2").arg(unplannedStopReason(stop), hv);
    return tr("%1: test stopped, %2. %3").arg(sourceName.trimmed(), unplannedStopReason(stop), hv);
}

void reportUnplannedStop(AbstractDevice* device, const QString& sourceName,
                         const UnplannedStop& stop)
{
    // Without a device nothing is logged either.
    if (!device)
        return;
    qxtLog->warning(QStringLiteral("[HvSourceBase]"), unplannedStopText(sourceName, stop));
    emit device->notification(StatusError, unplannedStopText(QString(), stop), -1);
    emit device->stopped(-1);
}
