#pragma once

#include "data/jobs/abstractjob.h"
#include "reports/reportprintdata.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

class AbstractReportDataSource;
class AbstractReportGenerator;
class ProgressTracker;
class Report;
class Task;

namespace Jobs {

// Produces what the report's template asks for on the background worker: every section generator
// fills the data source of the template type, then the engine program makes "Report.pdf" from
// the data file and the layout (stored in the folder of the report's task), or the CSV file is
// copied to the output path, or the collected records stay with the report for the
// cable-database export. The report manager moved the report and its task into the worker thread;
// every end of the job moves them back and emits exactly one result signal.
class ReportPrint : public AbstractJob
{
    Q_OBJECT
public:
    // How long the engine program may run before it is killed.
    static constexpr int EngineTimeoutMs = 30000;

    ReportPrint(const QString& layoutFilePath, const QString& outputPath,
                const ReportPrintData& printData);
    ~ReportPrint() override;

    bool execute() override;

    // The engine's language option: the default locale's name up to its first "_"; empty when
    // the name gives none.
    static QString languageCode(const QString& localeName);
    // The engine's arguments, each option and each value on its own.
    static QStringList engineArguments(const QString& layoutCopy, const QString& pdfPath,
                                       const QString& language);

    // Removes the working folders that prints left in the program's cache folder when they were
    // killed before their end; the folders of prints that still run (here or in another instance
    // of the program) stay, and nothing else in the cache folder is touched. For the start of
    // the program.
    static void removeUnfinishedWorkFolders();

signals:
    void progessChanged(int value, QUuid reportUuid);
    void finishedPdf(bool result, QUuid reportUuid, QByteArray content);
    void finishedCsv(bool result, QUuid reportUuid);
    void finishedVrb(bool result, QUuid reportUuid);

public slots:
    void onProgressChanged(int progress);

private:
    void createGenerators();
    void completeReport();
    Report* registeredReport() const;
    // The generators, the engine and the stored output, in a working folder of their own that is
    // gone on return; the PDF's content goes to content.
    bool produce(Report* report, int templateType, QByteArray* content);
    bool runGenerators(const QString& folder, int templateType, QString* dataFilePath);
    bool runEngine(const QString& pdfPath, const QString& layoutFilePath);
    bool copyCsv(const QString& folder, const QString& source);
    // Stores the PDF as the task's "Report.pdf". A print that could not read some of its data
    // (unreadData not empty) never replaces an earlier Report.pdf: it goes beside it under a
    // name of its own, and the operator is told what is missing and where the new one is.
    bool storePdf(const QByteArray& content, const QStringList& unreadData);
    // The name of the PDF a print with unread data writes beside the task's Report.pdf.
    static QString besideName(const QDir& folder, const QDateTime& time);
    // Moves the report and its task back into the main thread when the job holds them, then
    // emits the result signal of the template type.
    void finish(Report* report, int templateType, bool result, const QByteArray& content);

    QString m_layoutFilePath;
    QString m_outputPath;
    ReportPrintData m_printData;
    QUuid m_reportUuid;
    QList<Task*> m_tasks;
    QList<AbstractReportGenerator*> m_generators;
    ProgressTracker* m_tracker;
};

// Prepares a report for the cable-database product: the IEC table and mapping generators store
// the report's overview and mapping-event records with it, which the report manager then saves.
class ReportShare : public AbstractJob
{
    Q_OBJECT
public:
    explicit ReportShare(const QUuid& reportUuid);
    ~ReportShare() override;

    bool execute() override;

signals:
    void progessChanged(int value, QUuid reportUuid);
    void finished(bool result, QUuid reportUuid);

public slots:
    void onProgressChanged(int progress);

private:
    void createGenerators();

    QUuid m_reportUuid;
    QList<AbstractReportGenerator*> m_generators;
    ProgressTracker* m_tracker;
};

} // namespace Jobs
