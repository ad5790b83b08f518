/*
 * Routes command frames to the network channel or to the USB transport, as one mode flag decides,
 * and keeps the process-wide link state. The typed helpers at the end build a frame, pass it to
 * SendCmdGetResponse and decode the reply, so cancellation and the latched network error apply to
 * them too. Simple flags are separate atomics, while the printer record and the timings are copied
 * in and out under a mutex of their own.
 */
#include "printer/link/link_transport.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/le_codec.h"
#include "printer/link/cvh_wifi.h"
#include "printer/link/mac_usb.h"
#include "printer/printer_link_calls.h"
#include "toolpath/printer_info.h"

namespace {

std::atomic<int> g_wifiMode{0};
std::atomic<int> g_wifiError{0};
std::atomic<int> g_firmwareAbove500{0};
std::atomic<int> g_nextSdBlock{0};
std::atomic<bool> g_exchangesCancelled{false};

std::mutex g_recordMutex;
// Built at the first call, so code that runs during static initialisation finds a constructed
// record. The reference itself is unguarded: hold g_recordMutex for as long as it is used.
PrinterInfo& LastRecord() {
    static PrinterInfo record;
    return record;
}

std::mutex g_timingsMutex;
PrinterLinkTimings g_timings;

// The toolpath senders reach the printer through this link from the program's start.
const bool g_senderLinkInstalled = (InstallPrinterLink(), true);

}  // namespace

PrinterLinkTimings GetPrinterLinkTimings() {
    std::lock_guard<std::mutex> lock(g_timingsMutex);
    return g_timings;
}

void SetPrinterLinkTimings(const PrinterLinkTimings& timings) {
    std::lock_guard<std::mutex> lock(g_timingsMutex);
    g_timings = timings;
}

// The chosen wait is read from a copy, so the timings mutex is already released while the thread
// sleeps.
void LinkPause(std::chrono::milliseconds PrinterLinkTimings::*which) {
    std::this_thread::sleep_for(GetPrinterLinkTimings().*which);
}

// Raising the local flag stops new exchanges on both routes; telling the channel as well reaches a
// network exchange that is already past that check.
void CancelLinkExchanges(bool cancel) {
    g_exchangesCancelled.store(cancel);
    WifiChannel().SetCancelled(cancel);
}

bool LinkExchangesCancelled() {
    return g_exchangesCancelled.load();
}

// Returns 1 or 0 on both routes. Only cancellation sets replyLength to 0 here; with a latched
// network error it keeps the caller's value, so test the result before using the length.
int SendCmdGetResponse(const uint8_t* request, uint8_t* reply, int requestLength, int& replyLength) {
    if (g_exchangesCancelled.load()) {
        replyLength = 0;
        return 0;
    }
    if (g_wifiMode.load() != 0) {
        if (g_wifiError.load() != 0) return 0;
        const int result = WifiChannel().GetWifiResponse(request, reply, requestLength, replyLength);
        if (result == 1) return 1;
        // A -1 latches the error: later network exchanges fail without touching the channel until
        // a new socket is set, the status is overwritten or the link state is reset.
        if (result == -1) g_wifiError.store(1);
        return 0;
    }
    return UsbTransport().GetResponse(request, reply, requestLength, replyLength);
}

bool LinkHoldsPrinter() {
    return g_wifiMode.load() != 0 ? WifiChannel().GetSocket() >= 0 : UsbTransport().IsOpen();
}

int SendRawCmd(const uint8_t* request, uint8_t* reply, int requestLength, int& replyLength) {
    return SendCmdGetResponse(request, reply, requestLength, replyLength);
}

int SetWifiMode(int mode) {
    g_wifiMode.store(mode);
    return 1;
}

int GetWifiMode() {
    return g_wifiMode.load();
}

void SetWifiErrorStatus(int value) {
    g_wifiError.store(value);
}

int GetWifiErrorStatus() {
    return g_wifiError.load();
}

void SetWifiSockin(int socket) {
    g_wifiError.store(0);
    WifiChannel().SetSocket(socket);
}

int GetWifiSockin() {
    return WifiChannel().GetSocket();
}

void SetWifiWaitTime(int seconds) {
    WifiChannel().SetReplyTimeout(seconds);
}

// The result tells only whether the printer's variable was written; the local counter is reset
// either way.
int ResetWifiPackageCount() {
    WifiChannel().ResetPacketCounter();
    return WriteSysVarInt(192, 0);
}

// Zero means both counts agree. When the read fails, received stays 0 and the whole local count
// comes back.
int VerifyWifiPackageCount() {
    int32_t received = 0;
    ReadSysVarInt(192, received);
    return WifiChannel().GetPacketCounter() - received;
}

int GetFirmwareAbove500Flag() {
    return g_firmwareAbove500.load();
}

void SetFirmwareAbove500Flag(int value) {
    g_firmwareAbove500.store(value);
}

PrinterInfo GetLinkPrinterInfo() {
    std::lock_guard<std::mutex> lock(g_recordMutex);
    return LastRecord();
}

void SetLinkPrinterInfo(const PrinterInfo& record) {
    std::lock_guard<std::mutex> lock(g_recordMutex);
    LastRecord() = record;
}

// One lock covers the three fields, so a copy of the record never mixes new and old values. The
// separate g_firmwareAbove500 flag is not changed here.
void SetLinkFirmware(int32_t firmware, int32_t above320, int32_t above500) {
    std::lock_guard<std::mutex> lock(g_recordMutex);
    LastRecord().m_nFirmwareVer = firmware;
    LastRecord().m_bFirmwareAbove320 = above320;
    LastRecord().m_bFirmwareAbove500 = above500;
}

int32_t LinkFirmwareNumber() {
    std::lock_guard<std::mutex> lock(g_recordMutex);
    return LastRecord().m_nFirmwareVer;
}

bool LinkIsOlderPrinter() {
    std::lock_guard<std::mutex> lock(g_recordMutex);
    return LastRecord().m_nHardwareVer <= 9999;
}

int GetNextSDBlock() {
    return g_nextSdBlock.load();
}

void SetNextSDBlock(int block) {
    g_nextSdBlock.store(block);
}

// Timings, the cancel flag and the channel's socket keep their values, and an open USB device is
// not closed.
void ResetLinkState() {
    g_wifiMode.store(0);
    g_wifiError.store(0);
    g_firmwareAbove500.store(0);
    g_nextSdBlock.store(0);
    SetLinkPrinterInfo(PrinterInfo());
    UsbDeviceOpened.store(0);
}

int ReadSysVarInt(int n, int32_t& out) {
    const uint8_t request[2] = {'v', static_cast<uint8_t>(n)};
    uint8_t reply[4] = {};
    int length = 4;
    const int result = SendCmdGetResponse(request, reply, 2, length);
    // Only what arrived; the rest of the value stays as the caller had it.
    if (result == 1 && length > 0) {
        uint8_t bytes[4];
        zq::le::PutI32(bytes, out);
        // With out at 0x11223344 and the two bytes AA BB received, the low half is replaced and
        // out becomes 0x1122BBAA.
        std::memcpy(bytes, reply, static_cast<size_t>(length));
        out = zq::le::GetI32(bytes);
    }
    return result;
}

int ReadSysVarFloat(int n, float& out) {
    int32_t bits = std::bit_cast<int32_t>(out);
    const int result = ReadSysVarInt(n, bits);
    out = std::bit_cast<float>(bits);
    return result;
}

// No value is wanted back, hence the null buffer and length 0; over USB the closing byte of the
// reply is still read and must arrive for a 1.
int WriteSysVarInt(int n, int32_t value) {
    uint8_t request[6] = {'V', static_cast<uint8_t>(n)};
    zq::le::PutI32(request + 2, value);
    int length = 0;
    return SendCmdGetResponse(request, nullptr, 6, length);
}

int WriteSysVarFloat(int n, float value) {
    return WriteSysVarInt(n, std::bit_cast<int32_t>(value));
}

// LoadRomProgCmd(3) sends 'L' and '3'. Bytes missing from a short reply count as zero, and a
// result of 0 can mean a failure or a reply of zero.
int32_t LoadRomProgCmd(int n) {
    const uint8_t request[2] = {'L', static_cast<uint8_t>('0' + n)};
    uint8_t reply[4] = {};
    int length = 4;
    if (SendCmdGetResponse(request, reply, 2, length) != 1 || length < 1) return 0;
    return zq::le::GetI32(reply);
}

// A short reply counts as failure, although out may already hold its bytes.
int ReadDataBlock(int block, int length, uint8_t* out) {
    if (length > kMaxDataBlockLength || length < 0) return 0;
    const uint8_t request[3] = {'#', static_cast<uint8_t>(block), static_cast<uint8_t>(length)};
    int got = length;
    return SendCmdGetResponse(request, out, 3, got) == 1 && got == length ? 1 : 0;
}

int WriteDataBlock(int block, int length, const uint8_t* data) {
    if (length > kMaxDataBlockLength || length < 0) return 0;
    uint8_t request[3 + kMaxDataBlockLength] = {'"', static_cast<uint8_t>(block),
                                                static_cast<uint8_t>(length)};
    std::memcpy(request + 3, data, static_cast<size_t>(length));
    uint8_t reply = 0;
    int got = 1;
    // The printer confirms with the data length: a 60-byte block goes out as 63 bytes and succeeds
    // only if the reply byte is 60.
    return SendCmdGetResponse(request, &reply, length + 3, got) == 1 && got == 1 && reply == length ? 1 : 0;
}
