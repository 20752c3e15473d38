/*
 * Shows the parameters of the current measurement, or of a report just created, in a filterable,
 * sortable table and flashes rows as they change. A task controller signal picks the data
 * container, and the parameter view model then reports keys as added, changed or removed. An added
 * key gets a blank row, and the change signal fills it in. Source rows are found by key, never by
 * a stored row number, because sorting moves them. The set of new keys and the map of running
 * timers together decide a row's colour, so both are cleared before the container is switched.
 */
#include "ui/measurement/measurementparameterdialog.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/parameters/parameterhelper.h"
#include "data/parameters/parameterviewmodel.h"
#include "data/parameters/pdlocatorparams.h"
#include "data/uuidtext.h"
#include "devices/devicepluginuuid.h"
#include "devices/devicesemantic.h"
#include "devices/measurement.h"
#include "devices/operationmode.h"
#include "devices/taskcontroller.h"
#include "reports/report.h"
#include "reports/reportmanager.h"
#include "ui/kit/label.h"
#include "ui/kit/tableview.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Counted from the latest change of a row, since each further change restarts its timer.
const int HighlightMs = 2000;
// Parameters with this semantic are shown at half their stored value; see formatValue.
const int HalfVelocity = 10;

// Turns the number from ParameterViewModel::scope into the Context column's text; a number outside
// 1 to 3, such as 0, gives "Undefined".
QString scopeText(int scope)
{
    switch (scope) {
    case 1:
        return QStringLiteral("Global");
    case 2:
        return QStringLiteral("Device");
    case 3:
        return QStringLiteral("All");
    default:
        return QStringLiteral("Undefined");
    }
}
} // namespace

// Builds the widgets first, then the model chain, then the connections. No container is set here,
// so the table has no rows until one of the two container slots runs.
MeasurementParameterDialog::MeasurementParameterDialog(QWidget* parent)
    : QDialog(parent)
    , m_parameterViewModel(new ParameterViewModel(this))
    , m_parameterModel(new QStandardItemModel(0, ColumnCount, this))
    , m_proxyModel(new QSortFilterProxyModel(this))
{
    // The labels go to columns by position, so their order has to match the Column constants used
    // to fill the cells.
    m_parameterModel->setHorizontalHeaderLabels(
        {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Description"),
         QStringLiteral("Semantic"), QStringLiteral("Channel ID"), QStringLiteral("Phase ID"),
         QStringLiteral("Value"), QStringLiteral("Unit"), QStringLiteral("Context")});

    // Also the key under which the window geometry is read below and stored in closeEvent, so it
    // must be set before the geometry is looked up.
    setObjectName(QStringLiteral("MeasurementParameterDialog"));
    resize(400, 300);
    // A developer's window: its title stays untranslated.
    setWindowTitle(QStringLiteral("Parameter Viewer"));
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(4, 4, 4, 4);
    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui.filterLineEdit = new QLineEdit(this);
    ui.filterLineEdit->setObjectName(QStringLiteral("filterLineEdit"));
    ui.filterLineEdit->setClearButtonEnabled(true);
    ui.filterLineEdit->setPlaceholderText(tr("Filter"));
    horizontalLayout->addWidget(ui.filterLineEdit);
    verticalLayout->addLayout(horizontalLayout);
    ui.tableView = new TableView(this);
    ui.tableView->setObjectName(QStringLiteral("tableView"));
    ui.tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui.tableView->setAlternatingRowColors(true);
    ui.tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    ui.tableView->setSortingEnabled(true);
    ui.tableView->setCornerButtonEnabled(false);
    ui.tableView->verticalHeader()->setVisible(false);
    verticalLayout->addWidget(ui.tableView);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    verticalLayout->addWidget(line);
    ui.label = new Label(this);
    ui.label->setObjectName(QStringLiteral("label"));
    ui.label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ui.label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Names and values come from device firmware: never markup.
    ui.label->setTextFormat(Qt::PlainText);
    verticalLayout->addWidget(ui.label);
    setTabOrder(ui.tableView, ui.filterLineEdit);

    // Empty on this platform: the dialog opens at its default size.
    const QByteArray geometry = GlobalConfiguration::instance()->windowGeometry(objectName());
    if (!geometry.isEmpty())
        restoreGeometry(geometry);

    m_proxyModel->setSourceModel(m_parameterModel);
    // Minus one makes the filter look in all columns, so a typed text can match a name, a value or
    // a unit.
    m_proxyModel->setFilterKeyColumn(-1);
    m_proxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // The model has to be attached before the header is set up: the per-column resize modes need
    // existing sections. The view also gets a new selection model here, so the connection to
    // currentChanged must come later too.
    ui.tableView->setModel(m_proxyModel);
    ui.tableView->horizontalHeader()->setSortIndicator(ColumnName, Qt::AscendingOrder);
    ui.tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    ui.tableView->horizontalHeader()->setSectionResizeMode(ColumnId, QHeaderView::ResizeToContents);
    ui.tableView->horizontalHeader()->setSectionResizeMode(ColumnName, QHeaderView::Stretch);

    connect(ui.filterLineEdit, &QLineEdit::textChanged, m_proxyModel,
            &QSortFilterProxyModel::setFilterWildcard);
    connect(ui.tableView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &MeasurementParameterDialog::onSelctionChanged);
    if (CoreContext* core = CoreContext::instance()) {
        if (TaskController* controller = core->taskController()) {
            connect(controller, &TaskController::currentMeasurementChanged, this,
                    &MeasurementParameterDialog::onMeasurementChanged);
            connect(controller, &TaskController::reportCreated, this,
                    &MeasurementParameterDialog::onReportCreated);
        }
    }
    connect(m_parameterViewModel, &ParameterViewModel::parameterAdded, this,
            &MeasurementParameterDialog::onParameterAdded);
    connect(m_parameterViewModel, &ParameterViewModel::parameterChanged, this,
            &MeasurementParameterDialog::onParameterChanged);
    connect(m_parameterViewModel, &ParameterViewModel::parameterRemoved, this,
            &MeasurementParameterDialog::onParameterRemoved);
}

// Ends all highlighting at once. It must run before setDataContainer: run afterwards, it would
// also wipe the marks of keys added during the switch.
void MeasurementParameterDialog::dropHighlights()
{
    m_newKeys.clear();
    for (auto it = m_highlightTimers.constBegin(); it != m_highlightTimers.constEnd(); ++it) {
        paintRow(rowOf(it.value()), Qt::white);
        // Stopped at once because deleteLater only deletes when control returns to the event loop,
        // and the timer could otherwise still fire.
        it.key()->stop();
        it.key()->deleteLater();
    }
    m_highlightTimers.clear();
}

void MeasurementParameterDialog::onMeasurementChanged()
{
    dropHighlights();
    TaskController* controller = CoreContext::instance()->taskController();
    m_parameterViewModel->setDataContainer(controller ? controller->currentMeasurement() : nullptr);
}

// The report replaces the measurement in the table until the next change of measurement or the
// next report.
void MeasurementParameterDialog::onReportCreated(const QUuid& reportUuid)
{
    dropHighlights();
    ReportManager* reports = CoreContext::instance()->reportManager();
    m_parameterViewModel->setDataContainer(reports ? reports->report(reportUuid) : nullptr);
}

// Searches the source model, not the proxy, so the result is a source row and is found even when
// the filter hides it. Returns -1 for an unknown key.
int MeasurementParameterDialog::rowOf(int key) const
{
    for (int row = 0; row < m_parameterModel->rowCount(); ++row) {
        const QStandardItem* item = m_parameterModel->item(row, ColumnId);
        // The validity check matters for key 0: an item without a stored key also converts to 0
        // and would match.
        if (item && item->data(Qt::UserRole).toInt() == key && item->data(Qt::UserRole).isValid())
            return row;
    }
    return -1;
}

// Accepts the -1 of rowOf and does nothing then, so callers can pass its result on unchecked.
void MeasurementParameterDialog::paintRow(int row, const QColor& color)
{
    if (row < 0)
        return;
    for (int column = 0; column < ColumnCount; ++column) {
        if (QStandardItem* item = m_parameterModel->item(row, column))
            item->setBackground(color);
    }
}

// Adds a key at most once. The row stays blank, with its key marked as new, until the first change
// signal fills it.
void MeasurementParameterDialog::onParameterAdded(int key)
{
    if (rowOf(key) >= 0)
        return;
    QList<QStandardItem*> items;
    for (int column = 0; column < ColumnCount; ++column)
        items << new QStandardItem;
    // The key is kept in the first item under the user role, where rowOf reads it back; the
    // visible ID is info.id and plays no part in the lookup.
    items.first()->setData(key, Qt::UserRole);
    m_parameterModel->appendRow(items);
    m_newKeys.insert(key);
}

void MeasurementParameterDialog::onParameterChanged(int key)
{
    updateRow(key);
}

// Fills both output strings. The type decides the path: the application's own types become text
// directly, while numbers and other built-in types go through the rounding helper.
void MeasurementParameterDialog::formatValue(int key, QString& valueText, QString& unit) const
{
    const ParameterInfo info = m_parameterViewModel->parameterInfo(key);
    QVariant value = m_parameterViewModel->value(key);
    unit = info.baseunit;
    const int type = value.userType();
    if (type == qMetaTypeId<PdLocatorParams>()) {
        valueText = value.value<PdLocatorParams>().toString();
    } else if (type == qMetaTypeId<OperationMode>()) {
        valueText = QString::number(static_cast<int>(value.value<OperationMode>()));
    } else if (type == qMetaTypeId<DeviceSemantic>()) {
        valueText = QString::number(static_cast<int>(value.value<DeviceSemantic>()));
    } else if (type == qMetaTypeId<DevicePluginUuid>()) {
        // This general test must stay below the specific types: their ids are also at or above
        // QMetaType::User, so it would catch them first.
        valueText = uuidToText(value.value<DevicePluginUuid>());
    } else if (type >= QMetaType::User) {
        valueText = value.toString();
    } else if (type == QMetaType::QString) {
        valueText = value.toString();
    } else {
        // Velocities are stored whole; the name and unit of the row are those of half of it.
        if (info.semantic == HalfVelocity) {
            bool ok = false;
            const double velocity = value.toDouble(&ok);
            if (ok)
                value = velocity / 2.0;
        }
        valueText = ParameterHelper::formatValueRounded(value, info, unit, 1.0, 0.0);
    }
}

// Refreshes all cells of a row and starts or extends its highlight. Example: the first change of a
// new key paints it green for 2000 ms; another change after 500 ms keeps the green and restarts
// the timer, so it turns white at 2500 ms. A later change paints it yellow.
void MeasurementParameterDialog::updateRow(int key)
{
    const int row = rowOf(key);
    if (row < 0)
        return;

    // The map runs from timer to key because the timeout slot only knows its sender, so finding a
    // key's timer is a reverse search. Reusing it keeps one timer per key.
    QTimer* running = m_highlightTimers.key(key, nullptr);
    QColor highlight;
    if (m_newKeys.remove(key))
        highlight = QColor(QStringLiteral("lightgreen"));
    else if (running)
        highlight = m_parameterModel->item(row, ColumnId)->background().color();
    else
        highlight = QColor(QStringLiteral("yellow"));

    const ParameterInfo info = m_parameterViewModel->parameterInfo(key);
    m_parameterModel->item(row, ColumnId)->setText(QString::number(info.id));
    m_parameterModel->item(row, ColumnName)->setText(info.name);
    m_parameterModel->item(row, ColumnDescription)->setText(info.description);
    m_parameterModel->item(row, ColumnSemantic)->setText(QString::number(info.semantic));
    m_parameterModel->item(row, ColumnChannelId)->setText(QString::number(info.channelId));
    m_parameterModel->item(row, ColumnPhaseId)->setText(QString::number(info.phaseId));
    paintRow(row, highlight);

    QString valueText;
    QString unit;
    formatValue(key, valueText, unit);
    m_parameterModel->item(row, ColumnValue)->setText(valueText);
    m_parameterModel->item(row, ColumnUnit)->setText(unit);
    m_parameterModel->item(row, ColumnContext)
        ->setText(scopeText(m_parameterViewModel->scope(key)));

    const QHeaderView* header = ui.tableView->horizontalHeader();
    // Sorts the source by the header's current column and order. The row number found above may be
    // wrong from here on, so cells must be written before this.
    m_parameterModel->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());

    if (running) {
        running->start();
    } else {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(HighlightMs);
        connect(timer, &QTimer::timeout, this, &MeasurementParameterDialog::resetBackgroundColor);
        m_highlightTimers.insert(timer, key);
        timer->start();
    }
}

// Relies on sender(), so it works only as the slot of a highlight timer. A timer already dropped
// from the map is ignored.
void MeasurementParameterDialog::resetBackgroundColor()
{
    auto* timer = qobject_cast<QTimer*>(sender());
    if (!timer || !m_highlightTimers.contains(timer))
        return;
    const int key = m_highlightTimers.take(timer);
    paintRow(rowOf(key), Qt::white);
    // Deleted later: the timer is still delivering this very signal.
    timer->deleteLater();
}

// Leaves a running highlight timer alone: when it fires, rowOf finds no row and nothing is
// painted.
void MeasurementParameterDialog::onParameterRemoved(int key)
{
    m_newKeys.remove(key);
    int row = rowOf(key);
    paintRow(row, Qt::white);
    while (row >= 0) {
        m_parameterModel->removeRow(row);
        row = rowOf(key);
    }
}

// Puts the text of the current cell in the label, where it can be selected and copied. With no
// current cell the index is invalid and the label is emptied. The label follows the selection
// only, not later changes of the value.
void MeasurementParameterDialog::onSelctionChanged(const QModelIndex& selected,
                                                   const QModelIndex& deselected)
{
    Q_UNUSED(deselected);
    ui.label->setText(selected.data(Qt::DisplayRole).toString());
}

void MeasurementParameterDialog::closeEvent(QCloseEvent* event)
{
    GlobalConfiguration::instance()->setWindowGeometry(objectName(), saveGeometry());
    QDialog::closeEvent(event);
}
