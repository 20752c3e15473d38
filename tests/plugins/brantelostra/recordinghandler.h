#pragma once

// Protocol handlers for tests of the Ostra plugin: one whose test-dependent hooks do nothing,
// and one that records every request the device hands it (in its worker thread) with its
// argument, answers nothing by itself and lets the test emit any handler signal.

#include "abstractprotocolhandler.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QtTest>

class BareHandler : public AbstractProtocolHandler
{
    Q_OBJECT

public:
    using AbstractProtocolHandler::AbstractProtocolHandler;

    bool isParameterState(int) override { return false; }
    bool isStartupState(int) override { return false; }
    bool isConnectingState(int) override { return false; }
    void prepareIntern(const PrepareCmdData&, const QPair<double, double>&,
                       const QPair<double, double>&, const QPair<QTime, QTime>&) override
    {}
    void setTargetVoltageIntern(const SetTargetVoltageCmdData&) override {}
    void onXrShotReply(bool) override {}
    void onXeHvIntern(int, const NVD_VLF_TO_PDM&) override {}
    void onRemainingTime(const QTime&) override {}
    void onEnterSetpar(int) override {}
    void onEnterEnable(int) override {}
    void onEnterActive(int) override {}
    void onEnterTurnoff(int) override {}
    void onCyclicStarted() override {}
    void onActualValues(double, double) override {}
    void onConnectionLost() override {}
};

class RecordingHandler : public BareHandler
{
    Q_OBJECT

public:
    // How long the shutdown slot keeps its thread busy before it ends the handler.
    int shutdownDelayMs = 0;

    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    // Waits, bounded, until the handler has recorded the call.
    bool waitForCall(const QString& call, int boundMs = 5000) const
    {
        return QTest::qWaitFor([&] { return calls().contains(call); }, boundMs);
    }
    void clearCalls()
    {
        QMutexLocker lock(&m_mutex);
        m_calls.clear();
        m_inspectRequests.clear();
    }
    // The inspect requests with their hashes, in arrival order.
    QList<QPair<int, QVariantHash>> inspectRequests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_inspectRequests;
    }

public slots:
    void open(OstraOpenCmdData cmdData)
    {
        record(QStringLiteral("open %1 %2")
                   .arg(cmdData.connectionString())
                   .arg(cmdData.interfaceType()));
    }
    void close() { record(QStringLiteral("close")); }
    void prepare(PrepareCmdData cmdData)
    {
        QString duration;
        QDebug(&duration).nospace() << cmdData.testDuration();
        record(QStringLiteral("prepare %1 %2 %3")
                   .arg(int(cmdData.operationModeInfo().operationMode()))
                   .arg(cmdData.voltage())
                   .arg(duration));
    }
    void discharge() { record(QStringLiteral("discharge")); }
    void setTargetVoltage(SetTargetVoltageCmdData cmdData)
    {
        record(QStringLiteral("setTargetVoltage %1").arg(cmdData.voltage()));
    }
    void clearError() { record(QStringLiteral("clearError")); }
    void inspectRequest(BrantelOstraInspectRequest request, QVariantHash hash)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_inspectRequests.append({int(request), hash});
        }
        record(QStringLiteral("inspectRequest %1 %2").arg(int(request)).arg(hash.size()));
    }
    void shutdown()
    {
        record(QStringLiteral("shutdown"));
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < shutdownDelayMs)
            QThread::msleep(10);
        AbstractProtocolHandler::shutdown();
    }

private:
    void record(const QString& call)
    {
        QMutexLocker lock(&m_mutex);
        m_calls << call;
    }

    mutable QMutex m_mutex;
    QStringList m_calls;
    QList<QPair<int, QVariantHash>> m_inspectRequests;
};
