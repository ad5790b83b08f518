/*
 * Converts between text encodings and turns numbers, times and sizes into text, with no state kept
 * between calls. The whole-text UTF converters loop over the single-character functions, so one
 * invalid character makes the whole conversion return 0. DecodeUtf8Sequence is a separate, lenient
 * path that takes whatever bytes it meets and feeds Utf8ToCodePoints and IsAsciiText. FormatString
 * is the base of most number, colour and time texts. CompareVersion reports its failure through
 * ReportError, whereas the other functions signal bad input only by their return value or by
 * stopping early.
 */
#include "common/encoding.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>

#include "common/error_code.h"
#include "common/hex_codecs.h"
#include "common/text_conversions.h"

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Leading white space, a sign, then digits up to the first other character; saturates.
long long ReadDecimal(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    // Just one sign is consumed, so "+-5" stops at the second sign and reads as 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Growth stops once the value reaches 2^40, so it stays below 11 trillion and neither the
        // multiplication nor the negation can overflow. Further digits are skipped, and the result
        // is still far outside the int range, so ClampToInt turns it into the int limit.
        if (value < (1LL << 40)) value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

int ClampToInt(long long v) {
    return static_cast<int>(
        std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Gives a version part its number: "12b3" is 12, while "beta" and an empty part are 0 and
// therefore equal to "0".
uint32_t LeadingDigitsValue(const std::string& part) {
    uint32_t value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') break;
        value = value * 10u + static_cast<uint32_t>(c - '0');  // wraps as unsigned 32-bit
    }
    return value;
}

// Signed-byte order; a prefix sorts first.
bool SignedBytesLess(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The cast fixes the order on platforms where plain char is unsigned. Bytes from 0x80 are
        // negative here and sort before ASCII: 0xE4 is -28 and precedes 'a', which is 97.
        const auto ca = static_cast<signed char>(a[i]);
        const auto cb = static_cast<signed char>(b[i]);
        if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
}

}  // namespace

// --- UTF-8 and UTF-16 -------------------------------------------------------------------

int Utf8DecodeChar(const char* text, uint32_t* codePoint) {
    if (text == nullptr) return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const int length = Utf8SequenceLength(s[0]);
    if (length < 0) return 0;
    // The shift strips the length marker from the lead byte: for length 3 the mask is 0xFF >> 4 =
    // 0x0F. The bytes E2 82 AC then give 0x2, 0x82 and finally 0x20AC.
    uint32_t cp = length == 1 ? s[0] : s[0] & (0xFFu >> (length + 1));
    // Each follower is checked before the next is read, so a NUL ends the scan in time.
    for (int k = 1; k < length; ++k) {
        const unsigned cc = s[k];
        if (cc < 0x80 || cc > 0xBF) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if (codePoint != nullptr) *codePoint = cp;
    return length;
}

int Utf8EncodeChar(uint32_t codePoint, char* out) {
    // Indexed by sequence length, so entry 0 is only a filler; a single byte needs no marker bits.
    static constexpr unsigned char kMarker[] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    int length;
    if (codePoint < 0x80) {
        length = 1;
    } else if (codePoint < 0x800) {
        length = 2;
    } else if (codePoint < 0x10000) {
        length = 3;
    } else if (codePoint < 0x200000) {
        length = 4;
    } else if (codePoint < 0x4000000) {
        length = 5;
    } else if (codePoint < 0x80000000u) {
        length = 6;
    } else {
        return 0;
    }
    if (out == nullptr) return length;
    // Filled from the last byte backwards, because each step takes the low six bits. What remains
    // afterwards is the lead byte's payload: 0x20AC writes AC, then 82, and leaves 2, which
    // becomes E2.
    for (int k = length - 1; k > 0; --k) {
        out[k] = static_cast<char>(0x80 | (codePoint & 0x3F));
        codePoint >>= 6;
    }
    out[0] = static_cast<char>(kMarker[length] | codePoint);
    return length;
}

int Utf16DecodeChar(const uint16_t* units, uint32_t* codePoint) {
    if (units == nullptr) return 0;
    const uint32_t first = units[0];
    if (first < 0xD800 || first > 0xDFFF) {
        if (codePoint != nullptr) *codePoint = first;
        return 1;
    }
    if (first >= 0xDC00) return 0;
    // Reading a second unit needs no length: in a 0-ended text a high surrogate at the end is
    // followed by the 0, which the range check rejects.
    const uint32_t second = units[1];
    if (second < 0xDC00 || second > 0xDFFF) return 0;
    // Each surrogate carries ten bits. For D83D DE00 that is 0x10000 + 61 * 1024 + 512 = 0x1F600.
    if (codePoint != nullptr) *codePoint = 0x10000 + (first % 1024) * 1024 + (second % 1024);
    return 2;
}

int Utf16EncodeChar(uint32_t codePoint, uint16_t* out) {
    if (codePoint <= 0xFFFF) {
        if (out != nullptr) out[0] = static_cast<uint16_t>(codePoint);
        return 1;
    }
    if (codePoint > 0xEFFFF) return 0;
    if (out != nullptr) {
        out[0] = static_cast<uint16_t>(0xD800 + (codePoint - 0x10000) / 1024);
        // 0x10000 is a multiple of 1024, so the low ten bits are the same with or without
        // subtracting it; only the high half above needs the subtraction.
        out[1] = static_cast<uint16_t>(0xDC00 + codePoint % 1024);
    }
    return 2;
}

// Meant to be callable twice: once with a null `out` to learn the size, then with a buffer. A
// return of 0 is also the answer for an empty text, where `out` does get its terminator; after
// invalid input `out` holds the units converted so far and no terminator.
unsigned Utf8ToUtf16(const char* utf8, uint16_t* out) {
    if (utf8 == nullptr) return 0;
    unsigned count = 0;
    const char* p = utf8;
    while (*p != '\0') {
        uint32_t cp = 0;
        const int used = Utf8DecodeChar(p, &cp);
        if (used == 0) return 0;
        uint16_t units[2];
        const int n = Utf16EncodeChar(cp, units);
        if (n == 0) return 0;
        if (out != nullptr) {
            for (int k = 0; k < n; ++k) out[count + k] = units[k];
        }
        count += static_cast<unsigned>(n);
        p += used;
    }
    if (out != nullptr) out[count] = 0;
    return count;
}

unsigned Utf16ToUtf8(const uint16_t* utf16, char* out) {
    if (utf16 == nullptr) return 0;
    unsigned count = 0;
    const uint16_t* p = utf16;
    while (*p != 0) {
        uint32_t cp = 0;
        const int used = Utf16DecodeChar(p, &cp);
        if (used == 0) return 0;
        // With a null `out` the encoder only reports the length, so the measuring pass and the
        // writing pass share this loop and agree on the count.
        const int n = Utf8EncodeChar(cp, out == nullptr ? nullptr : out + count);
        if (n == 0) return 0;
        count += static_cast<unsigned>(n);
        p += used;
    }
    if (out != nullptr) out[count] = '\0';
    return count;
}

uint64_t DecodeUtf8Sequence(const std::string& text, size_t at, size_t& length) {
    static constexpr unsigned char kMask[] = {0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x00};
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
        length = 1;
        return c;
    }
    int ones = 0;
    while (ones < 8 && (c & (0x80 >> ones)) != 0) ++ones;
    // At least one leading bit is set here, so the length is 1 to 6 and the mask index stays in
    // the table. A stray follower byte has one leading bit and counts as a sequence of its own;
    // 0xFE and 0xFF are capped at 6.
    length = static_cast<size_t>(std::min(ones, 6));
    uint64_t cp = c & kMask[length - 1];
    // A sequence cut short by the end of the text takes what is there.
    for (size_t k = 1; k < length && at + k < text.size(); ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    }
    return cp;
}

void Utf8ToCodePoints(const std::string& text, std::vector<uint64_t>& codePoints) {
    size_t i = 0;
    while (i < text.size()) {
        size_t length = 1;
        codePoints.push_back(DecodeUtf8Sequence(text, i, length));
        // The length is never 0, so the loop always advances. It may carry `i` past the end, which
        // the loop condition accepts.
        i += length;
    }
}

bool IsAsciiText(const std::string& text) {
    std::vector<uint64_t> codePoints;
    Utf8ToCodePoints(text, codePoints);
    return std::all_of(codePoints.begin(), codePoints.end(), [](uint64_t cp) { return cp <= 128; });
}

// --- Hexadecimal ------------------------------------------------------------------------

void RgbToHexString(int red, int green, int blue, std::string& out) {
    const long value = static_cast<long>(red) * 65536 + green * 256 + blue;
    // The mask keeps the text at six digits even for a negative sum. Components are not clamped,
    // so one above 255 carries into its neighbour: 0, 0, 256 gives "000100".
    out = FormatString("%06lX", static_cast<unsigned long>(value) & 0xFFFFFFul);
}

void RgbFromDecimalText(const std::string& text, int& red, int& green, int& blue) {
    const int value = ClampToInt(ReadDecimal(text));
    // Undoes the packing by division: 16744448 gives 255, 128, 0. The remainder here drops
    // anything above the low 24 bits.
    red = (value / 65536) % 256;
    green = (value / 256) % 256;
    blue = value % 256;
}

std::string UInt32ToHexString(uint32_t value) {
    return FormatString("0x%08X", value);
}

uint32_t HexStringToUInt32(const std::string& text) {
    const size_t start = text.find("0x") != std::string::npos ? 2 : 0;
    uint32_t value = 0;
    // Eight digits fill the 32 bits exactly, so the limit keeps the multiplication below from
    // losing high digits.
    for (size_t i = start; i < text.size() && i < start + 8; ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit < 0) break;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

// Only the low four bits count, so 17 is treated as 1 and -1 as 15.
char HexDigitChar(int value) {
    return NibbleToHexChar(static_cast<unsigned>(value) & 15);
}

// --- URL texts --------------------------------------------------------------------------

std::string UrlEncodeComponent(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        // A literal "+" is not in this set and is escaped, which keeps it distinct from the "+"
        // written for a space. Plain range tests are used because isalnum would depend on the
        // locale.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            AppendPercentEscape(out, c);
        }
    }
    return out;
}

// "%" is kept as it is, so a text that already holds escapes is not escaped twice.
std::string EscapeNonAsciiAndSpace(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c >= 0x80) {
            AppendPercentEscape(out, c);
        } else if (c == ' ') {
            out += "%20";
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string UrlDecodePartial(const std::string& text) {
    auto keepsEscape = [](unsigned char c) {
        // "%2B" stays escaped because a bare "+" would read as a space, and "%26" because a bare
        // "&" would look like a separator. "%" itself is not listed, so "%25" is decoded.
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               std::string_view("!$&'()*+,-./:;=?@_").find(static_cast<char>(c)) != std::string_view::npos;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
            continue;
        }
        if (c == '%' && i + 2 < text.size()) {
            const int hi = HexDigitValue(text[i + 1]);
            const int lo = HexDigitValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                const auto byte = static_cast<unsigned char>(hi * 16 + lo);
                if (keepsEscape(byte)) {
                    out.append(text, i, 3);
                } else {
                    out.push_back(static_cast<char>(byte));
                }
                // Skips the two digits; the loop's own increment skips the "%". An incomplete or
                // malformed escape such as "%4" at the end or "%G1" never gets here and is copied
                // literally.
                i += 2;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

// --- Base64 -----------------------------------------------------------------------------

std::string Base64Encode(const unsigned char* bytes, size_t length) {
    std::string out;
    if (bytes == nullptr) return out;
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        // Three bytes become one 24-bit number, read out as four 6-bit indexes from the top.
        const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.push_back(kBase64Alphabet[(v >> 6) & 63]);
        out.push_back(kBase64Alphabet[v & 63]);
    }
    if (length - i == 1) {
        // The missing bytes count as zero bits. The single byte 0x4D gives the indexes 19 and 16,
        // hence "TQ==".
        const uint32_t v = bytes[i] << 16;
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out += "==";
    } else if (length - i == 2) {
        const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out.push_back(kBase64Alphabet[(v >> 18) & 63]);
        out.push_back(kBase64Alphabet[(v >> 12) & 63]);
        out.push_back(kBase64Alphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

std::string Base64Encode(const std::string& bytes) {
    return Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string Base64Decode(const std::string& text) {
    std::string out;
    uint32_t group = 0;
    int filled = 0;
    for (char c : text) {
        // The search length of 64 leaves the alphabet's own terminating NUL out.
        const char* at = c == '\0' ? nullptr : std::char_traits<char>::find(kBase64Alphabet, 64, c);
        if (at == nullptr) break;  // "=" and every character outside the alphabet
        group = (group << 6) | static_cast<uint32_t>(at - kBase64Alphabet);
        if (++filled == 4) {
            out.push_back(static_cast<char>((group >> 16) & 0xFF));
            out.push_back(static_cast<char>((group >> 8) & 0xFF));
            out.push_back(static_cast<char>(group & 0xFF));
            group = 0;
            filled = 0;
        }
    }
    // Two characters hold 12 bits, of which the low 4 are filler; three hold 18 with 2 filler
    // bits. "TQ" is 19 * 64 + 16 = 1232, and 1232 >> 4 is 0x4D again. A single leftover character
    // holds less than a byte and yields nothing.
    if (filled == 2) {
        out.push_back(static_cast<char>((group >> 4) & 0xFF));
    } else if (filled == 3) {
        out.push_back(static_cast<char>((group >> 10) & 0xFF));
        out.push_back(static_cast<char>((group >> 2) & 0xFF));
    }
    return out;
}

// --- Numbers, times and sizes ----------------------------------------------------------

std::string FormatString(const char* format, ...) {
    if (format == nullptr) return {};
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring consumes an argument list, and the writing pass needs a fresh one, so the first
    // pass runs on a copy.
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (needed > 0) {
        // The extra character is room for the NUL that vsnprintf writes; it is cut off again after
        // success.
        out.resize(static_cast<size_t>(needed) + 1);
        if (std::vsnprintf(out.data(), out.size(), format, args) < 0) {
            out.clear();
        } else {
            out.resize(static_cast<size_t>(needed));
        }
    }
    va_end(args);
    return out;
}

// The addition shifts the rounding point: 0.1246 becomes about 0.1251 and prints "0.13", where
// "%.2f" alone would print "0.12".
std::string FormatDouble2(double value) {
    return FormatString("%.2f", value + static_cast<double>(0.0005f));
}

// The tolerance is absolute, not relative to the size of the values: 0.1 + 0.2 matches 0.3. A NaN
// on either side gives false.
bool IsDoubleEqual(double a, double b) {
    return std::fabs(a - b) < 1e-7;
}

bool IsNaN(double value) {
    return std::isnan(value);
}

bool IsNaN(float value) {
    return std::isnan(value);
}

std::string FormatByteSize(int64_t bytes) {
    constexpr int64_t kKB = 1024, kMB = 1048576, kGB = 1073741824;
    // Negative counts also end here and print as plain bytes.
    if (bytes < kKB) return std::to_string(bytes) + "B";
    if (bytes < kMB) return std::to_string(bytes / kKB) + "KB";
    const int64_t unit = bytes < kGB ? kMB : kGB;
    const int64_t whole = bytes / unit;
    // The fraction is taken in single precision, which is what makes 1.05 GB rounded down
    // still read "1.05GB"; the hundredths are then truncated and never reach 100.
    const float fraction = static_cast<float>(bytes % unit) / static_cast<float>(unit);
    // The cap matters when single precision rounds the fraction up to 1. For 2147483647 bytes the
    // remainder 1073741823 becomes 1.0, hence 100, and is held at 99: "1.99GB".
    const int64_t hundredths = std::min<int64_t>(static_cast<int64_t>(fraction * 100.0f), 99);
    return FormatString("%lld.%02lld", static_cast<long long>(whole), static_cast<long long>(hundredths)) +
           (unit == kMB ? "MB" : "GB");
}

long GetCurrentSeconds() {
    return static_cast<long>(std::time(nullptr));
}

std::string GetCurrentTimeString() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The _r form fills the caller's own structure instead of a shared static one, so concurrent
    // calls do not overwrite each other.
    localtime_r(&now, &local);
    return FormatString("%d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                        local.tm_hour, local.tm_min, local.tm_sec);
}

std::wstring GetCurrentTimeWString() {
    return StringToWString(GetCurrentTimeString());
}

// The values must hold no NaN: it breaks the ordering that std::sort requires.
void SortDoubles(std::vector<double>& values) {
    std::sort(values.begin(), values.end());
}

// --- Wide-text filters -----------------------------------------------------------------

void TrimSpacesW(std::wstring& text) {
    const size_t first = text.find_first_not_of(L' ');
    // An empty or all-space text has no first character to keep, and the length computed below
    // would be meaningless. Only the plain space is trimmed; tabs and line ends stay.
    if (first == std::wstring::npos) {
        text.clear();
        return;
    }
    const size_t last = text.find_last_not_of(L' ');
    text = text.substr(first, last - first + 1);
}

// An empty text gives true, so callers that need a number must test for emptiness themselves.
bool IsAllDigitsW(const std::wstring& text) {
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

std::wstring KeepDigitsW(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        if (c >= L'0' && c <= L'9') out.push_back(c);
    }
    return out;
}

// Later points are dropped but the digits after them still count as decimals: "1.2.345" with a
// limit of 2 gives "1.23". With a limit of 0 the point itself is still kept, so "12.5" gives
// "12.".
std::wstring KeepDecimalW(const std::wstring& text, int maxDecimals) {
    std::wstring out;
    bool seenPoint = false;
    int decimals = 0;
    for (wchar_t c : text) {
        if (c >= L'0' && c <= L'9') {
            if (!seenPoint) {
                out.push_back(c);
            } else if (decimals < maxDecimals) {
                out.push_back(c);
                ++decimals;
            }
        } else if (c == L'.' && !seenPoint) {
            seenPoint = true;
            out.push_back(c);
        }
    }
    return out;
}

// --- Ordering --------------------------------------------------------------------------

int CompareVersion(const std::string& version1, const std::string& version2, int16_t& result) {
    std::vector<std::string> parts1, parts2;
    SplitString(version1, ".", parts1);
    SplitString(version2, ".", parts2);
    if (parts1.size() != parts2.size() || parts1.empty()) {
        return ReportError(kCompareVersionFailed,
                           L"ver1:" + StringToWString(version1) + L"; ver2:" + StringToWString(version2),
                           L"CompareVersion");
    }
    result = 0;
    for (size_t i = 0; i < parts1.size(); ++i) {
        // Comparing numbers rather than text puts "1.10" after "1.9". The first differing part
        // decides.
        const uint32_t a = LeadingDigitsValue(parts1[i]);
        const uint32_t b = LeadingDigitsValue(parts2[i]);
        if (a != b) {
            result = a > b ? 1 : -1;
            break;
        }
    }
    return 0;
}

void SortRequestParams(RequestParams& params) {
    // Ordered by the joined text, as the signature expects; the pairs themselves are kept
    // whole, so a key holding "*" or "=" is not cut apart.
    std::vector<std::pair<std::string, size_t>> joined;
    joined.reserve(params.size());
    for (size_t i = 0; i < params.size(); ++i)
        joined.emplace_back(params[i].first + "*==*" + params[i].second, i);
    // Pairs with identical joined text keep their original order.
    std::stable_sort(joined.begin(), joined.end(),
                     [](const auto& a, const auto& b) { return SignedBytesLess(a.first, b.first); });
    RequestParams sorted;
    sorted.reserve(params.size());
    // Each index occurs once, so every pair is moved out exactly once. The sort keys are copies
    // made beforehand and are not affected.
    for (const auto& entry : joined) sorted.push_back(std::move(params[entry.second]));
    params = std::move(sorted);
}
