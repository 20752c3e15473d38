#pragma once

// The debug page of the Ostra device: the LON trace, the source's ranges, states and messages,
// and manual commands.

#include "common/batchedloglines.h"

#include <QPointer>
#include <QVariantHash>
#include <QWidget>

class BrantelOstra;

namespace Ui {
class DebugWidget;
}

namespace Ostra {

// The service page of the Ostra and Mivex source. It shows the handler's inspect events (socket,
// model, versions, ranges, measured values, states) as plain text, keeps the LON trace and the
// signal log (fixed-pitch trace; each log bounded to logLineLimit lines, the oldest going first;
// a burst of lines reaches them over the next passes of the event loop, in joined batches),
// and drives the source by hand through the device's inspect requests. The device is held
// guarded: a page whose device is gone sends nothing and reads "Disconnected". GUI thread only.
class DebugWidget : public QWidget
{
    Q_OBJECT

public:
    // The most lines each of the two logs keeps.
    static constexpr int logLineLimit = 10000;

    explicit DebugWidget(QWidget* parent = nullptr);
    ~DebugWidget() override;

    void setDevice(BrantelOstra* device);

public slots:
    void on_openPushButton_clicked();
    void on_closePushButton_clicked();
    void on_preparePushButton_clicked();
    void on_dischargePushButton_clicked();
    void on_targetVoltageIncToolButton_clicked();
    void on_targetVoltageDecToolButton_clicked();
    void on_targetVoltageLineEdit_editingFinished();
    void on_pushButton_2_clicked();
    void on_clearPushButton_clicked();
    void on_errorPushButton_clicked();
    void onDeviceOpenStateChanged(int state);
    void onInspectEvent(int event, QVariantHash hash);

protected:
    void changeEvent(QEvent* event) override;

private:
    void appendLog(const QString& text);
    void clearLog(int view);
    void request(int id, const QVariantHash& hash = QVariantHash());
    void stepTargetVoltage(double stepKv);
    void setUpViews();
    void clearValues();

    Ui::DebugWidget* ui;
    QPointer<BrantelOstra> m_device;
    // The lines on their way to the trace and the signal log.
    BatchedLogLines m_lines;
    int m_traceView = -1;
    int m_signalView = -1;
};

} // namespace Ostra
