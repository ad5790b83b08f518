#include "peers/printer_emulator/emulated_printers.h"

#include <algorithm>
#include <cstring>

namespace zq::peers {

std::vector<uint8_t> InformationBlockOf(int32_t serial, int32_t type, int32_t hardware) {
    std::vector<uint8_t> b(1508, 0);
    auto put32 = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto putFloat = [&put32](size_t at, float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        put32(at, bits);
    };
    putFloat(0, 2.0f);
    put32(4, static_cast<uint32_t>(type));
    put32(8, 1);
    put32(12, static_cast<uint32_t>(hardware));
    put32(20, static_cast<uint32_t>(serial));
    put32(24, 201);
    const float geometry[9] = {-100, 100, -90, 90, 150, 80, 80, 400, 95};
    for (int i = 0; i < 9; ++i) putFloat(92 + 4 * i, geometry[i]);
    return b;
}

void LoadInformation(PrinterState& s, int32_t serial, int32_t type, int32_t hardware) {
    s.firmwareNumber = 300;
    const std::vector<uint8_t> info = InformationBlockOf(serial, type, hardware);
    std::copy(info.begin(), info.end(), s.informationBlock.begin());
    s.systemVariables[16] = 1;
    s.statusBlock[1] = 1;
}

void LoadNozzleHeight(PrinterState& s, double height) {
    std::vector<uint8_t> block(24, 0);
    const double fields[2] = {123456.0, height};
    std::memcpy(block.data(), fields, sizeof fields);
    s.dataBlocks[10] = block;
}

void LoadFullSpool(PrinterState& s, int32_t material) {
    std::vector<uint8_t> spool(32, 0);
    const double amounts[4] = {123460.0, 1.0, 0.0, 1.0};
    std::memcpy(spool.data(), amounts, sizeof amounts);
    s.dataBlocks[12] = spool;
    std::vector<uint8_t> loaded(28, 0);
    const float tag = 123457.0f;
    std::memcpy(loaded.data(), &tag, 4);
    std::memcpy(loaded.data() + 16, &material, 4);
    s.dataBlocks[15] = loaded;
}

void LoadNetworkWords(WordState& s) {
    s.variables[256] = 66821;
    for (int32_t v : {312, 313, 314, 316}) s.variables[v] = 0;
}

}  // namespace zq::peers
