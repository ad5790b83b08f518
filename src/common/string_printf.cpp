#include "common/string_printf.h"

#include <cstdarg>
#include <cstdio>

#include "common/text_conversions.h"

namespace {

std::string VFormat(const char* format, std::va_list args) {
    std::va_list copy;
    va_copy(copy, args);
    char small[128];
    const int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < sizeof small)
        return std::string(small, static_cast<std::size_t>(length));
    std::string out(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace

std::string StringPrintf(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string out = VFormat(format, args);
    va_end(args);
    return out;
}

std::wstring WStringPrintf(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string out = VFormat(format, args);
    va_end(args);
    return StringToWString(out);
}
