#include "common/log.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <thread>
#include <vector>

#include "common/data_folders.h"
#include "common/file_helpers.h"
#include "common/file_operations.h"
#include "common/hex_codecs.h"
#include "common/text_conversions.h"
#include "platform/bundle.h"
#include "platform/console_log.h"

std::atomic<bool> LogEnabled{true};
std::atomic<bool> LogFileEnabled{true};
std::atomic<unsigned char> LogBusyFlag{0};

namespace {

constexpr size_t kFormatBufferBytes = 65535;
constexpr size_t kFormatLimitBytes = 65534;  // with the terminating zero
constexpr int kBusyWaitTries = 200;

// Entries written while this thread is already inside WriteLogFile (the failure report of
// a Log folder that cannot be created) must neither wait for the flag this thread holds nor
// try to create the folder again.
thread_local int t_writeDepth = 0;

struct WriteDepth {
    WriteDepth() { ++t_writeDepth; }
    ~WriteDepth() { --t_writeDepth; }
};

// Drops a character that the byte limit cut in two, so the rest of the entry survives.
void DropCutCharacter(std::string& text) {
    for (size_t back = 1; back <= 6 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;
        const int length = Utf8SequenceLength(byte);
        if (length > 0 && static_cast<size_t>(length) > back) text.resize(text.size() - back);
        return;
    }
}

__attribute__((format(printf, 1, 0))) void FormatAndLog(const char* format, va_list args) {
    std::vector<char> buffer(kFormatBufferBytes, '\0');
    const int wanted = std::vsnprintf(buffer.data(), kFormatLimitBytes, format, args);
    std::string text(buffer.data());
    if (wanted >= static_cast<int>(kFormatLimitBytes)) DropCutCharacter(text);
    platform::ConsoleLog("str " + text);
    WriteLogFile(StringToWString(text), false);
}

}  // namespace

void GetBundleName(std::wstring& out) {
    out = StringToWString(platform::BundleName());
}

void GetLogPath(std::wstring& out, bool withFile) {
    out = GetSystemTempPath() + L"/Vornhelm/Log";
    if (withFile) {
        std::wstring name;
        GetBundleName(name);
        out += L"/" + name + L".log";
    }
}

void DeleteLogFile() {
    std::wstring file;
    GetLogPath(file, true);
    if (IsFileExist(file)) DeletePath(file);
}

void GetPreviousLogPath(std::wstring& out) {
    std::wstring name;
    GetBundleName(name);
    GetLogPath(out, false);
    out += L"/" + name + L".old.log";
}

void KeepPreviousLogFile() {
    std::wstring file, previous;
    GetLogPath(file, true);
    if (!IsFileExist(file)) return;
    GetPreviousLogPath(previous);
    // rename replaces an older previous log in one step; when it cannot, the run still
    // starts a fresh file.
    if (std::rename(WStringToString(file).c_str(), WStringToString(previous).c_str()) != 0) DeletePath(file);
}

void WriteLogFile(std::wstring line, bool addLineEnd) {
    if (!LogFileEnabled.load(std::memory_order_relaxed)) return;
    const bool nested = t_writeDepth > 0;
    WriteDepth depth;
    if (!nested) {
        for (int i = 0; i < kBusyWaitTries && LogBusyFlag.load() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        LogBusyFlag.store(1);
    }
    std::wstring folder, file;
    GetLogPath(folder, false);
    GetLogPath(file, true);
    if (addLineEnd) line += L"\r\n";
    if (!nested && !IsFileExist(folder)) CreateDir(folder);
    WriteStringToFile(file, line, false);
    if (!nested) LogBusyFlag.store(0);
}

void WriteLogJoined(const std::wstring& joined) {
    const std::string echo = WStringToString(joined + L"\r\n");
    std::fprintf(stderr, "%s\n", echo.c_str());
    WriteLogFile(joined, true);
}

void WriteLogA(const std::string& text) {
    if (!LogEnabled.load(std::memory_order_relaxed)) return;
    platform::ConsoleLog("str " + text + "\r\n");
    WriteLogFile(Utf8ToWString(text.c_str()), true);
}

void WriteLogA(const std::string& a, const std::string& b) {
    WriteLogA(a + b);
}

void WriteLogFormat(const char* format, ...) {
    if (!LogEnabled.load(std::memory_order_relaxed)) return;
    va_list args;
    va_start(args, format);
    FormatAndLog(format, args);
    va_end(args);
}

void WriteLogFormatW(WideLogFormat format, ...) {
    if (!LogEnabled.load(std::memory_order_relaxed)) return;
    const std::string narrow = WCharToString(format.text());
    va_list args;
    va_start(args, format);
    FormatAndLog(narrow.c_str(), args);
    va_end(args);
}

namespace {

struct TraceSwitches {
    TraceSwitches() : bytes{0, 0, 0, 1} {}
    unsigned char bytes[4];
};

}  // namespace

unsigned char* GetTraceSwitches() {
    static TraceSwitches block;
    return block.bytes;
}
