/*
 * Records a fatal signal or an uncaught exception in a pending file while the process dies, and
 * turns that file into a log entry at a later start. InstallCrashHandlers prepares the path, the
 * alternate stack and the backtrace beforehand, so that WritePendingRecord, which both handlers go
 * through, needs no heap. TakePendingCrashRecord must be given the same path; it hands the text
 * through saveCrashFileWithLog to writefile, which logs it and asks about the upload.
 */
#include "shell/crash_records.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <typeinfo>

#include <cxxabi.h>

#include "common/file_helpers.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "net/network_ctrl.h"
#include "platform/bundle.h"
#include "platform/home_folder.h"

namespace {

struct ClockState {
    std::mutex mutex;
    std::function<std::time_t()> clock;
};

// Allocated once and never freed, so the clock stays usable while static objects are destroyed at
// exit.
ClockState& Clock() {
    static auto* state = new ClockState();
    return *state;
}

std::time_t Now() {
    std::lock_guard<std::mutex> lock(Clock().mutex);
    // The clock is called with the mutex held, so it must not call SetClock itself.
    return Clock().clock ? Clock().clock() : std::time(nullptr);
}

// --- What the handlers use: fixed storage, written before any crash -----------------------

char g_pendingPath[PATH_MAX];
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
std::atomic<bool> g_handling{false};
// A stack overflow leaves no room on the normal stack for a handler, so the signal handlers run on
// this one.
alignas(16) unsigned char g_alternateStack[64 * 1024];

void WriteText(int fd, const char* text) {
    size_t length = std::strlen(text);
    while (length > 0) {
        // write may take only part of the text, so the loop goes on with the rest; an error or a
        // zero result gives up silently.
        const ssize_t written = write(fd, text, length);
        if (written <= 0) return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

// Builds the digits backwards from the end of the buffer: 305 stores 5, then 0, then 3. The
// longest value takes 20 characters with its sign, which fits beside the terminator.
void WriteNumber(int fd, long long value) {
    char digits[24];
    size_t at = sizeof digits;
    digits[--at] = '\0';
    const bool negative = value < 0;
    // Negated as unsigned, because the smallest long long has no positive counterpart and negating
    // it as signed would overflow.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
    do {
        digits[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (negative) digits[--at] = '-';
    WriteText(fd, digits + at);
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV (segmentation fault)";
        case SIGBUS:
            return "SIGBUS (bus error)";
        case SIGILL:
            return "SIGILL (illegal instruction)";
        case SIGFPE:
            return "SIGFPE (arithmetic exception)";
        case SIGABRT:
            return "SIGABRT (abort)";
        default:
            return "fatal signal";
    }
}

// Everything here is async-signal-safe: open, write, close, time and backtrace_symbols_fd
// (backtrace itself was called once at installation, so it loads nothing now).
int OpenPending() {
    // Appends, so a record that has not been taken yet is kept and the new one follows it.
    return open(g_pendingPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

void WriteBacktrace(int fd) {
    void* frames[64];
    const int count = backtrace(frames, 64);
    WriteText(fd, "Backtrace:\n");
    backtrace_symbols_fd(frames, count, fd);
}

// The first crash of the process writes its record: what happened (from `head`), the time
// and the backtrace.
template <class Head>
void WritePendingRecord(const Head& head) {
    // exchange returns the earlier value, so a second crash, in another thread or while writing,
    // adds nothing to the first record.
    if (g_handling.exchange(true)) return;
    const int fd = OpenPending();
    if (fd < 0) return;
    head(fd);
    WriteText(fd, "\nTime (seconds since 1970): ");
    WriteNumber(fd, static_cast<long long>(time(nullptr)));
    WriteText(fd, "\n");
    WriteBacktrace(fd);
    close(fd);
}

void FatalSignalHandler(int signal, siginfo_t* info, void*) {
    WritePendingRecord([signal, info](int fd) {
        WriteText(fd, "Fatal signal ");
        WriteNumber(fd, signal);
        WriteText(fd, ": ");
        WriteText(fd, SignalName(signal));
        if (signal == SIGSEGV || signal == SIGBUS) {
            WriteText(fd, " at address ");
            WriteNumber(fd,
                        static_cast<long long>(reinterpret_cast<intptr_t>(info ? info->si_addr : nullptr)));
        }
    });
    // The handler was installed to run once: dying again now takes the default action.
    raise(signal);
}

void TerminateHandler() {
    // Not a signal context, but the heap may be damaged: only fixed buffers from here on.
    char what[512] = "unknown";
    char type[256] = "no exception";
    // When terminate was called without an active exception, both default texts stay.
    if (std::exception_ptr current = std::current_exception()) {
        // name() gives the mangled name with this ABI, so std::runtime_error is recorded as
        // "St13runtime_error". Copying one byte less than the buffer holds keeps the final zero.
        if (const std::type_info* info = abi::__cxa_current_exception_type())
            std::strncpy(type, info->name(), sizeof type - 1);
        // Throwing it again is how its message is reached; a type not derived from std::exception
        // keeps "unknown".
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            std::strncpy(what, error.what(), sizeof what - 1);
        } catch (...) {
        }
    }
    WritePendingRecord([&type, &what](int fd) {
        WriteText(fd, "Uncaught exception of type ");
        WriteText(fd, type);
        WriteText(fd, ": ");
        WriteText(fd, what);
    });
    // Without this, abort() would enter FatalSignalHandler first instead of ending the process
    // directly.
    signal(SIGABRT, SIG_DFL);
    abort();
}

std::string FormatLocalTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

MACCrashFileManger& MACCrashFileManger::defaultManager() {
    static auto* instance = new MACCrashFileManger();
    return *instance;
}

void MACCrashFileManger::SetClock(std::function<std::time_t()> clock) {
    std::lock_guard<std::mutex> lock(Clock().mutex);
    Clock().clock = std::move(clock);
}

void MACCrashFileManger::saveCrashFileWithLog(const std::string& report, const std::string&) {
    writefile(report);
}

void MACCrashFileManger::writefile(const std::string& text) {
    // The stamp is the time of storing. For a pending record the time of the crash is inside the
    // report, in seconds since 1970.
    WriteLog(StringToWString("\n\n\n" + FormatLocalTime(Now()) + text));
    NetworkCtrl::instance()->Crash_AskUpload();
}

std::string MACCrashFileManger::CrashLogPath() {
    return (std::filesystem::path(platform::DataRootDirectory()) / "Vornhelm" /
            platform::BundleInfoValue("CFBundleIdentifier") / "rirovEduduzaCrashError.txt")
        .string();
}

std::string MACCrashFileManger::crashLogContent() const {
    std::string text;
    if (!ReadWholeFile(CrashLogPath(), text)) return {};
    // An undecodable file reads as absent.
    if (!text.empty() && StringToWString(text).empty()) return {};
    return text;
}

bool MACCrashFileManger::isCrashLog() const {
    return !checkConvertNull(crashLogContent());
}

void MACCrashFileManger::clearCrashLog() const {
    std::error_code error;
    // With the error code a missing file is no failure and nothing is thrown.
    std::filesystem::remove(CrashLogPath(), error);
}

bool MACCrashFileManger::checkConvertNull(const std::optional<std::string>& value) {
    return !value || value->empty();
}

std::string DefaultPendingCrashRecordPath() {
    std::wstring folder;
    GetLogPath(folder, false);
    return WStringToString(folder) + "/crash.pending";
}

void InstallCrashHandlers(const std::string& pendingRecordPath) {
    const std::string path = pendingRecordPath.empty() ? DefaultPendingCrashRecordPath() : pendingRecordPath;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    // The last byte is never written and stays zero, so the path is terminated at any length.
    std::strncpy(g_pendingPath, path.c_str(), sizeof g_pendingPath - 1);
    // Arms the record again, so a repeated installation can write a new one.
    g_handling = false;

    void* warmUp[1];
    backtrace(warmUp, 1);

    stack_t stack{};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    // An alternate stack belongs to the thread that sets it, so it serves the thread that calls
    // this function.
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = FatalSignalHandler;
    // SA_RESETHAND restores the default action on entry, which the raise at the end of
    // FatalSignalHandler relies on to end the process. SA_SIGINFO supplies the fault address.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : kFatalSignals) sigaction(signal, &action, nullptr);
    std::set_terminate(TerminateHandler);
}

bool TakePendingCrashRecord(const std::string& pendingRecordPath) {
    const std::string path = pendingRecordPath.empty() ? DefaultPendingCrashRecordPath() : pendingRecordPath;
    std::string report;
    if (!ReadWholeFile(path, report)) return false;
    std::error_code error;
    // Removed before it is stored, so a crash during logging or the upload question does not bring
    // the same record back at every start.
    std::filesystem::remove(path, error);
    MACCrashFileManger::defaultManager().saveCrashFileWithLog(report, std::string());
    return true;
}
