#pragma once
// The per-printer print parameters kept in the configuration (key "PrintParam") as hex text
// of these 20 little-endian bytes.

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
