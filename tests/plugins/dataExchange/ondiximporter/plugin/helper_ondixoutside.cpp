// Imports damaged and hostile oscillating-wave folders through the built module as the program
// does (source set, both reader loads, every measurement requested and every chunk taken) under
// a 1 GiB address-space limit and a 30 s bound for the whole run, then writes the configuration
// the session asked to keep into the named file, as the program would.
//
//   helper_ondixoutside MODULE CONFIGURATION_FILE FOLDER...
//
// Prints "start N" before the N-th folder and "read N REQUESTS ANSWERED FAULTS" after it, FAULTS
// counting requests answered other than once, chunks that could not be taken or were taken
// twice, and answers without a request.

#include "ondixharness.h"

#include "core/corecontext.h"
#include "exchange/tasknode.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr rlim_t AddressSpace = rlim_t(1) << 30;
constexpr unsigned SecondsPerRun = 30;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

int main(int argc, char* argv[])
{
    // Every thread that allocates would reserve an arena of its own (64 MiB of address space
    // each, hardly used); with them the limit would measure reservations rather than what a
    // damaged file makes the import allocate.
    mallopt(M_ARENA_MAX, 1);
    struct rlimit limit;
    limit.rlim_cur = AddressSpace;
    limit.rlim_max = AddressSpace;
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
        std::perror("setrlimit");
        return 2;
    }
    alarm(SecondsPerRun);
    QCoreApplication application(argc, argv);
    CoreContext::registerMetaTypes();
    qInstallMessageHandler(quiet);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3)
        return 2;
    const QString module = arguments.at(1);
    QHash<QString, QVariant> kept;
    const QStringList folders = arguments.mid(3);
    for (int i = 0; i < folders.size(); ++i) {
        std::printf("start %d\n", i);
        std::fflush(stdout);
        int requested = 0;
        int answered = 0;
        int faults = 0;
        {
            OndixHarness::ImportHarness harness(module);
            if (!harness.isReady())
                return 3;
            harness.session->setSourcePath(
                QDir(folders.at(i)).filePath(QStringLiteral("StartMask.dat")));
            const QSharedPointer<TaskNode> task = harness.tasks->takeTask(QUuid());
            const QList<int> ids = task ? task->measurementIds() : QList<int>();
            QList<int> accepted;
            for (int id : ids) {
                if (harness.tasks->requestMeasurementData(id))
                    accepted << id;
            }
            requested = accepted.size();
            for (;;) {
                bool done = true;
                for (int id : accepted)
                    done = done && harness.answersFor(id) > 0;
                if (done)
                    break;
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            }
            for (int id : accepted) {
                if (harness.answersFor(id) != 1)
                    ++faults;
            }
            answered = harness.eventsNamed(QStringLiteral("finished")).size() +
                       harness.eventsNamed(QStringLiteral("failed")).size();
            if (answered != requested)
                ++faults;
            for (const OndixHarness::Chunk& chunk : harness.chunks) {
                if (!chunk.taken || chunk.takenTwice || !accepted.contains(chunk.measurementId))
                    ++faults;
            }
            for (auto it = harness.configuration.constBegin();
                 it != harness.configuration.constEnd(); ++it)
                kept.insert(it.key(), it.value());
        }
        std::printf("read %d %d %d %d\n", i, requested, answered, faults);
        std::fflush(stdout);
    }
    QSettings configuration(arguments.at(2), QSettings::IniFormat);
    for (auto it = kept.constBegin(); it != kept.constEnd(); ++it)
        configuration.setValue(it.key(), it.value());
    configuration.setValue(QStringLiteral("Helper/Folders"), folders.size());
    configuration.sync();
    return configuration.status() == QSettings::NoError ? 0 : 4;
}
