#pragma once

// A protocol handler running in a thread of its own, as the device object runs it, over a store
// that holds the plugin-side settings it reads, and a recorder of what it reports back.

#include "common/parameterhandler.h"
#include "device/corvaneparameters.h"
#include "protocol/kelparameterhandler.h"
#include "protocol/kelprotocolhandler.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

class LinkRecorder : public QObject
{
public:
    QList<bool> changes;
    QStringList debugTexts;
    QStringList warnings;
    QList<int> socketStates;
    // Every status the store announced, in order.
    QList<QPair<int, int>> statuses;

    int statusCount(int id) const
    {
        int count = 0;
        for (const auto& status : statuses)
            count += status.first == id ? 1 : 0;
        return count;
    }
};

class Link
{
public:
    Link()
        : store(new ParameterHandler(nullptr, QStringLiteral("[KEL.data]:")))
    {
        // Every id of the table, as the device object's store holds them.
        for (const auto& row : CorvaneParameters::rows)
            store->add(row.id, QVariant());
        handler = new KelProtocolHandler(store.data());
        // As the device object does: the device's answers go into the store.
        QObject::connect(handler, &KelProtocolHandler::parameterChanged, store.data(),
                         &ParameterHandler::update);
        QObject::connect(
            store.data(),
            QOverload<int, int>::of(&AbstractParameterContainer::parameterStatusChanged), &recorder,
            [this](int id, int status) {
                recorder.statuses.append({id, status});
            });
        handler->moveToThread(&thread);
        QObject::connect(handler, &KelProtocolHandler::connectionChanged, &recorder,
                         [this](bool open) { recorder.changes.append(open); });
        QObject::connect(handler, &KelProtocolHandler::inspectEvent, &recorder,
                         [this](int event, const QVariantHash& hash) {
                             if (event == 0)
                                 recorder.debugTexts.append(hash.value("text").toString());
                             else if (event == 1)
                                 recorder.warnings.append(hash.value("text").toString());
                             else if (event == 3)
                                 recorder.socketStates.append(hash.value("int").toInt());
                         });
        thread.setObjectName(QStringLiteral("KelProtocolHandlerThread"));
        thread.start();
    }

    ~Link()
    {
        if (QTest::currentTestFailed()) {
            for (const QString& text : qAsConst(recorder.debugTexts))
                qInfo("debug: %s", qPrintable(text));
            for (const QString& text : qAsConst(recorder.warnings))
                qInfo("warning: %s", qPrintable(text));
        }
        // Stopped and joined before anything is deleted: the handler goes in its own thread.
        KelProtocolHandler* doomed = handler;
        QMetaObject::invokeMethod(
            handler, [doomed] { delete doomed; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait(10000);
    }

    template <typename F> void run(F function)
    {
        QMetaObject::invokeMethod(handler, function, Qt::QueuedConnection);
    }

    template <typename F> void runAndWait(F function)
    {
        QMetaObject::invokeMethod(handler, function, Qt::BlockingQueuedConnection);
    }

    void open(const QString& address)
    {
        store->update(CorvaneParameters::NetworkAddressId, address, 0);
        run([h = handler] { h->onOpen(); });
    }

    template <typename Peer> bool connectTo(const Peer& peer)
    {
        open(peer.address());
        return QTest::qWaitFor([this] { return recorder.changes == QList<bool>{true}; }, 10000);
    }

    int state()
    {
        int value = -1;
        runAndWait([&value, h = handler] { value = h->connectionState(); });
        return value;
    }

    // The last status the store announced for the id, waiting for the given count of them.
    bool waitForStatus(int id, int count = 1)
    {
        return QTest::qWaitFor([&] { return recorder.statusCount(id) >= count; }, 10000);
    }

    int lastStatus(int id) const
    {
        for (int i = recorder.statuses.size() - 1; i >= 0; --i) {
            if (recorder.statuses.at(i).first == id)
                return recorder.statuses.at(i).second;
        }
        return 2;
    }

    bool aliveTimerActive()
    {
        bool active = false;
        runAndWait([&active, h = handler] { active = h->isAliveTimerActive(); });
        return active;
    }

    QSharedPointer<ParameterHandler> store;
    KelProtocolHandler* handler = nullptr;
    QThread thread;
    LinkRecorder recorder;
};
