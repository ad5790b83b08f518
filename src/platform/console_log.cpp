#include "platform/console_log.h"

#include <cstdio>

namespace platform {

void ConsoleLog(std::string_view message) {
    // The message is data, never a format.
    std::fwrite(message.data(), 1, message.size(), stderr);
    if (message.empty() || message.back() != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace platform
