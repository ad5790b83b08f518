#pragma once
// Reading and writing the printer's information record and status block. The information
// record comes from the printer's 1508-byte information block, a few system variables and
// the printer's tagged data blocks (a block whose tag does not match counts as absent).
// Layouts: printer_info.h and PrinterStatusBlock below, little-endian.

#include <cstdint>

#include "toolpath/printer_info.h"

inline constexpr int kInformationBlockSize = 1508;
inline constexpr int kCartridgeRecordSize = 40;

#pragma pack(push, 1)
// The 63-byte status snapshot, packed.
struct PrinterStatusBlock {
    uint8_t m_nSystemState;  // variable 0: 2 running, 3 idle
    uint8_t m_nStatusCode;   // variable 16; 0xFF when not read
    int16_t m_nLayer;
    int16_t m_nHeight10;        // height x 10
    int32_t m_nTimeAndPercent;  // time remaining x 256 + percent finished
    int16_t m_nTemperature50[4];
    uint8_t m_nHeaterBits;  // 1 heater 1, 2 heater 2, 4 platform
    uint8_t m_nAxisState[4];
    float m_fAxisPosition[4];
    int32_t m_nVar94;
    int32_t m_nVar95;
    int32_t m_nVar86;
    int32_t m_nVar87;
    uint8_t m_Tail[8];  // 0xFF
};
#pragma pack(pop)
static_assert(sizeof(PrinterStatusBlock) == 63);

// 1 read completely; 0 no firmware answer or no information block; -1 a data block failed.
int GetPrinterInfo(PrinterInfo& record);
// Writes the changeable blocks (offsets clamped in place first); always 1.
int SavePrinterInfoToSD(PrinterInfo& record);
// M0 + M1 of the 40-byte cartridge record, or -1.
int GetCurMaterialOnPrinter(uint8_t (&record)[kCartridgeRecordSize]);
int GetPrinterStatus(PrinterStatusBlock& block);
void ClampPrinterOffsets(PrinterInfo& record);
void ConvertPrinterInfoBlock(const uint8_t* block, PrinterInfo& record);

// The 'p' exchange: the raw position is the int32 5 bytes before the end of the reply; a
// reply too short to hold it fails.
int ReadAxisPosition(int axis, int32_t& raw);
