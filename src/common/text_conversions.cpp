#include "common/text_conversions.h"

#include <locale.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <locale>
#include <sstream>

#include "common/encoding.h"
#include "common/file_name_text.h"
#include "common/hex_codecs.h"

namespace {

// One strict UTF-8 character: at most four bytes, no overlong form, no surrogate, nothing
// above U+10FFFF. Its length, 0 when the bytes at `text` are none.
int DecodeStrictChar(const char* text, std::uint32_t& cp) {
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    const int used = Utf8DecodeChar(text, &cp);
    if (used == 0 || used > 4 || cp < kLeast[used] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return used;
}

bool DecodeUtf8(const char* text, std::wstring& out) {
    out.clear();
    while (*text != '\0') {
        std::uint32_t cp = 0;
        const int used = DecodeStrictChar(text, cp);
        if (used == 0) return false;
        out.push_back(static_cast<wchar_t>(cp));
        text += used;
    }
    return true;
}

// The units FileNameToWString gives the bytes 0x80 to 0xFF that are no part of a character.
constexpr wchar_t kStrayByteUnit = 0xDC00;

bool IsStrayByteUnit(char32_t cp) {
    return cp >= 0xDC80 && cp <= 0xDCFF;
}

}  // namespace

std::wstring Utf8ToWString(const char* utf8) {
    if (utf8 == nullptr || *utf8 == '\0') return {};
    std::wstring out;
    if (!DecodeUtf8(utf8, out)) return {};
    return out;
}

std::wstring StringToWString(const std::string& utf8) {
    return Utf8ToWString(utf8.c_str());
}

std::string WCharToString(const wchar_t* wide) {
    std::string out;
    if (wide == nullptr) return out;
    for (const wchar_t* p = wide; *p; ++p) {
        auto cp = static_cast<char32_t>(*p);
        if (IsStrayByteUnit(cp)) {
            out.push_back(static_cast<char>(cp - kStrayByteUnit));
            continue;
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
        char bytes[4];
        out.append(bytes, static_cast<size_t>(Utf8EncodeChar(cp, bytes)));
    }
    return out;
}

std::string WStringToString(const std::wstring& wide) {
    return WCharToString(wide.c_str());
}

std::wstring FileNameToWString(const std::string& bytes) {
    std::wstring out;
    const char* text = bytes.c_str();
    while (*text != '\0') {
        std::uint32_t cp = 0;
        const int used = DecodeStrictChar(text, cp);
        if (used == 0) {
            out.push_back(static_cast<wchar_t>(kStrayByteUnit + static_cast<unsigned char>(*text)));
            ++text;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        text += used;
    }
    return out;
}

std::wstring DisplayText(const std::wstring& text) {
    std::wstring out = text;
    for (wchar_t& c : out)
        if (IsStrayByteUnit(static_cast<char32_t>(c))) c = L'\uFFFD';
    return out;
}

std::string CStringToString(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

namespace {

template <class Char, class T>
std::basic_string<Char> StreamText(const T& value) {
    std::basic_ostringstream<Char> stream;
    stream.imbue(std::locale::classic());
    stream << value;
    return stream.str();
}

}  // namespace

std::string UIntToString(std::uint32_t value) {
    return StreamText<char>(value);
}
std::string IntToString(std::int32_t value) {
    return StreamText<char>(value);
}
std::string LongToString(long value) {
    return StreamText<char>(value);
}
std::string LongLongToString(long long value) {
    return StreamText<char>(value);
}
std::string FloatToString(float value) {
    return StreamText<char>(value);
}
std::string DoubleToString(double value) {
    return StreamText<char>(value);
}
std::string BoolToString(bool value) {
    return value ? "1" : "0";
}
std::string ShortToString(std::int16_t value) {
    return StreamText<char>(value);
}
std::wstring UIntToWString(std::uint32_t value) {
    return StreamText<wchar_t>(value);
}
std::wstring IntToWString(std::int32_t value) {
    return StreamText<wchar_t>(value);
}
std::wstring LongToWString(long value) {
    return StreamText<wchar_t>(value);
}
std::wstring FloatToWString(float value) {
    return StreamText<wchar_t>(value);
}
std::wstring DoubleToWString(double value) {
    return StreamText<wchar_t>(value);
}
std::wstring BoolToWString(bool value) {
    return value ? L"1" : L"0";
}
std::wstring ShortToWString(std::int16_t value) {
    return StreamText<wchar_t>(value);
}

namespace {

// The last path component: trailing "/" ignored; "/" alone is its own component.
std::wstring LastComponent(const std::wstring& path) {
    size_t end = path.size();
    while (end > 1 && path[end - 1] == L'/') --end;
    if (end == 1 && path[0] == L'/') return L"/";
    const size_t slash = path.rfind(L'/', end == 0 ? 0 : end - 1);
    const size_t begin = slash == std::wstring::npos ? 0 : slash + 1;
    return path.substr(begin, end - begin);
}

}  // namespace

int GetParentFolder(const std::wstring& path, std::wstring& folder) {
    const long long n =
        static_cast<long long>(path.size()) - static_cast<long long>(LastComponent(path).size()) - 1;
    folder = n > 0 ? path.substr(0, static_cast<size_t>(n)) : std::wstring();
    return 0;
}

int SplitFileName(const std::wstring& path, std::wstring& baseName, std::wstring& extension) {
    const std::wstring name = LastComponent(path);
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || dot == 0 || name == L"/") {
        baseName = name;
        extension.clear();
    } else {
        baseName = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
    return 0;
}

namespace {

template <class S>
S& ReplaceAll(S& text, const S& search, const S& replacement) {
    if (search.empty()) return text;
    size_t pos = 0;
    while ((pos = text.find(search, pos)) != S::npos) {
        text.replace(pos, search.size(), replacement);
        pos += replacement.size();
    }
    return text;
}

// Case rules that do not depend on the process locale.
locale_t Utf8CType() {
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return made != static_cast<locale_t>(0) ? made
                                                : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }();
    return locale;
}

template <class S>
size_t Split(const S& text, S separators, std::vector<S>& out) {
    if (separators.empty()) separators = {'/', 'n', '/', 'r'};
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && separators.find(text[i]) != S::npos) ++i;
        const size_t begin = i;
        while (i < text.size() && separators.find(text[i]) == S::npos) ++i;
        if (i > begin) out.push_back(text.substr(begin, i - begin));
    }
    return out.size();
}

}  // namespace

std::wstring& WStringReplaceAll(std::wstring& text, const std::wstring& search,
                                const std::wstring& replacement) {
    return ReplaceAll(text, search, replacement);
}

std::string& StringReplaceAll(std::string& text, const std::string& search, const std::string& replacement) {
    return ReplaceAll(text, search, replacement);
}

std::string& StringToUpper(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string& StringToLower(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::wstring& WStringToUpper(std::wstring& text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), Utf8CType()));
    return text;
}

std::wstring& WStringToLower(std::wstring& text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), Utf8CType()));
    return text;
}

size_t SplitStringW(const std::wstring& text, const std::wstring& separators,
                    std::vector<std::wstring>& out) {
    return Split(text, separators, out);
}

size_t SplitString(const std::string& text, const std::string& separators, std::vector<std::string>& out) {
    return Split(text, separators, out);
}

std::string IntToHexString(std::int32_t value) {
    auto bits = static_cast<std::uint32_t>(value);
    std::string text;
    while (bits != 0) {
        text.insert(text.begin(), NibbleToHexChar(bits & 15));
        bits >>= 4;
    }
    return text;
}

std::int32_t HexStringToInt(const std::string& hex) {
    std::uint32_t value = 0;
    for (char c : hex) {
        const int digit = HexDigitValue(c);
        if (digit < 0) return 0;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(value);
}

std::string UrlEncode(const std::string& text) {
    static constexpr char kKept[] = "!$&()*+,-./:;=?@[]_~";
    std::string out;
    for (const char* p = text.c_str(); *p; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            std::strchr(kKept, byte) != nullptr) {
            out.push_back(static_cast<char>(byte));
        } else {
            AppendPercentEscape(out, byte);
        }
    }
    return out;
}

std::string UrlEncodeW(const std::wstring& text) {
    return UrlEncode(WStringToString(text));
}

std::string UrlDecode(const std::string& text) {
    // "%" escapes take two characters from "0".."?" or "A".."F"; the value is read as hex
    // up to the first character that is no hex digit.
    auto escapeChar = [](char c) { return (c >= '0' && c <= '?') || (c >= 'A' && c <= 'F'); };
    const std::string s(text.c_str());
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '%') {
            if (i + 1 == s.size()) {
                out.push_back('%');
            } else if (i + 2 < s.size() && escapeChar(s[i + 1]) && escapeChar(s[i + 2])) {
                unsigned value = 0;
                for (size_t k = 1; k <= 2; ++k) {
                    const int digit = HexDigitValue(s[i + k]);
                    if (digit < 0) break;
                    value = value * 16 + static_cast<unsigned>(digit);
                }
                out.push_back(static_cast<char>(value));
                i += 2;
            }
            // Any other "%" is dropped; what follows is handled normally.
        } else if (c == '+') {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::wstring CrypteUrlToPath(const std::string& url) {
    static const std::string kPrefix = "vornhelm://crypte/";
    std::string rest = url;
    if (rest.size() > 17 && rest.find(kPrefix) != std::string::npos) rest.erase(0, kPrefix.size());
    return StringToWString(UrlDecode(rest));
}

std::int64_t GetRandomNumber(std::int64_t low, std::int64_t range) {
    // Seeded with the processor time at every call: calls within one clock tick agree.
    unsigned seed = static_cast<unsigned>(std::clock());
    const int r = rand_r(&seed);
    const double x = r / 2147483647.0 * 82934829.0;
    return low + static_cast<std::int64_t>(x) % range;
}

int CompareVersionsNumeric(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i]));
        const bool db = std::isdigit(static_cast<unsigned char>(b[j]));
        if (da && db) {
            size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
            const int order = a.compare(si, ei - si, b, sj, ej - sj);
            if (order != 0) return order < 0 ? -1 : 1;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
            ++i;
            ++j;
        }
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}
