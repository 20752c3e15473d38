/*
 * Keeps one row per task by rebuilding the whole row whenever something it shows may have changed.
 * Changes of a task arrive directly; those of a cable or station pass through a ReferenceObserver,
 * which is told which task refers to which object and reports back with a task id. All these
 * paths, and the report manager's signal, end in onTaskChanged, which gathers the cells and hands
 * them to updateRow. The manager signals for added and removed objects keep the connections in
 * step with what exists.
 */
#include "viewmodels/tasklistviewmodel.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/ratingtext.h"
#include "cables/referenceobserver.h"
#include "cables/station.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "devices/task.h"
#include "reports/reportmanager.h"

#include <QFont>
#include <QLocale>
#include <QPixmap>

#include <cmath>

namespace {

// Measurement kinds counted per column, columns 8 to 14.
const QList<QList<int>> kindColumns{{2, 3}, {4}, {5}, {6}, {4, 5, 6, 7, 10, 11}, {10}, {11}};
// Source operation modes counted per column, columns 15 to 19.
const QList<QList<int>> modeColumns{{0, 8}, {1, 9}, {2, 5}, {6}, {3, 7}};

// The count columns are placed by adding a list position to these bases: seven kind lists fill
// columns 8 to 14 and five mode lists fill 15 to 19, which puts the rating at 20 and makes
// ColumnCount 21. Another entry in either list shifts everything behind it, the headers and these
// constants included.
constexpr int FirstKindColumn = 8;
constexpr int FirstModeColumn = 15;
constexpr int RatingColumn = 20;
constexpr int RatingIconStyle = 4;

} // namespace

TaskListViewModel::TaskListViewModel(QObject* parent)
    : AbstractListViewModel(parent)
    , m_cableObserver(new ReferenceObserver(this))
    , m_stationObserver(new ReferenceObserver(this))
{
    setColumnCount(ColumnCount);
    // Column ids and positions are the same here. TaskFilterListViewModel still asks column() for
    // the position, so it relies on this mapping being set.
    for (int column = 0; column < ColumnCount; ++column)
        setColumn(column, column);
    setHeaders();

    CoreContext* core = CoreContext::instance();
    TaskManager* tasks = core->taskManager();
    // Tasks that exist already will not be announced by taskAdded, so they are connected and given
    // their rows here. The later signals cover the ones that follow.
    for (Task* task : tasks->tasks()) {
        const QUuid taskId = task->taskEntity().id();
        disconnect(task, &DataContainer::changed, this, &TaskListViewModel::onTaskChanged);
        connect(task, &DataContainer::changed, this, &TaskListViewModel::onTaskChanged,
                Qt::UniqueConnection);
        onTaskChanged(taskId);
    }
    connect(tasks, &TaskManager::taskAdded, this, &TaskListViewModel::onTaskAdded);
    connect(tasks, &TaskManager::taskRemoving, this, &TaskListViewModel::onTaskRemoving);

    CableManager* cables = core->cableManager();
    // In both observers the tasks are the sources and the stations or cables the destinations. A
    // changed station enters through destinationChanged and leaves as sourceChanged with a task
    // id, so renaming a station refreshes the rows that show it.
    for (Station* station : cables->stations())
        connect(station, &Station::changed, m_stationObserver,
                &ReferenceObserver::destinationChanged);
    connect(cables, &CableManager::stationAdded, this, &TaskListViewModel::onStationAdded);
    connect(cables, &CableManager::stationRemoving, this, &TaskListViewModel::onStationRemoving);
    connect(m_stationObserver, &ReferenceObserver::sourceChanged, this,
            &TaskListViewModel::onTaskChanged);
    for (Cable* cable : cables->cables())
        connect(cable, &Cable::changed, m_cableObserver, &ReferenceObserver::destinationChanged);
    connect(cables, &CableManager::cableAdded, this, &TaskListViewModel::onCableAdded);
    connect(cables, &CableManager::cableRemoving, this, &TaskListViewModel::onCableRemoving);
    connect(m_cableObserver, &ReferenceObserver::sourceChanged, this,
            &TaskListViewModel::onTaskChanged);
    // The second id is dropped because onTaskChanged reads the report from the task itself.
    // Passing this as context ends the connection together with the model.
    connect(core->reportManager(), &ReportManager::taskCurrentReportChanged, this,
            [this](const QUuid& taskId, const QUuid&) { onTaskCurrentReportChanged(taskId); });
}

TaskListViewModel::~TaskListViewModel() = default;

void TaskListViewModel::setHeaders()
{
    // Columns without a tool tip of their own pass an empty string, and the tool tip role is then
    // left unset.
    const auto header = [this](int column, const QString& text, const QString& toolTip) {
        setHeaderData(column, Qt::Horizontal, text);
        if (!toolTip.isEmpty())
            setHeaderData(column, Qt::Horizontal, toolTip, Qt::ToolTipRole);
    };
    setHeaderData(0, Qt::Horizontal, int(Qt::Unchecked), Qt::CheckStateRole);
    header(1, tr("Cable Number"), QString());
    header(2, tr("Date / Time"), QString());
    header(3, tr("Tester"), QString());
    header(4, tr("Persistent"), QString());
    //: Location (Station) of measurement
    header(5, tr("Measured at"), QString());
    header(6, tr("Location"), QString());
    header(7, tr("Report"), QString());
    header(8, tr("Calibration"), QString());
    header(9, tr("PDIV"), tr("Inception Voltage Measurement"));
    header(10, tr("PDEV"), tr("Extinction Voltage Measurement"));
    header(11, tr("Disturbance Level"), tr("Disturbance Level Measurement"));
    //: Data of measurement
    const QString dataText = tr("Data");
    //: Data of measurement
    const QString dataToolTip = tr("Data");
    header(12, dataText, dataToolTip);
    header(13, tr("Sensitivity"), tr("Sensitivity Measurement"));
    header(14, tr("PP"), tr("Pinpointing Measurement"));
    header(15, tr("DAC+"), tr("DAC+"));
    header(16, tr("DAC-"), tr("DAC-"));
    header(17, tr("VLF CR"), tr("VLF CR"));
    header(18, tr("AC Sin"), tr("AC Sin"));
    header(19, tr("Wavor"), tr("Wavor"));
    header(20, tr("Rating"), QString());
}

// Serves new and existing rows alike: the initial fill, onTaskAdded and every change signal come
// through here. An id the task manager does not know is ignored, so a late signal for a vanished
// task does nothing.
void TaskListViewModel::onTaskChanged(const QUuid& taskId)
{
    CoreContext* core = CoreContext::instance();
    const Task* task = core->taskManager()->task(taskId);
    if (!task)
        return;
    CableManager* cables = core->cableManager();
    // Station and cable may both be missing. Their cells then get empty text and a null id, while
    // the rest of the row is still filled.
    const Station* station = cables->station(task->stationId());
    if (station)
        m_stationObserver->setDestination(taskId, station->id());
    const Cable* cable = cables->cable(task->cableId());
    if (cable)
        m_cableObserver->setDestination(taskId, cable->id());

    QFont font;
    // 75 and 50 are QFont's bold and normal weights, so loaded tasks stand out in bold.
    font.setWeight(task->isLoaded() ? 75 : 50);
    const QVariant fontValue = QVariant::fromValue(font);
    const QDateTime createdAt = task->createdAt();
    const bool persistent = task->isPersistent();
    const QUuid reportUuid = task->hasReport() ? task->reportUuid() : QUuid();

    QList<ItemRoleData> cells;
    cells.append({0, int(Qt::Unchecked), Qt::CheckStateRole, QVariant()});
    cells.append({1, cable ? cable->cableNumber() : QString(), Qt::DisplayRole, QVariant()});
    // Short-format text does not sort by time: as strings, 10.01. comes before 9.01. The date
    // itself therefore goes along with the text, and TaskFilterListViewModel compares dates when
    // the sort role yields one.
    cells.append(
        {2, QLocale().toString(createdAt, QLocale::ShortFormat), Qt::DisplayRole, createdAt});
    cells.append({2, createdAt, ValueRole, QVariant()});
    // The ids under RowIdRole link a row to its objects: the task in column 2, the station in
    // column 5 and the cable in column 6. The filter model finds task and cable this way, so
    // moving one of them means changing its column constants too.
    cells.append({2, taskId, RowIdRole, QVariant()});
    cells.append({3, task->tester(), Qt::DisplayRole, QVariant()});
    cells.append({4, persistent ? tr("Yes") : tr("No"), Qt::DisplayRole, QVariant()});
    cells.append({4, persistent, ValueRole, QVariant()});
    cells.append({5, station ? station->name() : QString(), Qt::DisplayRole, QVariant()});
    cells.append({5, station ? station->id() : QUuid(), RowIdRole, QVariant()});
    cells.append({6, station ? station->city() : QString(), Qt::DisplayRole, QVariant()});
    cells.append({6, cable ? cable->id() : QUuid(), RowIdRole, QVariant()});
    cells.append({7, int(reportUuid.isNull() ? Qt::Unchecked : Qt::Checked), Qt::CheckStateRole,
                  QVariant()});
    cells.append({7, reportUuid, ValueRole, QVariant()});

    // A count column shows only a check mark, set from one measurement on; the number itself is in
    // the tool tip. The font is set here as well, which is why the loop near the end leaves these
    // columns out.
    const auto countCells = [&cells, &fontValue](int column, int count) {
        cells.append({column, int(count >= 1 ? Qt::Checked : Qt::Unchecked), Qt::CheckStateRole,
                      QVariant()});
        cells.append({column, count, Qt::ToolTipRole, QVariant()});
        cells.append({column, fontValue, Qt::FontRole, QVariant()});
    };
    // A kind may count in more than one column. With two measurements of kind 4 and one of kind 7,
    // column 9 shows 2 and column 12, which sums six kinds, shows 3.
    for (int i = 0; i < kindColumns.size(); ++i) {
        int count = 0;
        for (int kind : kindColumns.at(i))
            count += task->measurementCount(kind);
        countCells(FirstKindColumn + i, count);
    }
    const auto modes = task->operationModes();
    for (int i = 0; i < modeColumns.size(); ++i) {
        int count = 0;
        // Modes the task never used are absent from the map and count as 0. With two measurements
        // in mode 0 and one in mode 8, column 15 gets 3.
        for (int mode : modeColumns.at(i))
            count += modes.value(mode, 0);
        countCells(FirstModeColumn + i, count);
    }

    const double evaluation = task->overallEvaluation();
    // Splits the evaluation into five equal grades: 0.39 gives floor(1.95) = 1 and 0.5 gives 2. An
    // evaluation of 1.0 would give 5, so the bound keeps it in the top grade 4; negative values
    // end in grade 0.
    const int grade = qBound(0, int(std::floor(5.0 * evaluation)), 4);
    cells.append(
        {RatingColumn,
         QPixmap(GlobalConfiguration::instance()->ratingIconSet(evaluation, RatingIconStyle)),
         Qt::DecorationRole, QVariant()});
    cells.append({RatingColumn, ratingText(grade), Qt::ToolTipRole, QVariant()});
    cells.append({RatingColumn, int(Qt::AlignCenter), Qt::TextAlignmentRole, QVariant()});
    cells.append({RatingColumn, evaluation, SortRole, QVariant()});
    for (int column : {2, 3, 4, 5, 6, 7, RatingColumn})
        cells.append({column, fontValue, Qt::FontRole, QVariant()});
    updateRow(taskId, cells);
}

void TaskListViewModel::onTaskAdded(const QUuid& taskId)
{
    Task* task = CoreContext::instance()->taskManager()->task(taskId);
    if (!task)
        return;
    // The unique connection keeps a task that is announced twice from refreshing its row twice per
    // change.
    connect(task, &DataContainer::changed, this, &TaskListViewModel::onTaskChanged,
            Qt::UniqueConnection);
    onTaskChanged(taskId);
}

void TaskListViewModel::onTaskRemoving(const QUuid& taskId)
{
    // The observers must forget the task as well, or a later change of its cable or station would
    // still be reported for it.
    removeRowById(taskId);
    m_cableObserver->removeSource(taskId);
    m_stationObserver->removeSource(taskId);
}

void TaskListViewModel::onTaskCurrentReportChanged(const QUuid& taskId)
{
    onTaskChanged(taskId);
}

void TaskListViewModel::onCableAdded(const QUuid& cableId)
{
    if (Cable* cable = CoreContext::instance()->cableManager()->cable(cableId))
        connect(cable, &Cable::changed, m_cableObserver, &ReferenceObserver::destinationChanged,
                Qt::UniqueConnection);
}

void TaskListViewModel::onCableRemoving(const QUuid& cableId)
{
    // The cable has to be still available from the manager at this point, since its pointer is
    // needed to cut the connections to the observer. Other receivers of the cable's signals are
    // not touched.
    if (Cable* cable = CoreContext::instance()->cableManager()->cable(cableId)) {
        disconnect(cable, nullptr, m_cableObserver, nullptr);
        m_cableObserver->removeDestination(cableId);
    }
}

void TaskListViewModel::onStationAdded(const QUuid& stationId)
{
    if (Station* station = CoreContext::instance()->cableManager()->station(stationId))
        connect(station, &Station::changed, m_stationObserver,
                &ReferenceObserver::destinationChanged, Qt::UniqueConnection);
}

void TaskListViewModel::onStationRemoving(const QUuid& stationId)
{
    if (Station* station = CoreContext::instance()->cableManager()->station(stationId)) {
        disconnect(station, nullptr, m_stationObserver, nullptr);
        m_stationObserver->removeDestination(stationId);
    }
}
