/*
 * Logs the saved notice under the [UI] tag, as plain information when the device list is empty and
 * otherwise as a warning that names the devices, joined in the list style of the default locale.
 */
#include "ui/measurement/savednotice.h"

#include <QCoreApplication>
#include <QLocale>
#include <QString>

#include <qxtlogger.h>

void reportRecordingSaved(const QString& savedText, const QStringList& devicesWithoutData)
{
    const QString tag = QStringLiteral("[UI]");
    if (devicesWithoutData.isEmpty()) {
        qxtLog->info(tag, savedText);
        return;
    }
    //: %1 - the plain notice ("Measurement saved"), %2 - the devices that delivered nothing
    const QString text = QCoreApplication::translate(
                             "SavedNotice", "%1, but it holds no data. None arrived from %2.")
                             .arg(savedText, QLocale().createSeparatedList(devicesWithoutData));
    qxtLog->warning(tag, text);
}
