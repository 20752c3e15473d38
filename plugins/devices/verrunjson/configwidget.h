#pragma once

#include <QValidator>
#include <QVariantHash>
#include <QWidget>

using SettingsItems = QVariantHash;

namespace Ui {
class ConfigWidget;
}

// The van's address as the operator may type it: an optional "raw:" prefix, four decimal groups
// of 0 to 255 separated by points (leading zeros allowed) and an optional ":" with a port from 1
// to 65535. Anything else is intermediate: marked, never blocked.
class ConnectionStringValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    static constexpr int MaximumLength = 25;
    State validate(QString& input, int& position) const override;
    static bool isAcceptable(const QString& text);
};

// The configuration page of the test van: its address, the connection state with connect and
// disconnect, and the serial number the van reported. It knows nothing of the device; the device
// wires it when it builds it.
class ConfigWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ConfigWidget(QWidget* parent = nullptr);
    ~ConfigWidget() override;

    void setSettings(const SettingsItems& settings);

signals:
    void settingsChanged(SettingsItems settings);
    void connectDevice();
    void disconnectDevice();

public slots:
    void onSerialNumberChanged(QString serialNumber);
    void onConnected();
    void onDisconnected();
    void emitSettingsChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    void showState();

    Ui::ConfigWidget* ui;
    SettingsItems settings;
    // What the page shows, kept so that a language change shows it again.
    bool m_connected = false;
    QString m_serialNumber;
};
