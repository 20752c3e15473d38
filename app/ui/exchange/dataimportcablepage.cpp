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
#include "ui/exchange/pagesubtitle.h"

#include <QScrollBar>

#include <utility>
#include <QVBoxLayout>

DataImportCablePage::DataImportCablePage(QWidget* parent)
    : QWizardPage(parent)
    , m_form(std::make_unique<Ui::DataImportCablePage>())
    , m_slicer(this, [this] { return continueFilling(); })
{
    m_form->setupUi(this);
    m_subTitle = new PageSubTitle(this);
    // The content grows before it lays its widgets out: each new cable's widget would otherwise
    // first squeeze all the others into the old height, and the scroll area then stretch them
    // back, two resizes of every widget for every cable.
    m_form->contentWidgetLayout->setSizeConstraint(QLayout::SetMinimumSize);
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

bool DataImportCablePage::isFilling() const
{
    return hasWaitingCables() || (m_importer && m_importer->isPreparingCables());
}

void DataImportCablePage::prepareCables()
{
    if (!m_importer || !m_importer->beginCableImport())
        return;
    // The click's own slice sorts what it has time for; a source of one cable is shown before
    // the click returns.
    m_slicer.open();
    while (m_importer->isPreparingCables() && m_slicer.hasTime())
        m_importer->prepareNextCable();
    if (m_importer->isPreparingCables()) {
        m_slicer.schedule();
        m_form->noCableFrame->hide();
        updateCompleteness();
    }
}

void DataImportCablePage::takeCable(const QUuid& cableId, int mode, bool withNode)
{
    if (m_widgets.contains(cableId) || m_pendingIds.contains(cableId) ||
        !CoreContext::instance()->cableManager()->cable(cableId))
        return;
    PendingCable cable{cableId, mode, {}, ++m_lastRank};
    const ImportContext* context = m_importer ? m_importer->context() : nullptr;
    if (withNode && context && context->cableReader)
        cable.node = context->cableReader->takeCable(cableId);
    // While the importer still sorts the source's cables, their widgets wait for the slices.
    if (!hasWaitingCables() && m_slicer.hasTime() &&
        !(m_importer && m_importer->isPreparingCables())) {
        m_slicer.open();
        if (CableInfoWidget* widget = buildWidget(cable))
            placeWidget(widget);
        updateSubTitle();
        updateCompleteness();
        return;
    }
    const bool wasFull = !hasWaitingCables();
    m_pending.push_back(cable);
    m_pendingIds.insert(cableId);
    m_slicer.schedule();
    // Told once when the page starts to wait and once when it is full.
    if (wasFull)
        updateCompleteness();
}

CableInfoWidget* DataImportCablePage::buildWidget(const PendingCable& pending)
{
    Cable* cable = CoreContext::instance()->cableManager()->cable(pending.id);
    if (m_widgets.contains(pending.id) || !cable)
        return nullptr;
    // Filled while hidden: its texts, frames and validators cost no shows, hides and layout
    // requests of a visible widget.
    auto* widget = new CableInfoWidget(m_importer, m_form->contentWidget);
    widget->hide();
    // Always its own height: a layout short of room would squeeze every widget before it.
    widget->setSizePolicy(widget->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    m_widgets.insert(cable->id(), widget);
    m_rank.insert(widget, pending.rank);
    // The node first, so that the first look at the cable already compares it with the source.
    if (pending.node)
        widget->setCableNode(pending.node);
    widget->setCable(cable);
    const auto mode = CableInfoWidget::ImportMode(pending.mode);
    widget->setImportMode(mode);
    // A cable shown after the operator cleared "Select all" comes unchecked, as the ones before.
    if (mode != CableInfoWidget::Referenced && !m_form->checkBoxSelectAll->isHidden() &&
        !m_form->checkBoxSelectAll->isChecked())
        widget->setImportChecked(false);
    m_numbers.insert(widget, widget->cableNumberText());
    connect(widget, &CableInfoWidget::completeChanged, this,
            &DataImportCablePage::onWidgetCompleteChanged);
    connect(widget, &CableInfoWidget::importToggled, this, &DataImportCablePage::onImportToggled);
    return widget;
}

bool DataImportCablePage::continueFilling()
{
    // The cables are sorted first; each comes as a signal, and waits to be shown.
    while (m_importer && m_importer->isPreparingCables()) {
        m_importer->prepareNextCable();
        if (!m_slicer.hasTime())
            break;
    }
    updateSubTitle();
    if (m_importer && m_importer->isPreparingCables())
        return true;
    while (hasWaitingCables()) {
        if (m_unplaced && !m_unplacedPolished) {
            // Styled while hidden, in a step of its own: the style sheet's look of its many
            // children is the largest part of showing it.
            m_unplaced->ensurePolished();
            m_unplacedPolished = true;
        } else if (m_unplaced) {
            placeWidget(std::exchange(m_unplaced, nullptr));
        } else {
            const PendingCable next = m_pending.back();
            m_pending.pop_back();
            m_pendingIds.remove(next.id);
            m_unplaced = buildWidget(next);
            m_unplacedPolished = false;
        }
        if (!m_slicer.hasTime())
            break;
    }
    if (isFilling())
        return true;
    // A waiting cable that vanished meanwhile leaves the page as empty as it was, and changes
    // the count once more.
    m_form->noCableFrame->setVisible(m_widgets.isEmpty());
    updateSubTitle();
    updateCompleteness();
    return false;
}

void DataImportCablePage::onCableImported(const QUuid& cableId)
{
    takeCable(cableId, CableInfoWidget::Imported, true);
    updateFrames(true);
}

void DataImportCablePage::onCableReferenced(const QUuid& cableId)
{
    takeCable(cableId, CableInfoWidget::Referenced, false);
    updateFrames(false);
}

void DataImportCablePage::onCableReplaceNeeded(const QUuid& cableId)
{
    takeCable(cableId, CableInfoWidget::ReplaceNeeded, true);
    updateFrames(true);
}

void DataImportCablePage::updateFrames(bool selectAllToo)
{
    const bool empty = m_widgets.isEmpty() && !isFilling();
    m_form->noCableFrame->setVisible(empty);
    // Stored cables are only referenced, never chosen: a page of those alone has nothing to
    // select.
    if (selectAllToo)
        m_form->checkBoxSelectAll->setVisible(!empty);
}

int DataImportCablePage::groupOf(const CableInfoWidget* widget) const
{
    return widget ? m_groups.indexOf(widget->groupLayout()) : -1;
}

void DataImportCablePage::placeWidget(CableInfoWidget* widget)
{
    int group = 2;
    if (widget->isCableNumberEmpty() || !widget->isComplete())
        group = 0;
    else if (widget->differsFromDatabase())
        group = 1;
    else if (widget->isReferenced())
        group = 3;
    QVBoxLayout* layout = m_groups.at(group);
    if (layout == widget->groupLayout())
        return;
    // A widget that changes its group goes to the top of the new one.
    if (widget->groupLayout())
        m_rank.insert(widget, ++m_lastRank);
    const qint64 rank = m_rank.value(widget);
    widget->setGroupLayout(layout);
    // The group is ordered by falling rank: the first place below every higher rank.
    int low = 0;
    int high = layout->count();
    while (low < high) {
        const int middle = (low + high) / 2;
        const auto* other = qobject_cast<const CableInfoWidget*>(layout->itemAt(middle)->widget());
        if (other && m_rank.value(other) > rank)
            low = middle + 1;
        else
            high = middle;
    }
    layout->insertWidget(low, widget);
    widget->show();
    int offset = 0;
    for (int before = 0; before < group; ++before)
        offset += m_groups.at(before)->sizeHint().height();
    QScrollBar* bar = m_form->scrollArea->verticalScrollBar();
    if (offset < bar->maximum())
        offset -= m_form->scrollArea->height() / 2;
    bar->setValue(offset);
}

void DataImportCablePage::updateSubTitle()
{
    if (!isVisible())
        return;
    int checked = 0;
    for (const CableInfoWidget* widget : qAsConst(m_widgets))
        checked += widget->isImportChecked() ? 1 : 0;
    // A waiting cable counts as it will be shown: ticked unless it is only referenced or
    // "Select all" was cleared. The count is so set in the first slice, while few widgets are
    // shown, and stays as it is to the end of the filling.
    const bool ticked =
        m_form->checkBoxSelectAll->isHidden() || m_form->checkBoxSelectAll->isChecked();
    for (const PendingCable& cable : m_pending)
        checked += ticked && cable.mode != CableInfoWidget::Referenced ? 1 : 0;
    const QString text = tr("The following cables will be imported upon completion of this "
                            "wizard. [%1 of %2]",
                            "%1=counter for selected cables, %2=counter for all cables")
                             .arg(checked)
                             .arg(m_widgets.size() + int(m_pending.size()));
    // Shown by the page: a subtitle set on a page on screen has the wizard lay itself out with
    // the page area hidden and shown again, which costs the more the more widgets are shown.
    m_subTitle->setText(text);
}

void DataImportCablePage::onWidgetCompleteChanged()
{
    if (auto* widget = qobject_cast<CableInfoWidget*>(sender())) {
        checkSameNumbers(widget);
        placeWidget(widget);
    }
    updateSubTitle();
    updateCompleteness();
}

void DataImportCablePage::checkSameNumbers(CableInfoWidget* widget)
{
    const QString number = widget->cableNumberText();
    const auto known = m_numbers.find(widget);
    if (known == m_numbers.end() || known.value() == number)
        return;
    const QString before = std::exchange(known.value(), number);
    const auto same = [](const QString& a, const QString& b) {
        return !a.trimmed().isEmpty() &&
               QString::compare(a.trimmed(), b.trimmed(), Qt::CaseInsensitive) == 0;
    };
    for (CableInfoWidget* other : qAsConst(m_widgets)) {
        const QString shown = m_numbers.value(other);
        if (other != widget && (same(shown, number) || same(shown, before)))
            other->checkCableNumber();
    }
}

void DataImportCablePage::updateCompleteness()
{
    // Each completeChanged has the wizard look at its buttons again: told only when the answer
    // of isComplete changed, not for every character typed into a field that stays valid.
    const int complete = isComplete() ? 1 : 0;
    if (complete == m_toldComplete)
        return;
    m_toldComplete = complete;
    emit completeChanged();
}

bool DataImportCablePage::isComplete() const
{
    if (isFilling())
        return false;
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
    updateCompleteness();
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
