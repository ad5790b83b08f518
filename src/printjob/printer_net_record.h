#pragma once
// The network record of an older printer's Wi-Fi module as the USB link reads it, and the
// interface settings the pages show from it.

#include <cstddef>
#include <cstdint>
#include <string>

// One network interface of the printer.
struct PrinterNetInfo {
    int state = -1;
    std::string ip, ssid, mask, gate, mac, dns;
    void Reset() { *this = PrinterNetInfo{}; }
};

// 64 bytes: address 0-3, mask 4-7, gateway 8-11, DNS server 16-19 (each a little-endian
// 32-bit value), MAC address 20-25, network name 26-57 (zero-terminated when shorter).
struct PrinterNetRecord {
    uint8_t bytes[64] = {};

    // The module has an address.
    bool Connected() const { return bytes[0] != 0; }
    // The four bytes at `offset` in decimal, most significant first: "192.168.1.101".
    std::string AddressText(size_t offset) const;
    // Bytes 25 to 20 as "B4-55-12-3F-00-0A"; with byte 20 at 0, "18-" and bytes 24 to 21 and 25.
    std::string MacText() const;
    std::string SsidText() const;
    // The settings of a connected module (state 1).
    PrinterNetInfo Decode() const;
};
