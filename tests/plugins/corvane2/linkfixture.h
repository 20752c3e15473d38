#pragma once

// A protocol handler running in a thread of its own, as the device object runs it, with its two
// stores and a recorder of what it reports back to the test's thread.

#include "common/parameterhandler.h"
#include "common/zep/logfilereader_v2.h"
#include "protocol/kelprotocolhandler_v2.h"
#include "protocol/zepcommandtranslator_v2.h"

#include <QMutex>
#include <QThread>
#include <QtTest>

class LinkRecorder : public QObject
{
public:
    QList<bool> changes;
    QList<int> errors;
    QStringList informations;
    QStringList warnings;
    // Every status report of the device store, in order.
    QList<QPair<int, int>> statuses;
    QList<int> updated;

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
        : data(new ParameterHandler(nullptr, QStringLiteral("[KEL.data]:")))
        , device(new ParameterHandler(nullptr, QStringLiteral("[KEL.devdata]:")))
    {
        for (int id : {1171, 1172, 2004})
            data->add(id, QVariant());
        ZepCommandTranslator_v2 translator;
        for (int id : translator.parameterIds())
            device->add(id, QVariant());
        data->update(1172, 1000, 0);

        handler = new KelProtocolHandler_v2(data, device);
        handler->moveToThread(&thread);
        handler->initHandlers();

        QObject::connect(handler, &KelProtocolHandler_v2::connectionChanged, &recorder,
                         [this](bool open) { recorder.changes.append(open); });
        QObject::connect(handler, &KelProtocolHandler_v2::error, &recorder,
                         [this](int error, const QString&) { recorder.errors.append(error); });
        QObject::connect(handler, &KelProtocolHandler_v2::inspectEvent, &recorder,
                         [this](int event, const QVariantHash& hash) {
                             if (event == 0)
                                 recorder.informations.append(hash.value("text").toString());
                             else if (event == 1)
                                 recorder.warnings.append(hash.value("text").toString());
                         });
        QObject::connect(
            device.data(),
            QOverload<int, int>::of(&AbstractParameterContainer::parameterStatusChanged), &recorder,
            [this](int id, int status) {
                recorder.statuses.append({id, status});
            },
            Qt::QueuedConnection);
        QObject::connect(
            device.data(), &AbstractParameterContainer::parameterUpdated, &recorder,
            [this](const QList<int>& ids) { recorder.updated += ids; }, Qt::QueuedConnection);
        thread.start();
    }

    ~Link()
    {
        // What the handler reported helps to read a failure.
        if (QTest::currentTestFailed()) {
            for (const QString& text : qAsConst(recorder.informations))
                qInfo("information: %s", qPrintable(text));
            for (const QString& text : qAsConst(recorder.warnings))
                qInfo("warning: %s", qPrintable(text));
        }
        KelProtocolHandler_v2* doomed = handler;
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
        data->update(1171, address, 0);
        run([h = handler] { h->onOpen(); });
    }

    // Opens the link to the running peer and waits until it is up.
    template <typename Peer> bool connectTo(const Peer& peer)
    {
        open(peer.address());
        return QTest::qWaitFor([this] { return recorder.changes == QList<bool>{true}; }, 10000);
    }

    // The store's status of the id: 1 pending, 0 confirmed, -1 refused. Read from the store, as
    // the order in which its status signals arrive here is not the order of the changes.
    int status(int id) const
    {
        if (device->changedParameters().contains(id))
            return 1;
        return device->isConfirmed(id) ? 0 : -1;
    }

    int state()
    {
        int value = -1;
        runAndWait([&value, h = handler] { value = h->connectionState(); });
        return value;
    }

    void request(const QList<int>& ids)
    {
        run([ids, h = handler] { h->onRequestParameter(ids); });
    }

    // Reads one read-only block and waits for its answer: every command sent before it has
    // reached the peer and been answered by then.
    bool barrier()
    {
        const int before = recorder.statusCount(1186);
        request({1186});
        return QTest::qWaitFor([&] { return recorder.statusCount(1186) > before; }, 10000);
    }

    QSharedPointer<ParameterHandler> data;
    QSharedPointer<ParameterHandler> device;
    KelProtocolHandler_v2* handler = nullptr;
    QThread thread;
    LinkRecorder recorder;
};
