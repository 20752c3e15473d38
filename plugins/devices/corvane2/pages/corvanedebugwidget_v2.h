#pragma once

#include "pages/corvanebasewidget_v2.h"

#include <QHash>
#include <QPointer>
#include <QSharedPointer>
#include <QVariantHash>

#include <memory>

class Corvane_v2;
class QTreeWidgetItem;

namespace Ui {
class CorvaneDebugWidget_v2;
}

// The debug page: every parameter the device registered, in a tree grouped by the device's
// group headers and coloured by its state (yellow while a written value waits, red on an
// error, white otherwise), a log of the connection's inspect events, and buttons to connect
// or disconnect, to ask the device for its parameters again and to read its log file.
class CorvaneDebugWidget_v2 : public CorvaneBaseWidget_v2
{
    Q_OBJECT
public:
    // The device is not owned; once it is gone the page keeps its tree and log and does
    // nothing that would need it.
    CorvaneDebugWidget_v2(Corvane_v2* device, QSharedPointer<ParameterHandler> userParameters,
                          QSharedPointer<ParameterHandler> deviceParameters,
                          QWidget* parent = nullptr);
    ~CorvaneDebugWidget_v2() override;

    // The text a value shows: a list as its elements joined by ", ", an invalid value empty.
    static QString valueText(const QVariant& value);

signals:
    void readLogFile();

public slots:
    void onDeviceConnected() override;
    void onDeviceDisconnected(int status) override;
    void onInspectEvent(int event, const QVariantHash& hash);
    void on_treeParameters_itemChanged(QTreeWidgetItem* item, int column);
    void on_btnRefreshParameters_clicked();
    void on_btnReadLog_clicked();
    void onUserParameterStatusChanged(int parameterId, int status) override;
    void onDeviceParameterStatusChanged(int parameterId, int status) override;
    void on_btnClearLog_clicked();
    void on_btnCopyLog_clicked();
    void on_btnOpen_clicked();

private:
    void buildParameterTree();
    void updateRow(int parameterId, int status);
    void appendLog(const QString& text);
    void onDeviceGone();

    std::unique_ptr<Ui::CorvaneDebugWidget_v2> m_ui;
    QPointer<Corvane_v2> m_device;
    bool m_connected = false;
    // Parameter id -> its row, filled with the tree; a status of an id without a row changes
    // nothing.
    QHash<int, QTreeWidgetItem*> m_rows;
};
