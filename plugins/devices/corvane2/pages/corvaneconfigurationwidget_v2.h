#pragma once

#include "core/statustype.h"
#include "pages/corvanebasewidget_v2.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <memory>

class DoubleSpinBox;
class QHBoxLayout;

namespace Ui {
class CorvaneConfigurationWidget_v2;
}

// The configuration page: where the program finds the device and the connection to it, the
// firmware and its update, the system gating thresholds and, in service or production mode,
// the device's own network identity, serial number, MAC address, device type and test-voltage
// calibration. Everything it changes goes through parameters; the firmware image goes to the
// device through firmwareUpdate.
class CorvaneConfigurationWidget_v2 : public CorvaneBaseWidget_v2
{
    Q_OBJECT
public:
    // Asks for a file to open: (parent, title, filter) -> path, empty when cancelled.
    using OpenFileDialog = std::function<QString(QWidget*, const QString&, const QString&)>;

    CorvaneConfigurationWidget_v2(bool serviceMode, bool productionMode,
                                  QSharedPointer<ParameterHandler> userParameters,
                                  QSharedPointer<ParameterHandler> deviceParameters,
                                  QWidget* parent = nullptr);
    ~CorvaneConfigurationWidget_v2() override;

    // The dialog "..." opens; the toolkit's standard open-file dialog unless replaced.
    void setOpenFileDialog(OpenFileDialog dialog);
    QString firmwareFile() const { return m_firmwareFile; }
    double calibrationFactor() const { return m_calibrationFactor; }

    // The bytes of an address text ("192.168.0.1" with the separator '.' and base 10, a MAC
    // address with ':' and base 16); empty when a part is no number below 256. Empty parts are
    // dropped; the caller checks the count.
    static QByteArray addressBytes(const QString& text, QChar separator, int base);

signals:
    void firmwareUpdate(const QByteArray& bitstream, quint8 mode);
    void notification(StatusType statusCode, const QString& text, int token);
    void notification(StatusType statusCode, const QString& text);

public slots:
    void onDeviceConnected() override;
    void onDeviceDisconnected(int status) override;
    void onUserParameterStatusChanged(int parameterId, int status) override;
    void onDeviceParameterStatusChanged(int parameterId, int status) override;
    void firmwareUpdateStatus(qint32 state, double progress, const QString& description);
    void onAliveTimeoutChanged();
    void adjustTestVoltageCalibration();
    void resetTestVoltageCalibration();
    double updateTestVoltageCalibration();
    void onMultipleCalibrationValuesChanged(bool checked);
    void setDeviceDefaultParameters();
    void setSystemGatingParameters();
    void setSystemGatingDefaultValues();
    void on_btnUpdateFirmware_clicked();
    void on_btnApplyConnectionParameters_clicked();
    void on_btnApplyDeviceParameters_clicked();
    void on_btnFileDialogue_clicked();

private:
    void addCalibrationPair();
    void removeCalibrationPair(int index, bool deleteNow);
    QList<DoubleSpinBox*> calibrationBoxes(QHBoxLayout* row) const;
    void writeCalibrationFactor(double factor);
    void showAddress(int parameterId, const QVariant& value);
    // Writes the address text as four bytes; false (and nothing written) when it is none.
    bool writeAddress(int parameterId, const QString& text);
    void tell(StatusType type, const QString& text);
    void setupSystemGating();

    std::unique_ptr<Ui::CorvaneConfigurationWidget_v2> m_ui;
    QString m_firmwareFile;
    const bool m_serviceMode;
    const bool m_productionMode;
    double m_calibrationFactor = 2640.0;
    OpenFileDialog m_openFileDialog;
};
