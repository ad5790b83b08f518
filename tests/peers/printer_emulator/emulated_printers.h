#pragma once
// Emulated printers as the tests and the emulator program load them: the information block of
// a one-nozzle printer, its nozzle height, a full spool, and the network words of a newer
// network module.

#include <cstdint>
#include <vector>

#include "peers/printer_emulator/printer_state.h"
#include "peers/printer_emulator/word_decoder.h"

namespace zq::peers {

// The 1508-byte information block of a one-nozzle printer: a 200 x 180 x 150 mm plate.
std::vector<uint8_t> InformationBlockOf(int32_t serial, int32_t type, int32_t hardware);
// That block, firmware 300, homed (status 1).
void LoadInformation(PrinterState& s, int32_t serial, int32_t type, int32_t hardware);
// Data block 10: tag 123456, then the nozzle height (mm over the plate).
void LoadNozzleHeight(PrinterState& s, double height);
// A full 1 kg spool (data block 12) of `material`, the loaded material (block 15).
void LoadFullSpool(PrinterState& s, int32_t material);
// A newer network module; the control words' exit variables report success.
void LoadNetworkWords(WordState& s);

}  // namespace zq::peers
