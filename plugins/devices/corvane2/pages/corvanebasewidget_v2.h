#pragma once

#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

class ParameterHandler;

// Base of the pages of the second-generation PD device. A page never reaches the protocol: it
// reads and writes the device's two parameter stores, which it shares with the device object,
// follows the connection through the four slots below and asks the device to connect or
// disconnect through its two signals. The stores report every status change to the page, in the
// GUI thread: 1 a written value waits for the device, 0 the value is confirmed, -1 refused (or a
// write carried the value the store already held).
class CorvaneBaseWidget_v2 : public QWidget
{
    Q_OBJECT
public:
    CorvaneBaseWidget_v2(QSharedPointer<ParameterHandler> userParameters,
                         QSharedPointer<ParameterHandler> deviceParameters,
                         QWidget* parent = nullptr);
    ~CorvaneBaseWidget_v2() override;

    // The value of the device store when it holds the id, else of the user store.
    QVariant parameterValue(int parameterId) const;
    // The pending value, from the store chosen as above.
    QVariant newParameterValue(int parameterId) const;
    // Writes into the store chosen as above; the store answers at once with status 1, or -1
    // when it holds the value already and nothing is pending.
    int setParameterValue(int parameterId, const QVariant& value);
    // A written value of the id still waits for its answer. A store that answers a write at
    // once reports the answer before the slots after the first have seen the write's status 1:
    // such a late status 1 marks nothing.
    bool isParameterPending(int parameterId) const;
    // Runs both status slots with status 0 for every id of both stores (user store first), so
    // that the controls show the stored values.
    void refreshParameterViews();

    // "100 pC", "10 nC": the charge in coulomb with the SI prefix from pico to giga that puts it
    // between 1 and 1000, without decimals.
    QString chargeText(double coulomb) const;
    // "20 µs", "500 ns": the time in nanoseconds with a prefix from nano to giga.
    QString timeText(double nanoseconds) const;

    QSharedPointer<ParameterHandler> userParameters() const { return m_userParameters; }
    QSharedPointer<ParameterHandler> deviceParameters() const { return m_deviceParameters; }

signals:
    void connectDevice();
    void disconnectDevice();

public slots:
    virtual void onDeviceConnected() = 0;
    virtual void onDeviceDisconnected(int status) = 0;
    virtual void onUserParameterStatusChanged(int parameterId, int status) = 0;
    virtual void onDeviceParameterStatusChanged(int parameterId, int status) = 0;

protected:
    const QString& connectedText() const { return m_connectedText; }
    const QString& notConnectedText() const { return m_notConnectedText; }

private:
    ParameterHandler* storeOf(int parameterId) const;
    QString unitText(double value, int firstPrefix, int lastPrefix, const QString& unit) const;

    QString m_connectedText;
    QString m_notConnectedText;
    QSharedPointer<ParameterHandler> m_userParameters;
    QSharedPointer<ParameterHandler> m_deviceParameters;
};
