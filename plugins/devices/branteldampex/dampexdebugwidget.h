#pragma once

#include "common/batchedloglines.h"
#include "common/lon/lonsocket.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <deque>

namespace Ui {
class DampexDebugWidget;
}

// The damped-AC source's service page: the controller's and the state machine's states, the
// process-flow signals the device receives, a terminal onto the controller's console and the
// LON packets the controller sends and receives. Console and packet text is inserted as plain
// text. The text areas grow until they are cleared. Packets, console output and signals may come
// by the hundred a second: what a burst brings reaches its view in batches (BatchedLogLines),
// each view in order.
class DampexDebugWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DampexDebugWidget(QWidget* parent = nullptr);
    ~DampexDebugWidget() override;

    // One line of the packet list, as the page shows it.
    static QString packetLine(const LonSocketData& packet, bool received);

signals:
    void consoleCmd(const QString& cmd);

public slots:
    void onConsoleData(const QByteArray& data);
    void onSignal(const QString& text);
    void onNetworkPacket(const LonSocketData& packet, bool received);
    void on_textCommand_textChanged();
    void on_consoleBrowser_textChanged();
    void on_btnAutoScroll_clicked();
    void onDeviceState(const QString& state);
    void onSmState(const QString& state);
    void on_textSignals_textChanged();
    void on_checkShowNetworkPackes_clicked(bool checked);
    void on_btnCopyNetwork_clicked();
    void on_btnClearNetwork_clicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void showAutoScroll();
    void insertConsoleText(const QString& pieces);
    void clearConsole();

    bool m_autoScroll = true;
    bool m_showPackets = false;
    Ui::DampexDebugWidget* ui;
    BatchedLogLines m_lines;
    int m_packetView = -1;
    int m_consoleView = -1;
    int m_signalView = -1;
    // Console output goes to m_lines cut at its line ends, as pieces without '\n'; per piece on
    // its way, in order, whether a line end followed it in the output.
    std::deque<bool> m_consoleLineEnds;
};
