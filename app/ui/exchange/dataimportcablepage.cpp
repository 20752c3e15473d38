#include "ui/exchange/dataimportcablepage.h"

#include "ui_dataimportcablepage.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "exchange/cablenode.h"
#include "exchange/cablereaderinterface.h"
#include "exchange/dataimporter.h"
#include "exchange/importcontext.h"
#include "ui/exchange/cableinfowidget.h"

#include <QScrollBar>
#include <QVBoxLayout>

DataImportCablePage::DataImportCablePage(QWidget* parent)
    : QWizardPage(parent)
    , m_form(std::make_unique<Ui::DataImportCablePage>())
{
    m_form->setupUi(this);
    for (int group = 0; group < 4; ++group) {
        auto* layout = new QVBoxLayout;
        layout->setContentsMargins(0, 0, 0, 0);
        m_form->contentWidgetLayout->addLayout(layout);
        m_groups << layout;
    }
    m_form->selectOneCableFrame->hide();
    m_form->checkBoxSelectAll->hide();
    connect(m_form->checkBoxSelectAll, &QAbstractButton::toggled, this,
            &DataImportCablePage::onSelectAll);
}

DataImportCablePage::~DataImportCablePage() = default;

void DataImportCablePage::setDataImporter(DataImporter* importer)
{
    if (m_importer)
        disconnect(m_importer, nullptr, this, nullptr);
    m_importer = importer;
    if (!importer)
        return;
    connect(importer, &DataImporter::cableImported, this, &DataImportCablePage::onCableImported);
    connect(importer, &DataImporter::cableReferenced, this,
            &DataImportCablePage::onCableReferenced);
    connect(importer, &DataImporter::cableReplaceNeeded, this,
            &DataImportCablePage::onCableReplaceNeeded);
}

CableInfoWidget* DataImportCablePage::addCableWidget(const QUuid& cableId, bool withNode)
{
    Cable* cable = CoreContext::instance()->cableManager()->cable(cableId);
    if (m_widgets.contains(cableId) || !cable)
        return nullptr;
    QSharedPointer<CableNode> node;
    const ImportContext* context = m_importer ? m_importer->context() : nullptr;
    if (withNode && context && context->cableReader)
        node = context->cableReader->takeCable(cableId);

    auto* widget = new CableInfoWidget(m_importer, m_form->contentWidget);
    m_widgets.insert(cable->id(), widget);
    connect(widget, &CableInfoWidget::completeChanged, this,
            &DataImportCablePage::onWidgetCompleteChanged);
    connect(widget, &CableInfoWidget::importToggled, this, &DataImportCablePage::onImportToggled);
    // The node first, so that the first look at the cable already compares it with the source.
    if (node)
        widget->setCableNode(node);
    widget->setCable(cable);
    return widget;
}

void DataImportCablePage::onCableImported(const QUuid& cableId)
{
    if (CableInfoWidget* widget = addCableWidget(cableId, true)) {
        widget->setImportMode(CableInfoWidget::Imported);
        emit completeChanged();
    }
    updateFrames(true);
}

void DataImportCablePage::onCableReferenced(const QUuid& cableId)
{
    if (CableInfoWidget* widget = addCableWidget(cableId, false)) {
        widget->setImportMode(CableInfoWidget::Referenced);
        emit completeChanged();
    }
    updateFrames(false);
}

void DataImportCablePage::onCableReplaceNeeded(const QUuid& cableId)
{
    if (CableInfoWidget* widget = addCableWidget(cableId, true)) {
        widget->setImportMode(CableInfoWidget::ReplaceNeeded);
        emit completeChanged();
    }
    updateFrames(true);
}

void DataImportCablePage::updateFrames(bool selectAllToo)
{
    m_form->noCableFrame->setVisible(m_widgets.isEmpty());
    // Stored cables are only referenced, never chosen: a page of those alone has nothing to
    // select.
    if (selectAllToo)
        m_form->checkBoxSelectAll->setVisible(!m_widgets.isEmpty());
}

int DataImportCablePage::groupOf(const CableInfoWidget* widget) const
{
    return widget ? m_groups.indexOf(widget->groupLayout()) : -1;
}

void DataImportCablePage::onWidgetCompleteChanged()
{
    if (auto* widget = qobject_cast<CableInfoWidget*>(sender())) {
        int group = 2;
        if (widget->isCableNumberEmpty() || !widget->isComplete())
            group = 0;
        else if (widget->differsFromDatabase())
            group = 1;
        else if (widget->isReferenced())
            group = 3;
        if (m_groups.at(group) != widget->groupLayout()) {
            widget->setGroupLayout(m_groups.at(group));
            m_groups.at(group)->insertWidget(0, widget);
            widget->show();
            int offset = 0;
            for (int before = 0; before < group; ++before)
                offset += m_groups.at(before)->sizeHint().height();
            QScrollBar* bar = m_form->scrollArea->verticalScrollBar();
            if (offset < bar->maximum())
                offset -= m_form->scrollArea->height() / 2;
            bar->setValue(offset);
        }
    }
    if (isVisible()) {
        int checked = 0;
        for (const CableInfoWidget* widget : qAsConst(m_widgets))
            checked += widget->isImportChecked() ? 1 : 0;
        setSubTitle(tr("The following cables will be imported upon completion of this wizard. "
                       "[%1 of %2]",
                       "%1=counter for selected cables, %2=counter for all cables")
                        .arg(checked)
                        .arg(m_widgets.size()));
    }
    emit completeChanged();
}

bool DataImportCablePage::isComplete() const
{
    bool anyChecked = false;
    for (const CableInfoWidget* widget : m_widgets) {
        if (!widget->isImportChecked())
            continue;
        if (!widget->isComplete())
            return false;
        anyChecked = true;
    }
    return CoreContext::instance()->cableManager()->hasStoredCables() || anyChecked;
}

void DataImportCablePage::onImportToggled()
{
    m_form->selectOneCableFrame->setVisible(
        !CoreContext::instance()->cableManager()->hasStoredCables() && !isComplete());
}

void DataImportCablePage::onSelectAll(bool selectAll)
{
    m_form->contentWidget->hide();
    for (CableInfoWidget* widget : qAsConst(m_widgets)) {
        if (!widget->isReferenced())
            widget->setImportChecked(selectAll);
    }
    m_form->contentWidget->show();
    emit completeChanged();
}

QSet<QUuid> DataImportCablePage::cablesToImport() const
{
    QSet<QUuid> ids;
    for (auto it = m_widgets.cbegin(); it != m_widgets.cend(); ++it) {
        if (it.value()->importMode() == CableInfoWidget::Imported && it.value()->isImportChecked())
            ids.insert(it.key());
    }
    return ids;
}

QSet<QUuid> DataImportCablePage::cablesToReplace() const
{
    QSet<QUuid> ids;
    for (auto it = m_widgets.cbegin(); it != m_widgets.cend(); ++it) {
        const CableInfoWidget* widget = it.value();
        if (widget->importMode() == CableInfoWidget::ReplaceNeeded && widget->isImportChecked() &&
            widget->isImportVersionChosen())
            ids.insert(it.key());
    }
    return ids;
}
