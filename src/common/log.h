#pragma once
// The log: one UTF-8 file per run, <data root>/Vornhelm/Log/<bundle name>.log, every entry
// echoed to the console. WriteLog and WriteLogA lines end CR LF LF, WriteLogFormat lines
// end LF. Callable from any thread; nothing here fails or throws.

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

// When off, every entry point returns at once.
extern std::atomic<bool> LogEnabled;
// When off, WriteLogFile returns at once (the console echo still happens).
extern std::atomic<bool> LogFileEnabled;
// Set while WriteLogFile writes; later writers wait up to about 200 ms for it, then write anyway.
extern std::atomic<unsigned char> LogBusyFlag;

// The Log folder, or with `withFile` the log file.
void GetLogPath(std::wstring& out, bool withFile);
// The package's "CFBundleName", or empty.
void GetBundleName(std::wstring& out);
void DeleteLogFile();
// The previous run's log, kept beside the log file: "<bundle name>.old.log".
void GetPreviousLogPath(std::wstring& out);
// At start-up: the last run's log becomes the previous run's log (replacing an older one),
// so that the new run starts an empty file without losing what happened before a restart.
void KeepPreviousLogFile();
// Appends one entry (with `addLineEnd` followed by CR LF) and a LF; creates the Log folder
// when missing. An empty entry without `addLineEnd` writes nothing.
void WriteLogFile(std::wstring line, bool addLineEnd);

// One entry made of the parts joined in order.
void WriteLogJoined(const std::wstring& joined);

template <class... Parts>
requires(sizeof...(Parts) >= 1 && sizeof...(Parts) <= 17 &&
         (std::is_convertible_v<const Parts&, std::wstring_view> &&
          ...)) void WriteLog(const Parts&... parts) {
    if (!LogEnabled.load(std::memory_order_relaxed)) return;
    std::wstring joined;
    (joined.append(std::wstring_view(parts)), ...);
    WriteLogJoined(joined);
}

void WriteLogA(const std::string& text);
void WriteLogA(const std::string& a, const std::string& b);

// printf-style, at most 65533 bytes of output. Outside text goes in as an argument, never as
// the format: the narrow format is checked by the compiler, the wide one must be a literal.
void WriteLogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A wide printf format that can only be made from a string literal.
class WideLogFormat {
public:
    template <size_t N>
    consteval WideLogFormat(const wchar_t (&literal)[N]) : m_text(literal) {}
    const wchar_t* text() const { return m_text; }

private:
    const wchar_t* m_text;
};
// As WriteLogFormat after converting the format to UTF-8; "%s" arguments are UTF-8 strings.
void WriteLogFormatW(WideLogFormat format, ...);

// Four debug switches of the printer layers (initially 0, 0, 0, 1); the same block for the
// whole run.
unsigned char* GetTraceSwitches();
