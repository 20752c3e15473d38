#include "ui/kit/dialog.h"

#include "core/globalconfiguration.h"

#include <QCloseEvent>

Dialog::Dialog(QWidget* parent)
    : QDialog(parent)
{}

Dialog::Dialog(const QString& settingsName, QWidget* parent)
    : QDialog(parent)
    , m_settingsName(settingsName)
{
    if (m_settingsName.isEmpty())
        return;
    // The configuration keeps no geometry on every system; an empty one leaves the size alone.
    const QByteArray geometry = GlobalConfiguration::instance()->windowGeometry(m_settingsName);
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

void Dialog::closeEvent(QCloseEvent* event)
{
    if (!m_settingsName.isEmpty())
        GlobalConfiguration::instance()->setWindowGeometry(m_settingsName, saveGeometry());
    QDialog::closeEvent(event);
}
