/*
 * Builds a modal table dialog and turns the chosen row into a cursor id. setModel puts the
 * caller's list behind a sorting proxy, gives the view a fresh selection model and selects the
 * first row; from then on a selection change runs onSelectionChanged, which emits the id of the
 * current row. Ok and a double click both accept the dialog, after which the caller can read the
 * same id through selectedCursorId.
 */
#include "importantpositionsselectiondialog.h"

#include "ui/kit/pushbutton.h"
#include "ui/kit/tableview.h"
#include "viewmodels/plots/mappingplotviewmodel.h"

#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

ImportantPositionsSelectionDialog::ImportantPositionsSelectionDialog(QWidget* parent)
    : QDialog(parent)
    , m_proxy(new QSortFilterProxyModel(this))
{
    setObjectName(QStringLiteral("ImportantPositionsSelectionDialog"));
    resize(400, 300);
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(2);
    auto* inner = new QVBoxLayout(frame);
    inner->setObjectName(QStringLiteral("verticalLayout"));
    inner->setSpacing(4);
    inner->setContentsMargins(4, 4, 4, 4);
    m_view = new TableView(frame);
    m_view->setObjectName(QStringLiteral("importantPositionsView"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setProperty("showDropIndicator", false);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSortingEnabled(true);
    m_view->horizontalHeader()->setProperty("showSortIndicator", true);
    m_view->verticalHeader()->setVisible(false);
    inner->addWidget(m_view);
    auto* ok = new PushButton(tr("Ok"), frame);
    ok->setObjectName(QStringLiteral("pushButton"));
    inner->addWidget(ok);
    outer->addWidget(frame);
    setWindowTitle(tr("Position Marker Selection"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_view, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_view->horizontalHeader()->setStretchLastSection(true);
}

ImportantPositionsSelectionDialog::~ImportantPositionsSelectionDialog() = default;

void ImportantPositionsSelectionDialog::setModel(ImportantPositionsListViewModel* model)
{
    if (!model)
        return;
    // Kept so that it can be deleted at the end, once the proxy no longer refers to it.
    QAbstractItemModel* previous = m_proxy->sourceModel();
    m_proxy->setSourceModel(model);
    m_view->setModel(m_proxy);
    m_view->sortByColumn(0, Qt::AscendingOrder);
    m_view->reset();
    QItemSelectionModel* oldSelection = m_view->selectionModel();
    auto* selection = new QItemSelectionModel(m_proxy, this);
    m_view->setSelectionModel(selection);
    // Only a selection model made by an earlier call has this dialog as its parent; one the view
    // made for itself is left to the view.
    if (oldSelection && oldSelection != selection && oldSelection->parent() == this)
        oldSelection->deleteLater();
    // Connected before the first row is selected, so that this selection is reported too.
    connect(selection, &QItemSelectionModel::selectionChanged, this,
            &ImportantPositionsSelectionDialog::onSelectionChanged);
    if (m_proxy->rowCount() > 0)
        m_view->selectRow(0);
    if (previous && previous != model)
        delete previous;
}

int ImportantPositionsSelectionDialog::selectedCursorId() const
{
    if (!m_view->model())
        return 0;
    // The row counts in the sorted proxy, so the id is read through the proxy as well. With no
    // current row it is -1, the index is invalid and the result is 0.
    const int row = m_view->currentIndex().row();
    return m_proxy->index(row, 1).data(Qt::UserRole).toInt();
}

void ImportantPositionsSelectionDialog::onSelectionChanged()
{
    emit selectedCursorIdChanged(selectedCursorId());
}
