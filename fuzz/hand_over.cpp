// Any bytes as the message a second program hands to the running one over the local socket:
// parsed into files and links. Any process of the same user can connect and send anything.

#include <cstdint>
#include <string>

#include "shell/single_instance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const auto items = ParseHandOver(std::string(reinterpret_cast<const char*>(data), size));
    if (items) {
        size_t total = 0;
        for (const std::string& file : items->files) total += file.size();
        for (const std::string& url : items->urls) total += url.size();
        if (total > size) __builtin_trap();
    }
    return 0;
}
