#pragma once
// The emulated network-generation printer the window tests print on: its information, the
// nozzle height, a full spool of the material file's PLA, idle; and its network words.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "peers/printer_emulator/printer_emulator.h"
#include "peers/printer_emulator/printer_state.h"
#include "peers/printer_emulator/word_decoder.h"
#include "printjob/printer_link_fixture.h"
#include "road_material.h"

namespace zq::test {

inline void LoadRoadPrinter(peers::PrinterState& s, int32_t serial) {
    LoadInformation(s, serial, 10001, 10000);
    peers::LoadNozzleHeight(s, 140);
    LoadFixtureSpool(s);
    s.systemVariables[0] = 3;
    s.systemVariables[16] = 1;
    s.statusBlock[0] = 3;
    s.statusBlock[1] = 1;
}

// The emulated printer at 127.0.0.2, serial 700, answering discovery on `port` (loopback
// only), loaded as above; not started. Its network words' state is put in `words`.
inline std::unique_ptr<peers::PrinterEmulator> MakeRoadPrinter(uint16_t port, std::u16string name,
                                                               std::string password,
                                                               std::shared_ptr<peers::WordDecoder>& words) {
    peers::LanIdentity id;
    id.address = "127.0.0.2";
    id.discoveryPort = port;
    id.serial = 700;
    id.secondId = 300;
    id.typeCode = 10001;
    id.name = std::move(name);
    id.password = std::move(password);
    auto printer = std::make_unique<peers::PrinterEmulator>(id);
    auto decoder = std::make_shared<peers::ClassicDecoder>();
    words = peers::WordDecoder::InstallOn(*decoder);
    printer->UseClassicDecoder(decoder);
    printer->WithState([](peers::PrinterState& s) { LoadRoadPrinter(s, 700); });
    words->With(peers::LoadNetworkWords);
    return printer;
}

struct RoadPrinter {
    uint16_t port = 0;  // its discovery port, 0 when none was free
    std::unique_ptr<peers::PrinterEmulator> printer;
    std::shared_ptr<peers::WordDecoder> words;
};

// The printer above without a password, listening on its network side; `printer` is null
// when that failed.
inline RoadPrinter StartRoadPrinter() {
    RoadPrinter road;
    road.port = peers::PickDiscoveryPort();
    if (road.port == 0) return road;
    road.printer = MakeRoadPrinter(road.port, u"Road printer", "", road.words);
    if (!road.printer->StartLan()) road.printer.reset();
    return road;
}

}  // namespace zq::test
