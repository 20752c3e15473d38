#pragma once

#include "common/hvsource/hvdebugpage.h"

#include <QPointer>
#include <QScopedPointer>
#include <QVariantHash>
#include <QWidget>

class Wavora;

namespace Ui {
class WavorDebugWidget;
}

namespace Wavor {

// The VLF source's service page: drives the source by hand (open, close, prepare, discharge,
// the target voltage) through inspect requests and shows the protocol handler's and the
// adapter's inspect events in labels and three time-stamped logs. The device is held guarded:
// once it is gone the page sends nothing. The logs grow until they are cleared.
class DebugWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DebugWidget(QWidget* parent = nullptr);
    ~DebugWidget() override;

    void setDevice(Wavora* device);
    void appendStateLog(const QString& text);
    QString logText() const { return m_controls->logText(); }

public slots:
    void on_openPushButton_clicked();
    void on_closePushButton_clicked();
    void on_preparePushButton_clicked();
    void on_dischargePushButton_clicked();
    void onDeviceOpenStateChanged(int state);
    void onInspectEvent(int event, QVariantHash hash);
    void on_targetVoltageIncToolButton_clicked();
    void on_targetVoltageDecToolButton_clicked();
    void on_targetVoltageLineEdit_editingFinished();
    void on_pushButton_2_clicked();
    void on_clearPushButton_clicked();
    void on_errorPushButton_clicked();
    void on_pushButton_3_clicked();
    void on_btnClearAllLogs_clicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void request(int id, const QVariantHash& hash = QVariantHash());
    void stepTargetVoltage(double stepKv);

    Ui::WavorDebugWidget* ui;
    QPointer<Wavora> m_device;
    QScopedPointer<HvDebugPage::Controls> m_controls;
};

} // namespace Wavor
