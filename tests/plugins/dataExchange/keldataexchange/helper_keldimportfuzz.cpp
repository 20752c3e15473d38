// Imports damaged or hostile export folders up to staging, as the program's importer does with
// the program format's readers: both readers load, every measurement is requested and copied,
// every report copied. Runs under an address-space limit, and each folder has thirty seconds;
// one that takes longer ends the program.
//
//   helper_keldimportfuzz DOCUMENT DATAFOLDER [DOCUMENT DATAFOLDER]...
//
// Prints "start N" before the N-th pair and "staged N STAGED FAILED" after it.

#include "kelcablereader.h"
#include "kelimportsession.h"
#include "keltaskreader.h"

#include "exchange/reportnode.h"
#include "exchange/tasknode.h"

#include <QCoreApplication>
#include <QSet>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr rlim_t AddressSpace = rlim_t(1) << 30;
constexpr unsigned SecondsPerFolder = 30;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

int main(int argc, char* argv[])
{
#if !defined(__SANITIZE_ADDRESS__)
    struct rlimit limit;
    limit.rlim_cur = AddressSpace;
    limit.rlim_max = AddressSpace;
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
        std::perror("setrlimit");
        return 2;
    }
#endif
    QCoreApplication application(argc, argv);
    qInstallMessageHandler(quiet);
    const QStringList arguments = application.arguments().mid(1);
    for (int i = 0; i + 1 < arguments.size(); i += 2) {
        std::printf("start %d\n", i / 2);
        std::fflush(stdout);
        alarm(SecondsPerFolder);
        int staged = 0;
        int failed = 0;
        {
            KelImportSession session;
            auto* cables = new KelCableReader(&session);
            auto* tasks = new KelTaskReader(&session);
            // The copies end on the reader's worker and are reported back queued.
            QObject::connect(&session, &KelImportSession::measurementDataRequestFinished,
                             [&](int, int) { ++staged; });
            QObject::connect(&session, &KelImportSession::measurementDataRequestFailed,
                             [&](int, int) { ++failed; });
            int reportEnds = 0;
            QObject::connect(&session, &KelImportSession::reportCopyFinished,
                             [&](const QUuid&) { ++reportEnds; });
            QObject::connect(&session, &KelImportSession::reportCopyFailed, [&](const QUuid&) {
                ++reportEnds;
                ++failed;
            });
            int copies = 0;
            session.setDataPath(arguments.at(i + 1));
            session.setSourcePath(arguments.at(i));
            cables->load();
            tasks->load();
            QVector<QUuid> reports;
            for (const QUuid& id : tasks->takeTasks()) {
                const QSharedPointer<TaskNode> task = tasks->takeTask(id);
                if (!task)
                    continue;
                for (int query : task->measurementIds()) {
                    if (!tasks->requestMeasurementData(query))
                        continue;
                    const int before = staged + failed;
                    ++copies;
                    // One that could not begin without a word counts as failed.
                    if (!tasks->copyMeasurementData(query) && staged + failed == before)
                        ++failed;
                }
                for (const auto& report : task->collectChildren<ReportNode>(false))
                    reports << report->uuid();
            }
            // Bounded by the alarm.
            while (staged + failed < copies)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            const QVector<QUuid> notBegun = tasks->copyReports(reports);
            failed += notBegun.size();
            // One end for each report whose copies began, however many tasks carry it.
            QSet<QUuid> begun(reports.begin(), reports.end());
            for (const QUuid& id : notBegun)
                begun.remove(id);
            while (reportEnds < begun.size())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            // A cancelled import takes its report copies away again.
            session.release();
        }
        alarm(0);
        std::printf("staged %d %d %d\n", i / 2, staged, failed);
        std::fflush(stdout);
    }
    return 0;
}
