
#include "workertestcase.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"

void WorkerTestCase::initTestCase()
{
    CoreContext::registerMetaTypes();
    CoreContext::instance()->backgroundWorker()->start();
}

void WorkerTestCase::cleanupTestCase()
{
    BackgroundWorker* worker = CoreContext::instance()->backgroundWorker();
    worker->drain(5000);
    worker->stop();
}
