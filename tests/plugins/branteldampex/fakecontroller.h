#pragma once

// A stand-in for the damped-AC controller object behind the device object: the controller's
// signals and slots under their signatures, the LON modules it offers, the parameter requests it
// accepts as the controller does (all but the operation mode and HV on), and a record of the
// requests that reached it. Tests emit its reports from their thread; they reach the device
// queued, as the controller's do. One that blocks its shutdown stands for a controller that
// never finishes.

#include "dampexcodes.h"
#include "dampexwrapper.h"

#include "common/lon/lonsocket.h"
#include "common/parameterhandler.h"
#include "core/statustype.h"

#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QSemaphore>
#include <QStringList>
#include <QVariantHash>
#include <QtTest>

class FakeController : public QObject
{
    Q_OBJECT
public:
    explicit FakeController(ParameterHandler* parameters, bool blockShutdown = false)
        : m_parameters(parameters)
        , m_blockShutdown(blockShutdown)
    {
        connect(parameters,
                qOverload<int, int>(&AbstractParameterContainer::parameterStatusChanged), this,
                [this](int id, int status) {
                    if (status == 1 && id != 1000 && id != 1117)
                        m_parameters->update(id, m_parameters->newValue(id), 0);
                });
    }
    ~FakeController() override { m_release.release(); }

    Q_INVOKABLE QList<int> supportedLonModules() const { return {2, 3}; }

    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    // Lets a blocked shutdown finish.
    void release() { m_release.release(); }

signals:
    void channelData(int channelId, quint64 timestamp, float value);
    void notification(StatusType statusCode, const QString& text, int token);
    void signalProcessFlow(InfoProcessFlow signal, const QVariantHash& data);
    void readLogStatus(int status, double progress);
    void consoleData(const QByteArray& data);
    void networkDataDebug(const LonSocketData& data, bool received);
    void debugDeviceState(const QString& state);
    void debugSmState(const QString& state);

public slots:
    void onInitialize() { record(QStringLiteral("onInitialize")); }
    void onOpen() { record(QStringLiteral("onOpen")); }
    void onClose() { record(QStringLiteral("onClose")); }
    void onStart() { record(QStringLiteral("onStart")); }
    void onStop(bool relax) { record(QStringLiteral("onStop %1").arg(relax)); }
    void onShutdown()
    {
        record(QStringLiteral("onShutdown"));
        if (m_blockShutdown)
            m_release.acquire();
    }
    void onDischargedByUser(bool acknowledged)
    {
        record(QStringLiteral("onDischargedByUser %1").arg(acknowledged));
    }
    void onReadLogs(const QString& path) { record(QStringLiteral("onReadLogs ") + path); }
    void onCancelReadLog() { record(QStringLiteral("onCancelReadLog")); }
    void onConsoleCmd(const QString& text) { record(QStringLiteral("onConsoleCmd ") + text); }

private:
    void record(const QString& call)
    {
        QMutexLocker lock(&m_mutex);
        m_calls << call;
    }

    ParameterHandler* m_parameters;
    bool m_blockShutdown;
    QSemaphore m_release;
    mutable QMutex m_mutex;
    QStringList m_calls;
};

// The device object with a fake controller, and the order in which its parameters were
// registered.
class DeviceWithFakeController : public DampexWrapper
{
public:
    explicit DeviceWithFakeController(bool blockShutdown = false)
        : DampexWrapper([blockShutdown](ParameterHandler* parameters) {
            return new FakeController(parameters, blockShutdown);
        })
        , fake(qobject_cast<FakeController*>(controller()))
    {}

    void parameterRegistered(int parameterId) override
    {
        registered << parameterId;
        DampexWrapper::parameterRegistered(parameterId);
    }

    // Waits until the requests of initialize are answered, so that a test's own writes to the
    // store come after them.
    bool settle()
    {
        const auto nonePending = [this] {
            for (int id : parameterHandler()->parameterIds()) {
                if (parameterHandler()->isPending(id))
                    return false;
            }
            return true;
        };
        // The device's queued reactions to the answers may request more (the test voltage after
        // the voltage limits): settled once none is pending after they ran.
        for (int round = 0; round < 20; ++round) {
            if (!QTest::qWaitFor(nonePending, 10000))
                return false;
            QCoreApplication::sendPostedEvents(this);
            if (nonePending())
                return true;
        }
        return false;
    }

    // A report of the controller, as it arrives from its thread.
    void report(InfoProcessFlow info, const QVariantHash& data = {})
    {
        emit fake->signalProcessFlow(info, data);
    }

    FakeController* fake;
    QList<int> registered;
};
