#include "common/hvsource/unplannedstop.h"

#include "devices/interface/abstractdevice.h"

#include <QCoreApplication>

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("UnplannedStop", text);
}
} // namespace

QString unplannedStopCauseText(UnplannedStopCause cause)
{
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

QString unplannedStopText(const QString& sourceName, const UnplannedStop& stop)
{
    QString cause = unplannedStopCauseText(stop.cause);
    if (!stop.detail.trimmed().isEmpty())
        cause += QStringLiteral(" (%1)").arg(stop.detail.trimmed());
    const QString hv = stop.switchedOff
                           ? tr("High voltage switched off.")
                           : tr("The high voltage state is unknown: check the source. It is "
                                "switched off as soon as the connection is back.");
    return tr("%1: test stopped, %2. %3").arg(sourceName, cause, hv);
}

void reportUnplannedStop(AbstractDevice* device, const QString& sourceName,
                         const UnplannedStop& stop)
{
    if (!device)
        return;
    emit device->notification(StatusError, unplannedStopText(sourceName, stop), -1);
    emit device->stopped(-1);
}
