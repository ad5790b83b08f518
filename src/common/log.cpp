#include "common/log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "common/text_conversions.h"

// Minimal bootstrap writer: console echo only. The file writer fills WriteLogFile.
std::atomic<bool> LogEnabled{true};
std::atomic<bool> LogFileEnabled{true};

void GetLogPath(std::wstring& out, bool) { out.clear(); }
void GetBundleName(std::wstring& out) { out.clear(); }
void DeleteLogFile() {}
void WriteLogFile(std::wstring, bool) {}

void WriteLogJoined(const std::wstring& joined) {
    std::fprintf(stderr, "%s\n", WStringToString(joined + L"\r\n").c_str());
    WriteLogFile(joined, true);
}

void WriteLogA(const std::string& text) {
    if (!LogEnabled) return;
    std::fprintf(stderr, "str %s\r\n\n", text.c_str());
    WriteLogFile(StringToWString(text), true);
}

void WriteLogA(const std::string& a, const std::string& b) { WriteLogA(a + b); }

static void FormatAndLog(const char* format, va_list args) {
    std::vector<char> buffer(65535, '\0');
    std::vsnprintf(buffer.data(), 65534, format, args);
    std::fprintf(stderr, "str %s\n", buffer.data());
    WriteLogFile(StringToWString(buffer.data()), false);
}

void WriteLogFormat(const char* format, ...) {
    if (!LogEnabled) return;
    va_list args;
    va_start(args, format);
    FormatAndLog(format, args);
    va_end(args);
}

void WriteLogFormatW(const wchar_t* format, ...) {
    if (!LogEnabled) return;
    const std::string narrow = WCharToString(format);
    va_list args;
    va_start(args, format);
    FormatAndLog(narrow.c_str(), args);
    va_end(args);
}

unsigned char* GetTraceSwitches() {
    static unsigned char switches[4] = {0, 0, 0, 1};
    return switches;
}
