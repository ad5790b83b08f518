#pragma once
// The per-printer records kept in the configuration (section "Printer" + serial) as hex text
// of their little-endian bytes: print parameters (key "PrintParam", 20 bytes) and layer
// parameters (key "LayerPara", 32 bytes).

#include <cstddef>
#include <cstdint>

struct PrintParamRecord {
    int32_t nFillStyle = 4;       // 1 to 8; anything else becomes 4
    char dLayerThick[8] = "0.2";  // zero-terminated decimal text
    int32_t nPrintQuality = 0;    // 0 normal, 1 fine, 2 fast, 3 turbo
    uint8_t bSleep = 0;
    uint8_t m_Pad17[3] = {0, 0, 0};
};
static_assert(sizeof(PrintParamRecord) == 20);
static_assert(offsetof(PrintParamRecord, nPrintQuality) == 12);

// Zero-initialised; GetDefaultLayerParam gives the defaults.
struct LayerParamRecord {
    int32_t nSurfAngle = 0;
    int32_t nSurfLayer = 0;
    int32_t nSupportLayer = 0;
    int32_t nSupportAngle = 0;
    int32_t nSupportInterval = 0;
    int32_t nSupportArea = 0;
    uint8_t bStableSupport = 0;
    uint8_t nHeaterOn = 0;
    uint8_t bUnSolidModel = 0;
    uint8_t bNoRaft = 0;
    uint8_t bNoSupport = 0;
    uint8_t bThinWall = 0;
    uint8_t bPreheat = 0;
    uint8_t bEasyPeel = 0;
};
static_assert(sizeof(LayerParamRecord) == 32);
static_assert(offsetof(LayerParamRecord, bStableSupport) == 24);
