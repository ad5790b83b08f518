// Feeds arbitrary text to the command-language compiler, line by line as a G-code file is
// read, and compiles it: G-code files are user input, so nothing may crash, overrun a
// buffer or hang.

#include <cstdint>
#include <string>
#include <vector>

#include "toolpath/motion_program.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CMotionProgam mp;
    mp.SetCornerParams();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // A line as the file reader hands it over: NUL-terminated, at most 127 characters.
        const std::string line = text.substr(start, std::min<std::size_t>(end - start + 1, kMaxLineLength));
        GCodeLine parsed;
        if (mp.ParseLine(line.c_str(), parsed) > 0) mp.lines.push_back(parsed);
        start = end + 1;
    }
    const float origin[kAxisCount] = {};
    mp.Compile(origin);
    return 0;
}
