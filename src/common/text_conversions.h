#pragma once
// Conversions between the program's text forms: wide strings (one UTF-32 unit a character)
// for paths and log lines, UTF-8 std::string for files, JSON and the network. Numbers to
// text, splitting and rewriting and URL text (the MD5 text digest is in common/digest.h).
// None of them depends on, or changes, the process locale.

#include <cstdint>
#include <string>
#include <vector>

// Empty for null, empty or invalid UTF-8.
std::wstring Utf8ToWString(const char* utf8);
std::wstring StringToWString(const std::string& utf8);
// Empty when the text holds a unit that is no Unicode scalar value.
std::string WCharToString(const wchar_t* wide);
std::string WStringToString(const std::wstring& wide);
// The same bytes, up to the first NUL.
std::string CStringToString(const char* text);

// Numbers as a default string stream writes them (decimal, precision 6, %g-like floats).
std::string UIntToString(std::uint32_t value);
std::string IntToString(std::int32_t value);
std::string LongToString(long value);
std::string LongLongToString(long long value);
std::string FloatToString(float value);
std::string DoubleToString(double value);
std::string BoolToString(bool value);
std::string ShortToString(std::int16_t value);
std::wstring UIntToWString(std::uint32_t value);
std::wstring IntToWString(std::int32_t value);
std::wstring LongToWString(long value);
std::wstring FloatToWString(float value);
std::wstring DoubleToWString(double value);
std::wstring BoolToWString(bool value);
std::wstring ShortToWString(std::int16_t value);

// The path's first (length - length of its last component - 1) characters; a trailing "/"
// does not count as a component. Empty when that count is negative. Returns 0.
int GetParentFolder(const std::wstring& path, std::wstring& folder);
// Base name and extension (after the last ".", without it) of the last component. A leading
// "." of the component starts no extension. Returns 0.
int SplitFileName(const std::wstring& path, std::wstring& baseName, std::wstring& extension);

// Every occurrence, left to right; inserted text is never rescanned. An empty search text
// changes nothing.
std::wstring& WStringReplaceAll(std::wstring& text, const std::wstring& search,
                                const std::wstring& replacement);
std::string& StringReplaceAll(std::string& text, const std::string& search, const std::string& replacement);
// ASCII letters only.
std::string& StringToUpper(std::string& text);
std::string& StringToLower(std::string& text);
// Unicode case rules (the C.UTF-8 character classes).
std::wstring& WStringToUpper(std::wstring& text);
std::wstring& WStringToLower(std::wstring& text);
// Appends the non-empty runs between separator characters; an empty separator set means the
// four characters "/n/r". Returns the number of elements the vector then holds.
size_t SplitStringW(const std::wstring& text, const std::wstring& separators, std::vector<std::wstring>& out);
size_t SplitString(const std::string& text, const std::string& separators, std::vector<std::string>& out);

// Upper-case digits without leading zeros; empty for 0.
std::string IntToHexString(std::int32_t value);
// 0 when empty or when any character is no hex digit; the low 32 bits of longer texts.
std::int32_t HexStringToInt(const std::string& hex);
std::string UrlEncode(const std::string& text);
std::string UrlEncodeW(const std::wstring& text);
std::string UrlDecode(const std::string& text);
// A page resource reference ("vornhelm://crypte/...") as a local path.
std::wstring CrypteUrlToPath(const std::string& url);
// A number from low to low + range - 1; range must be greater than 0.
std::int64_t GetRandomNumber(std::int64_t low, std::int64_t range);

// The class beside which the free functions above live; it has no state.
// "Numeric" version order: digit runs compare as numbers, everything else by character.
// -1, 0 or 1.
int CompareVersionsNumeric(const std::string& a, const std::string& b);

class GlobeVar {
public:
    GlobeVar() = default;
    virtual ~GlobeVar() = default;
};
