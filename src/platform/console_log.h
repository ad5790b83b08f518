#pragma once
// The system console log: one message to standard error, ended by a line feed unless the
// message already ends with one.

#include <string_view>

namespace platform {

void ConsoleLog(std::string_view message);

}  // namespace platform
