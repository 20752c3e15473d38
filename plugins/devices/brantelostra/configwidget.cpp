/*
 * Carries two entries of the settings hash between device and form: setSettings fills the fields,
 * and an edit of either field runs emitSettingsChanged, which updates m_settings and sends it out.
 */
#include "configwidget.h"

#include "ui_configwidget.h"

#include "common/lon/lonsocket.h"

#include <QEvent>

namespace {

const QString ConnectionKey = QStringLiteral("LonConnectionString");
const QString InterfaceKey = QStringLiteral("LonInterface");

} // namespace

ConfigWidget::ConfigWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::ConfigWidget)
{
    m_ui->setupUi(this);
    // The type number travels as item data, so the lookup in setSettings depends on it, not on the
    // row.
    for (int type = 0; type <= 4; ++type)
        m_ui->interfaceComboBox->addItem(LonSocket::lonInterfaceTypeText(type), type);
    connect(m_ui->connectionStringLineEdit, &QLineEdit::editingFinished, this,
            &ConfigWidget::emitSettingsChanged);
    // activated comes from user choices only, so setCurrentIndex in setSettings sends nothing
    // back.
    connect(m_ui->interfaceComboBox, qOverload<int>(&QComboBox::activated), this,
            &ConfigWidget::emitSettingsChanged);
}

ConfigWidget::~ConfigWidget()
{
    delete m_ui;
}

void ConfigWidget::setSettings(const QVariantHash& settings)
{
    // The same settings again keep what the operator typed meanwhile.
    if (settings == m_settings)
        return;
    m_settings = settings;
    m_ui->connectionStringLineEdit->setText(m_settings.value(ConnectionKey).toString());
    // A missing key reads as 0 and selects type 0; a type outside 0 to 4 gives index -1, no
    // selection.
    m_ui->interfaceComboBox->setCurrentIndex(
        m_ui->interfaceComboBox->findData(m_settings.value(InterfaceKey).toInt()));
}

void ConfigWidget::emitSettingsChanged()
{
    m_settings.insert(ConnectionKey, m_ui->connectionStringLineEdit->text());
    m_settings.insert(InterfaceKey, m_ui->interfaceComboBox->currentData());
    emit settingsChanged(m_settings);
}

void ConfigWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
}
