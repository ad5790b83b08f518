#pragma once
// Crash records. A crash report is stored as one entry of the run's log ("\n\n\n", the local
// time "yyyy-MM-dd HH:mm:ss" and the report) and the user is asked whether the error
// messages may be uploaded (the crash marker, see NetworkCtrl::Crash_AskUpload).
//
// A fatal signal or an uncaught exception cannot do that safely where it happens: the
// handlers that InstallCrashHandlers sets write the report (what happened and a backtrace)
// into a pending record file with async-signal-safe calls only, then let the process die as
// it would have. The next start finds the pending file (TakePendingCrashRecord), stores its
// report as a crash record and offers the upload.

#include <ctime>
#include <functional>
#include <optional>
#include <string>

class MACCrashFileManger {
public:
    static MACCrashFileManger& defaultManager();

    // The reason is already part of the report and is not used.
    void saveCrashFileWithLog(const std::string& report, const std::string& reason);
    // Stores a crash record and asks about the upload (main-thread dialog; waits for it).
    void writefile(const std::string& text);

    // The separate crash log file "rirovEduduzaCrashError.txt" (in <data root>/Vornhelm/
    // <bundle identifier>): nothing writes it; read as UTF-8, an unreadable file is empty.
    bool isCrashLog() const;
    std::string crashLogContent() const;
    void clearCrashLog() const;
    static std::string CrashLogPath();

    // True for none and for the empty text.
    static bool checkConvertNull(const std::optional<std::string>& value);

    // The clock of the record's time stamp (tests).
    static void SetClock(std::function<std::time_t()> clock);
};

// Installs the terminate handler and the handlers of SIGSEGV, SIGBUS, SIGILL, SIGFPE and
// SIGABRT, which write into `pendingRecordPath` (default: "crash.pending" in the Log folder).
void InstallCrashHandlers(const std::string& pendingRecordPath = std::string());
std::string DefaultPendingCrashRecordPath();
// When a pending record exists: removes it, stores its report with writefile and returns
// true (the upload question has been asked by then).
bool TakePendingCrashRecord(const std::string& pendingRecordPath = std::string());
