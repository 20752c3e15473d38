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
    enum Mode
    {
        // Deletions the operator asked for and confirmed.
        Unconditional,
        // Automatic clean-up: a folder that holds anywhere below it a "*.measurement", "*.dat"
        // or "Report.pdf" file is kept and logged, since it holds measured work.
        KeepMeasuredData,
    };

    // The data folder defaults to the configured one.
    explicit DirectoryDelete(const QStringList& folders, const QString& dataFolder = QString(),
                             Mode mode = Unconditional);

    // The folder holds saved measurement data or a report somewhere below it; links are not
    // followed.
    static bool holdsMeasuredData(const QString& absoluteFolder);

    QString description() const override;
    bool execute() override;

private:
    QStringList m_folders;
    QString m_dataFolder;
    Mode m_mode;
};

} // namespace Jobs
