// Started by tst_crashhandler.
//   helper_crashdump <how> <folder> [fallback] [--log-dir <folder>]
//                                                 installs the crash handler, then crashes: how is
//                                                 segv, abort, fpe, bus, ill (the signal raised),
//                                                 null (a real write through a null pointer) or
//                                                 overflow (stack exhaustion)
//   helper_crashdump next <folder>                a later start: logs dumps of earlier crashes to
//                                                 standard error
#include "core/crashhandler.h"
#include "core/logsetup.h"

#include <QCoreApplication>

#include <qxtlogger.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

volatile int* volatile nowhere = nullptr;

// Not a tail call and with a frame the optimiser cannot drop, so the stack really runs out.
__attribute__((noinline)) int recurse(int depth, int limit)
{
    volatile char frame[4096];
    frame[0] = char(depth);
    if (depth == limit)
        return frame[0];
    return recurse(depth + 1, limit) + frame[0];
}

// The undefined-behaviour checker would stop the write before it reaches the hardware; the test
// wants the real fault, so the check is left out here alone.
__attribute__((noinline, no_sanitize("undefined"))) void writeThroughNull()
{
    *nowhere = 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: helper_crashdump <how> <folder> [fallback]\n");
        return 2;
    }
    const QString how = args.at(1);
    // Without a fallback folder the handler falls back to the configured log folder.
    const QString fallback =
        args.value(3).startsWith(QLatin1String("--")) ? QString() : args.value(3);
    CrashHandler::instance()->init(args.at(2), fallback);

    if (how == QLatin1String("next")) {
        LogSetup::registerDebuggerLogger({}, false);
        CrashHandler::instance()->logPreviousCrashes();
        return 0;
    }
    if (!CrashHandler::instance()->isInstalled())
        return 3;
    std::printf("%s\n", qPrintable(CrashHandler::instance()->dumpFolder()));
    std::fflush(stdout);

    if (how == QLatin1String("segv"))
        std::raise(SIGSEGV);
    else if (how == QLatin1String("abort"))
        std::abort();
    else if (how == QLatin1String("fpe"))
        std::raise(SIGFPE);
    else if (how == QLatin1String("bus"))
        std::raise(SIGBUS);
    else if (how == QLatin1String("ill"))
        std::raise(SIGILL);
    else if (how == QLatin1String("null"))
        writeThroughNull();
    else if (how == QLatin1String("overflow"))
        return recurse(0, std::atoi("1000000000"));
    return 4;
}
