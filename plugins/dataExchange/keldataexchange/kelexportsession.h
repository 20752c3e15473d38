#pragma once

#include "exchange/dataexportsession.h"

#include <QStringList>

// An export of the program's own format: the folder chosen as target and the task folders the
// exporter copies there.
class KelExportSession : public DataExportSession
{
    Q_OBJECT
public:
    explicit KelExportSession(QObject* parent = nullptr);

    bool isValid() override;
    void reset() override;
    void createConfigurationWidget(QLayout* layout) override;
    void release() override;

    const QString& targetPath() const { return m_targetPath; }
    // A new text reports configurationChanged; the current one changes nothing.
    void setTargetPath(const QString& path);

    const QStringList& exportPaths() const { return m_exportPaths; }
    // Each text once.
    void addExportPath(const QString& path);

signals:
    void cancelRequested();

private:
    QString m_targetPath;
    QStringList m_exportPaths;
};
