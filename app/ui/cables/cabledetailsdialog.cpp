/*
 * Builds a non-modal window around two CableDetails panels, one per tab, the second for a cable to
 * compare. Both panels start hidden and the tab bar too; each setter fills and shows its own
 * panel, sets that tab's title, then has the tab bar and the window size worked out again. The
 * size only grows, and it is checked once more when the window is shown. OK and Apply both accept
 * the dialog, so its result does not tell them apart.
 */
#include "ui/cables/cabledetailsdialog.h"

#include "ui/cables/cabledetails.h"
#include "ui/kit/pushbutton.h"

#include <QHBoxLayout>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Wraps a panel in a plain box that becomes the tab page. The panel can then be hidden while its
// page stays in place, so the tab indexes 0 and 1 used by the setters remain valid.
QWidget* page(const QString& name, CableDetails* details, QTabWidget* tabs)
{
    auto* box = new QWidget(tabs);
    box->setObjectName(name);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    details->setParent(box);
    layout->addWidget(details);
    return box;
}

} // namespace

CableDetailsDialog::CableDetailsDialog(QWidget* parent)
    : Dialog(QStringLiteral("CableDetailsDialog"), parent)
{
    setObjectName(QStringLiteral("CableDetailsDialog"));
    setModal(false);
    resize(800, 600);
    setMinimumSize(800, 600);
    setWindowIcon(QIcon(QStringLiteral(":/icons/default/misc/info.png")));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->setContentsMargins(4, 4, 4, 4);
    m_tabWidget = new QTabWidget(this);
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setVerticalStretch(10);
    m_tabWidget->setSizePolicy(policy);
    // Created without a parent; page() hands it to its box, which owns it from then on.
    m_detailsWidget = new CableDetails;
    m_detailsWidget->setObjectName(QStringLiteral("detailsWidget"));
    m_detailsCompareWidget = new CableDetails;
    m_detailsCompareWidget->setObjectName(QStringLiteral("detailsCompareWidget"));
    m_tabWidget->addTab(page(QStringLiteral("detailsWidgetBox"), m_detailsWidget, m_tabWidget),
                        QString());
    m_tabWidget->addTab(
        page(QStringLiteral("detailsCompareWidgetBox"), m_detailsCompareWidget, m_tabWidget),
        QString());
    layout->addWidget(m_tabWidget);

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setSpacing(4);
    buttons->setContentsMargins(4, 4, 4, 4);
    m_okButton = new PushButton(tr("OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_applyButton = new PushButton(tr("Apply"), this);
    m_applyButton->setObjectName(QStringLiteral("applyButton"));
    m_applyButton->setMaximumWidth(200);
    m_cancelButton = new PushButton(tr("Close"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setMaximumWidth(200);
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_applyButton);
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    layout->addLayout(buttons);

    setWindowTitle(tr("Cable Details", "technical details of a cable"));
    m_applyButton->setFocus();
    setResult(0);
    m_okButton->hide();
    m_detailsWidget->hide();
    m_detailsCompareWidget->hide();
    m_tabWidget->tabBar()->hide();
    m_tabWidget->setCurrentIndex(0);
    connect(m_okButton, &PushButton::clicked, this, &CableDetailsDialog::accept);
    connect(m_applyButton, &PushButton::clicked, this, &CableDetailsDialog::accept);
    connect(m_cancelButton, &PushButton::clicked, this, &CableDetailsDialog::reject);
}

void CableDetailsDialog::setViewOnly(bool viewOnly)
{
    m_okButton->setVisible(viewOnly);
    m_applyButton->setVisible(!viewOnly);
    m_cancelButton->setVisible(!viewOnly);
}

void CableDetailsDialog::setCableId(const QUuid& cableId, const QString& title)
{
    // A null id only hides the panel; the tab title, the Apply button and the window size stay as
    // they were.
    if (cableId.isNull()) {
        m_detailsWidget->hide();
        return;
    }
    m_detailsWidget->setCableId(cableId, false);
    m_detailsWidget->show();
    // Validity can only be asked once the panel has its new cable, so this must follow setCableId.
    m_applyButton->setEnabled(m_detailsWidget->isCableValid());
    m_tabWidget->setTabText(0, title);
    updateTabBar();
    fitContent();
}

void CableDetailsDialog::setCableId(const QUuid& cableId)
{
    setCableId(cableId, QString());
}

void CableDetailsDialog::setCableIdToCompare(const QUuid& cableId, const QString& title)
{
    if (cableId.isNull()) {
        m_detailsCompareWidget->hide();
        return;
    }
    // Apply is left alone here: it depends on the main cable, not on the compared one.
    m_detailsCompareWidget->setCableId(cableId, true);
    m_detailsCompareWidget->show();
    m_tabWidget->setTabText(1, title);
    updateTabBar();
    fitContent();
}

void CableDetailsDialog::fitContent()
{
    // Long station texts may need more than the dialog's 800 px: it grows rather than cut
    // the captions. The style sheet's fonts decide that, so the texts are measured with them.
    ensurePolished();
    // Drops the layout's cached sizes, so that the texts just set are counted.
    layout()->invalidate();
    const QSize needed = layout()->minimumSize().expandedTo(QSize(800, 600));
    // 800 x 600 is the floor: a need of 950 x 580 gives 950 x 600. A window already at 1200 x 700
    // keeps its size, as resize below only expands.
    setMinimumSize(needed);
    resize(size().expandedTo(needed));
}

void CableDetailsDialog::updateTabBar()
{
    // One title is enough to show the bar. The setCableId overload without a title passes an empty
    // one, so a single untitled cable shows no tabs.
    m_tabWidget->tabBar()->setVisible(!m_tabWidget->tabText(0).isEmpty() ||
                                      !m_tabWidget->tabText(1).isEmpty());
    if (QWidget* current = m_tabWidget->currentWidget())
        current->update();
}

void CableDetailsDialog::showEvent(QShowEvent* event)
{
    // Runs before the base class handles the event, so the window has its fitted size by then.
    fitContent();
    Dialog::showEvent(event);
}
