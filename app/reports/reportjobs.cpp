/*
 * Runs two background jobs: one prints a report as PDF, CSV or cable-database export, the other
 * feeds only the IEC table and the mapping to a cable-database source. A print fills the
 * registered report from its snapshot, lets the generators fill a data source in a working folder,
 * and passes the result to the external engine or copies it to the target. Both jobs find the
 * report through the manager by its id. At the end the order matters: store the records, move the
 * report back to the main thread, then signal.
 */
#include "reports/reportjobs.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/data.h"
#include "data/pathguard.h"
#include "db/databasemanager.h"
#include "db/overviewrepository.h"
#include "devices/task.h"
#include "reports/abstractreportgenerator.h"
#include "reports/cableparamsgenerator.h"
#include "reports/cablesegmentsgenerator.h"
#include "reports/calibrationgenerator.h"
#include "reports/chargevoltagegenerator.h"
#include "reports/commongenerator.h"
#include "reports/csvdatasource.h"
#include "reports/evaluationgenerator.h"
#include "reports/iectablegenerator.h"
#include "reports/leakcurrentgenerator.h"
#include "reports/mappinggenerator.h"
#include "reports/measurementgenerator.h"
#include "reports/plotwidgetpool.h"
#include "reports/progresstracker.h"
#include "reports/prpdgenerator.h"
#include "reports/report.h"
#include "reports/reportmanager.h"
#include "reports/reportpicture.h"
#include "reports/reporttemplate.h"
#include "reports/vrbdatasource.h"
#include "reports/vwdgenerator.h"
#include "reports/xmldatasource.h"

#include <qxtlogger.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QProcess>
#include <QSaveFile>
#include <QScopedPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <limits>
#include <memory>

namespace {

const char PrintTag[] = "[ReportPrint]:";
const char ShareTag[] = "[ReportShare]:";
const char PdfName[] = "Report.pdf";
// Progress sources of the print job.
const int GeneratorSource = 0;
// Only a print through the XML template uses the engine and PDF sources; CSV and cable-database
// prints use the output source instead.
const int EngineSource = 1;
const int PdfSource = 2;
const int OutputSource = 3;
// How long a CSV target that cannot be replaced is tried again.
const qint64 CsvRetryMs = 1000;
// A print's working folder in the cache folder, and the lock its print holds in it while it runs.
const char WorkFolderTemplate[] = "print-XXXXXX";
// Must match the template above: QTemporaryDir replaces the six X with six characters, and each
// question mark stands for one of them.
const char WorkFolderPattern[] = "print-??????";
const char WorkFolderLock[] = "print.lock";

QString cacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

ReportManager* reportManager()
{
    CoreContext* core = CoreContext::existingInstance();
    return core ? core->reportManager() : nullptr;
}

// The report and its task return to the main thread only from the thread that holds them.
// The task's summary and the records the generators staged for the report (IEC overviews,
// mapping events) go to the database here on the worker, so that the manager's save after the
// result writes little more than the report's own row in the GUI thread. A failure is logged:
// the report itself stands.
void storeReportRecords(Report* report, const char* tag)
{
    CoreContext* core = CoreContext::existingInstance();
    Db::DatabaseManager* database = core ? core->databaseManager() : nullptr;
    Db::OverviewRepository* overviews = database ? database->overviewRepository() : nullptr;
    // Without a report or a database there is nothing to store, and this is not logged.
    if (!report || !overviews)
        return;
    // The summary is set before the save below, so that it is there when the report's data is
    // written.
    if (Task* task = report->task())
        overviews->setSummaryEntity(report->uuid(), task->createSummary());
    if (!overviews->saveReportData(report->uuid()))
        qWarning() << tag
                   << "Can't save IecOverviews, MappingEvents, Summary and TaskInfo for Report"
                   << report->uuid();
}

void moveBack(Report* report)
{
    // Qt lets an object be moved only from the thread it lives in, hence the check of the current
    // thread. A second call does nothing, because the report then no longer lives here.
    QCoreApplication* application = QCoreApplication::instance();
    if (report && application && report->thread() == QThread::currentThread() &&
        report->thread() != application->thread())
        report->moveWithTasksToThread(application->thread());
}

std::unique_ptr<AbstractReportDataSource> dataSourceFor(int templateType, const QString& folder)
{
    // The cable-database source takes no folder. An unknown type, such as the -1 that execute()
    // starts with, gives null, and runGenerators() then fails.
    switch (templateType) {
    case AbstractReportDataSource::TypeXml:
        return std::make_unique<XmlDataSource>(folder);
    case AbstractReportDataSource::TypeCsv:
        return std::make_unique<CsvDataSource>(folder);
    case AbstractReportDataSource::TypeVrb:
        return std::make_unique<VrbDataSource>();
    default:
        return nullptr;
    }
}

QString timeItem(qint64 ms)
{
    return QStringLiteral("[%1ms]").arg(ms);
}

} // namespace

namespace Jobs {

ReportPrint::ReportPrint(const QString& layoutFilePath, const QString& outputPath,
                         const ReportPrintData& printData)
    : m_layoutFilePath(layoutFilePath)
    , m_outputPath(outputPath)
    , m_printData(printData)
    , m_reportUuid(printData.reportEntity().id())
    , m_tracker(new ProgressTracker(this))
{
    // The tracker is a child of the job and turns the scores of the single steps into one progress
    // value, which is sent on with the report's id.
    connect(m_tracker, &ProgressTracker::progressChanged, this, &ReportPrint::onProgressChanged);
}

ReportPrint::~ReportPrint()
{
    // The tasks are made without a parent in completeReport(), so the job deletes them. The member
    // list is emptied first, so that nothing running during the deletion can find a deleted task
    // in it.
    const QList<Task*> tasks = m_tasks;
    m_tasks.clear();
    qDeleteAll(tasks);
}

void ReportPrint::onProgressChanged(int progress)
{
    emit progessChanged(progress, m_reportUuid);
}

void ReportPrint::createGenerators()
{
    // Dropping the old generators first lets the job run again without doubling them. The list's
    // order is the order in which they are built, and its size is the number of generator steps in
    // the progress: 11, or 12 with the evaluation. It must therefore be filled before execute()
    // registers the progress sources.
    qDeleteAll(m_generators);
    m_generators.clear();
    m_generators << new CommonGenerator(this) << new CableParamsGenerator(this)
                 << new CableSegmentsGenerator(this) << new IecTableGenerator(this)
                 << new MeasurementGenerator(this) << new CalibrationGenerator(this)
                 << new MappingGenerator(this) << new PrPdGenerator(this)
                 << new ChargeVoltageGenerator(this) << new VwdGenerator(this)
                 << new LeakCurrentGenerator(this);
    if (GlobalConfiguration::instance()->isEvaluationEnabled())
        m_generators << new EvaluationGenerator(this);
}

Report* ReportPrint::registeredReport() const
{
    // The report is looked up again at each call instead of being kept in a member, so each caller
    // must check for null.
    ReportManager* manager = reportManager();
    return manager ? manager->report(m_reportUuid) : nullptr;
}

// Rebuilds the snapshot inside the registered report: first the cable records, then the tasks with
// their measurements, then the channel plots and the output path. It must run before the
// generators, which read all this from the report.
void ReportPrint::completeReport()
{
    Report* report = registeredReport();
    if (!report) {
        qCritical() << PrintTag << "No report object could be found!";
        return;
    }
    // Fresh copies of the snapshot's cable records for this print; the worker reads no object
    // of the cable registry.
    report->dropCableCopies();
    report->registerCables(m_printData.cables());
    report->registerSegmentDescriptions(m_printData.segmentDescriptions());
    report->registerSegmentIsolations(m_printData.segmentInsulations());
    report->registerSegmentTypes(m_printData.segmentTypes());
    report->registerStations(m_printData.stations());
    for (const ReportPrintData::TaskItem& item : m_printData.tasks()) {
        // A snapshot item may come without data; an empty Data object then takes its place, here
        // and for measurements and channel plots.
        auto* task = new Task(item.entity, item.data ? *item.data : Data(), nullptr);
        m_tasks.append(task);
        // Measurements are found through the task's data container, not its own id. They are added
        // before the report gets the task, so the report receives a complete one.
        for (const ReportPrintData::MeasurementItem& measurement :
             m_printData.measurements(task->dataContainerUuid()))
            task->addMeasurement(measurement.entity, measurement.data ? *measurement.data : Data());
        report->addTask(task);
    }
    for (const ReportPrintData::ChannelPlotItem& plot : m_printData.channelPlots())
        report->addChannelPlot(plot.entity, plot.data ? *plot.data : Data());
    report->setOutputPath(m_outputPath);
}

// Runs the whole print and gives its result twice, as the return value and in the finished signal.
// A missing report also ends in finish(), so that whoever waits for the signal is not left
// hanging.
bool ReportPrint::execute()
{
    createGenerators();
    completeReport();
    Report* report = registeredReport();
    if (!report) {
        qWarning() << PrintTag << "report is 0!";
        // With the type still -1, finish() takes its default branch and reports a failed PDF.
        finish(nullptr, -1, false, QByteArray());
        return false;
    }
    int templateType = -1;
    {
        // The template is needed just for its type and is deleted at the end of this block.
        QScopedPointer<ReportTemplate> reportTemplate(report->getTemplate());
        templateType = reportTemplate->templateType();
    }

    // The sources registered here must match the steps that produce() and runGenerators() score.
    // With 11 generators, an XML print has 11 + 1 + 1 steps and a CSV or cable-database print 11 +
    // 1.
    m_tracker->addProgressSource(GeneratorSource, m_generators.size());
    if (templateType == AbstractReportDataSource::TypeXml) {
        m_tracker->addProgressSource(EngineSource, 1);
        m_tracker->addProgressSource(PdfSource, 1);
    } else if (templateType == AbstractReportDataSource::TypeCsv ||
               templateType == AbstractReportDataSource::TypeVrb) {
        m_tracker->addProgressSource(OutputSource, 1);
    }

    QByteArray content;
    // All of the work sits in this call, because the working folder is a local object there and is
    // gone when it returns. The PDF bytes are passed on only when the print succeeded.
    const bool result = produce(report, templateType, &content);
    // The result goes out once the working folder is gone: the manager's slots wait for the
    // worker (the report text), which would otherwise first remove every picture of the print.
    finish(report, templateType, result, result ? content : QByteArray());
    return result;
}

// Makes the working folder, runs the generators in it and then finishes by template type: XML goes
// through the engine and is stored in the task folders, CSV is copied to the output path, and the
// cable-database export needs nothing more. Each step runs only if those before it succeeded.
bool ReportPrint::produce(Report* report, int templateType, QByteArray* content)
{
    // A debug print keeps its files where a developer looks for them; any other works in the
    // cache folder, holding a lock there that tells a print that still runs from one that was
    // killed (see removeUnfinishedWorkFolders).
    const bool debugMode = GlobalConfiguration::instance()->isReportDebugMode();
    QTemporaryDir folder(
        debugMode ? QString() : QDir(cacheFolder()).filePath(QLatin1String(WorkFolderTemplate)));
    // Declared after the folder and so destroyed before it: the lock file is released before the
    // folder is removed with its contents.
    std::unique_ptr<QLockFile> running;
    if (debugMode)
        folder.setAutoRemove(false);
    if (!folder.isValid()) {
        qWarning() << PrintTag << folder.errorString();
        return false;
    }
    if (!debugMode) {
        running = std::make_unique<QLockFile>(folder.filePath(QLatin1String(WorkFolderLock)));
        running->setStaleLockTime(0);
        // Does not wait for the lock. A print that fails to get it still goes on and just logs
        // this.
        if (!running->tryLock(0))
            qWarning() << PrintTag << "Can't lock the working folder" << folder.path();
    }
    qWarning() << PrintTag << "Report files will be generated in"
               << QDir::toNativeSeparators(folder.path());

    QString dataFilePath;
    // The path of the data file comes back through the last argument; only the CSV branch needs
    // it.
    bool result = runGenerators(folder.path(), templateType, &dataFilePath);
    if (templateType == AbstractReportDataSource::TypeXml && result) {
        const QString pdfPath = QDir(folder.path()).filePath(QString::fromLatin1(PdfName));
        const bool engineRan = runEngine(pdfPath, m_layoutFilePath);
        // The engine step counts as done even when it failed; the PDF step is scored only after
        // the file was read.
        m_tracker->increaseCurrentScore(EngineSource, 1);
        if (!engineRan) {
            result = false;
            qWarning() << PrintTag << "Report generation failed";
        } else {
            QFile pdf(pdfPath);
            // A PDF that cannot be read was not produced, whatever the engine said.
            if (!pdf.exists()) {
                qWarning() << PrintTag << "Can't find PDF file" << pdfPath << "!";
                result = false;
            } else if (!pdf.open(QIODevice::ReadOnly)) {
                qWarning() << PrintTag << "Can't open PDF file" << pdfPath << "for reading!";
                result = false;
            } else {
                *content = pdf.readAll();
                m_tracker->increaseCurrentScore(PdfSource, 1);
            }
        }
    }
    // As with the engine, the output step is scored whether or not the copy worked.
    if (templateType == AbstractReportDataSource::TypeCsv && result) {
        result = copyCsv(folder.path(), dataFilePath);
        m_tracker->increaseCurrentScore(OutputSource, 1);
    }
    // The cable-database export has no output step of its own: its records are complete once
    // the data source has taken them.
    if (templateType == AbstractReportDataSource::TypeVrb && result)
        m_tracker->increaseCurrentScore(OutputSource, 1);
    if (templateType == AbstractReportDataSource::TypeXml) {
        // What the generators could not read is known only after they have run. It does not fail
        // the print, but storePdf() then keeps an earlier report and warns the user.
        QStringList unread;
        for (const AbstractReportGenerator* generator : qAsConst(m_generators))
            unread += generator->unreadData();
        // A PDF that was read as zero bytes fails the print here and is not stored.
        if (result && !content->isEmpty())
            result = storePdf(*content, unread);
        else
            result = false;
        // Needs the report still in this thread, so it comes before finish() moves it back. Only
        // XML prints get here with a good result; the other types store no records in this job.
        if (result)
            storeReportRecords(report, PrintTag);
    }
    return result;
}

void ReportPrint::finish(Report* report, int templateType, bool result, const QByteArray& content)
{
    // The generators and their GUI-thread calls are done with the cable copies.
    if (report)
        report->dropCableCopies();
    // The manager's slots use the report as soon as they have the result.
    moveBack(report);
    // Exactly one signal is sent per run, chosen by the template type; its receivers must also
    // handle a false result.
    switch (templateType) {
    case AbstractReportDataSource::TypeCsv:
        emit finishedCsv(result, m_reportUuid);
        break;
    case AbstractReportDataSource::TypeVrb:
        emit finishedVrb(result, m_reportUuid);
        break;
    default:
        emit finishedPdf(result, m_reportUuid, content);
        break;
    }
}

// Feeds the data source from each generator and writes the data file last. Gives false if a
// generator, a picture or the file itself failed.
bool ReportPrint::runGenerators(const QString& folder, int templateType, QString* dataFilePath)
{
    Report* report = registeredReport();
    if (!report) {
        qWarning() << PrintTag << "report is nullptr!";
        return false;
    }
    std::unique_ptr<AbstractReportDataSource> source = dataSourceFor(templateType, folder);
    if (!source)
        return false;
    // A data file that is already there is not overwritten; the print stops before any generator
    // runs.
    if (source->fileExists()) {
        qWarning() << PrintTag << "Report file" << source->filePath() << "already exists!";
        return false;
    }
    bool all = true;
    // The generators' pictures are encoded and written beside them; all are on disk before the
    // data file is written and the engine reads them.
    ReportPicture::Writer pictures;
    {
        // Both scopes last just for the loop: they end with this block, before the wait for the
        // pictures begins.
        const ReportPicture::Scope scope(&pictures);
        // One plot widget per kind draws the print's pictures, one after another.
        const PlotWidgetPool::Scope widgets;
        for (AbstractReportGenerator* generator : qAsConst(m_generators)) {
            QElapsedTimer timer;
            timer.start();
            // The build call stands before the old value, so a failed generator does not keep the
            // later ones from running. With the operands swapped, the first failure would skip all
            // the others.
            all = generator->build(*source, report) && all;
            m_tracker->increaseCurrentScore(GeneratorSource, 1);
            qxtLog->info(QString::fromLatin1(PrintTag), QStringLiteral("Generator"),
                         generator->key(), QStringLiteral("was running"), timer.elapsed(),
                         QStringLiteral("ms with"), generator->imageDpi(), QStringLiteral("dpi"));
        }
    }
    QElapsedTimer waiting;
    waiting.start();
    // Blocks until the pictures are written and gives those that failed; one of them is enough to
    // fail the print, though the loop still logs the rest.
    for (const QString& failed : pictures.wait()) {
        qWarning() << PrintTag << "Can't write picture" << failed;
        all = false;
    }
    qxtLog->info(QString::fromLatin1(PrintTag), QStringLiteral("Pictures were written"),
                 waiting.elapsed(), QStringLiteral("ms after the generators"));
    if (dataFilePath)
        *dataFilePath = source->filePath();
    // The data file is written only when everything before it worked, whereas the path above is
    // handed out in either case.
    return all && source->write();
}

// Clears away what killed prints left in the cache folder. Symbolic links are not listed, so a
// link that matches the pattern is never followed or emptied.
void ReportPrint::removeUnfinishedWorkFolders()
{
    const QDir cache(cacheFolder());
    const QFileInfoList folders =
        cache.entryInfoList({QLatin1String(WorkFolderPattern)},
                            QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo& info : folders) {
        const QDir folder(info.absoluteFilePath());
        // The lock of a print that runs is held; that of a killed print is stale (its process
        // is gone) and is taken over here. Age alone never makes a lock stale: a long print
        // keeps its folder.
        QLockFile lock(folder.filePath(QLatin1String(WorkFolderLock)));
        lock.setStaleLockTime(std::numeric_limits<int>::max());
        // A lock that can't be taken at once belongs to a running print, so its folder is skipped.
        if (!lock.tryLock(0))
            continue;
        // Releasing the lock removes its file before the folder is deleted; Windows would not
        // delete a file that is still open.
        lock.unlock();
        if (QDir(folder).removeRecursively())
            qInfo().noquote() << PrintTag << "Removed the working folder of an unfinished print"
                              << QDir::toNativeSeparators(folder.path());
        else
            qWarning().noquote() << PrintTag << "Can't remove the working folder"
                                 << QDir::toNativeSeparators(folder.path());
    }
}

// Keeps the part before the first underscore: "de_DE" gives "de", a name without an underscore
// such as "C" stays whole, and an empty name gives an empty code.
QString ReportPrint::languageCode(const QString& localeName)
{
    const QStringList parts = localeName.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.first();
}

QStringList ReportPrint::engineArguments(const QString& layoutCopy, const QString& pdfPath,
                                         const QString& language)
{
    QStringList arguments{QStringLiteral("--report-file"), layoutCopy,
                          QStringLiteral("--output"),      QStringLiteral("pdf"),
                          QStringLiteral("--output-file"), pdfPath};
    // Without a language the option is left out entirely rather than passed with an empty value.
    if (!language.isEmpty())
        arguments << QStringLiteral("--language") << language;
    return arguments;
}

// Copies the layout into the working folder, runs the engine there and waits for it. Success is
// judged by the PDF on disk, not by how the program ended.
bool ReportPrint::runEngine(const QString& pdfPath, const QString& layoutFilePath)
{
    QElapsedTimer timer;
    timer.start();
    // Made absolute so that the working directory set for the engine below has no influence on
    // which program a relative setting names.
    const QString program =
        QFileInfo(GlobalConfiguration::instance()->ncReportProgram()).absoluteFilePath();
    qDebug() << PrintTag << "Report engine program" << program;
    const QFileInfo programInfo(program);
    if (!programInfo.isFile() || !programInfo.isExecutable()) {
        qWarning() << PrintTag << "NCReport filepath" << program << "does not exist!";
        return false;
    }
    if (!QFile::exists(layoutFilePath)) {
        qWarning() << PrintTag << "Report template file" << layoutFilePath << "does not exist!";
        return false;
    }
    const QString workFolder = QFileInfo(pdfPath).absolutePath();
    const QString layoutCopy = QDir(workFolder).filePath(QFileInfo(layoutFilePath).fileName());
    // QFile::copy does not replace an existing file, so this relies on the working folder holding
    // no file with the layout's name yet.
    if (!QFile::copy(layoutFilePath, layoutCopy)) {
        qWarning() << PrintTag << "Can't write local report template file" << layoutCopy;
        return false;
    }
    const qint64 time1 = timer.elapsed();

    const QStringList arguments =
        engineArguments(layoutCopy, pdfPath, languageCode(QLocale().name()));
    // The joined line is only read by people; the arguments go to the program one by one.
    QStringList shown{QLatin1Char('"') + program + QLatin1Char('"')};
    // Goes through the arguments in pairs of option and value, so engineArguments() must always
    // add both together. Only the two file paths are shown in quotes: --output pdf, but
    // --output-file "…/Report.pdf".
    for (int i = 0; i + 1 < arguments.size(); i += 2) {
        const bool quoted = arguments.at(i) == QLatin1String("--report-file") ||
                            arguments.at(i) == QLatin1String("--output-file");
        shown << arguments.at(i) + QLatin1Char(' ') +
                     (quoted ? QLatin1Char('"') + arguments.at(i + 1) + QLatin1Char('"')
                             : arguments.at(i + 1));
    }
    qDebug().noquote() << PrintTag << shown.join(QLatin1Char(' '));

    const qint64 time2 = timer.elapsed();
    QProcess engine;
    engine.setWorkingDirectory(workFolder);
    engine.setProgram(program);
    engine.setArguments(arguments);
    engine.start(QIODevice::ReadWrite);
    // A false return alone does not mean a timeout: it also comes when the engine never started or
    // has already ended. Only a process that is still running is killed.
    if (!engine.waitForFinished(EngineTimeoutMs) && engine.state() != QProcess::NotRunning) {
        qWarning() << PrintTag << "NCReport did not finish within" << EngineTimeoutMs
                   << "ms and is stopped";
        engine.kill();
        // Waits for the killed process to end, so that the QProcess object is not destroyed while
        // it still runs. In the worst case the job spends the timeout twice.
        engine.waitForFinished(EngineTimeoutMs);
    }
    if (engine.error() == QProcess::FailedToStart)
        qWarning() << PrintTag << "NCReport could not be started:" << engine.errorString();
    const qint64 time3 = timer.elapsed();

    // QProcess gathers both channels during the wait above, so the output can be read in one go
    // after the engine has ended.
    const QString output = QString::fromLocal8Bit(engine.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(engine.readAllStandardError());
    if (!output.isEmpty())
        qDebug() << PrintTag << "NCReport output:" << output;
    // A bad exit code is logged but does not fail the print; the checks of the PDF below decide.
    if (engine.exitCode() != 0)
        qWarning() << PrintTag << "NCReport error:" << errors << ", ErrorCode" << engine.exitCode();

    const qint64 time4 = timer.elapsed();
    // The four times all count from the start of the function, not from the step before. If the
    // copy took 5 ms and the engine then ran for 2000 ms, the third time shows a little over 2005
    // ms.
    qxtLog->info(QString::fromLatin1(PrintTag),
                 QStringLiteral("Created PDF File with NC Report in"),
                 timeItem(time1) + timeItem(time2) + timeItem(time3) + timeItem(time4),
                 QStringLiteral(" [PERFORMANCE TEST]"));

    const QFileInfo pdf(pdfPath);
    if (!pdf.exists()) {
        qWarning() << PrintTag << "NCReport made no PDF file" << pdfPath;
        return false;
    }
    // A file of zero bytes counts as no PDF, so that produce() does not go on to read it.
    if (pdf.size() <= 0) {
        qWarning() << PrintTag << "NCReport made an empty PDF file" << pdfPath;
        return false;
    }
    return true;
}

bool ReportPrint::copyCsv(const QString& folder, const QString& source)
{
    const QStringList files =
        QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    // An empty folder and a missing data file are reported alike.
    if (files.isEmpty() || !QFileInfo(source).isFile()) {
        qWarning() << PrintTag << "Can't find any file at" << folder;
        return false;
    }
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        qWarning() << PrintTag << "Can't copy CVS file " << source << "to" << m_outputPath;
        return false;
    }
    // The whole file is read once, so each new try below writes the same bytes without opening the
    // source again.
    const QByteArray bytes = input.readAll();
    input.close();

    // The target is replaced by a complete copy renamed over it, so a failed copy leaves the old
    // file as it was. A target that cannot be replaced is tried again for a while.
    QElapsedTimer timer;
    timer.start();
    while (true) {
        QSaveFile target(m_outputPath);
        if (target.open(QIODevice::WriteOnly)) {
            // A short write, for instance on a full disk, ends the copy at once; only a failed
            // open or commit is tried again.
            if (target.write(bytes) != bytes.size()) {
                target.cancelWriting();
                qWarning() << PrintTag << "Can't copy CVS file " << source << "to" << m_outputPath;
                return false;
            }
            // Only the commit puts the new file in place of the old one. If it fails, the
            // unfinished copy is dropped with the object and the next round starts a new one.
            if (target.commit())
                return true;
        }
        // The limit is checked after a try, so there is at least one. With pauses of 100 ms, a
        // target that stays blocked is given up a little after one second.
        if (timer.elapsed() > CsvRetryMs) {
            qWarning() << PrintTag << "Can't overwrite CVS file " << m_outputPath;
            return false;
        }
        QThread::msleep(100);
    }
}

QString ReportPrint::besideName(const QDir& folder, const QDateTime& time)
{
    const QString stem =
        QStringLiteral("Report_") + time.toString(QStringLiteral("yyyy-MM-dd_hhmmss"));
    QString name = stem + QStringLiteral(".pdf");
    // The plain name is used if it is free; otherwise the count starts at 2: stem.pdf, stem_2.pdf,
    // stem_3.pdf. It ends at stem_999.pdf, which keeps the loop finite.
    for (int n = 2; folder.exists(name) && n < 1000; ++n)
        name = QStringLiteral("%1_%2.pdf").arg(stem).arg(n);
    return folder.filePath(name);
}

// Writes the same PDF into the folder of each task. A folder that fails is logged and skipped, so
// the others still get their copy, but one failure makes the whole result false. Without tasks
// nothing is written and the result is true.
bool ReportPrint::storePdf(const QByteArray& content, const QStringList& unreadData)
{
    const QString dataFolder = GlobalConfiguration::instance()->dataPath();
    // Taken once before the loop, so reports saved beside earlier ones carry the same time in
    // every task folder.
    const QDateTime now = QDateTime::currentDateTime();
    bool stored = true;
    for (const Task* task : qAsConst(m_tasks)) {
        const PathGuard::Verdict verdict = PathGuard::checkStored(dataFolder, task->taskPath());
        // For a refused folder the name is put together from the raw task path and serves only the
        // log line below.
        QString name = verdict.allowed
                           ? QDir(verdict.absolutePath).filePath(QString::fromLatin1(PdfName))
                           : task->taskPath() + QLatin1Char('/') + QString::fromLatin1(PdfName);
        // A link is refused even when the path check itself allows it.
        if (!verdict.allowed || verdict.isLink) {
            qWarning() << PrintTag << "could not create report file" << name << "- folder refused:"
                       << (verdict.isLink ? QStringLiteral("link") : verdict.reason);
            stored = false;
            continue;
        }
        // An earlier report may hold what this print could not read: it stays as it is.
        const bool keepEarlier = !unreadData.isEmpty() && QFileInfo::exists(name);
        // From here on the name is the new one, for the write as well as for the messages.
        if (keepEarlier)
            name = besideName(QDir(verdict.absolutePath), now);
        QSaveFile file(name);
        // The steps run from left to right and stop at the first failure. An earlier Report.pdf is
        // replaced only by the commit, so a failed write leaves it untouched.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
            !file.commit()) {
            file.cancelWriting();
            qWarning() << PrintTag << "could not create report file" << name << file.errorString();
            stored = false;
            continue;
        }
        // The warnings below are for a report that was stored but lacks data; one that could not
        // be written has already left the loop's round.
        if (unreadData.isEmpty())
            continue;
        const QString missing = unreadData.join(QLatin1Char(' '));
        if (keepEarlier)
            qxtLog->warning(
                "[UI]:",
                tr("The report lacks data that could not be read: %1 It was saved as "
                   "%2; the earlier report %3 was kept.")
                    .arg(missing, QDir::toNativeSeparators(name), QString::fromLatin1(PdfName)));
        else
            qxtLog->warning("[UI]:",
                            tr("The report lacks data that could not be read: %1").arg(missing));
    }
    return stored;
}

ReportShare::ReportShare(const QUuid& reportUuid)
    : m_reportUuid(reportUuid)
    , m_tracker(new ProgressTracker(this))
{
    // Progress goes the same way as in a print, but with a single source for the generators.
    connect(m_tracker, &ProgressTracker::progressChanged, this, &ReportShare::onProgressChanged);
}

ReportShare::~ReportShare() = default;

void ReportShare::onProgressChanged(int progress)
{
    emit progessChanged(progress, m_reportUuid);
}

void ReportShare::createGenerators()
{
    qDeleteAll(m_generators);
    m_generators.clear();
    // Two generators are enough here, as a share hands over only the IEC values and the mapping
    // events.
    m_generators << new IecTableGenerator(this) << new MappingGenerator(this);
}

// Uses the report as it is registered, with no snapshot and no working folder. The return value
// tells only that a report was found and worked on; whether the share succeeded is in the finished
// signal.
bool ReportShare::execute()
{
    createGenerators();
    ReportManager* manager = reportManager();
    Report* report = manager ? manager->report(m_reportUuid) : nullptr;
    if (!report) {
        qWarning() << ShareTag << "report is 0!";
        emit finished(false, m_reportUuid);
        return false;
    }
    m_tracker->addProgressSource(0, m_generators.size());
    VrbDataSource source;
    bool all = true;
    for (AbstractReportGenerator* generator : qAsConst(m_generators)) {
        QElapsedTimer timer;
        timer.start();
        // As in a print, each generator runs even if one before it failed.
        all = generator->build(source, report) && all;
        m_tracker->increaseCurrentScore(0, 1);
        qxtLog->info(QString::fromLatin1(ShareTag), QStringLiteral("Generator"), generator->key(),
                     QStringLiteral("was running"), timer.elapsed(), QStringLiteral("ms"));
    }
    // If a generator failed, the source is not written and no records are stored.
    const bool result = all && source.write();
    if (result)
        storeReportRecords(report, ShareTag);
    // The report goes back before the signal, also after a failure, because the receivers may use
    // it at once.
    moveBack(report);
    emit finished(result, m_reportUuid);
    return true;
}

} // namespace Jobs
