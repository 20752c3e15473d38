/*
 * Holds the state of one export: the session is valid once a target path is set, and setting
 * another path is signalled, while adding a task path is not.
 */
#include "kelexportsession.h"

#include "kelconfigurationwidget.h"

#include <QLayout>

KelExportSession::KelExportSession(QObject* parent)
    : DataExportSession(parent)
{}

bool KelExportSession::isValid()
{
    return !m_targetPath.isEmpty();
}

void KelExportSession::reset()
{
    m_exportPaths.clear();
    m_targetPath.clear();
    emit configurationChanged();
}

void KelExportSession::createConfigurationWidget(QLayout* layout)
{
    auto* widget = new KelConfigurationWidget(this, nullptr);
    if (layout)
        layout->addWidget(widget);
}

void KelExportSession::release()
{
    // Both path fields keep their values here, unlike in reset.
    emit cancelRequested();
}

void KelExportSession::setTargetPath(const QString& path)
{
    if (path == m_targetPath)
        return;
    m_targetPath = path;
    emit configurationChanged();
}

void KelExportSession::addExportPath(const QString& path)
{
    if (!m_exportPaths.contains(path))
        m_exportPaths.append(path);
}
