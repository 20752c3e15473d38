#pragma once

#include "common/hvsource/hvdebugpage.h"

#include <QByteArray>
#include <QPointer>
#include <QScopedPointer>
#include <QTimer>
#include <QVariantHash>
#include <QWidget>

class QPlainTextEdit;
class VerrunJson;

namespace Ui {
class DebugWidget;
}

namespace VrJson {

// The service page of the test van: what the plugin reports of itself through inspect events
// (socket, versions, ranges, modes, measured values, states, logs, the JSON traffic), and
// driving the van by hand through inspect requests. The device is guarded: once it is gone
// every action does nothing. The three JSON views each show the last document: the first one of
// a pass of the event loop at once, of a burst within one pass only the last, at the pass's end
// (laying out a document costs far more than receiving it).
class DebugWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DebugWidget(QWidget* parent = nullptr);
    ~DebugWidget() override;

    void setDevice(VerrunJson* device);
    QString logBuffer() const { return m_controls->logText(); }

public slots:
    void on_openPushButton_clicked();
    void on_closePushButton_clicked();
    void on_preparePushButton_clicked();
    void on_dischargePushButton_clicked();
    void on_targetVoltageIncPushButton_clicked();
    void on_targetVoltageDecPushButton_clicked();
    void on_targetVoltageLineEdit_editingFinished();
    void on_pushButton_2_clicked();
    void on_clearPushButton_clicked();
    void on_errorPushButton_clicked();
    void on_pushButton_3_clicked();
    void on_btnClearAllLogs_clicked();
    void on_btnJsonFromServer_clicked();
    void on_btnJsonToServer_clicked();
    void on_pushButton_clicked();
    void on_clearSignalsLogPushButton_clicked();
    void on_clearStatesLogPushButton_clicked();
    void onDeviceOpenStateChanged(int state);
    void onInspectEvent(int event, QVariantHash hash);

protected:
    void changeEvent(QEvent* event) override;

private:
    void request(int id, const QVariantHash& hash = QVariantHash());
    void stepTargetVoltage(double step);
    void stateLine(const QString& text);
    void emptyStateFields();
    enum JsonViewId { FromServer, CurrentState, ToServer, JsonViews };
    void showJson(JsonViewId id, const QByteArray& json);
    void endJsonPass();

    struct JsonView
    {
        QPlainTextEdit* view = nullptr;
        QByteArray waiting;
        bool hasWaiting = false;
        bool shownThisPass = false;
    };

    Ui::DebugWidget* ui;
    JsonView m_json[JsonViews];
    QTimer m_jsonPass;
    QPointer<VerrunJson> m_device;
    QScopedPointer<HvDebugPage::Controls> m_controls;
};

} // namespace VrJson
