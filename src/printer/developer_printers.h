#pragma once
// Developer settings that point the printer search at printers emulated on this machine (the
// tests' zq-printer-emulator), so that the printer pages can be tried by hand. Both keep the
// printer traffic on this machine:
//   ZQSTUDIO_LOOPBACK_PRINTERS=<port>  the LAN search sees one network card, 127.0.0.1/8, and
//                                      sends its discovery requests to 127.255.255.255 on that
//                                      UDP port only; printers connect back to 127.0.0.1
//   ZQSTUDIO_USB_SOCKET=<path>         the USB bus is the one served on that Unix socket
// Unset, the printers are searched on the machine's own network cards and USB bus.

#include <string>

// Reads both settings from the environment; once at start-up, before any printer search.
void InstallDeveloperPrinterSettings();
// The LAN setting; false, and nothing changed, for a text that is not a port 1-65535.
bool UseLoopbackPrinters(const std::string& port);
// The USB setting; false, and nothing changed, for an empty path.
bool UseUsbSocket(const std::string& path);
