#pragma once

#include "pages/corvanebasewidget.h"

#include <QHash>
#include <QPointer>
#include <QVariantHash>

#include <memory>

class Corvane;
class QTreeWidgetItem;

namespace Ui {
class CorvaneDebugWidget;
}

// The debug page: every parameter the device registered, in a tree grouped by its group headers
// and coloured by its state (yellow while a written value waits, red on an error, white
// otherwise), values edited in the tree while the device collects changes (parametrizing), a log
// of the connection's inspect events, and buttons to connect or disconnect, to switch
// parametrizing, to ask the device for its parameters again and to read its log file.
class CorvaneDebugWidget : public CorvaneBaseWidget
{
    Q_OBJECT
public:
    // The device is not owned; once it is gone the page keeps its tree and log and its buttons
    // do nothing.
    CorvaneDebugWidget(Corvane* device, ParameterHandler* parameterHandler,
                       QWidget* parent = nullptr);
    ~CorvaneDebugWidget() override;

signals:
    void readLogFile();

public slots:
    void onDeviceConnected() override;
    void onDeviceDisconnected(int status) override;
    void onInspectEvent(int event, const QVariantHash& hash);
    void on_treeParameters_itemChanged(QTreeWidgetItem* item, int column);
    void on_treeParameters_itemDoubleClicked(QTreeWidgetItem* item, int column);
    void on_treeParameters_currentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void on_btnParametrizing_clicked();
    void on_btnRefreshParameters_clicked();
    void on_btnReadLog_clicked();
    void onParameterStatusChanged(int parameterId, int status) override;
    void on_btnClearLog_clicked();
    void on_btnCopyLog_clicked();
    void on_btnOpen_clicked();

private:
    void buildParameterTree();
    void updateParametrizingText();
    void appendLog(const QString& text);
    void onDeviceGone();

    std::unique_ptr<Ui::CorvaneDebugWidget> form;
    QPointer<Corvane> device;
    bool connected = false;
    // Parameter id -> its row; a status of an id without a row changes nothing.
    QHash<int, QTreeWidgetItem*> rows;
};
