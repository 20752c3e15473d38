#pragma once

// The configuration page of the Ostra device: the address and type of the LON network
// interface. Every user change goes back to the device as the whole settings hash, with the
// device's other keys as they came.

#include <QVariantHash>
#include <QWidget>

namespace Ui {
class ConfigWidget;
}

class ConfigWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ConfigWidget(QWidget* parent = nullptr);
    ~ConfigWidget() override;

    void setSettings(const QVariantHash& settings);

public slots:
    void emitSettingsChanged();

signals:
    void settingsChanged(QVariantHash settings);

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui::ConfigWidget* m_ui;
    QVariantHash m_settings;
};
