#pragma once
// The emulated network-generation printer of the window tests that link one: at 127.0.0.2,
// serial 700, a classic decoder with the "E" words, a 140 mm nozzle height and a full spool
// of the fixture material's PLA; idle and ready.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "peers/printer_emulator/printer_emulator.h"
#include "peers/printer_emulator/word_decoder.h"
#include "printjob/printer_link_fixture.h"

namespace zq::test {

struct RoadPrinter {
    uint16_t port = 0;  // its discovery port, 0 when none was free
    std::unique_ptr<peers::PrinterEmulator> printer;
    std::shared_ptr<peers::WordDecoder> words;
};

// Made and listening on its network side; `printer` is null when that failed.
inline RoadPrinter StartRoadPrinter() {
    RoadPrinter road;
    road.port = peers::PickDiscoveryPort();
    if (road.port == 0) return road;
    peers::LanIdentity id;
    id.address = "127.0.0.2";
    id.discoveryPort = road.port;
    id.serial = 700;
    id.secondId = 300;
    id.typeCode = 10001;
    id.name = u"Road printer";
    road.printer = std::make_unique<peers::PrinterEmulator>(id);
    auto decoder = std::make_shared<peers::ClassicDecoder>();
    road.words = peers::WordDecoder::InstallOn(*decoder);
    road.printer->UseClassicDecoder(decoder);
    road.printer->WithState([](peers::PrinterState& s) {
        LoadInformation(s, 700, 10001, 10000);
        // Nozzle height 140 mm over the plate (data block 10: tag 123456, height).
        std::vector<uint8_t> block(24, 0);
        const double fields[2] = {123456.0, 140.0};
        std::memcpy(block.data(), fields, sizeof fields);
        s.dataBlocks[10] = block;
        // A full 1 kg spool (block 12) of material 1, the PLA of the material file (block 15).
        std::vector<uint8_t> spool(32, 0);
        const double amounts[4] = {123460.0, 1.0, 0.0, 1.0};
        std::memcpy(spool.data(), amounts, sizeof amounts);
        s.dataBlocks[12] = spool;
        std::vector<uint8_t> second(28, 0);
        const float tag = 123457.0f;
        const int32_t material = 1;
        std::memcpy(second.data(), &tag, 4);
        std::memcpy(second.data() + 16, &material, 4);
        s.dataBlocks[15] = second;
        s.systemVariables[0] = 3;
        s.systemVariables[16] = 1;
        s.statusBlock[0] = 3;
        s.statusBlock[1] = 1;
    });
    road.words->With([](peers::WordState& s) {
        s.variables[256] = 66821;
        for (int32_t v : {312, 313, 314, 316}) s.variables[v] = 0;
    });
    if (!road.printer->StartLan()) road.printer.reset();
    return road;
}

}  // namespace zq::test
