/*
 * Checks the address as it is typed and keeps the page in step with the settings and the
 * connection state. The page holds the whole settings hash but edits one key, so the other entries
 * go back out unchanged. Connection and serial number reports are stored first and then drawn by
 * one method.
 */
#include "configwidget.h"

#include "ui_configwidget.h"

#include <QEvent>
#include <QStringList>

namespace {

const QString keyConnectionString = QStringLiteral("ConnectionString");
const QString rawPrefix = QStringLiteral("raw:");

// Takes ASCII digits only, so signs and spaces fail. The length limit comes before the conversion:
// at most five digits are converted, which cannot overflow an int.
bool isNumber(const QString& text, int maxDigits, int low, int high)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const int value = text.toInt();
    return value >= low && value <= high;
}

} // namespace

// Peels the text from the outside in: prefix, port, then the groups. The longest full form has 4 +
// 15 + 1 + 5 = 25 characters, which is the limit.
bool ConnectionStringValidator::isAcceptable(const QString& text)
{
    if (text.size() > MaximumLength)
        return false;
    QString rest = text.startsWith(rawPrefix) ? text.mid(rawPrefix.size()) : text;
    const int colon = rest.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        // The first colon splits off the port, so a second colon ends up in the port text and
        // fails there, as does an empty port.
        if (!isNumber(rest.mid(colon + 1), 5, 1, 65535))
            return false;
        rest = rest.left(colon);
    }
    // Empty parts are kept: "1..2.3" gives four groups, and the empty one is refused below.
    const QStringList groups = rest.split(QLatin1Char('.'));
    if (groups.size() != 4)
        return false;
    for (const QString& group : groups) {
        if (!isNumber(group, 3, 0, 255))
            return false;
    }
    return true;
}

QValidator::State ConnectionStringValidator::validate(QString& input, int&) const
{
    return isAcceptable(input) ? Acceptable : Intermediate;
}

ConfigWidget::ConfigWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ConfigWidget)
{
    // Queued connections look the argument type up by this alias name.
    qRegisterMetaType<SettingsItems>("SettingsItems");
    ui->setupUi(this);
    ui->connectionStringLineEdit->setValidator(new ConnectionStringValidator(this));
    connect(ui->connectionStringLineEdit, &QLineEdit::editingFinished, this,
            &ConfigWidget::emitSettingsChanged);
    connect(ui->connectButton, &QAbstractButton::clicked, this, &ConfigWidget::connectDevice);
    connect(ui->disconnectButton, &QAbstractButton::clicked, this, &ConfigWidget::disconnectDevice);
}

ConfigWidget::~ConfigWidget()
{
    // Hiding the page on its way out takes the focus from the address field, whose
    // editingFinished would otherwise reach this half-destroyed page.
    ui->connectionStringLineEdit->disconnect(this);
    delete ui;
}

// Equal settings return before setText, so an edit in progress is not overwritten.
void ConfigWidget::setSettings(const SettingsItems& newSettings)
{
    if (newSettings == settings)
        return;
    settings = newSettings;
    ui->connectionStringLineEdit->setText(settings.value(keyConnectionString).toString());
    ui->connectionStringLineEdit->updateValidInput();
}

// Only an address the operator changed, and one that can be used, is sent: leaving the field
// without a change (which Qt reports as a finished edit too) rewrites nothing.
void ConfigWidget::emitSettingsChanged()
{
    const QString text = ui->connectionStringLineEdit->text();
    if (!ConnectionStringValidator::isAcceptable(text) ||
        text == settings.value(keyConnectionString).toString())
        return;
    // Stored before the signal, so the same address is not sent again when the field is next left.
    settings.insert(keyConnectionString, text);
    emit settingsChanged(settings);
}

void ConfigWidget::onConnected()
{
    m_connected = true;
    showState();
}

// The serial number belongs to the connection and is forgotten with it; the page then shows
// "unknown".
void ConfigWidget::onDisconnected()
{
    m_connected = false;
    m_serialNumber.clear();
    showState();
}

void ConfigWidget::onSerialNumberChanged(QString serialNumber)
{
    m_serialNumber = serialNumber;
    showState();
}

void ConfigWidget::showState()
{
    ui->connectionStateLabel->setText(m_connected ? tr("connected") : tr("not connected"));
    ui->connectButton->setEnabled(!m_connected);
    ui->disconnectButton->setEnabled(m_connected);
    ui->serialNumber->setText(m_serialNumber.isEmpty() ? tr("unknown") : m_serialNumber);
}

void ConfigWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    ui->retranslateUi(this);
    // The form's texts are the page's initial ones; what the device reported stays shown.
    showState();
}
