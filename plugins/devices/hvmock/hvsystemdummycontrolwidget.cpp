/*
 * Lets the operator choose the operation mode in a combo box and passes the choice on as a signal.
 * The mode itself travels in each item's user data; the item text is only its label. Reports from
 * the device come back as parameter ids and only enable or grey out the panel, they do not move
 * the selection.
 */
#include "hvsystemdummycontrolwidget.h"

#include "hvsystemdummy.h"
#include "ui_hvsystemdummycontrolwidget.h"

#include <QListView>

HvSystemDummyControlWidget::HvSystemDummyControlWidget(HvSystemDummy* device, bool developMode,
                                                       QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::HvSystemDummyControlWidget)
    , m_device(device)
    , m_developMode(developMode)
{
    m_ui->setupUi(this);
    // A plain list view, so the style sheet's item heights reach the popup.
    m_ui->operationModeCombo->setView(new QListView(m_ui->operationModeCombo));
    fillOperationModes();
    const int current = m_ui->operationModeCombo->findData(
        QVariant::fromValue(OperationMode(m_device->currentOperationMode())), Qt::UserRole,
        Qt::MatchExactly);
    // A mode that is not in the list (findData gives -1) shows the first entry, the sine mode,
    // which is always present.
    m_ui->operationModeCombo->setCurrentIndex(current >= 0 ? current : 0);
    m_ui->operationModeCombo->setEnabled(m_developMode);
    onParameterChanged({HvSystemDummy::OperationModeParameter});
}

HvSystemDummyControlWidget::~HvSystemDummyControlWidget()
{
    delete m_ui;
}

// The sine entry must stay first, because the constructor falls back to index 0. The other names
// follow in the map's key order.
void HvSystemDummyControlWidget::fillOperationModes()
{
    m_ui->operationModeCombo->clear();
    m_ui->operationModeCombo->addItem(QStringLiteral("Wavora"),
                                      QVariant::fromValue(OperationModeSinus));
    if (!m_developMode)
        return;
    const QMap<QString, OperationMode>& names = HvSystemDummy::operationModeNames();
    for (auto it = names.constBegin(); it != names.constEnd(); ++it)
        m_ui->operationModeCombo->addItem(it.key(), QVariant::fromValue(it.value()));
}

// The ids only say what changed; the value is read back from the device.
void HvSystemDummyControlWidget::onParameterChanged(QList<int> parameters)
{
    for (int id : qAsConst(parameters)) {
        if (id != HvSystemDummy::OperationModeParameter)
            continue;
        const OperationMode mode = HvSystemDummy::toOperationMode(m_device->parameterValue(id));
        setEnabled(mode != OperationModeNoise);
    }
}

void HvSystemDummyControlWidget::on_operationModeCombo_currentIndexChanged(int index)
{
    emit operationModeChanged(
        HvSystemDummy::toOperationMode(m_ui->operationModeCombo->itemData(index)));
}
