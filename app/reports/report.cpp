/*
 * Ties a report's entity to its task, cables, channel plots, files and text. The base container
 * owns the entity, and this class writes to it through its typed pointer. Tasks are kept by id and
 * looked up in the registry of the core context on each request, cables by id with a guarded
 * pointer, while channel plots belong to the report and die with it. Around a job, copyCables
 * fills the report's own registries and dropCableCopies empties them; in between the cable lookups
 * prefer the copies. A save first refreshes a persistent report, then moves the text parameter
 * into the entity, and only then hands the report to the manager.
 */
#include "reports/report.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/segment.h"
#include "cables/segmentdescription.h"
#include "cables/segmentisolation.h"
#include "cables/segmenttype.h"
#include "cables/station.h"
#include "cables/switchgear.h"
#include "cables/terminator.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/parameters/parameterhelper.h"
#include "data/parameters/parametersemantic.h"
#include "data/pathguard.h"
#include "db/channelplotentity.h"
#include "devices/task.h"
#include "reports/reportfile.h"
#include "reports/reportmanager.h"
#include "reports/reporttemplate.h"
#include "viewmodels/channelplot.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>

#include <algorithm>

namespace {

const char Tag[] = "[Report]:";

// The copy goes on the heap because the container takes ownership of it, and its semantic is set
// to that of a report whatever the passed entity carries.
Db::ReportEntity* reportEntityFor(const Db::ReportEntity& entity)
{
    auto* copy = new Db::ReportEntity(entity);
    copy->setSemantic(DataContainerSemanticReport);
    return copy;
}

// Null when there is no core context; tasks() then returns an empty list and findTask() null.
AbstractTaskDataSource* taskRegistry()
{
    CoreContext* core = CoreContext::existingInstance();
    return core ? core->taskManager() : nullptr;
}

} // namespace

// The text comes from the entity's recommendation. An empty one adds no text parameter here,
// unlike in the constructor for a new report, which adds an empty text at once.
Report::Report(const Db::ReportEntity& entity, const Data& data, ReportManager* manager)
    : Report(reportEntityFor(entity), data, manager)
{
    m_text = m_reportEntity->recommendation();
    if (!m_text.isEmpty())
        ParameterHelper::addReportText(this, m_text);
}

Report::Report(const QUuid& uuid, ReportManager* manager)
    : Report(new Db::ReportEntity(uuid), manager)
{
    setSemantic(DataContainerSemanticReport);
    // The clock is read once, so the container's creation time and the entity's timestamp are the
    // same.
    const QDateTime now = QDateTime::currentDateTime();
    setCreatedAt(now);
    m_reportEntity->setCreationTimestamp(now);
    ParameterHelper::addReportText(this, QString());
}

// The container owns the entity; the report keeps its typed view of it.
Report::Report(Db::ReportEntity* ownedEntity, const Data& data, ReportManager* manager)
    : DataContainer(nullptr, ownedEntity, data)
    , m_reportEntity(ownedEntity)
    , m_manager(manager)
{}

Report::Report(Db::ReportEntity* ownedEntity, ReportManager* manager)
    : DataContainer(nullptr, ownedEntity)
    , m_reportEntity(ownedEntity)
    , m_manager(manager)
{}

// The signal goes out first, while the plots can still be looked up. The tables are emptied before
// the plots are deleted, so a lookup made during the deletion finds nothing instead of a plot half
// destroyed.
Report::~Report()
{
    emit destroyed(this);
    const QList<ChannelPlot*> plots = m_channelPlots.values();
    m_channelPlots.clear();
    m_channelPlotOrder.clear();
    qDeleteAll(plots);
}

QString Report::freshOutputPath()
{
    // Unique without making a folder: loading thousands of reports must not touch the disk.
    const QString application = QCoreApplication::applicationName();
    // Id128 writes the UUID as 32 hex digits without braces or dashes, so without an application
    // name the path ends in "report-" and those digits.
    return QDir(QDir::tempPath())
        .filePath((application.isEmpty() ? QStringLiteral("report") : application) +
                  QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128));
}

// The generated path is kept in a mutable member, so later calls return the same one. Setting an
// empty path makes the next call generate a new one.
QString Report::outputPath() const
{
    if (m_outputPath.isEmpty())
        m_outputPath = freshOutputPath();
    return m_outputPath;
}

QDateTime Report::date() const
{
    return m_reportEntity->creationTimestamp();
}

// Reads the date back from the entity, so false means that the entity holds another value than the
// one given.
bool Report::setDate(const QDateTime& date)
{
    m_reportEntity->setCreationTimestamp(date);
    return m_reportEntity->creationTimestamp() == date;
}

void Report::setText(const QString& text)
{
    m_text = text;
    ParameterHelper::addReportText(this, text);
}

bool Report::setTemplate(const ReportTemplate& reportTemplate)
{
    ParameterHelper::addReportTemplate(this, reportTemplate);
    return true;
}

// The flag decides, not the pointer: when no template is present, whatever the helper returned is
// deleted and a template made from an empty JSON object takes its place.
ReportTemplate* Report::getTemplate() const
{
    bool present = false;
    ReportTemplate* stored = ParameterHelper::reportTemplate(*data(), &present);
    if (present)
        return stored;
    delete stored;
    qWarning() << "src\\lib\\Core\\Reporting\\Model\\Report"
               << "Report::getTemplate"
               << "Failed to load ReportTemplate";
    return new ReportTemplate(QJsonObject());
}

bool Report::setOutputPath(const QString& path)
{
    m_outputPath = path;
    return true;
}

// Adding the same task again returns true without a second connection or signal, and a different
// task is refused while one is held. So m_taskIds never has more than one entry.
bool Report::addTask(Task* task)
{
    if (!task) {
        qWarning() << Tag << "Task is 0!";
        return false;
    }
    const QUuid id = task->entityId();
    if (m_taskIds.contains(id))
        return true;
    if (!m_taskIds.isEmpty()) {
        qWarning() << Tag << "Only one task supported!";
        return false;
    }
    connect(task, &Task::destroyed, this, &Report::onTaskDestroyed);
    m_reportEntity->setTaskId(id);
    m_taskIds.append(id);
    // Keeps the id under the object's address, for onTaskDestroyed to find it there.
    m_taskObjects.insert(task, id);
    emit taskAdded(id);
    notifyChanged();
    return true;
}

// Ids the registry cannot resolve are left out, so the list can be empty although a task was
// added. The stable sort keeps tasks with equal creation times in the order they were added.
QList<Task*> Report::tasks() const
{
    QList<Task*> result;
    AbstractTaskDataSource* registry = taskRegistry();
    if (!registry)
        return result;
    for (const QUuid& id : m_taskIds) {
        if (Task* task = registry->task(id))
            result.append(task);
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const Task* a, const Task* b) { return a->createdAt() < b->createdAt(); });
    return result;
}

Task* Report::task() const
{
    const QList<Task*> all = tasks();
    return all.isEmpty() ? nullptr : all.first();
}

// Asks the registry for any id, not just for a task added to this report.
Task* Report::findTask(const QUuid& taskId) const
{
    AbstractTaskDataSource* registry = taskRegistry();
    return registry ? registry->task(taskId) : nullptr;
}

// The address serves only as a key. The object is being destroyed, so its id is taken from the
// table and not asked from the task; an unknown object yields a null id and is ignored.
void Report::onTaskDestroyed(QObject* taskAsObject)
{
    const QUuid id = m_taskObjects.value(taskAsObject);
    if (id.isNull())
        return;
    removeTask(id, taskAsObject);
}

// The entity's task id is cleared only while it still names this task, since setEntity may have
// put another one there.
void Report::removeTask(const QUuid& taskId, QObject* taskObject)
{
    if (m_reportEntity->taskId() == taskId)
        m_reportEntity->setTaskId(QUuid());
    m_taskIds.removeAll(taskId);
    m_taskObjects.remove(taskObject);
}

// A cable with a known id replaces the pointer in its existing entry, so the order stays and no id
// occurs twice.
bool Report::addCable(Cable* cable)
{
    if (!cable) {
        qWarning() << Tag << "Cable is 0!";
        return false;
    }
    const QUuid id = cable->id();
    for (QPair<QUuid, QPointer<Cable>>& shared : m_sharedCables) {
        if (shared.first == id) {
            shared.second = cable;
            return true;
        }
    }
    m_sharedCables.append({id, cable});
    return true;
}

// The guarded pointer turns null when its cable is deleted, and the id is then looked up in the
// cable registry. The object found is not written back, so this repeats on each call. A cable
// found neither way is left out of the list.
QList<Cable*> Report::sharedCables() const
{
    CoreContext* core = CoreContext::existingInstance();
    CableManager* registry = core ? core->cableManager() : nullptr;
    QList<Cable*> result;
    for (const QPair<QUuid, QPointer<Cable>>& shared : m_sharedCables) {
        Cable* cable = shared.second ? shared.second.data()
                                     : (registry ? registry->cable(shared.first) : nullptr);
        if (cable)
            result.append(cable);
    }
    return result;
}

Cable* Report::cable(const QUuid& id) const
{
    // The qualified call reaches the base class's own registries; an unqualified one would call
    // this override again without end.
    if (Cable* copy = AbstractCableDataSource::cable(id))
        return copy;
    for (Cable* shared : sharedCables()) {
        if (shared->id() == id)
            return shared;
    }
    return nullptr;
}

// One registered copy is enough to hide all shared cables here, whereas cable() falls back to them
// for each id.
QList<Cable*> Report::cables() const
{
    const QList<Cable*> copies = AbstractCableDataSource::cables();
    return copies.isEmpty() ? sharedCables() : copies;
}

// Each register call stands to the left of &&, so it runs even after an earlier failure: one piece
// that fails makes the result false but does not keep the others from being registered. A segment
// without description, or a cable without a switchgear, termination or station at one end, is
// skipped and does not count as a failure.
bool Report::copyCables()
{
    bool result = true;
    for (const Cable* cable : sharedCables()) {
        result = registerCable(cable->entity()) != nullptr && result;
        for (const Segment* segment : cable->segments(Cable::AllPhases)) {
            const SegmentDescription* description =
                segment ? segment->segmentDescription() : nullptr;
            if (!description)
                continue;
            result = registerSegmentDescription(description->entity()) && result;
            if (const SegmentIsolation* isolation = description->segmentIsolation())
                result = registerSegmentIsolation(isolation->entity()) && result;
            if (const SegmentType* type = description->segmentType())
                result = registerSegmentType(type->entity()) && result;
        }
        if (const SwitchGear* gear = cable->switchgearA())
            result = registerSwitchGear(gear->entity()) && result;
        if (const SwitchGear* gear = cable->switchgearB())
            result = registerSwitchGear(gear->entity()) && result;
        if (const Terminator* termination = cable->terminationA())
            result = registerTerminator(termination->entity()) && result;
        if (const Terminator* termination = cable->terminationB())
            result = registerTerminator(termination->entity()) && result;
        if (const Station* station = cable->stationA())
            result = registerStation(station->entity()) && result;
        if (const Station* station = cable->stationB())
            result = registerStation(station->entity()) && result;
    }
    return result;
}

void Report::dropCableCopies()
{
    clearRegistries();
}

// Takes ownership of the plot. When its id is already present the plot is deleted and null
// returned, so callers may use only the returned pointer.
ChannelPlot* Report::enterChannelPlot(ChannelPlot* plot)
{
    const ChannelPlotUuid key = plot->entityId();
    if (m_channelPlots.contains(key)) {
        qWarning() << Tag << "ChannelPlot" << key.toString(QUuid::WithoutBraces).toUpper()
                   << "already added to report" << entityId();
        delete plot;
        return nullptr;
    }
    // The hash and the order list have to change together: channelPlots() walks the list and uses
    // what the hash returns without a null check. The signal follows both, so a receiver can
    // already look the plot up.
    m_channelPlots.insert(key, plot);
    m_channelPlotOrder.append(key);
    emit channelPlotAdded(key);
    return plot;
}

ChannelPlot* Report::addChannelPlot(const Db::ChannelPlotEntity& entity, const Data& data)
{
    // Checked before the plot is built, so a duplicate costs no construction.
    const ChannelPlotUuid key = entity.id();
    if (m_channelPlots.contains(key)) {
        qWarning() << Tag << "ChannelPlot" << key.toString(QUuid::WithoutBraces).toUpper()
                   << "already added to report" << entityId();
        return nullptr;
    }
    return enterChannelPlot(new ChannelPlot(entity, data, this));
}

ChannelPlot* Report::addChannelPlot(int kind)
{
    return enterChannelPlot(new ChannelPlot(kind, this));
}

// The signal goes out while the plot is still registered, so receivers can look it up one last
// time. Only after it has left both tables is the plot deleted.
bool Report::removeChannelPlot(const ChannelPlotUuid& key)
{
    if (!m_channelPlots.contains(key))
        return false;
    emit channelPlotRemoving(key);
    ChannelPlot* plot = m_channelPlots.take(key);
    m_channelPlotOrder.removeAll(key);
    delete plot;
    return true;
}

ChannelPlot* Report::channelPlot(const ChannelPlotUuid& key) const
{
    return m_channelPlots.value(key);
}

// A negative kind selects all plots. The order list gives the order of adding, which the hash does
// not keep.
QList<ChannelPlot*> Report::channelPlots(int kind) const
{
    QList<ChannelPlot*> result;
    for (const ChannelPlotUuid& key : m_channelPlotOrder) {
        ChannelPlot* plot = m_channelPlots.value(key);
        if (kind < 0 || plot->plotType() == kind)
            result.append(plot);
    }
    return result;
}

ReportFile* Report::addReportFile(const QUuid& fileId)
{
    auto* file = new ReportFile(fileId, this);
    // Clearing first keeps the table at one entry, so reportFiles() returns just the file added
    // last.
    m_reportFiles.clear();
    m_reportFiles.insert(fileId, file);
    return file;
}

QString Report::pdfFilePath() const
{
    const Task* owner = task();
    if (!owner)
        return QString();
    // The task's stored path is checked against the data folder, and a link is refused even when
    // the verdict allows it. The file name is then joined to the verdict's absolute path, not to
    // the stored one.
    const PathGuard::Verdict verdict =
        PathGuard::checkStored(GlobalConfiguration::instance()->dataPath(), owner->taskPath());
    if (!verdict.allowed || verdict.isLink) {
        qWarning() << Tag << "Folder" << owner->taskPath() << "of task" << owner->entityId()
                   << "is refused:" << (verdict.isLink ? QStringLiteral("link") : verdict.reason);
        return QString();
    }
    const QString file = QDir(verdict.absolutePath).filePath(QStringLiteral("Report.pdf"));
    return QFileInfo(file).isFile() ? file : QString();
}

bool Report::pdfExists() const
{
    const QString file = pdfFilePath();
    return !file.isEmpty() && QFileInfo(file).isFile();
}

// Has to be called in the thread where the report and its tasks live, since moveToThread can only
// push an object away from the current thread. Bringing them back takes a call made on the other
// thread.
void Report::moveWithTasksToThread(QThread* thread)
{
    for (Task* task : tasks())
        task->moveToThread(thread);
    moveToThread(thread);
}

// The base container holds the same entity object, so the differences are taken before it is
// called; afterwards they might no longer show. An entity of another type is left to the base
// alone.
bool Report::setEntity(const Db::DataContainerEntity& entity)
{
    const auto* other = dynamic_cast<const Db::ReportEntity*>(&entity);
    const bool equal = other && *m_reportEntity == *other;
    const bool textDiffers = other && m_reportEntity->recommendation() != other->recommendation();
    const bool taskDiffers = other && m_reportEntity->taskId() != other->taskId();
    const bool result = DataContainer::setEntity(entity);
    if (!other || equal)
        return result;
    *m_reportEntity = *other;
    // Brings m_text and the text parameter in line with the new recommendation; otherwise a later
    // save could write the older text back into the entity.
    if (textDiffers)
        setText(other->recommendation());
    if (taskDiffers)
        m_reportEntity->setTaskId(other->taskId());
    return true;
}

bool Report::reload()
{
    if (!m_manager) {
        qWarning() << Tag << "Datasource is 0!";
        return false;
    }
    return m_manager->refreshReport(uuid());
}

// False without a manager; otherwise the result is that of the manager's saveReport.
bool Report::save()
{
    if (!m_manager) {
        qWarning() << Tag << "Datasource is 0!";
        return false;
    }
    // Only a persistent report is read again first, and a failed refresh does not stop the save.
    // The deleted flag is asked from the report the manager finds under this id.
    if (isPersistent() && m_manager->refreshReport(uuid())) {
        const Report* registered = m_manager->findReport(uuid());
        if (registered && registered->isDeleted())
            m_reportEntity->setEntityState(3);
    }
    // The shared pointer keeps the data alive during the search, and the cast to const selects the
    // lookup that does not change it.
    const QSharedPointer<Data> store = data();
    const bool present = static_cast<const Data&>(*store).findParameterBySemantic(
                             ManagedDeviceUuid(), ParameterSemanticReportText, -1, -1,
                             static_cast<QList<const Parameter*>*>(nullptr)) != nullptr;
    // Without a text parameter the entity keeps the recommendation it has.
    if (present) {
        bool filled = false;
        const QVariant value =
            parameterValue(ManagedDeviceUuid(), ParameterSemanticReportText, -1, -1, &filled);
        if (filled) {
            m_reportEntity->setRecommendation(value.toString());
        } else {
            // The worker is busy: the view may still hold an older text. The text last given
            // to the report is the operator's latest edit.
            qWarning() << Tag << "Report text of" << entityId()
                       << "could not be refreshed in time, the last text set is stored";
            m_reportEntity->setRecommendation(m_text);
        }
    }
    return m_manager->saveReport(this);
}
