#pragma once

#if defined(CORVANE_CRASHDUMP_LIBRARY)
#define CORVANE_CRASHDUMP_EXPORT __attribute__((visibility("default")))
#else
#define CORVANE_CRASHDUMP_EXPORT
#endif

// Handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT. On a fatal signal the handler writes
// "<uuid>.dmp" into the dump folder (signal, fault address, backtrace) and ends the process with
// the signal. Everything the handler needs is prepared by install, so the handler itself
// allocates nothing and uses async-signal-safe calls only.
namespace CrashDump {

// Installs the handlers, with an alternate signal stack for the calling thread so that a stack
// overflow there still gets its dump. header is written as the first line of the dump. Returns
// false when already installed or when the folder is empty or too long.
CORVANE_CRASHDUMP_EXPORT bool install(const char* dumpFolder, const char* header);

// Restores the handlers that were in place before install.
CORVANE_CRASHDUMP_EXPORT void uninstall();

CORVANE_CRASHDUMP_EXPORT bool isInstalled();

// Full path of the dump a crash would write now; empty when not installed.
CORVANE_CRASHDUMP_EXPORT const char* dumpFilePath();

} // namespace CrashDump
