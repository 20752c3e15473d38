/*
 * Checks that refreshing a view and reading a value both fail with a clear result once the
 * background worker has been stopped, instead of waiting for an answer that cannot come.
 */
#include "../../core/coretestsupport.h"
#include "../containertestsupport.h"

#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/parameters/parameterview.h"
#include "data/parameters/parameterviewrepository.h"

#include <QApplication>

// A stopped background worker runs nothing more: a reader must not wait for it at all.
class TestStoppedWorker : public QObject
{
    Q_OBJECT
private slots:
    void readsDoNotWaitForAStoppedWorker();
};

void TestStoppedWorker::readsDoNotWaitForAStoppedWorker()
{
    CoreContext::registerMetaTypes();
    worker()->start();
    DataContainer container(nullptr, nullptr);
    const ManagedDeviceUuid device(QUuid::createUuid());
    ParameterInfo info;
    info.name = QStringLiteral("Length");
    info.semantic = 9;
    Parameter* parameter = container.addParameter(info, device, nullptr, 100.0);
    // The parameter is fully added while the worker still runs, so the failures below come from
    // the stop and not from work left in the queue.
    QVERIFY(waitForWorker());
    worker()->stop();
    QVERIFY(worker()->isStopped());

    const QSharedPointer<ParameterView> view =
        CoreContext::instance()->parameterViewRepository()->view(
            &container, container.data()->parameter(parameter->key()), 1);
    LogCapture log;
    QVERIFY(!container.refreshParameterView(view, true));
    QVERIFY(log.contains(QStringLiteral("Background worker stopped")));
    // Starts as true, so the false checked below must have been set by the read.
    bool ok = true;
    QVERIFY(!container.parameterValue(device, 9, -1, -1, &ok).isValid());
    QVERIFY(!ok);
}

CORVANE_TEST_MAIN_WITH(QApplication, TestStoppedWorker)
#include "tst_stoppedworker.moc"
