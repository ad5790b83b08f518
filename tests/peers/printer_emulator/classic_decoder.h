#pragma once
// The emulated printer's side of the classic one-byte-opcode commands, written from the
// command tables with byte handling of its own. Every reply ends with the byte 6; 'c' and '/'
// get none. More opcodes (the network-generation words) join through SetOpcodeHandler.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "peers/printer_emulator/printer_state.h"

namespace zq::peers {

using Reply = std::vector<uint8_t>;
using Replies = std::vector<Reply>;
using OpcodeHandler = std::function<Replies(const uint8_t* frame, size_t length, PrinterState&)>;

class ClassicDecoder {
public:
    // The replies to one frame in the order the printer sends them (usually one).
    Replies Answer(const uint8_t* frame, size_t length, PrinterState& state) const;
    void SetOpcodeHandler(uint8_t opcode, OpcodeHandler handler);

private:
    std::map<uint8_t, OpcodeHandler> m_extra;
};

// An access-point entry of 42 bytes: the SSID length in bits 10-15 of the first 16-bit word,
// the SSID from byte 4.
std::vector<uint8_t> AccessPointEntry(const std::string& ssid);

}  // namespace zq::peers
