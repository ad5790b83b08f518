#pragma once
// The emulated printer's own state, shared by all of its adapters (LAN now; USB and the command
// decoders later). Tests set it before a run and read it afterwards.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zq::peers {

struct EmulatedJob {
    int32_t id = 0;
    std::string name;
    int32_t state = 0;
};

struct PrinterState {
    std::map<int, int32_t> systemVariables;
    std::map<int, int32_t> networkVariables;
    std::map<int, std::vector<uint8_t>> dataBlocks;
    std::array<uint8_t, 1508> informationBlock{};
    int32_t firmwareNumber = 0;
    std::vector<EmulatedJob> jobs;
    std::map<std::string, std::vector<uint8_t>> taskStorage;
};

}  // namespace zq::peers
