#pragma once

#include "data/jobs/abstractjob.h"

#include <QStringList>

namespace Jobs {

// Deletes whole folders below the data folder. Every folder is judged by the path guard first:
// a relative path as stored, an absolute one (found by scanning the data folder) by its path
// relative to the data folder. A refused or not fully removable folder is logged and skipped.
class DirectoryDelete : public AbstractJob
{
    Q_OBJECT
public:
    // The data folder defaults to the configured one.
    explicit DirectoryDelete(const QStringList& folders, const QString& dataFolder = QString());

    QString description() const override;
    bool execute() override;

private:
    QStringList m_folders;
    QString m_dataFolder;
};

} // namespace Jobs
