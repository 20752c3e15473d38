#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class AbstractParameterContainer;

namespace Ui {
class DampexConfigurationWidget;
}

// The damped-AC source's configuration page: the LON connection (IP address and module), the
// device data in a frame the creator may hide, and a panel to connect and to read the
// controller's log into a folder. It reads and writes the device's parameters only through the
// parameter container.
class DampexConfigurationWidget : public QWidget
{
    Q_OBJECT
public:
    DampexConfigurationWidget(bool showDeviceParameters, AbstractParameterContainer* parameters,
                              QWidget* parent = nullptr);
    ~DampexConfigurationWidget() override;

    void setLonModules(const QList<int>& modules);

signals:
    void connectDevice();
    void disconnectDevice();
    void readLogData(const QString& path);
    void cancelReadLog();

public slots:
    void onOpenStateChanged(int state);
    void onParameterStatusChanged(int parameterId, int status);
    void onReadLogStatus(int status, double progress);
    void onReadLogStatus(int status);
    void on_btnConnect_clicked();
    void on_btnReadLog_clicked();
    void on_editIpAddress_editingFinished();
    void on_comboLonModule_currentIndexChanged(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    void fillModuleNames();
    void showConnectButton();
    void selectLonModule(int module);
    QVariant value(int parameterId) const;

    Ui::DampexConfigurationWidget* ui;
    QHash<int, QString> m_moduleNames;
    int m_openState = 0;
    int m_readLogStatus = 0;
    QPointer<AbstractParameterContainer> m_parameters;
};
