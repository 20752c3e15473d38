/*
 * Shows the cables in a searchable, sortable table and reports selection, checks and details
 * requests as signals that carry cable ids. Rows are counted in the filter model, so an id lookup
 * finds a cable just while it passes the filter. Typing restarts a timer whose timeout applies the
 * filter, while a database reload clears the filter, selects the first row and then tries to bring
 * back the remembered cable. Clicks and selectCable() meet in onCableSelectionClicked(), which
 * keeps the check boxes, the select-all box and the current row in step.
 */
#include "ui/cables/cablelistwidget.h"

#include "cables/viewmodels/cablelistfilterviewmodel.h"
#include "cables/viewmodels/cablelistviewmodel.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "ui/cables/cabledetailsdialog.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/selectallheaderview.h"
#include "ui/kit/tableview.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const int CheckColumn = 0;
const int IdColumn = 1;
// rowId() reads the id under this role, while currentCableId() and the click handler use
// Qt::UserRole on the same column; the model has to answer both.
const int RowIdRole = Qt::UserRole + 1;
const QString SortingColumnKey = QStringLiteral("CableListWidget/SortingColumn");
const QString SortingOrderKey = QStringLiteral("CableListWidget/SortingOrder");

} // namespace

CableListWidget::CableListWidget(QWidget* parent)
    : QWidget(parent)
    , m_filterModel(new CableListFilterViewModel(this))
{
    setObjectName(QStringLiteral("CableListWidget"));
    resize(400, 300);
    setWindowTitle(tr("Form"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_searchEdit = new LineEdit(this);
    m_searchEdit->setObjectName(QStringLiteral("searchEdit"));
    m_searchEdit->setMaxLength(128);
    m_searchEdit->setPlaceholderText(tr("Search..."));
    m_detailsButton = new PushButton(
        tr("Cable Details", "Button to view the technical details of the cable"), this);
    m_detailsButton->setObjectName(QStringLiteral("detailsButton"));
    m_detailsButton->setIcon(QStringLiteral(":/icons/default/misc/info.png"));
    m_detailsButton->setIconSize(QSize(26, 26));
    m_reloadButton = new PushButton(
        tr("Reload", "Button to reload the Cables from Database (Sync to Brantel Cordbook)"), this);
    m_reloadButton->setObjectName(QStringLiteral("reloadButton"));
    m_reloadButton->setIcon(QStringLiteral(":/icons/default/arrows/updates_available.png"));
    m_reloadButton->setIconSize(QSize(26, 26));
    m_reloadButton->setShortcut(QKeySequence(Qt::Key_F5));
    m_reloadButton->setWhatsThis(tr("Reload all data from database"));
    row->addWidget(m_searchEdit);
    row->addWidget(m_detailsButton);
    row->addWidget(m_reloadButton);
    layout->addLayout(row);
    m_cableView = new TableView(this);
    m_cableView->setObjectName(QStringLiteral("cableView"));
    m_cableView->setFocusPolicy(Qt::ClickFocus);
    m_cableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cableView->setTabKeyNavigation(false);
    m_cableView->setDragDropOverwriteMode(false);
    m_cableView->setProperty("showDropIndicator", false);
    m_cableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_cableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_cableView->setCornerButtonEnabled(false);
    m_cableView->verticalHeader()->hide();
    m_cableView->verticalHeader()->setHighlightSections(false);
    layout->addWidget(m_cableView);
    setTabOrder(m_searchEdit, m_cableView);
    m_searchTimer.setInterval(500);

    m_filterModel->setSourceModel(new CableListViewModel(m_filterModel));
    m_filterModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_cableView->setModel(m_filterModel);
    // In Qt the header holds the hidden flags, the widths and the sort indicator, so it is
    // replaced before the code below sets them.
    m_header = new SelectAllHeaderView(Qt::Horizontal, m_cableView);
    m_header->setHighlightSections(false);
    m_cableView->setHorizontalHeader(m_header);
    // The list shares its screen with a form or the cable's details.
    m_cableView->setDense();
    connect(m_header, &SelectAllHeaderView::selectAllChanged, this,
            &CableListWidget::onSelectAllChanged);
    setColumnsVisible({0, 3, 8}, false);
    m_cableView->resizeColumnsToContents();
    m_cableView->setColumnWidth(CheckColumn, 28);

    CoreContext* core = CoreContext::existingInstance();
    // setModel() gives the view a new selection model, so this connection has to come after it.
    connect(m_cableView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &CableListWidget::onCableSelectionChanged);
    if (core)
        connect(core, &CoreContext::databaseReloaded, this, &CableListWidget::onSearchTextChanged);
    connect(m_cableView, &TableView::doubleClicked, this,
            &CableListWidget::onCableDetailsRequested);
    connect(m_detailsButton, &PushButton::clicked, this, &CableListWidget::onCableDetailsRequested);
    connect(m_header, &QHeaderView::sortIndicatorChanged, this,
            &CableListWidget::onChangedCableViewSorting);
    // Typing restarts the 500 ms interval, so the filter runs once after the last key, not once
    // per key.
    connect(m_searchEdit, &LineEdit::textChanged, &m_searchTimer, QOverload<>::of(&QTimer::start));
    connect(m_reloadButton, &PushButton::clicked, this, &CableListWidget::onDbReloadStart);
    connect(&m_searchTimer, &QTimer::timeout, this, &CableListWidget::onSearchTextChanged);
    // Qt calls slots in the order they were connected: onSearchTextChanged() first clears the
    // filter and selects row 0, and then onDbReloadFinished() can find the remembered cable and
    // select it instead.
    if (core)
        connect(core, &CoreContext::databaseReloaded, this, &CableListWidget::onDbReloadFinished);
    // The timer is dropped together with this widget; the QPointer covers the view being deleted
    // on its own within the 100 ms.
    QPointer<TableView> view = m_cableView;
    QTimer::singleShot(100, this, [view] {
        if (view)
            view->setFocus();
    });

    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    m_cableView->setSortingEnabled(true);
    // Without stored values the list sorts by the id column, ascending, as 0 is
    // Qt::AscendingOrder.
    const int column = configuration->value(SortingColumnKey, 1).toInt();
    const auto order = Qt::SortOrder(configuration->value(SortingOrderKey, 0).toInt());
    m_cableView->sortByColumn(column, order);
    // A stored column 0 must end with sorting switched off, so the slot is called directly and
    // does not depend on a signal from the header.
    if (column == CheckColumn)
        onChangedCableViewSorting(column, order);

    onSearchTextChanged();
    // Comes after the first row was selected above, so the current task's cable wins when there is
    // one.
    Task* task = core && core->taskController() ? core->taskController()->currentTask() : nullptr;
    if (task)
        selectCable(task->cableId());

    // The general mode goes first, because it covers every section and would undo the exceptions:
    // column 0 keeps its 28 pixels, while 2, 4 and 5 share the spare width.
    m_header->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_header->setSectionResizeMode(0, QHeaderView::Fixed);
    for (int stretched : {2, 4, 5})
        m_header->setSectionResizeMode(stretched, QHeaderView::Stretch);
    // Connected last, so the click that selectCable() emits above for the task's cable does not
    // reach this slot during construction.
    connect(m_cableView, &TableView::clicked, this, &CableListWidget::onCableSelectionClicked);
}

QUuid CableListWidget::currentCableId() const
{
    const QModelIndex current = m_cableView->currentIndex();
    if (!current.isValid())
        return QUuid();
    return m_filterModel->index(current.row(), IdColumn).data(Qt::UserRole).toUuid();
}

Cable* CableListWidget::cable(const QUuid& id) const
{
    return m_filterModel->cable(id);
}

QUuid CableListWidget::rowId(int row) const
{
    return m_filterModel->index(row, IdColumn).data(RowIdRole).toUuid();
}

// A null id is turned away first, because a row without id data also yields a null QUuid and would
// match. A cable that the filter hides gives -1.
int CableListWidget::rowOf(const QUuid& id) const
{
    if (id.isNull())
        return -1;
    for (int row = 0; row < m_filterModel->rowCount(); ++row) {
        if (rowId(row) == id)
            return row;
    }
    return -1;
}

// Reports cableUnchecked for each row but the kept one, whether or not its box was ticked, so
// receivers must cope with ids they do not hold. Rows hidden by the filter are not visited.
void CableListWidget::uncheckOthers(int keep)
{
    for (int row = 0; row < m_filterModel->rowCount(); ++row) {
        if (row == keep)
            continue;
        m_filterModel->setData(m_filterModel->index(row, CheckColumn), Qt::Unchecked,
                               Qt::CheckStateRole);
        emit cableUnchecked(rowId(row));
    }
}

// No ticked box turns the header box off, as does an empty list, and a full set turns it on. With
// 2 of 5 ticked it stays as it was.
void CableListWidget::updateSelectAll()
{
    const int rows = m_filterModel->rowCount();
    int checked = 0;
    for (int row = 0; row < rows; ++row) {
        if (m_filterModel->index(row, CheckColumn).data(Qt::CheckStateRole).toInt() == Qt::Checked)
            ++checked;
    }
    if (checked == 0)
        m_header->setSelectAll(false);
    else if (checked == rows)
        m_header->setSelectAll(true);
}

// When the cable is not among the filtered rows, nothing happens and the remembered id is kept.
void CableListWidget::selectCable(const QUuid& id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    m_selectedCableId = id;
    const QModelIndex check = m_filterModel->index(row, CheckColumn);
    // The click is emitted on the view's behalf, so a selection from code takes the same path as
    // the user's. Its slot reads the box before it is ticked below and reports it as it stands, so
    // cableChecked has to follow.
    emit m_cableView->clicked(check);
    emit cableChecked(id);
    m_cableView->selectRow(row);
    m_filterModel->setData(check, Qt::Checked, Qt::CheckStateRole);
}

// Qt::PartiallyChecked is reported as checked. A cable outside the filtered rows is neither
// changed nor reported.
void CableListWidget::setCableCheckState(const QUuid& id, Qt::CheckState state)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    m_filterModel->setData(m_filterModel->index(row, CheckColumn), state, Qt::CheckStateRole);
    if (!m_multipleCheckAllowed)
        uncheckOthers(row);
    if (state != Qt::Unchecked)
        emit cableChecked(id);
    else
        emit cableUnchecked(id);
    updateSelectAll();
}

void CableListWidget::clearSelection()
{
    m_cableView->clearSelection();
}

void CableListWidget::setPersistentCablesOnly(bool on)
{
    if (m_filterModel->isPersistentOnly() == on)
        return;
    m_filterModel->setPersistentOnly(on);
    m_filterModel->invalidate();
}

void CableListWidget::setColumnsVisible(const QSet<int>& columns, bool visible)
{
    for (int column : columns)
        m_cableView->setColumnHidden(column, !visible);
    // Comes after the loop so that columns 10 and 11 stay hidden while evaluation is disabled,
    // even if the caller has just asked for them.
    if (!GlobalConfiguration::instance()->isEvaluationEnabled()) {
        m_cableView->setColumnHidden(10, true);
        m_cableView->setColumnHidden(11, true);
    }
    // Column 3 is searched even while hidden; 1, 2, 4 and 5 join when visible. After the
    // constructor's call the list is 3, 1, 2, 4, 5.
    QList<int> searched{3};
    for (int column : {1, 2, 3, 4, 5}) {
        if (!m_cableView->isColumnHidden(column))
            searched.append(column);
    }
    m_filterModel->setFilterColumns(searched);
}

void CableListWidget::setSelectAllVisible(bool visible)
{
    m_header->setSelectAllEnabled(visible);
}

void CableListWidget::setDetailsButtonVisible(bool visible)
{
    m_detailsButton->setVisible(visible);
}

// The details button needs an id that resolves to a cable. m_reportingClick holds the signal back
// while onCableSelectionClicked() moves the current row itself.
void CableListWidget::onCableSelectionChanged()
{
    const QUuid id = currentCableId();
    m_detailsButton->setEnabled(!id.isNull() && cable(id));
    if (!m_reportingClick)
        emit cableSelectionChanged(id);
}

// Serves the double click and the details button alike, so cableDoubleClicked is emitted for both.
// A screen that has hidden the button gets the signal without the dialog.
void CableListWidget::onCableDetailsRequested()
{
    const QUuid id = currentCableId();
    if (id.isNull())
        return;
    emit cableDoubleClicked(id);
    if (m_detailsButton->isHidden())
        return;
    CableDetailsDialog dialog(this);
    dialog.setCableId(id, QString());
    dialog.setViewOnly(!m_detailsConfirmable);
    if (dialog.exec() == QDialog::Accepted)
        emit cableSelectionConfirmed(id);
}

void CableListWidget::onSearchTextChanged()
{
    QString pattern;
    // The search text counts just when the timer fires; a database reload or a direct call leaves
    // the pattern empty, which removes the text filter. The timer repeats by default, so it is
    // stopped here.
    if (sender() == &m_searchTimer) {
        m_searchTimer.stop();
        pattern = m_searchEdit->text();
    }
    m_filterModel->setFilterWildcard(pattern);
    if (m_filterModel->rowCount() > 0)
        m_cableView->selectRow(0);
}

// An invalid index, the default argument, stands for the current row. A click outside the check
// column leaves the boxes alone and still reports the selection, even if the row was already
// current.
void CableListWidget::onCableSelectionClicked(const QModelIndex& index)
{
    const QModelIndex acted = index.isValid() ? index : m_cableView->currentIndex();
    if (!acted.isValid())
        return;
    const QUuid id = m_filterModel->index(acted.row(), IdColumn).data(Qt::UserRole).toUuid();
    m_selectedCableId = id;
    if (acted.column() == CheckColumn) {
        const int state = acted.data(Qt::CheckStateRole).toInt();
        if (!m_multipleCheckAllowed)
            uncheckOthers(acted.row());
        if (state == Qt::Checked)
            emit cableChecked(id);
        else
            emit cableUnchecked(id);
        // The click reports the selection once, below.
        m_reportingClick = true;
        m_cableView->setCurrentIndex(acted);
        m_reportingClick = false;
        updateSelectAll();
    }
    emit cableSelectionChanged(id);
}

// Acts on the filtered rows: with 3 of 10 cables matching the search, 3 are changed and reported
// and 7 keep their state.
void CableListWidget::onSelectAllChanged(bool selected)
{
    for (int row = 0; row < m_filterModel->rowCount(); ++row) {
        const QUuid id = rowId(row);
        m_filterModel->setData(m_filterModel->index(row, CheckColumn),
                               selected ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        if (selected)
            emit cableChecked(id);
        else
            emit cableUnchecked(id);
    }
}

void CableListWidget::onChangedCableViewSorting(int column, Qt::SortOrder order)
{
    // The check-box column's header is the select-all box, not a sort key.
    m_cableView->setSortingEnabled(column != CheckColumn);
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    configuration->setValue(SortingColumnKey, column);
    configuration->setValue(SortingOrderKey, int(order));
}

void CableListWidget::onDbReloadStart()
{
    m_reloadButton->setEnabled(false);
    // The short delay lets the event loop repaint the disabled button before the reload begins.
    // The core is looked up when the timer fires, as it may be gone by then.
    QTimer::singleShot(100, this, [] {
        if (CoreContext* core = CoreContext::existingInstance())
            core->reloadDb();
    });
}

// If the remembered cable no longer exists, selectCable() returns without effect and the first row
// stays selected.
void CableListWidget::onDbReloadFinished()
{
    m_reloadButton->setEnabled(true);
    selectCable(m_selectedCableId);
}

// The first show is skipped because the constructor has just set up the list. Later ones go
// through the button, and click() does nothing while it is disabled, so a reload in progress is
// not started twice.
void CableListWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_firstShow) {
        m_firstShow = false;
        return;
    }
    if (m_reloadOnShow)
        m_reloadButton->click();
}
