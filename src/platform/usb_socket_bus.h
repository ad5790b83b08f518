#pragma once
// A USB bus whose devices live in another process: every call of a device goes as one record
// over a Unix socket (platform/usb_socket_records.h) to a server that owns the real or emulated
// bus. The window tests put their emulated printer behind it. A closed socket looks like an
// unplugged device; the next bus search connects again.

#include <memory>
#include <string>

#include "platform/usb_device.h"

namespace platform {

// Calls other than pipe transfers wait this long for their reply; a transfer waits its own
// time-out and this on top.
inline constexpr int kUsbSocketCallMs = 5000;

std::shared_ptr<UsbBus> MakeSocketUsbBus(const std::string& socketPath, int callMs = kUsbSocketCallMs);

}  // namespace platform
