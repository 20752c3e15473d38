/*
 * Lists every cable of the cable manager as a row of twelve columns and keeps the rows current.
 * onDatabaseReloaded empties and refills the table, and single additions and removals arrive as
 * manager signals. onCableChanged rebuilds all cells of a row, while onTaskChanged starts from the
 * values already in the row and advances only the last measurement. Station changes come in
 * through the observer, which is told in onCableChanged which stations a cable refers to.
 * m_tasksByCable holds the task ids of each cable, so a row refresh need not walk all tasks.
 */
#include "cables/viewmodels/cablelistviewmodel.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/ratingtext.h"
#include "cables/referenceobserver.h"
#include "cables/station.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "core/unitconverter.h"
#include "data/parameters/model/parameterhelper.h"
#include "data/parameters/parameterhelper.h"
#include "devices/task.h"

#include <QCoreApplication>
#include <QSet>

#include <cmath>

namespace {

// Must equal the number of header texts in the constructor, which are read by index up to this
// count.
constexpr int ColumnCount = 12;
constexpr int ErrorIconHeight = 26;
constexpr int RatingIconSet = 4;
constexpr int MeasurementKind = 7;

CableManager* cableManager()
{
    return CoreContext::instance()->cableManager();
}

TaskManager* taskManager()
{
    return CoreContext::instance()->taskManager();
}

// The format itself is translatable, so a translation can change the order of day and month.
QString dateFormat()
{
    return QCoreApplication::translate("MainWindow", "MM/dd/yyyy");
}

} // namespace

CableListViewModel::CableListViewModel(QObject* parent)
    : AbstractListViewModel(parent)
    , m_lengthInfo(Common::Base::Model::ParameterHelper::cableLengthInfo())
    , m_voltageInfo(Common::Base::Model::ParameterHelper::cableOperatingVoltageInfo())
    , m_observer(new ReferenceObserver(this))
{
    const QPixmap error(QStringLiteral("://icons/100x100/error.png"));
    // If the image cannot be loaded, a red square of 26 by 26 pixels takes its place, so
    // incomplete cables are still marked.
    m_errorIcon = error.isNull() ? QPixmap(ErrorIconHeight, ErrorIconHeight)
                                 : error.scaledToHeight(ErrorIconHeight, Qt::SmoothTransformation);
    if (error.isNull())
        m_errorIcon.fill(Qt::red);
    // A transparent icon of the same size keeps the cable numbers aligned between rows with and
    // without the error icon.
    m_noErrorIcon = QPixmap(m_errorIcon.size());
    m_noErrorIcon.fill(Qt::transparent);

    // Has to come before the first fill, because the base class creates as many items per row as
    // there are columns.
    setColumnCount(ColumnCount);
    const QString lengthUnit = GlobalConfiguration::instance()->lengthUnitText();
    const QStringList headers{QString(),
                              tr("Cable Number"),
                              tr("Location"),
                              QStringLiteral("Location B"),
                              tr("Station A"),
                              tr("Station B"),
                              tr("Length") + QStringLiteral(" [") + lengthUnit +
                                  QStringLiteral("]"),
                              tr("Uo [kV rms]"),
                              tr("Persistent"),
                              tr("Last Measurement"),
                              tr("Cable Rating"),
                              tr("Importance")};
    for (int column = 0; column < ColumnCount; ++column) {
        setHeaderData(column, Qt::Horizontal, headers.at(column), Qt::DisplayRole);
        // Identifiers and positions are the same here, and the numbers 0 to 11 used in the cells
        // below rely on that.
        setColumn(column, column);
    }
    // The header of the check box column carries a check state of its own, initially off.
    setHeaderData(0, Qt::Horizontal, false, Qt::CheckStateRole);

    if (CableManager* cables = cableManager()) {
        connect(cables, &CableManager::cableAdded, this, &CableListViewModel::onCableAdded);
        connect(cables, &CableManager::cableRemoving, this, &CableListViewModel::onCableRemoving);
        connect(cables, &CableManager::stationAdded, this, &CableListViewModel::onStationAdded);
        connect(cables, &CableManager::stationRemoving, this,
                &CableListViewModel::onStationRemoving);
    }
    connect(m_observer, &ReferenceObserver::sourceChanged, this,
            &CableListViewModel::onCableChanged);
    // While the database reloads, the cable manager announces every cable again; the fill
    // that follows the reload lists them all at once instead of one task walk per cable.
    connect(CoreContext::instance(), &CoreContext::startDatabaseReload, this,
            [this] { m_reloading = true; });
    connect(CoreContext::instance(), &CoreContext::databaseReloaded, this,
            &CableListViewModel::onDatabaseReloaded);
    // The first fill takes the same path as a reload, after the connections are in place.
    onDatabaseReloaded();
}

CableListViewModel::~CableListViewModel() = default;

Cable* CableListViewModel::cable(const QUuid& id) const
{
    CableManager* cables = cableManager();
    return cables ? cables->cable(id) : nullptr;
}

Qt::ItemFlags CableListViewModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QStandardItemModel::flags(index);
    if (index.column() == 0)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

QString CableListViewModel::importanceText(int importance)
{
    const QStringList texts{QCoreApplication::translate("Cable", "Low"),
                            QCoreApplication::translate("Cable", "Medium"),
                            QCoreApplication::translate("Cable", "High"),
                            QCoreApplication::translate("Cable", "Very high")};
    // Values outside 0 to 3 are clamped: -1 reads "Low" and 7 reads "Very high".
    return texts.at(qBound(0, importance, 3));
}

QString CableListViewModel::ratingTooltip(double rating, const QDateTime& time)
{
    QString text = time.isValid() ? time.toString(dateFormat()) : QString();
    // Maps a rating to a grade from 0 to 4: 0.65 gives 3.25 and so grade 3, while 1.0 gives 5 and
    // is clamped to 4. NaN becomes grade 0 before the cast, since converting NaN to int is
    // undefined. Grade 0 gets no dash before its text.
    const double scaled = std::floor(rating * 5.0);
    const int grade = std::isnan(scaled) ? 0 : int(qBound(0.0, scaled, 4.0));
    if (grade != 0)
        text += QStringLiteral(" - ");
    return text + ratingText(grade);
}

QPixmap CableListViewModel::ratingIcon(double rating)
{
    // Icons are cached under their path, so rows with the same icon share one loaded pixmap, and a
    // different path from the configuration loads its own.
    const QString path = GlobalConfiguration::instance()->ratingIconSet(rating, RatingIconSet);
    auto it = m_ratingIcons.find(path);
    if (it == m_ratingIcons.end())
        it = m_ratingIcons.insert(path, QPixmap(path));
    return it.value();
}

void CableListViewModel::indexTasksOf(const QUuid& cableId)
{
    // Rebuilds the list of one cable from scratch, at the cost of a walk over all tasks. A cable
    // without tasks ends up with an empty list.
    QList<QUuid>& ids = m_tasksByCable[cableId];
    ids.clear();
    if (TaskManager* tasks = taskManager()) {
        for (const Task* task : tasks->tasks()) {
            if (task->cableId() == cableId)
                ids.append(task->entityId());
        }
    }
}

void CableListViewModel::onDatabaseReloaded()
{
    // Must be reset before the loop below, as onCableAdded ignores cables while it is set.
    m_reloading = false;
    clearRows();
    m_tasksByCable.clear();
    if (TaskManager* tasks = taskManager()) {
        // One pass groups the tasks of all cables. With 500 cables and 2000 tasks this visits 2000
        // tasks, where a walk per cable would visit a million.
        for (const Task* task : tasks->tasks())
            m_tasksByCable[task->cableId()].append(task->entityId());
    }
    CableManager* cables = cableManager();
    if (!cables)
        return;
    // Tells onCableAdded that the task index is complete; it must be cleared after the loop so
    // that cables added later get their own index.
    m_filling = true;
    for (const Cable* cable : cables->cables())
        onCableAdded(cable->id());
    m_filling = false;
    // The unique connection matters because a station may already be connected, through
    // onStationAdded or an earlier fill, and would then report each change twice.
    for (Station* station : cables->stations())
        connect(station, &Station::changed, m_observer, &ReferenceObserver::destinationChanged,
                Qt::UniqueConnection);
}

void CableListViewModel::onCableAdded(const QUuid& cableId)
{
    Cable* added = cable(cableId);
    if (!added || m_reloading)
        return;
    connect(added, &Cable::changed, this, &CableListViewModel::onCableChanged,
            Qt::UniqueConnection);
    // A fill has indexed the tasks of every cable at once; a cable added on its own costs one
    // walk over the tasks.
    if (!m_filling)
        indexTasksOf(cableId);
    // A copy, because onTaskChanged writes to the same hash while the loop below runs.
    const QList<QUuid> taskIds = m_tasksByCable.value(cableId);
    // Creates the row, which has to exist before the tasks are handled: onTaskChanged returns
    // without effect when the cable has no row.
    onCableChanged(cableId);
    TaskManager* tasks = taskManager();
    if (!tasks)
        return;
    for (const QUuid& taskId : taskIds) {
        Task* task = tasks->task(taskId);
        if (!task)
            continue;
        connect(task, &DataContainer::changed, this, &CableListViewModel::onTaskChanged,
                Qt::UniqueConnection);
        onTaskChanged(taskId);
    }
}

// Drops the row, the station references and the task list together, so no entry for the cable
// stays behind in this model.
void CableListViewModel::onCableRemoving(const QUuid& cableId)
{
    removeRowById(cableId);
    m_observer->removeSource(cableId);
    m_tasksByCable.remove(cableId);
}

void CableListViewModel::onCableChanged(const QUuid& cableId)
{
    const Cable* shown = cable(cableId);
    if (!shown)
        return;
    const Station* stationA = shown->stationA();
    const Station* stationB = shown->stationB();
    // Being a set, it holds a station used at both ends once. It is set anew on each refresh, so a
    // replaced station no longer counts as a reference of this cable.
    QSet<QUuid> destinations;
    if (stationA)
        destinations.insert(stationA->id());
    if (stationB)
        destinations.insert(stationB->id());
    m_observer->setDestinations(cableId, destinations);

    QDateTime lastMeasurement;
    if (TaskManager* tasks = taskManager()) {
        // The index may still list a task that has since moved to another cable, hence the test of
        // its cable id. The latest valid creation time wins; with none, the date stays invalid and
        // the cell empty.
        for (const QUuid& taskId : m_tasksByCable.value(cableId)) {
            const Task* task = tasks->task(taskId);
            if (!task || task->cableId() != cableId)
                continue;
            const QDateTime created = task->createdAt();
            if (created.isValid() && (!lastMeasurement.isValid() || created > lastMeasurement))
                lastMeasurement = created;
        }
    }
    const double rating = shown->ratingSummary();
    const QDateTime ratingTime = shown->ratingMeasureTime();
    const bool valid = shown->isValid();
    const QString number = shown->cableNumber();
    const double length = shown->phaseLength(Cable::AllPhases);
    // The operating voltage is held as a peak value, while the column shows rms.
    const double voltage = UnitConverter::peakToRms(shown->operationVoltage());
    const int importance = shown->importance();
    const QVariant center = int(Qt::AlignHCenter);

    QList<ItemRoleData> cells;
    cells.reserve(32);
    // The check state belongs to the operator: a refresh must not uncheck the row.
    if (!indexById(cableId, 0).isValid())
        cells.append({0, false, Qt::CheckStateRole, QVariant()});
    // A cable without a number also sorts under the substitute text, since no separate sort value
    // is given.
    cells.append(
        {1, number.isEmpty() ? QCoreApplication::translate("MeasurementTask", "Unknown") : number,
         Qt::DisplayRole, QVariant()});
    cells.append({1, cableId, Qt::UserRole, QVariant()});
    cells.append({1, valid ? m_noErrorIcon : m_errorIcon, Qt::DecorationRole, QVariant()});
    cells.append({1, valid ? QString() : tr("Missing Data"), Qt::ToolTipRole, QVariant()});
    cells.append({2, stationA ? stationA->city() : QString(), Qt::DisplayRole, QVariant()});
    cells.append({3, stationB ? stationB->city() : QString(), Qt::DisplayRole, QVariant()});
    cells.append({4, stationA ? stationA->name() : QString(), Qt::DisplayRole, QVariant()});
    cells.append({5, stationB ? stationB->name() : QString(), Qt::DisplayRole, QVariant()});
    // The unformatted length is the sort value, so the order does not depend on the unit prefix in
    // the text. The voltage below is handled the same way.
    cells.append({6, ParameterHelper::formatValueWithPrefix(length, m_lengthInfo, 6),
                  Qt::DisplayRole, length});
    cells.append({6, center, Qt::TextAlignmentRole, QVariant()});
    cells.append({7, ParameterHelper::formatValueWithPrefix(voltage, m_voltageInfo, 7),
                  Qt::DisplayRole, voltage});
    cells.append({7, center, Qt::TextAlignmentRole, QVariant()});
    // The flag has no display text; CableListFilterViewModel reads it under this role to hide
    // cables that are not stored.
    cells.append({8, shown->isStored(), Qt::UserRole, QVariant()});
    cells.append({9, lastMeasurement.isValid() ? lastMeasurement.toString(dateFormat()) : QString(),
                  Qt::DisplayRole, lastMeasurement});
    // Keeps the full date and time, which the text cuts down to the day; onTaskChanged reads it
    // back for its comparison.
    cells.append({9, lastMeasurement, DateRole, QVariant()});
    cells.append({9, center, Qt::TextAlignmentRole, QVariant()});
    cells.append({10, ratingIcon(rating), Qt::DecorationRole, QVariant()});
    cells.append({10, ratingTooltip(rating, ratingTime), Qt::ToolTipRole, QVariant()});
    // The rating is shown only as an icon, so no display value fills the sort role and it is
    // written directly.
    cells.append({10, rating, SortRole, QVariant()});
    cells.append({10, ratingTime, DateRole, QVariant()});
    cells.append({10, center, Qt::TextAlignmentRole, QVariant()});
    // Sorting by number keeps the grades in order of importance; by text, "High" would come before
    // "Low".
    cells.append({11, importanceText(importance), Qt::DisplayRole, importance});
    cells.append({11, importance, Qt::UserRole, QVariant()});
    updateRow(cableId, cells);
}

void CableListViewModel::onTaskChanged(const QUuid& taskId)
{
    TaskManager* tasks = taskManager();
    const Task* task = tasks ? tasks->task(taskId) : nullptr;
    if (!task)
        return;
    const QUuid cableId = task->cableId();
    const QModelIndex importanceCell = indexById(cableId, 11);
    const QModelIndex ratingCell = indexById(cableId, 10);
    const QModelIndex measurementCell = indexById(cableId, 9);
    // Covers a task whose cable is not listed, including a change that arrives while the table is
    // empty.
    if (!importanceCell.isValid() || !ratingCell.isValid() || !measurementCell.isValid())
        return;
    // A task that moved to a listed cable after the fill is found from now on.
    QList<QUuid>& known = m_tasksByCable[cableId];
    if (!known.contains(taskId))
        known.append(taskId);

    // Rating, icon and importance are taken from the row rather than from the cable. Written back
    // unchanged below, they are skipped by updateRow, so normally only the date cells and their
    // view are touched.
    const QDateTime ratingTime = ratingCell.data(DateRole).toDateTime();
    const QVariant iconValue = ratingCell.data(Qt::DecorationRole);
    const QPixmap icon = iconValue.canConvert<QPixmap>() ? iconValue.value<QPixmap>() : QPixmap();
    const double rating = ratingCell.data(SortRole).toDouble();
    const int importance = importanceCell.data(SortRole).toInt();
    QDateTime lastMeasurement = measurementCell.data(DateRole).toDateTime();

    // One of the three is enough for a task to count as a measurement. An evaluation of 0 counts
    // too; only values of -1 or less do not.
    const bool isMeasurement = task->measurementCount(MeasurementKind) > 0 || task->hasReport() ||
                               task->phaseEvaluation(Cable::AllPhases) > -1;
    const QDateTime created = task->createdAt();
    // The date only moves forward here: an older task leaves it alone, and a row without a date
    // takes the first valid one.
    if (isMeasurement && created.isValid() &&
        (!lastMeasurement.isValid() || lastMeasurement < created))
        lastMeasurement = created;

    updateRow(cableId,
              {{9, lastMeasurement.isValid() ? lastMeasurement.toString(dateFormat()) : QString(),
                Qt::DisplayRole, lastMeasurement},
               {9, lastMeasurement, DateRole, QVariant()},
               {10, ratingTime, DateRole, QVariant()},
               {10, rating, SortRole, QVariant()},
               {10, icon, Qt::DecorationRole, QVariant()},
               {10, ratingTooltip(rating, ratingTime), Qt::ToolTipRole, QVariant()},
               {11, importanceText(importance), Qt::DisplayRole, importance}});
}

// Connects the station to the observer rather than to this model, which then refreshes the cables
// that refer to the station through sourceChanged.
void CableListViewModel::onStationAdded(const QUuid& stationId)
{
    CableManager* cables = cableManager();
    if (Station* station = cables ? cables->station(stationId) : nullptr)
        connect(station, &Station::changed, m_observer, &ReferenceObserver::destinationChanged,
                Qt::UniqueConnection);
}

void CableListViewModel::onStationRemoving(const QUuid& stationId)
{
    CableManager* cables = cableManager();
    // Relies on the manager still finding the station under its id. The connection is cut before
    // the observer forgets the station, so later changes to it no longer reach the observer.
    if (Station* station = cables ? cables->station(stationId) : nullptr) {
        station->disconnect(m_observer);
        m_observer->removeDestination(stationId);
    }
}
