#pragma once
// The printer link: one-byte-opcode command frames exchanged with the printer over USB or
// over the network command channel, as the Wi-Fi mode flag says, and the process-wide link
// state. Frames: opcode first, integers and floats little-endian, a digit argument is the
// value plus '0', system-variable numbers are one byte. Every reply ends with the byte 6; no
// reply is read after 'c' and '/'.
//
// Exchanges return 1 done or 0 failed; replyLength is in the bytes wanted, out the bytes
// received (never more than asked). A null request with a reply buffer reads the next reply.

#include <chrono>
#include <cstdint>

struct PrinterInfo;

// Waits of the link's multi-exchange functions; tests shorten them.
struct PrinterLinkTimings {
    std::chrono::milliseconds romProgramPause{10};  // LoadRunRomProg, before the second 'C'
    std::chrono::milliseconds sdVerifyPause{100};   // SendVerifyBlocks on USB, before the check
    std::chrono::milliseconds sdChunkPause{10};     // SendProgramToSD, before each chunk
    std::chrono::milliseconds infoReplyPause{10};   // the older information replies
    std::chrono::milliseconds romUpdatePause{500};  // UpdateROM, before writing
    std::chrono::milliseconds romStorePause{100};   // UpdateROM, before storing a program
};
PrinterLinkTimings GetPrinterLinkTimings();
void SetPrinterLinkTimings(const PrinterLinkTimings& timings);
void LinkPause(std::chrono::milliseconds PrinterLinkTimings::*which);

int SendCmdGetResponse(const uint8_t* request, uint8_t* reply, int requestLength, int& replyLength);
// Shutdown: from now on every exchange fails at once, and one in flight over the network
// ends at its next attempt (a USB transfer within its own time-out), so that no worker keeps
// the exit waiting for a printer. false opens the link again (tests).
void CancelLinkExchanges(bool cancel);
// A printer is linked: the network channel holds a socket, or a USB printer is open.
bool LinkHoldsPrinter();
bool LinkExchangesCancelled();
int SendRawCmd(const uint8_t* request, uint8_t* reply, int requestLength, int& replyLength);

// Mode and channel.
int SetWifiMode(int mode);
int GetWifiMode();
void SetWifiErrorStatus(int value);
int GetWifiErrorStatus();
void SetWifiSockin(int socket);
int GetWifiSockin();
void SetWifiWaitTime(int seconds);
int ResetWifiPackageCount();
int VerifyWifiPackageCount();

// The firmware-above-500 flag, handed to the network channel with every exchange.
int GetFirmwareAbove500Flag();
void SetFirmwareAbove500Flag(int value);
// The copy of the last information record read (firmware number, hardware version and steps
// per unit steer several commands).
PrinterInfo GetLinkPrinterInfo();
void SetLinkPrinterInfo(const PrinterInfo& record);
void SetLinkFirmware(int32_t firmware, int32_t above320, int32_t above500);
int32_t LinkFirmwareNumber();
bool LinkIsOlderPrinter();  // hardware version at most 9999
int GetNextSDBlock();
void SetNextSDBlock(int block);
// Back to the start values (a new session; tests).
void ResetLinkState();

// Primitives.
int ReadSysVarInt(int n, int32_t& out);
int ReadSysVarFloat(int n, float& out);
int WriteSysVarInt(int n, int32_t value);
int WriteSysVarFloat(int n, float value);
int32_t LoadRomProgCmd(int n);
int ReadDataBlock(int block, int length, uint8_t* out);
int WriteDataBlock(int block, int length, const uint8_t* data);

inline constexpr int kMaxDataBlockLength = 60;
