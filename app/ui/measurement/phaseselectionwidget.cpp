/*
 * Builds one form row per named physical phase and turns the rows' choices into a hash from
 * physical to logical phase. The combo boxes hold the working state: each carries its physical
 * phase id as a dynamic property, while m_mapping keeps the last mapping that was announced. The
 * methods that change rows finish by calling computePhaseMapping, which reads the rows back and
 * emits phaseMappingChanged when the result differs from m_mapping.
 */
#include "ui/measurement/phaseselectionwidget.h"

#include "core/globalconfiguration.h"
#include "ui/kit/combobox.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QListView>

namespace {
// Marks a combo box as a phase row; the walks over the children skip a box without it.
const char* const PhysicalPhaseProperty = "physicalPhaseId";
const QSize PhaseIconSize(26, 26);

// Rows being replaced are detached at once so that the walk over the combo boxes no longer
// meets them while their deletion is pending.
void dropWidget(QWidget* widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    // Deletion waits for the event loop, so a combo box whose own signal led here outlives its
    // handler.
    widget->deleteLater();
}
} // namespace

PhaseSelectionWidget::PhaseSelectionWidget(const ManagedDeviceUuid& managedDeviceUuid,
                                           QWidget* parent)
    : QWidget(parent)
    , ui(new Ui)
    , m_managedDeviceUuid(managedDeviceUuid)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PhaseSelectionWidget"));
    resize(319, 204);
    ui->formLayout = new QFormLayout(this);
    ui->formLayout->setObjectName(QStringLiteral("formLayout"));
    ui->formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    ui->formLayout->setHorizontalSpacing(4);
    ui->formLayout->setVerticalSpacing(4);
    ui->formLayout->setContentsMargins(4, 4, 4, 0);
    setWindowTitle(QCoreApplication::translate("PhaseSelectionWidget", "Form"));
    QMetaObject::connectSlotsByName(this);
}

PhaseSelectionWidget::~PhaseSelectionWidget()
{
    delete ui;
}

void PhaseSelectionWidget::populate(const QMap<int, QString>& physicalPhases, bool offerAllPhases,
                                    bool ppOnly)
{
    auto* form = qobject_cast<QFormLayout*>(layout());
    if (!form)
        return;

    // With the old mapping gone, the call at the end emits for any rows made, even if they show
    // the same choices as before.
    m_mapping.clear();
    while (form->rowCount() > 0) {
        // takeRow hands over the layout items and leaves the widgets alone, so both are disposed
        // of here. Index 0 is right each time because the remaining rows move up.
        QFormLayout::TakeRowResult row = form->takeRow(0);
        if (row.labelItem)
            dropWidget(row.labelItem->widget());
        if (row.fieldItem)
            dropWidget(row.fieldItem->widget());
        delete row.labelItem;
        delete row.fieldItem;
    }

    GlobalConfiguration* config = GlobalConfiguration::instance();
    QList<int> choices;
    if (ppOnly)
        choices << 4;
    else {
        choices << 0 << 1 << 2;
        if (offerAllPhases)
            choices << 1000;
    }

    for (auto it = physicalPhases.constBegin(); it != physicalPhases.constEnd(); ++it) {
        const int physical = it.key();
        // A phase without a configured name gets no row and so no entry in the mapping.
        if (config->phaseName(physical).isEmpty())
            continue;
        auto* combo = new ComboBox(this);
        combo->setProperty(PhysicalPhaseProperty, physical);
        combo->setView(new QListView(combo));
        for (int code : choices)
            combo->addItem(QIcon(config->phasePixmap(code, PhaseIconSize)), config->phaseName(code),
                           code);
        // A row starts on its own phase if that is offered: among 0, 1 and 2, physical phase 1
        // starts at index 1. With 4 alone, findData gives -1 for it and the row falls back to
        // index 0, which is code 4.
        const int index = combo->findData(physical);
        combo->setCurrentIndex(index >= 0 ? index : 0);
        // activated fires for the operator's choices but not for setCurrentIndex, so code that
        // sets an index has to call computePhaseMapping itself.
        connect(combo, QOverload<int>::of(&QComboBox::activated), this,
                &PhaseSelectionWidget::computePhaseMapping);
        const QString label = physicalPhases.size() < 2 ? tr("Phase") : it.value();
        auto* labelWidget = new QLabel(label, this);
        labelWidget->setTextFormat(Qt::PlainText);
        form->addRow(labelWidget, combo);
    }
    computePhaseMapping();
}

ComboBox* PhaseSelectionWidget::rowOf(int physicalPhase) const
{
    const auto combos = findChildren<ComboBox*>(QString(), Qt::FindDirectChildrenOnly);
    for (ComboBox* combo : combos) {
        const QVariant id = combo->property(PhysicalPhaseProperty);
        if (id.isValid() && id.toInt() == physicalPhase)
            return combo;
    }
    return nullptr;
}

void PhaseSelectionWidget::selectPhase(int physicalPhase, int logicalPhase)
{
    ComboBox* combo = rowOf(physicalPhase);
    if (!combo)
        return;
    const int index = combo->findData(logicalPhase);
    combo->setCurrentIndex(index >= 0 ? index : 0);
    computePhaseMapping();
}

void PhaseSelectionWidget::setPhaseOptionEnabled(int physicalPhase, int logicalPhase, bool enabled)
{
    ComboBox* combo = rowOf(physicalPhase);
    if (!combo)
        return;
    const int index = combo->findData(logicalPhase);
    if (index >= 0)
        combo->setItemEnabled(index, enabled);
    computePhaseMapping();
}

void PhaseSelectionWidget::setPhaseMapping(const QHash<int, int>& phaseMapping,
                                           const ManagedDeviceUuid& uuid)
{
    if (uuid != m_managedDeviceUuid || phaseMapping == m_mapping)
        return;
    const auto combos = findChildren<ComboBox*>(QString(), Qt::FindDirectChildrenOnly);
    for (ComboBox* combo : combos) {
        const QVariant id = combo->property(PhysicalPhaseProperty);
        // A partial mapping is allowed: rows it does not mention keep their choice.
        if (!id.isValid() || !phaseMapping.contains(id.toInt()))
            continue;
        const int index = combo->findData(phaseMapping.value(id.toInt()));
        combo->setCurrentIndex(index >= 0 ? index : 0);
    }
    computePhaseMapping();
}

void PhaseSelectionWidget::computePhaseMapping()
{
    QHash<int, int> mapping;
    const auto combos = findChildren<ComboBox*>(QString(), Qt::FindDirectChildrenOnly);
    for (ComboBox* combo : combos) {
        const QVariant id = combo->property(PhysicalPhaseProperty);
        if (!id.isValid())
            continue;
        // The phase symbols carry the phase colours; tinting them would make them all alike.
        combo->setRecolorIcons(false);
        const int logical = combo->currentData(Qt::UserRole).toInt();
        mapping.insert(id.toInt(), logical);
        // The rows share this one application property, so it ends up holding the choice of the
        // last row visited, and it is written even when the mapping turns out unchanged.
        qApp->setProperty("SelectedPhase", logical);
    }
    if (mapping == m_mapping)
        return;
    // Stored before the signal goes out, so a receiver that hands the mapping straight back to
    // setPhaseMapping finds it equal and the recursion stops.
    m_mapping = mapping;
    emit phaseMappingChanged(m_mapping, m_managedDeviceUuid);
}
