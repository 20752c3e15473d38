/*
 * Writes a text report when the process receives one of five fatal signals, then lets that signal
 * end it. install prepares what a handler can't do itself: it fixes the dump path, copies the
 * header, loads the unwinder and registers an alternate stack. onFatalSignal opens that path, has
 * writeDump send the report through the small write helpers, and raises the signal again with its
 * default action. The static variables carry data from one to the other, so install fills them
 * before it registers the handlers.
 */
#include "crashdump.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <random>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int signalCount = sizeof(fatalSignals) / sizeof(fatalSignals[0]);
// A deeper stack is cut: backtrace keeps the 64 most recent frames.
constexpr int maxFrames = 64;
constexpr size_t maxText = 4096;
// Room for the handler's own frames, backtrace and writing, also when the thread's stack is
// exhausted.
constexpr size_t altStackSize = 256 * 1024;

// A plain bool with no lock around it, so calls to install and uninstall must not overlap.
bool installed = false;
char dumpPath[maxText];
char headerLine[512];
// Entry i belongs to fatalSignals[i]; uninstall relies on that order.
struct sigaction previousActions[signalCount];
stack_t previousStack;
void* altStackMemory = nullptr;
// Set by the first thread to enter the handler and not cleared again, as that thread ends the
// process.
std::atomic<int> handling{0};

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "unknown";
    }
}

// The writers below use nothing but write(2): formatted output functions are not
// async-signal-safe.
void writeText(int fd, const char* text)
{
    size_t left = strlen(text);
    while (left > 0) {
        const ssize_t written = write(fd, text, left);
        // write may accept only part of the text, hence the loop. An error or a zero result drops
        // the rest of this text, and the dump goes on with the next one.
        if (written <= 0)
            return;
        text += written;
        left -= size_t(written);
    }
}

// Fills the buffer from its end, as digits come out lowest first: -42 stores '2', '4', then '-',
// and p points at "-42". The longest value needs 19 digits, a sign and the terminator, which fit
// in 24.
void writeDecimal(int fd, long long value)
{
    char buffer[24];
    char* end = buffer + sizeof(buffer);
    char* p = end;
    *--p = '\0';
    const bool negative = value < 0;
    // Subtracting in unsigned arithmetic also works for the smallest long long, whose negation
    // would overflow as a signed value.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value);
    // The body runs at least once, so 0 prints as "0".
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--p = '-';
    writeText(fd, p);
}

// Prints a fixed width with leading zeros. With 8-byte addresses there are 16 digits, the shift
// runs from 60 down to 0, and 0x1f becomes 0x000000000000001f.
void writeHex(int fd, uintptr_t value)
{
    char buffer[2 + 2 * sizeof(uintptr_t) + 1];
    buffer[0] = '0';
    buffer[1] = 'x';
    const int digits = 2 * int(sizeof(uintptr_t));
    for (int i = 0; i < digits; ++i)
        buffer[2 + i] = "0123456789abcdef"[(value >> (4 * (digits - 1 - i))) & 0xF];
    buffer[2 + digits] = '\0';
    writeText(fd, buffer);
}

uintptr_t instructionAddress(void* context)
{
#if defined(__x86_64__)
    return uintptr_t(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uintptr_t(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
    (void)context;
    // On other architectures the dump shows a zero instruction address.
    return 0;
#endif
}

void writeDump(int fd, int sig, const siginfo_t* info, void* context)
{
    writeText(fd, headerLine);
    writeText(fd, "\nSignal: ");
    writeDecimal(fd, sig);
    writeText(fd, " (");
    writeText(fd, signalName(sig));
    writeText(fd, ")\nCode: ");
    writeDecimal(fd, info ? info->si_code : 0);
    writeText(fd, "\nFault address: ");
    writeHex(fd, info ? uintptr_t(info->si_addr) : 0);
    writeText(fd, "\nInstruction address: ");
    writeHex(fd, context ? instructionAddress(context) : 0);
    writeText(fd, "\nProcess: ");
    writeDecimal(fd, getpid());
    writeText(fd, "\nThread: ");
    writeDecimal(fd, static_cast<long long>(syscall(SYS_gettid)));
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    writeText(fd, "\nTime (UTC seconds since 1970): ");
    writeDecimal(fd, now.tv_sec);
    writeText(fd, "\nBacktrace:\n");
    void* frames[maxFrames];
    const int count = backtrace(frames, maxFrames);
    backtrace_symbols_fd(frames, count, fd);
    writeText(fd, "End of dump\n");
}

void onFatalSignal(int sig, siginfo_t* info, void* context)
{
    // A second thread that faults while the first writes waits here until the first one ends
    // the process, so the dump is not cut short.
    if (handling.exchange(1) != 0) {
        for (;;)
            pause();
    }

    // O_EXCL makes open fail rather than overwrite an existing file. The folder must exist, as
    // open doesn't create it. Without a descriptor the dump is skipped, but the process still ends
    // by the signal.
    const int fd = open(dumpPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        writeDump(fd, sig, info, context);
        fsync(fd);
        close(fd);
    }

    // End the process with the signal itself, so the parent and the shell see the real cause.
    struct sigaction defaultAction;
    memset(&defaultAction, 0, sizeof(defaultAction));
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(sig, &defaultAction, nullptr);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, sig);
    // The signal is blocked while its own handler runs, so without this step raise would leave it
    // pending instead of ending the process.
    sigprocmask(SIG_UNBLOCK, &mask, nullptr);
    raise(sig);
    // Reached only if raise returns. The status follows the shell convention, for example 128 + 11
    // = 139 for SIGSEGV, and _exit runs no exit handlers.
    _exit(128 + sig);
}

// Copies the whole text or nothing: a text that leaves no room for its terminator is refused, not
// cut.
bool copyText(char* target, size_t size, const char* text)
{
    const size_t length = strlen(text);
    if (length >= size)
        return false;
    memcpy(target, text, length + 1);
    return true;
}

// Needs a non-empty folder, as the slash test reads its last character, and one short enough for
// the unchecked strcat calls; install checks both.
void makeDumpPath(const char* folder)
{
    std::random_device random;
    unsigned char bytes[16];
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(random());
    // Keeps the low four bits and forces the high ones: 0xA7 becomes 0x47. Likewise 0xFF in byte 8
    // becomes 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant

    char uuid[37];
    int pos = 0;
    for (int i = 0; i < 16; ++i) {
        // Hyphens before these bytes give groups of 8-4-4-4-12 digits: 32 digits, 4 hyphens and
        // the terminator fill the 37 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            uuid[pos++] = '-';
        uuid[pos++] = "0123456789abcdef"[bytes[i] >> 4];
        uuid[pos++] = "0123456789abcdef"[bytes[i] & 0x0F];
    }
    uuid[pos] = '\0';

    dumpPath[0] = '\0';
    strcat(dumpPath, folder);
    if (dumpPath[strlen(dumpPath) - 1] != '/')
        strcat(dumpPath, "/");
    strcat(dumpPath, uuid);
    strcat(dumpPath, ".dmp");
}

} // namespace

namespace CrashDump {

// The longest folder accepted has 4053 characters, as 4053 + 42 = 4095 is still below maxText. A
// header of 512 or more characters is dropped whole, and the dump then starts with an empty line.
bool install(const char* dumpFolder, const char* header)
{
    // The uuid, the slash and ".dmp" need 42 more characters.
    if (installed || !dumpFolder || dumpFolder[0] == '\0' || strlen(dumpFolder) + 42 >= maxText)
        return false;
    makeDumpPath(dumpFolder);
    if (!header || !copyText(headerLine, sizeof(headerLine), header))
        headerLine[0] = '\0';

    // The first backtrace loads the unwinder, which allocates; do it now rather than inside
    // the handler.
    void* frames[2];
    backtrace(frames, 2);

    altStackMemory = malloc(altStackSize);
    if (altStackMemory) {
        stack_t stack{};
        stack.ss_sp = altStackMemory;
        stack.ss_size = altStackSize;
        stack.ss_flags = 0;
        // Failure here doesn't stop install: the handlers then run on whatever stack the thread
        // has.
        if (sigaltstack(&stack, &previousStack) != 0) {
            free(altStackMemory);
            altStackMemory = nullptr;
        }
    }

    for (int i = 0; i < signalCount; ++i) {
        struct sigaction action;
        memset(&action, 0, sizeof(action));
        action.sa_sigaction = onFatalSignal;
        // SA_ONSTACK takes effect only on threads that have an alternate stack; on others the
        // handler uses the normal one.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int other : fatalSignals)
            sigaddset(&action.sa_mask, other);
        sigaction(fatalSignals[i], &action, &previousActions[i]);
    }
    installed = true;
    return true;
}

// Must run on the thread that called install, because sigaltstack changes the calling thread only.
// The handlers go first, so none of them can be started on the stack that is about to be freed.
void uninstall()
{
    if (!installed)
        return;
    for (int i = 0; i < signalCount; ++i)
        sigaction(fatalSignals[i], &previousActions[i], nullptr);
    if (altStackMemory) {
        sigaltstack(&previousStack, nullptr);
        free(altStackMemory);
        altStackMemory = nullptr;
    }
    installed = false;
    dumpPath[0] = '\0';
}

bool isInstalled()
{
    return installed;
}

// The pointer refers to the static buffer, which uninstall empties and the next install rewrites;
// copy the text to keep it.
const char* dumpFilePath()
{
    return installed ? dumpPath : "";
}

} // namespace CrashDump
