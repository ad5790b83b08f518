#include "handlers/scene_request_values.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether a decimal number (no "inf", "nan" or hexadecimal form) begins at `at`.
bool DecimalBeginsAt(const std::string& text, size_t at) {
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (at < text.size() && text[at] == '.') ++at;
    if (at >= text.size() || !IsDigit(text[at])) return false;
    return !(text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0);
}

// The number beginning at `at` (blanks first); `end` gets the position after it.
std::optional<double> DecimalAt(const std::string& text, size_t at, size_t& end) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (!DecimalBeginsAt(text, at)) return std::nullopt;
    char* stop = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str() + at, &stop);
    if (errno == ERANGE || !std::isfinite(value)) return std::nullopt;
    end = static_cast<size_t>(stop - text.c_str());
    return value;
}

std::optional<long long> IntegerAt(const std::string& text, size_t at, size_t& end) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    size_t digit = at;
    if (digit < text.size() && (text[digit] == '+' || text[digit] == '-')) ++digit;
    if (digit >= text.size() || !IsDigit(text[digit])) return std::nullopt;
    char* stop = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str() + at, &stop, 10);
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN) return std::nullopt;
    end = static_cast<size_t>(stop - text.c_str());
    return value;
}

}  // namespace

std::optional<std::uint32_t> ParseColourText(const std::string& text) {
    long long rgb[3] = {0, 0, 0};
    size_t at = 0;
    for (long long& value : rgb) {
        size_t end = 0;
        const std::optional<long long> read = IntegerAt(text, at, end);
        if (!read || *read < 0 || *read > 255) return std::nullopt;
        value = *read;
        // The separator is skipped whatever it is.
        at = end + 1;
    }
    return 0xFF000000u + static_cast<std::uint32_t>(rgb[2]) * 65536u +
           static_cast<std::uint32_t>(rgb[1]) * 256u + static_cast<std::uint32_t>(rgb[0]);
}

std::optional<AbsoluteSize> ParseAbsoluteSize(const std::string& text) {
    AbsoluteSize size;
    double* sizes[3] = {&size.x, &size.y, &size.z};
    size_t at = 0;
    for (double* value : sizes) {
        size_t end = 0;
        const std::optional<double> read = DecimalAt(text, at, end);
        if (!read) return std::nullopt;
        *value = *read;
        at = end + 1;
    }
    size_t end = 0;
    const std::optional<long long> mode = IntegerAt(text, at, end);
    if (!mode) return std::nullopt;
    size.mode = static_cast<int>(*mode);
    return size;
}
