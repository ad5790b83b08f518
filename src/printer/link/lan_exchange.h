#pragma once
// The older record exchange with connected network printers: typed record requests (0x2003 to
// 0x2006, singly or in a batch), block transfers with a CRC-16 per block, an echo test and a
// keep-alive, over each printer's TCP connection. It keeps one process-wide discovery context
// and a last-error value. Nothing current starts it; it keeps the records and codes meaningful.

#include <cstddef>
#include <cstdint>

#include "printer/link/lan_host_state.h"

// Requests, owned by the caller and referenced by the entry while pending.
struct LanRecordRequest {
    int32_t count = 0;                // batch only
    const uint16_t* types = nullptr;  // batch only
    void** outputs = nullptr;         // one LanRecord3/4/5/6 per requested type
};
struct LanBlockTransfer {
    uint32_t totalSize = 0;
    uint32_t currentBlock = 0;  // written by the transfer, counted from 1
    uint32_t blockSize = 0;
    const uint8_t* data = nullptr;
};
struct LanEchoRecord {
    uint32_t sent = 0;
    uint32_t received = 0;
    uint32_t failures = 0;
};

// Processor-time clock of the reply time-out (the C library's clock()).
uint32_t ClockTicks();
uint32_t ClockTicksBetween(uint32_t start, uint32_t end);
bool ClockTimedOut(uint32_t start, uint32_t limit);
void ClockBusyWait(uint32_t ticks);

void LanResetState();
int LanGetLastError();
void LanSetLastError(int value);
LanHostState& LanGetState();

int LanResetEntry(PrinterWifiEntry* entry);
int LanAddEntry(PrinterWifiEntry* entry);
// Closes the entry's socket, removes it from the table and deletes it (entries come from new).
void LanFreeEntry(PrinterWifiEntry* entry);
// Iteration over the non-empty places: the entry and its place in `position`, or null and -1.
PrinterWifiEntry* LanFirstEntry(int& position);
PrinterWifiEntry* LanNextEntry(int& position);
PrinterWifiEntry* LanLastEntry(int& position);
PrinterWifiEntry* LanPrevEntry(int& position);

int LanSubmitRequest(PrinterWifiEntry* entry, int32_t type, void* request);
int LanConnTransfer(PrinterWifiEntry* entry);
int LanKeepAlive(PrinterWifiEntry* entry);
int LanServerPoll(LanHostState& state);
void LanCloseEntry(PrinterWifiEntry* entry);

// CRC-16, polynomial 0x1021, no reflection, no final XOR (XMODEM from an initial value of 0).
uint16_t Crc16Ccitt(uint16_t initial, const uint8_t* bytes, size_t count);

// The steps of a request, for LanConnTransfer.
int LanRequestRecords(const uint16_t* types, int count, void** outputs, PrinterWifiEntry* entry);
int LanSendFile(PrinterWifiEntry* entry, LanBlockTransfer& transfer);
int LanEchoTest(PrinterWifiEntry* entry, LanEchoRecord& record);
