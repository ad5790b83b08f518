#pragma once
// A firmware file written from the file layout, block by block: the text part, the motor
// block, the optional port-count marker, the port records, the heater block, the information
// block and the 32 programs. Shared by the link tests and the window tests.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zq::test {

namespace rom_file {
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
}  // namespace rom_file

struct RomLayout {
    float version = 6.06f;
    bool marker = true;
    uint32_t outPorts = 22;
    uint32_t inPorts = 10;
    int32_t type = 10005;
    int32_t sets = 2;
    std::vector<int> programLengths = {4, 2};
    std::string text = "System var file:v.txt\r\nProgram file:p.txt\r\n\n\rDATASTART\n";
    size_t cutBinaryTo = 0;  // > 0: a damaged, short file
};

inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

// A firmware file written from the file layout, block by block.
inline std::vector<uint8_t> RomFile(const RomLayout& rom) {
    std::vector<uint8_t> binary = Pattern(432, 1);
    size_t outs = rom.outPorts, ins = rom.inPorts;
    if (rom.marker) {
        rom_file::Put32(binary, 0x12345678);
        rom_file::Put32(binary, (rom.outPorts << 8) | rom.inPorts);
    } else {
        outs = rom.version > 6.051 ? 14 : 12;
        ins = rom.version > 6.051 ? 10 : 12;
    }
    const std::vector<uint8_t> ports = Pattern(8 * (outs + ins), 50);
    binary.insert(binary.end(), ports.begin(), ports.end());
    const std::vector<uint8_t> heater = Pattern(288, 90);
    binary.insert(binary.end(), heater.begin(), heater.end());
    std::vector<uint8_t> info = Pattern(1508, 130);
    std::vector<uint8_t> field;
    rom_file::Put32(field, static_cast<uint32_t>(rom.type));
    std::copy(field.begin(), field.end(), info.begin() + 4);
    field.clear();
    uint32_t bits = 0;
    std::memcpy(&bits, &rom.version, 4);
    rom_file::Put32(field, bits);
    std::copy(field.begin(), field.end(), info.begin() + 16);
    field.clear();
    rom_file::Put32(field, static_cast<uint32_t>(rom.sets));
    std::copy(field.begin(), field.end(), info.begin() + 144);
    binary.insert(binary.end(), info.begin(), info.end());
    std::vector<uint8_t> programs(40960, 0);
    for (int p = 0; p < 32; ++p) {
        const int length = p < static_cast<int>(rom.programLengths.size()) ? rom.programLengths[p] : 0;
        for (int s = 0; s < 64; ++s) {
            std::vector<uint8_t> record;
            rom_file::Put32(record, s < length ? static_cast<uint32_t>(100 * p + s + 1) : 0xFFFFFFFFu);
            for (int w = 0; w < 4; ++w) rom_file::Put32(record, static_cast<uint32_t>(p * 1000 + s * 10 + w));
            std::copy(record.begin(), record.end(), programs.begin() + 1280 * p + 20 * s);
        }
    }
    binary.insert(binary.end(), programs.begin(), programs.end());
    if (rom.cutBinaryTo > 0) binary.resize(rom.cutBinaryTo);
    std::vector<uint8_t> file(rom.text.begin(), rom.text.end());
    file.insert(file.end(), binary.begin(), binary.end());
    return file;
}

}  // namespace zq::test
