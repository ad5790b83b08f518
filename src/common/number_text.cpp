/*
 * Checks typed number texts without converting them. The scan moves one index through the text;
 * each skip helper returns the position behind what it matched, or the start when nothing matched,
 * and the text passes if the index reaches its end.
 */
#include "common/number_text.h"

namespace {

bool IsScannerSpace(wchar_t c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool IsAsciiDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

size_t SkipSpace(const std::wstring& text, size_t at) {
    while (at < text.size() && IsScannerSpace(text[at])) ++at;
    return at;
}

size_t SkipDigits(const std::wstring& text, size_t at) {
    while (at < text.size() && IsAsciiDigit(text[at])) ++at;
    return at;
}

}  // namespace

bool ScansAsWholeNumber(const std::wstring& text, bool decimal) {
    size_t at = SkipSpace(text, 0);
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) ++at;
    const size_t digitsAt = at;
    at = SkipDigits(text, at);
    bool digits = at > digitsAt;
    if (decimal) {
        if (at < text.size() && text[at] == L'.') {
            const size_t fractionAt = ++at;
            at = SkipDigits(text, at);
            // Digits on either side of the point are enough: ".5" and "5." pass, "." does not.
            digits = digits || at > fractionAt;
        }
        if (digits && at < text.size() && (text[at] == L'e' || text[at] == L'E')) {
            size_t exponent = at + 1;
            if (exponent < text.size() && (text[exponent] == L'+' || text[exponent] == L'-')) ++exponent;
            const size_t exponentDigits = SkipDigits(text, exponent);
            // The exponent counts only with digits of its own; in "1e" the index stays on the "e"
            // and the final test fails.
            if (exponentDigits > exponent) at = exponentDigits;
        }
    }
    return digits && SkipSpace(text, at) == text.size();
}

bool IsDigitText(const std::wstring& text) {
    for (wchar_t c : text) {
        if (!IsAsciiDigit(c)) return false;
    }
    return true;
}

bool IsDigitAndPointText(const std::wstring& text) {
    // Looks at single characters only, so "1.2.3" passes here.
    return text.find_first_not_of(L"0123456789.") == std::wstring::npos;
}
