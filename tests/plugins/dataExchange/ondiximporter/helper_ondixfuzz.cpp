// Reads damaged oscillating-wave folders as an import does (start mask, scan, every
// measurement's channels) under an address-space limit, so that an allocation sized from a
// damaged file aborts the program and fails the test that started it. Each folder has ten
// seconds; one that takes longer ends the program.
//
//   helper_ondixfuzz FOLDER...
//
// Prints "start N" before the N-th folder and "read N MEASUREMENTS FAILED UNEXPLAINED" after
// it, UNEXPLAINED counting the failed loads without an error text.

#include "io/channelloader.h"
#include "io/ondixio.h"
#include "model/ondixmeasuremententry.h"
#include "session/ondixsession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr rlim_t AddressSpace = rlim_t(1) << 30;
constexpr unsigned SecondsPerFolder = 10;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

bool underAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

} // namespace

int main(int argc, char* argv[])
{
    // The sanitizer's shadow memory does not fit below the limit; its own checks stand in.
    if (!underAddressSanitizer()) {
        struct rlimit limit;
        limit.rlim_cur = AddressSpace;
        limit.rlim_max = AddressSpace;
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            std::perror("setrlimit");
            return 2;
        }
    }
    QCoreApplication application(argc, argv);
    qInstallMessageHandler(quiet);
    const QStringList folders = application.arguments().mid(1);
    for (int i = 0; i < folders.size(); ++i) {
        std::printf("start %d\n", i);
        std::fflush(stdout);
        alarm(SecondsPerFolder);
        int measurements = 0;
        int failed = 0;
        int unexplained = 0;
        {
            OndixImporter::OndixSession session;
            session.setSourcePath(QDir(folders.at(i)).filePath(QStringLiteral("StartMask.dat")));
            session.loadFolder();
            for (int id : session.measurementIds(0)) {
                const OndixImporter::OndixMeasurementEntry* entry = session.measurementEntry(id);
                const OndixImporter::Io::ChannelLoaderInputData request = entry->loadRequest();
                const OndixImporter::Io::ChannelLoaderResultData result =
                    OndixImporter::Io::loadChannels(request);
                ++measurements;
                if (result.success)
                    continue;
                ++failed;
                if (result.errorText.isEmpty())
                    ++unexplained;
            }
        }
        alarm(0);
        std::printf("read %d %d %d %d\n", i, measurements, failed, unexplained);
        std::fflush(stdout);
    }
    return 0;
}
