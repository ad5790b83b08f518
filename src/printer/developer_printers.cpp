/*
 * Turns two environment variables into printer settings: a port limits the LAN search to loopback,
 * and a path replaces the USB bus by one served on a socket. Each works without the other.
 */
#include "printer/developer_printers.h"

#include <charconv>
#include <cstdlib>

#include "common/log.h"
#include "common/network_cards.h"
#include "platform/usb_device.h"
#include "platform/usb_socket_bus.h"
#include "printer/link/lan_settings.h"

bool UseLoopbackPrinters(const std::string& port) {
    unsigned value = 0;
    const char* end = port.data() + port.size();
    const auto [stop, error] = std::from_chars(port.data(), end, value);
    // The number must fill the whole text: "8080x" stops at the x and is refused.
    if (error != std::errc() || stop != end || value == 0 || value > 65535) return false;
    UseLoopbackNetworkCard();
    // Read, changed and written back, so the other LAN settings keep their values.
    LanLinkSettings settings = GetLanLinkSettings();
    // The only card is 127.0.0.1/8: its broadcast address is 127.255.255.255.
    settings.discoveryPort = static_cast<uint16_t>(value);
    SetLanLinkSettings(settings);
    WriteLogA("printers: searched on loopback only, discovery port " + port);
    return true;
}

bool UseUsbSocket(const std::string& path) {
    if (path.empty()) return false;
    platform::SetUsbBus(platform::MakeSocketUsbBus(path));
    WriteLogA("printers: the USB bus is served on " + path);
    return true;
}

void InstallDeveloperPrinterSettings() {
    const char* port = std::getenv("ZQSTUDIO_LOOPBACK_PRINTERS");
    if (port != nullptr && *port != '\0' && !UseLoopbackPrinters(port))
        WriteLogA(std::string("printers: ZQSTUDIO_LOOPBACK_PRINTERS is no port: ") + port);
    // UseUsbSocket refuses an empty path, so an empty variable changes nothing.
    if (const char* path = std::getenv("ZQSTUDIO_USB_SOCKET")) UseUsbSocket(path);
}
