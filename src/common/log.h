#pragma once
// The log: one UTF-8 file per run in the data folder's Log folder, every entry echoed to
// the console. WriteLog and WriteLogA lines end CR LF LF, WriteLogFormat lines end LF.

#include <atomic>
#include <string>
#include <string_view>
#include <type_traits>

extern std::atomic<bool> LogEnabled;
extern std::atomic<bool> LogFileEnabled;

void GetLogPath(std::wstring& out, bool withFile);
void GetBundleName(std::wstring& out);
void DeleteLogFile();
void WriteLogFile(std::wstring line, bool addLineEnd);

// One entry made of the parts joined in order.
void WriteLogJoined(const std::wstring& joined);

template <class... Parts>
    requires(sizeof...(Parts) >= 1 && sizeof...(Parts) <= 17 &&
             (std::is_convertible_v<const Parts&, std::wstring_view> && ...))
void WriteLog(const Parts&... parts) {
    if (!LogEnabled.load(std::memory_order_relaxed)) return;
    std::wstring joined;
    (joined.append(std::wstring_view(parts)), ...);
    WriteLogJoined(joined);
}

void WriteLogA(const std::string& text);
void WriteLogA(const std::string& a, const std::string& b);

// printf-style; outside text goes in as an argument, never as the format.
void WriteLogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WriteLogFormatW(const wchar_t* format, ...);

// Four debug switches of the printer layers; the same block for the whole run.
unsigned char* GetTraceSwitches();
