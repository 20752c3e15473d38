#pragma once

// The configuration page of the Ostra device: the address and type of the LON network
// interface.

#include <QVariantHash>
#include <QWidget>

class ConfigWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ConfigWidget(QWidget* parent = nullptr);

    void setSettings(const QVariantHash& settings);

signals:
    void settingsChanged(QVariantHash settings);

private:
    QVariantHash m_settings;
};
