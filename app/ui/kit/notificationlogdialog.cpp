/*
 * Shows a message model in a sortable, read-only table. The view is bound to a sort proxy for
 * good, and setModel only exchanges the source behind it, so sorting and header settings made in
 * the constructor outlast a change of model. The size is capped by the current screen, and the
 * window geometry is kept in GlobalConfiguration.
 */
#include "ui/kit/notificationlogdialog.h"

#include "core/globalconfiguration.h"
#include "ui/kit/tableview.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

namespace {
// Serves both as object name and as the key of the stored geometry; reading and writing must use
// the same key.
const QString settingsName = QStringLiteral("NotificationLogDialog");
} // namespace

NotificationLogDialog::NotificationLogDialog(QWidget* parent)
    : QDialog(parent)
    , m_proxy(new QSortFilterProxyModel(this))
{
    // Has to come first, as it creates the table view that the lines below configure.
    setupUi();
    // Rows are ordered by the model's UserRole data instead of the displayed text, so a source
    // model has to supply that role in sortable form.
    m_proxy->setSortRole(Qt::UserRole);

    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableView->setSortingEnabled(true);
    m_tableView->setCornerButtonEnabled(false);
    QHeaderView* header = m_tableView->horizontalHeader();
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tableView->verticalHeader()->hide();

    // Set before the geometry is restored, so that a stored size cannot exceed the limit.
    limitToScreen();
    GlobalConfiguration* config = GlobalConfiguration::instance();
    if (config->isWindows())
        restoreGeometry(config->windowGeometry(settingsName));

    m_tableView->setModel(m_proxy);
    // The proxy has no source yet; it remembers column and order and applies them to the model
    // that setModel brings.
    m_tableView->sortByColumn(1, Qt::DescendingOrder);

    connect(config, &GlobalConfiguration::languageChanged, this,
            &NotificationLogDialog::retranslateUi);
}

void NotificationLogDialog::setupUi()
{
    setObjectName(settingsName);
    resize(1024, 768);
    setMinimumSize(600, 400);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_tableView = new TableView(this);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    verticalLayout->addWidget(m_tableView);
    m_buttonBox = new QDialogButtonBox(this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    m_buttonBox->setOrientation(Qt::Horizontal);
    m_buttonBox->setStandardButtons(QDialogButtonBox::Ok);
    m_buttonBox->setCenterButtons(true);
    verticalLayout->addWidget(m_buttonBox);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    retranslateUi();
}

void NotificationLogDialog::retranslateUi()
{
    setWindowTitle(QCoreApplication::translate("NotificationLogDialog", "Log"));
}

void NotificationLogDialog::limitToScreen()
{
    const QScreen* current = screen();
    if (!current)
        return;
    const QRect area = current->geometry();
    // Four fifths of the screen: 1920 by 1080 allows at most 1536 by 864.
    setMaximumSize(int(area.width() * 0.8), int(area.height() * 0.8));
}

void NotificationLogDialog::showEvent(QShowEvent* event)
{
    // The dialog may open on another screen than the one it was made on.
    limitToScreen();
    QDialog::showEvent(event);
}

void NotificationLogDialog::setModel(QAbstractItemModel* model)
{
    // The proxy does not take ownership, so the model's owner remains responsible for deleting it.
    m_proxy->setSourceModel(model);
}

void NotificationLogDialog::closeEvent(QCloseEvent* event)
{
    GlobalConfiguration::instance()->setWindowGeometry(settingsName, saveGeometry());
    QDialog::closeEvent(event);
}
