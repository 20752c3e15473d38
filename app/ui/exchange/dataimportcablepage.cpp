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

#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// How far beyond the view (in heights of the view) cables get their widgets before they are
// scrolled to: the next cable a Tab or a short scroll reaches is already there.
constexpr int ViewMargins = 1;

} // namespace

DataImportCablePage::DataImportCablePage(QWidget* parent)
    : QWizardPage(parent)
    , m_form(std::make_unique<Ui::DataImportCablePage>())
    , m_order(4)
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
    // What comes into view gets its widgets.
    connect(m_form->scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { m_slicer.schedule(); });
    m_form->scrollArea->viewport()->installEventFilter(this);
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

bool DataImportCablePage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_form->scrollArea->viewport() && event->type() == QEvent::Resize &&
        !m_entries.empty())
        m_slicer.schedule();
    return QWizardPage::eventFilter(watched, event);
}

bool DataImportCablePage::isFilling() const
{
    return hasWaitingCables() || m_fillingView || (m_importer && m_importer->isPreparingCables());
}

CableInfoWidget* DataImportCablePage::cableWidget(const QUuid& cableId) const
{
    const Entry* entry = m_entryOf.value(cableId);
    // One still being made is not shown yet.
    return entry && entry != m_building ? entry->widget : nullptr;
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
    if (m_entryOf.contains(cableId) || m_pendingIds.contains(cableId) ||
        !CoreContext::instance()->cableManager()->cable(cableId))
        return;
    PendingCable cable{cableId, mode, {}, ++m_lastRank};
    const ImportContext* context = m_importer ? m_importer->context() : nullptr;
    if (withNode && context && context->cableReader)
        cable.node = context->cableReader->takeCable(cableId);
    // While the importer still sorts the source's cables, they wait for the slices.
    if (!hasWaitingCables() && m_slicer.hasTime() &&
        !(m_importer && m_importer->isPreparingCables())) {
        m_slicer.open();
        if (Entry* entry = addEntry(cable)) {
            placeEntry(entry);
            if (m_slicer.hasTime() && buildWidget(entry))
                showWidget(entry);
            // Shown by the next slice if it is in view.
            m_fillingView = m_fillingView || !entry->widget;
        }
        updateSubTitle();
        updateCompleteness();
        return;
    }
    const bool wasFull = !isFilling();
    m_pending.push_back(cable);
    m_pendingIds.insert(cableId);
    m_slicer.schedule();
    // Told once when the page starts to wait and once when it is full.
    if (wasFull)
        updateCompleteness();
}

DataImportCablePage::Entry* DataImportCablePage::addEntry(const PendingCable& pending)
{
    Cable* cable = CoreContext::instance()->cableManager()->cable(pending.id);
    if (m_entryOf.contains(pending.id) || !cable)
        return nullptr;
    m_entries.push_back(Entry());
    Entry* entry = &m_entries.back();
    entry->id = pending.id;
    entry->mode = CableInfoWidget::ImportMode(pending.mode);
    entry->node = pending.node;
    entry->rank = pending.rank;
    // A cable placed after the operator cleared "Select all" comes unchecked, as the ones
    // before; a stored cable is only referenced, never chosen.
    entry->checked =
        entry->mode != CableInfoWidget::Referenced &&
        (m_form->checkBoxSelectAll->isHidden() || m_form->checkBoxSelectAll->isChecked());
    entry->complete = CableInfoWidget::isCableComplete(cable, entry->mode);
    entry->differs = CableInfoWidget::cableDiffers(cable, m_importer, entry->node);
    entry->number = cable->cableNumber();
    entry->placeholder = new QWidget(m_form->contentWidget);
    entry->placeholder->hide();
    entry->placeholder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    entry->placeholder->setFixedHeight(placeholderHeight(entry));
    m_entryOf.insert(entry->id, entry);
    return entry;
}

CableInfoWidget* DataImportCablePage::buildWidget(Entry* entry)
{
    Cable* cable = CoreContext::instance()->cableManager()->cable(entry->id);
    if (entry->widget || !cable)
        return nullptr;
    // Filled while hidden: its texts, frames and validators cost no shows, hides and layout
    // requests of a visible widget.
    auto* widget = new CableInfoWidget(m_importer, m_form->contentWidget);
    widget->hide();
    // Always its own height: a layout short of room would squeeze every widget before it.
    widget->setSizePolicy(widget->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    // The node first, so that the first look at the cable already compares it with the source.
    if (entry->node)
        widget->setCableNode(entry->node);
    widget->setCable(cable);
    widget->setImportMode(entry->mode);
    if (entry->mode != CableInfoWidget::Referenced && !entry->checked)
        widget->setImportChecked(false);
    entry->widget = widget;
    m_entryOfWidget.insert(widget, entry);
    entry->number = widget->cableNumberText();
    connect(widget, &CableInfoWidget::completeChanged, this,
            &DataImportCablePage::onWidgetCompleteChanged);
    connect(widget, &CableInfoWidget::importToggled, this, &DataImportCablePage::onImportToggled);
    return widget;
}

void DataImportCablePage::showWidget(Entry* entry)
{
    CableInfoWidget* widget = entry->widget;
    // What a widget of this look takes is what the placeholders of the same look take, so that
    // the cables further on stay where they are when theirs are made.
    const int width = m_form->contentWidget->width();
    const int height = widget->hasHeightForWidth() && width > 0 ? widget->heightForWidth(width)
                                                                : widget->sizeHint().height();
    const int look = lookOf(entry);
    if (m_heights.value(look, -1) != height) {
        m_heights.insert(look, height);
        for (Entry& other : m_entries) {
            if (!other.widget && other.placeholder && lookOf(&other) == look)
                other.placeholder->setFixedHeight(height);
        }
    }
    const int group = entry->group;
    if (group >= 0) {
        const int index = m_order.at(group).indexOf(entry);
        QVBoxLayout* layout = m_groups.at(group);
        delete layout->takeAt(index);
        layout->insertWidget(index, widget);
        widget->setGroupLayout(layout);
    }
    delete std::exchange(entry->placeholder, nullptr);
    widget->show();
    orderFocus(entry);
}

namespace {

// The widget's own focusable widgets in the order the form made them (the order Tab takes
// through them).
QVector<QWidget*> tabStops(QWidget* widget)
{
    QVector<QWidget*> stops;
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (child->focusPolicy() & Qt::TabFocus)
            stops << child;
    }
    return stops;
}

} // namespace

void DataImportCablePage::orderFocus(Entry* entry)
{
    // The focus chain follows the order the page shows: the widget goes after the one shown
    // above it, or before the one below it when there is none above.
    Entry* above = nullptr;
    Entry* below = nullptr;
    bool passed = false;
    for (const QVector<Entry*>& order : qAsConst(m_order)) {
        for (Entry* other : order) {
            if (other == entry)
                passed = true;
            else if (other->widget && !passed)
                above = other;
            else if (other->widget && passed && !below)
                below = other;
        }
    }
    QWidget* widget = entry->widget;
    const QVector<QWidget*> stops = tabStops(widget);
    if (stops.isEmpty())
        return;
    QWidget* previous = nullptr;
    if (above) {
        const QVector<QWidget*> aboveStops = tabStops(above->widget);
        previous = aboveStops.isEmpty() ? nullptr : aboveStops.last();
    } else if (below) {
        // The tab stop before the first one of the widget below, none of this widget's.
        const QVector<QWidget*> belowStops = tabStops(below->widget);
        QWidget* first = belowStops.isEmpty() ? nullptr : belowStops.first();
        for (QWidget* before = first ? first->previousInFocusChain() : nullptr;
             before && before != first; before = before->previousInFocusChain()) {
            if ((before->focusPolicy() & Qt::TabFocus) && before != widget &&
                !widget->isAncestorOf(before)) {
                previous = before;
                break;
            }
        }
    }
    if (!previous)
        return;
    for (QWidget* stop : stops) {
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}

DataImportCablePage::Entry* DataImportCablePage::nextInView()
{
    // The places of the placeholders as the layout gives them now.
    m_form->contentWidgetLayout->activate();
    // A page not laid out yet has a view of no height; it will have about half the window's.
    const int view = qMax(m_form->scrollArea->viewport()->height(), window()->height() / 2);
    const int top = -m_form->scrollAreaWidgetContents->y() - m_form->contentWidget->y();
    const int from = top - ViewMargins * view;
    const int to = top + view + ViewMargins * view;
    Entry* best = nullptr;
    int bestDistance = 0;
    for (const QVector<Entry*>& order : qAsConst(m_order)) {
        for (Entry* entry : order) {
            if (entry->widget || entry->gone)
                continue;
            const QRect place = entry->placeholder->geometry();
            if (place.bottom() < from || place.top() > to)
                continue;
            // The view first, from its top; then what lies around it.
            const int distance =
                place.bottom() < top ? view + top - place.bottom() : qMax(0, place.top() - top);
            if (!best || distance < bestDistance) {
                best = entry;
                bestDistance = distance;
            }
        }
    }
    return best;
}

bool DataImportCablePage::continueFilling()
{
    // The cables are sorted first; each comes as a signal, and waits for its place.
    while (m_importer && m_importer->isPreparingCables()) {
        m_importer->prepareNextCable();
        if (!m_slicer.hasTime())
            break;
    }
    updateSubTitle();
    if (m_importer && m_importer->isPreparingCables())
        return true;
    if (hasWaitingCables()) {
        m_fillingView = true;
        while (hasWaitingCables()) {
            const PendingCable next = m_pending.back();
            m_pending.pop_back();
            m_pendingIds.remove(next.id);
            if (Entry* entry = addEntry(next))
                placeEntry(entry);
            if (!m_slicer.hasTime())
                return true;
        }
        updateSubTitle();
    }
    while (true) {
        if (m_building && !m_buildingPolished) {
            // Styled while hidden, in a step of its own: the style sheet's look of its many
            // children is the largest part of showing it.
            m_building->widget->ensurePolished();
            m_buildingPolished = true;
        } else if (m_building) {
            showWidget(std::exchange(m_building, nullptr));
        } else if (Entry* next = nextInView()) {
            if (buildWidget(next)) {
                m_building = next;
                m_buildingPolished = false;
            } else {
                // The cable is gone: its place stays as it is.
                next->gone = true;
            }
        } else {
            break;
        }
        if (!m_slicer.hasTime())
            return true;
    }
    if (!m_fillingView)
        return false;
    m_fillingView = false;
    // A waiting cable that vanished meanwhile leaves the page as empty as it was, and changes
    // the count once more.
    m_form->noCableFrame->setVisible(m_entries.empty());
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
    const bool empty = m_entries.empty() && !isFilling();
    m_form->noCableFrame->setVisible(empty);
    // Stored cables are only referenced, never chosen: a page of those alone has nothing to
    // select.
    if (selectAllToo)
        m_form->checkBoxSelectAll->setVisible(!empty);
}

int DataImportCablePage::groupOf(const CableInfoWidget* widget) const
{
    const Entry* entry = m_entryOfWidget.value(widget);
    return entry ? entry->group : -1;
}

int DataImportCablePage::groupOfCable(const QUuid& cableId) const
{
    const Entry* entry = m_entryOf.value(cableId);
    return entry ? entry->group : -1;
}

bool DataImportCablePage::isChecked(const Entry* entry) const
{
    return entry->widget ? entry->widget->isImportChecked() : entry->checked;
}

bool DataImportCablePage::isEntryComplete(const Entry* entry) const
{
    return entry->widget ? entry->widget->isComplete() : entry->complete;
}

int DataImportCablePage::groupFor(const Entry* entry) const
{
    if (const CableInfoWidget* widget = entry->widget) {
        if (widget->isCableNumberEmpty() || !widget->isComplete())
            return 0;
        if (widget->differsFromDatabase())
            return 1;
        return widget->isReferenced() ? 3 : 2;
    }
    const Cable* cable = CoreContext::instance()->cableManager()->cable(entry->id);
    if (!cable || cable->cableNumber().isEmpty() || !entry->complete)
        return 0;
    if (entry->differs)
        return 1;
    return entry->mode == CableInfoWidget::Referenced ? 3 : 2;
}

int DataImportCablePage::lookOf(const Entry* entry) const
{
    // What decides the frames a cable's widget shows.
    const Cable* cable = CoreContext::instance()->cableManager()->cable(entry->id);
    const bool numberEmpty = !cable || cable->cableNumber().isEmpty();
    const bool replace =
        entry->mode == CableInfoWidget::ReplaceNeeded && entry->differs && isChecked(entry);
    return int(entry->mode) | (replace ? 4 : 0) | (numberEmpty ? 8 : 0) |
           (isEntryComplete(entry) ? 16 : 0);
}

int DataImportCablePage::placeholderHeight(const Entry* entry) const
{
    const int known = m_heights.value(lookOf(entry), -1);
    if (known >= 0)
        return known;
    // Until a widget of that look was made: one of another look, else about what the rows of
    // fields take.
    if (!m_heights.isEmpty())
        return m_heights.begin().value();
    return fontMetrics().height() * 8;
}

void DataImportCablePage::placeEntry(Entry* entry)
{
    const int group = groupFor(entry);
    if (group == entry->group)
        return;
    QWidget* item = entry->widget ? static_cast<QWidget*>(entry->widget) : entry->placeholder;
    if (!item)
        return;
    // An entry that changes its group goes to the top of the new one.
    if (entry->group >= 0) {
        QVector<Entry*>& old = m_order[entry->group];
        const int index = old.indexOf(entry);
        old.remove(index);
        delete m_groups.at(entry->group)->takeAt(index);
        entry->rank = ++m_lastRank;
    }
    entry->group = group;
    QVBoxLayout* layout = m_groups.at(group);
    if (entry->widget)
        entry->widget->setGroupLayout(layout);
    // The group is ordered by falling rank: the first place below every higher rank.
    QVector<Entry*>& order = m_order[group];
    const auto at = std::partition_point(order.begin(), order.end(), [entry](const Entry* other) {
        return other->rank > entry->rank;
    });
    const int index = int(at - order.begin());
    order.insert(index, entry);
    layout->insertWidget(index, item);
    item->show();
    if (entry->widget)
        orderFocus(entry);
    int offset = 0;
    for (int before = 0; before < group; ++before)
        offset += m_groups.at(before)->sizeHint().height();
    QScrollBar* bar = m_form->scrollArea->verticalScrollBar();
    if (offset < bar->maximum())
        offset -= m_form->scrollArea->height() / 2;
    bar->setValue(offset);
    m_slicer.schedule();
}

void DataImportCablePage::updateSubTitle()
{
    if (!isVisible())
        return;
    int checked = 0;
    for (const Entry& entry : m_entries)
        checked += isChecked(&entry) ? 1 : 0;
    // A waiting cable counts as it will be shown: ticked unless it is only referenced or
    // "Select all" was cleared. The count is so set in the first slice, while few cables are
    // placed, and stays as it is to the end of the filling.
    const bool ticked =
        m_form->checkBoxSelectAll->isHidden() || m_form->checkBoxSelectAll->isChecked();
    for (const PendingCable& cable : m_pending)
        checked += ticked && cable.mode != CableInfoWidget::Referenced ? 1 : 0;
    const QString text = tr("The following cables will be imported upon completion of this "
                            "wizard. [%1 of %2]",
                            "%1=counter for selected cables, %2=counter for all cables")
                             .arg(checked)
                             .arg(int(m_entries.size()) + int(m_pending.size()));
    // Shown by the page: a subtitle set on a page on screen has the wizard lay itself out with
    // the page area hidden and shown again, which costs the more the more widgets are shown.
    m_subTitle->setText(text);
}

void DataImportCablePage::onWidgetCompleteChanged()
{
    if (Entry* entry = m_entryOfWidget.value(qobject_cast<CableInfoWidget*>(sender()))) {
        checkSameNumbers(entry);
        placeEntry(entry);
    }
    updateSubTitle();
    updateCompleteness();
}

void DataImportCablePage::checkSameNumbers(Entry* entry)
{
    const QString number = entry->widget->cableNumberText();
    if (entry->number == number)
        return;
    const QString before = std::exchange(entry->number, number);
    const auto same = [](const QString& a, const QString& b) {
        return !a.trimmed().isEmpty() &&
               QString::compare(a.trimmed(), b.trimmed(), Qt::CaseInsensitive) == 0;
    };
    for (Entry& other : m_entries) {
        if (&other == entry || !(same(other.number, number) || same(other.number, before)))
            continue;
        if (other.widget)
            other.widget->checkCableNumber();
        else
            other.complete = CableInfoWidget::isCableComplete(
                CoreContext::instance()->cableManager()->cable(other.id), other.mode);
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
    for (const Entry& entry : m_entries) {
        if (!isChecked(&entry))
            continue;
        if (!isEntryComplete(&entry))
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
    bool unbuiltChanged = false;
    for (Entry& entry : m_entries) {
        if (entry.mode == CableInfoWidget::Referenced)
            continue;
        if (entry.widget) {
            entry.widget->setImportChecked(selectAll);
        } else if (entry.checked != selectAll) {
            entry.checked = selectAll;
            unbuiltChanged = true;
        }
    }
    m_form->contentWidget->show();
    // A widget tells its own change; the cables without one are told here.
    if (unbuiltChanged) {
        updateSubTitle();
        onImportToggled();
    }
    updateCompleteness();
}

QSet<QUuid> DataImportCablePage::cablesToImport() const
{
    QSet<QUuid> ids;
    for (const Entry& entry : m_entries) {
        if (entry.mode == CableInfoWidget::Imported && isChecked(&entry))
            ids.insert(entry.id);
    }
    return ids;
}

QSet<QUuid> DataImportCablePage::cablesToReplace() const
{
    QSet<QUuid> ids;
    for (const Entry& entry : m_entries) {
        // A cable without a widget keeps the version its widget would choose: the source's,
        // where the versions differ.
        const bool chosen = entry.widget ? entry.widget->isImportVersionChosen() : entry.differs;
        if (entry.mode == CableInfoWidget::ReplaceNeeded && isChecked(&entry) && chosen)
            ids.insert(entry.id);
    }
    return ids;
}
