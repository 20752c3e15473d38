// Reads damaged exchange documents as an import does (the cable facet, then the task facet, with
// one serializer into one tree) under an address-space limit, so that an allocation sized from a
// damaged document aborts the program and fails the test that started it. Each document has ten
// seconds; one that takes longer ends the program.
//
//   helper_keldfuzz DOCUMENT...
//
// Prints "start N" before the N-th document and "read N STATE STATE" after it.

#include "jsonserializer.h"

#include "exchange/dataexchangenode.h"

#include <QCoreApplication>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr rlim_t AddressSpace = rlim_t(1) << 30;
constexpr unsigned SecondsPerDocument = 10;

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
    const QStringList documents = application.arguments().mid(1);
    for (int i = 0; i < documents.size(); ++i) {
        std::printf("start %d\n", i);
        std::fflush(stdout);
        alarm(SecondsPerDocument);
        JsonSerializer serializer{QString()};
        DataExchangeNode root;
        serializer.read(documents.at(i), root, JsonSerializer::CableFacet);
        const int cableState = root.state();
        serializer.read(documents.at(i), root, JsonSerializer::TaskFacet);
        alarm(0);
        std::printf("read %d %d %d\n", i, cableState, root.state());
        std::fflush(stdout);
    }
    return 0;
}
