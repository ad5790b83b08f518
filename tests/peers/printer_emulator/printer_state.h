#pragma once
// The emulated printer's own state, shared by all of its adapters (LAN, USB) and the command
// decoders. Tests set it before a run and read it afterwards.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "peers/printer_emulator/machine_state.h"

namespace zq::peers {

struct EmulatedJob {
    int32_t id = 0;
    std::string name;
    int32_t state = 0;
};

using RecordBytes = std::array<uint8_t, 20>;

struct SdSave {
    int slot = 0;
    int count = 0;
    uint32_t block = 0;
    std::vector<RecordBytes> records;
};

struct PrinterState {
    std::map<int, int32_t> systemVariables;
    std::map<int, int32_t> networkVariables;
    std::map<int, std::vector<uint8_t>> dataBlocks;
    std::array<uint8_t, 1508> informationBlock{};
    int32_t firmwareNumber = 0;
    std::vector<EmulatedJob> jobs;
    std::map<std::string, std::vector<uint8_t>> taskStorage;

    // Classic commands.
    bool olderInformationForm = false;  // the information in 3n + 5 replies
    std::array<int32_t, 4> axisRaw{};
    std::map<int, int> outPorts;
    std::map<int, int> inPorts;  // level of 'I' ports
    std::array<uint8_t, 63> statusBlock{};
    std::array<int32_t, 10> cartridge{};
    std::vector<uint8_t> lastCartridgeFrame;
    uint8_t cartridgeResult = 1;
    int32_t totalPrintTime = 0;
    int32_t stopLayer = 0;
    int32_t stopJobWord = 0;
    uint8_t resumeResult = 1;
    uint32_t systemFuncs = 0;
    uint32_t systemFuncs2 = 0;
    std::vector<std::string> motion;  // "j 1 speed distance", "s 2", "S", "X", "P", "C", "l 9 0"
    std::vector<RecordBytes> programBuffer;
    // Every record that came in a '/' packet, in order; never cleared by the printer.
    std::vector<RecordBytes> streamedRecords;
    // 'F': free slots of the program buffer, the queued answers first.
    std::vector<int32_t> freeSlotAnswers;
    int32_t freeSlots = 1000;
    std::vector<int> loadedPrograms;  // 'L' n + '0', in order
    int loseSdSaves = 0;              // this many 'c' saves are lost (not stored, not counted)
    std::vector<SdSave> sdSaves;
    int loadedProgram = -1;
    std::map<int, std::vector<RecordBytes>> storedPrograms;  // read back with 'L' n + 0x50

    // ROM store (firmware update).
    std::vector<uint8_t> updateBuffer;
    std::map<int, std::vector<std::vector<uint8_t>>> romBlocks;  // saved update blocks by number
    std::vector<std::vector<RecordBytes>> romPrograms;           // stored in 'W' order
    int parameterErases = 0;
    int programErases = 0;

    // Wi-Fi module.
    std::vector<std::vector<uint8_t>> accessPoints;  // 42-byte entries
    uint8_t accessModeByte = 0;
    std::array<uint8_t, 24> accessFields{};
    std::vector<uint8_t> lastAddressBlock;
    std::vector<uint8_t> lastConnectFrame;
    std::array<uint8_t, 58> wifiStatus{};

    // Motion, heating and time (off unless a test switches it on).
    MachineState machine;
};

}  // namespace zq::peers
