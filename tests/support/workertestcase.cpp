/*
 * Keeps one shared background worker running for a whole test case; a wait of over 20 s after a
 * test only logs a warning, and the final drain comes before the stop.
 */
#include "workertestcase.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"

void WorkerTestCase::initTestCase()
{
    CoreContext::registerMetaTypes();
    CoreContext::instance()->backgroundWorker()->start();
}

void WorkerTestCase::finishQueuedJobs()
{
    if (!CoreContext::instance()->backgroundWorker()->waitForIdle(20000))
        qWarning("The background worker was still busy 20 s after the test");
}

void WorkerTestCase::cleanup()
{
    finishQueuedJobs();
}

void WorkerTestCase::cleanupTestCase()
{
    BackgroundWorker* worker = CoreContext::instance()->backgroundWorker();
    worker->drain(5000);
    worker->stop();
}
