#pragma once

#include "common/batchedloglines.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantHash>
#include <QVariantList>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// What the debug pages of the HV sources share: numbers as the operator types them, the
// time-stamped logs, the inspect events every protocol handler sends (0 to 12), the open-state
// names and the requests built from the page's fields. GUI thread only.
namespace HvDebugPage {

// Field texts are numbers in the C form; anything else reads as 0.
double number(const QString& text);
int integer(const QString& text);
// A number in the general format with six significant digits.
QString general(double value);
// "[hh:mm:ss.zzz]: text" with the current local time.
QString logLine(const QString& text);

// The mode combo box refilled from a list of OperationModeInfo records: the name, followed
// directly by "(time, shotcount)" for the durations the mode takes; the record as item data.
void showModes(QComboBox* combo, const QVariantList& list);
// The voltage-range combo box refilled: whole kilovolts (halves upward) as the text, the element
// unchanged as item data.
void showVoltageRanges(QComboBox* combo, const QVariantList& list);
// A remaining TestDuration as the page shows it: "-" when undefined, "hh:mm:ss" for a time, the
// count for shots (shots win when both are set).
QString remainingText(const QVariant& value);

// The widgets of a page's form that the shared part fills and reads.
struct Fields
{
    QLabel* socketState = nullptr;
    QLabel* socketError = nullptr;
    QPlainTextEdit* log = nullptr;
    QPlainTextEdit* signalsLog = nullptr;
    QPlainTextEdit* statesLog = nullptr;
    QLabel* voltage = nullptr;
    QLabel* current = nullptr;
    QLabel* voltageRange = nullptr;
    QLabel* currentRange = nullptr;
    QLabel* timeRange = nullptr;
    QLabel* remaining = nullptr;
    QLabel* deviceState = nullptr;
    QLabel* deviceConnection = nullptr;
    QComboBox* modes = nullptr;
    QComboBox* voltageRanges = nullptr;
    QLineEdit* targetVoltage = nullptr;
    QAbstractButton* timeButton = nullptr;
    QLineEdit* time = nullptr;
    QAbstractButton* shotCountButton = nullptr;
    QLineEdit* shotCount = nullptr;
};

// The shared part of a debug page over its form's widgets. Every line it writes into one of the
// three logs is also kept in one text that "Copy" takes; only clearLogs() empties it. A line is
// kept at once; a burst of lines reaches the views over the next passes of the event loop
// (BatchedLogLines), so the page keeps up with a device that reports fast.
class Controls
{
public:
    explicit Controls(const Fields& fields);

    // "Disconnected", "Connecting", "Connected", "Disconnecting"; empty for any other value.
    static QString openStateName(int state);

    // Shows an inspect event of the framework's kinds (0 to 12); false for any other kind.
    bool showEvent(int event, const QVariantHash& hash);
    // The connection label and the States line of an open-state change.
    void showOpenState(int state);

    void logLine(const QString& text);
    void signalLine(const QString& text);
    void stateLine(const QString& text);
    QString logText() const { return m_text.join(QString()); }
    // Empties one of the three logs (what a tab's own "Clear" does); the kept text stays.
    void clearLog(QPlainTextEdit* view);
    // Empties the three logs and the kept text.
    void clearLogs();
    // What a language change leaves: the value fields empty until their next event, both
    // duration fields "1".
    void resetValues();

    // The prepare request's hash: "mode" carries the OperationModeInfo record of the current
    // mode entry (the framework reads it as one), "targetVoltage" in volts, "voltageRange", and
    // "time" or "shotcount" when the checked kind is one the mode takes. False, with nothing
    // built, when there is no mode to prepare.
    bool prepareRequest(QVariantHash* hash) const;
    // The target voltage moved by a step in kV and shown; the new value in volts.
    double stepTargetVoltage(double stepKv);
    // The target voltage of the edit in volts.
    double targetVoltage() const;

private:
    int viewOf(QPlainTextEdit* view) const;
    void append(int view, const QString& text);

    Fields m_fields;
    // The kept text in pieces of a fixed capacity: one growing string would copy the whole log
    // now and then as it grows, a stall that lengthens with the log.
    QStringList m_text;
    BatchedLogLines m_lines;
    QPlainTextEdit* m_views[3] = {};
};

} // namespace HvDebugPage

namespace HvDebugPage {

// The fields of a generated debug-page form whose widgets carry the pages' common names.
template <typename Form> Fields fieldsOf(Form* ui)
{
    Fields fields;
    fields.socketState = ui->socketStateLabel;
    fields.socketError = ui->socketErrorLabel;
    fields.log = ui->logTextEdit;
    fields.signalsLog = ui->signalsLogPlainTextEdit;
    fields.statesLog = ui->statesLogPlainTextEdit;
    fields.voltage = ui->voltageLabel;
    fields.current = ui->currentLabel;
    fields.voltageRange = ui->voltageRangeLabel;
    fields.currentRange = ui->currentRangeLabel;
    fields.timeRange = ui->timeLabel;
    fields.remaining = ui->remainingTestDurationLabel;
    fields.deviceState = ui->lblDeviceState;
    fields.deviceConnection = ui->lblDeviceConnection;
    fields.modes = ui->operationModeComboBox;
    fields.voltageRanges = ui->comboVerrunVoltageRanges;
    fields.targetVoltage = ui->targetVoltageLineEdit;
    fields.timeButton = ui->timeRadioButton;
    fields.time = ui->timeLineEdit;
    fields.shotCountButton = ui->shotcountRadioButton;
    fields.shotCount = ui->shotcountLineEdit;
    return fields;
}

} // namespace HvDebugPage
