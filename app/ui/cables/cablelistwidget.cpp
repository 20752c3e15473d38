#include "ui/cables/cablelistwidget.h"

#include "cables/viewmodels/abstractlistviewmodel.h"
#include "cables/viewmodels/cablelistfilterviewmodel.h"
#include "cables/viewmodels/cablelistviewmodel.h"
#include "core/corecontext.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/tableview.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QVBoxLayout>

namespace {
const int NumberColumn = 1;
// The texts the search looks at: number, locations and station names.
const QList<int> SearchColumns{1, 2, 3, 4, 5};
} // namespace

CableListWidget::CableListWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CableListWidget"));
    resize(400, 300);
    setWindowTitle(tr("Form"));
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_searchEdit = new LineEdit(this);
    m_searchEdit->setObjectName(QStringLiteral("searchEdit"));
    m_searchEdit->setMaxLength(128);
    m_searchEdit->setPlaceholderText(tr("Search..."));
    m_detailsButton = new PushButton(this);
    m_detailsButton->setObjectName(QStringLiteral("detailsButton"));
    m_detailsButton->setIcon(QIcon(QStringLiteral(":/icons/default/misc/info.png")));
    m_detailsButton->setIconSize(QSize(26, 26));
    m_detailsButton->setText(
        tr("Cable Details", "Button to view the technical details of the cable"));
    m_reloadButton = new PushButton(this);
    m_reloadButton->setObjectName(QStringLiteral("reloadButton"));
    m_reloadButton->setIcon(QIcon(QStringLiteral(":/icons/default/arrows/updates_available.png")));
    m_reloadButton->setIconSize(QSize(26, 26));
    m_reloadButton->setShortcut(QKeySequence(QStringLiteral("F5")));
    m_reloadButton->setWhatsThis(tr("Reload all data from database"));
    m_reloadButton->setText(tr("Reload", "Button to reload the Cables from Database"));
    row->addWidget(m_searchEdit);
    row->addWidget(m_detailsButton);
    row->addWidget(m_reloadButton);
    verticalLayout->addLayout(row);

    m_cableView = new TableView(this);
    m_cableView->setObjectName(QStringLiteral("cableView"));
    m_cableView->setFocusPolicy(Qt::ClickFocus);
    m_cableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cableView->setTabKeyNavigation(false);
    m_cableView->setDragDropOverwriteMode(false);
    m_cableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_cableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_cableView->setSortingEnabled(true);
    m_cableView->setCornerButtonEnabled(false);
    m_cableView->horizontalHeader()->setHighlightSections(false);
    m_cableView->verticalHeader()->setVisible(false);
    m_cableView->verticalHeader()->setHighlightSections(false);
    verticalLayout->addWidget(m_cableView);
    setTabOrder(m_searchEdit, m_cableView);

    m_filterModel = new CableListFilterViewModel(this);
    m_filterModel->setSourceModel(new CableListViewModel(m_filterModel));
    m_filterModel->setFilterColumns(SearchColumns);
    m_filterModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_cableView->setModel(m_filterModel);
    m_cableView->setColumnHidden(0, true);
    m_cableView->sortByColumn(NumberColumn, Qt::AscendingOrder);

    m_searchTimer.setInterval(500);
    m_searchTimer.setSingleShot(true);
    connect(&m_searchTimer, &QTimer::timeout, this, &CableListWidget::onSearchTextChanged);
    connect(m_searchEdit, &QLineEdit::textChanged, &m_searchTimer, QOverload<>::of(&QTimer::start));
    connect(m_cableView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &CableListWidget::onCableSelectionChanged);
    connect(m_cableView, &QAbstractItemView::clicked, this,
            &CableListWidget::onCableSelectionClicked);
    connect(m_cableView, &QAbstractItemView::doubleClicked, this,
            &CableListWidget::onCableDetailsRequested);
    connect(m_detailsButton, &QAbstractButton::clicked, this,
            &CableListWidget::onCableDetailsRequested);
    if (CoreContext* core = CoreContext::instance()) {
        connect(m_reloadButton, &QAbstractButton::clicked, core, [core]() { core->reloadDb(); });
        connect(core, &CoreContext::startDatabaseReload, this, &CableListWidget::onDbReloadStart);
        connect(core, &CoreContext::databaseReloaded, this, &CableListWidget::onDbReloadFinished);
    }
}

QUuid CableListWidget::currentCableId() const
{
    const QModelIndex current = m_cableView->currentIndex();
    if (!current.isValid())
        return QUuid();
    return m_filterModel->index(current.row(), NumberColumn).data(Qt::UserRole).toUuid();
}

Cable* CableListWidget::cable(const QUuid& id) const
{
    return id.isNull() ? nullptr : m_filterModel->cable(id);
}

int CableListWidget::proxyRowOf(const QUuid& id) const
{
    for (int row = 0; row < m_filterModel->rowCount(); ++row) {
        if (m_filterModel->index(row, NumberColumn)
                .data(AbstractListViewModel::RowIdRole)
                .toUuid() == id)
            return row;
    }
    return -1;
}

void CableListWidget::selectCable(const QUuid& id)
{
    m_selectedCableId = id;
    const int row = proxyRowOf(id);
    if (row < 0)
        return;
    const QModelIndex index = m_filterModel->index(row, NumberColumn);
    m_cableView->setCurrentIndex(index);
    m_cableView->scrollTo(index);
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

void CableListWidget::onCableSelectionChanged()
{
    emit cableSelectionChanged(currentCableId());
}

void CableListWidget::onCableDetailsRequested()
{
    // The details dialog comes with the cable screens; until then a request is only reported.
    emit cableDoubleClicked(currentCableId());
}

void CableListWidget::onSearchTextChanged()
{
    m_filterModel->setFilterFixedString(m_searchEdit->text());
}

void CableListWidget::onCableSelectionClicked(const QModelIndex& index)
{
    Q_UNUSED(index);
    m_selectedCableId = currentCableId();
    emit cableSelectionChanged(m_selectedCableId);
}

void CableListWidget::onDbReloadStart()
{
    if (!currentCableId().isNull())
        m_selectedCableId = currentCableId();
}

void CableListWidget::onDbReloadFinished()
{
    if (!m_selectedCableId.isNull())
        selectCable(m_selectedCableId);
}
