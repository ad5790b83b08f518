#include "printjob/printer_net_record.h"

#include <cstring>
#include <initializer_list>

#include "common/hex_codecs.h"
#include "common/text_conversions.h"

namespace {

std::string HexPairs(std::initializer_list<uint8_t> bytes) {
    std::string out;
    for (uint8_t b : bytes) {
        if (!out.empty()) out += "-";
        out += NibbleToHexChar(b >> 4);
        out += NibbleToHexChar(b & 15);
    }
    return out;
}

}  // namespace

std::string PrinterNetRecord::AddressText(size_t offset) const {
    const uint8_t* b = bytes + offset;
    return IntToString(b[3]) + "." + IntToString(b[2]) + "." + IntToString(b[1]) + "." + IntToString(b[0]);
}

std::string PrinterNetRecord::MacText() const {
    const uint8_t* m = bytes + 20;
    return m[0] != 0 ? HexPairs({m[5], m[4], m[3], m[2], m[1], m[0]})
                     : "18-" + HexPairs({m[4], m[3], m[2], m[1], m[5]});
}

std::string PrinterNetRecord::SsidText() const {
    const char* name = reinterpret_cast<const char*>(bytes + 26);
    // A name of the full 32 bytes has no terminating zero, so the length must be bounded here.
    return std::string(name, strnlen(name, 32));
}

PrinterNetInfo PrinterNetRecord::Decode() const {
    PrinterNetInfo info;
    info.state = 1;
    info.ip = AddressText(0);
    info.mask = AddressText(4);
    info.gate = AddressText(8);
    info.dns = AddressText(16);
    info.mac = MacText();
    info.ssid = SsidText();
    return info;
}
