#pragma once
// The printer information record (3624 bytes) that a printer reports: identity, versions,
// build volume, axis scaling, calibration, material state and ten parameter sets. It is
// stored whole (hex text in the configuration, byte for byte), so the byte offsets below
// are part of its format; little-endian, natural alignment with explicit gaps.

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kPrinterInfoSize = 3624;
inline constexpr std::size_t kPrinterParamSetSize = 304;
inline constexpr int kPrinterParamSetCount = 10;

// One parameter set: a 64-byte NUL-terminated name, then 30 values in two groups of 15.
struct PrinterParamSet {
    char m_szName[64];
    double m_dValues[30];
};

struct PrinterInfo {
    double m_nInfoVersion;
    std::int32_t m_nSystemType;
    char m_strModelName[64];
    char m_strSystemSN[64];
    std::int32_t m_nNozzleType;
    std::int32_t m_nNozzleNum;
    std::uint16_t m_wszPrinterName[16];  // UTF-16LE, NUL-padded
    std::int32_t m_nHardwareVer;         // above 9999: a network-generation printer
    double m_SoftwareVer;
    std::int32_t m_nFirmwareVer;
    std::uint8_t m_Pad196[4];
    double m_dPlateXMin;
    double m_dPlateXMax;
    double m_dPlateYMin;
    double m_dPlateYMax;
    double m_dNozzleMaxHeight;
    double m_dStepsPerUnit[4];  // X, Y, Z, E
    // Scale corrections x, y, z, then skew corrections xy, xz, yz.
    double m_dOffsets[6];
    std::int32_t m_nVar75;  // timer frequency, ticks per second
    std::uint8_t m_Pad324[4];
    double m_dVar43;  // travel settling time (s)
    double m_dVar54;  // retraction time (s)
    double m_dVar42;  // nozzle-change time (s)
    double m_dNozzleHeight;
    double m_dNozzleHeight2;
    double m_dPlatformLevel[9];
    double m_dNozzleDiameter;
    std::int32_t m_nMaterialId;
    std::int32_t m_nMaterialInfo1;
    std::int32_t m_nMaterialInfo2;
    std::uint8_t m_Pad460[4];
    double m_dCartridge1Total;
    double m_dCartridge1A;
    double m_dCartridge1B;
    double m_dCartridge2Total;
    double m_dCartridge2A;
    double m_dCartridge2B;
    // Second nozzle x, y and height offset first.
    double m_dBlock14[7];
    std::int32_t m_nParamSetCount;
    std::uint8_t m_Pad572[4];
    PrinterParamSet m_ParamSets[kPrinterParamSetCount];
    std::int32_t m_bFirmwareAbove320;
    std::int32_t m_bFirmwareAbove500;

    // Every byte zero (gaps included), so that stored images are reproducible.
    PrinterInfo();
};

static_assert(sizeof(PrinterParamSet) == kPrinterParamSetSize);
static_assert(sizeof(PrinterInfo) == kPrinterInfoSize);
static_assert(offsetof(PrinterInfo, m_nSystemType) == 8);
static_assert(offsetof(PrinterInfo, m_strModelName) == 12);
static_assert(offsetof(PrinterInfo, m_strSystemSN) == 76);
static_assert(offsetof(PrinterInfo, m_nNozzleType) == 140);
static_assert(offsetof(PrinterInfo, m_wszPrinterName) == 148);
static_assert(offsetof(PrinterInfo, m_nHardwareVer) == 180);
static_assert(offsetof(PrinterInfo, m_SoftwareVer) == 184);
static_assert(offsetof(PrinterInfo, m_nFirmwareVer) == 192);
static_assert(offsetof(PrinterInfo, m_dPlateXMin) == 200);
static_assert(offsetof(PrinterInfo, m_dNozzleMaxHeight) == 232);
static_assert(offsetof(PrinterInfo, m_dStepsPerUnit) == 240);
static_assert(offsetof(PrinterInfo, m_dOffsets) == 272);
static_assert(offsetof(PrinterInfo, m_nVar75) == 320);
static_assert(offsetof(PrinterInfo, m_dVar43) == 328);
static_assert(offsetof(PrinterInfo, m_dNozzleHeight) == 352);
static_assert(offsetof(PrinterInfo, m_dPlatformLevel) == 368);
static_assert(offsetof(PrinterInfo, m_dNozzleDiameter) == 440);
static_assert(offsetof(PrinterInfo, m_nMaterialId) == 448);
static_assert(offsetof(PrinterInfo, m_dCartridge1Total) == 464);
static_assert(offsetof(PrinterInfo, m_dCartridge2B) == 504);
static_assert(offsetof(PrinterInfo, m_dBlock14) == 512);
static_assert(offsetof(PrinterInfo, m_nParamSetCount) == 568);
static_assert(offsetof(PrinterInfo, m_ParamSets) == 576);
static_assert(offsetof(PrinterInfo, m_bFirmwareAbove320) == 3616);
static_assert(offsetof(PrinterInfo, m_bFirmwareAbove500) == 3620);
