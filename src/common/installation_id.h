#pragma once
// The installation id that the host identity of the network discovery carries: the first
// four bytes of the machine's disk serial number text, read as a big-endian number.

#include <cstdint>
#include <string>

// The id as the usage statistics carry it; the printer link sends the same four bytes.
using InstallationId = std::int32_t;

// Disk serials come from <root>/sys/block/*/device/serial (the last readable one, spaces
// removed). Without one the machine id (<root>/etc/machine-id) stands in, so the id stays
// the same between runs; the program never ends for want of it. 0 when neither exists.
uint32_t GetInstallationId(const std::string& root = "");
// The id of a serial text: its first four bytes, first byte highest; shorter texts are
// padded with zero bytes.
uint32_t InstallationIdOfText(const std::string& text);
// This machine's id, read once per process.
InstallationId ProcessInstallationId();
