#pragma once

#include "core/statustype.h"
#include "pages/corvanebasewidget.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class CorvaneConfigurationWidget;
}

// The configuration page: where the device is found (connection address) and the connection
// itself; in service or production mode the device's own network identity and serial number,
// the calibration of its test-voltage input against reference readings, and a firmware update
// with its progress. Every value comes from the device's parameter store and goes back into it;
// only the firmware image leaves as a signal.
class CorvaneConfigurationWidget : public CorvaneBaseWidget
{
    Q_OBJECT
public:
    // Asks for the firmware file: (parent, title, filter) -> the chosen path, empty on cancel.
    using FileDialog = std::function<QString(QWidget*, const QString&, const QString&)>;

    CorvaneConfigurationWidget(bool serviceMode, bool productionMode,
                               ParameterHandler* parameterHandler, QWidget* parent = nullptr);
    ~CorvaneConfigurationWidget() override;

    // The platform's open-file dialog by default.
    void setFileDialog(FileDialog dialog);

    // The calibration factor the page works with (1099), 0 until read.
    double currentCalibrationFactor() const { return calibrationFactor; }

signals:
    void firmwareUpdate(const QByteArray& bitstream);
    void notification(StatusType statusCode, const QString& text, int token);
    void notification(StatusType statusCode, const QString& text);

public slots:
    void onDeviceConnected() override;
    void onDeviceDisconnected(int status) override;
    void firmwareUpdateStatus(int state, double progress, const QString& description);
    void onParameterStatusChanged(int parameterId, int status) override;
    void adjustTestVoltageCalibration();
    void resetTestVoltageCalibration();
    void updateTestVoltageCalibration();
    void setDeviceDefaultParameters();
    void onMultipleCalibrationValuesChanged(bool checked);
    void on_btnUpdateFirmware_clicked();
    void on_btnApplyConnectionParameters_clicked();
    void on_btnApplyDeviceParameters_clicked();
    void on_btnFileDialogue_clicked();

private:
    void addCalibrationPair();
    // Tidies the pairs (emptied pairs before the last go) and returns the mean ratio of the
    // complete ones; NaN when there is none.
    double evaluateCalibrationPairs();
    void removeCalibrationPairsFrom(int first);
    void writeCalibrationFactor(double factor);
    void updateAdjustButton();
    static QByteArray parseAddressBytes(const QString& text, const QString& separator, int base);
    void showVersion();

    std::unique_ptr<Ui::CorvaneConfigurationWidget> form;
    QString firmwareFile;
    const bool serviceMode;
    const bool productionMode;
    double calibrationFactor = 0.0;
    // The firmware job's last state: an update is under way in 0, 1, 2 and 5.
    int lastUpdateState = -1;
    FileDialog fileDialog;
};
