/*
 * Turns the text of page parameters into ints, doubles and flags. The lenient readers fall back to
 * 0, while the strict ones return no value, so a caller can tell "0" from junk. All but the
 * lenient int reader and the flag test skip blanks and check the first characters before the C
 * library parses.
 */
#include "handlers/page_params.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

size_t SkipBlanks(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r' ||
                                text[at] == '\f' || text[at] == '\v'))
        ++at;
    return at;
}

bool StartsWithNumber(const std::string& text, size_t at) {
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

// Only decimal numbers: no "inf", "nan" or hexadecimal forms.
bool StartsWithDecimal(const std::string& text, size_t at) {
    size_t digitAt = at;
    if (digitAt < text.size() && (text[digitAt] == '+' || text[digitAt] == '-')) ++digitAt;
    // ".5" and "-.5" pass, but a lone "." does not, since a digit must follow.
    if (digitAt < text.size() && text[digitAt] == '.') ++digitAt;
    if (!(digitAt < text.size() && text[digitAt] >= '0' && text[digitAt] <= '9')) return false;
    // Tested after the sign, so "-0x1F" stops here; strtod would read it as -31.
    return text.compare(digitAt, 2, "0x") != 0 && text.compare(digitAt, 2, "0X") != 0;
}

}  // namespace

int PageInt(const std::string& text) {
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    // strtoll stops at the long long limits by itself, so even a 25-digit text ends up clamped
    // here.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

double PageDouble(const std::string& text) {
    const size_t at = SkipBlanks(text);
    if (!StartsWithDecimal(text, at)) return 0.0;
    return std::strtod(text.c_str() + at, nullptr);
}

std::optional<double> PageDoubleStrict(const std::string& text) {
    const size_t at = SkipBlanks(text);
    if (!StartsWithDecimal(text, at)) return std::nullopt;
    const double value = std::strtod(text.c_str() + at, nullptr);
    // "1e999" begins like a number but overflows to infinity in strtod.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

bool PageFlag(const std::string& text) {
    return text == "1";
}

std::optional<int> PageIntStrict(const std::string& text) {
    const size_t at = SkipBlanks(text);
    if (!StartsWithNumber(text, at)) return std::nullopt;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    const long long value = std::strtoll(text.c_str() + at, nullptr, 10);
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN) return std::nullopt;
    return static_cast<int>(value);
}
