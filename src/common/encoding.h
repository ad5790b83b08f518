#pragma once
// Small text services shared by the whole program: UTF-8/UTF-16 for fixed-size name
// fields, hex, URL and Base64 encodings, number, size and time texts, version comparison,
// the ordering of request parameters before signing. None keeps state. The ciphers are in
// common/ciphers.h.
// Narrow text is UTF-8; hex digits are upper case. Nothing depends on the process locale.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Ordered (name, value) pairs of a web request or form.
using RequestParams = std::vector<std::pair<std::string, std::string>>;

// --- UTF-8 and UTF-16 -------------------------------------------------------------------

// Converts a NUL-ended UTF-8 text; writes the units and a 0 unit when `out` is given (room
// for the count plus one). Returns the units without the terminator; 0 for absent or
// invalid input, or a code point above 0xEFFFF.
unsigned Utf8ToUtf16(const char* utf8, uint16_t* out);
// Converts a 0-ended UTF-16 text; returns the bytes written without the NUL; 0 when invalid.
unsigned Utf16ToUtf8(const uint16_t* utf16, char* out);

// One UTF-8 sequence (up to 6 bytes, overlong forms accepted) -> length, 0 when invalid.
int Utf8DecodeChar(const char* text, uint32_t* codePoint);
// Code point -> 1 to 6 bytes (only counted when `out` is null); 0 from 0x80000000 on.
int Utf8EncodeChar(uint32_t codePoint, char* out);
// One or two units -> units consumed, 0 when invalid (lone or reversed surrogates).
int Utf16DecodeChar(const uint16_t* units, uint32_t* codePoint);
// Code point -> 1 or 2 units; 0 above 0xEFFFF.
int Utf16EncodeChar(uint32_t codePoint, uint16_t* out);

// The sequence that starts at `at` (at < text.size()): its code point, and in `length` the
// bytes it spans by its lead byte, which may run past the end of the text.
uint64_t DecodeUtf8Sequence(const std::string& text, size_t at, size_t& length);
// Appends the code point of every character; nothing is validated.
void Utf8ToCodePoints(const std::string& text, std::vector<uint64_t>& codePoints);
// True when no code point is above 128 (an empty text is true).
bool IsAsciiText(const std::string& text);

// --- Hexadecimal ------------------------------------------------------------------------

// red * 65536 + green * 256 + blue as exactly six hex digits.
void RgbToHexString(int red, int green, int blue, std::string& out);
// The text as a decimal integer (like atoi), split into its three low bytes.
void RgbFromDecimalText(const std::string& text, int& red, int& green, int& blue);
// "0x" and exactly 8 hex digits.
std::string UInt32ToHexString(uint32_t value);
// Drops a leading two characters when the text holds "0x", then reads up to 8 hex digits
// (either case), stopping at the first character that is none.
uint32_t HexStringToUInt32(const std::string& text);
char HexDigitChar(int value);

// --- URL texts (UTF-8 bytes) -----------------------------------------------------------

// Keeps letters, digits and "-._~", a space becomes "+", every other byte "%XX".
std::string UrlEncodeComponent(const std::string& text);
// Bytes from 0x80 become "%XX", a space "%20"; the rest is kept.
std::string EscapeNonAsciiAndSpace(const std::string& text);
// "+" becomes a space and "%XX" its byte, except that escapes of URL-safe characters
// (letters, digits and "!$&'()*+,-./:;=?@_") stay as they are.
std::string UrlDecodePartial(const std::string& text);

// --- Base64 (RFC 4648 alphabet, "=" padding) -------------------------------------------

std::string Base64Encode(const unsigned char* bytes, size_t length);
std::string Base64Encode(const std::string& bytes);
// Decodes up to the first "=" or character outside the alphabet.
std::string Base64Decode(const std::string& text);

// --- Numbers, times and sizes ----------------------------------------------------------

// printf-style, any length; a null format or a formatting failure gives "".
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "%.2f" of the value plus the single-precision value nearest 0.0005.
std::string FormatDouble2(double value);
bool IsDoubleEqual(double a, double b);
bool IsNaN(double value);
bool IsNaN(float value);
// "1023B", "1KB", "5.50MB", "1.05GB" (hundredths truncated).
std::string FormatByteSize(int64_t bytes);
long GetCurrentSeconds();
// Local time "%d-%02d-%02d %02d:%02d:%02d".
std::string GetCurrentTimeString();
std::wstring GetCurrentTimeWString();
void SortDoubles(std::vector<double>& values);

// --- Wide-text filters -----------------------------------------------------------------

void TrimSpacesW(std::wstring& text);
bool IsAllDigitsW(const std::wstring& text);
std::wstring KeepDigitsW(const std::wstring& text);
// The digits and the first "." with at most `maxDecimals` digits after it.
std::wstring KeepDecimalW(const std::wstring& text, int maxDecimals);

// --- Ordering --------------------------------------------------------------------------

inline constexpr int kCompareVersionFailed = -3800;
// Dot-separated digit runs compared as unsigned numbers. Returns 0 and sets `result` to
// 1, 0 or -1; -3800 (reported, result untouched) when the part counts differ or are 0.
int CompareVersion(const std::string& version1, const std::string& version2, int16_t& result);
// Orders the pairs by the text key + "*==*" + value, compared as signed bytes.
void SortRequestParams(RequestParams& params);
